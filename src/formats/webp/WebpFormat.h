// WebP, read and written through libwebp.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& WebpFormat();

} // namespace vantile
