/*
 * Packs pixels into Targa run-length packets and unpacks them again. The two public functions
 * check their arguments and choose a template instance for the pixel width, so the inner loops
 * work with a size fixed at compile time. Neither direction keeps state between calls: the decoder
 * reports how many packed bytes it used and the encoder how many it wrote, and the caller moves on
 * by that amount.
 */
#include "formats/targa/TargaPackets.h"

#include "platform/CheckedMath.h"

#include <algorithm>
#include <cstring>

namespace vantile::GraphicCompression {

namespace {

constexpr size_t kMaxPacketPixels = 128;

// Fills n bytes with copies of one pixel; the last copy may be cut short.
template <size_t Bpp> void FillPixel(uint8_t* dst, const uint8_t* pixel, size_t n) {
    if constexpr (Bpp == 1) {
        std::memset(dst, pixel[0], n);
    } else {
        size_t i = 0;
        for (; i + Bpp <= n; i += Bpp)
            std::memcpy(dst + i, pixel, Bpp);
        // Fewer than Bpp bytes remain here, possibly none. This keeps a run cut by the end of the
        // output from writing past it.
        std::memcpy(dst + i, pixel, n - i);
    }
}

template <size_t Bpp>
size_t DecodePackets(std::span<const uint8_t> packed, std::span<uint8_t> output) {
    size_t in = 0;
    size_t out = 0;
    while (out < output.size() && in < packed.size()) {
        const uint8_t control = packed[in];
        // Control 0x82 with 3-byte pixels gives (2 + 1) * 3 = 9 bytes of output.
        const size_t bytes = ((control & 0x7Fu) + 1) * Bpp;
        const size_t room = output.size() - out;
        const size_t left = packed.size() - in - 1;
        if (control & 0x80u) {
            // Breaking before in moves leaves this control byte out of the returned count.
            if (left < Bpp)
                break; // the repeated pixel lies past the packed bytes
            const size_t n = std::min(bytes, room);
            FillPixel<Bpp>(output.data() + out, packed.data() + in + 1, n);
            out += n;
            in += 1 + Bpp;
        } else {
            // Two limits apply in turn: available is what the input still holds and moves in,
            // while n is what also fits the output. A packet cut by a full output is therefore
            // still skipped whole.
            const size_t available = std::min(bytes, left);
            const size_t n = std::min(available, room);
            std::memcpy(output.data() + out, packed.data() + in + 1, n);
            out += n;
            in += 1 + available;
            if (available < bytes)
                break; // the packet's pixels run past the packed bytes
        }
    }
    return in;
}

template <size_t Bpp> bool SamePixel(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, Bpp) == 0;
}

template <size_t Bpp>
size_t EncodePackets(const uint8_t* pixels, size_t count, std::span<uint8_t> output) {
    size_t out = 0;
    size_t i = 0;
    auto put = [&](const uint8_t* bytes, size_t n) {
        if (n > output.size() - out)
            ThrowRangeError();
        std::memcpy(output.data() + out, bytes, n);
        out += n;
    };
    // With one-byte pixels, A A B C becomes 0x81 A, then 0x01 B C: a run of two and a raw packet
    // of two.
    while (i < count) {
        const uint8_t* current = pixels + i * Bpp;
        // Pixels that differ from their successor, up to the first equal pair;
        // the last remaining pixel counts when no pair was met.
        size_t raw = 0;
        while (i + raw + 1 < count && raw < kMaxPacketPixels &&
               !SamePixel<Bpp>(current + raw * Bpp, current + (raw + 1) * Bpp))
            ++raw;
        if (i + raw + 1 == count)
            ++raw;
        // The step above can make raw 129 when exactly 129 differing pixels remain. The cap leaves
        // the last one for the next packet.
        raw = std::min(raw, kMaxPacketPixels);
        if (raw > 0) {
            const uint8_t control = static_cast<uint8_t>(raw - 1);
            put(&control, 1);
            put(current, raw * Bpp);
            i += raw;
            continue;
        }
        // Reaching this point means the current pixel equals its successor, so the run is at least
        // two pixels long.
        size_t run = 1;
        while (i + run < count && run < kMaxPacketPixels &&
               SamePixel<Bpp>(current, current + run * Bpp))
            ++run;
        const uint8_t control = static_cast<uint8_t>((run - 1) | 0x80u);
        put(&control, 1);
        put(current, Bpp);
        i += run;
    }
    return out;
}

} // namespace

int TargaBytesPerPixel(int pixelBits) {
    switch (pixelBits) {
    case 8:
        return 1;
    case 15:
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 0;
    }
}

size_t DecodeTargaPackets(std::span<const uint8_t> packed, std::span<uint8_t> output,
                          int pixelBits) {
    switch (TargaBytesPerPixel(pixelBits)) {
    case 1:
        return DecodePackets<1>(packed, output);
    case 2:
        return DecodePackets<2>(packed, output);
    case 3:
        return DecodePackets<3>(packed, output);
    case 4:
        return DecodePackets<4>(packed, output);
    default:
        return 0;
    }
}

size_t EncodeTargaPackets(std::span<const uint8_t> pixels, std::span<uint8_t> output, int count,
                          int bytesPerPixel) {
    if (count < 0 || bytesPerPixel < 1 || bytesPerPixel > 4)
        ThrowRangeError();
    const size_t n = static_cast<size_t>(count);
    // Dividing the size avoids the overflow that multiplying count by the pixel width could cause.
    if (pixels.size() / static_cast<size_t>(bytesPerPixel) < n)
        ThrowRangeError();
    switch (bytesPerPixel) {
    case 1:
        return EncodePackets<1>(pixels.data(), n, output);
    case 2:
        return EncodePackets<2>(pixels.data(), n, output);
    case 3:
        return EncodePackets<3>(pixels.data(), n, output);
    default:
        return EncodePackets<4>(pixels.data(), n, output);
    }
}

} // namespace vantile::GraphicCompression
