// The only code that calls libjpeg. libjpeg reports fatal errors by jumping
// out of its C code, so each entry point keeps its setjmp in one small function
// whose locals are all trivially destructible, and reports failure by a code;
// the callers turn codes into exceptions once no C frame is left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantile::jpegcodec {

struct HeaderInfo {
    int width, height, components;
    bool grayscale, progressive;
};

struct DecodeOptions {
    int scaleDenominator; // 1, 2, 4 or 8
    // libjpeg's own working memory (coefficient buffers of multi-scan files)
    // is refused beyond this many bytes; 0 leaves it unbounded.
    long maxMemory;
    bool smoothing;
    bool grayscaleOutput;
    bool quantize; // 236 colours
    bool fast;
    bool buffered;
};

// Receives the decoded picture. Accept sees the full size the header declares
// before libjpeg allocates anything for it; Accept and Begin return false to
// stop (the sink keeps its own error); Row gives the memory of output row y,
// top row first.
struct DecodeSink {
    bool (*Accept)(void* self, int width, int height);
    bool (*Begin)(void* self, int width, int height, int components, int colors,
                  const uint8_t* const* colormap);
    uint8_t* (*Row)(void* self, int y);
    void* self;
};

struct EncodeInput {
    int width, height;
    const uint8_t* const* rows; // blue, green, red, top row first
    int quality;
    bool grayscale, progressive;
};

// Each returns 0 on success, libjpeg's message number on a fatal error, or -1
// when the sink refused to go on.
int ReadHeader(const uint8_t* data, size_t size, HeaderInfo* info);
int Decode(const uint8_t* data, size_t size, const DecodeOptions* options, DecodeSink* sink);
// On success *output is a malloc'ed buffer of *outputSize bytes for the caller to free.
int Encode(const EncodeInput* input, unsigned char** output, unsigned long* outputSize);

} // namespace vantile::jpegcodec
