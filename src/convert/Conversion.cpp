#include "convert/Conversion.h"

#include "convert/KeptMetadata.h"
#include "convert/Transformations.h"
#include "convert/UprightSource.h"
#include "convert/WriteSteps.h"
#include "formats/gif/ColorStep.h"
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "photo/Orientation.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "resample/BilinearResize.h"
#include "resample/Resampler.h"
#include "resample/Sharpen.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantile {

std::string OverwriteQuestion(const std::filesystem::path& outputName) {
    return "Le fichier image " + outputName.string() + " existe !\n\r" +
           "Voulez vous remplacer, ou abandonner les opérations ?";
}

namespace {

// An empty image that takes the opacity of source, if it has any, when sized.
void KeepOpacityOf(const TBitmap& source, TBitmap& image) {
    if (!source.HasAlpha())
        return;
    image.SetPixelFormat(TPixelFormat::pf32bit);
    image.SetHasAlpha(true);
}

// Whether the size step runs the interpolation of the first versions, pre-shrink
// included, rather than the resampler.
bool ClassicResize(const ConversionSettings& settings) {
    return settings.Bilinear && settings.Filter == ResizeFilter::Classic;
}

// The size step's paths from source to a result of w x h (resize false: the
// source as it is); the result goes into out. Opacity is kept.
void SizeStep(const ConversionSettings& settings, const TBitmap& source, bool resize, int w, int h,
              TBitmap& out) {
    if (!resize) {
        out.Assign(&source);
    } else if (settings.Bilinear && !ClassicResize(settings)) {
        Resample(source, out, w, h, settings.Filter);
    } else if (PreShrinks(source.Width(), source.Height(), w, h)) {
        // A very large source with a small target is first cut to a hundredth of
        // its pixels by plain stretching, so the slow interpolation sees little.
        TBitmap small;
        KeepOpacityOf(source, small);
        small.SetSize(std::max(1, source.Width() / 10), std::max(1, source.Height() / 10));
        small.Canvas().StretchDraw(TRect{0, 0, small.Width(), small.Height()}, source);
        if (settings.Bilinear) {
            ResizeBilinear(small, w, h);
            out = std::move(small);
        } else {
            KeepOpacityOf(small, out);
            out.SetSize(w, h);
            out.Canvas().StretchDraw(TRect{0, 0, w, h}, small);
        }
    } else if (settings.Bilinear) {
        ResizeBilinear(source, out, w, h);
    } else {
        KeepOpacityOf(source, out);
        out.SetSize(w, h);
        out.Canvas().StretchDraw(TRect{0, 0, w, h}, source);
    }
}

// The size step's bilinear paths fed by the decoder row by row: the pre-shrink
// keeps the source rows its plain stretching picks, the resize two rows at a
// time, and neither holds the whole picture. The bytes are those of SizeStep.
class SizedRows : public TJpegRowSink {
public:
    // The rows cover extentWidth x extentHeight of their own pixels (less than
    // their number when the decoder rounded a scaled size up).
    SizedRows(const ConversionSettings& settings, int width, int height, int sourceWidth,
              int sourceHeight, double extentWidth, double extentHeight)
        : width_(width), height_(height),
          preShrink_(ClassicResize(settings) &&
                     PreShrinks(sourceWidth, sourceHeight, width, height)),
          sourceWidth_(sourceWidth), sourceHeight_(sourceHeight) {
        if (!ClassicResize(settings)) {
            resampler_.emplace(settings.Filter, 3, sourceWidth, sourceHeight, width, height,
                               extentWidth, extentHeight);
        } else if (preShrink_) {
            small_.SetSize(std::max(1, sourceWidth / 10), std::max(1, sourceHeight / 10));
            columns_ = NearestOf(small_.Width(), sourceWidth);
            rows_ = NearestOf(small_.Height(), sourceHeight);
            row_.resize(static_cast<size_t>(sourceWidth) * 3);
        } else {
            resize_.emplace(sourceWidth, sourceHeight, width, height);
        }
    }

