// Probes of Windows bitmaps and icons.
#include "info/Probes.h"

#include <limits>

namespace vantile::LireEntete1 {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12; // the OS/2 header: 16-bit sizes
constexpr uint32_t kInfoHeaderSize = 40;

} // namespace

uint8_t BitmapDepthCode(unsigned bitCount) {
    switch (bitCount) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 5;
    case 24:
        return 6;
    case 32:
        return 7;
    default:
        return 0;
    }
}

// The file header is not checked. The information header is read in the
// layout its own size announces, so an OS/2 bitmap gives its real size; a
// negative height only says that the rows run top down.
void ProbeBitmap(THeaderReader& file, ProbeResult& result) {
    result.FormatName = "Image BitMap WINDOWS";
    int32_t width, height;
    unsigned bitCount;
    if (file.Read(kFileHeaderSize, 4).U32LE(0) == kCoreHeaderSize) {
        const THeaderBytes core = file.Read(kFileHeaderSize, kCoreHeaderSize);
        width = core.U16LE(4);
        height = core.U16LE(6);
        bitCount = core.U16LE(10);
    } else {
        const THeaderBytes info = file.Read(kFileHeaderSize, kInfoHeaderSize);
        width = info.I32LE(4);
        height = info.I32LE(8);
        bitCount = info.U16LE(14);
        if (height < 0 && height != std::numeric_limits<int32_t>::min())
            height = -height;
    }
    result.SetSize(width, height);
    result.DepthCode = BitmapDepthCode(bitCount);
}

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
    result.DepthCode = BitmapDepthCode(bitCount);
}

} // namespace vantile::LireEntete1
