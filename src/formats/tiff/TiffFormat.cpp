// The TIFF row of the format table: its metadata reader and write step.
#include "formats/tiff/TiffFormat.h"

#include "formats/FormatTable.h"
#include "formats/tiff/TiffMetadata.h"
#include "formats/tiff/TiffReader.h"
#include "formats/tiff/TiffWriter.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "image/Registry.h"

namespace vantile {

namespace {

void WriteTiff(TPicture& working, TStream& out, const WriteOptions& options) {
    // The TIFF writer reads a device-dependent copy of the picture.
    TBitmap copy;
    copy.SetWidth(working.Width());
    copy.SetHeight(working.Height());
    // A picture without a graphic, or with no area, skips the drawing, but the writer below is
    // still called with the copy as it stands.
    if (working.Graphic() != nullptr && !copy.Empty())
        copy.Canvas().Draw(0, 0, *working.Graphic());
    Bmp2Tiff::WriteTiffStream(out, copy, options.profile, options.dpi);
}

constexpr FormatExtension kExtensions[] = {
    {"tiff", "TIFF images", 8, 2},
    {"tif", "TIFF images", 9, 3},
};
constexpr const char* kProbed[] = {"tif", "tiff"};
// The last field ties this output to WriteTiff, which is how the write step is reached through the
// table.
const OutputFormatRow kOutputs[] = {
    {OutputFormat::Tif, "tif", "Autres formats d'images", "TIF", ".tif", true, true, &WriteTiff},
};

} // namespace

const FileFormat& TiffFormat() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers. The arrays it is built from are at namespace scope and last as long. The
    // kind callback ignores its argument and gives the same class each time.
    static const FileFormat format{
        .id = "tiff",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TTIFFGraphic::ClassInfo(); },
        .sniff = &StartsTiff,
        .probe = &LireEntete1::ProbeTiff,
        .readMetadata = &ReadTiffMetadata,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
