// The conversion of one file, step by step, from its opening to the write.
#pragma once

#include "convert/Settings.h"
#include "photo/Orientation.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vantile {

class TBitmap;
class TPicture;
class Prompts;

enum class ConvertOutcome { Done, Skipped, Abandoned };

// What to do with the output, asked once the image is ready to be written.
enum class WriteDecision { Write, Skip, Abandon };
using WriteDecider = std::function<WriteDecision(const std::filesystem::path& outputName)>;

// The confirmation text asked before an existing file is replaced.
std::string OverwriteQuestion(const std::filesystem::path& outputName);

// Given the source picture as decoded, in its stored orientation, and the
// orientation that turns it upright: the window shows it.
using SourceShown = std::function<void(const TBitmap& stored, TOrientation orientation)>;

// The whole conversion of one file into outputName, one step after another:
// the file opened once, its metadata and orientation read from the same bytes,
// decoded and its colours made sRGB (ReadSource); the geometry decided once,
// the size step on the picture as stored (a JPEG decoding straight into it),
// the orientation step on the result, composited over white for the formats
// without opacity, reduced to 256 colours when asked, the metadata the output
// keeps, then decide says whether the file is written, skipped or the run
// abandoned, and the write step. With shown, the source is decoded whole and
// given to it before the size step.
ConvertOutcome ConvertFile(const ConversionSettings& settings,
                           const std::filesystem::path& sourceFile,
                           const std::filesystem::path& outputName, Prompts& prompts,
                           const WriteDecider& decide, const SourceShown& shown = {});

// The steps from the geometry on, for a picture already read: source holds it
// as stored (or a JPEG not yet decoded) and orientation turns it upright.
ConvertOutcome ConvertStored(const ConversionSettings& settings, TPicture& source,
                             TOrientation orientation, const std::filesystem::path& outputName,
                             Prompts& prompts, const WriteDecider& decide);

// The same for a picture already upright; an image without pixels is refused.
ConvertOutcome ConvertImageTo(const ConversionSettings& settings, TPicture& source,
                              const std::filesystem::path& outputName, Prompts& prompts,
                              const WriteDecider& decide);

} // namespace vantile
