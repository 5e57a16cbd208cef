/*
 * Translates runs of pixels in one bitmap row between the stored layout and palette indices or B,
 * G, R(, A) bytes. ReadRowBGR builds on ReadRowIndices for indexed formats, and ReadRowBGRA widens
 * the result of ReadRowBGR in the same buffer. In the other direction WriteRowBGR sends indexed
 * formats through TNearestColor and WriteRowIndices, and packs the direct formats itself. The
 * caller's buffer doubles as scratch space, so the order of reads and writes inside the loops
 * matters.
 */
#include "image/PixelRows.h"

#include "image/Bitmap.h"
#include "platform/Errors.h"

#include <bit>
#include <cstring>
#include <vector>

namespace vantile {

namespace {

// A channel of a bit-field layout: shift to the lowest bit and width.
struct Channel {
    int shift = 0;
    int bits = 0;
    uint32_t mask = 0;
    // The mask 0x07E0 gives shift 5 and, from 0x3F, 6 bits. A zero mask skips the block because
    // countr_zero would return 32, which is no valid shift for a 32-bit number.
    explicit Channel(uint32_t m) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = std::bit_width(m >> shift);
        }
    }
    // Computed in 64 bits so that a channel 32 bits wide does not shift the one out. It is 0 for
    // an absent channel, which is why Expand returns before dividing by it.
    uint64_t MaxValue() const { return (uint64_t{1} << bits) - 1; }
    uint8_t Expand(uint32_t pixel) const {
        if (bits == 0)
            return 0;
        const uint64_t v = (pixel & mask) >> shift;
        // Half the divisor is added to round to nearest: 16 in a 5-bit channel gives (4080 + 15) /
        // 31 = 132.
        return static_cast<uint8_t>((v * 255 + MaxValue() / 2) / MaxValue());
    }
    uint32_t Reduce(uint8_t value) const {
        if (bits == 0)
            return 0;
        // Scales 0..255 to the channel's range with rounding, then places it: 132 in 5 bits gives
        // 4219 / 255 = 16. The final mask keeps a channel from setting bits that belong to others.
        return static_cast<uint32_t>(((value * MaxValue() + 127) / 255) << shift) & mask;
    }
};

// Expands a 5-bit value to 8 bits with the usual bit replication.
inline uint8_t Expand5(uint32_t v) {
    // Refilling the low bits from the top ones makes the range reach both ends: 0 stays 0, 16
    // becomes 128 | 4 = 132 and 31 becomes 248 | 7 = 255.
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
inline uint8_t Expand6(uint32_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
inline uint32_t Reduce5(uint8_t v) {
    // Adding 127 rounds to nearest, so a value widened by Expand5 comes back unchanged: 16 to 132
    // to 16.
    return (v * 31u + 127) / 255;
}
inline uint32_t Reduce6(uint8_t v) {
    return (v * 63u + 127) / 255;
}

// A channel of straight opacity alpha composited over white, rounded.
inline uint8_t OverWhite(uint8_t value, uint8_t alpha) {
    // The sum before rounding is at most 255 * 255, so the quotient fits a byte. Value 100 at
    // alpha 128 gives (12800 + 32385 + 127) / 255 = 177.
    return static_cast<uint8_t>((value * alpha + 255u * (255u - alpha) + 127) / 255);
}

} // namespace

// Columns are counted in pixels, so a run may start in the middle of a byte. Formats without
// palette indices throw EInvalidGraphic.
void ReadRowIndices(const TBitmap& bitmap, int row, int x0, int count, uint8_t* indices) {
    const uint8_t* line = bitmap.ScanLine(row);
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit:
        for (int i = 0; i < count; ++i) {
            const int x = x0 + i;
            // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 5.
            indices[i] = (line[x >> 3] >> (7 - (x & 7))) & 1;
        }
        break;
    case TPixelFormat::pf4bit:
        for (int i = 0; i < count; ++i) {
            const int x = x0 + i;
            // The even column of a pair is the high half of the byte, so column 5 is the low half
            // of byte 2.
            indices[i] = (x & 1) ? (line[x >> 1] & 0x0F) : (line[x >> 1] >> 4);
        }
        break;
    case TPixelFormat::pf8bit:
        std::memcpy(indices, line + x0, static_cast<size_t>(count));
        break;
    default:
        throw EInvalidGraphic(msg::InvalidPixelFormat);
    }
}

