// The portable pixel map row of the format table: a probe alone.
#include "formats/pnm/PnmFormat.h"

#include "formats/FormatTable.h"

namespace vantile {

namespace {

constexpr const char* kProbed[] = {"ppm", "pbm", "pgm"};

} // namespace

const FileFormat& PnmFormat() {
    static const FileFormat format{
        .id = "pnm",
        .probed = kProbed,
        .probe = &LireEntete1::ProbePortableMap,
    };
    return format;
}

} // namespace vantile
