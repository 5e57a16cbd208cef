/*
 * Decodes WebP data into a raster image and encodes one back through libwebp, holding the whole
 * file in memory in both directions. Loading checks the claimed size first, then composes an
 * animation's first frame or decodes a still image directly into the pixel rows, and takes the
 * result over only once decoding has succeeded. Encoding copies the rows top-down into a buffer,
 * imports them into the library's picture and sends the finished file to the stream in one write.
 * Library failures become exceptions, except when reading a colour profile, where they give an
 * empty result.
 */
#include "formats/webp/WebpImage.h"

#include "image/PixelRows.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace vantile {

namespace {

struct DemuxFree {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimFree {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// An empty image of the file's size and layout, checked against the grid limit
// before anything of that size is allocated.
TBitmap EmptyGrid(int width, int height, bool alpha) {
    TBitmap::CheckGridSize(width, height);
    TBitmap image;
    image.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    image.SetHasAlpha(alpha);
    image.SetSize(width, height);
    return image;
}

// The first frame of an animation, as the library composes it on the canvas.
TBitmap FirstFrame(const std::vector<uint8_t>& file) {
    // WebPData only points at the file's bytes, so the vector must outlive the decoder.
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw EInvalidGraphic(kWebpInvalid);
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimFree> decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        throw EInvalidGraphic(kWebpInvalid);
    TBitmap image =
        EmptyGrid(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), true);
    // The canvas belongs to the decoder and goes away with it, which is why the rows are copied
    // out before returning.
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr)
        throw EInvalidGraphic(kWebpInvalid);
    // Canvas rows are top-down and packed at four bytes a pixel: at width 100, row 2 starts at
    // byte 800. The image was made with opacity so that its rows have the same four-byte layout.
    const size_t rowBytes = 4 * static_cast<size_t>(image.Width());
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(image.ScanLine(y), canvas + static_cast<size_t>(y) * rowBytes, rowBytes);
    return image;
}

// A still image decoded straight into the raster image's rows: they are stored
// bottom-up, so the library writes them flipped.
TBitmap StillImage(const std::vector<uint8_t>& file, const WebPBitstreamFeatures& features) {
    TBitmap image = EmptyGrid(features.width, features.height, features.has_alpha != 0);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw EInvalidGraphic(kWebpInvalid);
    config.options.flip = 1;
    config.output.colorspace = image.HasAlpha() ? MODE_BGRA : MODE_BGR;
    // The library decodes into the image's own buffer and doesn't own it. The stride comes from
    // the image so that rows land where it expects them, and the size lets the library refuse a
    // buffer that is too small.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.Bits().data();
    config.output.u.RGBA.stride = static_cast<int>(image.Stride());
    config.output.u.RGBA.size = image.Bits().size();
    const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
    // Runs before the status test so that success and failure both release what the library holds;
    // the external pixels are left alone.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        throw EInvalidGraphic(kWebpInvalid);
    return image;
}

} // namespace

