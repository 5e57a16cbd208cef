/*
 * Decodes the primary picture of a HEIF or AVIF file into a bitmap, and reads its size, opacity
 * and colour profile without decoding. Loading, profile and outline each read the rest of the
 * stream into a vector and open it through OpenPrimary. The library parses those bytes in place,
 * so the vector is declared first and outlives the context. Loading and outline also pass the same
 * bytes to CheckHeifCodedSizes, which loading must do before it decodes. StartsHeif stands apart:
 * it looks at twelve bytes and restores the position.
 */
#include "formats/heif/HeifGraphic.h"

#include "formats/heif/HeifBoxes.h"

#include "platform/Errors.h"
#include "platform/Stream.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

namespace vantile {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;

// The message goes to a %s, so a null one is replaced by an empty string.
void Check(const heif_error& error) {
    if (error.code != heif_error_Ok)
        throw EInvalidGraphic(FormatMessage(kHeifInvalid, error.message ? error.message : ""));
}

// The file's context over bytes that must outlive it, and its primary picture.
struct Primary {
    // Declared before the handle so that it is destroyed after it: the handle is released while
    // its context still exists.
    Context context;
    Handle handle;
};

// The side limit is the smaller of MaxPixels and 65535, plus one: a MaxPixels of 1000 gives 1001,
// and one of 100 million gives 65536. The minimum is taken in 64 bits, so the cast to int cannot
// overflow.
Primary OpenPrimary(const std::vector<uint8_t>& file) {
    Primary p;
    p.context.reset(heif_context_alloc());
    if (!p.context)
        throw EOutOfMemory(msg::OutOfMemory);
    // The library's own bound on each side: AV1's largest frame side, lowered
    // when our pixel limit is so small that no side could reach it.
    heif_context_set_maximum_image_size_limit(
        p.context.get(),
        static_cast<int>(std::min<int64_t>(TBitmap::MaxPixels(), (1 << 16) - 1) + 1));
    Check(heif_context_read_from_memory_without_copy(p.context.get(), file.data(), file.size(),
                                                     nullptr));
    // Received through a raw pointer, as the C call needs, and owned only after Check has passed.
    // If Check throws, p still frees the context.
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(p.context.get(), &handle));
    p.handle.reset(handle);
    return p;
}

} // namespace

const TGraphicClass& THEIFGraphic::ClassInfo() {
    static const TGraphicClass info{"THEIFGraphic",
                                    [] { return std::make_unique<THEIFGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> THEIFGraphic::Clone() const {
    return std::make_unique<THEIFGraphic>(*this);
}

// All the work is done on local objects, and TakePixels comes last, so a file that fails part way
// leaves the picture already held here as it was.
void THEIFGraphic::LoadFromStream(TStream& stream) {
    const std::vector<uint8_t> file = ReadRemaining(stream);
    const Primary primary = OpenPrimary(file);
    // The size after rotation, checked before the picture is decoded.
    CheckGridSize(heif_image_handle_get_width(primary.handle.get()),
                  heif_image_handle_get_height(primary.handle.get()));
    // libheif allocates the frame the codec stream or the grid states, which
    // a hostile file makes far larger than the size above.
    CheckHeifCodedSizes(file);
    // This one flag picks the layout asked of the library, the pixel format of the bitmap and the
    // bytes per pixel, so the three stay in step.
    const bool alpha = heif_image_handle_has_alpha_channel(primary.handle.get()) != 0;
    heif_image* decoded = nullptr;
    Check(heif_decode_image(primary.handle.get(), &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            nullptr));
    // Owned at once, because the checks below can throw.
    const std::unique_ptr<heif_image, ImageFree> owned(decoded);
    // Taken from the decoded image and not from the handle, since the copy below walks this
    // buffer. The size is then checked again before the bitmap is allocated from it.
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (plane == nullptr || width <= 0 || height <= 0)
        throw EInvalidGraphic(FormatMessage(kHeifInvalid, "pas de pixels"));
    CheckGridSize(width, height);
    TBitmap image;
    image.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    image.SetHasAlpha(alpha);
    image.SetSize(width, height);
    const size_t channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        // Rows can be padded, so they are stepped by the stride and not by width times channels.
        // The product is made in size_t: row 10000 with a stride of 262144 starts at byte
        // 2621440000, too far for a 32-bit int.
        const uint8_t* in = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* out = image.ScanLine(y);
        for (size_t x = 0; x < static_cast<size_t>(width) * channels; x += channels) {
            // The library gives red first and the bitmap holds blue first: samples 10, 20, 30 are
            // stored as 30, 20, 10. Opacity keeps its place.
            out[x] = in[x + 2];
            out[x + 1] = in[x + 1];
            out[x + 2] = in[x];
            if (alpha)
                out[x + 3] = in[x + 3];
        }
    }
    TakePixels(std::move(image));
}

std::vector<uint8_t> ReadHeifProfile(TStream& stream) {
    try {
        const std::vector<uint8_t> file = ReadRemaining(stream);
        const Primary primary = OpenPrimary(file);
        const heif_color_profile_type type =
            heif_image_handle_get_color_profile_type(primary.handle.get());
        // Only these two types hold an ICC profile. Colours described by nclx code values have no
        // profile bytes to return, so they give an empty result.
        if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
            return {};
        // Sized beforehand, because the library copies the whole profile into the buffer without
        // being told its length.
        std::vector<uint8_t> profile(
            heif_image_handle_get_raw_color_profile_size(primary.handle.get()));
        Check(heif_image_handle_get_raw_color_profile(primary.handle.get(), profile.data()));
        return profile;
    } catch (const Exception&) {
        return {};
    }
}

// Unlike ReadHeifProfile, this lets errors through; ProbeHeif catches them. The result holds plain
// values, so nothing in it depends on the file bytes or the context freed on return.
THeifOutline ReadHeifOutline(TStream& stream) {
    const std::vector<uint8_t> file = ReadRemaining(stream);
    const Primary primary = OpenPrimary(file);
    CheckHeifCodedSizes(file);
    return {heif_image_handle_get_width(primary.handle.get()),
            heif_image_handle_get_height(primary.handle.get()),
            heif_image_handle_has_alpha_channel(primary.handle.get()) != 0};
}

bool StartsHeif(TStream& stream) {
    const int64_t start = stream.Position();
    std::array<uint8_t, 12> head{};
    const size_t got = stream.Read(head.data(), head.size());
    // Restored before the first return, so the position is kept for a short stream too.
    stream.SetPosition(start);
    if (got != head.size() || std::memcmp(head.data() + 4, "ftyp", 4) != 0)
        return false;
    // The bytes have no terminating zero, hence the explicit length of 4. Only the major brand is
    // compared, not the compatible brands that may follow it.
    const std::string_view brand(reinterpret_cast<const char*>(head.data()) + 8, 4);
    for (const std::string_view known :
         {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"})
        if (brand == known)
            return true;
    return false;
}

} // namespace vantile
