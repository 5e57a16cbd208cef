/*
 * Turns device-independent bitmaps from metafile data into 32-bit images with alpha in the top
 * byte. A packed block is first measured from its header and split into header with table and
 * pixel bits. The decoder then puts a BMP file header in front of the two parts and lets the
 * bitmap class parse the result from memory. A parse failure raised as the library's exception
 * comes back as an empty optional.
 */
#include "metafile/Dib.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <vector>

namespace vantile::metafile {

uint64_t DibHeaderAndTableSize(std::span<const uint8_t> info) {
    if (info.size() < 4)
        return 0;
    const uint32_t headerSize = U32LE(info, 0);
    if (headerSize == 12) {
        if (info.size() < 12)
            return 0;
        // The 12-byte header has 16-bit fields and three-byte colour entries: 8 bits per pixel
        // gives 12 + (3 << 8) = 780 bytes.
        const uint16_t bits = U16LE(info, 10);
        return 12 + (bits <= 8 ? 3ull << bits : 0);
    }
    if (headerSize < 40 || headerSize > info.size())
        return 0;
    const uint16_t bits = U16LE(info, 14);
    const uint32_t compression = U32LE(info, 16);
    const uint32_t used = U32LE(info, 32);
    uint64_t size = headerSize;
    // Only the 40-byte header has its masks placed after it, 12 or 16 bytes of them; longer
    // headers count them in their own size.
    if (headerSize == 40 && compression == 3)
        size += 12;
    else if (headerSize == 40 && compression == 6)
        size += 16;
    uint64_t entries = used;
    // A count of zero, or one beyond the depth, means a full table: 4 bits with 0 used gives 16
    // entries, so 40 + 64 = 104 bytes.
    if (bits <= 8)
        entries = used == 0 || used > (1u << bits) ? 1ull << bits : used;
    return size + entries * 4;
}

int32_t DibHeight(std::span<const uint8_t> info) {
    if (info.size() >= 12 && U32LE(info, 0) == 12)
        return U16LE(info, 6);
    if (info.size() >= 12)
        return static_cast<int32_t>(U32LE(info, 8));
    return 0;
}

std::optional<TRgbaImage> DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
    if (info.size() < 12 || info.size() > (uint64_t{1} << 20))
        return std::nullopt;
    // The bitmap reader takes a BMP file: a file header is put in front.
    std::vector<uint8_t> file;
    file.reserve(14 + info.size() + bits.size());
    file.push_back('B');
    file.push_back('M');
    AppendU32LE(file, static_cast<uint32_t>(14 + info.size() + bits.size()));
    AppendU32LE(file, 0);
    // The pixel offset counts the 14-byte file header, so a 40-byte info without a table puts the
    // bits at 54.
    AppendU32LE(file, static_cast<uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), bits.begin(), bits.end());
    TBitmap bitmap;
    try {
        TSpanStream stream(file);
        bitmap.LoadFromStream(stream);
    } catch (const vantile::Exception&) {
        return std::nullopt;
    }
    TRgbaImage image;
    image.width = bitmap.Width();
    image.height = bitmap.Height();
    if (image.Empty())
        return std::nullopt;
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    const bool alpha = bitmap.PixelFormat() == TPixelFormat::pf32bit;
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    bool anyAlpha = false;
    for (int y = 0; y < image.height; ++y) {
        ReadRowBGR(bitmap, y, 0, image.width, row.data());
        const uint8_t* raw = alpha ? bitmap.ScanLine(y) : nullptr;
        uint32_t* out = &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)];
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &row[3 * static_cast<size_t>(x)];
            // ReadRowBGR fills three bytes per pixel, so the fourth is taken from the raw scan
            // line; other depths count as opaque.
            const uint32_t a = raw ? raw[4 * static_cast<size_t>(x) + 3] : 255;
            anyAlpha = anyAlpha || a != 0;
            out[x] = a << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
    }
    // 32-bit pixels whose fourth byte is zero everywhere carry no coverage.
    image.hasAlpha = alpha && anyAlpha;
    if (alpha && !anyAlpha)
        for (uint32_t& p : image.pixels)
            p |= 0xFF000000u;
    return image;
}

std::optional<TRgbaImage> DecodePackedDib(std::span<const uint8_t> packed) {
    const uint64_t headerSize = DibHeaderAndTableSize(packed);
    if (headerSize == 0 || headerSize > packed.size())
        return std::nullopt;
    return DecodeDib(packed.first(static_cast<size_t>(headerSize)),
                     packed.subspan(static_cast<size_t>(headerSize)));
}

} // namespace vantile::metafile
