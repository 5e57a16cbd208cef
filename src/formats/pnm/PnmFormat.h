// Portable pixel maps: described by their header, not read.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& PnmFormat();

} // namespace vantile

namespace vantile::LireEntete1 {

class THeaderReader;
struct ProbeResult;

// "P1" to "P6", then the width and the height as decimal text, with "#"
// comments anywhere in between (PnmFormatProbe.cpp).
void ProbePortableMap(THeaderReader& file, ProbeResult& result);

} // namespace vantile::LireEntete1
