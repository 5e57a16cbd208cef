#include "formats/pcx/PcxWriter.h"

#include "image/Bitmap.h"
#include "image/Bmp.h"
#include "image/Picture.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace vantile::PCX {

namespace {

constexpr size_t kPieceSize = 65535;
constexpr int64_t kPixelRowsAt = 128;
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr int kDisplayPixelsPerInch = 96;
// The factor this writer has always used for pixels per metre; it is not the
// metre-to-inch factor, and files written before depend on the same numbers.
constexpr double kResolutionFactor = 0.271267;

// Encoded bytes are collected and written in pieces of 65535 bytes.
class TPieceWriter {
public:
    explicit TPieceWriter(TStream& stream) : stream_(stream) {}

    void Put(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            const size_t taken = std::min(count, kPieceSize - used_);
            std::copy_n(bytes, taken, piece_.begin() + static_cast<ptrdiff_t>(used_));
            used_ += taken;
            bytes += taken;
            count -= taken;
            if (used_ == kPieceSize)
                Flush();
        }
    }
    void Flush() {
        stream_.WriteBuffer(piece_.data(), used_);
        used_ = 0;
    }

private:
    TStream& stream_;
    std::array<uint8_t, kPieceSize> piece_;
    size_t used_ = 0;
};

// A run of n values v: packets of at most 63, the two bytes 0xC0 + count and v;
// a lone value below 0xC0 stands for itself. Returns past the last byte written.
uint8_t* EmitRun(uint8_t* out, uint8_t v, size_t n) {
    if (n == 1 && v < 0xC0) {
        *out++ = v;
        return out;
    }
    for (size_t i = 0; i < n / 63; ++i) {
        *out++ = 0xFF;
        *out++ = v;
    }
    const size_t rest = n % 63;
    if (rest == 1 && v < 0xC0) {
        *out++ = v;
    } else if (rest > 0) {
        *out++ = static_cast<uint8_t>(0xC0 + rest);
        *out++ = v;
    }
    return out;
}

// One line, coded on its own: runs never cross into the next line. encoded
// is working room, kept between lines.
void EncodeLine(TPieceWriter& out, std::span<const uint8_t> line, std::vector<uint8_t>& encoded) {
    // At worst every value takes two bytes.
    encoded.resize(2 * line.size());
    uint8_t* end = encoded.data();
    const uint8_t* p = line.data();
    const size_t n = line.size();
    for (size_t i = 0; i < n;) {
        const uint8_t value = p[i];
        size_t j = i + 1;
        while (j < n && p[j] == value)
            ++j;
        end = EmitRun(end, value, j - i);
        i = j;
    }
    out.Put(encoded.data(), static_cast<size_t>(end - encoded.data()));
}

// What the writer takes from a BMP file.
struct TBmpForm {
    int32_t width = 0, height = 0;
    int bitsPerPixel = 0;
    uint32_t compression = 0;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    int64_t pixelOffset = 0;
    std::vector<TRGB> colors;
};

TBmpForm ReadBmpForm(TStream& bitmapFile) {
    bitmapFile.SetPosition(0);
    uint8_t fileHeader[kBmpFileHeaderSize];
    uint8_t info[kBmpInfoHeaderSize];
    bitmapFile.ReadBuffer(fileHeader, sizeof fileHeader);
    bitmapFile.ReadBuffer(info, sizeof info);
    const uint32_t infoSize = U32LE(info, 0);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M' || infoSize < kBmpInfoHeaderSize)
        throw EInvalidGraphic(msg::InvalidBitmap);
    TBmpForm f;
    f.pixelOffset = U32LE(fileHeader, 10);
    f.width = static_cast<int32_t>(U32LE(info, 4));
    f.height = static_cast<int32_t>(U32LE(info, 8));
    f.bitsPerPixel = U16LE(info, 14);
    f.compression = U32LE(info, 16);
    f.xPelsPerMeter = static_cast<int32_t>(U32LE(info, 24));
    f.yPelsPerMeter = static_cast<int32_t>(U32LE(info, 28));
    // Rows run bottom-up in the form this writer reads.
    if (f.width <= 0 || f.height <= 0)
        throw EInvalidGraphic(msg::InvalidBitmap);

    // The colour table sits between the headers and the rows.
    const int64_t tableAt = int64_t{kBmpFileHeaderSize} + infoSize;
    const uint32_t used = U32LE(info, 32);
    int64_t entries = used != 0 ? used : f.bitsPerPixel <= 8 ? int64_t{1} << f.bitsPerPixel : 0;
    entries = std::min<int64_t>({entries, 256, std::max<int64_t>(f.pixelOffset - tableAt, 0) / 4});
    std::vector<uint8_t> table(static_cast<size_t>(entries) * 4);
    bitmapFile.SetPosition(tableAt);
    bitmapFile.ReadBuffer(table);
    for (size_t i = 0; i < table.size(); i += 4)
        f.colors.push_back(TRGB{table[i + 2], table[i + 1], table[i]});
    return f;
}

