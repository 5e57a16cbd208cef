/*
 * Converts pixels and palettes to sRGB through LittleCMS. A profile handle feeds a transform built
 * for one input layout, and the image, ink and Lab conversions run their pixels through such a
 * transform. A profile or transform that could not be made holds a null handle, which callers test
 * before converting. Output is in blue, green, red order, with alpha kept for 32-bit images.
 */
#include "colour/ColorProfile.h"

#include "colour/SampleConverters.h"
#include "image/Bitmap.h"
#include "platform/CheckedMath.h"

#include <lcms2.h>

#include <algorithm>
#include <vector>

namespace vantile {

namespace {

cmsUInt32Number FormatOf(TSrgbTransform::Input input) {
    switch (input) {
    case TSrgbTransform::Input::Bgr:
        return TYPE_BGR_8;
    case TSrgbTransform::Input::Bgra:
        return TYPE_BGRA_8;
    case TSrgbTransform::Input::Gray:
        return TYPE_GRAY_8;
    case TSrgbTransform::Input::Cmyk:
        return TYPE_CMYK_8;
    case TSrgbTransform::Input::Lab:
        return TYPE_Lab_8;
    }
    return TYPE_BGR_8;
}

// True for an empty palette as well, since no entry breaks the rule.
bool AllGrey(const std::vector<TRGB>& palette) {
    return std::all_of(palette.begin(), palette.end(),
                       [](const TRGB& c) { return c.r == c.g && c.g == c.b; });
}

// Treats the palette as a row of pixels, one per entry, and leaves the pixel indices alone.
// Returns false before touching the image if no transform can be made.
bool ConvertPalette(TBitmap& image, const TIccProfile& profile) {
    const bool grey = profile.Space() == TColorSpace::Gray;
    const TSrgbTransform transform(profile,
                                   grey ? TSrgbTransform::Input::Gray : TSrgbTransform::Input::Bgr);
    if (!transform)
        return false;
    std::vector<TRGB> palette = image.Palette();
    std::vector<uint8_t> in, out(3 * palette.size());
    for (const TRGB& c : palette) {
        if (grey) {
            // One channel is enough: ProfileMatches accepts a grey profile only when the three are
            // equal.
            in.push_back(c.g);
        } else {
            in.push_back(c.b);
            in.push_back(c.g);
            in.push_back(c.r);
        }
    }
    transform.Convert(in.data(), out.data(), palette.size());
    // The output is blue first, so entry 1 takes its red from out[5], green from out[4] and blue
    // from out[3].
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = TRGB{out[3 * i + 2], out[3 * i + 1], out[3 * i]};
    image.SetPalette(std::move(palette));
    return true;
}

} // namespace

const char* ColorSpaceName(TColorSpace space) {
    switch (space) {
    case TColorSpace::Rgb:
        return "RVB";
    case TColorSpace::Gray:
        return "en niveaux de gris";
    case TColorSpace::Cmyk:
        return "CMJN";
    case TColorSpace::Lab:
        return "L*a*b*";
    case TColorSpace::Other:
        break;
    }
    return "d'un autre espace de couleurs";
}

// Empty input gives a null handle without calling LittleCMS, and Space() then reports Other.
TIccProfile::TIccProfile(std::span<const uint8_t> bytes)
    : handle_(bytes.empty() ? nullptr
                            : cmsOpenProfileFromMem(bytes.data(),
                                                    static_cast<cmsUInt32Number>(bytes.size()))) {}

TIccProfile TIccProfile::LabD50() {
    return TIccProfile(cmsCreateLab4Profile(nullptr));
}

TIccProfile::~TIccProfile() = default;
TIccProfile::TIccProfile(TIccProfile&&) noexcept = default;
TIccProfile& TIccProfile::operator=(TIccProfile&&) noexcept = default;

void TIccProfile::Close::operator()(void* handle) const {
    cmsCloseProfile(handle);
}

TColorSpace TIccProfile::Space() const {
    if (!handle_)
        return TColorSpace::Other;
    switch (cmsGetColorSpace(handle_.get())) {
    case cmsSigRgbData:
        return TColorSpace::Rgb;
    case cmsSigGrayData:
        return TColorSpace::Gray;
    case cmsSigCmykData:
        return TColorSpace::Cmyk;
    case cmsSigLabData:
        return TColorSpace::Lab;
    default:
        return TColorSpace::Other;
    }
}

// Leaves handle_ null when the source is empty or LittleCMS refuses the pair, for instance when
// the input layout does not fit the profile's colour space.
TSrgbTransform::TSrgbTransform(const TIccProfile& source, Input input) {
    if (!source)
        return;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb == nullptr)
        return;
    const bool alpha = input == Input::Bgra;
    // Must agree with FormatOf and the output format below, because Convert steps its pointers by
    // these sizes.
    inBytes_ = input == Input::Gray ? 1 : input == Input::Bgra || input == Input::Cmyk ? 4 : 3;
    outBytes_ = alpha ? 4 : 3;
    // Without cmsFLAGS_COPY_ALPHA LittleCMS would leave the output's alpha bytes unwritten.
    handle_.reset(cmsCreateTransform(source.Handle(), FormatOf(input), srgb,
                                     alpha ? TYPE_BGRA_8 : TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC,
                                     alpha ? cmsFLAGS_COPY_ALPHA : 0));
    // A finished transform no longer needs its profiles, so this one can be closed at once.
    cmsCloseProfile(srgb);
}

