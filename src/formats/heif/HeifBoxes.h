// The coded frame sizes of a HEIF or AVIF file, read from its boxes and the
// codec headers before anything is decoded. libheif trusts the sizes the
// codec stream (or a grid) states and allocates them whole, so a file of a
// few hundred bytes whose `ispe` says 13 x 7 could make it decode a frame of
// a billion pixels; these checks refuse such a file first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vantile {

// How much a coded frame may exceed its `ispe` on each side: encoders pad to
// their block size (8, or a 64-pixel HEVC CTU) and crop back with a
// conformance window or a `clap` box.
inline constexpr int64_t kHeifCodedPadding = 64;

struct THeifFrameSize {
    int64_t width = 0;
    int64_t height = 0;
};

// The largest frame an AV1 sequence header allows (max_frame_width_minus_1 + 1
// and its height), from the OBUs at the start of `obus`; none when they hold
// no sequence header. Throws EInvalidGraphic when the header is cut short.
std::optional<THeifFrameSize> Av1SequenceFrameSize(std::span<const uint8_t> obus);

// The decoded size an HEVC sequence parameter set states (the luma picture
// less its conformance window), from one NAL unit with its two-byte header
// and its emulation-prevention bytes. Throws EInvalidGraphic when it is cut
// short or its window is larger than the picture.
THeifFrameSize HevcSpsFrameSize(std::span<const uint8_t> nal);

// Walks the boxes of the whole file and checks the primary picture, its alpha
// plane, and each tile of a grid: each coded frame against its own `ispe` (no
// smaller, and no more than kHeifCodedPadding larger), a grid's output size
// equal to its `ispe`, and every size against TBitmap's pixel limit. Throws
// EInvalidGraphic (with kHeifInvalid) for a file that breaks them or whose
// boxes do not fit the file, EOutOfMemory ("Image trop grande") for a frame
// over the limit.
void CheckHeifCodedSizes(std::span<const uint8_t> file);

} // namespace vantile
