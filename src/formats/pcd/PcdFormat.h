// Kodak Photo-CD image packs, read by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& PcdFormat();

} // namespace vantile
