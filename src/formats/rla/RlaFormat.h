// Wavefront RLA images, read by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& RlaFormat();

} // namespace vantile
