// TIFF output: little-endian, uncompressed, the whole image in one strip and one
// directory, after the pixel rows. 4- and 8-bit images are written with their
// palette, 24- and 32-bit ones as red, green, blue samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace vantile {
class TBitmap;
class TStream;
} // namespace vantile

namespace vantile::Bmp2Tiff {

// The directory stores the width and the height as 16-bit values.
inline constexpr const char* kTiffTooLarge =
    "TIFF : image trop grande (%d x %d pixels) : 65535 pixels au plus de côté";

// Creates (or replaces) the file and writes the image into it. The file is
// closed whether or not the writing succeeded; errors pass to the caller.
void SaveTiffFile(const std::filesystem::path& fileName, const TBitmap& image);

// Writes the image as a TIFF file from the stream's position, which is the
// file's start: every offset in the file counts from there. An image without
// pixels and a 1-bit image write nothing. Raises the stream's write error when
// a write fails, and refuses an image wider or taller than 65535 pixels before
// writing anything. A non-empty iccProfile is embedded whole (tag 34675). The
// resolution is dpi dots per inch, 87.7 when dpi is 0.
void WriteTiffStream(TStream& stream, const TBitmap& image,
                     std::span<const uint8_t> iccProfile = {}, int dpi = 0);

} // namespace vantile::Bmp2Tiff
