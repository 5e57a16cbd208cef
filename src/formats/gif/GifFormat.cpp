// The GIF row of the format table: its probe and its write step.
#include "formats/gif/GifFormat.h"

#include "formats/FormatTable.h"
#include "formats/gif/ColorStep.h"
#include "formats/gif/GIFGraphic.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Stream.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// Reads the 6 bytes of signature and version and the 7 of the screen descriptor. Only the first
// three letters are compared, in either case, and a mismatch returns with the result untouched.
// Width and height are little-endian at offsets 6 and 8: bytes 40 01 F0 00 give 320 x 240.
void ProbeGif(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 6 + 7);
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(header.U8(i)) != "GIF"[i])
            return;
    result.FormatName = "CompuServe images";
    result.SetSize(header.U16LE(6), header.U16LE(8));
    result.DepthCode = 3;
}

void WriteGif(TPicture& working, TStream& out, const WriteOptions&) {
    // Must come before the image is constructed: TGIFImage copies the process-wide reduction
    // settings into its members at that moment, and a later change would not reach the frame made
    // by CopyFrom.
    SetGifReductionSettings();
    GIFImage::TGIFImage gif;
    gif.CopyFrom(&working.Bitmap());
    gif.SaveToStream(out);
}

constexpr FormatExtension kExtensions[] = {
    {"gif", "GIF Image", 6, 20},
};
constexpr const char* kProbed[] = {"gif"};
const OutputFormatRow kOutputs[] = {
    {.format = OutputFormat::Gif,
     .name = "gif",
     .page = "Standards",
     .caption = "Format  256 couleurs      GIF",
     .extension = ".gif",
     .colorStep = false,
     .carriesProfile = false,
     .write = &WriteGif,
     .keepsTransparentEntry = true},
};

} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const FileFormat& GifFormat() {
    static const FileFormat format{
        .id = "gif",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GIFImage::TGIFImage::ClassInfo(); },
        .probe = ProbeGif,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
