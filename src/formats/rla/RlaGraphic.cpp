#include "formats/rla/RlaGraphic.h"

#include "formats/shared/Decoders.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace vantile::GraphicReaders {

namespace {

constexpr size_t kHeaderBytes = 740;

struct RlaHeader {
    int16_t left = 0, right = 0, bottom = 0, top = 0; // the active window
    int16_t colorChannels = 0;
    int16_t matteChannels = 0;

    int Width() const { return right - left + 1; }
    int Height() const { return std::abs(bottom - top) + 1; }
    bool BottomRowFirst() const { return bottom < top; }
};

// Only the active window and the channel counts are used; every channel is
// taken as 8 bits whatever the channel bits say.
RlaHeader ReadHeader(TStream& stream) {
    std::array<uint8_t, kHeaderBytes> b;
    stream.ReadBuffer(b);
    RlaHeader h;
    h.left = I16BE(b, 8);
    h.right = I16BE(b, 10);
    h.bottom = I16BE(b, 12);
    h.top = I16BE(b, 14);
    h.colorChannels = I16BE(b, 20);
    h.matteChannels = I16BE(b, 22);
    return h;
}

} // namespace

const TGraphicClass& TRLAGraphic::ClassInfo() {
    static const TGraphicClass info{"TRLAGraphic", [] { return std::make_unique<TRLAGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TRLAGraphic::Clone() const {
    return std::make_unique<TRLAGraphic>(*this);
}

void TRLAGraphic::LoadFromStream(TStream& stream) {
    const int64_t base = stream.Position();
    const RlaHeader h = ReadHeader(stream);
    if (h.colorChannels != 3 && h.colorChannels != 4)
        throw EInvalidGraphic(kRlaNotRgb);
    const bool withMatte = h.matteChannels != 0;
    const int channels = withMatte ? 4 : 3;
    const int width = h.Width();
    const int height = h.Height();
    // A window whose right edge lies left of its left edge has no valid size.
    if (width <= 0)
        throw EInvalidGraphic(msg::InvalidBitmap);

    // Every row has an offset of 4 bytes and, per channel, a length of 2 bytes;
    // a run packet of 2 bytes gives at most 128 bytes of a channel. A header
    // claiming more than the file can hold is refused before anything is allocated.
    TBitmap::CheckGridSize(width, height);
    const TPackingRatio bestPacking{128, 2, 4 + 2 * int64_t{channels}};
    TBitmap::CheckGridFitsData(width, height, 8 * channels, stream.Remaining(), bestPacking);

    std::vector<uint32_t> offsets(static_cast<size_t>(height));
    for (uint32_t& offset : offsets)
        offset = stream.ReadU32BE();

    TBitmap image;
    image.SetPixelFormat(withMatte ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    image.SetSize(width, height);

    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> packed(CheckedMul<size_t>(w, 2));
    std::array<std::vector<uint8_t>, 4> planes;
    for (auto& plane : planes)
        plane.assign(w, 0);
    GraphicCompression::TRLADecoder decoder;

    for (int k = 0; k < height; ++k) {
        stream.SetPosition(base + offsets[static_cast<size_t>(k)]);
        for (int c = 0; c < channels; ++c) {
            const size_t length = stream.ReadU16BE();
            // A channel packed into more than twice its width is damaged: only
            // what fits the packed buffer is read, the rest is skipped.
            const size_t kept = std::min(length, packed.size());
            stream.ReadBuffer(packed.data(), kept);
            stream.Skip(static_cast<int64_t>(length - kept));
            std::span<const uint8_t> source(packed.data(), kept);
            auto& plane = planes[static_cast<size_t>(c)];
            // Pixels a short channel does not reach are black, not what the
            // previous row left there.
            const size_t written =
                decoder.Decode(source, plane, static_cast<int32_t>(kept), static_cast<int32_t>(w));
            std::fill(plane.begin() + static_cast<std::ptrdiff_t>(written), plane.end(), 0);
        }
        uint8_t* row = image.ScanLine(h.BottomRowFirst() ? height - 1 - k : k);
        for (size_t x = 0; x < w; ++x) {
            *row++ = planes[2][x];
            *row++ = planes[1][x];
            *row++ = planes[0][x];
            if (withMatte)
                *row++ = planes[3][x];
        }
    }
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
