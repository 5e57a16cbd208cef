// Device-independent bitmaps embedded in metafile records and icons.
#pragma once

#include "metafile/MetafileTypes.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vantile::metafile {

// The byte size of a DIB's header, bit masks and colour table, read from the
// header at the start of info; 0 when the header is not one of the known sizes.
uint64_t DibHeaderAndTableSize(std::span<const uint8_t> info);

// Decodes a header (with its colour table) and its pixel bits. Nothing when the
// bitmap is damaged or of a kind not read here (JPEG or PNG payloads): the
// record that holds it draws nothing.
std::optional<TRgbaImage> DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits);
// A packed DIB: header, colour table and bits in one block.
std::optional<TRgbaImage> DecodePackedDib(std::span<const uint8_t> packed);

// The height a DIB header gives, negative for rows stored top-down (0 when unknown).
int32_t DibHeight(std::span<const uint8_t> info);

} // namespace vantile::metafile
