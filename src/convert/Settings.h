// The user's conversion choices, the size table, and the rule that turns a
// source size into the size of the converted image. The output formats are
// the format table's (formats/FormatTable.h).
#pragma once

#include "convert/Colours.h"
#include "formats/FormatTable.h"
#include "photo/Orientation.h"
#include "platform/Palettes.h"
#include "resample/Resampler.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vantile {

enum class SizeChoice {
    NoResize,
    Size120x90,
    Size160x100,
    Size320x200,
    Size640x480,
    Size800x600,
    Size1024x768,
    Custom,
    Percent,   // both sides times SizePercent / 100
    LongEdge,  // the longer side becomes LongEdge pixels, the other follows
    ShortEdge, // the shorter side becomes ShortEdge pixels, the other follows
};

// Where, in a box, what is kept of a larger picture (a crop) or a smaller one
// is placed (a watermark): the centre, a side's middle or a corner.
enum class Gravity {
    Centre,
    North,
    South,
    East,
    West,
    NorthEast,
    NorthWest,
    SouthEast,
    SouthWest,
};

// The mirror applied after the rotation.
enum class FlipChoice { None, Horizontal, Vertical };

// The largest picture, in pixels, a run reads or makes: a larger one is
// refused with "Image trop grande". The front ends apply the settings' limit
// to the engine before they load anything (ApplyPixelLimit).
inline constexpr int64_t kDefaultMaxPixels = int64_t{1} << 28;
inline constexpr int64_t kMaxPixelsCeiling = int64_t{1} << 40;

// The output names of the design: the source's base name and the size suffix.
inline constexpr const char* kDefaultNamePattern = "{name}{suffix}";

struct ConversionSettings {
    vantile::OutputFormat OutputFormat = vantile::OutputFormat::Bmp;
    vantile::SizeChoice SizeChoice = vantile::SizeChoice::NoResize;
    bool KeepProportions = true;
    bool Reduce256 = false;
    bool Bilinear = true;
    // The filter of the interpolated resize (Bilinear); Classic is the
    // inverse-distance interpolation of the first versions, pre-shrink included.
    ResizeFilter Filter = ResizeFilter::Lanczos3;
    // A mild unsharp mask after a reduction (never after an enlargement or
    // when the size is kept).
    bool Sharpen = false;
    // Photos stored on their side (EXIF or TIFF orientation) are turned upright
    // when loaded, before the size step.
    bool AutoOrient = true;
    // A photo's embedded colour profile is honoured: its pixels are converted
    // to sRGB when loaded, before the size step.
    bool ColorManagement = true;
    // The pixels stay as stored and the profile goes into the outputs that can
    // carry one (the format table says which); the others get converted pixels.
    bool KeepProfile = false;
    // Outputs that can carry them keep the source's EXIF, XMP and IPTC unless
    // StripMetadata; StripLocation drops only where the photo was taken.
    bool StripMetadata = false;
    bool StripLocation = false;
    // Each output gets its source's modification time.
    bool KeepDates = false;
    // A picture smaller than the chosen size keeps its own; the suffix still
    // follows the size choice.
    bool NoEnlarge = false;
    // With proportions kept, the result fits inside the chosen width x height
    // on both sides, instead of letting the longer side of the source decide.
    bool FitInside = false;
    // With a size of width x height (a table size or the custom one), the
    // output is exactly that box: Crop fills it and cuts what overflows, on
    // the CropGravity side; Pad fits inside and fills the rest with its colour
    // (transparent when the output keeps opacity). Neither goes with FitInside.
    bool Crop = false;
    std::optional<TColourChoice> Pad;
    vantile::Gravity CropGravity = vantile::Gravity::Centre;
    // Clockwise quarter turns (0, 90, 180 or 270) then a mirror, after the
    // automatic orientation and before the size is decided: the size describes
    // the turned picture.
    int Rotate = 0;
    FlipChoice Flip = FlipChoice::None;
    // The resolution written in the outputs that keep one, in dots per inch;
    // 0 writes what each format writes by default.
    int Dpi = 0;
    // A picture drawn over each output after the size step (empty: none), at
    // WatermarkPosition, with WatermarkOpacity percent of its own opacity, its
    // width WatermarkScale percent of the output's (0: its own size, shrunk to
    // fit).
    std::string Watermark;
    vantile::Gravity WatermarkPosition = vantile::Gravity::SouthEast;
    int WatermarkOpacity = 100;
    int WatermarkScale = 0;
    // A JPEG source with a size step decodes at the smallest of 1/2, 1/4 and
    // 1/8 of its size that still leaves the resampler twice the result's size
    // (that still covers it, for the classic interpolation and plain
    // stretching), then goes through the size step: much faster, slightly
    // different pixels.
    bool ShrinkOnLoad = false;
    // Folders among the sources are converted with everything under them, each
    // output at its path relative to the folder given.
    bool IncludeSubfolders = false;
    // The output's name before its extension (see OutputNames.h).
    std::string NamePattern = kDefaultNamePattern;
    int JpegQuality = 100;
    // WebP outputs: lossy at this quality (1 to 100), or lossless (which the
    // AVIF, HEIC and JPEG XL outputs follow too).
    int WebpQuality = 90;
    bool WebpLossless = false;
    // The qualities of the AVIF, HEIC and JPEG XL outputs, 1 to 100.
    int AvifQuality = 60;
    int HeicQuality = 60;
    int JxlQuality = 90;
    // How hard the encoders of the newer formats work, 0 (fastest) to 9
    // (slowest, smallest); -1 leaves each its own default.
    int Effort = -1;
    // JPEG outputs: progressive scans, optimised Huffman tables, and the
    // chroma's sampling (420, 422 or 444).
    bool JpegProgressive = false;
    bool JpegOptimize = false;
    int JpegSubsampling = 420;
    // PNG outputs' deflate level, 0 (none, fastest) to 9 (smallest).
    int PngLevel = 6;
    // What transparent pixels are shown over in the outputs that keep no
    // opacity (and partly transparent ones in the 256-colour reduction).
    TRGB Background{255, 255, 255};
    int64_t MaxPixels = kDefaultMaxPixels;
    double CustomWidth = 800.0;
    double CustomHeight = 600.0;
    int SizePercent = 50;
    int LongEdge = 1600;
    int ShortEdge = 800;
    // Always ends in the path separator once chosen.
    std::filesystem::path DestinationFolder;
    bool DestinationChosen = false;
};