const TGraphicClass& TWebPGraphic::ClassInfo() {
    static const TGraphicClass info{"TWebPGraphic",
                                    [] { return std::make_unique<TWebPGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TWebPGraphic::Clone() const {
    return std::make_unique<TWebPGraphic>(*this);
}

// Consumes the rest of the stream. TakePixels comes last, so an exception from any earlier step
// leaves the current pixels as they were.
void TWebPGraphic::LoadFromStream(TStream& stream) {
    const std::vector<uint8_t> file = ReadRemaining(stream);
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK)
        throw EInvalidGraphic(kWebpInvalid);
    // The size an animation's canvas claims too, before the library makes it.
    CheckGridSize(features.width, features.height);
    // The plain decoder refuses animated files, so these need the animation decoder.
    TBitmap image = features.has_animation ? FirstFrame(file) : StillImage(file, features);
    TakePixels(std::move(image));
}

// Returns an empty vector both when the file can't be parsed and when it has no ICCP chunk.
std::vector<uint8_t> ReadWebpProfile(TStream& stream) {
    const std::vector<uint8_t> file = ReadRemaining(stream);
    const WebPData data{file.data(), file.size()};
    const std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
    WebPChunkIterator chunk;
    if (!demux || !WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk))
        return {};
    // The chunk points into the file buffer, which dies on return, so its bytes are copied. Chunk
    // numbers start at 1 in the call above.
    std::vector<uint8_t> profile(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return profile;
}

// Puts the stream back where it was, so a loader can follow from the same position. Fewer than 12
// bytes is a no; bytes 4 to 7, the RIFF size, aren't compared.
bool StartsWebp(TStream& stream) {
    const int64_t start = stream.Position();
    std::array<uint8_t, 12> head{};
    const size_t got = stream.Read(head.data(), head.size());
    stream.SetPosition(start);
    return got == head.size() && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

namespace {

// Frees the buffers the picture holds, not the structure itself, which is a local variable of
// WriteWebp; WriterFree works the same way.
struct PictureFree {
    void operator()(WebPPicture* p) const { WebPPictureFree(p); }
};
struct WriterFree {
    void operator()(WebPMemoryWriter* w) const { WebPMemoryWriterClear(w); }
};

// The library's reasons, in the user's words.
const char* EncodeFailure(WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return msg::OutOfMemory;
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "WebP : l'image dépasse 16383 pixels de côté";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "WebP : image trop grande pour cette qualité";
    default:
        return "WebP : impossible de compresser l'image";
    }
}

} // namespace

// Encodes fully in memory before touching the stream, so a failed compression writes nothing to
// it. An image without pixels is refused.
void WriteWebp(const TBitmap& image, TStream& out, const TWebpOptions& options) {
    if (image.Empty())
        throw EInvalidGraphic(msg::NoPixels);
    WebPConfig config;
    if (!WebPConfigInit(&config))
        throw EWriteError(EncodeFailure(VP8_ENC_ERROR_INVALID_CONFIGURATION));
    config.lossless = options.lossless ? 1 : 0;
    // Lossy quality is held to 1 to 100, so 0 becomes 1 and 150 becomes 100. In lossless mode this
    // field sets the compression effort instead, so the caller's value is not used.
    config.quality =
        options.lossless ? 75.0f : static_cast<float>(std::clamp(options.quality, 1, 100));
    // Keeps the colour values under fully transparent pixels, which the encoder may otherwise
    // alter even in lossless mode.
    config.exact = options.lossless ? 1 : 0;
    config.thread_level = 0;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        throw EWriteError(EncodeFailure(VP8_ENC_ERROR_INVALID_CONFIGURATION));
    // Lossless coding works on ARGB samples, lossy on YUV; this must be set before the import,
    // which fills the matching planes.
    picture.use_argb = options.lossless ? 1 : 0;
    picture.width = image.Width();
    picture.height = image.Height();
    // From here on, every exit releases the picture's buffers.
    const std::unique_ptr<WebPPicture, PictureFree> owned(&picture);
    // The library takes top-down rows, four bytes a pixel with opacity, three without.
    const bool alpha = image.HasAlpha() || image.TransparentIndex() >= 0;
    const size_t channels = alpha ? 4 : 3;
    // With opacity, a 100 by 50 image takes 400 bytes a row and 20000 in all, row 3 starting at
    // 1200. Both products are checked for overflow.
    const size_t rowBytes = CheckedMul<size_t>(static_cast<size_t>(image.Width()), channels);
    std::vector<uint8_t> rows;
    try {
        rows.resize(CheckedMul<size_t>(rowBytes, static_cast<size_t>(image.Height())));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(msg::OutOfMemory);
    }
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = &rows[static_cast<size_t>(y) * rowBytes];
        if (alpha)
            ReadRowBGRA(image, y, 0, image.Width(), row);
        else
            ReadRowBGR(image, y, 0, image.Width(), row);
    }
    const int stride = static_cast<int>(rowBytes);
    const int imported = alpha ? WebPPictureImportBGRA(&picture, rows.data(), stride)
                               : WebPPictureImportBGR(&picture, rows.data(), stride);
    if (!imported)
        throw EWriteError(EncodeFailure(picture.error_code));
    // The import made its own copy, so this buffer is released before the encoder needs memory.
    rows = {};
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const std::unique_ptr<WebPMemoryWriter, WriterFree> ownedWriter(&writer);
    // The encoder hands its output to this callback, which appends it to the writer found through
    // custom_ptr.
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture))
        throw EWriteError(EncodeFailure(picture.error_code));
    out.WriteBuffer(writer.mem, writer.size);
}

} // namespace vantile
