#include "formats/pcd/PcdGraphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"

#include <array>
#include <cmath>
#include <cstring>

namespace vantile::GraphicReaders {

namespace {

constexpr int64_t kSignatureOffset = 2048;
constexpr int64_t kOrientationOffset = 194635;
constexpr char kSignature[] = "PCD_IPI";

// The largest image read is 768 columns: every buffer is sized for it once.
constexpr size_t kMaxColumns = 768;

struct Layout {
    int width;
    int height;
    int64_t offset;
};

Layout LayoutOf(uint8_t resolution) {
    switch (resolution) {
    case 0:
        return {192, 128, 8192};
    case 1:
        return {384, 256, 47104};
    case 2:
        return {768, 512, 196608};
    default:
        throw EInvalidGraphic(kPcdBadResolution);
    }
}

uint8_t ClampRound(long double value) {
    // Rounds to nearest with halves to even (the default rounding mode).
    const long double r = std::nearbyint(value);
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// One record's chroma, widened to every column: half the samples plus one
// repeating the last, so that the neighbour of the last column exists.
struct ChromaRows {
    std::array<uint8_t, kMaxColumns / 2 + 1> c1;
    std::array<uint8_t, kMaxColumns / 2 + 1> c2;
};

void ReadChroma(TStream& stream, size_t half, ChromaRows& rows) {
    stream.ReadBuffer(rows.c1.data(), half);
    stream.ReadBuffer(rows.c2.data(), half);
    rows.c1[half] = rows.c1[half - 1];
    rows.c2[half] = rows.c2[half - 1];
}

// Full-width chroma of the upper row (from this record alone) and of the lower
// row (halfway to the next record's).
void Interpolate(const std::array<uint8_t, kMaxColumns / 2 + 1>& c,
                 const std::array<uint8_t, kMaxColumns / 2 + 1>& n, size_t width, uint8_t* upper,
                 uint8_t* lower) {
    for (size_t x = 0; x < width; x += 2) {
        const size_t k = x / 2;
        upper[x] = c[k];
        upper[x + 1] = static_cast<uint8_t>((c[k] + c[k + 1]) / 2);
        lower[x] = static_cast<uint8_t>((c[k] + n[k]) / 2);
        lower[x + 1] = static_cast<uint8_t>((c[k] + c[k + 1] + n[k] + n[k + 1]) / 4);
    }
}

} // namespace

void PhotoYccToBgr(uint8_t luma, uint8_t c1, uint8_t c2, uint8_t* bgr) {
    const long double y = 1.3584L * luma;
    const long double d1 = static_cast<long double>(c1) - 156;
    const long double d2 = static_cast<long double>(c2) - 137;
    bgr[2] = ClampRound(y + 1.8215L * d2);
    bgr[1] = ClampRound(y - 0.9271435L * d2 - 0.4302726L * d1);
    bgr[0] = ClampRound(y + 2.2179L * d1);
}

const TGraphicClass& TPCDGraphic::ClassInfo() {
    static const TGraphicClass info{"TPCDGraphic", [] { return std::make_unique<TPCDGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TPCDGraphic::Clone() const {
    return std::make_unique<TPCDGraphic>(*this);
}

void TPCDGraphic::LoadFromStream(TStream& stream) {
    const int64_t base = stream.Position();
    char signature[sizeof kSignature - 1];
    stream.SetPosition(base + kSignatureOffset);
    stream.ReadBuffer(signature, sizeof signature);
    if (std::memcmp(signature, kSignature, sizeof signature) != 0)
        throw EInvalidGraphic(kPcdBadFormat);
    stream.SetPosition(base + kOrientationOffset);
    const int rotation = stream.ReadU8() & 3;

    const Layout layout = LayoutOf(Resolution);
    const size_t w = static_cast<size_t>(layout.width);
    const size_t half = w / 2;
    const int64_t recordBytes = 3 * layout.width;
    const int records = layout.height / 2;
    // The whole image must be there before anything is allocated: a record of
    // two rows holds their luma and one row of each chroma at half width, that
    // is 12 bits a pixel.
    TBitmap::CheckGridFitsData(layout.width, 2 * records, 12, stream.Size() - base - layout.offset);

    const bool turned = rotation == 1 || rotation == 3;
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf24bit);
    image.SetSize(turned ? layout.height : layout.width, turned ? layout.width : layout.height);

    std::array<uint8_t, 2 * kMaxColumns> luma;
    ChromaRows current;
    ChromaRows next;
    std::array<uint8_t, kMaxColumns> upper1, upper2, lower1, lower2;
    // Column x, row y of the file's grid goes to this pixel of the image.
    auto pixelAt = [&](size_t x, int y) -> uint8_t* {
        const int ix = static_cast<int>(x);
        switch (rotation) {
        case 1:
            return image.ScanLine(layout.width - 1 - ix) + size_t(y) * 3;
        case 2:
            return image.ScanLine(layout.height - 1 - y) + x * 3;
        case 3:
            return image.ScanLine(ix) + size_t(y) * 3;
        default:
            return image.ScanLine(y) + x * 3;
        }
    };

    for (int r = 0; r < records; ++r) {
        const int64_t record = base + layout.offset + int64_t{r} * recordBytes;
        stream.SetPosition(record);
        stream.ReadBuffer(luma.data(), 2 * w);
        ReadChroma(stream, half, current);
        // The last pair has no next record: its lower row takes its own chroma.
        if (r + 1 < records) {
            stream.SetPosition(record + recordBytes + 2 * layout.width);
            ReadChroma(stream, half, next);
        } else {
            next = current;
        }
        Interpolate(current.c1, next.c1, w, upper1.data(), lower1.data());
        Interpolate(current.c2, next.c2, w, upper2.data(), lower2.data());
        const int y = 2 * r;
        for (size_t x = 0; x < w; ++x) {
            PhotoYccToBgr(luma[x], upper1[x], upper2[x], pixelAt(x, y));
            PhotoYccToBgr(luma[w + x], lower1[x], lower2[x], pixelAt(x, y + 1));
        }
    }
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
