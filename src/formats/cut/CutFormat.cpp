// The Dr. Halo images row of the format table and its header probe.
#include "formats/cut/CutFormat.h"

#include "formats/FormatTable.h"
#include "formats/cut/CutGraphic.h"
#include "image/Registry.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// There is no signature to check, so the first four bytes are taken as the size whatever they
// hold: 40 01 C8 00 gives 320 x 200.
void ProbeHalo(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 4);
    result.FormatName = "Dr. Halo images";
    result.SetSize(header.U16LE(0), header.U16LE(2));
    result.DepthCode = 3;
}

constexpr FormatExtension kExtensions[] = {
    {"cut", "Dr. Halo images", 23, 15},
};
constexpr const char* kProbed[] = {"cut"};

} // namespace

// With no sniff, ReadPhotoMetadata passes over this row; with no filters or outputs, it adds
// nothing to FilterLines or OutputFormatTable.
const FileFormat& CutFormat() {
    static const FileFormat format{
        .id = "cut",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TCUTGraphic::ClassInfo(); },
        .probe = ProbeHalo,
    };
    return format;
}

} // namespace vantile
