// The only code that calls libjpeg. libjpeg reports fatal errors by jumping
// out of its C code, so each entry point keeps its setjmp in one small function
// whose locals are all trivially destructible, and reports failure by a code;
// the callers turn codes into exceptions once no C frame is left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantile::jpegcodec {

// What libjpeg said besides the pixels: the text of a fatal error, formatted
// where it happened, and the warnings met while decoding.
struct Report {
    char fatalText[200]; // libjpeg's own words, empty when nothing failed
    bool dataEndedEarly; // the data end before the picture does
    bool dataDamaged;    // bad codes, stray bytes, markers out of place
};

struct HeaderInfo {
    int width, height, components;
    bool grayscale, progressive;
    bool inks; // CMYK or YCCK: four inks, not colours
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
// before libjpeg allocates anything for it, with the best packing the entropy
// coding could reach: at least one bit for every 8 x 8 block of every
// component, so 512 x maxH x maxV pixel bytes of one component (8 bits) from
// sum of H x V bytes; both 0 for arithmetic coding, which has no such floor.
// Accept and Begin return false to
// stop (the sink keeps its own error); Row gives the memory of output row y,
// top row first, and Filled says when it holds the row's samples. A CMYK or
// YCCK picture comes as four components, C, M, Y and K with 0 for no ink
// (Adobe's inverted inks turned back), whatever the options ask; the sink
// makes colours of them.
struct DecodeSink {
    bool (*Accept)(void* self, int width, int height, long long bestUnpacked, long long bestPacked);
    bool (*Begin)(void* self, int width, int height, int components, int colors,
                  const uint8_t* const* colormap);
    uint8_t* (*Row)(void* self, int y);
    void (*Filled)(void* self, int y);
    void* self;
};

struct EncodeInput {
    int width, height;
    const uint8_t* const* rows; // blue, green, red, top row first
    int quality;
    bool grayscale, progressive;
    const uint8_t* iccProfile; // embedded whole when iccProfileSize is not 0
    size_t iccProfileSize;
    // The JFIF header's density in dots per inch, 1 to 65535; 0 leaves
    // libjpeg's own (no unit, a 1:1 aspect).
    int dotsPerInch;
    // Huffman tables made for the picture rather than the standard ones.
    bool optimize;
    // The chroma's sampling of a colour picture: 420 (libjpeg's own, half
    // each way), 422 (half across) or 444 (full).
    int subsampling;
};

// Each returns 0 on success, libjpeg's message number on a fatal error, or -1
// when the sink refused to go on, and fills *report.
int ReadHeader(const uint8_t* data, size_t size, HeaderInfo* info, Report* report);
int Decode(const uint8_t* data, size_t size, const DecodeOptions* options, DecodeSink* sink,
           Report* report);
// On success *output is a malloc'ed buffer of *outputSize bytes for the caller to free.
int Encode(const EncodeInput* input, unsigned char** output, unsigned long* outputSize,
           Report* report);

} // namespace vantile::jpegcodec
