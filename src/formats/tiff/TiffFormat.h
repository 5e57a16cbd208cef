// TIFF, read and written by our own code.
#pragma once

namespace vantile {

struct FileFormat;

const FileFormat& TiffFormat();

} // namespace vantile

namespace vantile::LireEntete1 {

class THeaderReader;
struct ProbeResult;

// The size and the bits per sample of the first directory, read the way the
// TIFF reader reads them (TiffFormatProbe.cpp).
void ProbeTiff(THeaderReader& file, ProbeResult& result);

} // namespace vantile::LireEntete1
