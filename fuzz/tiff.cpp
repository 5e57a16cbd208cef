// TIFF input: any bytes must either load or fail with the program's own error.
#include "LoadReader.h"
#include "formats/tiff/TiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vantile::fuzz::LoadReader<vantile::GraphicReaders::TTIFFGraphic>(data, size);
}
