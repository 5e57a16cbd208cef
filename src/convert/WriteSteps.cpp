#include "convert/WriteSteps.h"

#include "convert/ColorStep.h"
#include "gif/GIFGraphic.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "readers/TargaGraphic.h"
#include "writers/JpegImage.h"
#include "writers/PcxWriter.h"
#include "writers/TiffWriter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <system_error>
#include <unistd.h>

namespace vantile {

void WriteBmpStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings&, Prompts&) {
    working.Bitmap().SaveToFile(fileName);
}

namespace {

std::filesystem::path TemporaryNameFor(const std::filesystem::path& fileName) {
    static std::atomic<unsigned> counter{0};
    // Hidden, beside the final file (same filesystem, so the rename is atomic),
    // and unique per process and call so parallel conversions never share one.
    std::string name(1, '.');
    name.append(fileName.filename().string())
        .append(1, '.')
        .append(std::to_string(::getpid()))
        .append(1, '-')
        .append(std::to_string(counter++))
        .append(".part");
    return fileName.parent_path() / name;
}

} // namespace

void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(const std::filesystem::path&)>& write) {
    const std::filesystem::path temporary = TemporaryNameFor(fileName);
    try {
        write(temporary);
        std::error_code error;
        std::filesystem::rename(temporary, fileName, error);
        if (error)
            throw EFCreateError(FormatMessage(msg::CannotCreateFile, fileName.c_str()));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

namespace {

void WriteTarga(TPicture& working, const std::filesystem::path& fileName, bool compressed,
                Prompts& prompts) {
    TMemoryStream packed;
    {
        GraphicReaders::TTargaGraphic targa;
        targa.Assign(&working.Bitmap());
        targa.SaveTarga(packed, compressed, prompts);
    }
    // The file gets the whole stream from its start, 1024 bytes at a time.
    TFileStream file(fileName, FileMode::Create);
    packed.SetPosition(0);
    std::array<uint8_t, 1024> block;
    for (int64_t left = packed.Size(); left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size()));
        packed.ReadBuffer(block.data(), n);
        file.WriteBuffer(block.data(), n);
        left -= static_cast<int64_t>(n);
    }
    file.Close();
}

} // namespace

void WriteJpegStep(TPicture& working, const std::filesystem::path& fileName,
                   const ConversionSettings& settings, Prompts&) {
    // Errors pass to the caller like every other step's, so a JPEG that could
    // not be written is never reported as converted.
    const TBitmap& image = working.Bitmap();
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(IsIndexed(image.PixelFormat()) ? TJPEGPixelFormat::jf8Bit
                                                       : TJPEGPixelFormat::jf24Bit);
    jpeg.SetCompressionQuality(settings.JpegQuality);
    jpeg.Assign(image);
    jpeg.SaveToFile(fileName);
}

void WriteGifStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings&, Prompts&) {
    SetGifReductionSettings();
    GIFImage::TGIFImage gif;
    gif.CopyFrom(&working.Bitmap());
    gif.SaveToFile(fileName);
}

void WriteTgaStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings&, Prompts& prompts) {
    WriteTarga(working, fileName, false, prompts);
}

void WriteTgaRleStep(TPicture& working, const std::filesystem::path& fileName,
                     const ConversionSettings&, Prompts& prompts) {
    WriteTarga(working, fileName, true, prompts);
}

void WriteTiffStep(TPicture& working, const std::filesystem::path& fileName,
                   const ConversionSettings&, Prompts&) {
    // The TIFF writer reads a device-dependent copy of the picture.
    TBitmap copy;
    copy.SetWidth(working.Width());
    copy.SetHeight(working.Height());
    if (working.Graphic() != nullptr && !copy.Empty())
        copy.Canvas().Draw(0, 0, *working.Graphic());
    Bmp2Tiff::SaveTiffFile(fileName, copy);
}

void WritePcxStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings&, Prompts&) {
    ReduceTo256Colors(working);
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
    // A PCX file that could not be written is an error, not a quiet success.
    if (!PCX::SavePcxFile(working, fileName))
        throw EWriteError(
            FormatMessage("PCX : Impossible d'écrire le fichier %s", fileName.filename().c_str()));
}

} // namespace vantile
