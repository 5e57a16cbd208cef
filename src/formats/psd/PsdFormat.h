// Photoshop images, read by our own code, with their colour profile.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& PsdFormat();

} // namespace vantile
