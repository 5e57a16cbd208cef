// The block decoders that the format readers share: one class per packing
// scheme, all kinds of TDecoder. A reader makes the decoder its file asks for,
// hands it packed bytes and an output area block after block, and drops it
// when the image is loaded.
//
// Packed data comes from files, so every decoder treats it as untrusted: the
// output area is the limit of every write and the packed span the limit of
// every read, whatever the counts and packets say. A packet that runs past the
// end of the output area is cut there; a packet that wants more packed bytes
// than remain takes what is left and decoding stops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantile::GraphicCompression {

inline constexpr const char* kLzwInvalidOpcode = "TIF LZW: invalid opcode.";

class TDecoder {
public:
    virtual ~TDecoder() = default;

    // Unpacks one block. source holds the packed bytes from the current
    // position to the end of the caller's buffer; only TCUTRLE moves it (past
    // the line it decoded), the others leave it for the caller to advance.
    // Output goes to consecutive bytes from the start of destination. Which of
    // packedSize and unpackedSize a decoder honours depends on its scheme (see
    // each class). Returns the number of bytes written into destination.
    virtual size_t Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                          int32_t packedSize, int32_t unpackedSize) = 0;

    // Kept for the family's shape only: no decoder packs, and nothing calls it.
    virtual void Encode(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        int32_t count) = 0;

protected:
    TDecoder() = default;
    TDecoder(const TDecoder&) = default;
    TDecoder& operator=(const TDecoder&) = default;
};

// TIFF LZW (compression 5): codes of 9 to 12 bits, most significant bit first,
// with the early change of TIFF 6.0 (the code widens one code before the power
// of two). Strips in the older LZW of files from before TIFF 6.0 (codes least
// significant bit first, widened at the power of two) are recognised by their
// first two bytes and read too. Each call is one independent stream, one strip: it stops when the
// packed bytes are used up, at the end code, or once unpackedSize bytes have
// been produced (tested before each code).
class TTIFFLZW : public TDecoder {
public:
    TTIFFLZW();
    size_t Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                  int32_t packedSize, int32_t unpackedSize) override;
    void Encode(std::span<const uint8_t>, std::span<uint8_t>, int32_t) override {}

private:
    static constexpr uint32_t kTableSize = 4096;
    static constexpr uint32_t kNoCode = 4096;

    void Restart();
    uint32_t LimitOf(uint32_t width) const;
    void HandleCode(uint32_t code, std::span<uint8_t> destination);
    void AddEntry();
    void Push(uint8_t byte);
    void PopInto(std::span<uint8_t> destination);

    // The string table and the decoding state live in the object, so that
    // decoding allocates nothing.
    uint32_t CodeWidth = 9;
    uint32_t WidthLimit = 511;
    uint32_t NextCode = 258;
    uint32_t PreviousCode = kNoCode;
    std::array<uint32_t, kTableSize> PrefixTable;
    std::array<uint8_t, kTableSize> SuffixTable;
    std::array<uint8_t, kTableSize> StringStack;
    size_t StackTop = 0;
    // Bytes produced since the start of the call, including any that a damaged
    // stream asked for beyond the end of the output area (those are dropped).
    size_t OutputPos = 0;
    uint8_t FirstByte = 0;
    uint16_t ClearCode = 256;
    uint16_t EndCode = 257;
    // The strip is in the LZW of files from before TIFF 6.0.
    bool OldStyle = false;
};

// PackBits (TIFF compression 32773, Photoshop compression 1): stops when
// packedSize packed bytes have been consumed; unpackedSize is not used.
class TPackbitsRLE : public TDecoder {
public:
    size_t Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                  int32_t packedSize, int32_t unpackedSize) override;
    void Encode(std::span<const uint8_t>, std::span<uint8_t>, int32_t) override {}
};

// PCX run-length packets: stops when exactly unpackedSize bytes have been
// produced; packedSize is not used.
class TPCXRLE : public TDecoder {
public:
    size_t Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                  int32_t packedSize, int32_t unpackedSize) override;
    void Encode(std::span<const uint8_t>, std::span<uint8_t>, int32_t) override {}
};

// SGI run-length packets of 8- or 16-bit samples, one output byte per sample
// (the high-order byte of a 16-bit one): stops at a packet with count 0; both
// sizes are unused.
class TSGIRLE : public TDecoder {
public:
    size_t Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                  int32_t packedSize, int32_t unpackedSize) override;
    void Encode(std::span<const uint8_t>, std::span<uint8_t>, int32_t) override {}

    // 1 when the packed samples are bytes; any other value means 16-bit samples.
    uint8_t SampleSize = 1;
};

// Dr. Halo run-length lines: skips the line's two-byte length field and stops
// at a zero byte, leaving source just past it; both sizes are unused.
class TCUTRLE : public TDecoder {
public:
    size_t Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                  int32_t packedSize, int32_t unpackedSize) override;
    void Encode(std::span<const uint8_t>, std::span<uint8_t>, int32_t) override {}
};

// Wavefront RLA run-length packets: stops when packedSize packed bytes have
// been consumed; unpackedSize is not used.
class TRLADecoder : public TDecoder {
public:
    size_t Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                  int32_t packedSize, int32_t unpackedSize) override;
    void Encode(std::span<const uint8_t>, std::span<uint8_t>, int32_t) override {}
};

} // namespace vantile::GraphicCompression
