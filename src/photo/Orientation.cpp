#include "photo/Orientation.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace vantile {

TOrientation OrientationFromValue(int value) {
    return value >= 1 && value <= 8 ? static_cast<TOrientation>(value) : TOrientation::Upright;
}

bool SwapsSides(TOrientation orientation) {
    return static_cast<int>(orientation) >= 5;
}

namespace {

// Each orientation as what it does to a pixel's place, measured from the
// picture's centre with y growing downwards: (x, y) goes to
// (xx * x + xy * y, yx * x + yy * y).
struct Turn {
    int xx, xy, yx, yy;
};

Turn TurnOf(TOrientation orientation) {
    switch (orientation) {
    case TOrientation::MirrorHorizontal:
        return {-1, 0, 0, 1};
    case TOrientation::Rotate180:
        return {-1, 0, 0, -1};
    case TOrientation::MirrorVertical:
        return {1, 0, 0, -1};
    case TOrientation::Transpose:
        return {0, 1, 1, 0};
    case TOrientation::Rotate90Clockwise:
        return {0, -1, 1, 0};
    case TOrientation::Transverse:
        return {0, -1, -1, 0};
    case TOrientation::Rotate90CounterClockwise:
        return {0, 1, -1, 0};
    case TOrientation::Upright:
        break;
    }
    return {1, 0, 0, 1};
}

} // namespace

TOrientation Followed(TOrientation first, TOrientation second) {
    const Turn a = TurnOf(first), b = TurnOf(second);
    const Turn both{b.xx * a.xx + b.xy * a.yx, b.xx * a.xy + b.xy * a.yy, b.yx * a.xx + b.yy * a.yx,
                    b.yx * a.xy + b.yy * a.yy};
    for (int value = 1; value <= 8; ++value) {
        const Turn t = TurnOf(static_cast<TOrientation>(value));
        if (t.xx == both.xx && t.xy == both.xy && t.yx == both.yx && t.yy == both.yy)
            return static_cast<TOrientation>(value);
    }
    return TOrientation::Upright; // unreachable: the eight form a group
}

namespace {

// Where the upright row y starts in the stored pixels and how far apart its
// pixels lie there. Stored pixel (column c, row r) sits at
// origin + r * rowStep + c * pixelStep, rows counted from the top, so the
// stored image is read along a row or down a column for every output row.
struct RowWalk {
    std::ptrdiff_t start;
    std::ptrdiff_t step;
};

RowWalk WalkFor(TOrientation orientation, int y, int width, int height, std::ptrdiff_t rowStep,
                std::ptrdiff_t pixelStep) {
    const std::ptrdiff_t lastColumn = (width - 1) * pixelStep;
    const std::ptrdiff_t lastRow = (height - 1) * rowStep;
    switch (orientation) {
    case TOrientation::MirrorHorizontal:
        return {y * rowStep + lastColumn, -pixelStep};
    case TOrientation::Rotate180:
        return {lastRow - y * rowStep + lastColumn, -pixelStep};
    case TOrientation::MirrorVertical:
        return {lastRow - y * rowStep, pixelStep};
    case TOrientation::Transpose:
        return {y * pixelStep, rowStep};
    case TOrientation::Rotate90Clockwise:
        return {y * pixelStep + lastRow, -rowStep};
    case TOrientation::Transverse:
        return {lastColumn - y * pixelStep + lastRow, -rowStep};
    case TOrientation::Rotate90CounterClockwise:
        return {lastColumn - y * pixelStep, rowStep};
    case TOrientation::Upright:
        break;
    }
    return {y * rowStep, pixelStep};
}

// Copies every pixel of bytes each from a stored grid into the upright one.
// first points at the stored top row; the output rows come from outRow(y).
template <size_t Bytes, typename OutRow>
void Walk(TOrientation orientation, const uint8_t* first, int width, int height,
          std::ptrdiff_t rowStep, int outWidth, int outHeight, OutRow outRow) {
    const std::ptrdiff_t pixelStep = Bytes;
    for (int y = 0; y < outHeight; ++y) {
        const RowWalk walk = WalkFor(orientation, y, width, height, rowStep, pixelStep);
        const uint8_t* from = first + walk.start;
        uint8_t* to = outRow(y);
        for (int x = 0; x < outWidth; ++x, from += walk.step, to += Bytes)
            std::memcpy(to, from, Bytes);
    }
}

template <typename OutRow>
void WalkBytes(int bytes, TOrientation orientation, const uint8_t* first, int width, int height,
               std::ptrdiff_t rowStep, int outWidth, int outHeight, OutRow outRow) {
    switch (bytes) {
    case 1:
        return Walk<1>(orientation, first, width, height, rowStep, outWidth, outHeight, outRow);
    case 2:
        return Walk<2>(orientation, first, width, height, rowStep, outWidth, outHeight, outRow);
    case 3:
        return Walk<3>(orientation, first, width, height, rowStep, outWidth, outHeight, outRow);
    default:
        return Walk<4>(orientation, first, width, height, rowStep, outWidth, outHeight, outRow);
    }
}

// An empty grid of the upright size in the stored image's layout.
TBitmap UprightGrid(const TBitmap& stored, int width, int height, bool swapped) {
    TBitmap out;
    if (stored.PixelFormat() == TPixelFormat::pfCustom) {
        out.SetCustomLayout(width, height, stored.BitsPerPixel(), stored.Masks());
    } else {
        out.SetPixelFormat(stored.PixelFormat());
        out.SetSize(width, height);
    }
    if (!stored.Palette().empty())
        out.SetPalette(stored.Palette());
    TBmpInfo info = stored.BmpInfo();
    if (swapped)
        std::swap(info.xPelsPerMeter, info.yPelsPerMeter);
    out.SetBmpInfo(info);
    return out;
}

} // namespace

void ApplyOrientation(TBitmap& image, TOrientation orientation) {
    if (orientation == TOrientation::Upright || image.Width() <= 0 || image.Height() <= 0)
        return;
    const int width = image.Width(), height = image.Height();
    const bool swapped = SwapsSides(orientation);
    const int outWidth = swapped ? height : width, outHeight = swapped ? width : height;
    TBitmap out = UprightGrid(image, outWidth, outHeight, swapped);
    const int bits = image.BitsPerPixel();
    if (bits % 8 == 0) {
        const uint8_t* first = image.ScanLine(0);
        // Rows are stored bottom-up: the next row down lies one stride before.
        const std::ptrdiff_t rowStep = -static_cast<std::ptrdiff_t>(image.Stride());
        WalkBytes(bits / 8, orientation, first, width, height, rowStep, outWidth, outHeight,
                  [&](int y) { return out.ScanLine(y); });
    } else {
        // Fewer than eight bits a pixel: the palette indices are spread one a
        // byte, turned, and packed again.
        const size_t w = static_cast<size_t>(width);
        std::vector<uint8_t> stored(w * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            ReadRowIndices(image, y, 0, width, stored.data() + y * w);
        const size_t ow = static_cast<size_t>(outWidth);
        std::vector<uint8_t> upright(ow * static_cast<size_t>(outHeight));
        WalkBytes(1, orientation, stored.data(), width, height, static_cast<std::ptrdiff_t>(w),
                  outWidth, outHeight, [&](int y) { return upright.data() + y * ow; });
        for (int y = 0; y < outHeight; ++y)
            WriteRowIndices(out, y, 0, outWidth, upright.data() + y * ow);
    }
    image = std::move(out);
}

} // namespace vantile
