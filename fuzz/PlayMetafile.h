// The body shared by the metafile fuzz targets: any bytes must either load and
// play or fail with the program's own error. The records are decoded and their
// geometry computed in full; only the painting itself, which needs Qt, is left
// to a painter that draws nothing.
#pragma once

#include "LoadReader.h"
#include "metafile/MetafilePlayer.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantile::fuzz {

inline int PlayMetafileBytes(const uint8_t* data, size_t size) {
    LimitGrids();
    using namespace vantile::metafile;
    try {
        const TMetafileData metafile = TMetafileData::Read(std::vector<uint8_t>(data, data + size));
        TNullPainter painter;
        PlayMetafile(metafile, painter, {0, 0, 64, 48});
        PlayMetafile(metafile, painter, {100, 80, -20, 10}); // mirrored and shrunk
    } catch (const Exception&) {
        // Refused with a message: the expected outcome for most inputs.
    }
    return 0;
}

} // namespace vantile::fuzz