// The custom size's bounds, for each side, in pixels.
inline constexpr int kCustomSideMinimum = 10;
inline constexpr int kCustomSideMaximum = 16384;

struct SizeChoiceRow {
    SizeChoice choice;
    const char* name; // the command line's name of the size; null for Custom
    const char* control;
    const char* caption;
    const char* suffix;
    int referenceWidth; // 0 for NoResize and Custom (whose size is the settings')
    int referenceHeight;
};

std::span<const SizeChoiceRow> SizeChoiceTable();
const SizeChoiceRow& SizeRow(SizeChoice choice);

// The size's suffix in output names: the table's, or one that says the
// percentage or the edge ("_50pc", "_L1600", "_S800").
std::string SuffixOf(SizeChoice choice);
std::string SuffixOf(const ConversionSettings& settings);

// The percentages a size may take.
inline constexpr int kPercentMinimum = 1;
inline constexpr int kPercentMaximum = 1000;

// The nearest integer, ties to even: 100.5 gives 100, 101.5 gives 102.
int RoundHalfEven(double value);

struct TargetGeometry {
    bool Resize = false;
    double Scale = 1.0;
    double TargetWidth = 0;
    double TargetHeight = 0;
    std::string Suffix;
    bool PreShrink = false;
    // A crop or pad to a box: the output's exact size (0 x 0 otherwise), the
    // size step's result being larger (crop) or smaller (pad).
    int BoxWidth = 0;
    int BoxHeight = 0;
    bool PadToBox = false;

    // The integer size of the size step's result, never below 1 x 1.
    int Width() const;
    int Height() const;
    // The output's size: the box, or the size step's result within it.
    int OutputWidth() const;
    int OutputHeight() const;
};

TargetGeometry ComputeTargetGeometry(const ConversionSettings& settings, int sourceWidth,
                                     int sourceHeight);

// Whether the size step first cuts the source to a tenth of each side by plain
// stretching: a very large source with a small result.
bool PreShrinks(double sourceWidth, double sourceHeight, double targetWidth, double targetHeight);

// The turn the settings ask for after the stored orientation: their rotation
// then their mirror.
TOrientation TurnOf(const ConversionSettings& settings);

// What a conversion does to the size of one picture, decided once, from its
// stored size and the orientation that turns it upright: the result, upright
// and turned as the settings ask (its size is the output's {w} and {h}); the
// size step works on the picture as stored and the orientation step applies
// turn to its result.
struct ConversionGeometry {
    TargetGeometry upright;
    TOrientation turn = TOrientation::Upright;
    bool swapSides = false;

    // The size step's result, in the stored orientation.
    int StepWidth() const { return swapSides ? upright.Height() : upright.Width(); }
    int StepHeight() const { return swapSides ? upright.Width() : upright.Height(); }
};
ConversionGeometry DecideGeometry(const ConversionSettings& settings, int storedWidth,
                                  int storedHeight, TOrientation stored);

// What makes the settings unusable for any file (a crop without a box, a crop
// with --fit, a box over the pixel limit...), as the command line says it;
// empty when they are sound.
std::string SettingsProblem(const ConversionSettings& settings);

// Makes the settings' pixel limit the engine's, for every picture read or made
// from now on.
void ApplyPixelLimit(const ConversionSettings& settings);

// The settings' quality for an output format with one (its table row's
// defaultQuality is not 0): JPEG's, WebP's, AVIF's, HEIC's, JPEG XL's; null
// for the others.
int* QualityOf(ConversionSettings& settings, OutputFormat format);
int QualitySetFor(const ConversionSettings& settings, OutputFormat format);

// The options the settings give the chosen output's write step: its quality,
// lossless mode and deflate level (the rest is the conversion's to fill).
WriteOptions WriteOptionsOf(const ConversionSettings& settings);

} // namespace vantile
