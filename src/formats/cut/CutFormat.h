// Dr. Halo images, read by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& CutFormat();

} // namespace vantile
