// The icon row of the format table and its header probe.
#include "formats/ico/IcoFormat.h"

#include "formats/FormatTable.h"
#include "image/Registry.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

constexpr uint32_t kInfoHeaderSize = 40; // an image's own bitmap header
// The bit counts an icon image can have.
constexpr uint8_t kBitCounts[] = {1, 4, 8, 16, 24, 32};

// An icon is described by the first image of its directory. Old icons leave
// the directory's bit count at 0; the image's own bitmap header then has it.
void ProbeIcon(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes directory = file.Read(0, 6 + 16);
    if (directory.U16LE(0) != 0 || directory.U16LE(2) != 1 || directory.U16LE(4) == 0)
        return;
    result.FormatName = "Icône WINDOWS";
    // A width or height byte of 0 stands for 256.
    const int width = directory.U8(6) == 0 ? 256 : directory.U8(6);
    const int height = directory.U8(7) == 0 ? 256 : directory.U8(7);
    unsigned bitCount = directory.U16LE(12);
    if (bitCount == 0) {
        const THeaderBytes image = file.Read(directory.U32LE(18), 16);
        if (image.U32LE(0) == kInfoHeaderSize)
            bitCount = image.U16LE(14);
    }
    result.SetSize(width, height);
    result.DepthCode = LireEntete1::DepthCodeOfBits(bitCount, kBitCounts);
}

constexpr FormatExtension kExtensions[] = {
    {"ico", "Icônes", 2, 30},
};
constexpr const char* kProbed[] = {"ico"};

} // namespace

const FileFormat& IcoFormat() {
    static const FileFormat format{
        .id = "ico",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds& kinds) { return kinds.iconClass; },
        .probe = ProbeIcon,
    };
    return format;
}

} // namespace vantile
