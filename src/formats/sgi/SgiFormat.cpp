// The SGI images row of the format table and its header probe.
#include "formats/sgi/SgiFormat.h"

#include "formats/FormatTable.h"
#include "formats/sgi/SgiGraphic.h"
#include "image/Registry.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// The depth is what the reader makes of the channel count: RGB, RGBA, or one
// grey channel (16-bit samples are read as 8-bit ones).
void ProbeSgi(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 512);
    if (header.U16BE(0) != 474)
        return;
    result.FormatName = "SGI true color images";
    result.SetSize(header.U16BE(6), header.U16BE(8));
    const uint16_t channels = header.U16BE(10);
    result.DepthCode = channels == 3 ? 6 : channels == 4 ? 7 : 3;
}

constexpr FormatExtension kExtensions[] = {
    {"sgi", "SGI true color images", 11, 5},
    {"rgba", "SGI true color images", 14, 6},
    {"rgb", "SGI true color images", 15, 7},
    {"bw", "SGI black/white images", 25, 17},
};
constexpr const char* kProbed[] = {"sgi", "bw", "rgb"};

} // namespace

const FileFormat& SgiFormat() {
    static const FileFormat format{
        .id = "sgi",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TSGIGraphic::ClassInfo(); },
        .probe = ProbeSgi,
    };
    return format;
}

} // namespace vantile
