// Probes of the formats whose header is one fixed block: GIF, Autodesk, SGI,
// Targa, Photo-CD, Dr. Halo, Wavefront, Photoshop and PCX.
#include "info/Probes.h"

#include "platform/CheckedMath.h"

#include <cctype>
#include <cstdlib>

namespace vantile::LireEntete1 {

uint8_t PixelBitsDepthCode(uint64_t bits) {
    switch (bits) {
    case 8:
        return 3;
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    case 32:
        return 7;
    default:
        return 0;
    }
}

void ProbeGif(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 6 + 7);
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(header.U8(i)) != "GIF"[i])
            return;
    result.FormatName = "CompuServe images";
    result.SetSize(header.U16LE(6), header.U16LE(8));
    result.DepthCode = 3;
}

// Old-style Autodesk cels and pictures: an 8-bit image with its palette.
void ProbeAutodesk(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 2 + 28);
    if (header.U16LE(0) != 0x9119)
        return;
    result.FormatName = "Autodesk images";
    result.SetSize(header.U16LE(2), header.U16LE(4));
    result.DepthCode = 3;
}

// The depth is what the reader makes of the channel count: RGB, RGBA, or one
// grey channel (16-bit samples are read as 8-bit ones).
void ProbeSgi(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 512);
    if (header.U16BE(0) != 474)
        return;
    result.FormatName = "SGI true color images";
    result.SetSize(header.U16BE(6), header.U16BE(8));
    const uint16_t channels = header.U16BE(10);
    result.DepthCode = channels == 3 ? 6 : channels == 4 ? 7 : 3;
}

// Every Targa is accepted: the header has no signature. The image ID after
// the header plays no part in the description, so it is not read.
void ProbeTarga(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 18);
    result.FormatName = "Truevision images";
    result.SetSize(header.U16LE(12), header.U16LE(14));
    result.DepthCode = PixelBitsDepthCode(header.U8(16));
}

// An image pack always describes its base image, upright or turned.
void ProbePhotoCd(THeaderReader& file, ProbeResult& result) {
    if (!file.Read(2048, 7).Matches(0, "PCD_IPI"))
        return;
    const bool turned = (file.Read(194635, 1).U8(0) & 3) != 0;
    result.FormatName = "Kodak Photo-CD images";
    if (turned)
        result.SetSize(512, 768);
    else
        result.SetSize(768, 512);
    result.DepthCode = 6;
}

void ProbeHalo(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 4);
    result.FormatName = "Dr. Halo images";
    result.SetSize(header.U16LE(0), header.U16LE(2));
    result.DepthCode = 3;
}

// The size is the active window's; its rows may run either way.
void ProbeWavefront(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 740);
    const uint16_t channels = header.U16BE(20);
    if (channels != 3 && channels != 4)
        return;
    result.FormatName = "SGI Wavefront images";
    const int left = header.I16BE(8), right = header.I16BE(10);
    const int bottom = header.I16BE(12), top = header.I16BE(14);
    result.SetSize(right - left + 1, std::abs(bottom - top) + 1);
    result.DepthCode = header.U16BE(22) == 0 ? 6 : 7;
}

// Sizes of 2^31 and more do not fit the record: the range error says so.
void ProbePhotoshop(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 26);
    if (!header.Matches(0, "8BPS"))
        return;
    result.FormatName = "Photoshop images";
    const int32_t width = CheckedCast<int32_t>(header.U32BE(18));
    const int32_t height = CheckedCast<int32_t>(header.U32BE(14));
    result.SetSize(width, height);
    switch (header.U16BE(24)) {
    case 0: // bitmap
        result.DepthCode = 1;
        break;
    case 1: // greyscale
    case 2: // indexed
    case 8: // duotone
        result.DepthCode = 3;
        break;
    case 3: // RGB
    case 4: // CMYK
    case 9: // Lab
        result.DepthCode = 6;
        break;
    }
}

void ProbePcx(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 128);
    if (header.U8(0) != 10 && header.U8(0) != 205)
        return;
    result.FormatName = "ZSoft PCX images";
    result.SetSize(header.U16LE(8) - header.U16LE(4) + 1, header.U16LE(10) - header.U16LE(6) + 1);
    const int bits = header.U8(3), planes = header.U8(65);
    if (bits == 1 && planes == 1)
        result.DepthCode = 1;
    else if (bits == 1 && planes == 4)
        result.DepthCode = 2;
    else if (bits == 8 && planes == 1)
        result.DepthCode = 3;
    else if (bits == 8 && planes == 3)
        result.DepthCode = 6;
}

} // namespace vantile::LireEntete1
