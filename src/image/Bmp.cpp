#include "image/Bmp.h"

#include "image/Bitmap.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

namespace vantile {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kOs2HeaderSize = 12;
constexpr uint32_t kWindowsHeaderSize = 40;
// Headers from 52 bytes on (v3 with masks, v4, v5) carry the channel masks themselves.
constexpr uint32_t kHeaderWithMasksSize = 52;
constexpr uint32_t kMaskBytes = 12;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

constexpr TBitFields kMasks565{0xF800, 0x07E0, 0x001F};

// The densest RLE data there is: a run of 255 pixels in two bytes, taken as 128
// pixels a byte. A header that claims more pixels per byte of data than that is
// refused before allocating, so a few bytes cannot ask for a huge image. Deltas
// and an early end of bitmap may leave any share of a valid image unpainted, so
// no ratio accepts every valid file: those that paint less than that are
// refused with the rest, as implausible.
constexpr int64_t kRleMaxPixelsPerByte = 128;

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(msg::InvalidBitmap);
}

TBitFields MasksAt(std::span<const uint8_t> bytes, size_t at) {
    return TBitFields{U32LE(bytes, at), U32LE(bytes, at + 4), U32LE(bytes, at + 8)};
}

// Reads exactly count bytes that the caller has checked the file holds; a file
// too short for them is not a BMP we can decode.
std::vector<uint8_t> ReadBytes(TStream& stream, int64_t count) {
    if (count < 0 || count > stream.Remaining())
        Invalid();
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

struct BmpHeader {
    uint32_t pixelOffset = 0; // from the start of the file header
    bool os2 = false;
    int width = 0;
    int height = 0; // always positive; topDown tells the row order
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t imageSize = 0;
    TBitFields masks;
    TBmpInfo info;
    int64_t tableOffset = 0; // where the colour table starts, from the file header
};

void CheckBitsAndCompression(const BmpHeader& h) {
    switch (h.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        Invalid();
    }
    switch (h.compression) {
    case kRgb:
        return;
    case kRle8:
        if (h.bits != 8 || h.topDown)
            Invalid();
        return;
    case kRle4:
        if (h.bits != 4 || h.topDown)
            Invalid();
        return;
    case kBitFields:
        if (h.bits != 16 && h.bits != 32)
            Invalid();
        return;
    default: // JPEG and PNG payloads, alpha bit fields and anything unknown
        Invalid();
    }
}

// Reads the file header, the info header and the masks that follow a 40-byte
// header; leaves the stream at the colour table.
BmpHeader ReadHeaders(TStream& stream) {
    const std::vector<uint8_t> file = ReadBytes(stream, kFileHeaderSize + 4);
    if (file[0] != 'B' || file[1] != 'M')
        Invalid();
    BmpHeader h;
    h.pixelOffset = U32LE(file, 10);
    const uint32_t infoSize = U32LE(file, 14);
    if (infoSize != kOs2HeaderSize && infoSize < kWindowsHeaderSize)
        Invalid(); // includes the 16-byte short OS/2 2.x header
    if (infoSize > stream.Remaining() + 4)
        Invalid();
    // The fields we use; the rest of a longer header is skipped.
    const uint32_t known = std::min(infoSize, kHeaderWithMasksSize);
    const std::vector<uint8_t> info = ReadBytes(stream, known - 4);
    stream.Skip(infoSize - known);
    // Offsets in fields count from the info header's start, less its 4-byte size.
    const std::span<const uint8_t> fields(info);
    int64_t width = 0, height = 0;
    uint16_t planes = 0;
    if (infoSize == kOs2HeaderSize) {
        // OS/2 1.x: 16-bit sizes, no compression, no colour count.
        h.os2 = true;
        width = U16LE(fields, 0);
        height = U16LE(fields, 2);
        planes = U16LE(fields, 4);
        h.bits = U16LE(fields, 6);
    } else {
        width = static_cast<int32_t>(U32LE(fields, 0));
        height = static_cast<int32_t>(U32LE(fields, 4));
        planes = U16LE(fields, 8);
        h.bits = U16LE(fields, 10);
        h.compression = U32LE(fields, 12);
        h.imageSize = U32LE(fields, 16);
        h.info.xPelsPerMeter = static_cast<int32_t>(U32LE(fields, 20));
        h.info.yPelsPerMeter = static_cast<int32_t>(U32LE(fields, 24));
        h.info.colorsUsed = U32LE(fields, 28);
        h.info.colorsImportant = U32LE(fields, 32);
    }
    // A negative height stores the rows top-down.
    h.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (planes != 1 || width <= 0 || height <= 0 || height > std::numeric_limits<int>::max())
        Invalid();
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    CheckBitsAndCompression(h);
    if (h.compression == kBitFields) {
        if (infoSize >= kHeaderWithMasksSize)
            h.masks = MasksAt(fields, kWindowsHeaderSize - 4);
        else if (infoSize == kWindowsHeaderSize)
            h.masks = MasksAt(ReadBytes(stream, kMaskBytes), 0);
        else
            Invalid(); // a header between 40 and 52 bytes has no defined place for masks
    }
    h.tableOffset =
        int64_t{kFileHeaderSize} + infoSize +
        (h.compression == kBitFields && infoSize == kWindowsHeaderSize ? kMaskBytes : 0);
    return h;
}

// Reads the colour table (at most 256 entries are kept) and leaves the stream after them.
std::vector<TRGB> ReadColorTable(TStream& stream, const BmpHeader& h) {
    const int64_t entrySize = h.os2 ? 3 : 4; // OS/2 headers carry 3-byte colour entries
    // The table never reaches into the pixel array: that bounds OS/2 files with a
    // short table, and a count held by a true-colour image written without one.
    const int64_t room = std::max<int64_t>(0, int64_t{h.pixelOffset} - h.tableOffset) / entrySize;
    int64_t count = h.info.colorsUsed;
    if (count == 0 && h.bits <= 8)
        count = std::min(int64_t{1} << h.bits, room); // no count: 2^bits entries
    else if (count * entrySize > stream.Remaining())
        Invalid(); // the stated table is larger than the file
    const int64_t kept = std::min({count, room, int64_t{256}});
    const std::vector<uint8_t> bytes = ReadBytes(stream, kept * entrySize);
    std::vector<TRGB> palette(static_cast<size_t>(kept));
    for (size_t i = 0; i < palette.size(); ++i) {
        const uint8_t* e = bytes.data() + i * static_cast<size_t>(entrySize);
        palette[i] = TRGB{e[2], e[1], e[0]};
    }
    return palette;
}

TPixelFormat FormatOf(const BmpHeader& h) {
    if (h.compression == kRle4 || h.compression == kRle8)
        return TPixelFormat::pfDevice;
    switch (h.bits) {
    case 1:
        return TPixelFormat::pf1bit;
    case 4:
        return TPixelFormat::pf4bit;
    case 8:
        return TPixelFormat::pf8bit;
    case 16:
        if (h.compression == kRgb)
            return TPixelFormat::pf15bit;
        return h.masks == kMasks565 ? TPixelFormat::pf16bit : TPixelFormat::pfCustom;
    case 24:
        return TPixelFormat::pf24bit;
    default:
        return h.compression == kRgb ? TPixelFormat::pf32bit : TPixelFormat::pfCustom;
    }
}

void MakeGrid(TBitmap& bitmap, const BmpHeader& h, TPixelFormat format) {
    if (format == TPixelFormat::pfCustom) {
        bitmap.SetCustomLayout(h.width, h.height, h.bits, h.masks);
    } else {
        bitmap.SetPixelFormat(format);
        bitmap.SetSize(h.width, h.height);
    }
}

// Uncompressed rows, stored in the file in the image's own layout.
void ReadPixelArray(TStream& stream, const BmpHeader& h, TBitmap& bitmap, int64_t available) {
    const int64_t stride = static_cast<int64_t>(StrideOf(h.width, h.bits));
    const int64_t rowBytes = (int64_t{h.width} * h.bits + 7) / 8;
    // Some writers leave out the padding of the last row; those bytes stay as they are.
    const int64_t needed = stride * (h.height - 1) + rowBytes;
    if (available < needed)
        Invalid();
    MakeGrid(bitmap, h, FormatOf(h));
    const std::span<uint8_t> bits = bitmap.Bits();
    if (!h.topDown) {
        stream.ReadBuffer(bits.data(),
                          static_cast<size_t>(std::min<int64_t>(available, stride * h.height)));
        return;
    }
    for (int row = 0; row < h.height; ++row) {
        const int64_t left = available - stride * row;
        stream.ReadBuffer(bitmap.ScanLine(row), static_cast<size_t>(std::min(stride, left)));
    }
}

// Decodes RLE4 or RLE8 data into a 24-bit blue-green-red grid, rows bottom-up.
class RleDecoder {
public:
    RleDecoder(const BmpHeader& h, const std::vector<TRGB>& palette, TBitmap& bitmap)
        : rle4_(h.compression == kRle4), width_(h.width), height_(h.height),
          // A run may reach into the row's padding (RLE4 encoders round odd widths
          // up to a whole byte); what lands there is dropped, anything further is invalid.
          rowLimit_(static_cast<int64_t>(StrideOf(h.width, h.bits)) * 8 / h.bits),
          stride_(bitmap.Stride()), pixels_(bitmap.Bits()) {
        // Indices past the table show black.
        std::copy(palette.begin(), palette.end(), colors_.begin());
    }

    void Decode(std::span<const uint8_t> data) {
        size_t p = 0;
        // Each step consumes at least two bytes, so the loop ends with the data.
        // Data that ends without an end-of-bitmap code leaves the rest unpainted.
        while (p + 2 <= data.size()) {
            const uint8_t count = data[p], code = data[p + 1];
            p += 2;
            if (count > 0) {
                Run(count, code);
            } else if (code == 0) { // end of line
                x_ = 0;
                ++y_;
            } else if (code == 1) { // end of bitmap
                return;
            } else if (code == 2) { // delta: move right and up
                if (p + 2 > data.size())
                    return;
                x_ += data[p];
                y_ += data[p + 1];
                p += 2;
            } else { // literal pixels, padded to a 16-bit boundary
                const size_t bytes = rle4_ ? (code + 1u) / 2 : code;
                if (p + bytes > data.size())
                    return;
                Literal(code, data.subspan(p, bytes));
                p += bytes + (bytes & 1);
            }
        }
    }

private:
    uint8_t* Place(int count) {
        if (y_ >= height_ || x_ + count > rowLimit_)
            Invalid();
        return pixels_.data() + static_cast<size_t>(y_) * stride_;
    }

    void Put(uint8_t* row, int64_t x, uint8_t index) {
        if (x >= width_)
            return; // in the row's padding
        const TRGB c = colors_[index];
        uint8_t* p = row + 3 * x;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }

    void Run(int count, uint8_t value) {
        uint8_t* row = Place(count);
        const uint8_t first = rle4_ ? value >> 4 : value;
        const uint8_t second = rle4_ ? value & 0x0F : value;
        for (int i = 0; i < count; ++i)
            Put(row, x_ + i, (i & 1) ? second : first);
        x_ += count;
    }

    void Literal(int count, std::span<const uint8_t> bytes) {
        uint8_t* row = Place(count);
        for (int i = 0; i < count; ++i) {
            const uint8_t index =
                rle4_ ? ((i & 1) ? bytes[i / 2] & 0x0F : bytes[i / 2] >> 4) : bytes[i];
            Put(row, x_ + i, index);
        }
        x_ += count;
    }

    bool rle4_;
    int64_t width_, height_, rowLimit_;
    size_t stride_;
    std::span<uint8_t> pixels_;
    std::array<TRGB, 256> colors_{};
    int64_t x_ = 0, y_ = 0; // y counts from the bottom row
};

void ReadRle(TStream& stream, const BmpHeader& h, const std::vector<TRGB>& palette, TBitmap& bitmap,
             int64_t available) {
    // A stated size shorter than the rest of the file bounds the data; a larger
    // one means the data was cut short, and what is there is decoded.
    const int64_t size = h.imageSize != 0 ? std::min<int64_t>(h.imageSize, available) : available;
    TBitmap::CheckGridFitsData(h.width, h.height, 8, size, {kRleMaxPixelsPerByte, 1});
    const std::vector<uint8_t> data = ReadBytes(stream, size);
    MakeGrid(bitmap, h, TPixelFormat::pfDevice);
    // Pixels the data skips (deltas, early ends of line or of bitmap) show the
    // colour of the first palette entry, as a background.
    const TRGB background = palette.empty() ? TRGB{} : palette[0];
    for (int y = 0; y < h.height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (size_t x = 0; x < static_cast<size_t>(h.width); ++x) {
            row[3 * x] = background.b;
            row[3 * x + 1] = background.g;
            row[3 * x + 2] = background.r;
        }
    }
    RleDecoder(h, palette, bitmap).Decode(data);
}

} // namespace

