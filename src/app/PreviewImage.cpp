/*
 * Shrinks a bitmap to a screen-sized QImage by keeping one pixel out of every step in both
 * directions, with no averaging. The overload that takes an orientation calls the plain one first,
 * then turns or mirrors the reduced copy, so the turning handles few pixels. A bitmap without
 * width or height gives a null image.
 */
#include "app/PreviewImage.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"

#include <QTransform>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantile {

QImage PreviewImageOf(const TBitmap& bitmap, int maxSide) {
    const int width = bitmap.Width(), height = bitmap.Height();
    if (width <= 0 || height <= 0)
        return {};
    const int longer = std::max(width, height);
    // Rounded up, as are the output sides: 6000 x 4000 with maxSide 2560 gives step 3 and an image
    // of 2000 x 1334, whose last row reads source row 3999, still inside the bitmap.
    const int step = std::max(1, (longer + maxSide - 1) / std::max(1, maxSide));
    const int outWidth = (width + step - 1) / step, outHeight = (height + step - 1) / step;
    QImage image(outWidth, outHeight, QImage::Format_BGR888);
    if (image.isNull())
        return {};
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < outHeight; ++y) {
        uint8_t* out = image.scanLine(y);
        if (step == 1) {
            ReadRowBGR(bitmap, y, 0, width, out);
            continue;
        }
        ReadRowBGR(bitmap, y * step, 0, width, row.data());
        for (int x = 0; x < outWidth; ++x)
            std::memcpy(out + x * 3, row.data() + static_cast<size_t>(x) * step * 3, 3);
    }
    return image;
}

QImage PreviewImageOf(const TBitmap& bitmap, int maxSide, TOrientation orientation) {
    const QImage stored = PreviewImageOf(bitmap, maxSide);
    const auto turned = [&](int degrees) {
        return stored.transformed(QTransform().rotate(degrees));
    };
    switch (orientation) {
    case TOrientation::Upright:
        return stored;
    case TOrientation::MirrorHorizontal:
        return stored.mirrored(true, false);
    case TOrientation::Rotate180:
        return stored.mirrored(true, true);
    case TOrientation::MirrorVertical:
        return stored.mirrored(false, true);
    case TOrientation::Transpose:
        // The quarter turn sends (x, y) to (height - 1 - y, x); mirroring left to right then gives
        // (y, x), the transpose.
        return turned(90).mirrored(true, false);
    case TOrientation::Rotate90Clockwise:
        return turned(90);
    case TOrientation::Transverse:
        return turned(90).mirrored(false, true);
    case TOrientation::Rotate90CounterClockwise:
        return turned(270);
    }
    return stored;
}

} // namespace vantile
