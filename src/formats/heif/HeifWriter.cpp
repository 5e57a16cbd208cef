/*
 * Compresses a bitmap into an AVIF or HEIC file holding one picture. WriteHeif sets up the
 * encoder, copies the pixels into a libheif image, attaches the colour profiles, encodes into the
 * context and finally writes that context to the stream. Nothing reaches the stream before the
 * encoding has succeeded, so an earlier failure leaves it untouched. Check turns library errors
 * into exceptions, while StreamWriter carries the stream's own exceptions across the library.
 * Av1SpeedOf and HevcPresetOf translate one effort scale into each encoder's terms.
 */
#include "formats/heif/HeifWriter.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vantile {

namespace {

// These deleters let unique_ptr own the library's C objects, so that an exception from any Check
// in WriteHeif frees whatever was created before it.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct EncoderFree {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

const char* FormatName(THeifCodec codec) {
    return codec == THeifCodec::Av1 ? "AVIF" : "HEIC";
}

// The library's failure, named for the format being written.
void Check(const heif_error& error, THeifCodec codec) {
    if (error.code == heif_error_Ok)
        return;
    // Kept apart from the write error below, so that a caller can tell a lack of memory from a
    // failed compression.
    if (error.code == heif_error_Memory_allocation_error)
        throw EOutOfMemory(msg::OutOfMemory);
    throw EWriteError(std::string(FormatName(codec)) + " : impossible de compresser l'image (" +
                      (error.message != nullptr ? error.message : "") + ")");
}

// The bytes libheif writes go to the stream; a stream failure is carried
// through the library and raised again once it returns.
struct StreamWriter {
    TStream& out;
    // Null unless WriteBuffer threw; WriteHeif tests it after the library returns.
    std::exception_ptr failure;

    // Static, because the library takes a plain C function pointer. The StreamWriter itself comes
    // back through self, the last argument given to heif_context_write.
    static heif_error Write(heif_context*, const void* data, size_t size, void* self) {
        auto* writer = static_cast<StreamWriter*>(self);
        try {
            writer->out.WriteBuffer(data, size);
        } catch (...) {
            // An exception must not unwind through the library's C interface. It is stored here,
            // and the error code returned instead makes the library stop writing.
            writer->failure = std::current_exception();
            return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data,
                    "write failed"};
        }
        return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
    }
};

} // namespace

// The scales run in opposite directions: effort 0 gives speed 9, 3 gives 6 and 9 gives 0. An
// effort of 12 is clamped to 9 first, and a negative one gives -1.
int Av1SpeedOf(int effort) {
    return effort < 0 ? -1 : 9 - std::clamp(effort, 0, 9);
}

// The effort is the index into the list, so the order matters: 0 is ultrafast, 6 is slow, 9 is
// placebo. A negative effort gives null, which WriteHeif avoids passing on by testing the effort
// first.
const char* HevcPresetOf(int effort) {
    static const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                          "fast",      "medium",    "slow",     "slower",
                                          "veryslow",  "placebo"};
    return effort < 0 ? nullptr : presets[std::clamp(effort, 0, 9)];
}