TSrgbTransform::~TSrgbTransform() = default;
TSrgbTransform::TSrgbTransform(TSrgbTransform&&) noexcept = default;
TSrgbTransform& TSrgbTransform::operator=(TSrgbTransform&&) noexcept = default;

void TSrgbTransform::Delete::operator()(void* handle) const {
    cmsDeleteTransform(handle);
}

void TSrgbTransform::Convert(const uint8_t* in, uint8_t* out, size_t pixels) const {
    // LittleCMS counts pixels in 32 bits.
    constexpr size_t kMost = size_t{1} << 30;
    // Works in blocks of at most 2^30 pixels: 2.5 * 2^30 pixels take two full blocks and one of
    // 2^29.
    for (size_t done = 0; done < pixels;) {
        const size_t n = std::min(pixels - done, kMost);
        cmsDoTransform(handle_.get(), in + done * inBytes_, out + done * outBytes_,
                       static_cast<cmsUInt32Number>(n));
        done += n;
    }
}

bool ProfileMatches(const TIccProfile& profile, const TBitmap& image) {
    switch (profile.Space()) {
    case TColorSpace::Rgb:
        return true;
    case TColorSpace::Gray:
        return IsIndexed(image.PixelFormat()) && AllGrey(image.Palette());
    default:
        return false;
    }
}

// Returns false with the image unchanged when the profile does not suit it; indexed images have
// only their palette converted.
bool ConvertToSrgb(TBitmap& image, const TIccProfile& profile) {
    if (IsIndexed(image.PixelFormat()))
        return ConvertPalette(image, profile);
    if (profile.Space() != TColorSpace::Rgb)
        return false;
    const bool alpha = image.PixelFormat() == TPixelFormat::pf32bit;
    const TSrgbTransform transform(profile, alpha ? TSrgbTransform::Input::Bgra
                                                  : TSrgbTransform::Input::Bgr);
    if (!transform)
        return false;
    // The transform reads three bytes a pixel here, so other depths are widened first.
    if (!alpha && BitsPerPixelOf(image.PixelFormat()) != 24)
        image.SetPixelFormat(TPixelFormat::pf24bit);
    // Input and output pixels have the same size, so each row can be converted in place.
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.ScanLine(y);
        transform.Convert(row, row, static_cast<size_t>(image.Width()));
    }
    return true;
}

// With no profile, or one that is not CMYK, transform_ stays empty and Convert falls back on
// CmykToBgr.
TInkConverter::TInkConverter(const TIccProfile* profile) {
    if (profile != nullptr && profile->Space() == TColorSpace::Cmyk)
        transform_ = TSrgbTransform(*profile, TSrgbTransform::Input::Cmyk);
}

void TInkConverter::Convert(std::span<const uint8_t> cmyk, std::span<uint8_t> bgr) const {
    // Counts only whole pixels that fit both buffers: 10 ink bytes and 9 output bytes give min(2,
    // 3) = 2 pixels, and the fallback is then passed 8 samples.
    const size_t pixels = std::min(cmyk.size() / 4, bgr.size() / 3);
    if (transform_)
        transform_.Convert(cmyk.data(), bgr.data(), pixels);
    else
        GraphicReaders::CmykToBgr(cmyk, bgr, 8, CheckedCast<int>(4 * pixels));
}

void LabToSrgb(const uint8_t* lab, uint8_t* bgr, size_t pixels) {
    // Made once and only read after: LittleCMS lets threads share a transform.
    static const TSrgbTransform transform(TIccProfile::LabD50(), TSrgbTransform::Input::Lab);
    transform.Convert(lab, bgr, pixels);
}

} // namespace vantile
