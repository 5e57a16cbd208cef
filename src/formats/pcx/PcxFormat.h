// ZSoft PCX images, read and written by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& PcxFormat();

} // namespace vantile
