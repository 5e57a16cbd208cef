// One image into one output file: size step, colour step, output name, the
// overwrite question, the write step.
#pragma once

#include "convert/Settings.h"

#include <filesystem>
#include <string>

namespace vantile {

class TPicture;
class Prompts;

enum class ConvertOutcome { Done, Abandoned };

// The output file name: the base path without its extension (from the last dot
// of the file name on), the size suffix, the output extension.
std::filesystem::path OutputNameFor(const std::filesystem::path& basePath,
                                    const ConversionSettings& settings);

// The confirmation text asked before an existing file is replaced.
std::string OverwriteQuestion(const std::filesystem::path& outputName);

// Converts the raster image held by source into one file named after basePath
// (the destination folder followed by the source file's name).
ConvertOutcome ConvertImage(const ConversionSettings& settings, TPicture& source,
                            const std::filesystem::path& basePath, Prompts& prompts);

} // namespace vantile