    // The rows must be as wide as the buffers: the decoder's size is checked
    // against the one the geometry was computed from.
    void Begin(int width, int height) override {
        if (width != sourceWidth_ || height != sourceHeight_)
            throw std::logic_error("JPEG decoded to an unexpected size");
    }
    uint8_t* Row(int y) noexcept override {
        return resampler_ ? resampler_->Row(y) : preShrink_ ? row_.data() : resize_->Row(y);
    }
    void Filled(int y) noexcept override {
        if (resampler_) {
            resampler_->RowFilled(y);
            return;
        }
        if (!preShrink_) {
            resize_->RowFilled(y);
            return;
        }
        // Plain stretching takes, for each small row, the source row under its centre.
        for (; nextRow_ < small_.Height() && rows_[static_cast<size_t>(nextRow_)] == y;
             ++nextRow_) {
            uint8_t* out = small_.ScanLine(nextRow_);
            for (size_t c = 0; c < columns_.size(); ++c)
                std::copy_n(&row_[3 * static_cast<size_t>(columns_[c])], 3, out + 3 * c);
        }
    }

    TBitmap Result() {
        if (resampler_)
            return resampler_->TakeResult();
        if (!preShrink_)
            return resize_->TakeResult();
        ResizeBilinear(small_, width_, height_);
        return std::move(small_);
    }

private:
    // Canvas stretching's choice: the source pixel under each destination pixel's centre.
    static std::vector<int> NearestOf(int destination, int source) {
        std::vector<int> nearest(static_cast<size_t>(destination));
        for (int d = 0; d < destination; ++d)
            nearest[static_cast<size_t>(d)] =
                static_cast<int>((2 * int64_t{d} + 1) * source / (2 * int64_t{destination}));
        return nearest;
    }

    int width_, height_;
    bool preShrink_;
    int sourceWidth_, sourceHeight_;
    std::optional<TResampler> resampler_;
    std::optional<TStreamedResize> resize_;
    TBitmap small_;
    std::vector<int> columns_, rows_;
    std::vector<uint8_t> row_;
    int nextRow_ = 0;
};

// A JPEG the load left undecoded: decoded straight into the size step's
// result when that is a bilinear resize or no resize at all (into out, giving
// true), else into the picture's own raster image for the usual path.
bool DecodeIntoSizeStep(const ConversionSettings& settings, const ConversionGeometry& g,
                        TPicture& source, TBitmap& out) {
    auto* jpeg = dynamic_cast<TJPEGImage*>(source.Graphic());
    if (jpeg == nullptr)
        return false;
    if (!g.upright.Resize) {
        out = jpeg->TakeBitmap(); // the size step's copy, without copying
        return true;
    }
    if (!settings.Bilinear || !jpeg->DecodesToColorRows()) {
        source.SetGraphic(std::make_unique<TBitmap>(jpeg->TakeBitmap()));
        return false;
    }
    const double denominator = 1 << static_cast<int>(jpeg->Scale());
    SizedRows rows(settings, g.StepWidth(), g.StepHeight(),
                   ScaledJpegSide(jpeg->Width(), jpeg->Scale()),
                   ScaledJpegSide(jpeg->Height(), jpeg->Scale()), jpeg->Width() / denominator,
                   jpeg->Height() / denominator);
    jpeg->DecodeRows(rows);
    out = rows.Result();
    return true;
}

// The picture's size as stored: a JPEG left undecoded gives its header's.
std::pair<int, int> StoredSize(const TPicture& source) {
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(source.Graphic()))
        return {jpeg->Width(), jpeg->Height()};
    return {source.Width(), source.Height()};
}

} // namespace

ConvertOutcome ConvertFile(const ConversionSettings& settings,
                           const std::filesystem::path& sourceFile,
                           const std::filesystem::path& outputName, Prompts& prompts,
                           const WriteDecider& decide, const SourceShown& shown) {
    // Open, metadata, orientation, decode, colours to sRGB: one read of the file.
    SourceRead source =
        ReadSource(sourceFile, settings, shown ? SourceUse::Conversion : SourceUse::ConversionOnly);
    if (shown)
        shown(source.picture.Bitmap(), source.orientation);
    return ConvertStored(settings, source.picture, source.orientation, outputName, prompts, decide);
}