// Pixels per metre as the header's dots per inch; the display's when unknown.
uint16_t Resolution(int32_t pelsPerMeter) {
    const double dpi = std::nearbyint(pelsPerMeter * kResolutionFactor); // halves to even
    const int value = static_cast<int>(dpi);
    return CheckedCast<uint16_t>(value == 0 ? kDisplayPixelsPerInch : value);
}

// Bytes per line of one plane: whole bytes, then even.
int64_t BytesPerLine(int64_t width, int bitsPerPlane) {
    const int64_t bytes = (width * bitsPerPlane + 7) / 8;
    return bytes + (bytes & 1);
}

void CheckPcxSize(int64_t width, int64_t height, int bitsPerPlane) {
    if (width > 65536 || BytesPerLine(width, bitsPerPlane) > 65535)
        throw EInvalidGraphic(FormatMessage(kPcxTooWide, static_cast<int>(width)));
    if (height > 65536)
        throw EInvalidGraphic(FormatMessage(kPcxTooHigh, static_cast<int>(height)));
}

int HeaderWidth(const TPcxHeader& h) {
    return uint16_t(h.xMax - h.xMin) + 1;
}
// Counted on 16 bits, as the header stores it.
int HeaderRows(const TPcxHeader& h) {
    return uint16_t(h.yMax - h.yMin) + 1;
}

} // namespace

std::array<uint8_t, 128> TPcxHeader::Bytes() const {
    std::array<uint8_t, 128> b{};
    b[0] = manufacturer;
    b[1] = version;
    b[2] = encoding;
    b[3] = bitsPerPixel;
    PutU16LE(b, 4, xMin);
    PutU16LE(b, 6, yMin);
    PutU16LE(b, 8, xMax);
    PutU16LE(b, 10, yMax);
    PutU16LE(b, 12, hDpi);
    PutU16LE(b, 14, vDpi);
    std::copy(colorMap.begin(), colorMap.end(), b.begin() + 16);
    b[65] = planes;
    PutU16LE(b, 66, bytesPerLine);
    PutU16LE(b, 68, paletteInfo);
    return b;
}

