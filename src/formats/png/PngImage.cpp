/*
 * Reads PNG data into 24- or 32-bit bitmaps and writes bitmaps as PNG, both through libspng.
 * Loading takes the rest of the stream into memory, opens a decoding context on those bytes,
 * checks the header and size before the pixel rows are allocated, and decodes into a local image
 * that is handed over last. Writing feeds rows one at a time to an encoding context that builds
 * the file in memory, then sends it to the output stream in one call. Library errors become
 * EInvalidGraphic when reading (Check) and EWriteError when writing (Fail).
 */
#include "formats/png/PngImage.h"

#include "formats/FormatTable.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantile {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate never packs more than 1032 bytes into one.
constexpr TPackingRatio kDeflateBest{1032, 1, 0};

// Ancillary chunks (text, profiles) are held by the library as read: a bound
// on each and on all of them keeps a small file from filling the memory.
constexpr size_t kChunkLimit = 64u << 20;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

[[noreturn]] void Refuse(int error) {
    throw EInvalidGraphic(FormatMessage(kPngInvalid, spng_strerror(error)));
}

void Check(int error) {
    if (error != 0)
        Refuse(error);
}

// The context refers to the bytes of file without copying them, so the vector must outlive it.
// Callers declare file before ctx, which destroys them in the right order.
Context Decoder(const std::vector<uint8_t>& file) {
    Context ctx(spng_ctx_new(0));
    if (!ctx)
        throw EOutOfMemory(msg::OutOfMemory);
    // Set before the first chunk is read, since the limits act while chunks are being stored.
    Check(spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit));
    Check(spng_set_png_buffer(ctx.get(), file.data(), file.size()));
    return ctx;
}

// Samples per pixel as stored in the file, for estimating its data size. Greyscale and palette
// images fall to the default of 1: a palette pixel is one index, not three colours.
int ChannelsOf(uint8_t colorType) {
    switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// 16-bit samples to 8, rounded to the nearest level.
inline uint8_t To8(uint16_t v) {
    // Adding half the divisor rounds instead of truncating: 128 gives 65407 / 65535 = 0, 129 gives
    // 65662 / 65535 = 1, and 65535 gives 255. The largest product, 65535 * 255, fits in 32 bits.
    return static_cast<uint8_t>((v * 255u + 32767u) / 65535u);
}

// 16-bit samples are decoded whole, then rounded into the image's rows.
void DecodeSixteenBits(spng_ctx* ctx, TBitmap& image) {
    size_t size = 0;
    Check(spng_decoded_image_size(ctx, SPNG_FMT_RGBA16, &size));
    std::vector<uint8_t> decoded;
    try {
        decoded.resize(size);
    } catch (const std::exception&) {
        // Both a failed allocation and a size the vector cannot take are reported as lack of
        // memory.
        throw EOutOfMemory(msg::OutOfMemory);
    }
    // The library expands every colour type to four 16-bit samples in the machine's byte order, so
    // a pixel takes 8 bytes and needs no swapping. The TRNS flag turns the transparency chunk into
    // alpha values.
    Check(
        spng_decode_image(ctx, decoded.data(), decoded.size(), SPNG_FMT_RGBA16, SPNG_DECODE_TRNS));
    const size_t w = static_cast<size_t>(image.Width());
    const size_t channels = image.HasAlpha() ? 4 : 3;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* in = decoded.data() + static_cast<size_t>(y) * w * 8;
        uint8_t* out = image.ScanLine(y);
        for (size_t x = 0; x < w; ++x, in += 8, out += channels) {
            std::array<uint16_t, 4> rgba;
            std::memcpy(rgba.data(), in, 8);
            // Image rows hold blue first, the decoded samples red first.
            out[0] = To8(rgba[2]);
            out[1] = To8(rgba[1]);
            out[2] = To8(rgba[0]);
            if (channels == 4)
                out[3] = To8(rgba[3]);
        }
    }
}

// 8-bit samples go straight into the image's rows (in pass order for an
// interlaced file); red and blue change places once every row is complete.
void DecodeRows(spng_ctx* ctx, TBitmap& image, int format) {
    // With the progressive flag and no buffer, this call only prepares decoding; the pixels come
    // from the spng_decode_row calls below.
    Check(spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    const size_t channels = format == SPNG_FMT_RGBA8 ? 4 : 3;
    const size_t rowBytes = channels * static_cast<size_t>(image.Width());
    for (;;) {
        spng_row_info row{};
        if (const int state = spng_get_row_info(ctx, &row); state == SPNG_EOI)
            break; // the last row came with a pass that ended the image
        else
            Check(state);
        // Keeps ScanLine within the image whatever row number is reported.
        if (row.row_num >= static_cast<uint32_t>(image.Height()))
            Refuse(SPNG_EINTERNAL);
        const int error =
            spng_decode_row(ctx, image.ScanLine(static_cast<int>(row.row_num)), rowBytes);
        // The end-of-image code comes along with a row that has been written, so it ends the loop
        // and is not an error.
        if (error == SPNG_EOI)
            break;
        Check(error);
    }
    // An interlaced file visits the same row in several passes. Swapping inside the loop above
    // would swap the pixels of earlier passes back again.
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* p = image.ScanLine(y);
        for (size_t i = 0; i < rowBytes; i += channels)
            std::swap(p[i], p[i + 2]);
    }
}

} // namespace

