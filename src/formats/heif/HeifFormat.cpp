// The HEIF row of the format table: its probe, metadata reader and the AVIF
// and HEIC write steps.
#include "formats/heif/HeifFormat.h"

#include "formats/FormatTable.h"
#include "formats/heif/HeifGraphic.h"
#include "formats/heif/HeifWriter.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Errors.h"

namespace vantile {

namespace {

using LireEntete1::kDepth24;
using LireEntete1::kDepth32;
using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// The boxes of a HEIF file are a tree the library walks; nothing is decoded.
void ProbeHeif(THeaderReader& file, ProbeResult& result) {
    // Taken from the first byte, because both StartsHeif and ReadHeifOutline read from the
    // stream's current position. StartsHeif puts that position back, so the outline reader still
    // sees the whole file.
    TStream& stream = file.StreamFromStart();
    if (!StartsHeif(stream))
        return;
    THeifOutline outline;
    try {
        // Runs CheckHeifCodedSizes as well, so a file whose coded frames break the size rules is
        // left undescribed, just like a damaged one. The result is only filled in after this call
        // has succeeded.
        outline = ReadHeifOutline(stream);
    } catch (const Exception&) {
        return; // damaged, or too large to hold: not described
    }
    // The major brand of the file-type box, at offset 8. StartsHeif has already found twelve bytes
    // here. The test on "avi" covers both avif and avis; the other accepted brands, mif1 included,
    // are shown as HEIF.
    const THeaderBytes brand = file.Read(8, 4);
    result.FormatName = brand.Matches(0, "avi") ? "Images AVIF" : "Images HEIF";
    result.SetSize(outline.width, outline.height);
    result.DepthCode = outline.alpha ? kDepth32 : kDepth24;
}

// Fills in the colour profile only. ReadHeifProfile gives an empty one for an unreadable file, so
// a damaged picture ends up here with no profile instead of an error.
TPhotoMetadata ReadHeifMetadata(TStream& stream) {
    TPhotoMetadata found;
    found.IccProfile = ReadHeifProfile(stream);
    return found;
}

// The codec is a template argument so that each instance has the plain signature the table's write
// field takes, with no codec to pass at run time.
template <THeifCodec Codec>
void WriteHeifFile(TPicture& working, TStream& out, const WriteOptions& options) {
    WriteHeif(working.Bitmap(), out,
              {.codec = Codec,
               .quality = options.quality,
               .lossless = options.lossless,
               .effort = options.effort,
               .profile = options.profile});
}

constexpr FormatExtension kExtensions[] = {
    {"heic", "Images HEIF", 28, 25},
    {"heif", "Images HEIF", 29, 26},
    {"avif", "Images AVIF", 30, 27},
};
constexpr const char* kProbed[] = {"heic", "heif", "avif"};
constexpr const char* kFilters[] = {"IMAGES HEIF|*.heic;*.heif", "IMAGES AVIF|*.avif"};
// Both rows go through WriteHeif and differ only in codec and labels. The default quality of 60
// lies below the 90 where WriteHeif switches to full chroma, so a default export has its chroma at
// half resolution.
const OutputFormatRow kOutputs[] = {
    {.format = OutputFormat::Avif,
     .name = "avif",
     .page = "Autres formats d'images",
     .caption = "AVIF",
     .extension = ".avif",
     .colorStep = true,
     .carriesProfile = true,
     .write = &WriteHeifFile<THeifCodec::Av1>,
     .keepsAlpha = true,
     .defaultQuality = 60,
     .hasLossless = true},
    {.format = OutputFormat::Heic,
     .name = "heic",
     .page = "Autres formats d'images",
     .caption = "HEIC",
     .extension = ".heic",
     .colorStep = true,
     .carriesProfile = true,
     .write = &WriteHeifFile<THeifCodec::Hevc>,
     .keepsAlpha = true,
     .defaultQuality = 60,
     .hasLossless = true},
};

} // namespace

const FileFormat& HeifFormat() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const FileFormat format{
        .id = "heif",
        .extensions = kExtensions,
        .probed = kProbed,
        .filters = kFilters,
        .kind = [](const FormatKinds&) { return &THEIFGraphic::ClassInfo(); },
        .sniff = &StartsHeif,
        .probe = ProbeHeif,
        .readMetadata = &ReadHeifMetadata,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
