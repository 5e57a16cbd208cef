// Windows bitmaps, the raster image's own format.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& BmpFormat();

} // namespace vantile
