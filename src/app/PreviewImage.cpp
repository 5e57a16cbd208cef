#include "app/PreviewImage.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantile {

QImage PreviewImageOf(const TBitmap& bitmap, int maxSide) {
    const int width = bitmap.Width(), height = bitmap.Height();
    if (width <= 0 || height <= 0)
        return {};
    const int longer = std::max(width, height);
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

} // namespace vantile
