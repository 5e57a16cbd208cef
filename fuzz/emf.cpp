// EMF input: any bytes must either load and play or fail with the program's own error.
#include "PlayMetafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vantile::fuzz::PlayMetafileBytes(data, size);
}
