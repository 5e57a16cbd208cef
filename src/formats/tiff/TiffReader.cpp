#include "formats/tiff/TiffReader.h"

#include "colour/SampleConverters.h"
#include "formats/shared/Decoders.h"
#include "image/TiffDirectory.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace vantile::GraphicReaders {

using GraphicCompression::TDecoder;

namespace {

enum TTiffTag : uint16_t {
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagPlanarConfiguration = 284,
    tagPredictor = 317,
    tagColorMap = 320,
    tagTileOffsets = 324,
    tagExtraSamples = 338,
};

enum TPhotometric {
    phWhiteIsZero = 0,
    phBlackIsZero = 1,
    phRgb = 2,
    phPalette = 3,
    phSeparated = 5,
    phYCbCr = 6,
    phCieLab = 8,
};

enum TCompression : uint32_t { cpNone = 1, cpLzw = 5, cpPackBits = 32773 };

// The colour map holds 256 entries of each colour at most.
constexpr size_t kColorMapWords = 3 * 256;

using TRowConverter = void (*)(std::span<const uint8_t>, std::span<uint8_t>, int, int);

// What the directory says about the image, read in the order TIFF readers of
// this program always have.
struct TTiffFields {
    uint32_t width = 0;
    uint32_t height = 0;
    int photometric = 0;
    int samplesPerPixel = 1;
    int extraSamples = 0;
    uint32_t bitsPerSample = 1;
    int bitsPerPixel = 0; // kept in 8 bits, like the samples it counts
    uint32_t compression = 0;
    bool predictor = false;
    std::vector<uint32_t> rowsPerStrip;
    std::vector<uint32_t> stripOffsets;
    std::vector<uint32_t> stripByteCounts;
};

// The raster layout the samples go to. No format means device-dependent.
struct TTiffLayout {
    bool supported = true;
    std::optional<TPixelFormat> format;
    TRowConverter converter = nullptr;
    bool indexed = false;
};

std::vector<uint8_t> Buffer(size_t bytes) {
    try {
        return std::vector<uint8_t>(bytes);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(msg::OutOfMemory);
    } catch (const std::length_error&) {
        throw EOutOfMemory(msg::OutOfMemory);
    }
}

TTiffFields ReadFields(TStream& stream, const TTiffDirectory& dir) {
    TTiffFields f;
    f.photometric = static_cast<int>(dir.GetValue(tagPhotometric, 0) & 0xFF);
    const uint32_t stripCount = dir.GetCount(tagStripOffsets, 1);
    f.rowsPerStrip = dir.ReadValueList(stream, tagRowsPerStrip);
    const uint32_t offsetsField = dir.GetValue(tagStripOffsets, 0);
    const uint32_t countsField = dir.GetValue(tagStripByteCounts, 0);
    f.samplesPerPixel = static_cast<int>(dir.GetValue(tagSamplesPerPixel, 1) & 0xFF);
    const std::vector<uint32_t> bits = dir.ReadValueList(stream, tagBitsPerSample);
    f.bitsPerSample = bits.empty() ? 1 : bits.front();
    f.bitsPerPixel =
        static_cast<uint8_t>(f.bitsPerSample * static_cast<uint32_t>(f.samplesPerPixel));

    // Both tables are 32-bit values whatever type the entries give, and the
    // byte counts have as many entries as the offsets.
    if (stripCount > 1) {
        f.stripOffsets = dir.ReadLongs(stream, offsetsField, stripCount);
        f.stripByteCounts = dir.ReadLongs(stream, countsField, stripCount);
    } else if (stripCount == 1) {
        f.stripOffsets = {offsetsField};
        f.stripByteCounts = {countsField};
    }
    // The value of the first extra sample, not the number of them.
    f.extraSamples = static_cast<int>(dir.GetValue(tagExtraSamples, 0) & 0xFF);
    f.width = dir.GetValue(tagImageWidth, 0);
    f.height = dir.GetValue(tagImageLength, 0);
    f.predictor = dir.GetValue(tagPredictor, 0) == 2;
    f.compression = dir.GetValue(tagCompression, 0);
    return f;
}

TTiffLayout Unsupported() {
    TTiffLayout layout;
    layout.supported = false;
    return layout;
}

TTiffLayout OneChannelLayout(const TTiffFields& f) {
    // Extra samples beside a single channel would not fit the one-sample rows
    // of these formats.
    if (f.samplesPerPixel != 1)
        return Unsupported();
    switch (f.bitsPerSample) {
    case 1:
        return {.format = TPixelFormat::pf1bit, .indexed = true};
    case 4:
        return {.format = TPixelFormat::pf4bit, .indexed = true};
    case 8:
        return {.format = TPixelFormat::pf8bit, .indexed = true};
    case 16:
        return {.format = TPixelFormat::pf8bit, .converter = GreyWordsToBytes, .indexed = true};
    default:
        return Unsupported();
    }
}

// The samples' pixel format and converter, by colour channels (samples less
// the extra-sample value). Depths whose rows no format can hold are refused.
TTiffLayout ChooseLayout(const TTiffFields& f) {
    const int channels = f.samplesPerPixel - f.extraSamples;
    const bool byteOrWord = f.bitsPerSample == 8 || f.bitsPerSample == 16;
    switch (channels) {
    case 1:
        return OneChannelLayout(f);
    case 3:
        if (!byteOrWord)
            return Unsupported();
        if (f.photometric == phRgb)
            return f.extraSamples >= 1
                       ? TTiffLayout{.format = TPixelFormat::pf32bit, .converter = RgbaToBgra}
                       : TTiffLayout{.format = TPixelFormat::pf24bit, .converter = RgbToBgr};
        // Y, Cb and Cr land unconverted in the blue, green and red bytes;
        // subsampling is not undone.
        if (f.photometric == phYCbCr && f.bitsPerSample == 8)
            return {.format = TPixelFormat::pf24bit};
        if (f.photometric == phCieLab)
            return {.format = TPixelFormat::pf24bit, .converter = LabToBgr};
        return Unsupported();
    case 4:
        if (!byteOrWord)
            return Unsupported();
        if (f.photometric == phRgb)
            return {.format = TPixelFormat::pf32bit, .converter = RgbaToBgra};
        if (f.photometric == phSeparated)
            return {.format = TPixelFormat::pf24bit, .converter = CmykToBgr};
        return Unsupported();
    default:
        // Rows are copied as they are into device-dependent rows, cut to the
        // image row.
        if (f.bitsPerPixel == 0)
            return Unsupported();
        return {};
    }
}

void SetPaletteOfOneChannel(TStream& stream, const TTiffDirectory& dir, const TTiffFields& f,
                            TBitmap& image) {
    std::array<uint16_t, kColorMapWords> colorMapWords{};
    if (f.photometric == phPalette) {
        // A map for more than 8 bits per pixel is read only as far as 256
        // entries of each colour would reach.
        const size_t count = f.bitsPerPixel <= 8 ? size_t{3} << f.bitsPerPixel : kColorMapWords;
        const std::vector<uint16_t> words =
            dir.ReadWords(stream, dir.GetValue(tagColorMap, 0), count);
        std::copy(words.begin(), words.end(), colorMapWords.begin());
    }
    image.SetPalette(BuildTiffPalette(f.bitsPerPixel, f.photometric, colorMapWords));
}

std::unique_ptr<TDecoder> MakeDecoder(uint32_t compression) {
    switch (compression) {
    case cpNone:
        return nullptr;
    case cpLzw:
        return std::make_unique<GraphicCompression::TTIFFLZW>();
    case cpPackBits:
        return std::make_unique<GraphicCompression::TPackbitsRLE>();
    default:
        throw EInvalidGraphic(kTiffUnknownCompression);
    }
}

// The most bytes that packed bytes can give: an LZW code takes at least 9 bits
// and gives one string of the table (4096 bytes at most); a two-byte PackBits
// run gives 128 bytes. A strip that claims more is only read that far, which
// keeps its buffer in proportion to the file.
uint64_t MostUnpackedBytes(uint32_t compression, size_t packed) {
    if (compression == cpLzw)
        return (uint64_t{packed} * 8 / 9 + 1) * 4096;
    return (uint64_t{packed} / 2 + 1) * 128;
}

// The most pixel bytes the strips can give per byte of file, at best. An LZW
// code of b bits (9 to 12) names a string of a table of fewer than 2^b entries,
// so no more than 4096 bytes come from 12 bits; PackBits gives 128 bytes from 2.
TPackingRatio BestPacking(uint32_t compression) {
    if (compression == cpLzw)
        return {4096 * 8, 12};
    if (compression == cpPackBits)
        return {128, 2};
    return {};
}

int32_t ToInt32(uint64_t size) {
    return static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX));
}

