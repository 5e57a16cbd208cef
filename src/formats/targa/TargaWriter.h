// Writing a raster image as a Targa file: the 18-byte header, the image ID, a
// 256-entry colour map for 8-bit images, then the rows from the top down.
#pragma once

#include <cstdint>
#include <vector>

namespace vantile {
class Prompts;
class TBitmap;
class TStream;
} // namespace vantile

namespace vantile::GraphicReaders {

// Writes the image at the stream's position, rows raw (compressed false) or as
// run-length packets, with imageId (at most 255 bytes of it) after the header.
// A 1- or 4-bit image asks whether to write it with 256 colours; any answer
// but OK writes nothing.
void SaveTargaImage(const TBitmap& image, const std::vector<uint8_t>& imageId, TStream& stream,
                    bool compressed, Prompts& prompts);

} // namespace vantile::GraphicReaders
