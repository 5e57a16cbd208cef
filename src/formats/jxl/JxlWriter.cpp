#include "formats/jxl/JxlWriter.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <jxl/encode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vantile {

namespace {

struct EncoderFree {
    void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};

// The library's failure, with its own error code when it gives one.
void Check(JxlEncoderStatus status, JxlEncoder* encoder, const char* step) {
    if (status == JXL_ENC_SUCCESS)
        return;
    const JxlEncoderError error = JxlEncoderGetError(encoder);
    if (error == JXL_ENC_ERR_OOM)
        throw EOutOfMemory(msg::OutOfMemory);
    throw EWriteError(FormatMessage("JPEG XL : impossible de compresser l'image (%s, erreur %d)",
                                    step, static_cast<int>(error)));
}

} // namespace

float JxlDistanceOf(int quality) {
    // cjxl 0.7's -q, in double as it computes it; below quality 7 or so it
    // gives distances libjxl refuses, which are brought down to its largest.
    const double q = std::clamp(quality, 1, 100);
    const double distance = q >= 100  ? 0.0
                            : q >= 30 ? 0.1 + (100 - q) * 0.09
                                      : 6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25;
    return static_cast<float>(std::min(distance, 25.0));
}

int JxlEffortOf(int effort) {
    return effort < 0 ? 7 : std::clamp(effort, 1, 9);
}

uint64_t JxlEncodeBytes(uint64_t pixels, bool lossless, int effort) {
    // Peaks of cjxl 0.7 on one thread, on 4 and 16 MP pictures, with a tenth
    // more for room. Lossy: about 57 bytes a pixel up to effort 7, then 275
    // from 8, where the encoder tries its block sizes on whole float copies
    // of the picture. Lossless: 96 up to effort 7, 121 at 8, 170 at 9.
    const int level = JxlEffortOf(effort);
    uint64_t perPixel = 0;
    if (lossless)
        perPixel = level <= 7 ? 110 : level == 8 ? 135 : 190;
    else
        perPixel = level <= 7 ? 64 : 300;
    return pixels * perPixel + (uint64_t{32} << 20);
}

void WriteJxl(const TBitmap& image, TStream& out, const TJxlWriteOptions& options) {
    if (image.Empty())
        throw EInvalidGraphic(msg::NoPixels);
    const std::unique_ptr<JxlEncoder, EncoderFree> owned(JxlEncoderCreate(nullptr));
    JxlEncoder* encoder = owned.get();
    if (encoder == nullptr)
        throw EOutOfMemory(msg::OutOfMemory);
    const float distance = options.lossless ? 0.0f : JxlDistanceOf(options.quality);
    const bool lossless = distance == 0.0f;
    const bool alpha = image.HasAlpha() || image.TransparentIndex() >= 0;

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<uint32_t>(image.Width());
    info.ysize = static_cast<uint32_t>(image.Height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.num_extra_channels = alpha ? 1 : 0;
    info.alpha_bits = alpha ? 8 : 0;
    // Lossless pixels are kept in their own colours; lossy ones go through
    // the codec's own space, as cjxl does.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    Check(JxlEncoderSetBasicInfo(encoder, &info), encoder, "en-tête");
    if (!options.profile.empty()) {
        Check(JxlEncoderSetICCProfile(encoder, options.profile.data(), options.profile.size()),
              encoder, "profil");
    } else {
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
        Check(JxlEncoderSetColorEncoding(encoder, &srgb), encoder, "profil");
    }

    JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (frame == nullptr)
        throw EOutOfMemory(msg::OutOfMemory);
    Check(JxlEncoderSetFrameDistance(frame, distance), encoder, "distance");
    if (lossless)
        Check(JxlEncoderSetFrameLossless(frame, JXL_TRUE), encoder, "sans perte");
    Check(JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT,
                                           JxlEffortOf(options.effort)),
          encoder, "effort");

    // The picture, top row first, as interleaved RGB or RGBA.
    const size_t channels = alpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(image.Width()) * channels;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(image.Height()));
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = pixels.data() + static_cast<size_t>(y) * rowBytes;
        if (alpha)
            ReadRowBGRA(image, y, 0, image.Width(), row);
        else
            ReadRowBGR(image, y, 0, image.Width(), row);
        for (size_t x = 0; x < rowBytes; x += channels)
            std::swap(row[x], row[x + 2]);
    }
    const JxlPixelFormat format = {static_cast<uint32_t>(channels), JXL_TYPE_UINT8,
                                   JXL_NATIVE_ENDIAN, 0};
    Check(JxlEncoderAddImageFrame(frame, &format, pixels.data(), pixels.size()), encoder, "image");
    JxlEncoderCloseInput(encoder);
    // The source's copy goes before the encoder's own buffers grow.
    std::vector<uint8_t>().swap(pixels);

    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        uint8_t* next = chunk.data();
        size_t room = chunk.size();
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
        out.WriteBuffer(chunk.data(), chunk.size() - room);
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            Check(status, encoder, "compression");
            break;
        }
    }
}

} // namespace vantile
