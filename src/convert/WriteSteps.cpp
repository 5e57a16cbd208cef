#include "convert/WriteSteps.h"

#include "convert/ColorStep.h"
#include "gif/GIFGraphic.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "photo/PhotoMetadata.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "readers/TargaGraphic.h"
#include "writers/JpegImage.h"
#include "writers/JpegSegments.h"
#include "writers/PcxWriter.h"
#include "writers/PngImage.h"
#include "writers/TiffWriter.h"
#include "writers/WebpImage.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vantile {

void WriteBmpStep(TPicture& working, TStream& out, const std::filesystem::path&,
                  const ConversionSettings&, Prompts&) {
    working.Bitmap().SaveToStream(out);
}

void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(TStream&)>& write) {
    WriteFileSafely(fileName, write);
}

namespace {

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

// The source's profile that the working pixels keep (--keep-profile), empty
// when they were converted or the source had none.
std::span<const uint8_t> KeptProfile(const TPicture& working, const ConversionSettings& settings) {
    if (!settings.KeepProfile || !working.Metadata())
        return {};
    return working.Metadata()->IccProfile;
}

// The segments a JPEG output carries for the metadata it keeps, in the order
// readers expect them: EXIF first, then XMP, then the Photoshop resources.
std::vector<TJpegSegment> MetadataSegments(const TPhotoMetadata* kept) {
    std::vector<TJpegSegment> segments;
    if (kept == nullptr)
        return segments;
    if (!kept->Exif.empty())
        segments.push_back({kJpegApp1, kept->Exif});
    if (!kept->Xmp.empty())
        segments.push_back({kJpegApp1, kept->Xmp});
    if (!kept->Iptc.empty())
        segments.push_back({kJpegApp13, kept->Iptc});
    return segments;
}

} // namespace

void WriteJpegStep(TPicture& working, TStream& out, const std::filesystem::path&,
                   const ConversionSettings& settings, Prompts&) {
    // Errors pass to the caller like every other step's, so a JPEG that could
    // not be written is never reported as converted.
    const TBitmap& image = working.Bitmap();
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(IsIndexed(image.PixelFormat()) ? TJPEGPixelFormat::jf8Bit
                                                       : TJPEGPixelFormat::jf24Bit);
    jpeg.SetCompressionQuality(settings.JpegQuality);
    const std::span<const uint8_t> profile = KeptProfile(working, settings);
    jpeg.SetEmbeddedProfile({profile.begin(), profile.end()});
    jpeg.Assign(image);
    jpeg.Compress();
    WriteJpegWithSegments(out, jpeg.Data(), MetadataSegments(working.Metadata().get()));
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
                   const ConversionSettings& settings, Prompts&) {
    // The TIFF writer reads a device-dependent copy of the picture.
    TBitmap copy;
    copy.SetWidth(working.Width());
    copy.SetHeight(working.Height());
    if (working.Graphic() != nullptr && !copy.Empty())
        copy.Canvas().Draw(0, 0, *working.Graphic());
    Bmp2Tiff::WriteTiffStream(out, copy, KeptProfile(working, settings));
}

void WritePcxStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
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
    // A PCX file that could not be made is an error, not a quiet success.
    TMemoryStream pcx;
    if (!PCX::EncodePcxFile(working, pcx))
        throw EWriteError(
            FormatMessage("PCX : Impossible d'écrire le fichier %s", fileName.filename().c_str()));
    out.WriteBuffer(pcx.Data().data(), pcx.Data().size());
}

void WritePngStep(TPicture& working, TStream& out, const std::filesystem::path&,
                  const ConversionSettings& settings, Prompts&) {
    WritePng(working.Bitmap(), out, settings.PngLevel);
}

void WriteWebpStep(TPicture& working, TStream& out, const std::filesystem::path&,
                   const ConversionSettings& settings, Prompts&) {
    WriteWebp(working.Bitmap(), out, {settings.WebpQuality, settings.WebpLossless});
}

} // namespace vantile
