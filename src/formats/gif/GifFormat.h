// GIF, read and written by our own codec.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& GifFormat();

} // namespace vantile
