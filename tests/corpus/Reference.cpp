/*
 * Loads a binary PPM or PAM file whole and cuts out its sample block. The second magic byte picks
 * one of two header readers, which fill in the image's size and channel count and return the
 * offset of the first sample. Both move a position through the bytes with Token, and the caller
 * checks the returned offset and the sample size against the bytes read before it copies. Refusals
 * go through Malformed, which puts the file's path in the message.
 */
#include "Reference.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vantile::corpus {

namespace {

[[noreturn]] void Malformed(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error(file.string() + ": " + why);
}

// The next whitespace-separated token of a PPM header, skipping # comments.
std::string Token(const std::vector<uint8_t>& bytes, size_t& at) {
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (std::isspace(bytes[at])) {
            ++at;
        } else {
            break;
        }
    }
    // An empty result means the bytes ran out. Otherwise the position stops on the delimiter, not
    // past it, and the header readers count on that.
    std::string token;
    while (at < bytes.size() && !std::isspace(bytes[at]) && bytes[at] != '#')
        token += static_cast<char>(bytes[at++]);
    return token;
}

int Number(const std::filesystem::path& file, const std::string& text) {
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        // std::stoi reads "12x" as 12 with used at 2, short of the text's 3 characters, so it is
        // refused. Zero and negative values fall through to Malformed too.
        if (used == text.size() && value > 0)
            return value;
    } catch (const std::exception&) {
    }
    Malformed(file, "bad number '" + text + "'");
}

// P6: magic, width, height, maxval, one whitespace byte, then the samples.
size_t ReadPpmHeader(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                     ReferenceImage& image) {
    size_t at = 2;
    image.width = Number(file, Token(bytes, at));
    image.height = Number(file, Token(bytes, at));
    if (Number(file, Token(bytes, at)) != 255)
        Malformed(file, "only 8-bit samples are read");
    image.channels = 3;
    // Steps over exactly one byte, as a sample may itself look like whitespace. With "P6", "2 1"
    // and "255" on three lines the position stops at 10 and the samples start at 11.
    return at + 1;
}

// P7: "KEY value" lines up to ENDHDR.
size_t ReadPamHeader(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                     ReferenceImage& image) {
    size_t at = 2;
    std::string tupleType;
    int depth = 0, maxval = 0;
    for (;;) {
        const std::string key = Token(bytes, at);
        if (key.empty())
            Malformed(file, "no ENDHDR");
        // Tested before a value is read, because ENDHDR has none and the next token would come
        // from the samples.
        if (key == "ENDHDR")
            break;
        const std::string value = Token(bytes, at);
        if (key == "WIDTH")
            image.width = Number(file, value);
        else if (key == "HEIGHT")
            image.height = Number(file, value);
        else if (key == "DEPTH")
            depth = Number(file, value);
        else if (key == "MAXVAL")
            maxval = Number(file, value);
        else if (key == "TUPLTYPE")
            tupleType = value;
    }
    if (maxval != 255 || depth != 4 || tupleType != "RGB_ALPHA")
        Malformed(file, "only 8-bit RGB_ALPHA is read");
    image.channels = 4;
    return at + 1; // the newline after ENDHDR
}

} // namespace

ReferenceImage ReadReference(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        Malformed(file, "cannot open");
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '6' && bytes[1] != '7'))
        Malformed(file, "neither P6 nor P7");
    ReferenceImage image;
    const size_t start =
        bytes[1] == '6' ? ReadPpmHeader(file, bytes, image) : ReadPamHeader(file, bytes, image);
    const size_t size = static_cast<size_t>(image.width) * image.height * image.channels;
    // A header that ends with the file gives a start one past the end; the first test then keeps
    // the unsigned subtraction from wrapping.
    if (start > bytes.size() || bytes.size() - start < size)
        Malformed(file, "short sample data");
    image.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return image;
}

} // namespace vantile::corpus