void WriteHeif(const TBitmap& image, TStream& out, const THeifWriteOptions& options) {
    if (image.Empty())
        throw EInvalidGraphic(msg::NoPixels);
    const THeifCodec codec = options.codec;
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        throw EOutOfMemory(msg::OutOfMemory);
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(
              context.get(),
              codec == THeifCodec::Av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder),
          codec);
    const std::unique_ptr<heif_encoder, EncoderFree> ownedEncoder(encoder);
    // Values outside the range are pulled in: 0 becomes 1 and 150 becomes 100. A lossless picture
    // does not use this value.
    const int quality = std::clamp(options.quality, 1, 100);
    if (options.lossless) {
        Check(heif_encoder_set_lossless(encoder, 1), codec);
    } else {
        // For AV1 the opacity has a quality parameter of its own, set to the same value so that
        // both planes follow the caller's choice.
        Check(heif_encoder_set_lossy_quality(encoder, quality), codec);
        if (codec == THeifCodec::Av1)
            Check(heif_encoder_set_parameter_integer(encoder, "alpha-quality", quality), codec);
    }
    // Chroma at half resolution for most qualities, full for the highest and
    // for lossless pictures.
    const bool fullChroma = options.lossless || quality >= 90;
    // Half-resolution chroma would lose colour detail whatever the other settings, so lossless
    // needs 444. A quality of 89 still gives 420, and 90 gives 444.
    Check(heif_encoder_set_parameter_string(encoder, "chroma", fullChroma ? "444" : "420"), codec);
    // With a negative effort neither speed nor preset is set, which leaves the encoder's default
    // in force.
    if (codec == THeifCodec::Av1 && options.effort >= 0)
        Check(heif_encoder_set_parameter_integer(encoder, "speed", Av1SpeedOf(options.effort)),
              codec);
    if (codec == THeifCodec::Hevc && options.effort >= 0)
        Check(heif_encoder_set_parameter_string(encoder, "preset", HevcPresetOf(options.effort)),
              codec);
    if (codec == THeifCodec::Av1 && options.lossless)
        Check(heif_encoder_set_parameter_boolean(encoder, "lossless-alpha", 1), codec);

    // The picture, top row first, as interleaved RGB or RGBA.
    const bool alpha = image.HasAlpha() || image.TransparentIndex() >= 0;
    // A picture with a transparent palette index counts as having alpha, even if it has no opacity
    // channel, so its transparency is written too.
    heif_image* picture = nullptr;
    Check(heif_image_create(image.Width(), image.Height(), heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            &picture),
          codec);
    const std::unique_ptr<heif_image, ImageFree> ownedPicture(picture);
    // Interleaved pixels form a single plane, so one call covers all the channels. The width is in
    // pixels and the depth, 8, is per sample.
    Check(heif_image_add_plane(picture, heif_channel_interleaved, image.Width(), image.Height(), 8),
          codec);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    if (plane == nullptr)
        throw EOutOfMemory(msg::OutOfMemory);
    const size_t channels = alpha ? 4 : 3;
    for (int y = 0; y < image.Height(); ++y) {
        // The library chooses the stride, which may be more than the pixels need, so each row
        // start is computed from it.
        uint8_t* row = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        if (alpha)
            ReadRowBGRA(image, y, 0, image.Width(), row);
        else
            ReadRowBGR(image, y, 0, image.Width(), row);
        // The row readers deliver blue first and the library expects red first, so the two are
        // swapped in place. With alpha, x goes 0, 4, 8 and the byte at x + 3 is left alone.
        for (size_t x = 0; x < static_cast<size_t>(image.Width()) * channels; x += channels)
            std::swap(row[x], row[x + 2]);
    }
    // An empty span means no profile to embed; the nclx description below is attached in either
    // case.
    if (!options.profile.empty())
        Check(heif_image_set_raw_color_profile(picture, "prof", options.profile.data(),
                                               options.profile.size()),
              codec);

    // sRGB primaries and transfer; the usual YCbCr matrix, or none (RGB
    // coded as it is) for a lossless picture.
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(heif_nclx_color_profile_alloc());
    const std::unique_ptr<heif_encoding_options, OptionsFree> encoding(
        heif_encoding_options_alloc());
    if (!nclx || !encoding)
        throw EOutOfMemory(msg::OutOfMemory);
    Check(heif_nclx_color_profile_set_color_primaries(nclx.get(), 1), codec);
    Check(heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), 13), codec);
    Check(heif_nclx_color_profile_set_matrix_coefficients(
              nclx.get(), options.lossless ? heif_matrix_coefficients_RGB_GBR
                                           : heif_matrix_coefficients_ITU_R_BT_601_6),
          codec);
    // Samples use all of 0 to 255 instead of the narrower video range, which starts at 16.
    nclx->full_range_flag = 1;
    // The picture's own profile is the one written and the one the encoder
    // converts to YCbCr with; the options' one alone is not always followed.
    Check(heif_image_set_nclx_color_profile(picture, nclx.get()), codec);
    encoding->save_alpha_channel = alpha ? 1 : 0;
    // An embedded profile says the colours; the matrix still has to be known.
    encoding->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    // The options only point at nclx. It is declared before them and therefore freed after them,
    // so the pointer stays valid for as long as they exist.
    encoding->output_nclx_profile = nclx.get();
    Check(heif_context_encode_image(context.get(), picture, encoder, encoding.get(), nullptr),
          codec);

    // Lives on the stack until the function ends, which covers the whole heif_context_write call
    // that uses its address.
    StreamWriter writer{out, {}};
    heif_writer api{1, &StreamWriter::Write};
    const heif_error written = heif_context_write(context.get(), &api, &writer);
    // Tested before the library's own result, which by then says only that writing failed.
    // Rethrowing gives the caller the stream's original exception with its type and message.
    if (writer.failure)
        std::rethrow_exception(writer.failure);
    Check(written, codec);
}

} // namespace vantile
