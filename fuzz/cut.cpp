// Dr. Halo input: any bytes must either load or fail with the program's own error.
#include "LoadReader.h"
#include "formats/cut/CutGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vantile::fuzz::LoadReader<vantile::GraphicReaders::TCUTGraphic>(data, size);
}
