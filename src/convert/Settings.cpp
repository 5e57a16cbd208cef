/*
 * Works out, from the settings and a picture's stored size, the geometry of its output.
 * DecideGeometry joins the stored orientation with the turn asked for, swaps the sides if needed
 * and calls ComputeTargetGeometry, which finds a scale or a box and keeps the sides as doubles;
 * TargetGeometry's methods round them when they are read. The remaining functions draw other
 * things from the same settings, such as name suffixes, a soundness check and the encoder's
 * options. Apart from ApplyPixelLimit, which sets the limit on TBitmap, they change no shared
 * state.
 */
#include "convert/Settings.h"

#include "image/Bitmap.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vantile {

namespace {

// The rows must stay in the order of the SizeChoice enumerators, since SizeRow uses the
// enumerator's value as the index.
const std::array<SizeChoiceRow, 11> kSizes = {{
    {SizeChoice::NoResize, "none", "RadioButton4", "Pas de redimensionnement", "", 0, 0},
    {SizeChoice::Size120x90, "120x90", "RadioButton3", "120 x 90  ( Vignette )", "_120", 120, 90},
    {SizeChoice::Size160x100, "160x100", "RadioButton7", "160 x 100", "_160", 160, 100},
    {SizeChoice::Size320x200, "320x200", "RadioButton6", "320 x 200", "_320", 320, 200},
    {SizeChoice::Size640x480, "640x480", "RadioButton5", "640 x 480", "_640", 640, 480},
    {SizeChoice::Size800x600, "800x600", "RadioButton1", "800 x 600", "_800", 800, 600},
    {SizeChoice::Size1024x768, "1024x768", "RadioButton2", "1024 x 768", "_1024", 1024, 768},
    {SizeChoice::Custom, nullptr, "RadioButton8", "Autre", "_Autre", 0, 0},
    // Their suffixes are worked out from the settings (SuffixOf).
    {SizeChoice::Percent, "percent", "RadioPercent", "Pourcentage", "", 0, 0},
    {SizeChoice::LongEdge, "long-edge", "RadioLongEdge", "Côté long", "", 0, 0},
    {SizeChoice::ShortEdge, "short-edge", "RadioShortEdge", "Côté court", "", 0, 0},
}};

} // namespace

std::span<const SizeChoiceRow> SizeChoiceTable() {
    return kSizes;
}

const SizeChoiceRow& SizeRow(SizeChoice choice) {
    // at raises std::out_of_range for a value outside the table, where plain indexing would read
    // past it.
    return kSizes.at(static_cast<size_t>(choice));
}

// For a percentage or an edge this gives the table's empty suffix; the overload taking the
// settings builds the real one.
std::string SuffixOf(SizeChoice choice) {
    return SizeRow(choice).suffix;
}

std::string SuffixOf(const ConversionSettings& settings) {
    std::string suffix;
    switch (settings.SizeChoice) {
    case SizeChoice::Percent:
        suffix.append("_").append(std::to_string(settings.SizePercent)).append("pc");
        break;
    case SizeChoice::LongEdge:
        suffix.append("_L").append(std::to_string(settings.LongEdge));
        break;
    case SizeChoice::ShortEdge:
        suffix.append("_S").append(std::to_string(settings.ShortEdge));
        break;
    default:
        suffix = SuffixOf(settings.SizeChoice);
        break;
    }
    return suffix;
}

int RoundHalfEven(double value) {
    const double rounded = std::nearbyint(value); // the default rounding mode: ties to even
    // Written as a negation so that NaN, for which both comparisons are false, is refused too;
    // converting a value outside the range of int would be undefined.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        throw ERangeError(msg::RangeError);
    return static_cast<int>(rounded);
}

// A rounded dimension of 0 (a very thin source with a small size) becomes 1.
int TargetGeometry::Width() const {
    return std::max(1, RoundHalfEven(TargetWidth));
}
int TargetGeometry::Height() const {
    return std::max(1, RoundHalfEven(TargetHeight));
}
int TargetGeometry::OutputWidth() const {
    // A crop takes the smaller of the two because NoEnlarge can leave the picture short of the
    // box: 640 x 1000 cropped to 800 x 600 stays at scale 1 and gives 640 x 600. A pad gives the
    // box in full.
    return BoxWidth == 0 ? Width() : PadToBox ? BoxWidth : std::min(BoxWidth, Width());
}
int TargetGeometry::OutputHeight() const {
    return BoxHeight == 0 ? Height() : PadToBox ? BoxHeight : std::min(BoxHeight, Height());
}

namespace {

// The box of a table size or the custom one; none (0 x 0) for the others.
std::pair<double, double> BoxOf(const ConversionSettings& settings) {
    if (settings.SizeChoice == SizeChoice::Custom)
        return {settings.CustomWidth, settings.CustomHeight};
    const SizeChoiceRow& row = SizeRow(settings.SizeChoice);
    return {row.referenceWidth, row.referenceHeight};
}

} // namespace

