// The Wavefront RLA images row of the format table and its header probe.
#include "formats/rla/RlaFormat.h"

#include "formats/FormatTable.h"
#include "formats/rla/RlaGraphic.h"
#include "image/Registry.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// The size is the active window's; its rows may run either way.
void ProbeWavefront(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 740);
    const uint16_t channels = header.U16BE(20);
    if (channels != 3 && channels != 4)
        return;
    result.FormatName = "SGI Wavefront images";
    const int left = header.I16BE(8), right = header.I16BE(10);
    const int bottom = header.I16BE(12), top = header.I16BE(14);
    result.SetSize(right - left + 1, std::abs(bottom - top) + 1);
    result.DepthCode = header.U16BE(22) == 0 ? 6 : 7;
}

constexpr FormatExtension kExtensions[] = {
    {"rla", "SGI Wavefront images", 13, 29},
};
constexpr const char* kProbed[] = {"rla", "rpf"};

} // namespace

const FileFormat& RlaFormat() {
    static const FileFormat format{
        .id = "rla",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TRLAGraphic::ClassInfo(); },
        .probe = ProbeWavefront,
    };
    return format;
}

} // namespace vantile
