// The reader module: one raster-image kind per file format.
#pragma once

namespace vantile {
class TFormatRegistry;
}

namespace vantile::GraphicReaders {

// Registers the reader module's extensions in their fixed order (vda to bw);
// rle and dib are plain Windows bitmaps.
void RegisterReaderFormats(TFormatRegistry& registry);

} // namespace vantile::GraphicReaders
