// The JPEG probe: libjpeg reads the header from a copy of the whole file.
#include "info/Probes.h"

#include "writers/JpegImage.h"

namespace vantile::LireEntete1 {

// A header libjpeg rejects raises its error ("Erreur JPEG #n"), which reaches
// the user. The depth is taken as 24-bit whatever the file holds.
void ProbeJpeg(THeaderReader& file, ProbeResult& result) {
    result.FormatName = "Image JPEG";
    result.DepthCode = 6;
    if (file.Size() == 0)
        return;
    const THeaderBytes bytes = file.Read(0, static_cast<size_t>(file.Size()));
    const JpegHeader header = ReadJpegHeader(bytes.Data(), bytes.Size());
    result.SetSize(header.width, header.height);
}

} // namespace vantile::LireEntete1
