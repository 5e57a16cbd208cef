// Windows BMP input and output (Windows and OS/2 headers, bit fields, RLE4/RLE8).
#pragma once

namespace vantile {

class TBitmap;
class TStream;

// Reads a BMP file from the stream's position into a new image; raises
// "Image bitmap incorrecte" for anything it cannot decode.
void ReadBmp(TStream& stream, TBitmap& bitmap);
// Writes the image as a BMP file.
void WriteBmp(const TBitmap& bitmap, TStream& stream);

} // namespace vantile
