// The two-line description of an image file shown under the file list.
#pragma once

#include "info/InfoImage.h"

#include <filesystem>
#include <string>

namespace vantile::LireEntete1 {

// Probes the file into the process-wide record (InfoImage()) and returns its
// description: the format name and colour count, "\n\r", then the size, the
// depth and the pixel count (a metafile, without depth, has no colour count
// and no depth). Empty when the file cannot be described. The errors that the
// probes let through (see ProbeImageHeader) pass on.
std::string DescribeImageFile(const std::filesystem::path& file);

// The description of what the record holds.
std::string DescriptionText(const TInfoImage& info);

} // namespace vantile::LireEntete1