TargetGeometry ComputeTargetGeometry(const ConversionSettings& settings, int sourceWidth,
                                     int sourceHeight) {
    TargetGeometry g;
    const double w = sourceWidth, h = sourceHeight;
    const SizeChoiceRow& row = SizeRow(settings.SizeChoice);
    g.Resize = settings.SizeChoice != SizeChoice::NoResize;
    g.Suffix = SuffixOf(settings);
    double scale = 1.0;
    const bool custom = settings.SizeChoice == SizeChoice::Custom;
    const auto [boxWidth, boxHeight] = BoxOf(settings);
    const bool byScale = settings.SizeChoice == SizeChoice::Percent ||
                         settings.SizeChoice == SizeChoice::LongEdge ||
                         settings.SizeChoice == SizeChoice::ShortEdge;
    // Crop or Pad without a box, as with NoResize, has no effect here; SettingsProblem is what
    // reports it.
    const bool toBox = (settings.Crop || settings.Pad) && boxWidth > 0 && boxHeight > 0;
    if (byScale) {
        // A percentage or an edge: proportions are always kept.
        if (settings.SizeChoice == SizeChoice::Percent)
            scale = settings.SizePercent / 100.0;
        else if (settings.SizeChoice == SizeChoice::LongEdge)
            scale = settings.LongEdge / std::max(w, h);
        else
            scale = settings.ShortEdge / std::min(w, h);
    } else if (toBox) {
        // The exact box, whatever the picture's shape: filled and cut, or
        // fitted inside and extended.
        g.BoxWidth = RoundHalfEven(boxWidth);
        g.BoxHeight = RoundHalfEven(boxHeight);
        // Crop wins if both are set, here and in the scale. For 1000 x 1000 into 800 x 600, the
        // larger ratio 0.8 covers the box with 800 x 800, and the smaller one 0.6 fits 600 x 600
        // inside it.
        g.PadToBox = !settings.Crop;
        scale = settings.Crop ? std::max(boxWidth / w, boxHeight / h)
                              : std::min(boxWidth / w, boxHeight / h);
    } else if (g.Resize && settings.KeepProportions) {
        // Without FitInside one side decides and the other may pass the box: 1000 x 900 at 800 x
        // 600 gives 800 x 720, where FitInside gives 667 x 600. A square source follows the
        // reference height. A custom size goes by its own shape instead, its smaller side setting
        // the scale.
        if (settings.FitInside)
            scale = std::min(boxWidth / w, boxHeight / h);
        else if (!custom)
            scale = w > h ? row.referenceWidth / w : row.referenceHeight / h;
        else
            scale = settings.CustomWidth > settings.CustomHeight ? settings.CustomHeight / h
                                                                 : settings.CustomWidth / w;
    }
    if (g.Resize && (byScale || toBox || settings.KeepProportions)) {
        // A source side of 0 makes the quotient infinite; scale 1 then keeps the result finite,
        // and Width and Height raise it to at least 1.
        if (scale <= 0 || !std::isfinite(scale))
            scale = 1.0;
        if (settings.NoEnlarge)
            scale = std::min(scale, 1.0);
        g.TargetWidth = w * scale;
        g.TargetHeight = h * scale;
        // A box filled exactly: the side that fits is the box's, not a
        // rounding away from it.
        if (toBox && settings.Crop && scale == boxWidth / w)
            g.TargetWidth = boxWidth;
        // Exact equality holds because scale is one of these two quotients, unless it was reset or
        // capped at 1. The side that overflows matches neither and keeps its scaled length.
        if (toBox && settings.Crop && scale == boxHeight / h)
            g.TargetHeight = boxHeight;
    } else if (g.Resize) {
        // Proportions not kept: exactly the chosen box, as a user who picks
        // "800 x 600" and unticks "Conserver les proportions" expects; never
        // enlarging then holds for each side on its own.
        g.TargetWidth = settings.NoEnlarge ? std::min(boxWidth, w) : boxWidth;
        g.TargetHeight = settings.NoEnlarge ? std::min(boxHeight, h) : boxHeight;
    } else {
        g.TargetWidth = w;
        g.TargetHeight = h;
    }
    // A picture left at its size is copied, not resampled onto itself.
    if (g.Resize && settings.NoEnlarge && g.TargetWidth == w && g.TargetHeight == h)
        g.Resize = false;
    // Stays 1.0 when proportions are not kept, even though the picture is stretched; the target
    // sides are then what tells the result.
    g.Scale = scale;
    // Must follow the step that may clear Resize, since a picture that is merely copied is not
    // pre-shrunk.
    g.PreShrink = g.Resize && PreShrinks(w, h, g.TargetWidth, g.TargetHeight);
    return g;
}

bool PreShrinks(double sourceWidth, double sourceHeight, double targetWidth, double targetHeight) {
    // Both limits are strict. 4000 x 3000 to 320 x 240 qualifies, with 12,000,000 and 76,800
    // pixels; a 2000 x 2000 source, at exactly 4,000,000, does not.
    return sourceWidth * sourceHeight > 4'000'000.0 && targetWidth * targetHeight < 90'000.0;
}

