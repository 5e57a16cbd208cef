/*
 * Checks a source file, opens it and turns its contents into a raster picture, then works out
 * where that picture sits in a panel. The path overload of LoadSourceImage opens the file and
 * passes the stream to the other overload, which picks a loader by the file's extension. Each
 * loader decodes into its own object and hands over a TBitmap. The caller's picture is replaced
 * only after the result proves to have pixels.
 */
#include "convert/SourceLoading.h"

#include "convert/Settings.h"
#include "formats/gif/GIFGraphic.h"
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <unistd.h>

namespace vantile {

namespace {

// Metafiles are drawn at their natural size onto a white raster image.
void LoadMetafile(TStream& file, const std::filesystem::path& path, TPicture& preview) {
    TPicture metafile;
    metafile.LoadFromStream(file, path);
    TBitmap raster;
    raster.SetWidth(metafile.Width());
    raster.SetHeight(metafile.Height());
    // A metafile without a size is not drawn; the empty raster goes back to LoadSourceImage, which
    // refuses it.
    if (!raster.Empty())
        raster.Canvas().Draw(0, 0, *metafile.Graphic());
    preview.SetGraphic(std::make_unique<TBitmap>(std::move(raster)));
}

// Any other kind that is not already a raster image draws or gives its pixels
// onto one (a JPEG image, an icon, ...).
void LoadAnyKind(TStream& file, const std::filesystem::path& path, TPicture& preview) {
    TPicture loaded;
    loaded.LoadFromStream(file, path);
    // A graphic that is already a TBitmap is kept as loaded, which spares a second copy of its
    // pixels.
    if (dynamic_cast<const TBitmap*>(loaded.Graphic()) == nullptr) {
        auto raster = std::make_unique<TBitmap>();
        raster->Assign(loaded.Graphic());
        loaded.SetGraphic(std::move(raster));
    }
    preview = std::move(loaded);
}

} // namespace

void CheckSourceFile(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const std::string name = path.string();
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before existence: when a parent folder may not be searched, the status is unknown,
    // exists() is false, and the file would be reported as not found.
    if (error == std::errc::permission_denied)
        throw EFOpenError(FormatMessage(msg::PermissionDenied, name.c_str()));
    if (!fs::exists(status))
        throw EFOpenError(FormatMessage(msg::FileNotFound, name.c_str()));
    if (fs::is_directory(status))
        throw EFOpenError(FormatMessage(msg::IsAFolder, name.c_str()));
    // Asked without opening the file: the one read of a conversion opens it.
    if (::access(path.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM))
        throw EFOpenError(FormatMessage(msg::PermissionDenied, name.c_str()));
    // Only a regular file is judged by its size, as a pipe or device has no meaningful one.
    if (fs::is_regular_file(status) && fs::file_size(path, error) == 0 && !error)
        throw EFOpenError(FormatMessage(msg::EmptyFile, name.c_str()));
}

void LoadGifSource(TStream& file, TPicture& preview) {
    GIFImage::TGIFImage gif;
    gif.LoadFromStream(file);
    auto image = std::make_unique<TBitmap>();
    gif.CopyTo(*image);
    preview.SetGraphic(std::move(image));
}

bool LoadJpegSource(TStream& file, TPicture& preview, bool colorManagement) {
    TJPEGImage jpeg;
    jpeg.SetColorManagement(colorManagement);
    jpeg.LoadFromStream(file);
    auto image = std::make_unique<TBitmap>();
    image->Assign(&jpeg);
    preview.SetGraphic(std::move(image));
    // Known only once the file has been loaded. ManageSourceColors needs it to drop a profile that
    // describes the inks.
    return jpeg.CmykFile();
}

bool LoadSourceImage(const std::filesystem::path& path, TPicture& preview, bool colorManagement) {
    TFileStream file = OpenSourceFile(path);
    return LoadSourceImage(file, path, preview, colorManagement);
}

TFileStream OpenSourceFile(const std::filesystem::path& path) {
    CheckSourceFile(path);
    return TFileStream(path, FileMode::OpenRead);
}

bool LoadSourceImage(TStream& file, const std::filesystem::path& path, TPicture& preview,
                     bool colorManagement) {
    // The name decides here, not the content, and upper-casing makes "photo.jpg" and "PHOTO.JPG"
    // take the same path.
    const std::string extension = ToUpperAscii(FileExtension(path));
    // The loaders replace the graphic of the picture they are given, so they work on this local
    // one; an exception then leaves preview untouched.
    TPicture loaded;
    bool fromInks = false;
    if (extension == "GIF")
        LoadGifSource(file, loaded);
    else if (extension == "JPG" || extension == "JPEG")
        fromInks = LoadJpegSource(file, loaded, colorManagement);
    else if (extension == "EMF" || extension == "WMF")
        LoadMetafile(file, path, loaded);
    else
        LoadAnyKind(file, path, loaded);
    if (loaded.Width() == 0 || loaded.Height() == 0)
        throw EInvalidGraphic(msg::NoPixels);
    preview = std::move(loaded);
    return fromInks;
}

// For a 4000x3000 image in an 800x500 panel the scales are 0.2 and 0.1667. The smaller one gives
// 667x500, placed at left 66 and top 0.
PreviewPlacement FitPreview(int imageWidth, int imageHeight, int panelWidth, int panelHeight) {
    const double a = imageWidth, b = imageHeight;
    // Both sides decide: the whole picture is always in view.
    double s = std::min(panelWidth / a, panelHeight / b);
    // A panel side of 0 gives a scale of 0, and an image with both sides 0 gives an infinite or
    // undefined one; both fall back to the natural size.
    if (s <= 0 || !std::isfinite(s) || s > 1)
        s = 1;
    PreviewPlacement p;
    // A very thin image keeps at least one pixel: 10000x1 in a panel 100 wide would otherwise
    // round to a height of 0.
    p.width = std::max(1, RoundHalfEven(a * s));
    p.height = std::max(1, RoundHalfEven(b * s));
    // The offset is negative when the preview is larger than the panel, as after the fallback to
    // natural size.
    p.left = (panelWidth - p.width) / 2; // C++ division truncates toward zero
    p.top = (panelHeight - p.height) / 2;
    return p;
}

} // namespace vantile
