// JPEG, read and written through libjpeg.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& JpegFormat();

} // namespace vantile
