// The record decoders of the two metafile formats. Each reads one record's
// fields through a bounded reader and calls the device context; a record whose
// fields do not fit raises EBadRecord.
#pragma once

#include "metafile/DeviceContext.h"

#include <cstdint>
#include <span>

namespace vantile::metafile {

// params: the record's bytes after its size and function fields.
void PlayWmfRecord(TDeviceContext& dc, uint16_t function, std::span<const uint8_t> params);
// record: the whole record, type and size included (EMF offsets count from its start).
void PlayEmfRecord(TDeviceContext& dc, uint32_t type, std::span<const uint8_t> record);

// WMF function numbers the header scan needs.
inline constexpr uint16_t META_EOF = 0x0000;
inline constexpr uint16_t META_SETMAPMODE = 0x0103;
inline constexpr uint16_t META_SETWINDOWORG = 0x020B;
inline constexpr uint16_t META_SETWINDOWEXT = 0x020C;
inline constexpr uint32_t EMR_HEADER = 1;
inline constexpr uint32_t EMR_EOF = 14;

} // namespace vantile::metafile
