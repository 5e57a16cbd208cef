#include "convert/Conversion.h"

#include "convert/ColorStep.h"
#include "convert/KeptMetadata.h"
#include "convert/OutputNames.h"
#include "convert/WriteSteps.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "resample/BilinearResize.h"

#include <algorithm>

namespace vantile {

std::filesystem::path OutputNameFor(const std::filesystem::path& basePath,
                                    const ConversionSettings& settings) {
    return basePath.parent_path() / (BaseNameOf(basePath) + SuffixOf(settings.SizeChoice) +
                                     ExtensionOf(settings.OutputFormat));
}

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

// The size step's four paths; the result goes into out. Opacity is kept.
void SizeStep(const ConversionSettings& settings, const TBitmap& source, const TargetGeometry& g,
              TBitmap& out) {
    const int w = g.Width(), h = g.Height();
    if (!g.Resize) {
        out.Assign(&source);
    } else if (g.PreShrink) {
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

} // namespace

ConvertOutcome ConvertImageTo(const ConversionSettings& settings, TPicture& source,
                              const std::filesystem::path& outputName, Prompts& prompts,
                              const WriteDecider& decide) {
    const OutputFormatRow& format = FormatRow(settings.OutputFormat);
    if (format.write == nullptr)
        throw EInvalidGraphicOperation(FormatMessage(
            "Le format de sortie %s n'est pas disponible dans cette version", format.extension));
    const TBitmap& image = source.Bitmap();
    if (image.Width() <= 0 || image.Height() <= 0)
        throw EInvalidGraphic(msg::NoPixels);
    const TargetGeometry geometry = ComputeTargetGeometry(settings, image.Width(), image.Height());

    TPicture working;
    working.SetMetadata(source.Metadata());
    SizeStep(settings, image, geometry, working.Bitmap());
    // Every format without opacity shows a transparent source over white.
    if (!format.keepsAlpha)
        working.Bitmap().CompositeOverWhite();
    if (settings.Reduce256 && format.colorStep)
        ReduceTo256Colors(working);
    // Before the question, so that a block dropped with a warning is known
    // before anything is written.
    if (format.keepsMetadata)
        working.SetMetadata(KeptMetadata(source.Metadata(), settings, working.Bitmap().Width(),
                                         working.Bitmap().Height()));

    switch (decide(outputName)) {
    case WriteDecision::Abandon:
        return ConvertOutcome::Abandoned;
    case WriteDecision::Skip:
        return ConvertOutcome::Skipped;
    case WriteDecision::Write:
        break;
    }
    // The old file is replaced only by a complete new one (never deleted first).
    WriteThroughTemporary(outputName, [&](TStream& out) {
        format.write(working, out, outputName, settings, prompts);
    });
    return ConvertOutcome::Done;
}

ConvertOutcome ConvertImage(const ConversionSettings& settings, TPicture& source,
                            const std::filesystem::path& basePath, Prompts& prompts) {
    const ConvertOutcome outcome =
        ConvertImageTo(settings, source, OutputNameFor(basePath, settings), prompts,
                       [&](const std::filesystem::path& outputName) {
                           if (!std::filesystem::exists(outputName))
                               return WriteDecision::Write;
                           const MsgButton answer =
                               prompts.Ask(MsgKind::Confirmation, OverwriteQuestion(outputName),
                                           MsgButton::Yes | MsgButton::No | MsgButton::Abort);
                           return answer == MsgButton::Abort ? WriteDecision::Abandon
                                  : answer == MsgButton::Yes ? WriteDecision::Write
                                                             : WriteDecision::Skip;
                       });
    if (outcome == ConvertOutcome::Abandoned)
        return outcome;
    prompts.PumpMessages();
    return ConvertOutcome::Done;
}

} // namespace vantile
