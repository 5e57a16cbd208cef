// The colour step, the write steps of the formats other than BMP, and the
// load paths of GIF and JPEG sources.
#include "convert/ColourStep.h"
#include "convert/SourceLoading.h"
#include "convert/WriteSteps.h"

#include "gif/GIFGraphic.h"
#include "gif/reduce/ReductionSettings.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "readers/TargaGraphic.h"
#include "writers/Bmp2Tiff.h"
#include "writers/JpegImage.h"
#include "writers/PCX.h"

#include <algorithm>
#include <array>

namespace vantile {

namespace {

// The GIF output and the colour step always use an optimised 256-colour
// palette with Burkes error diffusion; every GIF image created after this
// takes these values.
void SetGifReductionSettings() {
    GIFImage::ReductionMethodSetting = GIFImage::ReductionMethod::ReduceOctree;
    GIFImage::DitherKindSetting = GIFImage::DitherKind::DitherBurkes;
    GIFImage::PaletteBitsSetting = 8;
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

} // namespace

void ReduceTo256Colours(TPicture& working) {
    SetGifReductionSettings();
    GIFImage::TGIFImage gif;
    gif.CopyFrom(working.Graphic());
    auto reduced = std::make_unique<TBitmap>();
    gif.CopyTo(*reduced);
    working.SetGraphic(std::move(reduced));
}

void WriteJpegStep(TPicture& working, TStream& out, const std::filesystem::path&,
                   const ConversionSettings& settings, Prompts&) {
    // Errors pass to the caller like every other step's, so a JPEG that could
    // not be written is never reported as converted.
    const TBitmap& image = working.Bitmap();
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(IsIndexed(image.PixelFormat()) ? TJPEGPixelFormat::jf8Bit
                                                       : TJPEGPixelFormat::jf24Bit);
    jpeg.SetCompressionQuality(settings.JpegQuality);
    jpeg.Assign(image);
    jpeg.SaveToStream(out);
}

void WriteGifStep(TPicture& working, TStream& out, const std::filesystem::path&,
                  const ConversionSettings&, Prompts&) {
    SetGifReductionSettings();
    GIFImage::TGIFImage gif;
    gif.CopyFrom(&working.Bitmap());
    gif.SaveToStream(out);
}

void WriteTgaStep(TPicture& working, TStream& out, const std::filesystem::path&,
                  const ConversionSettings&, Prompts& prompts) {
    WriteTarga(working, out, false, prompts);
}

void WriteTgaRleStep(TPicture& working, TStream& out, const std::filesystem::path&,
                     const ConversionSettings&, Prompts& prompts) {
    WriteTarga(working, out, true, prompts);
}

void WriteTiffStep(TPicture& working, TStream& out, const std::filesystem::path&,
                   const ConversionSettings&, Prompts&) {
    // The TIFF writer reads a device-dependent copy of the picture.
    TBitmap copy;
    copy.SetWidth(working.Width());
    copy.SetHeight(working.Height());
    if (working.Graphic() != nullptr && !copy.Empty())
        copy.Canvas().Draw(0, 0, *working.Graphic());
    Bmp2Tiff::WriteTiffStream(out, copy);
}

void WritePcxStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                  const ConversionSettings&, Prompts&) {
    ReduceTo256Colours(working);
    TBitmap& image = working.Bitmap();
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
    if (!PCX::EncodePcxFile(working, pcx))
        throw EWriteError(
            FormatMessage("PCX : Impossible d'écrire le fichier %s", fileName.filename().c_str()));
    out.WriteBuffer(pcx.Data().data(), pcx.Data().size());
}

void LoadGifSource(const std::filesystem::path& path, TPicture& preview) {
    GIFImage::TGIFImage gif;
    gif.LoadFromFile(path);
    auto image = std::make_unique<TBitmap>();
    gif.CopyTo(*image);
    preview.SetGraphic(std::move(image));
}

void LoadJpegSource(const std::filesystem::path& path, TPicture& preview) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    auto image = std::make_unique<TBitmap>();
    image->Assign(&jpeg);
    preview.SetGraphic(std::move(image));
}

} // namespace vantile
