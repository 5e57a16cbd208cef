// PCX output, version 5, run-length encoded: 1-, 4- and 8-bit images as one
// plane, 24-bit images as three planes (red, green, blue). The file is built
// in memory from the image's BMP form and reaches the disk only when complete.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace vantile {
class TPicture;
class TStream;
class TMemoryStream;
} // namespace vantile

namespace vantile::PCX {

// A PCX line is counted in 16 bits, and so are the image's last column and row.
inline constexpr const char* kPcxTooWide =
    "PCX : image trop large (%d pixels) : une ligne du fichier dépasserait 65535 octets";
inline constexpr const char* kPcxTooHigh =
    "PCX : image trop haute (%d lignes) : 65536 lignes au plus";

// The 128-byte file header.
struct TPcxHeader {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bitsPerPixel = 0; // per plane
    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint16_t hDpi = 0, vDpi = 0;
    std::array<uint8_t, 48> colorMap{}; // 16 entries of red, green, blue
    uint8_t planes = 1;
    uint16_t bytesPerLine = 0; // per plane, always even
    uint16_t paletteInfo = 1;

    std::array<uint8_t, 128> Bytes() const;
};

// Writes the picture's raster image to the file. Returns false, leaving no file
// created or changed, for a depth other than 1, 4, 8 or 24 bits, an empty image,
// or any error while building; an error while saving the built file also gives
// false. An image too large for the format raises its error instead.
bool SavePcxFile(TPicture& picture, const std::filesystem::path& fileName);
// The same file built in memory: false in the same cases, pcx then unspecified.
bool EncodePcxFile(TPicture& picture, TMemoryStream& pcx);

// Builds the PCX file in output from a BMP file (uncompressed, 1, 4, 8 or 24
// bits; anything else returns false with output untouched). Returns the row
// encoder's result.
bool BuildPcxImage(TStream& bitmapFile, TStream& output);

// Encode the rows from the top down at output offset 128, one line per row
// (1-, 4- and 8-bit) or three (24-bit). Return false when an error was raised.
bool EncodePcxRows(TStream& output, TStream& bitmapFile, const TPcxHeader& header,
                   int64_t pixelOffset);
bool EncodePcxPlanes(TStream& output, TStream& bitmapFile, const TPcxHeader& header,
                     int64_t pixelOffset);

} // namespace vantile::PCX
