// The Targa row of the format table: its probe and its two write steps.
#include "formats/targa/TargaFormat.h"

#include "formats/FormatTable.h"
#include "formats/targa/TargaGraphic.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Stream.h"

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// The pixel sizes a Targa file can have, in bits.
constexpr uint8_t kPixelSizes[] = {8, 15, 16, 24, 32};

// Every Targa is accepted: the header has no signature. The image ID after
// the header plays no part in the description, so it is not read.
void ProbeTarga(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 18);
    result.FormatName = "Truevision images";
    result.SetSize(header.U16LE(12), header.U16LE(14));
    result.DepthCode = LireEntete1::DepthCodeOfBits(header.U8(16), kPixelSizes);
}

void WriteTarga(TPicture& working, TStream& out, bool compressed, Prompts& prompts) {
    TMemoryStream packed;
    {
        GraphicReaders::TTargaGraphic targa;
        targa.Assign(&working.Bitmap());
        targa.SaveTarga(packed, compressed, prompts);
    }
    // The file gets the whole stream from its start, 1024 bytes at a time.
    packed.SetPosition(0);
    std::array<uint8_t, 1024> block;
    for (int64_t left = packed.Size(); left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size()));
        packed.ReadBuffer(block.data(), n);
        out.WriteBuffer(block.data(), n);
        left -= static_cast<int64_t>(n);
    }
}

void WriteTga(TPicture& working, TStream& out, const WriteOptions& options) {
    WriteTarga(working, out, false, *options.prompts);
}

void WriteTgaRle(TPicture& working, TStream& out, const WriteOptions& options) {
    WriteTarga(working, out, true, *options.prompts);
}

constexpr FormatExtension kExtensions[] = {
    {"vda", "Truevision images", 7, 1},
    {"tga", "Truevision images", 10, 4},
    {"icb", "Truevision images", 21, 13},
};
constexpr const char* kProbed[] = {"tga", "vst", "win", "vda", "icb"};
const OutputFormatRow kOutputs[] = {
    {OutputFormat::Tga, "tga", "Autres formats d'images", "TGA", ".tga", true, false, &WriteTga},
    {OutputFormat::TgaRle, "tga-rle", "Autres formats d'images", "TGA compressé", ".tga", true,
     false, &WriteTgaRle},
};

} // namespace

const FileFormat& TargaFormat() {
    static const FileFormat format{
        .id = "targa",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &GraphicReaders::TTargaGraphic::ClassInfo(); },
        .probe = ProbeTarga,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
