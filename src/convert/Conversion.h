// One image into one output file: size step, colour step, output name, the
// overwrite question, the write step.
#pragma once

#include "convert/Settings.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vantile {

class TPicture;
class Prompts;

enum class ConvertOutcome { Done, Skipped, Abandoned };

// What to do with the output, asked once the image is ready to be written.
enum class WriteDecision { Write, Skip, Abandon };
using WriteDecider = std::function<WriteDecision(const std::filesystem::path& outputName)>;

// The output file name: the base path without its extension (from the last dot
// of the file name on), the size suffix, the output extension.
std::filesystem::path OutputNameFor(const std::filesystem::path& basePath,
                                    const ConversionSettings& settings);

// The confirmation text asked before an existing file is replaced.
std::string OverwriteQuestion(const std::filesystem::path& outputName);

// Converts the raster image held by source into one file named after basePath
// (the destination folder followed by the source file's name), asking before
// an existing file is replaced; Done also when the answer was No.
ConvertOutcome ConvertImage(const ConversionSettings& settings, TPicture& source,
                            const std::filesystem::path& basePath, Prompts& prompts);

// Converts source into outputName; decide says, just before writing, whether
// the file is written, skipped or the run abandoned. An image without pixels
// is refused.
ConvertOutcome ConvertImageTo(const ConversionSettings& settings, TPicture& source,
                              const std::filesystem::path& outputName, Prompts& prompts,
                              const WriteDecider& decide);

} // namespace vantile
