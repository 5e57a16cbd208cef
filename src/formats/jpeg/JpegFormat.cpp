// The JPEG row of the format table: its probe, metadata reader and write step.
#include "formats/jpeg/JpegFormat.h"

#include "formats/FormatTable.h"
#include "formats/jpeg/JpegImage.h"
#include "formats/jpeg/JpegMetadata.h"
#include "formats/jpeg/JpegSegments.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "platform/Stream.h"

#include <vector>

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

// libjpeg reads the header from a copy of the whole file.
// A header libjpeg rejects raises its error ("Erreur JPEG #n"), which reaches
// the user. The depth is taken as 24-bit whatever the file holds.
void ProbeJpeg(THeaderReader& file, ProbeResult& result) {
    result.FormatName = "Image JPEG";
    result.DepthCode = 6;
    if (file.Size() == 0)
        return;
    const THeaderBytes bytes = file.Read(0, static_cast<size_t>(file.Size()));
    const JpegHeader header = ReadJpegHeader(bytes.Data(), bytes.Size());
    result.SetSize(header.width, header.height);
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

void WriteJpeg(TPicture& working, TStream& out, const WriteOptions& options) {
    // Errors pass to the caller like every other step's, so a JPEG that could
    // not be written is never reported as converted.
    const TBitmap& image = working.Bitmap();
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(IsIndexed(image.PixelFormat()) ? TJPEGPixelFormat::jf8Bit
                                                       : TJPEGPixelFormat::jf24Bit);
    jpeg.SetCompressionQuality(options.quality);
    jpeg.SetEmbeddedProfile({options.profile.begin(), options.profile.end()});
    jpeg.SetDotsPerInch(options.dpi);
    jpeg.SetProgressiveEncoding(options.progressive);
    jpeg.SetOptimizeCoding(options.optimize);
    jpeg.SetSubsampling(options.subsampling);
    jpeg.Assign(image);
    jpeg.Compress();
    WriteJpegWithSegments(out, jpeg.Data(), MetadataSegments(options.metadata));
}

constexpr FormatExtension kExtensions[] = {
    {"jpeg", "Fichier image JPEG", 4, 19},
    {"jpg", "Fichier image JPEG", 5, 18},
};
constexpr const char* kProbed[] = {"jpg"};
const OutputFormatRow kOutputs[] = {
    {.format = OutputFormat::Jpeg,
     .name = "jpg",
     .page = "Standards",
     .caption = "Compressé                      JPG",
     .extension = ".jpg",
     .colorStep = true,
     .carriesProfile = true,
     .write = &WriteJpeg,
     .keepsMetadata = true,
     .defaultQuality = 100},
};

} // namespace

const FileFormat& JpegFormat() {
    static const FileFormat format{
        .id = "jpeg",
        .extensions = kExtensions,
        .probed = kProbed,
        .kind = [](const FormatKinds&) { return &TJPEGImage::ClassInfo(); },
        .sniff = &StartsJpeg,
        .probe = ProbeJpeg,
        .readMetadata = &ReadJpegMetadata,
        .outputs = kOutputs,
    };
    return format;
}

} // namespace vantile
