// The header probes, one per format family. Each reads what it needs through
// the header reader and fills the result; a probe that does not recognise its
// file leaves the size at 0 x 0, and one that cannot tell the depth leaves the
// depth code at 0, so the file is not described either way. Metafiles, which
// have no depth, are described by their size alone.
#pragma once

#include "info/HeaderReader.h"

#include <cstdint>
#include <string>

namespace vantile::LireEntete1 {

struct ProbeResult {
    std::string FormatName;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t DepthCode = 0;  // 0: not known
    bool Depthless = false; // a picture without a colour depth of its own

    void SetSize(int32_t width, int32_t height) {
        Width = width;
        Height = height;
    }
};

using ProbeFunction = void (*)(THeaderReader&, ProbeResult&);

void ProbeTiff(THeaderReader& file, ProbeResult& result);
void ProbeGif(THeaderReader& file, ProbeResult& result);
void ProbeAutodesk(THeaderReader& file, ProbeResult& result);
void ProbeSgi(THeaderReader& file, ProbeResult& result);
void ProbeTarga(THeaderReader& file, ProbeResult& result);
void ProbePhotoCd(THeaderReader& file, ProbeResult& result);
void ProbePortableMap(THeaderReader& file, ProbeResult& result);
void ProbeHalo(THeaderReader& file, ProbeResult& result);
void ProbeJpeg(THeaderReader& file, ProbeResult& result);
void ProbeWavefront(THeaderReader& file, ProbeResult& result);
void ProbePhotoshop(THeaderReader& file, ProbeResult& result);
void ProbePcx(THeaderReader& file, ProbeResult& result);
void ProbeBitmap(THeaderReader& file, ProbeResult& result);
void ProbeIcon(THeaderReader& file, ProbeResult& result);
void ProbeEnhancedMetafile(THeaderReader& file, ProbeResult& result);
void ProbeWindowsMetafile(THeaderReader& file, ProbeResult& result);
void ProbePng(THeaderReader& file, ProbeResult& result);
void ProbeWebp(THeaderReader& file, ProbeResult& result);
void ProbeHeif(THeaderReader& file, ProbeResult& result);

// The depth code of a bit count as bitmaps and icons give it (1, 4, 8, 16, 24, 32).
uint8_t BitmapDepthCode(unsigned bitCount);
// The depth code of a Targa pixel size or a TIFF bit sum (8, 15, 16, 24, 32).
uint8_t PixelBitsDepthCode(uint64_t bits);

} // namespace vantile::LireEntete1