ConvertOutcome ConvertImageTo(const ConversionSettings& settings, TPicture& source,
                              const std::filesystem::path& outputName, Prompts& prompts,
                              const WriteDecider& decide) {
    return ConvertStored(settings, source, TOrientation::Upright, outputName, prompts, decide);
}

ConvertOutcome ConvertStored(const ConversionSettings& settings, TPicture& source,
                             TOrientation orientation, const std::filesystem::path& outputName,
                             Prompts& prompts, const WriteDecider& decide) {
    const OutputFormatRow& format = FormatRow(settings.OutputFormat);
    // Geometry, decided once: the size step works on the picture as stored.
    const auto [storedWidth, storedHeight] = StoredSize(source);
    const ConversionGeometry g = DecideGeometry(settings, storedWidth, storedHeight, orientation);
    // Size, straight from the decoder when it can.
    TPicture working;
    working.SetMetadata(source.Metadata());
    if (!DecodeIntoSizeStep(settings, g, source, working.Bitmap())) {
        const TBitmap& image = source.Bitmap();
        if (image.Width() <= 0 || image.Height() <= 0)
            throw EInvalidGraphic(msg::NoPixels);
        SizeStep(settings, image, g.upright.Resize, g.StepWidth(), g.StepHeight(),
                 working.Bitmap());
    }
    // Orientation and the turn asked for, on the sized picture: less to turn.
    if (g.turn != TOrientation::Upright)
        ApplyOrientation(working.Bitmap(), g.turn);
    // The box: what overflows it cut.
    const TargetGeometry& box = g.upright;
    if (box.BoxWidth > 0 && !box.PadToBox)
        CropTo(working.Bitmap(), box.BoxWidth, box.BoxHeight, settings.CropGravity);
    // Sharpening, asked for, after a reduction only, and before a pad so that
    // the picture's edge against the fill gets no halo.
    if (settings.Sharpen && g.upright.Resize && g.StepWidth() <= storedWidth &&
        g.StepHeight() <= storedHeight &&
        (g.StepWidth() < storedWidth || g.StepHeight() < storedHeight))
        SharpenAfterReduction(working.Bitmap());
    // The box: extended to its size.
    if (box.BoxWidth > 0 && box.PadToBox && settings.Pad)
        PadTo(working.Bitmap(), box.BoxWidth, box.BoxHeight, settings.CropGravity, *settings.Pad);
    StampWatermark(working.Bitmap(), settings);
    // A format with one transparent entry gets it from the reduction, which
    // shows the partly transparent pixels over the background; every other
    // format without opacity shows a transparent source over the background.
    const bool transparent =
        working.Bitmap().HasAlpha() || working.Bitmap().TransparentIndex() >= 0;
    if (format.keepsTransparentEntry && transparent)
        ReduceTo256Colors(working, settings.Background);
    else if (!format.keepsAlpha)
        working.Bitmap().CompositeOver(settings.Background);
    // Reduce.
    if (settings.Reduce256 && format.colorStep)
        ReduceTo256Colors(working, settings.Background);
    // Metadata, before the question, so that a block dropped with a warning is
    // known before anything is written.
    if (format.keepsMetadata)
        working.SetMetadata(KeptMetadata(source.Metadata(), settings, working.Bitmap().Width(),
                                         working.Bitmap().Height()));
    // Decide.
    switch (decide(outputName)) {
    case WriteDecision::Abandon:
        return ConvertOutcome::Abandoned;
    case WriteDecision::Skip:
        return ConvertOutcome::Skipped;
    case WriteDecision::Write:
        break;
    }
    // Write: the old file is replaced only by a complete new one (never deleted first).
    WriteOptions options = WriteOptionsOf(settings);
    if (settings.KeepProfile && working.Metadata())
        options.profile = working.Metadata()->IccProfile;
    options.metadata = working.Metadata().get();
    options.fileName = outputName;
    options.prompts = &prompts;
    WriteThroughTemporary(outputName, [&](TStream& out) { format.write(working, out, options); });
    return ConvertOutcome::Done;
}

} // namespace vantile
