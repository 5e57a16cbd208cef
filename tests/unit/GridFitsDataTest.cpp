// Every reader refuses a header whose pixel grid the rest of the file could
// not fill even at the format's best packing, before the grid is allocated:
// the largest allocation made while loading is counted.
#include "formats/autodesk/AutodeskGraphic.h"
#include "formats/cut/CutGraphic.h"
#include "formats/gif/GIFGraphic.h"
#include "formats/jpeg/JpegImage.h"
#include "formats/pcx/PcxGraphic.h"
#include "formats/psd/PsdGraphic.h"
#include "formats/rla/RlaGraphic.h"
#include "formats/sgi/SgiGraphic.h"
#include "formats/targa/TargaGraphic.h"
#include "formats/tiff/TiffReader.h"
#include "image/Bitmap.h"
#include "image/Registry.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

// The allocations are counted by replacing the global operators, except under
// AddressSanitizer, whose own allocator must see every one of them: a library
// that allocates through a form left unreplaced would otherwise free through
// ours. There the refusals are still checked, their allocations not.
#if defined(__SANITIZE_ADDRESS__)
#define VANTILE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTILE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef VANTILE_COUNTS_ALLOCATIONS
// The macro is always defined, as 0 or 1, because the first test also reads it in a plain if.
#define VANTILE_COUNTS_ALLOCATIONS 1
#endif

