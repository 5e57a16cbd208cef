// HEIF, HEIC and AVIF, read through libheif.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& HeifFormat();

} // namespace vantile
