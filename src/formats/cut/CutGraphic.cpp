#include "formats/cut/CutGraphic.h"

#include "formats/shared/Decoders.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/Palettes.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <span>
#include <system_error>

namespace vantile::GraphicReaders {

namespace {

constexpr size_t kBlockBytes = 512;
constexpr size_t kHighestIndexOffset = 12;
constexpr size_t kFirstEntryOffset = 40;
constexpr size_t kEntryBytes = 6;
constexpr size_t kMaxEntries = 256;

// Each row takes at least its length field and its terminating zero (3 bytes),
// and a run packet of 2 bytes gives at most 127 pixels.
constexpr TPackingRatio kBestPacking{127, 2, 3};

} // namespace

std::vector<TRGB> ReadHaloPalette(TStream& file) {
    std::array<uint8_t, kBlockBytes> block;
    file.ReadBuffer(block);
    // A palette holds 256 colours: entries after those are not read.
    const size_t count =
        std::min<size_t>(size_t{U16LE(block, kHighestIndexOffset)} + 1, kMaxEntries);
    std::vector<TRGB> palette(count);
    size_t at = kFirstEntryOffset;
    for (TRGB& entry : palette) {
        if (at + kEntryBytes > kBlockBytes) {
            file.ReadBuffer(block);
            at = 0;
        }
        // Each component is a 16-bit value of which only the low byte counts.
        entry = TRGB{block[at], block[at + 2], block[at + 4]};
        at += kEntryBytes;
    }
    return palette;
}

const TGraphicClass& TCUTGraphic::ClassInfo() {
    static const TGraphicClass info{"TCUTGraphic", [] { return std::make_unique<TCUTGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TCUTGraphic::Clone() const {
    return std::make_unique<TCUTGraphic>(*this);
}

void TCUTGraphic::LoadFromNamedStream(TStream& stream, const std::filesystem::path& name) {
    PaletteFileName = std::filesystem::path(name).replace_extension(".pal");
    LoadFromStream(stream);
}

void TCUTGraphic::LoadFromStream(TStream& stream) {
    const int width = stream.ReadU16LE();
    const int height = stream.ReadU16LE();
    stream.ReadU16LE(); // reserved

    std::error_code ignored;
    std::vector<TRGB> palette;
    if (!PaletteFileName.empty() && std::filesystem::exists(PaletteFileName, ignored)) {
        TFileStream file(PaletteFileName, FileMode::OpenRead);
        palette = ReadHaloPalette(file);
    } else {
        palette = GrayRamp(kMaxEntries);
    }

    TBitmap::CheckGridSize(width, height);
    TBitmap::CheckGridFitsData(width, height, 8, stream.Remaining(), kBestPacking);
    std::vector<uint8_t> data(static_cast<size_t>(stream.Remaining()));
    stream.ReadBuffer(data);

    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf8bit);
    image.SetPalette(std::move(palette));
    image.SetSize(width, height);
    // The decoder stops at the row's end and at the data's end: packets that
    // overrun the width are cut, and pixels a short row does not reach stay as
    // the new image made them.
    GraphicCompression::TCUTRLE decoder;
    std::span<const uint8_t> source(data);
    for (int y = 0; y < height; ++y)
        decoder.Decode(source, std::span(image.ScanLine(y), static_cast<size_t>(width)), 0, 0);
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
