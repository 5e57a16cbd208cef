// Finding the orientation a photo was stored in, from the metadata blocks its
// format handed over: the EXIF block (read with libexif), or the orientation
// tag of a format that keeps it outside EXIF (TIFF).
#pragma once

#include "image/MetadataBlocks.h"
#include "photo/Orientation.h"

#include <cstdint>
#include <span>

namespace vantile {

// The orientation tag of the first directory (IFD0) of an EXIF block as a
// JPEG file's APP1 segment holds it ("Exif\0\0" and the TIFF structure);
// Upright when the block is damaged, the tag is absent or its value lies
// outside 1..8.
TOrientation ExifBlockOrientation(std::span<const uint8_t> block);

// The orientation the blocks say the pixels are stored in: the orientation
// tag when there is one, else the EXIF block's; Upright when neither says.
TOrientation StoredOrientation(const TPhotoMetadata& metadata);

} // namespace vantile
