// The block decoders on raw packed data: whatever the bytes and counts, no
// decoder reads outside its packed bytes, writes outside its output area or
// loops forever. Both buffers are exact-size heap blocks so that the address
// sanitizer sees any step past either end.
#include "formats/shared/Decoders.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using namespace vantile::GraphicCompression;

namespace {

std::unique_ptr<TDecoder> MakeDecoder(uint8_t kind) {
    switch (kind % 7) {
    case 0:
        return std::make_unique<TTIFFLZW>();
    case 1:
        return std::make_unique<TPackbitsRLE>();
    case 2:
        return std::make_unique<TPCXRLE>();
    case 3:
        return std::make_unique<TSGIRLE>();
    case 4: {
        auto sgi = std::make_unique<TSGIRLE>();
        sgi->SampleSize = 2;
        return sgi;
    }
    case 5:
        return std::make_unique<TCUTRLE>();
    default:
        return std::make_unique<TRLADecoder>();
    }
}

} // namespace

// Byte 0 picks the decoder, byte 1 the output area (0 to 1020 bytes), byte 2
// how the counts compare with the buffers; the rest is the packed data, decoded
// twice by the same decoder (a reader reuses one for every block).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const auto decoder = MakeDecoder(data[0]);
    const size_t area = size_t{data[1]} * 4;
    const std::vector<uint8_t> packed(data + 3, data + size);
    const bool exact = (data[2] & 1) != 0;
    const auto packedSize = static_cast<int32_t>(exact ? packed.size() : packed.size() * 3 + 7);
    const auto unpackedSize = static_cast<int32_t>(exact ? area : area * 5 + 3);
    for (int block = 0; block < 2; ++block) {
        std::vector<uint8_t> output(area);
        std::span<const uint8_t> source(packed);
        try {
            const size_t written = decoder->Decode(source, output, packedSize, unpackedSize);
            if (written > area || source.size() > packed.size())
                __builtin_trap();
        } catch (const vantile::Exception&) {
            // The LZW decoder refuses bad codes with a message.
        }
    }
    return 0;
}
