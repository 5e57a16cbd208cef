// What the writer tests share: decoders nobody here wrote for reading the
// files back (Pillow from python3-pil under /usr/bin/python3, and ImageMagick;
// tests skip when one is missing), temporary files and a stream that fills up.
#pragma once

#include "platform/Stream.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantile::testing_support {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::string mode;          // the decoder's own name for the pixel layout
    std::vector<uint8_t> rgba; // top row first, 4 bytes a pixel
    std::string error;         // the decoder's complaint when it refused the file

    const uint8_t* At(int x, int y) const {
        return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};

inline std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    *status = pclose(pipe);
    return output;
}

inline bool PillowAvailable() {
    static const bool available = [] {
        int status = 0;
        RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null", &status);
        return status == 0;
    }();
    return available;
}

inline bool ImageMagickAvailable() {
    static const bool available = [] {
        int status = 0;
        RunCommand("/usr/bin/convert -version >/dev/null 2>&1", &status);
        return status == 0;
    }();
    return available;
}

// Parses "width height mode\n" followed by the RGBA bytes in hexadecimal.
inline DecodedImage ParseDecoded(const std::string& text, int status) {
    DecodedImage image;
    std::istringstream in(text);
    if (status != 0 || !(in >> image.width >> image.height >> image.mode)) {
        image.error = text.empty() ? "decoder failed" : text;
        return image;
    }
    std::string hex;
    in >> hex;
    image.rgba.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        image.rgba.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        image.error = "decoder gave " + std::to_string(image.rgba.size()) + " bytes";
    return image;
}

inline DecodedImage DecodeWithPillow(const std::filesystem::path& file) {
    const std::string script = "import sys\n"
                               "from PIL import Image\n"
                               "im = Image.open(sys.argv[1])\n"
                               "im.load()\n"
                               "sys.stdout.write('%d %d %s\\n' % (im.width, im.height, im.mode))\n"
                               "sys.stdout.write(im.convert('RGBA').tobytes().hex())\n";
    int status = 0;
    const std::string out =
        RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>&1", &status);
    return ParseDecoded(out, status);
}

// ImageMagick's decoding, as 8-bit RGBA.
inline DecodedImage DecodeWithImageMagick(const std::filesystem::path& file) {
    int status = 0;
    const std::string size =
        RunCommand("/usr/bin/identify -format '%w %h %r\\n' '" + file.string() + "' 2>&1", &status);
    if (status != 0)
        return ParseDecoded(size, status);
    const std::string pixels = RunCommand(
        "/usr/bin/convert '" + file.string() + "' -depth 8 rgba:- | od -An -v -tx1", &status);
    std::string hex;
    for (char c : pixels)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += c;
    std::istringstream first(size);
    std::string w, h, mode;
    first >> w >> h >> mode;
    return ParseDecoded(w + " " + h + " " + (mode.empty() ? "?" : mode) + "\n" + hex, status);
}

// A file name of its own under the system's temporary folder, removed at the end.
class TempFile {
public:
    explicit TempFile(const std::string& name) {
        static int counter = 0;
        path_ =
            std::filesystem::temp_directory_path() / ("vantile-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter++) + "-" + name);
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Accepts a fixed number of bytes, then no more.
class TFullStream : public TMemoryStream {
public:
    explicit TFullStream(size_t capacity) : capacity_(capacity) {}
    size_t Write(const void* buffer, size_t count) override {
        const size_t room = capacity_ - std::min<size_t>(capacity_, Data().size());
        return TMemoryStream::Write(buffer, std::min(count, room));
    }

private:
    size_t capacity_;
};

} // namespace vantile::testing_support
