// The Kodak Photo-CD image packs row of the format table and its header probe.
#include "formats/pcd/PcdFormat.h"

#include "formats/FormatTable.h"
#include "formats/pcd/PcdGraphic.h"
#include "image/Registry.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// An image pack always describes its base image, upright or turned.
void ProbePhotoCd(THeaderReader& file, ProbeResult& result) {
    if (!file.Read(2048, 7).Matches(0, "PCD_IPI"))
        return;
    const bool turned = (file.Read(194635, 1).U8(0) & 3) != 0;
    result.FormatName = "Kodak Photo-CD images";
    if (turned)
        result.SetSize(512, 768);
    else
        result.SetSize(768, 512);
    result.DepthCode = 6;
}

constexpr FormatExtension kExtensions[] = {
    {"pcd", "Kodak Photo-CD images", 20, 12},
};
constexpr const char* kProbed[] = {"pcd"};

} // namespace

const FileFormat& PcdFormat() {
    static const FileFormat format{
        .id = "pcd",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TPCDGraphic::ClassInfo(); },
        .probe = ProbePhotoCd,
    };
    return format;
}

} // namespace vantile
