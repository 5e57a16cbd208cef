#include "convert/UprightSource.h"

#include "convert/Settings.h"
#include "convert/SourceColors.h"
#include "convert/SourceLoading.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "info/ImageDescription.h"
#include "info/ImageInfo.h"
#include "convert/SourceOrientation.h"
#include "formats/FormatTable.h"
#include "platform/Errors.h"
#include "formats/jpeg/JpegImage.h"

#include <memory>
#include <utility>

namespace vantile {

TJPEGScale ShrinkOnLoadScale(const ConversionSettings& settings, int storedWidth, int storedHeight,
                             bool swapSides) {
    if (!settings.ShrinkOnLoad)
        return TJPEGScale::Full;
    const int uprightWidth = swapSides ? storedHeight : storedWidth;
    const int uprightHeight = swapSides ? storedWidth : storedHeight;
    const TargetGeometry g = ComputeTargetGeometry(settings, uprightWidth, uprightHeight);
    if (!g.Resize)
        return TJPEGScale::Full;
    for (const TJPEGScale scale : {TJPEGScale::Eighth, TJPEGScale::Quarter, TJPEGScale::Half})
        if (ScaledJpegSide(uprightWidth, scale) >= g.Width() &&
            ScaledJpegSide(uprightHeight, scale) >= g.Height())
            return scale;
    return TJPEGScale::Full;
}

namespace {

bool IsJpegName(const std::filesystem::path& path) {
    const std::string extension = ToUpperAscii(FileExtension(path));
    return extension == "JPG" || extension == "JPEG";
}

// The JPEG path: decoded at the scale ShrinkOnLoad picks, or not decoded yet
// when nothing needs the whole picture before the size step.
void LoadUprightJpeg(const std::filesystem::path& path, TPicture& picture,
                     const ConversionSettings& settings, SourceUse use) {
    CheckSourceFile(path);
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->SetColorManagement(settings.ColorManagement);
    jpeg->LoadFromFile(path);
    const TOrientation orientation =
        settings.AutoOrient ? StoredOrientation(path) : TOrientation::Upright;
    if (use != SourceUse::Display)
        jpeg->SetScale(
            ShrinkOnLoadScale(settings, jpeg->Width(), jpeg->Height(), SwapsSides(orientation)));
    if (use == SourceUse::ConversionOnly && orientation == TOrientation::Upright && jpeg->DecodesToColorRows()) {
        TPhotoMetadata metadata = ReadPhotoMetadata(path);
        // The colours stay as stored: ManageSourceColors would leave the pixels.
        if (metadata.IccProfile.empty() || (!settings.ColorManagement && !settings.KeepProfile)) {
            picture.SetGraphic(std::move(jpeg));
            picture.SetMetadata(std::make_shared<const TPhotoMetadata>(std::move(metadata)));
            return;
        }
    }
    TPicture loaded;
    loaded.SetGraphic(std::make_unique<TBitmap>(jpeg->TakeBitmap()));
    if (loaded.Width() == 0 || loaded.Height() == 0)
        throw EInvalidGraphic(msg::NoPixels);
    TPhotoMetadata metadata = ReadPhotoMetadata(path);
    ManageSourceColors(loaded.Bitmap(), metadata, settings, jpeg->CmykFile());
    loaded.SetMetadata(std::make_shared<const TPhotoMetadata>(std::move(metadata)));
    if (orientation != TOrientation::Upright)
        ApplyOrientation(loaded.Bitmap(), orientation);
    picture = std::move(loaded);
}

} // namespace

void LoadUprightSource(const std::filesystem::path& path, TPicture& picture,
                       const ConversionSettings& settings, SourceUse use) {
    if (IsJpegName(path)) {
        LoadUprightJpeg(path, picture, settings, use);
        return;
    }
    const bool fromInks = LoadSourceImage(path, picture, settings.ColorManagement);
    TPhotoMetadata metadata = ReadPhotoMetadata(path);
    // Colours first: the profile describes the pixels as stored.
    ManageSourceColors(picture.Bitmap(), metadata, settings, fromInks);
    picture.SetMetadata(std::make_shared<const TPhotoMetadata>(std::move(metadata)));
    if (!settings.AutoOrient)
        return;
    const TOrientation orientation = StoredOrientation(path);
    if (orientation != TOrientation::Upright)
        ApplyOrientation(picture.Bitmap(), orientation);
}

std::string DescribeUprightFile(const std::filesystem::path& path, bool autoOrient) {
    std::string text = DescribeImageFile(path);
    if (text.empty() || !autoOrient || !SwapsSides(StoredOrientation(path)))
        return text;
    TInfoImage& info = InfoImage();
    std::swap(info.Width, info.Height);
    return LireEntete1::DescriptionText(info);
}

} // namespace vantile
