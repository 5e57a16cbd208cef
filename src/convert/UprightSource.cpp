#include "convert/UprightSource.h"

#include "convert/Settings.h"
#include "convert/SourceColors.h"
#include "convert/SourceLoading.h"
#include "convert/SourceOrientation.h"
#include "formats/FormatTable.h"
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "image/Registry.h"
#include "info/ImageDescription.h"
#include "info/ImageInfo.h"
#include "photo/ExifOrientation.h"
#include "platform/Errors.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vantile {

namespace {
// How much larger than the size step's result a scaled decode stays for the
// resampler: the reduction it leaves at least.
constexpr double kDecodeMargin = 2.0;
} // namespace

TJPEGScale ShrinkOnLoadScale(const ConversionSettings& settings, int storedWidth, int storedHeight,
                             bool swapSides) {
    return DecodeScale(
        settings,
        DecideGeometry(settings, storedWidth, storedHeight,
                       swapSides ? TOrientation::Rotate90Clockwise : TOrientation::Upright),
        storedWidth, storedHeight);
}

TJPEGScale DecodeScale(const ConversionSettings& settings, const ConversionGeometry& geometry,
                       int storedWidth, int storedHeight) {
    if (!settings.ShrinkOnLoad || !geometry.upright.Resize)
        return TJPEGScale::Full;
    // The resampler's filters get a decode that leaves them some reduction to
    // do, as libjpeg's scaled decode is a coarse filter of its own; the classic
    // interpolation takes the smallest decode that still covers the result.
    const double margin =
        settings.Bilinear && settings.Filter != ResizeFilter::Classic ? kDecodeMargin : 1.0;
    for (const TJPEGScale scale : {TJPEGScale::Eighth, TJPEGScale::Quarter, TJPEGScale::Half})
        if (ScaledJpegSide(storedWidth, scale) >= margin * geometry.StepWidth() &&
            ScaledJpegSide(storedHeight, scale) >= margin * geometry.StepHeight())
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
void ReadJpeg(TStream& file, SourceRead& source, const ConversionSettings& settings,
              SourceUse use) {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->SetColorManagement(settings.ColorManagement);
    jpeg->LoadFromStream(file);
    if (use != SourceUse::Display)
        jpeg->SetScale(DecodeScale(
            settings, DecideGeometry(settings, jpeg->Width(), jpeg->Height(), source.orientation),
            jpeg->Width(), jpeg->Height()));
    // The colours stay as stored when ManageSourceColors would leave the pixels.
    if (use == SourceUse::ConversionOnly && jpeg->DecodesToColorRows() &&
        (source.metadata->IccProfile.empty() ||
         (!settings.ColorManagement && !settings.KeepProfile))) {
        source.picture.SetGraphic(std::move(jpeg));
        source.picture.SetMetadata(std::move(source.metadata));
        return;
    }
    source.picture.SetGraphic(std::make_unique<TBitmap>(jpeg->TakeBitmap()));
    if (source.picture.Width() == 0 || source.picture.Height() == 0)
        throw EInvalidGraphic(msg::NoPixels);
    ManageSourceColors(source.picture.Bitmap(), *source.metadata, settings, jpeg->CmykFile());
    source.picture.SetMetadata(std::move(source.metadata));
}

// An indexed picture whose transparent entry some pixel uses becomes a 32-bit
// picture with opacity, which the size step and the outputs that keep opacity
// keep; an entry no pixel uses is dropped.
void TransparentEntryToOpacity(TBitmap& image) {
    const int transparent = image.TransparentIndex();
    if (transparent < 0)
        return;
    const int w = image.Width(), h = image.Height();
    std::vector<uint8_t> indices(static_cast<size_t>(w));
    bool used = false;
    for (int y = 0; y < h && !used; ++y) {
        ReadRowIndices(image, y, 0, w, indices.data());
        used = std::ranges::find(indices, transparent) != indices.end();
    }
    if (!used) {
        image.SetTransparentIndex(-1);
        return;
    }
    TBitmap opacity(w, h, TPixelFormat::pf32bit);
    opacity.SetHasAlpha(true);
    for (int y = 0; y < h; ++y)
        ReadRowBGRA(image, y, 0, w, opacity.ScanLine(y));
    opacity.SetBmpInfo(image.BmpInfo());
    image = std::move(opacity);
}

} // namespace

SourceRead ReadSource(const std::filesystem::path& path, const ConversionSettings& settings,
                      SourceUse use) {
    // One opening: the metadata, the orientation and the pixels come from the same bytes.
    TFileStream file = OpenSourceFile(path);
    SourceRead source;
    source.metadata = std::make_shared<TPhotoMetadata>(ReadPhotoMetadata(file));
    source.orientation =
        settings.AutoOrient ? StoredOrientation(*source.metadata) : TOrientation::Upright;
    file.SetPosition(0);
    if (IsJpegName(path)) {
        ReadJpeg(file, source, settings, use);
        return source;
    }
    const bool fromInks = LoadSourceImage(file, path, source.picture, settings.ColorManagement);
    // Colours first: the profile describes the pixels as stored.
    ManageSourceColors(source.picture.Bitmap(), *source.metadata, settings, fromInks);
    TransparentEntryToOpacity(source.picture.Bitmap());
    source.picture.SetMetadata(std::move(source.metadata));
    return source;
}

void LoadUprightSource(const std::filesystem::path& path, TPicture& picture,
                       const ConversionSettings& settings, SourceUse use) {
    SourceRead source = ReadSource(path, settings, use);
    if (source.orientation != TOrientation::Upright) {
        // Turned here: the picture must be upright when it leaves.
        if (auto* jpeg = dynamic_cast<TJPEGImage*>(source.picture.Graphic())) {
            TPicture decoded;
            decoded.SetGraphic(std::make_unique<TBitmap>(jpeg->TakeBitmap()));
            decoded.SetMetadata(source.picture.Metadata());
            source.picture = std::move(decoded);
        }
        ApplyOrientation(source.picture.Bitmap(), source.orientation);
    }
    picture = std::move(source.picture);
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
