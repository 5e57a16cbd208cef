#include "formats/jxl/JxlGraphic.h"

#include "colour/SampleConverters.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <jxl/decode.h>

#include <array>
#include <cstring>
#include <memory>

namespace vantile {

namespace {

struct DecoderFree {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderFree>;

[[noreturn]] void Invalid(const char* why) {
    throw EInvalidGraphic(FormatMessage(kJxlInvalid, why));
}

// The sides of the picture as shown, its orientation applied.
std::pair<int64_t, int64_t> UprightSize(const JxlBasicInfo& info) {
    if (info.orientation >= JXL_ORIENT_TRANSPOSE)
        return {info.ysize, info.xsize};
    return {info.xsize, info.ysize};
}

// One decoder over the whole file: the events asked for come out one by one,
// the file's basic information checked against the pixel limit before
// anything else is decoded.
class Reading {
public:
    Reading(const std::vector<uint8_t>& file, int events) {
        decoder_.reset(JxlDecoderCreate(nullptr));
        if (!decoder_)
            throw EOutOfMemory(msg::OutOfMemory);
        if (JxlDecoderSubscribeEvents(decoder_.get(), events | JXL_DEC_BASIC_INFO) !=
                JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(decoder_.get(), file.data(), file.size()) != JXL_DEC_SUCCESS)
            Invalid("décodeur");
        // The whole file is there: a stream cut short is an error, not a wait.
        JxlDecoderCloseInput(decoder_.get());
    }

    JxlDecoder* get() const { return decoder_.get(); }
    const JxlBasicInfo& Info() const { return info_; }

    // The next event asked for; the basic information is read on the way.
    JxlDecoderStatus Next() {
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(decoder_.get());
            if (status == JXL_DEC_ERROR)
                Invalid("données endommagées");
            if (status == JXL_DEC_NEED_MORE_INPUT)
                Invalid("fichier tronqué");
            if (status == JXL_DEC_SUCCESS)
                Invalid("pas d'image");
            if (status != JXL_DEC_BASIC_INFO)
                return status;
            if (JxlDecoderGetBasicInfo(decoder_.get(), &info_) != JXL_DEC_SUCCESS)
                Invalid("en-tête");
            const auto [width, height] = UprightSize(info_);
            TBitmap::CheckGridSize(width, height);
        }
    }

    // The colours the pixels come out in: their own when the file stores
    // them so, sRGB when they are in the codec's space and the decoder has
    // the choice. The profile of those colours, empty for sRGB.
    std::vector<uint8_t> ChooseColours() {
        JxlDecoder* d = decoder_.get();
        if (!info_.uses_original_profile) {
            JxlColorEncoding srgb{};
            srgb.color_space =
                info_.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
            srgb.white_point = JXL_WHITE_POINT_D65;
            srgb.primaries = JXL_PRIMARIES_SRGB;
            srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
            srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
            if (JxlDecoderSetPreferredColorProfile(d, &srgb) != JXL_DEC_SUCCESS)
                Invalid("profil");
            return {};
        }
        // A grey picture comes out as RGB, which its profile no longer fits.
        if (info_.num_color_channels == 1)
            return {};
        JxlColorEncoding encoded;
        if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                               &encoded) == JXL_DEC_SUCCESS &&
            encoded.color_space == JXL_COLOR_SPACE_RGB &&
            encoded.white_point == JXL_WHITE_POINT_D65 && encoded.primaries == JXL_PRIMARIES_SRGB &&
            encoded.transfer_function == JXL_TRANSFER_FUNCTION_SRGB)
            return {};
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
                JXL_DEC_SUCCESS ||
            size == 0)
            return {};
        std::vector<uint8_t> profile(size);
        if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           profile.data(), size) != JXL_DEC_SUCCESS)
            return {};
        return profile;
    }

private:
    Decoder decoder_;
    JxlBasicInfo info_{};
};

} // namespace

