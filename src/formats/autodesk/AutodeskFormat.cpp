// The Autodesk cels and pictures row of the format table and its header probe.
#include "formats/autodesk/AutodeskFormat.h"

#include "formats/FormatTable.h"
#include "formats/autodesk/AutodeskGraphic.h"
#include "image/Registry.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// Old-style Autodesk cels and pictures: an 8-bit image with its palette.
void ProbeAutodesk(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 2 + 28);
    if (header.U16LE(0) != 0x9119)
        return;
    result.FormatName = "Autodesk images";
    result.SetSize(header.U16LE(2), header.U16LE(4));
    result.DepthCode = 3;
}

constexpr FormatExtension kExtensions[] = {
    {"pic", "Autodesk images", 17, 9},
    {"cel", "Autodesk images", 24, 16},
};
constexpr const char* kProbed[] = {"pic", "cel"};

} // namespace

const FileFormat& AutodeskFormat() {
    static const FileFormat format{
        .id = "autodesk",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TAutodeskGraphic::ClassInfo(); },
        .probe = ProbeAutodesk,
    };
    return format;
}

} // namespace vantile
