// The Photoshop row of the format table and its header probe.
#include "formats/psd/PsdFormat.h"

#include "formats/FormatTable.h"
#include "formats/psd/PsdGraphic.h"
#include "formats/psd/PsdMetadata.h"
#include "image/Registry.h"
#include "platform/CheckedMath.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// Sizes of 2^31 and more do not fit the record: the range error says so.
void ProbePhotoshop(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 26);
    if (!header.Matches(0, "8BPS"))
        return;
    result.FormatName = "Photoshop images";
    const int32_t width = CheckedCast<int32_t>(header.U32BE(18));
    const int32_t height = CheckedCast<int32_t>(header.U32BE(14));
    result.SetSize(width, height);
    switch (header.U16BE(24)) {
    case 0: // bitmap
        result.DepthCode = 1;
        break;
    case 1: // greyscale
    case 2: // indexed
    case 8: // duotone
        result.DepthCode = 3;
        break;
    case 3: // RGB
    case 4: // CMYK
    case 9: // Lab
        result.DepthCode = 6;
        break;
    }
}

TPhotoMetadata ReadPsdMetadata(TStream& stream) {
    TPhotoMetadata found;
    found.IccProfile = ReadPsdProfile(stream);
    return found;
}

constexpr FormatExtension kExtensions[] = {
    {"psd", "Photoshop images", 16, 8},
    {"pdd", "Photoshop images", 19, 11},
};
constexpr const char* kProbed[] = {"pdd", "psd"};

} // namespace

const FileFormat& PsdFormat() {
    static const FileFormat format{
        .id = "psd",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TPSDGraphic::ClassInfo(); },
        .sniff = &StartsPsd,
        .probe = ProbePhotoshop,
        .readMetadata = &ReadPsdMetadata,
    };
    return format;
}

} // namespace vantile