// The output needs room for 3 * count bytes, also for indexed formats, whose scratch indices lie
// within that space.
void ReadRowBGR(const TBitmap& bitmap, int row, int x0, int count, uint8_t* bgr) {
    if (count <= 0)
        return;
    const uint8_t* line = bitmap.ScanLine(row);
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        // Reuse the tail of the output as scratch space for the indices.
        uint8_t* indices = bgr + 2 * count;
        ReadRowIndices(bitmap, row, x0, count, indices);
        // With all 256 entries present, any index byte can be looked up without a range check.
        std::array<TRGB, 256> lut{};
        const auto& palette = bitmap.Palette();
        std::copy(palette.begin(), palette.end(), lut.begin());
        if (bitmap.TransparentIndex() >= 0)
            lut[static_cast<size_t>(bitmap.TransparentIndex())] = TRGB{255, 255, 255};
        // Forward order is safe: output i (3i..3i+2) never passes index i+1 at 2count+i+1.
        for (int i = 0; i < count; ++i) {
            // The last pixel's red byte lands on its own index, at 3 * count - 1, so the colour is
            // fetched before anything is written.
            const TRGB c = lut[indices[i]];
            bgr[3 * i] = c.b;
            bgr[3 * i + 1] = c.g;
            bgr[3 * i + 2] = c.r;
        }
        break;
    }
    case TPixelFormat::pf15bit:
        for (int i = 0; i < count; ++i) {
            // Put together from single bytes, low byte first, so neither the host's byte order nor
            // alignment matters. Blue is in bits 0 to 4, green in 5 to 9, red in 10 to 14; bit 15
            // is ignored.
            const uint32_t w = line[2 * (x0 + i)] | (line[2 * (x0 + i) + 1] << 8);
            bgr[3 * i] = Expand5(w & 31);
            bgr[3 * i + 1] = Expand5((w >> 5) & 31);
            bgr[3 * i + 2] = Expand5((w >> 10) & 31);
        }
        break;
    case TPixelFormat::pf16bit:
        for (int i = 0; i < count; ++i) {
            const uint32_t w = line[2 * (x0 + i)] | (line[2 * (x0 + i) + 1] << 8);
            bgr[3 * i] = Expand5(w & 31);
            // Green has six bits here, which moves red up to bit 11.
            bgr[3 * i + 1] = Expand6((w >> 5) & 63);
            bgr[3 * i + 2] = Expand5((w >> 11) & 31);
        }
        break;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit:
        std::memcpy(bgr, line + 3 * static_cast<size_t>(x0), 3 * static_cast<size_t>(count));
        break;
    case TPixelFormat::pf32bit:
        // The output has no place for opacity, so it is resolved against white, the same colour
        // the transparent palette entry gets above.
        if (bitmap.HasAlpha()) {
            for (int i = 0; i < count; ++i) {
                const uint8_t* p = line + 4 * static_cast<size_t>(x0 + i);
                for (int k = 0; k < 3; ++k)
                    bgr[3 * i + k] = OverWhite(p[k], p[3]);
            }
            break;
        }
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = line + 4 * static_cast<size_t>(x0 + i);
            bgr[3 * i] = p[0];
            bgr[3 * i + 1] = p[1];
            bgr[3 * i + 2] = p[2];
        }
        break;
    case TPixelFormat::pfCustom: {
        const TBitFields& m = bitmap.Masks();
        const Channel red(m.red), green(m.green), blue(m.blue);
        const int bytes = bitmap.BitsPerPixel() / 8;
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = line + static_cast<size_t>(bytes) * static_cast<size_t>(x0 + i);
            // Two bytes are read for every pixel and the upper two only when the pixel has four,
            // so a two-byte pixel at the row's end is not read past.
            uint32_t pixel = p[0] | (p[1] << 8);
            if (bytes == 4)
                pixel |= (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
            bgr[3 * i] = blue.Expand(pixel);
            bgr[3 * i + 1] = green.Expand(pixel);
            bgr[3 * i + 2] = red.Expand(pixel);
        }
        break;
    }
    }
}

