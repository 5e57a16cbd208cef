// Truevision Targa images, read and written by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& TargaFormat();

} // namespace vantile
