// The WebP row of the format table: its probe, metadata reader and write step.
#include "formats/webp/WebpFormat.h"

#include "formats/FormatTable.h"
#include "formats/webp/WebpImage.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Stream.h"

namespace vantile {

namespace {

using LireEntete1::kDepth24;
using LireEntete1::kDepth32;
using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// The size is in the first chunk: a lossy frame's key-frame header, a
// lossless stream's packed header, or the extended header's canvas.
void ProbeWebp(THeaderReader& file, ProbeResult& result) {
    // Byte 29 is the furthest the branches below look: the lossy height and the extended header's
    // canvas height both end there.
    const THeaderBytes header = file.Read(0, 30);
    if (!header.Matches(0, "RIFF") || !header.Matches(8, "WEBP"))
        return;
    // The name is set before the chunk is examined, so a RIFF/WEBP file whose first chunk is
    // unknown or has a wrong signature is still named but gets no size or depth here.
    result.FormatName = "Images WebP";
    if (header.Matches(12, "VP8 ")) {
        if (header.U8(23) != 0x9D || header.U8(24) != 0x01 || header.U8(25) != 0x2A)
            return;
        // The low 14 bits hold the size and the top two a scaling hint, which the mask drops:
        // 0x4280 gives 0x0280, 640 pixels.
        result.SetSize(header.U16LE(26) & 0x3FFF, header.U16LE(28) & 0x3FFF);
        result.DepthCode = kDepth24;
    } else if (header.Matches(12, "VP8L")) {
        if (header.U8(20) != 0x2F)
            return;
        const uint32_t bits = header.U32LE(21);
        // Both sizes are stored less one in 14-bit fields, so a field of 639 means 640 pixels.
        result.SetSize(static_cast<int32_t>((bits & 0x3FFF) + 1),
                       static_cast<int32_t>(((bits >> 14) & 0x3FFF) + 1));
        result.DepthCode = (bits >> 28) & 1 ? kDepth32 : kDepth24;
    } else if (header.Matches(12, "VP8X")) {
        const auto u24 = [&](size_t at) {
            return header.U8(at) | (header.U8(at + 1) << 8) | (header.U8(at + 2) << 16);
        };
        // Canvas sizes are also stored less one, in three little-endian bytes: 7F 02 00 is 639,
        // hence 640.
        result.SetSize(u24(24) + 1, u24(27) + 1);
        // An animation's frames are composed on a canvas with opacity.
        const uint8_t flags = header.U8(20);
        // 0x10 is the opacity flag and 0x02 the animation flag; either one gives 32 bits.
        result.DepthCode = flags & 0x12 ? kDepth32 : kDepth24;
    }
}

TPhotoMetadata ReadWebpMetadata(TStream& stream) {
    TPhotoMetadata found;
    found.IccProfile = ReadWebpProfile(stream);
    return found;
}

// Quality is passed on even for lossless output, where WriteWebp ignores it; no profile is handed
// over, in keeping with carriesProfile below.
void WriteWebpFile(TPicture& working, TStream& out, const WriteOptions& options) {
    WriteWebp(working.Bitmap(), out, {options.quality, options.lossless});
}

constexpr FormatExtension kExtensions[] = {
    {"webp", "Images WebP", 27, 24},
};
constexpr const char* kProbed[] = {"webp"};
constexpr const char* kFilters[] = {"IMAGES WEBP|*.webp"};
const OutputFormatRow kOutputs[] = {
    {.format = OutputFormat::Webp,
     .name = "webp",
     .page = "Autres formats d'images",
     .caption = "WebP",
     .extension = ".webp",
     .colorStep = true,
     .carriesProfile = false,
     .write = &WriteWebpFile,
     .keepsAlpha = true,
     .defaultQuality = 90,
     .hasLossless = true},
};

} // namespace

const FileFormat& WebpFormat() {
    static const FileFormat format{
        .id = "webp",
        .extensions = kExtensions,
        .probed = kProbed,
        .filters = kFilters,
        .kind = [](const FormatKinds&) { return &TWebPGraphic::ClassInfo(); },
        .sniff = &StartsWebp,
        .probe = ProbeWebp,
        .readMetadata = &ReadWebpMetadata,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
