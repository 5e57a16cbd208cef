// HEIF and AVIF input: any bytes must either load or fail with the program's
// own error.
#include "LoadReader.h"
#include "formats/heif/HeifGraphic.h"

// The AV1 and HEVC decoders under libheif keep a few bytes for good when some
// damaged files stop them halfway (seen with Debian's libdav1d 1.0); those
// leaks are theirs, not ours, and would hide ours if they stopped the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdav1d.so\nleak:libde265.so\nleak:libaom.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vantile::fuzz::LoadReader<vantile::THEIFGraphic>(data, size);
}
