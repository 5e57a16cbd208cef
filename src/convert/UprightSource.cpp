#include "convert/UprightSource.h"

#include "convert/Settings.h"
#include "convert/SourceColors.h"
#include "convert/SourceLoading.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "info/ImageDescription.h"
#include "info/ImageInfo.h"
#include "photo/ExifOrientation.h"
#include "photo/PhotoMetadata.h"

#include <memory>
#include <utility>

namespace vantile {

void LoadUprightSource(const std::filesystem::path& path, TPicture& picture,
                       const ConversionSettings& settings) {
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