const TGraphicClass& TPNGGraphic::ClassInfo() {
    static const TGraphicClass info{"TPNGGraphic", [] { return std::make_unique<TPNGGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TPNGGraphic::Clone() const {
    return std::make_unique<TPNGGraphic>(*this);
}

void TPNGGraphic::LoadFromStream(TStream& stream) {
    const std::vector<uint8_t> file = ReadRemaining(stream);
    const Context ctx = Decoder(file);
    spng_ihdr ihdr{};
    Check(spng_get_ihdr(ctx.get(), &ihdr));
    // The library allows 2^31 - 1 per side; the grid limit is ours.
    CheckGridSize(ihdr.width, ihdr.height);
    // The bits are those stored in the file, not those of the resulting image: a 16-bit
    // true-colour pixel counts 3 * 16 = 48, though it ends up as 24. This comes before SetSize so
    // that a tiny file claiming a huge size is refused before its rows are allocated.
    CheckGridFitsData(ihdr.width, ihdr.height,
                      int64_t{ChannelsOf(ihdr.color_type)} * ihdr.bit_depth,
                      static_cast<int64_t>(file.size()), kDeflateBest);
    spng_trns trns{};
    // spng_get_trns returns 0 only when the file has the chunk, so a palette, greyscale or RGB
    // file with one also becomes a 32-bit image.
    const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                       spng_get_trns(ctx.get(), &trns) == 0;
    TBitmap image;
    image.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    // The flag must agree with the pixel format: DecodeSixteenBits takes its step of 3 or 4 bytes
    // per pixel from it.
    image.SetHasAlpha(alpha);
    image.SetSize(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
    if (ihdr.bit_depth == 16)
        DecodeSixteenBits(ctx.get(), image);
    else
        DecodeRows(ctx.get(), image, alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8);
    // The chunks after the image data: the last data chunk's checksum is
    // checked here, and a file must end with its end chunk.
    Check(spng_decode_chunks(ctx.get()));
    // Reached only when every check has passed; an exception before this leaves the current image
    // as it was.
    TakePixels(std::move(image));
}

// Only the chunks ahead of the image data are read for this; no pixels are decoded.
std::vector<uint8_t> ReadPngProfile(TStream& stream) {
    const std::vector<uint8_t> file = ReadRemaining(stream);
    const Context ctx = Decoder(file);
    spng_iccp iccp{};
    const int error = spng_get_iccp(ctx.get(), &iccp);
    // A missing profile is a normal case and gives an empty result; other errors are thrown.
    if (error == SPNG_ECHUNKAVAIL)
        return {};
    Check(error);
    const auto* bytes = reinterpret_cast<const uint8_t*>(iccp.profile);
    // The profile's memory belongs to the context, which is freed on return, hence the copy.
    return std::vector<uint8_t>(bytes, bytes + iccp.profile_len);
}

bool PngHeaderIsSound(std::span<const uint8_t> start) {
    const std::vector<uint8_t> file(start.begin(), start.end());
    const Context ctx = Decoder(file);
    spng_ihdr ihdr{};
    // The library validates the sizes and the pairing of colour type and bit depth here.
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0)
        return false;
    // The header chunk's checksum is checked when the next chunk is asked
    // for; running out of bytes there is no fault of the header.
    spng_plte plte{};
    return spng_get_plte(ctx.get(), &plte) != SPNG_ECHUNK_CRC;
}

bool StartsPng(TStream& stream) {
    const int64_t start = stream.Position();
    std::array<uint8_t, kSignature.size()> head{};
    const size_t got = stream.Read(head.data(), head.size());
    // Restored before the comparison, so the caller finds the stream where it was whatever the
    // answer. A stream shorter than the signature gives false.
    stream.SetPosition(start);
    return got == head.size() && head == kSignature;
}

namespace {

// The library allocates the finished file with malloc and leaves it to the caller, so it must be
// released with free.
struct BufferFree {
    void operator()(void* p) const { std::free(p); }
};

// One encoded row in the file's layout: indices, RGB or RGBA.
void RowFor(const TBitmap& image, int y, uint8_t colorType, std::vector<uint8_t>& scratch,
            std::vector<uint8_t>& row) {
    const int w = image.Width();
    if (colorType == SPNG_COLOR_TYPE_INDEXED) {
        ReadRowIndices(image, y, 0, w, row.data());
        return;
    }
    const size_t channels = colorType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4 : 3;
    if (channels == 4)
        ReadRowBGRA(image, y, 0, w, scratch.data());
    else
        ReadRowBGR(image, y, 0, w, scratch.data());
    // The length of row sets the number of pixels converted, so the caller must size it to exactly
    // width times channels.
    for (size_t i = 0; i < row.size(); i += channels) {
        row[i] = scratch[i + 2];
        row[i + 1] = scratch[i + 1];
        row[i + 2] = scratch[i];
        if (channels == 4)
            row[i + 3] = scratch[i + 3];
    }
}

void Fail(int error) {
    if (error != 0)
        throw EWriteError(
            FormatMessage("Impossible d'écrire l'image PNG (%s)", spng_strerror(error)));
}

// The palette entries an indexed image's pixels reach: the highest index plus one.
size_t EntriesUsed(const TBitmap& image) {
    std::vector<uint8_t> indices(static_cast<size_t>(image.Width()));
    uint8_t highest = 0;
    for (int y = 0; y < image.Height(); ++y) {
        ReadRowIndices(image, y, 0, image.Width(), indices.data());
        // Needs a width of at least 1, as max_element has nothing to point to in an empty row;
        // WritePng has already refused empty images.
        highest = std::max(highest, *std::max_element(indices.begin(), indices.end()));
    }
    return size_t{highest} + 1;
}

} // namespace

void WritePng(const TBitmap& image, TStream& out, int level, int dpi) {
    if (image.Empty())
        throw EInvalidGraphic(msg::NoPixels);
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        throw EOutOfMemory(msg::OutOfMemory);
    Fail(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
    Fail(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, std::clamp(level, 0, 9)));
    const bool indexed = IsIndexed(image.PixelFormat());
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.Width());
    ihdr.height = static_cast<uint32_t>(image.Height());
    ihdr.bit_depth = 8;
    ihdr.color_type = indexed            ? SPNG_COLOR_TYPE_INDEXED
                      : image.HasAlpha() ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                         : SPNG_COLOR_TYPE_TRUECOLOR;
    Fail(spng_set_ihdr(ctx.get(), &ihdr));
    if (indexed) {
        // Indices beyond the palette read as black, as everywhere else.
        spng_plte plte{};
        // A PNG palette must cover every index used. With 4 colours and a highest index of 9, 10
        // entries are written, and entries 4 to 9 keep their zeros.
        plte.n_entries =
            static_cast<uint32_t>(std::max(image.Palette().size(), EntriesUsed(image)));
        for (size_t i = 0; i < image.Palette().size(); ++i)
            plte.entries[i] = {image.Palette()[i].r, image.Palette()[i].g, image.Palette()[i].b,
                               255};
        // Must precede the transparency chunk, which the library refuses for an indexed image
        // without a palette.
        Fail(spng_set_plte(ctx.get(), &plte));
        if (const int transparent = image.TransparentIndex(); transparent >= 0) {
            spng_trns trns{};
            // The chunk lists opacities from entry 0 up, so it has to run through the transparent
            // one: index 3 gives 255, 255, 255, 0. Palette entries after the list count as opaque.
            trns.n_type3_entries = static_cast<uint32_t>(transparent + 1);
            std::fill_n(trns.type3_alpha, transparent, uint8_t{255});
            trns.type3_alpha[transparent] = 0;
            Fail(spng_set_trns(ctx.get(), &trns));
        }
    }
    if (dpi > 0) {
        spng_phys phys{};
        phys.ppu_x = phys.ppu_y = static_cast<uint32_t>(PixelsPerMetre(dpi));
        phys.unit_specifier = 1; // the metre
        Fail(spng_set_phys(ctx.get(), &phys));
    }
    const size_t channels = indexed ? 1 : ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 4;
    std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * channels);
    std::vector<uint8_t> scratch(static_cast<size_t>(image.Width()) * 4);
    // Only starts the encoding; the loop supplies the rows. The finalize flag has the end chunk
    // written after the last one.
    Fail(spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                           SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    for (int y = 0; y < image.Height(); ++y) {
        RowFor(image, y, ihdr.color_type, scratch, row);
        const int error = spng_encode_row(ctx.get(), row.data(), row.size());
        // The last row is answered with the end-of-image code, which is success there and an error
        // on an earlier row.
        if (error != 0 && !(error == SPNG_EOI && y == image.Height() - 1))
            Fail(error);
    }
    size_t length = 0;
    int error = 0;
    const std::unique_ptr<void, BufferFree> png(spng_get_png_buffer(ctx.get(), &length, &error));
    Fail(error);
    if (!png)
        Fail(SPNG_EINTERNAL);
    // Nothing is written to out before this point, so a failed encoding leaves it untouched.
    out.WriteBuffer(png.get(), length);
}

} // namespace vantile
