/*
 * Holds a JPEG picture in two forms, the compressed bytes in data_ and the raster in bitmap_, and
 * makes one from the other when it is asked for. Loading parses just the header and keeps the
 * bytes; the first call that needs pixels decodes them, and saving compresses an assigned raster
 * that has no bytes yet. Decoding goes through jpegcodec::Decode, which calls back into
 * BitmapSink, and that fills either a TBitmap or a caller's row sink. Codes and exceptions stored
 * on the way are turned into C++ exceptions once the codec has returned.
 */
#include "formats/jpeg/JpegImage.h"

#include "colour/ColorProfile.h"
#include "formats/jpeg/JpegCodec.h"
#include "formats/jpeg/JpegMetadata.h"
#include "image/Canvas.h"
#include "platform/CheckedMath.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace vantile {

// The text may be empty but not null, since its first character is read to choose between the two
// messages.
EJPEG::EJPEG(int code, const char* text)
    : Exception(*text ? FormatMessage("Erreur JPEG #%d : %s", code, text)
                      : FormatMessage("Erreur JPEG #%d", code)),
      code_(code) {}

namespace {

[[noreturn]] void ThrowCannotResize() {
    throw EInvalidGraphicOperation("Impossible de modifier la taille d'une image JPEG");
}

} // namespace

// Builds the raster image as libjpeg reports its size (or hands the rows to a
// row sink), catching every C++ failure here so none crosses libjpeg's C frames.
struct TJPEGImage::BitmapSink {
    TBitmap bitmap;
    // When set, the rows go to this sink and bitmap stays empty. It is borrowed and must outlive
    // the decoding.
    TJpegRowSink* rows = nullptr;
    // Size of the compressed file, which Accept weighs against the dimensions the header declares.
    int64_t dataBytes = 0;
    // Set when Accept or Begin returns false; RunDecoder rethrows it after the codec has cleaned
    // up.
    std::exception_ptr error;
    const TInkConverter* inks = nullptr;
    std::vector<uint8_t> inkRow; // a CMYK row before it becomes colours

    static bool Accept(void* self, int width, int height, long long bestUnpacked,
                       long long bestPacked) {
        try {
            TBitmap::CheckGridSize(width, height);
            // Refuses a header whose size the file could not fill even at the best packing. With
            // 4:2:0 sampling the codec passes 512 x 2 x 2 = 2048 and 4 + 1 + 1 = 6, so 6 bytes of
            // data can stand for at most 2048 pixels. Arithmetic coding passes 0 and skips this
            // check.
            if (bestPacked > 0)
                TBitmap::CheckGridFitsData(width, height, 8,
                                           static_cast<BitmapSink*>(self)->dataBytes,
                                           {bestUnpacked, bestPacked});
            return true;
        } catch (...) {
            static_cast<BitmapSink*>(self)->error = std::current_exception();
            return false;
        }
    }