void ReadBmp(TStream& stream, TBitmap& bitmap) {
    const int64_t start = stream.Position();
    const BmpHeader h = ReadHeaders(stream);
    // Checked before anything is allocated: the pixel limit, then the file's room.
    TBitmap::CheckGridSize(h.width, h.height);
    std::vector<TRGB> palette = ReadColorTable(stream, h);
    const int64_t fileSize = stream.Size() - start;
    if (h.pixelOffset < h.tableOffset || h.pixelOffset > fileSize)
        Invalid();
    stream.SetPosition(start + h.pixelOffset);
    const int64_t available = fileSize - h.pixelOffset;
    if (h.compression == kRle4 || h.compression == kRle8)
        ReadRle(stream, h, palette, bitmap, available);
    else
        ReadPixelArray(stream, h, bitmap, available);
    // A true-colour image keeps the file's table too, and writes it back.
    if (!palette.empty() || IsIndexed(bitmap.PixelFormat()))
        bitmap.SetPalette(std::move(palette));
    bitmap.SetBmpInfo(h.info);
}

void WriteBmp(const TBitmap& bitmap, TStream& stream) {
    const TPixelFormat format = bitmap.PixelFormat();
    // 15-bit is the plain 16-bit layout; device-dependent pixels are already 24-bit.
    const int bits = bitmap.BitsPerPixel();
    const bool hasMasks = format == TPixelFormat::pf16bit || format == TPixelFormat::pfCustom;
    const TBitFields masks = format == TPixelFormat::pf16bit ? kMasks565 : bitmap.Masks();
    const std::vector<TRGB>& palette = bitmap.Palette();
    const std::span<const uint8_t> pixels = bitmap.Bits();

    const uint32_t pixelOffset = kFileHeaderSize + kWindowsHeaderSize +
                                 (hasMasks ? kMaskBytes : 0) +
                                 static_cast<uint32_t>(palette.size()) * 4;
    const uint32_t pixelBytes = CheckedCast<uint32_t>(pixels.size());
    const uint32_t fileSize = CheckedAdd(pixelOffset, pixelBytes);
    const TBmpInfo& info = bitmap.BmpInfo();

    std::vector<uint8_t> head;
    head.reserve(pixelOffset);
    head.push_back('B');
    head.push_back('M');
    AppendU32LE(head, fileSize);
    AppendU32LE(head, 0);
    AppendU32LE(head, pixelOffset);
    AppendU32LE(head, kWindowsHeaderSize);
    AppendU32LE(head, static_cast<uint32_t>(bitmap.Width()));
    AppendU32LE(head, static_cast<uint32_t>(bitmap.Height())); // positive: rows bottom-up
    AppendU16LE(head, 1);
    AppendU16LE(head, static_cast<uint32_t>(bits));
    AppendU32LE(head, hasMasks ? kBitFields : kRgb);
    AppendU32LE(head, pixelBytes);
    AppendU32LE(head, static_cast<uint32_t>(info.xPelsPerMeter));
    AppendU32LE(head, static_cast<uint32_t>(info.yPelsPerMeter));
    AppendU32LE(head, palette.empty() ? info.colorsUsed : static_cast<uint32_t>(palette.size()));
    AppendU32LE(head, info.colorsImportant);
    if (hasMasks) {
        AppendU32LE(head, masks.red);
        AppendU32LE(head, masks.green);
        AppendU32LE(head, masks.blue);
    }
    for (const TRGB& c : palette) {
        head.push_back(c.b);
        head.push_back(c.g);
        head.push_back(c.r);
        head.push_back(0);
    }
    stream.WriteBuffer(head.data(), head.size());
    // The image already holds its rows as a BMP pixel array: bottom-up, 4-byte padded.
    stream.WriteBuffer(pixels.data(), pixels.size());
}

} // namespace vantile
