// The GIF LZW decoder. It pulls data sub-blocks from the stream as it needs
// bits, keeping the last two bytes of the previous sub-block in front of the
// current one so that a code may straddle two sub-blocks.
#include "formats/gif/GIFCommon.h"
#include "formats/gif/LzwCoding.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace vantile::GIFImage {

namespace {

// With a minimum code size of 12 the clear code is 4096 and codes are 13 bits
// wide, so the tables cover every 13-bit code; entries from 4096 up are never
// defined and stay 0.
constexpr uint32_t kTableSize = 1u << 13;
constexpr uint32_t kLastDefinableCode = 4095;
constexpr uint32_t kMaxMinCodeSize = 12;
// A string is at most one entry per table slot long; a longer chain can only
// come from entries that refer to each other in a circle.
constexpr size_t kStackSize = 8192;
// Two carried bytes, a sub-block of up to 255 bytes, and zero bytes that a
// code reaching past the data reads instead of stale ones.
constexpr size_t kCarried = 2;
constexpr size_t kBlockBufferSize = kCarried + 255 + 4;

class TLzwDecoder {
public:
    TLzwDecoder(TStream& stream, const TWarn& warn) : stream_(stream), warn_(warn) {}

    // Reads the minimum code size; false at the end of the stream.
    bool Start();
    // Decodes up to count values into out; fewer when the data ends.
    size_t Decode(uint8_t* out, size_t count);
    // Takes one more value and drops it. When that is the end code, the rest
    // of the data is skipped, leaving the stream after the terminator.
    void TakeOneMore();

private:
    int ReadCode(uint32_t width);
    bool ReadSubBlock();
    int NextLzwValue();
    void ResetTable();
    void SkipRemainingData();
    void Push(uint8_t value) {
        if (top_ == kStackSize)
            throw GIFException(msg::CircularTableEntry);
        stack_[top_++] = value;
    }
    void Warn(const char* message) const {
        if (warn_)
            warn_(message);
    }

