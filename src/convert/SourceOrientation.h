// The orientation a source file says its pixels are stored in: the EXIF block
// of a JPEG file or the orientation tag of a TIFF file.
#pragma once

#include "photo/Orientation.h"

#include <filesystem>

namespace vantile {

class TStream;

// Recognised by content from the stream's position; Upright for every other
// stream and whenever the orientation cannot be read.
TOrientation StoredOrientation(TStream& stream);
TOrientation StoredOrientation(const std::filesystem::path& file);

} // namespace vantile
