// SGI images, read by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& SgiFormat();

} // namespace vantile
