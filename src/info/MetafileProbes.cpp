// Probes of enhanced and placeable Windows metafiles. A metafile has no colour
// depth of its own, so the probes give a size and no depth: such files are not
// described, but the record still holds their size.
#include "info/Probes.h"

#include <cstdint>

namespace vantile::LireEntete1 {

namespace {

// a x b / c rounded to the nearest integer, halves away from zero; nothing
// when c is 0 or the result does not fit 32 bits.
bool MulDivRounded(int64_t a, int64_t b, int64_t c, int32_t& out) {
    if (c == 0)
        return false;
    __int128 product = static_cast<__int128>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    if (product < 0)
        product = -product;
    const __int128 divisor = c < 0 ? -static_cast<__int128>(c) : c;
    __int128 quotient = (product + divisor / 2) / divisor;
    if (negative)
        quotient = -quotient;
    if (quotient < INT32_MIN || quotient > INT32_MAX)
        return false;
    out = static_cast<int32_t>(quotient);
    return true;
}

} // namespace

// The frame, in hundredths of a millimetre, turned into device pixels.
void ProbeEnhancedMetafile(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 100);
    if (header.U32LE(40) != 0x464D4520)
        return;
    result.FormatName = "Meta fichier amélioré WINDOWS";
    const int64_t frameWidth = int64_t{header.I32LE(32)} - header.I32LE(24);
    const int64_t frameHeight = int64_t{header.I32LE(36)} - header.I32LE(28);
    int32_t width, height;
    if (MulDivRounded(frameWidth, header.I32LE(72), int64_t{header.I32LE(80)} * 100, width) &&
        MulDivRounded(frameHeight, header.I32LE(76), int64_t{header.I32LE(84)} * 100, height))
        result.SetSize(width, height);
}

// The bounding box in metafile units, once the header's checksum matches.
void ProbePlaceableMetafile(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 22);
    if (header.U32LE(0) != 0x9AC6CDD7)
        return;
    uint16_t checksum = 0;
    for (size_t i = 0; i < 10; ++i)
        checksum ^= header.U16LE(i * 2);
    if (checksum != header.U16LE(20))
        return;
    result.FormatName = "Méta fichier WINDOWS";
    result.SetSize(header.I16LE(10) - header.I16LE(6), header.I16LE(12) - header.I16LE(8));
}

} // namespace vantile::LireEntete1
