// The run-length decoders: PackBits, PCX, SGI, Dr. Halo and Wavefront RLA.
#include "formats/shared/Decoders.h"

#include <algorithm>
#include <cstring>

namespace vantile::GraphicCompression {

namespace {

size_t Clamp(int32_t size, size_t limit) {
    return std::min(static_cast<size_t>(std::max(size, 0)), limit);
}

// The output area with its write position. Runs and literals that go past
// its end are cut there.
class TOutput {
public:
    explicit TOutput(std::span<uint8_t> area) : area_(area) {}

    size_t Written() const { return pos_; }
    size_t Room() const { return area_.size() - pos_; }

    void Fill(uint8_t value, size_t count) {
        count = std::min(count, Room());
        if (count != 0)
            std::memset(area_.data() + pos_, value, count);
        pos_ += count;
    }
    void Copy(std::span<const uint8_t> bytes) {
        const size_t count = std::min(bytes.size(), Room());
        if (count != 0)
            std::memcpy(area_.data() + pos_, bytes.data(), count);
        pos_ += count;
    }
    void Put(uint8_t value) {
        if (pos_ < area_.size())
            area_[pos_++] = value;
    }

private:
    std::span<uint8_t> area_;
    size_t pos_ = 0;
};

// The packed bytes with a read position; Take never reads past the end.
class TInput {
public:
    TInput(std::span<const uint8_t> bytes, size_t limit) : bytes_(bytes.first(limit)) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    size_t Left() const { return bytes_.size() - pos_; }
    size_t Position() const { return pos_; }
    uint8_t Next() { return bytes_[pos_++]; }
    // Up to count bytes; fewer when the packed data ends first.
    std::span<const uint8_t> Take(size_t count) {
        count = std::min(count, Left());
        const auto taken = bytes_.subspan(pos_, count);
        pos_ += count;
        return taken;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

} // namespace

// A signed control byte n: 0..127 copies n + 1 literal bytes, -127..-1 repeats
// the next byte 1 - n times, -128 does nothing.
size_t TPackbitsRLE::Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                            int32_t packedSize, int32_t) {
    TInput in(source, Clamp(packedSize, source.size()));
    TOutput out(destination);
    while (!in.AtEnd()) {
        const auto n = static_cast<int8_t>(in.Next());
        if (n >= 0) {
            out.Copy(in.Take(static_cast<size_t>(n) + 1));
        } else if (n != -128) {
            if (in.AtEnd())
                break;
            out.Fill(in.Next(), static_cast<size_t>(1 - n));
        }
    }
    return out.Written();
}

// A byte with both top bits set is a run of its low six bits' count of the
// next byte (cut to the bytes still wanted); any other byte is itself.
size_t TPCXRLE::Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination, int32_t,
                       int32_t unpackedSize) {
    TInput in(source, source.size());
    TOutput out(destination.first(Clamp(unpackedSize, destination.size())));
    while (out.Room() != 0 && !in.AtEnd()) {
        const uint8_t b = in.Next();
        if (b >= 0xC0) {
            if (in.AtEnd())
                break;
            out.Fill(in.Next(), b & 0x3F);
        } else {
            out.Put(b);
        }
    }
    return out.Written();
}

// A control (byte or big-endian word) whose low seven bits count the samples,
// 0 ending the line, and whose bit 7 asks for literal samples rather than one
// repeated sample. 16-bit samples give their high-order byte.
size_t TSGIRLE::Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination, int32_t,
                       int32_t) {
    const size_t sampleBytes = SampleSize == 1 ? 1 : 2;
    TInput in(source, source.size());
    TOutput out(destination);
    while (in.Left() >= sampleBytes) {
        const auto control = in.Take(sampleBytes);
        const uint8_t low = control.back();
        const size_t count = low & 0x7F;
        if (count == 0)
            break;
        if (low & 0x80) {
            const auto samples = in.Take(count * sampleBytes);
            for (size_t i = 0; i < samples.size(); i += sampleBytes)
                out.Put(samples[i]);
            if (samples.size() < count * sampleBytes)
                break;
        } else {
            if (in.Left() < sampleBytes)
                break;
            out.Fill(in.Take(sampleBytes).front(), count);
        }
    }
    return out.Written();
}

// After the two-byte length field: a control byte c, 0 ending the line; its low
// seven bits count, and its top bit asks for a run of the next byte rather than
// literal bytes (the opposite of the SGI sense).
size_t TCUTRLE::Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination, int32_t,
                       int32_t) {
    TInput in(source, source.size());
    TOutput out(destination);
    in.Take(2);
    while (!in.AtEnd()) {
        const uint8_t c = in.Next();
        if (c == 0)
            break;
        const size_t count = c & 0x7F;
        if (c & 0x80) {
            if (in.AtEnd())
                break;
            out.Fill(in.Next(), count);
        } else {
            out.Copy(in.Take(count));
        }
    }
    source = source.subspan(in.Position());
    return out.Written();
}

// A signed control byte n: 0..127 repeats the next byte n + 1 times, -128..-1
// copies -n literal bytes (the opposite sense of PackBits).
size_t TRLADecoder::Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                           int32_t packedSize, int32_t) {
    TInput in(source, Clamp(packedSize, source.size()));
    TOutput out(destination);
    while (!in.AtEnd()) {
        const auto n = static_cast<int8_t>(in.Next());
        if (n >= 0) {
            if (in.AtEnd())
                break;
            out.Fill(in.Next(), static_cast<size_t>(n) + 1);
        } else {
            out.Copy(in.Take(static_cast<size_t>(-n)));
        }
    }
    return out.Written();
}

} // namespace vantile::GraphicCompression
