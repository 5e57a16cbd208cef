// Colour profiles through LittleCMS: a photo's embedded ICC profile opened and
// its pixels converted to sRGB, CMYK inks and CIELab samples turned into sRGB.
// Every conversion uses the relative colorimetric intent, without black point
// compensation, so that a photo looks as it does in a colour-managed viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vantile {

class TBitmap;

enum class TColorSpace { Rgb, Gray, Cmyk, Lab, Other };

// The warnings of a profile set aside: the pixels stay as they are.
inline constexpr const char* kProfileUnreadable = "profil de couleur illisible : ignoré";
inline constexpr const char* kProfileMismatch =
    "profil de couleur %s ignoré : il ne correspond pas aux pixels de l'image";

// The profile's colour space as the warnings name it ("RVB", "CMJN", ...).
const char* ColorSpaceName(TColorSpace space);

// An ICC profile opened by LittleCMS; false when the bytes are no profile it
// can read.
class TIccProfile {
public:
    explicit TIccProfile(std::span<const uint8_t> bytes);
    // The CIELab space under the D50 white, which CIELab files are read in.
    static TIccProfile LabD50();
    ~TIccProfile();
    TIccProfile(TIccProfile&&) noexcept;
    TIccProfile& operator=(TIccProfile&&) noexcept;

    explicit operator bool() const { return handle_ != nullptr; }
    TColorSpace Space() const;
    void* Handle() const { return handle_.get(); }

private:
    explicit TIccProfile(void* handle) : handle_(handle) {}
    struct Close {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Close> handle_;
};

// 8-bit pixels in one layout turned into sRGB, blue-green-red order (the
// fourth byte of Bgra pixels kept). False when LittleCMS cannot make the
// conversion (a profile damaged inside, or of another colour space). Buffers
// may be the same when the layouts have the same size.
class TSrgbTransform {
public:
    enum class Input { Bgr, Bgra, Gray, Cmyk, Lab };

    TSrgbTransform() = default; // no conversion
    TSrgbTransform(const TIccProfile& source, Input input);
    ~TSrgbTransform();
    TSrgbTransform(TSrgbTransform&&) noexcept;
    TSrgbTransform& operator=(TSrgbTransform&&) noexcept;

    explicit operator bool() const { return handle_ != nullptr; }
    void Convert(const uint8_t* in, uint8_t* out, size_t pixels) const;

private:
    struct Delete {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Delete> handle_;
    size_t inBytes_ = 0, outBytes_ = 0; // of one pixel
};

// Whether the profile can describe the image's pixels: an RGB profile any
// image, a grey one an indexed image whose palette is all grey.
bool ProfileMatches(const TIccProfile& profile, const TBitmap& image);

// Converts the pixels to sRGB through the profile, which must match them:
// an indexed image's palette, or 24- and 32-bit pixels in place (other layouts
// become 24-bit first). False, the image untouched, when the conversion cannot
// be made.
bool ConvertToSrgb(TBitmap& image, const TIccProfile& profile);

// CMYK inks, 8 bits each with 0 for no ink, to blue, green and red: through a
// CMYK profile when one is given, by the plain formula otherwise (each colour
// (255 - ink) x (255 - black) / 255).
class TInkConverter {
public:
    // profile may be null; a profile LittleCMS cannot convert from leaves the
    // plain formula (ThroughProfile() says which).
    explicit TInkConverter(const TIccProfile* profile);
    bool ThroughProfile() const { return static_cast<bool>(transform_); }
    // The pixels whose four inks lie in cmyk and whose three bytes fit in bgr.
    void Convert(std::span<const uint8_t> cmyk, std::span<uint8_t> bgr) const;

private:
    TSrgbTransform transform_;
};

// CIELab samples in the ICC 8-bit encoding (L* 0..255 for 0..100, a* and b*
// offset by 128), three bytes a pixel, to blue, green and red in sRGB, read as
// D50 Lab. The buffers may be the same.
void LabToSrgb(const uint8_t* lab, uint8_t* bgr, size_t pixels);

} // namespace vantile