// One strip's unpacked bytes. Data cut short is accepted: the strip is as long
// as what its data gave, and rows beyond that are not touched.
std::vector<uint8_t> ReadStrip(TStream& stream, int64_t at, uint32_t byteCount, size_t stripSize,
                               uint32_t compression, TDecoder* decoder) {
    const int64_t size = stream.Size();
    const uint64_t available = at < size ? static_cast<uint64_t>(size - at) : 0;
    if (available != 0)
        stream.SetPosition(at);
    if (decoder == nullptr) {
        std::vector<uint8_t> strip = Buffer(std::min<uint64_t>(stripSize, available));
        strip.resize(stream.Read(strip.data(), strip.size()));
        return strip;
    }
    std::vector<uint8_t> packed = Buffer(std::min<uint64_t>(byteCount, available));
    packed.resize(stream.Read(packed.data(), packed.size()));
    std::vector<uint8_t> strip =
        Buffer(std::min<uint64_t>(stripSize, MostUnpackedBytes(compression, packed.size())));
    std::span<const uint8_t> source(packed);
    strip.resize(decoder->Decode(source, strip, ToInt32(packed.size()), ToInt32(strip.size())));
    return strip;
}

// Row k of a strip: shorter than a file row, or empty, where the strip's data
// ends early.
std::span<uint8_t> StripRow(std::vector<uint8_t>& strip, size_t k, size_t bytesPerRow) {
    const size_t start = k * bytesPerRow;
    if (start >= strip.size())
        return {};
    return std::span(strip).subspan(start, std::min(bytesPerRow, strip.size() - start));
}

