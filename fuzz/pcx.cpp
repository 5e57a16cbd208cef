// PCX input: any bytes must either load or fail with the program's own error.
#include "LoadReader.h"
#include "formats/pcx/PcxGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vantile::fuzz::LoadReader<vantile::GraphicReaders::TPCXGraphic>(data, size);
}
