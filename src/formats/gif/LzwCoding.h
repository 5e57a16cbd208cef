// LZW coding of GIF pixel data, apart from the file around it: the decoder
// that reads the data sub-blocks itself, and the encoder with its string table
// and the packer that cuts its output into sub-blocks.
#pragma once

#include "platform/Stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace vantile::GIFImage {

using TWarn = std::function<void(const char* message)>;

// Decodes one frame's image data from the stream's position: the minimum code
// size byte, the data sub-blocks and their terminator. pixels holds width x
// height indices, rows top to bottom, already filled with the value that
// pixels the data does not reach keep. Rows are stored in interlaced order
// when asked. A stream that ends at the code size byte decodes nothing.
void DecodeLzw(TStream& stream, std::span<uint8_t> pixels, int width, int height, bool interlaced,
               const TWarn& warn);

// A stream that only packs data into GIF sub-blocks: reading and seeking
// (and writing, in this base) fail with "Invalid stream operation".
class TGIFStream : public TStream {
public:
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
};

// Cuts the bytes written to it into data sub-blocks of 255 bytes and a last
// one of 1 to 255: no empty sub-block is ever written.
class TGIFWriter final : public TGIFStream {
public:
    explicit TGIFWriter(TStream& target) : target_(target) {}
    // Emits the last, partly filled sub-block when Close was not reached (an
    // error is on its way then, so a failure here is not reported).
    ~TGIFWriter() override;

    void WriteByte(uint8_t value) {
        pending_ = true;
        buffer_[used_++] = value;
        if (used_ == buffer_.size())
            FlushBlock();
    }
    size_t Write(const void* buffer, size_t count) override;
    // Emits the last, partly filled sub-block.
    void Close();

private:
    void FlushBlock();

    TStream& target_;
    std::array<uint8_t, 256> buffer_{}; // count byte, then up to 255 data bytes
    size_t used_ = 1;
    bool pending_ = false;
};

// The LZW string table: strings (prefix code, next value) to codes in an
// open-addressed table of 8009 slots, 12 bits of code and 20 of key each.
class THashTable {
public:
    THashTable() { Clear(); }
    void Clear();
    void Insert(uint32_t key, uint32_t code);
    // The code of the key, or -1.
    int Lookup(uint32_t key) const {
        uint32_t freeSlot;
        return Find(key, freeSlot);
    }
    // As Lookup; when the key is absent, freeSlot is where Insert would put it.
    int Find(uint32_t key, uint32_t& freeSlot) const {
        uint32_t h = Hash(key);
        for (;;) {
            const uint32_t slot = slots_[h];
            if ((slot >> kCodeBits) == kEmptyKey) {
                freeSlot = h;
                return -1;
            }
            if ((slot >> kCodeBits) == key)
                return static_cast<int>(slot & kCodeMask);
            h = NextProbe(h);
        }
    }
    // Stores the key in the free slot that Find gave, with no change to the
    // table in between: the same slot Insert would reach.
    void InsertAt(uint32_t freeSlot, uint32_t key, uint32_t code) {
        slots_[freeSlot] = (key << kCodeBits) | (code & kCodeMask);
    }

    static constexpr uint32_t kSlots = 8009; // prime
    static uint32_t Key(uint32_t prefix, uint8_t value) { return (prefix << 8) | value; }

private:
    static constexpr int kCodeBits = 12;
    static constexpr uint32_t kCodeMask = (1u << kCodeBits) - 1;
    static constexpr uint32_t kEmptyKey = 0xFFFFFu;
    static uint32_t Hash(uint32_t key) { return (key ^ (key >> 4)) % kSlots; }
    // Doubles the slot modulo the table size (slot 0 goes to the last slot);
    // 2 generates a subgroup of 4004 residues, more than the 3837 strings a
    // table ever holds, so a free slot is always reached.
    static uint32_t NextProbe(uint32_t h) {
        const uint32_t step = h == 0 ? 1 : kSlots - h;
        return h >= step ? h - step : h + kSlots - step;
    }

    std::array<uint32_t, kSlots> slots_;
};

// The pixel encoder: parameters, bit packing and row order. Codes go out
// least significant bit first through a TGIFWriter.
class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;
    // Writes the minimum code size, the coded pixels in sub-blocks and the
    // terminator. bits is the colour table's size in bits (1 and 0 code with
    // 2); every pixel must be below colorLimit ("Color not in color table").
    void EncodePixels(TStream& stream, int bits, int colorLimit, const uint8_t* pixels,
                      bool interlaced, int height, int width);

protected:
    virtual void CompressPixels() = 0;
    void EmitBits(uint32_t code);
    void FlushBits();
    // Moves to the next pixel; false when every pixel has been read.
    bool NextPixel();
    uint8_t TakePixel();

    TGIFWriter* writer_ = nullptr;
    int colorLimit_ = 0;
    int minCodeSize_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool interlaced_ = false;
    const uint8_t* pixels_ = nullptr;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    int codeSize_ = 0;
    int startCodeSize_ = 0;
    uint32_t clearCode_ = 0;
    uint32_t endCode_ = 0;
    const uint8_t* cursor_ = nullptr;
    int64_t runLeft_ = 0;
    int row_ = 0;
    int pass_ = 0;
};

class TLZWEncoder final : public TGIFEncoder {
protected:
    void CompressPixels() override;

private:
    void EmitCode(uint32_t code);
    void EmitClear();

    THashTable table_;
    uint32_t maxCode_ = 0;
    uint32_t nextCode_ = 0;
    bool clearPending_ = false;
};

} // namespace vantile::GIFImage
