// Loading a file for conversion or the preview turned upright, and its
// description with the upright size.
#pragma once

#include <filesystem>
#include <string>

namespace vantile {

class TPicture;
struct ConversionSettings;

// Loads the file like LoadSourceImage with the metadata it carries, applies its
// colour profile as ManageSourceColors says, then, when settings.AutoOrient is
// on, turns the raster image upright from the orientation a JPEG file's EXIF
// block or a TIFF file's orientation tag gives.
void LoadUprightSource(const std::filesystem::path& path, TPicture& picture,
                       const ConversionSettings& settings);

// The header probes' description of the file (DescribeImageFile); with
// autoOrient, a picture stored on its side is described with its upright size,
// which the process-wide image-info record then holds too.
std::string DescribeUprightFile(const std::filesystem::path& path, bool autoOrient);

} // namespace vantile
