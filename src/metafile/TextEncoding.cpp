/*
 * Turns the byte strings and font names stored in metafile records into UTF-16 text and into a
 * face to draw with. DecodeAnsiText picks a table by character set and face, while
 * MapSymbolPrivateUse applies the same two Symbol tables to text that is already Unicode. Face
 * names are compared through AsciiLower, so letter case does not matter to IsSymbolFace or
 * SubstituteFace. No state is kept between calls, and a character or name without a table entry
 * comes through unchanged.
 */
#include "metafile/TextEncoding.h"

#include <array>
#include <string_view>

namespace vantile::metafile {

namespace {

// Windows-1252 0x80-0x9F; the five unassigned bytes keep their value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Symbol font's encoding, 0x20-0x7F and 0xA0-0xFF, as Unicode.
constexpr std::array<char16_t, 96> kSymbolLow = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x0020};
// Index 0 is byte 0xA0; bytes 0x80 to 0x9F have no entry in either Symbol table. Each table needs
// all 96 values, because std::array fills a short list with zeros and a dropped entry would shift
// those after it.
constexpr std::array<char16_t, 96> kSymbolHigh = {
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
    0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x0020, 0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0020};

// Changes only A to Z, so the result does not depend on the locale and accented capitals keep
// their case.
std::u16string AsciiLower(const std::u16string& text) {
    std::u16string lower;
    for (char16_t c : text)
        lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    return lower;
}

// Lookup lowers only the requested name, so a key with a capital letter in it would never match.
struct TFaceSubstitute {
    std::u16string_view face; // lower case
    std::u16string_view substitute;
};

// Liberation Sans, Serif and Mono share the advance widths of Arial, Times New
// Roman and Courier New; the older faces of the same shapes go with them.
constexpr std::array<TFaceSubstitute, 16> kFaceSubstitutes = {{
    {u"arial", u"Liberation Sans"},
    {u"arial narrow", u"Liberation Sans"},
    {u"helvetica", u"Liberation Sans"},
    {u"helv", u"Liberation Sans"},
    {u"ms sans serif", u"Liberation Sans"},
    {u"microsoft sans serif", u"Liberation Sans"},
    {u"swiss", u"Liberation Sans"},
    {u"times new roman", u"Liberation Serif"},
    {u"times", u"Liberation Serif"},
    {u"tms rmn", u"Liberation Serif"},
    {u"ms serif", u"Liberation Serif"},
    {u"roman", u"Liberation Serif"},
    {u"courier new", u"Liberation Mono"},
    {u"courier", u"Liberation Mono"},
    {u"modern", u"Liberation Mono"},
    {u"lucida console", u"Liberation Mono"},
}};

} // namespace

// The whole name has to match: "SYMBOL" passes, "Symbol Bold" and an empty name do not.
bool IsSymbolFace(const std::u16string& face) {
    return AsciiLower(face) == u"symbol";
}

// Matches whole names, not prefixes: "ARIAL" gives Liberation Sans, while "Arial Black" has no
// entry and comes back in its own spelling.
std::u16string SubstituteFace(const std::u16string& face) {
    if (face.empty())
        return u"Liberation Sans";
    const std::u16string lower = AsciiLower(face);
    for (const TFaceSubstitute& entry : kFaceSubstitutes)
        if (lower == entry.face)
            return std::u16string(entry.substitute);
    return face;
}

std::u16string MapSymbolPrivateUse(std::u16string text) {
    for (char16_t& c : text) {
        // U+F061 gives index 0x41 of the low table, U+03B1 (alpha). U+F080 to U+F09F lie between
        // the tables and stay as they are.
        if (c >= 0xF020 && c < 0xF080)
            c = kSymbolLow[c - 0xF020];
        else if (c >= 0xF0A0 && c <= 0xF0FF)
            c = kSymbolHigh[c - 0xF0A0];
    }
    return text;
}

std::u16string DecodeAnsiText(std::span<const uint8_t> bytes, uint8_t charset,
                              const std::u16string& face) {
    constexpr uint8_t ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2;
    // The Symbol character set alone is not enough: other faces that declare it are decoded as
    // Windows-1252.
    const bool symbol = charset == SYMBOL_CHARSET && IsSymbolFace(face);
    const bool western = charset == ANSI_CHARSET || charset == DEFAULT_CHARSET ||
                         (charset == SYMBOL_CHARSET && !symbol);
    std::u16string out;
    out.reserve(bytes.size());
    // Each byte yields exactly one UTF-16 unit, which ExtTextOutRecord relies on to pair spacings
    // with characters. Byte 0x93 in a Western set becomes kCp1252High[19], U+201C.
    for (uint8_t b : bytes) {
        if (symbol && b >= 0x20 && b < 0x80)
            out.push_back(kSymbolLow[b - 0x20]);
        else if (symbol && b >= 0xA0)
            out.push_back(kSymbolHigh[b - 0xA0]);
        else if (western && b >= 0x80 && b < 0xA0)
            out.push_back(kCp1252High[b - 0x80]);
        else
            out.push_back(b);
    }
    return out;
}

std::u16string DecodeUtf16Le(std::span<const uint8_t> bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Testing i + 1 keeps an empty span from underflowing and drops an odd last byte. Surrogate
    // pairs pass through as two units.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
}

} // namespace vantile::metafile