const TGraphicClass& TJXLGraphic::ClassInfo() {
    static const TGraphicClass info{"TJXLGraphic", [] { return std::make_unique<TJXLGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TJXLGraphic::Clone() const {
    return std::make_unique<TJXLGraphic>(*this);
}

void TJXLGraphic::LoadFromStream(TStream& stream) {
    const std::vector<uint8_t> file = ReadRemaining(stream);
    if (!IsJxlSignature(file))
        Invalid("signature");
    Reading reading(file, JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    if (reading.Next() != JXL_DEC_COLOR_ENCODING)
        Invalid("profil");
    reading.ChooseColours();
    const JxlBasicInfo& info = reading.Info();
    const bool alpha = info.alpha_bits > 0;
    const uint32_t channels = alpha ? 4 : 3;
    const JxlPixelFormat format = {channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const auto [width, height] = UprightSize(info);
    std::vector<uint8_t> pixels;
    for (;;) {
        const JxlDecoderStatus status = reading.Next();
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            if (JxlDecoderImageOutBufferSize(reading.get(), &format, &size) != JXL_DEC_SUCCESS ||
                size != static_cast<size_t>(width * height) * channels)
                Invalid("taille");
            pixels.resize(size);
            if (JxlDecoderSetImageOutBuffer(reading.get(), &format, pixels.data(), size) !=
                JXL_DEC_SUCCESS)
                Invalid("taille");
        } else if (status == JXL_DEC_FULL_IMAGE) {
            // The first frame, as shown: an animation's others are not read.
            break;
        }
    }
    if (pixels.empty())
        Invalid("pas de pixels");
    TBitmap image;
    image.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    image.SetHasAlpha(alpha);
    image.SetSize(static_cast<int>(width), static_cast<int>(height));
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    for (int y = 0; y < image.Height(); ++y) {
        const std::span<const uint8_t> in(pixels.data() + static_cast<size_t>(y) * rowBytes,
                                          rowBytes);
        const std::span<uint8_t> out(image.ScanLine(y), rowBytes);
        if (alpha)
            GraphicReaders::RgbaToBgra(in, out, 8, static_cast<int>(rowBytes));
        else
            GraphicReaders::RgbToBgr(in, out, 8, static_cast<int>(rowBytes));
    }
    TakePixels(std::move(image));
}

std::vector<uint8_t> ReadJxlProfile(TStream& stream) {
    try {
        const std::vector<uint8_t> file = ReadRemaining(stream);
        Reading reading(file, JXL_DEC_COLOR_ENCODING);
        if (reading.Next() != JXL_DEC_COLOR_ENCODING)
            return {};
        return reading.ChooseColours();
    } catch (const Exception&) {
        return {};
    }
}

// The header is a few bytes into the codestream, after whatever boxes the
// container puts first: the file is read from its start in growing pieces
// until the decoder has it, rarely past the first; boxes of more than 64 MiB
// before it are taken for damage.
TJxlOutline ReadJxlOutline(TStream& stream) {
    const int64_t start = stream.Position();
    std::vector<uint8_t> head;
    for (size_t want = 4096;; want *= 16) {
        head.resize(want);
        stream.SetPosition(start);
        head.resize(stream.Read(head.data(), want));
        const Decoder decoder(JxlDecoderCreate(nullptr));
        if (!decoder)
            throw EOutOfMemory(msg::OutOfMemory);
        if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(decoder.get(), head.data(), head.size()) != JXL_DEC_SUCCESS)
            Invalid("décodeur");
        if (head.size() < want)
            JxlDecoderCloseInput(decoder.get());
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_NEED_MORE_INPUT && head.size() == want && want < (64u << 20))
            continue;
        JxlBasicInfo info;
        if (status != JXL_DEC_BASIC_INFO ||
            JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
            Invalid("en-tête");
        const auto [width, height] = UprightSize(info);
        if (width > INT32_MAX || height > INT32_MAX)
            Invalid("en-tête");
        return {static_cast<int>(width), static_cast<int>(height), info.alpha_bits > 0};
    }
}

bool IsJxlSignature(std::span<const uint8_t> head) {
    static constexpr std::array<uint8_t, 12> box = {0,   0,   0,    0x0C, 'J',  'X',
                                                    'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0x0A)
        return true;
    return head.size() >= box.size() && std::memcmp(head.data(), box.data(), box.size()) == 0;
}

bool StartsJxl(TStream& stream) {
    const int64_t start = stream.Position();
    std::array<uint8_t, 12> head{};
    const size_t got = stream.Read(head.data(), head.size());
    stream.SetPosition(start);
    return IsJxlSignature(std::span(head.data(), got));
}

} // namespace vantile