namespace {

// The largest single allocation of this thread while counting is on.
thread_local bool tCounting = false;
// In bytes, and a maximum, not a sum: many small requests stay small here. Being per thread, it
// sees nothing of what other threads allocate.
thread_local size_t tLargest = 0;

#if VANTILE_COUNTS_ALLOCATIONS

void* Allocate(size_t size) {
    // Recorded before malloc runs, so a huge request counts even when it fails.
    if (tCounting && size > tLargest)
        tLargest = size;
    // malloc(0) may return null, which would look like exhausted memory; operator new must return
    // a usable pointer or throw.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#endif

} // namespace

#if VANTILE_COUNTS_ALLOCATIONS
// The new and delete forms here belong together: memory from malloc has to go back through free,
// so replacing only one side would mix two allocators.
void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The sized forms ignore the size, since free needs only the pointer.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
#endif

namespace vantile {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace GraphicReaders;

constexpr uint16_t kSide = 4000; // a grid of 16 million pixels: 16 MB at one byte each

// Low byte first: 4000 is 0x0FA0 and becomes A0 0F. Be16 writes 0F A0.
void Le16(Bytes& b, uint16_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void Le32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
void Be16(Bytes& b, uint16_t v) {
    b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
}
void Be32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
// Takes the file so far by value and returns it with filler added, so the cases can vary the
// length of the data alone.
Bytes WithData(Bytes b, size_t bytes) {
    b.resize(b.size() + bytes, 0x11);
    return b;
}

// One strip of 8-bit grey holding `data` bytes.
Bytes Tiff(uint16_t compression, size_t data) {
    Bytes b = {'I', 'I', 42, 0};
    Le32(b, 8);
    // The 8-byte header, the entry count, nine entries of 12 bytes and the next-directory offset
    // put the strip at byte 122. Another entry changes the 9 here and the one written below.
    const uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {{256, 4, kSide},       {257, 4, kSide}, {258, 3, 8},
                   {259, 3, compression}, {262, 3, 1},     {273, 4, dataAt},
                   {277, 3, 1},           {278, 4, kSide}, {279, 4, uint32_t(data)}};
    Le16(b, 9);
    for (const auto& e : entries) {
        Le16(b, e.tag);
        Le16(b, e.type);
        // Each entry holds one value. Written as 32 bits little-endian, a 16-bit value lands in
        // the first two bytes of the field, where TIFF wants it.
        Le32(b, 1);
        Le32(b, e.value);
    }
    Le32(b, 0);
    return WithData(b, data);
}

// Three channels need 48 MB uncompressed. Packed files start with two tables of 4 bytes per row
// and channel, 2 x 4 x 4000 x 3 = 96000 bytes, so 80000 bytes cannot even hold those.
Bytes Sgi(uint8_t storage, size_t data) {
    Bytes b;
    Be16(b, 474);
    b.insert(b.end(), {storage, 1});
    Be16(b, 3);
    Be16(b, kSide);
    Be16(b, kSide);
    Be16(b, 3);
    b.resize(512, 0);
    return WithData(b, data);
}

Bytes Autodesk(size_t data) {
    Bytes b;
    Le16(b, 0x9119);
    Le16(b, kSide);
    Le16(b, kSide);
    b.resize(32 + 768, 0);
    return WithData(b, data);
}

// Packed, 4 bytes give at most 128 pixels, so the grid needs 500000 bytes or more, against the
// 8000 supplied.
Bytes Targa(uint8_t type, size_t data) {
    Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le16(b, kSide);
    Le16(b, kSide);
    b.insert(b.end(), {24, 0});
    return WithData(b, data);
}

// 8 bits, one plane: the palette block follows the data.
Bytes Pcx(uint8_t encoding, size_t data) {
    Bytes b = {10, 5, encoding, 8, 0, 0, 0, 0};
    // PCX stores the last column and row, not the size: 0 to 3999 makes 4000.
    Le16(b, kSide - 1);
    Le16(b, kSide - 1);
    b.resize(65, 0);
    b.push_back(1);
    Le16(b, kSide);
    b.resize(128, 0);
    b = WithData(b, data);
    // The marker byte 12 and 768 palette bytes end the file, so they add to its length without
    // being pixel data.
    b.push_back(12);
    b.resize(b.size() + 768, 0);
    return b;
}

// Greyscale, 8 bits, one channel.
Bytes Psd(uint16_t compression, size_t data) {
    // With compression 1 the data starts with a 2-byte count per row, 8000 bytes. The 40000
    // supplied cover that table, so it is the rows that fall short: at 2 bytes per 128 pixels they
    // need at least 250000.
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    Be16(b, 1);
    Be32(b, kSide);
    Be32(b, kSide);
    Be16(b, 8);
    Be16(b, 1);
    for (int section = 0; section < 3; ++section)
        Be32(b, 0);
    Be16(b, compression);
    return WithData(b, data);
}

// A row starts with a 2-byte length, so 8000 bytes are used up by the lengths of 4000 rows.
Bytes Cut(size_t data) {
    Bytes b;
    Le16(b, kSide);
    Le16(b, kSide);
    Le16(b, 0);
    return WithData(b, data);
}

Bytes Rla(size_t data) {
    Bytes b(740, 0);
    // As in PCX the edges are inclusive, here big-endian: 3999 is 0F 9F. The opposite edges stay 0
    // from the zero fill.
    b[10] = uint8_t((kSide - 1) >> 8);
    b[11] = uint8_t(kSide - 1);
    b[14] = uint8_t((kSide - 1) >> 8);
    b[15] = uint8_t(kSide - 1);
    b[21] = 3;
    return WithData(b, data);
}

// 8-bit run-length data.
Bytes BmpRle(size_t data) {
    Bytes b = {'B', 'M'};
    Le32(b, uint32_t(14 + 40 + 1024 + data));
    Le32(b, 0);
    Le32(b, 14 + 40 + 1024);
    Le32(b, 40);
    Le32(b, kSide);
    Le32(b, kSide);
    Le16(b, 1);
    Le16(b, 8);
    Le32(b, 1);
    Le32(b, uint32_t(data));
    // The last of these zeros leave the colour count at its default, 256 for 8 bits, which matches
    // the 1024 palette bytes below.
    for (int i = 0; i < 4; ++i)
        Le32(b, 0);
    b.resize(b.size() + 1024, 0);
    return WithData(b, data);
}

// One frame of the screen's size, its LZW data in one sub-block.
Bytes Gif(uint8_t data) {
    // The length is a uint8_t because a sub-block's size is a single byte. 200 bytes hold at most
    // 533 codes of 3 bits; even at 4096 pixels a code that is about 2.2 million of the 16 million.
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(b, kSide);
    Le16(b, kSide);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
    Le16(b, kSide);
    Le16(b, kSide);
    b.insert(b.end(), {0, 2, data});
    b = WithData(b, data);
    b.insert(b.end(), {0, 0x3B});
    return b;
}

// A small colour JPEG whose frame header then claims kSide x kSide.
Bytes Jpeg() {
    TBitmap picture(16, 16, TPixelFormat::pf24bit);
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    Bytes b = out.Data();
    // Looks for the baseline frame header: marker, 2-byte length, precision, then height at +5 and
    // width at +7, high byte first. The bound keeps b[i + 8] inside the file. Without a match the
    // picture stays 16 x 16 and the expected refusal does not come.
    for (size_t i = 0; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = b[i + 7] = uint8_t(kSide >> 8);
            b[i + 6] = b[i + 8] = uint8_t(kSide);
            break;
        }
    return b;
}

// The closure owns the file's bytes, built while the case table is filled, so building them is not
// counted.
template <class Image> std::function<void()> Loads(Bytes file) {
    return [file = std::move(file)] {
        Image image;
        TMemoryStream stream(file);
        image.LoadFromStream(stream);
    };
}

TEST(GridFitsData, ReadersRefuseAGridTheirDataCannotFillBeforeAllocatingIt) {
    const struct {
        const char* name;
        std::function<void()> load;
    } cases[] = {
        {"TIFF, uncompressed", Loads<TTIFFGraphic>(Tiff(1, 80000))},
        {"TIFF, PackBits", Loads<TTIFFGraphic>(Tiff(32773, 8000))},
        {"TIFF, LZW", Loads<TTIFFGraphic>(Tiff(5, 2000))},
        {"SGI, uncompressed", Loads<TSGIGraphic>(Sgi(0, 80000))},
        {"SGI, packed: tables too short", Loads<TSGIGraphic>(Sgi(1, 80000))},
        {"Autodesk", Loads<TAutodeskGraphic>(Autodesk(80000))},
        {"Targa, raw", Loads<TTargaGraphic>(Targa(2, 80000))},
        {"Targa, packed", Loads<TTargaGraphic>(Targa(10, 8000))},
        {"Targa, no image data", Loads<TTargaGraphic>(Targa(0, 8000))},
        {"Targa, unknown type", Loads<TTargaGraphic>(Targa(7, 8000))},
        {"PCX, uncompressed", Loads<TPCXGraphic>(Pcx(0, 80000))},
        {"PCX, packed", Loads<TPCXGraphic>(Pcx(1, 8000))},
        {"PSD, raw", Loads<TPSDGraphic>(Psd(0, 80000))},
        {"PSD, packed", Loads<TPSDGraphic>(Psd(1, 40000))},
        {"Dr. Halo", Loads<TCUTGraphic>(Cut(8000))},
        {"Wavefront", Loads<TRLAGraphic>(Rla(8000))},
        {"BMP, run-length", Loads<TBitmap>(BmpRle(8000))},
        {"GIF", Loads<GIFImage::TGIFImage>(Gif(200))},
        {"JPEG",
         [file = Jpeg()] {
             TJPEGImage jpeg;
             TMemoryStream stream(file);
             jpeg.LoadFromStream(stream);
             // The picture is asked for as well, so a refusal counts whether it comes on loading
             // or only on decoding.
             jpeg.Bitmap();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tLargest = 0;
        // Counting covers only the load; the maximum is reset first so that one case cannot affect
        // the next.
        tCounting = true;
        const std::string message = test::FailureMessage(c.load);
        tCounting = false;
        // The exact message shows that the grid check refused the file, not some other complaint
        // about the header.
        EXPECT_EQ(message, test::TruncatedGrid(kSide, kSide));
        if (VANTILE_COUNTS_ALLOCATIONS) {
            // The limit of 1 MiB lies well above the largest test file, about 81 KB, and well
            // below the 16 MB grid.
            EXPECT_LT(tLargest, size_t{1} << 20) << "bytes allocated at once before the refusal";
        }
    }
}

TEST(GridFitsData, TheBestPackingAndTheRowCostsSetTheLeastData) {
    // The grid is fixed at 100 x 10 pixels of 24 bits, 3000 bytes. The checks come in pairs: the
    // least data accepted, then one byte less.
    const auto fails = [](int64_t available, TPackingRatio best) {
        return test::FailureMessage(
            [&] { TBitmap::CheckGridFitsData(100, 10, 24, available, best); });
    };
    const std::string refused = test::TruncatedGrid(100, 10);
    EXPECT_EQ(fails(3000, {}), test::kNoFailure) << "3000 bytes of 24-bit pixels, stored";
    EXPECT_EQ(fails(2999, {}), refused);
    EXPECT_EQ(fails(47, {64, 1}), test::kNoFailure) << "3000 / 64 = 46.9";
    EXPECT_EQ(fails(46, {64, 1}), refused);
    // Row costs add to the packed size: 3000 / 64 rounds up to 47, plus 10 rows of 3 bytes, makes
    // 77.
    EXPECT_EQ(fails(47 + 30, {64, 1, 3}), test::kNoFailure) << "and 3 bytes a row";
    EXPECT_EQ(fails(46 + 30, {64, 1, 3}), refused);
    EXPECT_EQ(fails(30, {.packed = 0, .rowBytes = 3}), test::kNoFailure) << "only rows count";
    EXPECT_EQ(fails(29, {.packed = 0, .rowBytes = 3}), refused);
}

} // namespace
} // namespace vantile
