// PNG, read and written through libspng.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& PngFormat();

} // namespace vantile