    static bool Begin(void* self, int width, int height, int components, int colors,
                      const uint8_t* const* colormap) {
        auto* sink = static_cast<BitmapSink*>(self);
        try {
            // Accept saw the size in the header; this is the output size, after scaling.
            TBitmap::CheckGridSize(width, height);
            if (sink->rows != nullptr) {
                sink->rows->Begin(width, height);
                return true;
            }
            TBitmap image;
            image.SetPixelFormat(colormap ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
            image.SetSizeUnfilled(width, height); // libjpeg writes every row
            // Four components mean inks, which do not fit a 24-bit row. From here on a non-empty
            // inkRow is what tells Row and Filled to take the detour through it.
            if (components == 4)
                sink->inkRow.assign(static_cast<size_t>(width) * 4, 0);
            if (colormap) {
                std::vector<TRGB> palette(static_cast<size_t>(colors));
                // libjpeg's colour map is stored by component, then by colour. A grey map has just
                // one component, so its value is repeated for red, green and blue.
                for (int i = 0; i < colors; ++i)
                    palette[static_cast<size_t>(i)] =
                        components == 1 ? TRGB{colormap[0][i], colormap[0][i], colormap[0][i]}
                                        : TRGB{colormap[0][i], colormap[1][i], colormap[2][i]};
                image.SetPalette(std::move(palette));
            }
            sink->bitmap = std::move(image);
            return true;
        } catch (...) {
            sink->error = std::current_exception();
            return false;
        }
    }
    // An ordinary row is decoded straight into the bitmap's memory. Ink rows all share one buffer,
    // so each has to be converted by Filled before the next row is read, which is the order
    // ReadRow keeps.
    static uint8_t* Row(void* self, int y) {
        auto* sink = static_cast<BitmapSink*>(self);
        if (sink->rows != nullptr)
            return sink->rows->Row(y);
        return sink->inkRow.empty() ? sink->bitmap.ScanLine(y) : sink->inkRow.data();
    }
    static void Filled(void* self, int y) {
        auto* sink = static_cast<BitmapSink*>(self);
        if (sink->rows != nullptr)
            sink->rows->Filled(y);
        else if (!sink->inkRow.empty())
            sink->inks->Convert(
                sink->inkRow,
                std::span(sink->bitmap.ScanLine(y), static_cast<size_t>(sink->bitmap.Width()) * 3));
    }
};

namespace {

// How a CMYK picture's inks become colours: through the file's profile when
// colour management is on and LittleCMS can convert from it.
TInkConverter InkConverterFor(std::span<const uint8_t> data, bool colorManagement) {
    // A converter built on a null profile is the fallback here, used without a warning when colour
    // management is off or the file embeds no profile.
    if (!colorManagement)
        return TInkConverter(nullptr);
    TSpanStream stream(data);
    const std::vector<uint8_t> bytes = ReadJpegMetadata(stream).IccProfile;
    if (bytes.empty())
        return TInkConverter(nullptr);
    const TIccProfile profile(bytes);
    TInkConverter converter(&profile);
    // A readable profile for another colour space gets the mismatch warning; any other profile the
    // converter could not use is reported as unreadable. Neither stops the decoding.
    if (profile && profile.Space() != TColorSpace::Cmyk)
        ReportWarning(FormatMessage(kProfileMismatch, ColorSpaceName(profile.Space())));
    else if (!converter.ThroughProfile())
        ReportWarning(kProfileUnreadable);
    return converter;
}

void ThrowIfFailed(int code, const jpegcodec::Report& report) {
    if (code != 0)
        throw EJPEG(code, report.fatalText);
}

} // namespace

TJPEGImage::TJPEGImage()
    : pixelFormat_(kDisplayBitsPerPixel <= 8 ? TJPEGPixelFormat::jf8Bit
                                             : TJPEGPixelFormat::jf24Bit) {}

// The raster is copied deeply, so the two images share no pixels. A member added to the class has
// to be added to this list too, or copies and Clone() will lose its value.
TJPEGImage::TJPEGImage(const TJPEGImage& other)
    : TGraphic(other), quality_(other.quality_), grayscale_(other.grayscale_),
      performance_(other.performance_), pixelFormat_(other.pixelFormat_),
      progressiveDisplay_(other.progressiveDisplay_),
      progressiveEncoding_(other.progressiveEncoding_), scale_(other.scale_),
      smoothing_(other.smoothing_), colorManagement_(other.colorManagement_),
      embeddedProfile_(other.embeddedProfile_), dotsPerInch_(other.dotsPerInch_),
      optimizeCoding_(other.optimizeCoding_), subsampling_(other.subsampling_), data_(other.data_),
      width_(other.width_), height_(other.height_), grayscaleFile_(other.grayscaleFile_),
      progressiveFile_(other.progressiveFile_), cmykFile_(other.cmykFile_),
      bitmap_(other.bitmap_ ? std::make_unique<TBitmap>(*other.bitmap_) : nullptr) {}

TJPEGImage::~TJPEGImage() = default;

const TGraphicClass& TJPEGImage::ClassInfo() {
    static const TGraphicClass info{"TJPEGImage", [] { return std::make_unique<TJPEGImage>(); }};
    return info;
}

// While there are compressed bytes this is the full size from the header, whatever the scale: a
// 1000-pixel-wide file at half scale answers 1000 here, though Bitmap() is 500 wide.
int TJPEGImage::Width() const {
    if (!data_.empty() || !bitmap_)
        return width_;
    return bitmap_->Width();
}

int TJPEGImage::Height() const {
    if (!data_.empty() || !bitmap_)
        return height_;
    return bitmap_->Height();
}

void TJPEGImage::SetWidth(int) {
    ThrowCannotResize();
}
void TJPEGImage::SetHeight(int) {
    ThrowCannotResize();
}

// Used by the next Compress(); bytes already in data_ stay as they are.
void TJPEGImage::SetCompressionQuality(int quality) {
    if (quality < 1 || quality > 100)
        ThrowRangeError();
    quality_ = quality;
}

// Options that change what decoding gives drop the decoded picture, when the
// bytes are there to decode it again.
#define VANTILE_DECODING_OPTION(member, value)                                                     \
    if (member != value) {                                                                         \
        member = value;                                                                            \
        if (!data_.empty())                                                                        \
            Discard();                                                                             \
    }

// Setting the value already held does nothing. Without compressed bytes the raster is the sole
// copy of the picture and is kept, so the grey setting then takes effect in Compress(), which
// passes it to the encoder. The setters below follow the same pattern.
void TJPEGImage::SetGrayscale(bool on) {
    VANTILE_DECODING_OPTION(grayscale_, on)
}
void TJPEGImage::SetPerformance(TJPEGPerformance p) {
    VANTILE_DECODING_OPTION(performance_, p)
}
void TJPEGImage::SetPixelFormat(TJPEGPixelFormat f) {
    VANTILE_DECODING_OPTION(pixelFormat_, f)
}
void TJPEGImage::SetScale(TJPEGScale scale) {
    VANTILE_DECODING_OPTION(scale_, scale)
}
void TJPEGImage::SetSmoothing(bool on) {
    VANTILE_DECODING_OPTION(smoothing_, on)
}
void TJPEGImage::SetColorManagement(bool on) {
    VANTILE_DECODING_OPTION(colorManagement_, on)
}

#undef VANTILE_DECODING_OPTION

void TJPEGImage::SetEmbeddedProfile(std::vector<uint8_t> profile) {
    embeddedProfile_ = std::move(profile);
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
    // Copied before anything is changed: a failed copy leaves the image as it was, and the
    // argument may be this image's own Bitmap().
    auto copy = std::make_unique<TBitmap>(bitmap);
    data_.clear();
    width_ = copy->Width();
    height_ = copy->Height();
    grayscaleFile_ = progressiveFile_ = cmykFile_ = false;
    bitmap_ = std::move(copy);
}

// Decodes on first use and keeps the result. The reference lasts until the raster is replaced or
// dropped, for instance by Assign, LoadFromStream, TakeBitmap or a changed decoding option.
const TBitmap& TJPEGImage::Bitmap() const {
    if (!bitmap_)
        Decode();
    return *bitmap_;
}

void TJPEGImage::Decode() const {
    if (data_.empty()) {
        bitmap_ = std::make_unique<TBitmap>();
        return;
    }
    // The sink keeps just a pointer to the converter, so the converter must live until RunDecoder
    // returns.
    const TInkConverter inks =
        cmykFile_ ? InkConverterFor(data_, colorManagement_) : TInkConverter(nullptr);
    BitmapSink sink;
    sink.inks = &inks;
    RunDecoder(sink);
    // Reached only if decoding succeeded; after an exception bitmap_ is still empty and the next
    // call tries again.
    bitmap_ = std::make_unique<TBitmap>(std::move(sink.bitmap));
}

void TJPEGImage::RunDecoder(BitmapSink& sink) const {
    jpegcodec::DecodeOptions options{};
    // The scale's value is an exponent: 0, 1, 2 and 3 give denominators 1, 2, 4 and 8.
    options.scaleDenominator = 1 << static_cast<int>(scale_);
    options.smoothing = smoothing_;
    options.grayscaleOutput = grayscale_;
    options.quantize = pixelFormat_ == TJPEGPixelFormat::jf8Bit;
    options.fast = performance_ == TJPEGPerformance::BestSpeed;
    options.buffered = progressiveDisplay_;
    // A multi-scan file keeps about two bytes per pixel and component; allow
    // four full-size components of the largest picture we accept.
    options.maxMemory =
        static_cast<long>(std::clamp(TBitmap::MaxPixels(), int64_t{8} << 20, int64_t{1} << 40) * 8);
    sink.dataBytes = static_cast<int64_t>(data_.size());
    jpegcodec::DecodeSink callbacks{&BitmapSink::Accept, &BitmapSink::Begin, &BitmapSink::Row,
                                    &BitmapSink::Filled, &sink};
    jpegcodec::Report report;
    const int code = jpegcodec::Decode(data_.data(), data_.size(), &options, &callbacks, &report);
    // Must come before the code is checked. A refusal by the sink returns -1 with no libjpeg text,
    // and ThrowIfFailed would hide the real cause behind a bare "Erreur JPEG #-1".
    if (sink.error)
        std::rethrow_exception(sink.error);
    ThrowIfFailed(code, report);
    // libjpeg fills what the data does not reach with grey: say so.
    if (report.dataEndedEarly)
        ReportWarning(kJpegDataIncomplete);
    if (report.dataDamaged)
        ReportWarning(kJpegDataDamaged);
}

// Moves the raster out without a copy. If compressed bytes remain, the size stays and a later
// Bitmap() decodes again.
TBitmap TJPEGImage::TakeBitmap() {
    if (!bitmap_)
        Decode();
    TBitmap taken(std::move(*bitmap_));
    bitmap_.reset();
    if (data_.empty()) { // nothing to decode it from again: the size goes with it
        width_ = height_ = 0;
    }
    return taken;
}

// True when decoding gives each row once, as 24-bit colours. Grey output and 8-bit output come
// with a palette, inks have four components, and progressive display can deliver the same row once
// per scan; a row sink is prepared for none of these.
bool TJPEGImage::DecodesToColorRows() const {
    return !data_.empty() && !grayscaleFile_ && !cmykFile_ && !grayscale_ &&
           pixelFormat_ == TJPEGPixelFormat::jf24Bit && !progressiveDisplay_;
}

void TJPEGImage::DecodeRows(TJpegRowSink& rows) const {
    if (!DecodesToColorRows())
        throw EInvalidGraphicOperation(msg::InvalidPixelFormat);
    BitmapSink sink;
    sink.rows = &rows;
    RunDecoder(sink);
}

// Rounds up, as libjpeg does for its scaled output: 1001 at one eighth is (1001 + 7) / 8 = 126.
// The 64-bit sum cannot overflow for a side near the int limit.
int ScaledJpegSide(int side, TJPEGScale scale) {
    const int64_t denominator = int64_t{1} << static_cast<int>(scale);
    return static_cast<int>((side + denominator - 1) / denominator);
}

// Works from bitmap_, so a raster has to be there first; without one, or with an empty one, data_
// ends up empty. The raster is kept beside the new bytes.
void TJPEGImage::Compress() {
    if (!bitmap_ || bitmap_->Empty()) {
        data_.clear();
        return;
    }
    // The pixels come from the raster image as it is when its rows are 24-bit
    // colours already, else from a 24-bit copy of it.
    TBitmap widened;
    const bool asItIs =
        bitmap_->BitsPerPixel() == 24 && bitmap_->PixelFormat() != TPixelFormat::pfCustom;
    if (!asItIs) {
        widened = *bitmap_;
        widened.SetPixelFormat(TPixelFormat::pf24bit);
    }
    const TBitmap& source = asItIs ? *bitmap_ : widened;
    // Pointers into source's own memory, top row first; source must not change or go away before
    // Encode returns.
    std::vector<const uint8_t*> rows(static_cast<size_t>(source.Height()));
    for (int y = 0; y < source.Height(); ++y)
        rows[static_cast<size_t>(y)] = source.ScanLine(y);
    // Filled by position, so the order here must follow the fields of EncodeInput.
    const jpegcodec::EncodeInput input{source.Width(),
                                       source.Height(),
                                       rows.data(),
                                       quality_,
                                       grayscale_,
                                       progressiveEncoding_,
                                       embeddedProfile_.data(),
                                       embeddedProfile_.size(),
                                       dotsPerInch_,
                                       optimizeCoding_,
                                       subsampling_};
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpegcodec::Report report;
    const int code = jpegcodec::Encode(&input, &output, &size, &report);
    // Encode has already freed its buffer when it reports a failure, so throwing before ownership
    // is taken leaks nothing.
    ThrowIfFailed(code, report);
    // The buffer comes from malloc, hence std::free. Owning it before the copy releases it even if
    // assign throws.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(output, &std::free);
    data_.assign(output, output + size);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    const int64_t size = stream.Remaining();
    TPixelBytes bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
    stream.ReadBuffer(bytes.data(), bytes.size());
    // The header is parsed before any member changes, so a file libjpeg rejects leaves the
    // previous picture intact.
    const JpegHeader header = ReadJpegHeader(bytes.data(), bytes.size());
    data_ = std::move(bytes);
    width_ = header.width;
    height_ = header.height;
    grayscaleFile_ = header.grayscale;
    progressiveFile_ = header.progressive;
    cmykFile_ = header.cmyk;
    bitmap_.reset();
}

// Existing bytes are written unchanged, which saves a loaded file without a second lossy
// compression. New encoding settings therefore need a Compress() to show in the output.
void TJPEGImage::SaveToStream(TStream& stream) const {
    if (data_.empty() && bitmap_)
        const_cast<TJPEGImage*>(this)->Compress();
    stream.WriteBuffer(data_.data(), data_.size());
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) const {
    const TBitmap& picture = Bitmap();
    if (!picture.Empty())
        canvas.StretchBitmap(rect, picture);
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::AssignTo(TBitmap& target) const {
    target = Bitmap();
}

JpegHeader ReadJpegHeader(const uint8_t* data, size_t size) {
    jpegcodec::HeaderInfo info{};
    jpegcodec::Report report;
    // The report is passed by reference and read inside ThrowIfFailed, after ReadHeader has filled
    // it, whichever argument is evaluated first.
    ThrowIfFailed(jpegcodec::ReadHeader(data, size, &info, &report), report);
    return JpegHeader{info.width,     info.height,      info.components,
                      info.grayscale, info.progressive, info.inks};
}

} // namespace vantile
