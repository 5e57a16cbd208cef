// Probes of the formats read through libraries: PNG, WebP, HEIF and AVIF. The
// depth is what the reader makes of the file: 32 bits with opacity, 24 without.
#include "info/Probes.h"

#include "platform/Errors.h"
#include "readers/HeifGraphic.h"
#include "writers/PngImage.h"

namespace vantile::LireEntete1 {

namespace {

constexpr uint8_t kDepth24 = 6;
constexpr uint8_t kDepth32 = 7;

// A transparency chunk gives an image without an alpha channel opacity too;
// it comes before the image data, among the first few chunks.
bool PngHasTransparencyChunk(THeaderReader& file) {
    int64_t at = 8 + 25; // the signature, then the header chunk
    for (int chunk = 0; chunk < 64 && at + 8 <= file.Size(); ++chunk) {
        const THeaderBytes head = file.Read(at, 8);
        if (head.Matches(4, "tRNS"))
            return true;
        if (head.Matches(4, "IDAT"))
            return false;
        at += 12 + int64_t{head.U32BE(0)};
    }
    return false;
}

} // namespace

void ProbePng(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 8 + 8 + 13 + 4); // to the header chunk's checksum
    if (!header.Matches(1, "PNG\r\n\x1A\n") || header.U8(0) != 0x89 || !header.Matches(12, "IHDR"))
        return;
    // A damaged header (its checksum, a bit depth its colour type cannot have)
    // is not described, as the reader would refuse it.
    if (!PngHeaderIsSound({header.Data(), header.Size()}))
        return;
    result.FormatName = "Images PNG";
    const uint32_t width = header.U32BE(16), height = header.U32BE(20);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return;
    result.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const uint8_t colorType = header.U8(25);
    const bool alpha = colorType == 4 || colorType == 6 || PngHasTransparencyChunk(file);
    result.DepthCode = alpha ? kDepth32 : kDepth24;
}

// The size is in the first chunk: a lossy frame's key-frame header, a
// lossless stream's packed header, or the extended header's canvas.
void ProbeWebp(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 30);
    if (!header.Matches(0, "RIFF") || !header.Matches(8, "WEBP"))
        return;
    result.FormatName = "Images WebP";
    if (header.Matches(12, "VP8 ")) {
        if (header.U8(23) != 0x9D || header.U8(24) != 0x01 || header.U8(25) != 0x2A)
            return;
        result.SetSize(header.U16LE(26) & 0x3FFF, header.U16LE(28) & 0x3FFF);
        result.DepthCode = kDepth24;
    } else if (header.Matches(12, "VP8L")) {
        if (header.U8(20) != 0x2F)
            return;
        const uint32_t bits = header.U32LE(21);
        result.SetSize(static_cast<int32_t>((bits & 0x3FFF) + 1),
                       static_cast<int32_t>(((bits >> 14) & 0x3FFF) + 1));
        result.DepthCode = (bits >> 28) & 1 ? kDepth32 : kDepth24;
    } else if (header.Matches(12, "VP8X")) {
        const auto u24 = [&](size_t at) {
            return header.U8(at) | (header.U8(at + 1) << 8) | (header.U8(at + 2) << 16);
        };
        result.SetSize(u24(24) + 1, u24(27) + 1);
        // An animation's frames are composed on a canvas with opacity.
        const uint8_t flags = header.U8(20);
        result.DepthCode = flags & 0x12 ? kDepth32 : kDepth24;
    }
}

// The boxes of a HEIF file are a tree the library walks; nothing is decoded.
void ProbeHeif(THeaderReader& file, ProbeResult& result) {
    TStream& stream = file.StreamFromStart();
    if (!StartsHeif(stream))
        return;
    THeifOutline outline;
    try {
        outline = ReadHeifOutline(stream);
    } catch (const Exception&) {
        return; // damaged, or too large to hold: not described
    }
    const THeaderBytes brand = file.Read(8, 4);
    result.FormatName = brand.Matches(0, "avi") ? "Images AVIF" : "Images HEIF";
    result.SetSize(outline.width, outline.height);
    result.DepthCode = outline.alpha ? kDepth32 : kDepth24;
}

} // namespace vantile::LireEntete1