bool EncodePcxRows(TStream& output, TStream& bitmapFile, const TPcxHeader& header,
                   int64_t pixelOffset) {
    try {
        const size_t lineBytes = header.bytesPerLine;
        const int64_t stride = (int64_t{header.bytesPerLine} + 3) / 4 * 4;
        const int rows = HeaderRows(header);
        std::vector<uint8_t> line(lineBytes), encoded;
        output.SetPosition(kPixelRowsAt);
        const auto out = std::make_unique<TPieceWriter>(output);
        // The top row is the last one stored.
        for (int y = rows - 1; y >= 0; --y) {
            bitmapFile.SetPosition(pixelOffset + y * stride);
            bitmapFile.ReadBuffer(line);
            EncodeLine(*out, line, encoded);
        }
        out->Flush();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool EncodePcxPlanes(TStream& output, TStream& bitmapFile, const TPcxHeader& header,
                     int64_t pixelOffset) {
    try {
        const int width = HeaderWidth(header);
        const size_t lineBytes = header.bytesPerLine;
        const size_t pixelBytes = size_t(width) * 3;
        const int64_t stride = CheckedCast<int64_t>(StrideOf(width, 24));
        const int rows = HeaderRows(header);
        std::vector<uint8_t> pixels(pixelBytes);
        // Values past the last pixel (an odd width) are zero.
        std::vector<uint8_t> line(lineBytes, 0), encoded;
        const size_t valued = std::min(lineBytes, size_t(width));
        output.SetPosition(kPixelRowsAt);
        const auto out = std::make_unique<TPieceWriter>(output);
        for (int y = rows - 1; y >= 0; --y) {
            bitmapFile.SetPosition(pixelOffset + y * stride);
            bitmapFile.ReadBuffer(pixels);
            for (int component : {2, 1, 0}) { // red, green, blue of blue-green-red pixels
                for (size_t x = 0; x < valued; ++x)
                    line[x] = pixels[3 * x + component];
                EncodeLine(*out, line, encoded);
            }
        }
        out->Flush();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool BuildPcxImage(TStream& bitmapFile, TStream& output) {
    const TBmpForm f = ReadBmpForm(bitmapFile);
    const int bits = f.bitsPerPixel;
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || f.compression != 0)
        return false;
    const int bitsPerPlane = bits == 24 ? 8 : bits;
    CheckPcxSize(f.width, f.height, bitsPerPlane);

    TPcxHeader header;
    header.bitsPerPixel = static_cast<uint8_t>(bitsPerPlane);
    header.xMax = static_cast<uint16_t>(f.width - 1);
    header.yMax = static_cast<uint16_t>(f.height - 1);
    header.hDpi = Resolution(f.xPelsPerMeter);
    header.vDpi = Resolution(f.yPelsPerMeter);
    if (bits <= 4)
        for (size_t i = 0; i < (size_t{1} << bits) && i < f.colors.size(); ++i) {
            header.colorMap[3 * i] = f.colors[i].r;
            header.colorMap[3 * i + 1] = f.colors[i].g;
            header.colorMap[3 * i + 2] = f.colors[i].b;
        }
    header.planes = bits == 24 ? 3 : 1;
    header.bytesPerLine = static_cast<uint16_t>(BytesPerLine(f.width, bitsPerPlane));

    output.SetPosition(0);
    output.WriteBuffer(header.Bytes());
    const bool encoded = bits == 24 ? EncodePcxPlanes(output, bitmapFile, header, f.pixelOffset)
                                    : EncodePcxRows(output, bitmapFile, header, f.pixelOffset);
    if (encoded && bits == 8) {
        // The 256-colour palette follows the rows, after a 12.
        std::array<uint8_t, 1 + 256 * 3> trailer{};
        trailer[0] = 12;
        for (size_t i = 0; i < f.colors.size(); ++i) {
            trailer[1 + 3 * i] = f.colors[i].r;
            trailer[2 + 3 * i] = f.colors[i].g;
            trailer[3 + 3 * i] = f.colors[i].b;
        }
        output.Seek(0, SeekOrigin::End);
        output.WriteBuffer(trailer);
    }
    return encoded;
}

bool EncodePcxFile(TPicture& picture, TMemoryStream& pcx) {
    const TBitmap& image = picture.Bitmap();
    const int bits = image.BitsPerPixel();
    if (bits == 1 || bits == 4 || bits == 8 || bits == 24)
        CheckPcxSize(image.Width(), image.Height(), bits == 24 ? 8 : bits);
    try {
        // The image's own BMP form, whatever kind of raster image holds it.
        TMemoryStream bitmapFile;
        bitmapFile.Data().reserve(image.Bits().size() + 2048);
        WriteBmp(image, bitmapFile);
        // Room for the usual outcome, no larger than the rows themselves.
        pcx.Data().reserve(pcx.Data().size() + image.Bits().size() + 1024);
        return BuildPcxImage(bitmapFile, pcx);
    } catch (const std::exception&) {
        return false;
    }
}

bool SavePcxFile(TPicture& picture, const std::filesystem::path& fileName) {
    TMemoryStream pcx;
    if (!EncodePcxFile(picture, pcx))
        return false;
    try {
        pcx.SaveToFile(fileName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vantile::PCX
