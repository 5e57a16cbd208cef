// The bitmap row of the format table: its probe and its write step.
#include "formats/bmp/BmpFormat.h"

#include "formats/FormatTable.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Stream.h"

#include <limits>

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12; // the OS/2 header: 16-bit sizes
constexpr uint32_t kInfoHeaderSize = 40;
// The bit counts a bitmap can have.
constexpr uint8_t kBitCounts[] = {1, 4, 8, 16, 24, 32};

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
    result.DepthCode = LireEntete1::DepthCodeOfBits(bitCount, kBitCounts);
}

// Without a resolution asked for, the header keeps the one the picture came
// with (none for a picture that was not a bitmap).
void WriteBmp(TPicture& working, TStream& out, const WriteOptions& options) {
    TBitmap& image = working.Bitmap();
    if (options.dpi > 0) {
        TBmpInfo info = image.BmpInfo();
        info.xPelsPerMeter = info.yPelsPerMeter = PixelsPerMetre(options.dpi);
        image.SetBmpInfo(info);
    }
    image.SaveToStream(out);
}

constexpr FormatExtension kExtensions[] = {
    {"bmp", "Bitmaps", 3, 0},
    {"rle", "Windows bitmap", 12, 28},
    {"dib", "Windows bitmap", 22, 14},
};
constexpr const char* kProbed[] = {"bmp", "dib", "rle"};
const OutputFormatRow kOutputs[] = {
    {OutputFormat::Bmp, "bmp", "Standards", "Bitmap WINDOWS         BMP", ".bmp", true, false,
     &WriteBmp},
};

} // namespace

const FileFormat& BmpFormat() {
    static const FileFormat format{
        .id = "bmp",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &TBitmap::ClassInfo(); },
        .probe = ProbeBitmap,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
