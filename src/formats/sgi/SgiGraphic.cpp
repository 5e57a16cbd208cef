#include "formats/sgi/SgiGraphic.h"

#include "formats/shared/Decoders.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Palettes.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace vantile::GraphicReaders {

namespace {

constexpr int kHeaderSize = 512;
constexpr uint16_t kMagic = 474;

struct SgiHeader {
    uint16_t magic = 0;
    uint8_t storage = 0;
    int bytesPerSample = 1;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t channels = 0;

    bool Packed() const { return storage == 1; }
    // Channels read: RGB, RGBA, or the first one as grey.
    int ChannelsRead() const { return channels == 3 || channels == 4 ? channels : 1; }
};

// A short header reads as zeros (and then fails the magic test).
SgiHeader ReadHeader(TStream& stream) {
    std::array<uint8_t, kHeaderSize> b{};
    stream.Read(b.data(), b.size());
    SgiHeader h;
    h.magic = U16BE(b, 0);
    h.storage = b[2];
    h.bytesPerSample = b[3] == 1 ? 1 : 2;
    // The dimension field (4) says nothing the channel count does not.
    h.width = U16BE(b, 6);
    h.height = U16BE(b, 8);
    h.channels = U16BE(b, 10);
    return h;
}

// Reads channel rows of one image, from file rows counted from the bottom.
class SgiRowReader {
public:
    SgiRowReader(TStream& stream, int64_t base, const SgiHeader& h)
        : stream_(stream), base_(base), h_(h),
          packedRow_(CheckedMul<size_t>(size_t{3} * static_cast<size_t>(h.bytesPerSample), h.width),
                     0) {
        decoder_.SampleSize = static_cast<uint8_t>(h.bytesPerSample);
        if (h.Packed())
            ReadTables();
    }

    // Fills destination (width bytes) with channel c of file row r; what the
    // file does not hold stays zero.
    void ReadRow(int c, int r, std::span<uint8_t> destination) {
        std::fill(destination.begin(), destination.end(), uint8_t{0});
        if (h_.Packed())
            ReadPackedRow(c, r, destination);
        else
            ReadRawRow(c, r, destination);
    }

private:
    // Only the table entries of the channels read are kept: an absurd channel
    // count then costs nothing. The length table still starts after the start
    // entries of every channel.
    void ReadTables() {
        const size_t kept = static_cast<size_t>(h_.ChannelsRead()) * h_.height;
        const int64_t entries = int64_t{h_.channels} * h_.height;
        starts_ = ReadTable(base_ + kHeaderSize, kept);
        lengths_ = ReadTable(base_ + kHeaderSize + 4 * entries, kept);
    }

    std::vector<uint32_t> ReadTable(int64_t position, size_t count) {
        std::vector<uint8_t> bytes(count * 4, 0);
        ReadAt(position, bytes);
        std::vector<uint32_t> table(count);
        for (size_t i = 0; i < count; ++i)
            table[i] = U32BE(bytes, 4 * i);
        return table;
    }

    // Up to buffer.size() bytes from position; a position past the end reads nothing.
    size_t ReadAt(int64_t position, std::span<uint8_t> buffer) {
        if (position >= stream_.Size())
            return 0;
        stream_.SetPosition(position);
        return stream_.Read(buffer.data(), buffer.size());
    }

    // A row longer than the packed-row buffer is cut to it; the decoder stops
    // at the end of the bytes read and at the end of the destination.
    void ReadPackedRow(int c, int r, std::span<uint8_t> destination) {
        const size_t index = static_cast<size_t>(c) * h_.height + static_cast<size_t>(r);
        const size_t length = std::min<size_t>(lengths_[index], packedRow_.size());
        const size_t read = ReadAt(base_ + starts_[index], std::span(packedRow_).first(length));
        std::span<const uint8_t> source = std::span(packedRow_).first(read);
        decoder_.Decode(source, destination, static_cast<int32_t>(read), h_.width);
    }

    void ReadRawRow(int c, int r, std::span<uint8_t> destination) {
        const int64_t rowBytes = int64_t{h_.width} * h_.bytesPerSample;
        const int64_t position = base_ + kHeaderSize + (int64_t{c} * h_.height + r) * rowBytes;
        if (h_.bytesPerSample == 1) {
            ReadAt(position, destination);
            return;
        }
        // Big-endian 16-bit samples: the first byte of each is the high-order one.
        const size_t read = ReadAt(position, std::span(packedRow_).first(size_t(rowBytes)));
        for (size_t x = 0; x < read / 2; ++x)
            destination[x] = packedRow_[2 * x];
    }

    TStream& stream_;
    int64_t base_;
    const SgiHeader& h_;
    std::vector<uint8_t> packedRow_;
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> lengths_;
    GraphicCompression::TSGIRLE decoder_;
};

// Raw rows must all be there. Packed rows may share their data (the tables can
// point several rows at one packed row), so only the tables bound them: a
// start entry for every row of every channel, then the length entries of the
// channels read.
void CheckDataCanFill(const SgiHeader& h, int64_t available) {
    const int64_t bits = int64_t{h.ChannelsRead()} * h.bytesPerSample * 8;
    if (!h.Packed()) {
        TBitmap::CheckGridFitsData(h.width, h.height, bits, available);
        return;
    }
    const TPackingRatio tablesOnly{.packed = 0, .rowBytes = 4 * (h.channels + h.ChannelsRead())};
    TBitmap::CheckGridFitsData(h.width, h.height, bits, available, tablesOnly);
}

} // namespace

const TGraphicClass& TSGIGraphic::ClassInfo() {
    static const TGraphicClass info{"TSGIGraphic", [] { return std::make_unique<TSGIGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TSGIGraphic::Clone() const {
    return std::make_unique<TSGIGraphic>(*this);
}

void TSGIGraphic::LoadFromStream(TStream& stream) {
    Clear();
    const int64_t base = stream.Position();
    const SgiHeader h = ReadHeader(stream);
    if (h.magic != kMagic)
        throw EInvalidGraphic(kSgiInvalid);

    TBitmap::CheckGridSize(h.width, h.height);
    const int channels = h.ChannelsRead();
    CheckDataCanFill(h, stream.Size() - base - kHeaderSize);
    TBitmap image;
    image.SetPixelFormat(channels == 3   ? TPixelFormat::pf24bit
                         : channels == 4 ? TPixelFormat::pf32bit
                                         : TPixelFormat::pf8bit);
    if (channels == 1)
        image.SetPalette(GrayRamp(256));
    image.SetSize(h.width, h.height);

    SgiRowReader reader(stream, base, h);
    const size_t width = h.width;
    std::vector<uint8_t> samples(width * static_cast<size_t>(channels));
    for (int r = 0; r < h.height; ++r) {
        uint8_t* out = image.ScanLine(h.height - 1 - r);
        if (channels == 1) {
            reader.ReadRow(0, r, std::span(out, width));
            continue;
        }
        for (int c = 0; c < channels; ++c)
            reader.ReadRow(c, r, std::span(samples).subspan(size_t(c) * width, width));
        // Red, green, blue (, fourth) channels become blue, green, red (, fourth) bytes.
        static constexpr std::array<int, 4> kChannelOfByte = {2, 1, 0, 3};
        for (size_t x = 0; x < width; ++x)
            for (size_t k = 0; k < size_t(channels); ++k)
                out[x * size_t(channels) + k] = samples[size_t(kChannelOfByte[k]) * width + x];
    }
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
