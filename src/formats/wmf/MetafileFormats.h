// Windows and enhanced metafiles, drawn by the metafile module's kind.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& WmfFormat();
const FileFormat& EmfFormat();

} // namespace vantile