void ReadRowBGRA(const TBitmap& bitmap, int row, int x0, int count, uint8_t* bgra) {
    if (count <= 0)
        return;
    // Pixels with opacity are already stored as four bytes in the output's order, so they are
    // copied without compositing.
    if (bitmap.HasAlpha()) {
        std::memcpy(bgra, bitmap.ScanLine(row) + 4 * static_cast<size_t>(x0),
                    4 * static_cast<size_t>(count));
        return;
    }
    // The colours go into the first three quarters, then spread from the end
    // back, so no byte is overwritten before it is read.
    ReadRowBGR(bitmap, row, x0, count, bgra);
    // Within a pixel the order is also from the top down: pixel 1 fills bytes 7, 6, 5, 4 from
    // bytes 5, 4, 3, and writing byte 4 first would destroy its green.
    for (int i = count - 1; i >= 0; --i) {
        bgra[4 * i + 3] = 255;
        bgra[4 * i + 2] = bgra[3 * i + 2];
        bgra[4 * i + 1] = bgra[3 * i + 1];
        bgra[4 * i] = bgra[3 * i];
    }
    // The indices are unpacked again because ReadRowBGR has overwritten its scratch copy with
    // colours. Only an indexed image may have a transparent index, since ReadRowIndices throws for
    // the rest. Such pixels keep white as their colour under opacity 0.
    if (const int transparent = bitmap.TransparentIndex(); transparent >= 0) {
        std::vector<uint8_t> indices(static_cast<size_t>(count));
        ReadRowIndices(bitmap, row, x0, count, indices.data());
        for (int i = 0; i < count; ++i)
            if (indices[static_cast<size_t>(i)] == transparent)
                bgra[4 * i + 3] = 0;
    }
}

// The palette is referred to, not copied: it must outlive the matcher, and changing it would leave
// remembered answers stale.
TNearestColor::TNearestColor(std::span<const TRGB> palette) : palette_(palette) {
    // Real keys use only 24 bits, so this value marks an empty slot and matches no colour.
    keys_.fill(0xFFFFFFFFu);
    values_.fill(0);
}

uint8_t TNearestColor::Index(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    // The multiplication wraps at 32 bits and its top 12 bits pick one of the 4096 slots. Each
    // colour has a single possible slot, and the full key is compared because different colours
    // can share it.
    const size_t slot = ((key * 2654435761u) >> 20) & (keys_.size() - 1);
    if (keys_[slot] == key)
        return values_[slot];
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
    // taken as a start.
    int bestDistance = 1 << 30;
    // The answer is one byte, so entries past 256 are not considered. An empty palette gives 0.
    for (size_t i = 0; i < palette_.size() && i < 256; ++i) {
        const int dr = palette_[i].r - r, dg = palette_[i].g - g, db = palette_[i].b - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
            if (d == 0)
                break;
        }
    }
    // A colour that shared the slot is simply forgotten and searched for again when it next
    // occurs.
    keys_[slot] = key;
    values_[slot] = static_cast<uint8_t>(best);
    return values_[slot];
}

// Packed formats change only the bits of the addressed columns, so neighbours sharing the first or
// last byte of the run survive.
void WriteRowIndices(TBitmap& bitmap, int row, int x0, int count, const uint8_t* indices) {
    uint8_t* line = bitmap.ScanLine(row);
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit:
        for (int i = 0; i < count; ++i) {
            const int x = x0 + i;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            // Only the lowest bit of the index counts. Column 10 changes mask 0x20 in byte 1.
            line[x >> 3] = (indices[i] & 1) ? (line[x >> 3] | bit) : (line[x >> 3] & ~bit);
        }
        break;
    case TPixelFormat::pf4bit:
        for (int i = 0; i < count; ++i) {
            const int x = x0 + i;
            uint8_t& byte = line[x >> 1];
            // The half that belongs to the other column is kept. An index above 15 loses its upper
            // bits.
            byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | (indices[i] & 0x0F))
                           : static_cast<uint8_t>((byte & 0x0F) | (indices[i] << 4));
        }
        break;
    case TPixelFormat::pf8bit:
        std::memcpy(line + x0, indices, static_cast<size_t>(count));
        break;
    default:
        throw EInvalidGraphic(msg::InvalidPixelFormat);
    }
}

