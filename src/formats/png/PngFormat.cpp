// The PNG row of the format table: its probe, metadata reader and write step.
#include "formats/png/PngFormat.h"

#include "formats/FormatTable.h"
#include "formats/png/PngImage.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Stream.h"

namespace vantile {

namespace {

using LireEntete1::kDepth24;
using LireEntete1::kDepth32;
using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// A transparency chunk gives an image without an alpha channel opacity too;
// it comes before the image data, among the first few chunks.
bool PngHasTransparencyChunk(THeaderReader& file) {
    int64_t at = 8 + 25; // the signature, then the header chunk
    for (int chunk = 0; chunk < 64 && at + 8 <= file.Size(); ++chunk) {
        const THeaderBytes head = file.Read(at, 8);
        if (head.Matches(4, "tRNS"))
            return true;
        if (head.Matches(4, "IDAT"))
            return false;
        at += 12 + int64_t{head.U32BE(0)};
    }
    return false;
}

void ProbePng(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 8 + 8 + 13 + 4); // to the header chunk's checksum
    if (!header.Matches(1, "PNG\r\n\x1A\n") || header.U8(0) != 0x89 || !header.Matches(12, "IHDR"))
        return;
    // A damaged header (its checksum, a bit depth its colour type cannot have)
    // is not described, as the reader would refuse it.
    if (!PngHeaderIsSound({header.Data(), header.Size()}))
        return;
    result.FormatName = "Images PNG";
    const uint32_t width = header.U32BE(16), height = header.U32BE(20);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return;
    result.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const uint8_t colorType = header.U8(25);
    const bool alpha = colorType == 4 || colorType == 6 || PngHasTransparencyChunk(file);
    result.DepthCode = alpha ? kDepth32 : kDepth24;
}

TPhotoMetadata ReadPngMetadata(TStream& stream) {
    TPhotoMetadata found;
    found.IccProfile = ReadPngProfile(stream);
    return found;
}

void WritePngFile(TPicture& working, TStream& out, const WriteOptions& options) {
    WritePng(working.Bitmap(), out, options.level, options.dpi);
}

constexpr FormatExtension kExtensions[] = {
    {"png", "Images PNG", 26, 23},
};
constexpr const char* kProbed[] = {"png"};
constexpr const char* kFilters[] = {"IMAGES PNG|*.png"};
const OutputFormatRow kOutputs[] = {
    {.format = OutputFormat::Png,
     .name = "png",
     .page = "Autres formats d'images",
     .caption = "PNG",
     .extension = ".png",
     .colorStep = true,
     .carriesProfile = false,
     .write = &WritePngFile,
     .keepsAlpha = true,
     .hasLevel = true},
};

} // namespace

const FileFormat& PngFormat() {
    static const FileFormat format{
        .id = "png",
        .extensions = kExtensions,
        .probed = kProbed,
        .filters = kFilters,
        .kind = [](const FormatKinds&) { return &TPNGGraphic::ClassInfo(); },
        .sniff = &StartsPng,
        .probe = ProbePng,
        .readMetadata = &ReadPngMetadata,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