TOrientation TurnOf(const ConversionSettings& settings) {
    TOrientation turn = TOrientation::Upright;
    switch (settings.Rotate) {
    case 90:
        turn = TOrientation::Rotate90Clockwise;
        break;
    case 180:
        turn = TOrientation::Rotate180;
        break;
    case 270:
        turn = TOrientation::Rotate90CounterClockwise;
        break;
    // Any other value counts as no rotation.
    default:
        break;
    }
    // The mirror has to come second: a quarter turn and a mirror give different pictures when
    // their order is exchanged.
    if (settings.Flip == FlipChoice::Horizontal)
        turn = Followed(turn, TOrientation::MirrorHorizontal);
    else if (settings.Flip == FlipChoice::Vertical)
        turn = Followed(turn, TOrientation::MirrorVertical);
    return turn;
}

ConversionGeometry DecideGeometry(const ConversionSettings& settings, int storedWidth,
                                  int storedHeight, TOrientation stored) {
    ConversionGeometry g;
    // The stored orientation comes first, so the user's turn applies to the upright picture. The
    // sides swap by the combined turn: two clockwise quarter turns make a half turn and swap
    // nothing.
    g.turn = Followed(stored, TurnOf(settings));
    g.swapSides = SwapsSides(g.turn);
    // The size describes the turned picture. A 4000 x 3000 photo stored on its side is sized as
    // 3000 x 4000; at 800 x 600 with proportions kept that gives 450 x 600, so the size step makes
    // 600 x 450 before the turn.
    g.upright = g.swapSides ? ComputeTargetGeometry(settings, storedHeight, storedWidth)
                            : ComputeTargetGeometry(settings, storedWidth, storedHeight);
    return g;
}

std::string SettingsProblem(const ConversionSettings& settings) {
    // Names the option for the messages below and is null when there is neither crop nor pad. The
    // first problem found is the one returned.
    const char* const box = settings.Crop ? "--crop" : settings.Pad ? "--pad" : nullptr;
    if (settings.Crop && settings.Pad)
        return "--crop et --pad s'excluent : l'un remplit le cadre, l'autre y tient";
    if (box != nullptr && settings.FitInside)
        return std::string(box) + " et --fit s'excluent : choisissez une seule façon d'occuper "
                                  "le cadre";
    const auto [boxWidth, boxHeight] = BoxOf(settings);
    if (box != nullptr && (boxWidth <= 0 || boxHeight <= 0))
        return std::string(box) +
               " demande une taille LxH : --size 800x600 (ou une autre de la liste) ou "
               "--custom LxH";
    // A box the pixel limit refuses would fail on every file.
    if (boxWidth * boxHeight > static_cast<double>(settings.MaxPixels) &&
        settings.SizeChoice != SizeChoice::NoResize)
        return FormatMessage("la taille %dx%d dépasse la limite de %lld pixels (--max-pixels)",
                             RoundHalfEven(boxWidth), RoundHalfEven(boxHeight),
                             static_cast<long long>(settings.MaxPixels));
    // A percentage or an edge gets this far with a 0 x 0 box: its result depends on each source,
    // so the pixel limit cannot be judged here.
    return {};
}

void ApplyPixelLimit(const ConversionSettings& settings) {
    TBitmap::SetMaxPixels(settings.MaxPixels);
}

// The pointer leads into settings itself: writing through it changes the choice, and it must not
// outlive the object.
int* QualityOf(ConversionSettings& settings, OutputFormat format) {
    switch (format) {
    case OutputFormat::Jpeg:
        return &settings.JpegQuality;
    case OutputFormat::Webp:
        return &settings.WebpQuality;
    case OutputFormat::Avif:
        return &settings.AvifQuality;
    case OutputFormat::Heic:
        return &settings.HeicQuality;
    case OutputFormat::Jxl:
        return &settings.JxlQuality;
    default:
        return nullptr;
    }
}

// The formats without a quality are given JPEG's, as they always were.
int QualitySetFor(const ConversionSettings& settings, OutputFormat format) {
    // The cast lets one switch serve both functions; the value is only read through the pointer,
    // so a const object stays unchanged.
    const int* quality = QualityOf(const_cast<ConversionSettings&>(settings), format);
    return quality != nullptr ? *quality : settings.JpegQuality;
}

WriteOptions WriteOptionsOf(const ConversionSettings& settings) {
    WriteOptions options;
    options.quality = QualitySetFor(settings, settings.OutputFormat);
    // Handed over whatever the output format, as are the PNG and JPEG choices below. An effort of
    // -1 and a resolution of 0 also pass as they are, keeping their meaning of "default".
    options.lossless = settings.WebpLossless;
    options.level = settings.PngLevel;
    options.effort = settings.Effort;
    options.progressive = settings.JpegProgressive;
    options.optimize = settings.JpegOptimize;
    options.subsampling = settings.JpegSubsampling;
    options.dpi = settings.Dpi;
    return options;
}

} // namespace vantile
