// Autodesk cels and pictures, read by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& AutodeskFormat();

} // namespace vantile
