// The PCX row of the format table: its probe and its write step.
#include "formats/pcx/PcxFormat.h"

#include "formats/FormatTable.h"
#include "formats/gif/ColorStep.h"
#include "formats/pcx/PcxGraphic.h"
#include "formats/pcx/PcxWriter.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

void ProbePcx(THeaderReader& file, ProbeResult& result) {
    // Offsets match those ReadHeader uses in PcxGraphic.cpp, with multi-byte values little-endian.
    const THeaderBytes header = file.Read(0, 128);
    if (header.U8(0) != 10 && header.U8(0) != 205)
        return;
    result.FormatName = "ZSoft PCX images";
    // Both corners are inside the image, hence the added 1: xMin 0 and xMax 639 give a width of
    // 640.
    result.SetSize(header.U16LE(8) - header.U16LE(4) + 1, header.U16LE(10) - header.U16LE(6) + 1);
    const int bits = header.U8(3), planes = header.U8(65);
    // These four pairs are the ones FormatOf accepts when the image is loaded, so keep the two in
    // step; for another pair DepthCode stays as it was.
    if (bits == 1 && planes == 1)
        result.DepthCode = 1;
    else if (bits == 1 && planes == 4)
        result.DepthCode = 2;
    else if (bits == 8 && planes == 1)
        result.DepthCode = 3;
    else if (bits == 8 && planes == 3)
        result.DepthCode = 6;
}

void WritePcx(TPicture& working, TStream& out, const WriteOptions& options) {
    ReduceTo256Colors(working);
    TBitmap& image = working.Bitmap();
    // EncodePcxFile fails on depths other than 1, 4, 8 and 24 bits, so 16 and 32 become 24. It
    // would take 1 and 4 bits, but TPCXGraphic refuses a single 4-bit plane and reads 1-bit files
    // as plain black and white; at 8 bits the colours travel in the palette after the rows.
    switch (image.PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
        image.SetPixelFormat(TPixelFormat::pf8bit);
        break;
    case TPixelFormat::pf16bit:
    case TPixelFormat::pf32bit:
        image.SetPixelFormat(TPixelFormat::pf24bit);
        break;
    default:
        break;
    }
    // A PCX file that could not be made is an error, not a quiet success.
    TMemoryStream pcx;
    // An image too large for the header's 16-bit fields does not end here: CheckPcxSize throws its
    // own EInvalidGraphic through this call.
    if (!PCX::EncodePcxFile(working, pcx))
        throw EWriteError(FormatMessage("PCX : Impossible d'écrire le fichier %s",
                                        options.fileName.filename().c_str()));
    // The encoder seeks to absolute offsets 0 and 128, hence a stream of its own; out receives
    // nothing until the encoding has succeeded.
    out.WriteBuffer(pcx.Data().data(), pcx.Data().size());
}

constexpr FormatExtension kExtensions[] = {
    {"pcx", "ZSoft PCX images", 18, 10},
};
constexpr const char* kProbed[] = {"pcx", "scr", "pcc"};
const OutputFormatRow kOutputs[] = {
    {OutputFormat::Pcx, "pcx", "Autres formats d'images", "PCX", ".pcx", true, false, &WritePcx},
};

} // namespace

const FileFormat& PcxFormat() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const FileFormat format{
        .id = "pcx",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TPCXGraphic::ClassInfo(); },
        .probe = ProbePcx,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
