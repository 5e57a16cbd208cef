// JPEG XL input: any bytes must either load or fail with the program's own
// error.
#include "LoadReader.h"
#include "formats/jxl/JxlGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vantile::fuzz::LoadReader<vantile::TJXLGraphic>(data, size);
}
