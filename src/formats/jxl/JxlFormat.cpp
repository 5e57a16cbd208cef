// The JPEG XL row of the format table: its probe, sniff, metadata reader and
// write step.
#include "formats/jxl/JxlFormat.h"

#include "formats/FormatTable.h"
#include "formats/jxl/JxlGraphic.h"
#include "formats/jxl/JxlWriter.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Errors.h"

namespace vantile {

namespace {

using LireEntete1::kDepth24;
using LireEntete1::kDepth32;
using LireEntete1::ProbeResult;
using LireEntete1::THeaderReader;

// The size is in the codestream's first bytes, but bit-packed and after any
// boxes the container puts first: the library reads the header alone.
void ProbeJxl(THeaderReader& file, ProbeResult& result) {
    TStream& stream = file.StreamFromStart();
    if (!StartsJxl(stream))
        return;
    TJxlOutline outline;
    try {
        outline = ReadJxlOutline(stream);
    } catch (const Exception&) {
        return; // damaged: not described
    }
    result.FormatName = "Images JPEG XL";
    result.SetSize(outline.width, outline.height);
    result.DepthCode = outline.alpha ? kDepth32 : kDepth24;
}

TPhotoMetadata ReadJxlMetadata(TStream& stream) {
    TPhotoMetadata found;
    found.IccProfile = ReadJxlProfile(stream);
    return found;
}

void WriteJxlFile(TPicture& working, TStream& out, const WriteOptions& options) {
    TJxlWriteOptions jxl;
    jxl.quality = options.quality;
    jxl.lossless = options.lossless;
    jxl.effort = options.effort;
    jxl.profile = options.profile;
    WriteJxl(working.Bitmap(), out, jxl);
}

constexpr FormatExtension kExtensions[] = {
    {"jxl", "Images JPEG XL", 31, 31},
};
constexpr const char* kProbed[] = {"jxl"};
constexpr const char* kFilters[] = {"IMAGES JPEG XL|*.jxl"};
const OutputFormatRow kOutputs[] = {
    {.format = OutputFormat::Jxl,
     .name = "jxl",
     .page = "Autres formats d'images",
     .caption = "JPEG XL",
     .extension = ".jxl",
     .colorStep = true,
     .carriesProfile = true,
     .write = &WriteJxlFile,
     .keepsAlpha = true,
     .defaultQuality = 90,
     .hasLossless = true},
};

} // namespace

const FileFormat& JxlFormat() {
    static const FileFormat format{
        .id = "jxl",
        .extensions = kExtensions,
        .probed = kProbed,
        .filters = kFilters,
        .kind = [](const FormatKinds&) { return &TJXLGraphic::ClassInfo(); },
        .sniff = &StartsJxl,
        .probe = ProbeJxl,
        .readMetadata = &ReadJxlMetadata,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
