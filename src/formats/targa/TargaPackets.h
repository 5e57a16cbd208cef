// Targa run-length packets: a control byte whose high bit tells a run (one
// pixel repeated) from a raw packet (pixels copied), and whose low seven bits
// hold the pixel count minus one. Only the Targa reader and writer use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantile::GraphicCompression {

// Bytes per pixel of a Targa pixel size in bits: 1, 2 (15 and 16), 3, 4, or 0
// for any other size.
int TargaBytesPerPixel(int pixelBits);

// Decodes packets from packed into output until output is full, and returns
// the number of packed bytes the packets took. A packet that runs past the end
// of output is cut there (its bytes still count as used); a packet whose bytes
// run past the end of packed stops the decoding, so the rest of output keeps
// what it held. Writes nothing and returns 0 for an unsupported pixel size.
size_t DecodeTargaPackets(std::span<const uint8_t> packed, std::span<uint8_t> output,
                          int pixelBits);

// Encodes count pixels of bytesPerPixel bytes (1 to 4) into packets and returns
// the number of bytes written. Packets never hold more than 128 pixels; output
// needs room for twice the pixel bytes.
size_t EncodeTargaPackets(std::span<const uint8_t> pixels, std::span<uint8_t> output, int count,
                          int bytesPerPixel);

} // namespace vantile::GraphicCompression