class TStripReader {
public:
    TStripReader(const TTiffFields& f, const TTiffLayout& layout, bool bigEndian, TBitmap& image)
        : f_(f), layout_(layout), bigEndian_(bigEndian), image_(image) {
        const auto width = static_cast<uint64_t>(image.Width());
        bytesPerRow_ = static_cast<size_t>((width * static_cast<uint64_t>(f.bitsPerPixel) + 7) / 8);
        imageRowBytes_ = static_cast<size_t>((width * image.BitsPerPixel() + 7) / 8);
        samplesPerRow_ = width * static_cast<uint64_t>(f.samplesPerPixel);
        stride_ = f.samplesPerPixel == 3 ? 3 : f.samplesPerPixel == 4 ? 4 : 1;
    }

    void ReadAll(TStream& stream, int64_t base, TDecoder* decoder) {
        const auto height = static_cast<uint64_t>(image_.Height());
        uint64_t row = 0;
        for (size_t s = 0; s < f_.stripOffsets.size() && row < height; ++s) {
            const size_t rows = static_cast<size_t>(std::min(RowsPerStrip(s), height - row));
            if (rows == 0)
                continue; // a strip of no rows has nothing to give
            if (decoder == nullptr) {
                row += ReadPlainStrip(stream, base + f_.stripOffsets[s], rows, row);
                continue;
            }
            const size_t stripSize = CheckedMul(rows, bytesPerRow_);
            std::vector<uint8_t> strip =
                ReadStrip(stream, base + f_.stripOffsets[s], f_.stripByteCounts[s], stripSize,
                          f_.compression, decoder);
            for (size_t k = 0; k < rows; ++k, ++row)
                PutRow(StripRow(strip, k, bytesPerRow_), static_cast<int>(row));
        }
    }

private:
    // An uncompressed strip, read a few rows at a time rather than whole: a
    // single strip can hold the whole picture. Returns the rows it covered.
    size_t ReadPlainStrip(TStream& stream, int64_t at, size_t rows, uint64_t firstRow) {
        const int64_t size = stream.Size();
        if (at >= size || bytesPerRow_ == 0)
            return rows; // nothing there: those rows stay as they are
        stream.SetPosition(at);
        const size_t chunkRows = std::max<size_t>(1, (size_t{1} << 20) / bytesPerRow_);
        std::vector<uint8_t> chunk;
        for (size_t k = 0; k < rows;) {
            const size_t take = std::min(chunkRows, rows - k);
            chunk.resize(take * bytesPerRow_);
            chunk.resize(stream.Read(chunk.data(), chunk.size()));
            for (size_t i = 0; i < take; ++i)
                PutRow(StripRow(chunk, i, bytesPerRow_), static_cast<int>(firstRow + k + i));
            if (chunk.size() < take * bytesPerRow_)
                break; // the data ends here
            k += take;
        }
        return rows;
    }

    // The strip's own entry, or the last one when the list is shorter. With
    // several strips and no list at all, the rows are shared out evenly.
    uint64_t RowsPerStrip(size_t s) const {
        const auto& list = f_.rowsPerStrip;
        if (list.empty()) {
            const uint64_t strips = f_.stripOffsets.size();
            return (static_cast<uint64_t>(image_.Height()) + strips - 1) / strips;
        }
        return list[std::min(s, list.size() - 1)];
    }

