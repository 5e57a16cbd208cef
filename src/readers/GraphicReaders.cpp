#include "readers/GraphicReaders.h"

#include "image/Bitmap.h"
#include "image/Registry.h"
#include "readers/TargaGraphic.h"
#include "readers/TiffReader.h"

namespace vantile::GraphicReaders {

void RegisterReaderFormats(TFormatRegistry& registry) {
    // Each reader's entries go in their place in this list as the reader lands:
    // vda tiff tif tga sgi rle rla rgba rgb psd pic pcx pdd pcd icb dib cut cel bw.
    registry.RegisterFormat("vda", "Truevision images", TTargaGraphic::ClassInfo());
    registry.RegisterFormat("tiff", "TIFF images", TTIFFGraphic::ClassInfo());
    registry.RegisterFormat("tif", "TIFF images", TTIFFGraphic::ClassInfo());
    registry.RegisterFormat("tga", "Truevision images", TTargaGraphic::ClassInfo());
    registry.RegisterFormat("rle", "Windows bitmap", TBitmap::ClassInfo());
    registry.RegisterFormat("icb", "Truevision images", TTargaGraphic::ClassInfo());
    registry.RegisterFormat("dib", "Windows bitmap", TBitmap::ClassInfo());
}

} // namespace vantile::GraphicReaders
