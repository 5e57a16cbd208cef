#include "formats/autodesk/AutodeskGraphic.h"

#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <array>
#include <vector>

namespace vantile::GraphicReaders {

namespace {

constexpr uint16_t kOldStyleMagic = 0x9119;
constexpr size_t kHeaderBytes = 32;
constexpr size_t kPaletteEntries = 256;

} // namespace

const TGraphicClass& TAutodeskGraphic::ClassInfo() {
    static const TGraphicClass info{"TAutodeskGraphic",
                                    [] { return std::make_unique<TAutodeskGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TAutodeskGraphic::Clone() const {
    return std::make_unique<TAutodeskGraphic>(*this);
}

void TAutodeskGraphic::LoadFromStream(TStream& stream) {
    // Short reads are accepted on purpose (the format's old readers did): the
    // header and palette buffers start zeroed, so whatever is missing reads as 0.
    std::array<uint8_t, kHeaderBytes> header{};
    stream.Read(header.data(), header.size());
    if (U16LE(header, 0) != kOldStyleMagic)
        throw EInvalidGraphic(kAutodeskNotOldStyle);
    const int width = U16LE(header, 2);
    const int height = U16LE(header, 4);

    std::array<uint8_t, kPaletteEntries * 3> components{};
    stream.Read(components.data(), components.size());
    std::vector<TRGB> palette(kPaletteEntries);
    for (size_t i = 0; i < kPaletteEntries; ++i) {
        // 6-bit components; the multiplication keeps the low 8 bits.
        const uint8_t* c = &components[i * 3];
        palette[i] = TRGB{uint8_t(c[0] * 4), uint8_t(c[1] * 4), uint8_t(c[2] * 4)};
    }

    TBitmap::CheckGridSize(width, height);
    // The rows are stored as they are: a file too short for them is cut off.
    TBitmap::CheckGridFitsData(width, height, 8, stream.Remaining());
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf8bit);
    image.SetPalette(std::move(palette));
    image.SetSize(width, height);
    // Rows are width bytes with no padding, top row first.
    for (int y = 0; y < height && !image.Empty(); ++y)
        stream.ReadBuffer(image.ScanLine(y), static_cast<size_t>(width));
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
