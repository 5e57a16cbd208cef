// The JPEG image kind: compressed bytes and the raster image they decode to,
// coded by libjpeg-turbo.
#pragma once

#include "image/Bitmap.h"
#include "image/Graphic.h"
#include "platform/Errors.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantile {

// A fatal libjpeg error: "Erreur JPEG #n : text", n being libjpeg's message
// number and text its own words (left out when it gave none).
class EJPEG : public Exception {
public:
    explicit EJPEG(int code, const char* text = "");
    int Code() const { return code_; }

private:
    int code_;
};

// The warnings of a picture that decoded with damage.
inline constexpr const char* kJpegDataIncomplete = "données JPEG incomplètes";
inline constexpr const char* kJpegDataDamaged = "données JPEG endommagées";

enum class TJPEGPerformance { BestQuality, BestSpeed };
enum class TJPEGPixelFormat { jf24Bit = 0, jf8Bit = 1 };
enum class TJPEGScale { Full = 0, Half = 1, Quarter = 2, Eighth = 3 };

// Takes decoded rows one by one, for a caller that never holds the whole
// picture. Row and Filled run inside the decoder and must not throw.
class TJpegRowSink {
public:
    virtual ~TJpegRowSink() = default;
    // The decoded size, before the first row; may throw to refuse it.
    virtual void Begin(int width, int height) = 0;
    // Where row y goes: width pixels of blue, green, red.
    virtual uint8_t* Row(int y) noexcept = 0;
    virtual void Filled(int y) noexcept = 0;
};

// A side of the picture decoded at a scale: libjpeg rounds up.
int ScaledJpegSide(int side, TJPEGScale scale);

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    TJPEGImage(const TJPEGImage& other);
    ~TJPEGImage() override;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }

    int Width() const override;
    int Height() const override;
    // A JPEG's size is its picture's: "Impossible de modifier la taille d'une image JPEG".
    void SetWidth(int);
    void SetHeight(int);

    // Options. Those that change the decoded picture discard it.
    int CompressionQuality() const { return quality_; }
    // 1 to 100; anything else raises the range error.
    void SetCompressionQuality(int quality);
    bool Grayscale() const { return grayscale_; }
    void SetGrayscale(bool on);
    TJPEGPerformance Performance() const { return performance_; }
    void SetPerformance(TJPEGPerformance performance);
    TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TJPEGPixelFormat format);
    bool ProgressiveDisplay() const { return progressiveDisplay_; }
    void SetProgressiveDisplay(bool on) { progressiveDisplay_ = on; }
    bool ProgressiveEncoding() const { return progressiveEncoding_; }
    void SetProgressiveEncoding(bool on) { progressiveEncoding_ = on; }
    TJPEGScale Scale() const { return scale_; }
    void SetScale(TJPEGScale scale);
    bool Smoothing() const { return smoothing_; }
    void SetSmoothing(bool on);
    // A CMYK or YCCK picture's inks become colours through the file's own
    // CMYK profile when this is on (the default), by the plain formula when it
    // is off or the profile cannot serve (a warning then says why). Such a
    // picture decodes to 24 bits whatever the pixel format and greyscale say.
    bool ColorManagement() const { return colorManagement_; }
    void SetColorManagement(bool on);
    // The ICC profile embedded whole in the files compressed from now on.
    void SetEmbeddedProfile(std::vector<uint8_t> profile);
    // The density the JFIF header of the files compressed from now on states,
    // in dots per inch (at most 65535); 0 for libjpeg's own, no unit.
    void SetDotsPerInch(int dpi) { dotsPerInch_ = dpi; }
    // Optimised Huffman tables, and the chroma's sampling (420, 422 or 444),
    // for the next Compress.
    void SetOptimizeCoding(bool on) { optimizeCoding_ = on; }
    void SetSubsampling(int subsampling) { subsampling_ = subsampling; }

    // From the header of the bytes held.
    bool GrayscaleFile() const { return grayscaleFile_; }
    bool ProgressiveFile() const { return progressiveFile_; }
    bool CmykFile() const { return cmykFile_; }

    // Takes a copy of the raster image and forgets the compressed bytes.
    void Assign(const TBitmap& bitmap);
    // The decoded raster image, decoded on first use.
    const TBitmap& Bitmap() const;
    // The decoded raster image, taken out (decoded now when it is not yet).
    TBitmap TakeBitmap();
    // True when the bytes decode to 24-bit colour rows as they are: neither
    // greyscale nor CMYK, nor a palette, nor a progressive display.
    bool DecodesToColorRows() const;
    // Decodes the bytes into sink, top row first, with the pixels Bitmap()
    // would hold (the scale applied); only when DecodesToColorRows().
    void DecodeRows(TJpegRowSink& sink) const;
    // Compresses the held raster image now (nothing when there is none).
    void Compress();
    std::span<const uint8_t> Data() const { return data_; }

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    void AssignTo(TBitmap& target) const override;

private:
    void Decode() const;
    struct BitmapSink;
    void RunDecoder(BitmapSink& sink) const;
    void Discard() const { bitmap_.reset(); }

    int quality_ = 90;
    bool grayscale_ = false;
    TJPEGPerformance performance_ = TJPEGPerformance::BestQuality;
    TJPEGPixelFormat pixelFormat_;
    bool progressiveDisplay_ = false;
    bool progressiveEncoding_ = false;
    TJPEGScale scale_ = TJPEGScale::Full;
    bool smoothing_ = true;
    bool colorManagement_ = true;
    std::vector<uint8_t> embeddedProfile_;
    int dotsPerInch_ = 0;
    bool optimizeCoding_ = false;
    int subsampling_ = 420;

    // A large file's bytes are kept like pixels: not zeroed before they are
    // read, and their memory is used again for the next file.
    TPixelBytes data_;
    int width_ = 0, height_ = 0;
    bool grayscaleFile_ = false, progressiveFile_ = false, cmykFile_ = false;
    mutable std::unique_ptr<TBitmap> bitmap_;
};

struct JpegHeader {
    int width = 0, height = 0;
    int components = 0;
    bool grayscale = false, progressive = false;
    bool cmyk = false; // CMYK or YCCK inks
};

// Reads only the header of JPEG bytes; raises EJPEG when it cannot.
JpegHeader ReadJpegHeader(const uint8_t* data, size_t size);

// Bits per pixel of this program's display, which sets the initial decoding depth.
inline constexpr int kDisplayBitsPerPixel = 24;

} // namespace vantile
