#include "image/Registry.h"

#include "image/Bitmap.h"
#include "image/PlatformGraphics.h"

#include <algorithm>

namespace vantile {

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void TFormatRegistry::RegisterFormat(std::string_view extension, std::string_view description,
                                     const TGraphicClass& graphicClass) {
    entries_.push_back({ToLowerAscii(extension), std::string(description), &graphicClass});
}

const TGraphicClass* TFormatRegistry::FindFormat(std::string_view extension) const {
    const std::string key = ToLowerAscii(extension);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->extension == key)
            return it->graphicClass;
    return nullptr;
}

void TFormatRegistry::UnregisterFormatClass(const TGraphicClass& graphicClass) {
    std::erase_if(entries_, [&](const TFormatEntry& e) { return e.graphicClass == &graphicClass; });
}

TFormatRegistry& FormatRegistry() {
    static TFormatRegistry registry;
    return registry;
}

// Every extension the registry knows, so that no file the program can read is
// left out of a list.
#define VANTILE_ALL_IMAGES                                                                     \
    "*.bmp;*.vda;*.tiff;*.tif;*.tga;*.sgi;*.rgba;*.rgb;*.psd;*.pic;*.pcx;*.pdd;*.pcd;*.icb;"  \
    "*.dib;*.cut;*.cel;*.bw;*.jpg;*.jpeg;*.gif;*.wmf;*.emf;*.png;*.webp;*.heic;*.heif;*.avif;" \
    "*.rle;*.rla;*.ico"
const char* const kAllImagesMask = VANTILE_ALL_IMAGES;
const char* const kFilterAllImages = "TOUTES IMAGES|" VANTILE_ALL_IMAGES;
#undef VANTILE_ALL_IMAGES
const char* const kFilterBmpJpegGif = "IMAGES BMP JPEG GIF|*.bmp;*.jpg;*.jpeg;*.gif";
const char* const kFilterPng = "IMAGES PNG|*.png";
const char* const kFilterWebp = "IMAGES WEBP|*.webp";
const char* const kFilterHeif = "IMAGES HEIF|*.heic;*.heif";
const char* const kFilterAvif = "IMAGES AVIF|*.avif";

namespace {

// Wildcard match of '*' and '?' on lower-cased text.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool MatchesMask(std::string_view fileName, std::string_view mask) {
    const std::string name = ToLowerAscii(fileName);
    const std::string patterns = ToLowerAscii(mask);
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        const std::string_view pattern(patterns.data() + start, end - start);
        if (!pattern.empty() && WildcardMatch(name, pattern))
            return true;
        start = end + 1;
    }
    return false;
}

void RegisterPlatformFormats(TFormatRegistry& registry, const TGraphicClass& metafileClass,
                             const TGraphicClass& iconClass) {
    registry.RegisterFormat("wmf", "MetaFichiers", metafileClass);
    registry.RegisterFormat("emf", "MétaFichiers améliorés", metafileClass);
    registry.RegisterFormat("ico", "Icônes", iconClass);
    registry.RegisterFormat("bmp", "Bitmaps", TBitmap::ClassInfo());
}

void RegisterPlatformFormats(TFormatRegistry& registry) {
    RegisterPlatformFormats(registry, TMetafile::ClassInfo(), TIcon::ClassInfo());
}

} // namespace vantile
