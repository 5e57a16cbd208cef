#include "convert/SourceLoading.h"

#include "convert/Settings.h"
#include "gif/GIFGraphic.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "writers/JpegImage.h"

#include <cmath>

namespace vantile {

namespace {

// Metafiles are drawn at their natural size onto a white raster image.
void LoadMetafile(const std::filesystem::path& path, TPicture& preview) {
    TPicture metafile;
    metafile.LoadFromFile(path);
    TBitmap raster;
    raster.SetWidth(metafile.Width());
    raster.SetHeight(metafile.Height());
    if (!raster.Empty())
        raster.Canvas().Draw(0, 0, *metafile.Graphic());
    preview.SetGraphic(std::make_unique<TBitmap>(std::move(raster)));
}

} // namespace

void LoadGifSource(const std::filesystem::path& path, TPicture& preview) {
    GIFImage::TGIFImage gif;
    gif.LoadFromFile(path);
    auto image = std::make_unique<TBitmap>();
    gif.CopyTo(*image);
    preview.SetGraphic(std::move(image));
}

void LoadJpegSource(const std::filesystem::path& path, TPicture& preview) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    auto image = std::make_unique<TBitmap>();
    image->Assign(&jpeg);
    preview.SetGraphic(std::move(image));
}

void LoadSourceImage(const std::filesystem::path& path, TPicture& preview) {
    const std::string extension = ToUpperAscii(FileExtension(path));
    if (extension == "GIF")
        LoadGifSource(path, preview);
    else if (extension == "JPG")
        LoadJpegSource(path, preview);
    else if (extension == "EMF" || extension == "WMF")
        LoadMetafile(path, preview);
    else
        preview.LoadFromFile(path);
}

PreviewPlacement FitPreview(int imageWidth, int imageHeight, int panelWidth, int panelHeight) {
    const double a = imageWidth, b = imageHeight;
    const double boxWidth = panelWidth + 15.0, boxHeight = panelHeight + 15.0;
    double s = a > b ? boxWidth / a : boxHeight / b;
    if (s == 0 || !std::isfinite(s))
        s = 1;
    if (!(a > boxWidth) && !(b > boxHeight))
        s = 1;
    PreviewPlacement p;
    p.width = RoundHalfEven(a * s);
    p.height = RoundHalfEven(b * s);
    p.left = (panelWidth - p.width) / 2; // C++ division truncates toward zero
    p.top = (panelHeight - p.height) / 2;
    return p;
}

} // namespace vantile