    void PutRow(std::span<uint8_t> source, int row) {
        if (source.empty())
            return;
        if (f_.predictor)
            UndoDifferencing(source, stride_, image_.Width() - 1);
        if (bigEndian_ && f_.bitsPerSample == 16)
            SwapWords(source, samplesPerRow_);
        const std::span<uint8_t> target(image_.ScanLine(row), imageRowBytes_);
        if (layout_.converter != nullptr)
            layout_.converter(source, target, static_cast<int>(f_.bitsPerSample),
                              static_cast<int>(std::min<uint64_t>(samplesPerRow_, INT_MAX)));
        else
            std::memcpy(target.data(), source.data(), std::min(source.size(), target.size()));
    }

    const TTiffFields& f_;
    const TTiffLayout& layout_;
    bool bigEndian_;
    TBitmap& image_;
    size_t bytesPerRow_ = 0;
    size_t imageRowBytes_ = 0;
    uint64_t samplesPerRow_ = 0;
    int stride_ = 1;
};

// Valid TIFF that this reader does not read: separate planes and tiles would
// be read as if they were interleaved strips.
bool HasPlanesOrTiles(const TTiffDirectory& dir, const TTiffFields& f) {
    if (f.samplesPerPixel > 1 && dir.GetValue(tagPlanarConfiguration, 1) == 2)
        return true;
    return dir.FindEntry(tagTileOffsets) && !dir.FindEntry(tagStripOffsets);
}

} // namespace

std::vector<TRGB> BuildTiffPalette(int bitsPerPixel, int photometric,
                                   std::span<const uint16_t> colorMapWords) {
    const size_t n = bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : 256;
    const auto mapped = [&](size_t i) {
        return i < colorMapWords.size() ? static_cast<uint8_t>(colorMapWords[i] >> 8) : uint8_t{0};
    };
    std::vector<TRGB> palette;
    palette.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (photometric == phPalette) {
            palette.push_back(TRGB{mapped(i), mapped(n + i), mapped(2 * n + i)});
            continue;
        }
        // Black-is-zero ramps: 0/255, 16 x i (the last entry is 240), i.
        size_t grey = n == 2 ? 255 * i : n == 16 ? 16 * i : i;
        if (photometric == phWhiteIsZero)
            grey = n == 2 ? 255 * (1 - i) : n == 16 ? 16 * (15 - i) : 255 - i;
        const auto g = static_cast<uint8_t>(grey);
        palette.push_back(TRGB{g, g, g});
    }
    return palette;
}

TTIFFGraphic::TTIFFGraphic() {
    SetPixelFormat(TPixelFormat::pf24bit);
}

const TGraphicClass& TTIFFGraphic::ClassInfo() {
    static const TGraphicClass info{"TTIFFGraphic",
                                    [] { return std::make_unique<TTIFFGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TTIFFGraphic::Clone() const {
    return std::make_unique<TTIFFGraphic>(*this);
}

void TTIFFGraphic::LoadFromStream(TStream& stream) {
    TTiffDirectory dir;
    dir.Read(stream);
    TTiffFields f = ReadFields(stream, dir);

    TBitmap image;
    const TTiffLayout layout = ChooseLayout(f);
    if (layout.format)
        image.SetPixelFormat(*layout.format);
    if (layout.supported && layout.indexed)
        SetPaletteOfOneChannel(stream, dir, f, image);

    if (f.width == 0 || f.height == 0)
        throw EInvalidGraphic(kTiffInvalid);
    const std::unique_ptr<TDecoder> decoder = MakeDecoder(f.compression);
    // A StripOffsets entry with no values leaves nothing to read.
    if (f.stripOffsets.empty())
        throw EInvalidGraphic(kTiffInvalid);
    if (!layout.supported || HasPlanesOrTiles(dir, f))
        throw EInvalidGraphic(kTiffUnsupported);

    TBitmap::CheckGridSize(f.width, f.height);
    // The strips may lie anywhere in the file: all of it after the header counts.
    TBitmap::CheckGridFitsData(f.width, f.height, f.bitsPerPixel, stream.Size() - dir.BasePosition,
                               BestPacking(f.compression));
    image.SetSize(static_cast<int>(f.width), static_cast<int>(f.height));
    // A single strip holds the whole image, whatever RowsPerStrip says.
    if (f.stripOffsets.size() == 1)
        f.rowsPerStrip = {f.height};
    TStripReader(f, layout, dir.BigEndian(), image)
        .ReadAll(stream, dir.BasePosition, decoder.get());
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
