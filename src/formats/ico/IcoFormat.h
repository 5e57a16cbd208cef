// Windows icons, drawn by the metafile module's icon kind.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& IcoFormat();

} // namespace vantile
