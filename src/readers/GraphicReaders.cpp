/*
 * Fills a format registry with the raster file extensions, giving each one a description and the
 * class information of the type that handles it. Several extensions may lead to one class, and
 * each still needs its own entry.
 */
#include "readers/GraphicReaders.h"

#include "image/Bitmap.h"
#include "image/Registry.h"
#include "readers/AutodeskGraphic.h"
#include "readers/CutGraphic.h"
#include "readers/PcdGraphic.h"
#include "readers/PcxGraphic.h"
#include "readers/PsdGraphic.h"
#include "readers/RlaGraphic.h"
#include "readers/SgiGraphic.h"
#include "readers/TargaGraphic.h"
#include "readers/TiffReader.h"

namespace vantile::GraphicReaders {

// The extensions run in reverse alphabetical order except that pcx stands before pdd, so sorting
// the list would change the order of registration.
void RegisterReaderFormats(TFormatRegistry& registry) {
    // Each reader's entries go in their place in this list as the reader lands:
    // vda tiff tif tga sgi rle rla rgba rgb psd pic pcx pdd pcd icb dib cut cel bw.
    registry.RegisterFormat("vda", "Truevision images", TTargaGraphic::ClassInfo());
    // The long and the short spelling are separate entries with the same class and description.
    registry.RegisterFormat("tiff", "TIFF images", TTIFFGraphic::ClassInfo());
    registry.RegisterFormat("tif", "TIFF images", TTIFFGraphic::ClassInfo());
    registry.RegisterFormat("tga", "Truevision images", TTargaGraphic::ClassInfo());
    registry.RegisterFormat("sgi", "SGI true color images", TSGIGraphic::ClassInfo());
    registry.RegisterFormat("rle", "Windows bitmap", TBitmap::ClassInfo());
    registry.RegisterFormat("rla", "SGI Wavefront images", TRLAGraphic::ClassInfo());
    registry.RegisterFormat("rgba", "SGI true color images", TSGIGraphic::ClassInfo());
    // sgi, rgba, rgb and bw all go to TSGIGraphic; only bw carries a different description.
    registry.RegisterFormat("rgb", "SGI true color images", TSGIGraphic::ClassInfo());
    registry.RegisterFormat("psd", "Photoshop images", TPSDGraphic::ClassInfo());
    registry.RegisterFormat("pic", "Autodesk images", TAutodeskGraphic::ClassInfo());
    registry.RegisterFormat("pcx", "ZSoft PCX images", TPCXGraphic::ClassInfo());
    // Handled by the same class as psd, so a change to TPSDGraphic affects both extensions.
    registry.RegisterFormat("pdd", "Photoshop images", TPSDGraphic::ClassInfo());
    registry.RegisterFormat("pcd", "Kodak Photo-CD images", TPCDGraphic::ClassInfo());
    registry.RegisterFormat("icb", "Truevision images", TTargaGraphic::ClassInfo());
    registry.RegisterFormat("dib", "Windows bitmap", TBitmap::ClassInfo());
    registry.RegisterFormat("cut", "Dr. Halo images", TCUTGraphic::ClassInfo());
    registry.RegisterFormat("cel", "Autodesk images", TAutodeskGraphic::ClassInfo());
    registry.RegisterFormat("bw", "SGI black/white images", TSGIGraphic::ClassInfo());
}

} // namespace vantile::GraphicReaders
