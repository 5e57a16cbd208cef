// The GIF LZW encoder, its string table and the sub-block packer.
#include "formats/gif/GIFCommon.h"
#include "formats/gif/LzwCoding.h"
#include "platform/Errors.h"

#include <cstring>

namespace vantile::GIFImage {

namespace {

// Codes are 12 bits at most; 4095 is never defined, so that a decoder that
// defines one entry behind the encoder still has room for its last one.
constexpr uint32_t kLastCode = 4095;
constexpr int kMaxCodeBits = 12;

[[noreturn]] void RefuseStreamOperation() {
    throw Exception(msg::InvalidStreamOperation);
}

} // namespace

// --- streams -----------------------------------------------------------------

size_t TGIFStream::Read(void*, size_t) {
    RefuseStreamOperation();
}

size_t TGIFStream::Write(const void*, size_t) {
    RefuseStreamOperation();
}

int64_t TGIFStream::Seek(int64_t, SeekOrigin) {
    RefuseStreamOperation();
}

TGIFWriter::~TGIFWriter() {
    if (!pending_)
        return;
    try {
        FlushBlock();
    } catch (const Exception&) {
        // The error that unwinds past the writer is the one to report.
    }
}

size_t TGIFWriter::Write(const void* buffer, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i)
        WriteByte(bytes[i]);
    return count;
}

void TGIFWriter::Close() {
    if (pending_)
        FlushBlock();
}

void TGIFWriter::FlushBlock() {
    buffer_[0] = static_cast<uint8_t>(used_ - 1);
    // Cleared first: a failing write must not be retried by the destructor.
    pending_ = false;
    const size_t used = used_;
    used_ = 1;
    target_.WriteBuffer(buffer_.data(), used);
}

// --- string table ------------------------------------------------------------

void THashTable::Clear() {
    std::memset(slots_.data(), 0xFF, sizeof slots_);
}

void THashTable::Insert(uint32_t key, uint32_t code) {
    uint32_t h = Hash(key);
    while ((slots_[h] >> kCodeBits) != kEmptyKey)
        h = NextProbe(h);
    slots_[h] = (key << kCodeBits) | (code & kCodeMask);
}

// --- encoder -----------------------------------------------------------------

void TGIFEncoder::EncodePixels(TStream& stream, int bits, int colorLimit, const uint8_t* pixels,
                               bool interlaced, int height, int width) {
    colorLimit_ = colorLimit;
    pixels_ = pixels;
    interlaced_ = interlaced;
    height_ = height;
    width_ = width;
    // Bits come from a table of at most 256 entries; 1 and 0 code with 2.
    minCodeSize_ = bits <= 1 ? 2 : bits;
    startCodeSize_ = minCodeSize_ + 1;
    stream.WriteU8(static_cast<uint8_t>(minCodeSize_));
    codeSize_ = startCodeSize_;
    clearCode_ = 1u << minCodeSize_;
    endCode_ = clearCode_ + 1;
    bitBuffer_ = 0;
    bitCount_ = 0;
    cursor_ = pixels;
    runLeft_ = interlaced ? width : int64_t{width} * height;
    row_ = 0;
    pass_ = 0;
    TGIFWriter writer(stream);
    writer_ = &writer;
    if (pixels != nullptr && height > 0 && width > 0)
        CompressPixels();
    EmitBits(endCode_);
    FlushBits();
    writer.Close();
    writer_ = nullptr;
    stream.WriteU8(0);
}

void TGIFEncoder::EmitBits(uint32_t code) {
    bitBuffer_ =
        bitCount_ > 0 ? (code << bitCount_) | (bitBuffer_ & ((1u << bitCount_) - 1)) : code;
    bitCount_ += codeSize_;
    while (bitCount_ >= 8) {
        writer_->WriteByte(static_cast<uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
}

void TGIFEncoder::FlushBits() {
    // The unused high bits of the last byte are 0.
    while (bitCount_ > 0) {
        writer_->WriteByte(static_cast<uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
    bitCount_ = 0;
}

bool TGIFEncoder::NextPixel() {
    if (--runLeft_ > 0)
        return true;
    if (!interlaced_)
        return false;
    // Passes start at rows 0, 4, 2, 1 and step by 8, 8, 4, 2.
    static constexpr int kStep[4] = {8, 8, 4, 2};
    static constexpr int kStart[4] = {0, 4, 2, 1};
    runLeft_ = width_;
    row_ += kStep[pass_];
    while (row_ >= height_) {
        if (++pass_ > 3)
            return false;
        row_ = kStart[pass_];
    }
    cursor_ = pixels_ + static_cast<size_t>(row_) * static_cast<size_t>(width_);
    return true;
}

uint8_t TGIFEncoder::TakePixel() {
    const uint8_t value = *cursor_++;
    if (value >= colorLimit_)
        throw GIFException(msg::ColorNotInTable);
    return value;
}

void TLZWEncoder::EmitCode(uint32_t code) {
    EmitBits(code);
    // The width grows after the code emitted while the next code to define
    // first passes the largest one the width can hold.
    if (nextCode_ > maxCode_ || clearPending_) {
        if (clearPending_) {
            codeSize_ = startCodeSize_;
            maxCode_ = (1u << codeSize_) - 1;
            clearPending_ = false;
        } else {
            ++codeSize_;
            maxCode_ = codeSize_ == kMaxCodeBits ? kLastCode + 1 : (1u << codeSize_) - 1;
        }
    }
}

void TLZWEncoder::EmitClear() {
    clearPending_ = true;
    EmitCode(clearCode_);
    table_.Clear();
    nextCode_ = clearCode_ + 2;
}

void TLZWEncoder::CompressPixels() {
    maxCode_ = (1u << codeSize_) - 1;
    nextCode_ = clearCode_ + 2;
    // Every code stream begins with a clear code.
    EmitClear();
    uint32_t prefix = TakePixel();
    while (NextPixel()) {
        const uint8_t value = TakePixel();
        const uint32_t key = THashTable::Key(prefix, value);
        uint32_t freeSlot;
        const int found = table_.Find(key, freeSlot);
        if (found >= 0) {
            prefix = static_cast<uint32_t>(found);
            continue;
        }
        EmitCode(prefix);
        prefix = value;
        if (nextCode_ >= kLastCode) {
            EmitClear();
        } else {
            table_.InsertAt(freeSlot, key, nextCode_);
            ++nextCode_;
        }
    }
    EmitCode(prefix);
}

} // namespace vantile::GIFImage