    TStream& stream_;
    const TWarn& warn_;
    uint32_t setCodeSize_ = 0;
    uint32_t codeSize_ = 0;
    uint32_t clearCode_ = 0;
    uint32_t endCode_ = 0;
    uint32_t maxCodeSize_ = 0;
    uint32_t nextCode_ = 0;
    // Only the low 8 bits of a value ever reach a pixel, so strings hold bytes.
    uint8_t firstCode_ = 0;
    uint32_t oldCode_ = 0;
    std::array<uint16_t, kTableSize> prefix_;
    std::array<uint8_t, kTableSize> suffix_;
    std::array<uint8_t, kStackSize> stack_;
    size_t top_ = 0;
    std::array<uint8_t, kBlockBufferSize> block_{};
    uint32_t curBit_ = 0;
    uint32_t lastBit_ = 0;
    uint32_t lastByte_ = kCarried;
    bool zeroBlockSeen_ = false;
    bool firstCall_ = true;
};

bool TLzwDecoder::Start() {
    uint8_t size = 0;
    if (!ReadByte(stream_, size))
        return false;
    // The table's 4096 entries could not even hold the literal codes.
    if (size > kMaxMinCodeSize)
        throw GIFException(FormatMessage(msg::CodeSizeTooLarge, size));
    setCodeSize_ = size;
    codeSize_ = size + 1;
    clearCode_ = 1u << size;
    endCode_ = clearCode_ + 1;
    maxCodeSize_ = 2 * clearCode_;
    nextCode_ = clearCode_ + 2;
    return true;
}

bool TLzwDecoder::ReadSubBlock() {
    block_[0] = block_[lastByte_ - 2];
    block_[1] = block_[lastByte_ - 1];
    uint8_t count = 0;
    if (!ReadByte(stream_, count))
        return false;
    size_t got = 0;
    if (count == 0) {
        zeroBlockSeen_ = true;
    } else {
        got = stream_.Read(&block_[kCarried], count);
        // A sub-block cut short by the end of the file: what arrived is used.
        if (got < count)
            Warn(msg::PrematureEnd);
    }
    lastByte_ = static_cast<uint32_t>(kCarried + got);
    std::fill_n(&block_[lastByte_], 4, uint8_t{0});
    // The unread bits always lie in the last two bytes: a refill happens only
    // when fewer bits than one code remain.
    curBit_ = curBit_ + 16 - lastBit_;
    lastBit_ = lastByte_ * 8;
    return true;
}

int TLzwDecoder::ReadCode(uint32_t width) {
    // Decoding always begins as if the data started with a clear code.
    if (firstCall_) {
        firstCall_ = false;
        return static_cast<int>(clearCode_);
    }
    if (curBit_ + width >= lastBit_) {
        if (zeroBlockSeen_) {
            if (curBit_ >= lastBit_)
                Warn(msg::BitBufferUnderrun);
            return -1;
        }
        // Sub-blocks shorter than two bytes may not complete a code alone.
        do {
            if (!ReadSubBlock())
                return -1;
        } while (curBit_ + width > lastBit_ && !zeroBlockSeen_);
    }
    // A code of up to 13 bits starting anywhere in a byte spans three bytes at most.
    const uint32_t at = curBit_ >> 3;
    const uint32_t bits =
        block_[at] | (uint32_t{block_[at + 1]} << 8) | (uint32_t{block_[at + 2]} << 16);
    const uint32_t code = (bits >> (curBit_ & 7)) & ((1u << width) - 1);
    curBit_ += width;
    return static_cast<int>(code);
}

void TLzwDecoder::ResetTable() {
    for (uint32_t i = 0; i < clearCode_; ++i) {
        prefix_[i] = 0;
        suffix_[i] = static_cast<uint8_t>(i);
    }
    std::fill(prefix_.begin() + clearCode_, prefix_.end(), uint16_t{0});
    std::fill(suffix_.begin() + clearCode_, suffix_.end(), uint8_t{0});
}

void TLzwDecoder::SkipRemainingData() {
    if (zeroBlockSeen_)
        return;
    uint8_t count = 0;
    while (ReadByte(stream_, count) && count != 0)
        SkipBytes(stream_, count);
    // No data is left: a later code must not take the next block's bytes for
    // a sub-block.
    zeroBlockSeen_ = true;
}

int TLzwDecoder::NextLzwValue() {
    const int code = ReadCode(codeSize_);
    if (code < 0)
        return code;
    if (static_cast<uint32_t>(code) == clearCode_) {
        ResetTable();
        codeSize_ = setCodeSize_ + 1;
        maxCodeSize_ = 2 * clearCode_;
        nextCode_ = clearCode_ + 2;
        top_ = 0;
        int first;
        do {
            first = ReadCode(codeSize_);
        } while (static_cast<uint32_t>(first) == clearCode_);
        // The first code after a clear is taken as a value, unchecked.
        if (first >= 0) {
            firstCode_ = static_cast<uint8_t>(first);
            oldCode_ = static_cast<uint32_t>(first);
        }
        return first;
    }
    if (static_cast<uint32_t>(code) == endCode_) {
        SkipRemainingData();
        return -2;
    }
    const uint32_t incoming = static_cast<uint32_t>(code);
    uint32_t walk = incoming;
    // A code not yet defined is the previous string followed by its own first value.
    if (walk >= nextCode_) {
        Push(firstCode_);
        walk = oldCode_;
    }
    while (walk >= clearCode_) {
        Push(suffix_[walk]);
        if (prefix_[walk] == walk)
            throw GIFException(msg::CircularTableEntry);
        walk = prefix_[walk];
    }
    firstCode_ = suffix_[walk];
    Push(firstCode_);
    // Once 4096 entries are defined, codes keep coming without new entries
    // until a clear code; the width stays at 12 bits.
    if (nextCode_ <= kLastDefinableCode) {
        prefix_[nextCode_] = static_cast<uint16_t>(oldCode_);
        suffix_[nextCode_] = firstCode_;
        ++nextCode_;
        if (nextCode_ >= maxCodeSize_ && maxCodeSize_ <= kLastDefinableCode) {
            maxCodeSize_ *= 2;
            ++codeSize_;
        }
    }
    oldCode_ = incoming;
    return stack_[--top_];
}

size_t TLzwDecoder::Decode(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (top_ > 0) {
            // The rest of a decoded string, last value on the bottom.
            const size_t take = std::min(top_, count - done);
            for (size_t i = 0; i < take; ++i)
                out[done++] = stack_[--top_];
            continue;
        }
        const int value = NextLzwValue();
        if (value < 0)
            break;
        out[done++] = static_cast<uint8_t>(value);
    }
    return done;
}

void TLzwDecoder::TakeOneMore() {
    if (top_ > 0)
        --top_;
    else
        NextLzwValue();
}

} // namespace

void DecodeLzw(TStream& stream, std::span<uint8_t> pixels, int width, int height, bool interlaced,
               const TWarn& warn) {
    assert(width >= 0 && height >= 0 && pixels.size() == size_t(width) * size_t(height));
    TLzwDecoder decoder(stream, warn);
    if (!decoder.Start())
        return;
    const size_t rowBytes = static_cast<size_t>(width);
    if (!interlaced) {
        decoder.Decode(pixels.data(), pixels.size());
    } else {
        // Rows 0, 8, 16, ...; then 4, 12, ...; then 2, 6, ...; then 1, 3, ...
        int row = 0, pass = 0, step = 8;
        for (int i = 0; i < height; ++i) {
            if (decoder.Decode(pixels.data() + static_cast<size_t>(row) * rowBytes, rowBytes) <
                rowBytes)
                break;
            row += step;
            while (row >= height) {
                if (pass > 0)
                    step /= 2;
                ++pass;
                row = step / 2;
            }
        }
    }
    decoder.TakeOneMore();
}

} // namespace vantile::GIFImage