void WriteRowBGR(TBitmap& bitmap, int row, int x0, int count, const uint8_t* bgr,
                 TNearestColor* matcher) {
    if (count <= 0)
        return;
    uint8_t* line = bitmap.ScanLine(row);
    const TPixelFormat format = bitmap.PixelFormat();
    if (IsIndexed(format)) {
        std::array<uint8_t, 1024> indices;
        // Used when the caller passes no matcher. It starts empty on each call, whereas a caller's
        // matcher carries its answers from row to row.
        TNearestColor local(bitmap.Palette());
        TNearestColor& nearest = matcher ? *matcher : local;
        for (int done = 0; done < count;) {
            // The fixed buffer is filled in batches, so a run of 2500 pixels is written as 1024,
            // 1024 and 452.
            const int n = std::min<int>(count - done, static_cast<int>(indices.size()));
            for (int i = 0; i < n; ++i) {
                const uint8_t* p = bgr + 3 * static_cast<size_t>(done + i);
                // The bytes are stored blue first, but Index takes red first.
                indices[static_cast<size_t>(i)] = nearest.Index(p[2], p[1], p[0]);
            }
            WriteRowIndices(bitmap, row, x0 + done, n, indices.data());
            done += n;
        }
        return;
    }
    switch (format) {
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = bgr + 3 * i;
            // Pure red becomes 31 << 10 = 0x7C00 in 15 bits, with the top bit left 0, and 31 << 11
            // = 0xF800 in 16.
            const uint32_t w = format == TPixelFormat::pf15bit
                                   ? (Reduce5(p[2]) << 10) | (Reduce5(p[1]) << 5) | Reduce5(p[0])
                                   : (Reduce5(p[2]) << 11) | (Reduce6(p[1]) << 5) | Reduce5(p[0]);
            line[2 * (x0 + i)] = static_cast<uint8_t>(w);
            line[2 * (x0 + i) + 1] = static_cast<uint8_t>(w >> 8);
        }
        break;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit:
        std::memcpy(line + 3 * static_cast<size_t>(x0), bgr, 3 * static_cast<size_t>(count));
        break;
    case TPixelFormat::pf32bit: {
        // Colours written onto an image with opacity are opaque.
        const uint8_t opaque = bitmap.HasAlpha() ? 255 : 0;
        for (int i = 0; i < count; ++i) {
            uint8_t* p = line + 4 * static_cast<size_t>(x0 + i);
            p[0] = bgr[3 * i];
            p[1] = bgr[3 * i + 1];
            p[2] = bgr[3 * i + 2];
            // Without opacity the fourth byte is stored as 0, and ReadRowBGR ignores it.
            p[3] = opaque;
        }
        break;
    }
    case TPixelFormat::pfCustom: {
        const TBitFields& m = bitmap.Masks();
        const Channel red(m.red), green(m.green), blue(m.blue);
        const int bytes = bitmap.BitsPerPixel() / 8;
        for (int i = 0; i < count; ++i) {
            const uint32_t pixel =
                red.Reduce(bgr[3 * i + 2]) | green.Reduce(bgr[3 * i + 1]) | blue.Reduce(bgr[3 * i]);
            uint8_t* p = line + static_cast<size_t>(bytes) * static_cast<size_t>(x0 + i);
            // Low byte first, the order in which ReadRowBGR puts the pixel together again.
            for (int k = 0; k < bytes; ++k)
                p[k] = static_cast<uint8_t>(pixel >> (8 * k));
        }
        break;
    }
    default:
        break;
    }
}

} // namespace vantile
