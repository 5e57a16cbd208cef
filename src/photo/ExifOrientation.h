// Finding the orientation a photo was stored in: the EXIF block of a JPEG
// file (read with libexif) or the orientation tag of a TIFF file.
#pragma once

#include "photo/Orientation.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace vantile {

class TStream;

// The payload of the first APP1 segment that holds EXIF ("Exif\0\0" and the
// TIFF structure after it), searched from the stream's position among the
// segments before the first scan; empty when the stream is not a JPEG file or
// holds no such segment. A segment cut short ends the search.
std::vector<uint8_t> FindJpegExifBlock(TStream& stream);

// The orientation tag of the first directory (IFD0) of an EXIF block as
// FindJpegExifBlock gives it; Upright when the block is damaged, the tag is
// absent or its value lies outside 1..8.
TOrientation ExifBlockOrientation(std::span<const uint8_t> block);

// The orientation a JPEG or TIFF stream says its pixels are stored in,
// recognised by content from the stream's position; Upright for every other
// stream and whenever the orientation cannot be read.
TOrientation StoredOrientation(TStream& stream);
TOrientation StoredOrientation(const std::filesystem::path& file);

} // namespace vantile
