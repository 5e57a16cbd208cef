// TIFF LZW decoding.
#include "formats/shared/Decoders.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"

#include <algorithm>

namespace vantile::GraphicCompression {

TTIFFLZW::TTIFFLZW() {
    // Entries above the single bytes start as empty strings so that a damaged
    // stream that reaches one before it is written still reads defined bytes.
    PrefixTable.fill(0);
    SuffixTable.fill(0);
    StringStack.fill(0);
    Restart();
}

// TIFF 6.0 widens the code one code early, when the next entry is one below
// the power of two; the old style at the power of two.
uint32_t TTIFFLZW::LimitOf(uint32_t width) const {
    return (1u << width) - (OldStyle ? 0 : 1);
}

// A fresh table: every call decodes one independent stream.
void TTIFFLZW::Restart() {
    ClearCode = 256;
    EndCode = 257;
    NextCode = 258;
    PreviousCode = kNoCode;
    CodeWidth = 9;
    WidthLimit = LimitOf(9);
    for (uint32_t i = 0; i < 256; ++i) {
        PrefixTable[i] = kNoCode;
        SuffixTable[i] = static_cast<uint8_t>(i);
    }
    StackTop = 0;
}

size_t TTIFFLZW::Decode(std::span<const uint8_t>& source, std::span<uint8_t> destination,
                        int32_t packedSize, int32_t unpackedSize) {
    const size_t packed = std::min(static_cast<size_t>(std::max(packedSize, 0)), source.size());
    // Files from before TIFF 6.0 pack codes least significant bit first and
    // widen them only at the power of two. Such a strip starts with a clear
    // code in that order, the bytes 00 and x1, which in TIFF 6.0 order would be
    // the code 0 followed by a code with its low bit set: the old order wins.
    OldStyle = packed >= 2 && source[0] == 0 && (source[1] & 1) != 0;
    Restart();
    OutputPos = 0;
    const size_t wanted = static_cast<size_t>(std::max(unpackedSize, 0));
    // Codes are read most significant bit first from the top of a 32-bit
    // accumulator (old-style: from its bottom); fewer than 12 bits wait there
    // when a byte is added, so no shift goes past the accumulator.
    uint32_t accumulator = 0;
    uint32_t validBits = 0;
    for (size_t i = 0; i < packed; ++i) {
        if (OldStyle)
            accumulator |= uint32_t{source[i]} << validBits;
        else
            accumulator |= uint32_t{source[i]} << (24 - validBits);
        validBits += 8;
        while (validBits >= CodeWidth) {
            uint32_t code;
            if (OldStyle) {
                code = accumulator & ((1u << CodeWidth) - 1);
                accumulator >>= CodeWidth;
            } else {
                code = accumulator >> (32 - CodeWidth);
                accumulator <<= CodeWidth;
            }
            validBits -= CodeWidth;
            if (code == EndCode || OutputPos >= wanted)
                return std::min(OutputPos, destination.size());
            HandleCode(code, destination);
        }
    }
    // Bits left in the accumulator are dropped.
    return std::min(OutputPos, destination.size());
}

void TTIFFLZW::HandleCode(uint32_t code, std::span<uint8_t> destination) {
    if (code == ClearCode) {
        CodeWidth = 9;
        WidthLimit = LimitOf(9);
        NextCode = 258;
        PreviousCode = kNoCode;
        return;
    }
    if (code > NextCode)
        throw EInvalidGraphic(kLzwInvalidOpcode);
    if (PreviousCode == kNoCode) {
        FirstByte = SuffixTable[code];
        Push(FirstByte);
        PopInto(destination);
        PreviousCode = code;
        return;
    }
    const uint32_t incoming = code;
    if (code == NextCode) {
        // The string is not in the table yet: it is the previous string
        // followed by that string's own first byte.
        Push(FirstByte);
        code = PreviousCode;
    }
    while (code > ClearCode) {
        Push(SuffixTable[code]);
        code = PrefixTable[code];
    }
    FirstByte = SuffixTable[code];
    Push(FirstByte);
    AddEntry();
    if (NextCode == WidthLimit && CodeWidth < 12) {
        ++CodeWidth;
        WidthLimit = LimitOf(CodeWidth);
    }
    PreviousCode = incoming;
    PopInto(destination);
}

// A full table has no room for the entry: a stream that follows TIFF 6.0
// clears the table before this happens. Old-style writers went on coding with
// a full table, so there the entry is simply not kept.
void TTIFFLZW::AddEntry() {
    if (OldStyle && NextCode == kTableSize)
        return;
    const size_t entry = CheckedIndex(NextCode, kTableSize);
    PrefixTable[entry] = PreviousCode;
    SuffixTable[entry] = FirstByte;
    if (NextCode < kTableSize)
        ++NextCode;
}

// The stack holds at most one string of the table; a damaged stream whose
// entries chain back into themselves overflows it instead of looping forever.
void TTIFFLZW::Push(uint8_t byte) {
    StringStack[CheckedIndex(StackTop, kTableSize)] = byte;
    ++StackTop;
}

// Writes the collected string first byte first; what falls beyond the end of
// the output area is dropped.
void TTIFFLZW::PopInto(std::span<uint8_t> destination) {
    const size_t room = OutputPos < destination.size() ? destination.size() - OutputPos : 0;
    const size_t kept = std::min(StackTop, room);
    for (size_t k = 0; k < kept; ++k)
        destination[OutputPos + k] = StringStack[StackTop - 1 - k];
    OutputPos += StackTop;
    StackTop = 0;
}

} // namespace vantile::GraphicCompression
