// JPEG XL, read and written through libjxl.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& JxlFormat();

} // namespace vantile
