// The format registry: lower-case extension without its dot to graphic kind,
// searched from the most recent registration back.
#pragma once

#include "image/Graphic.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantile {

struct TFormatEntry {
    std::string extension; // lower case, no dot
    std::string description;
    const TGraphicClass* graphicClass;
};

class TFormatRegistry {
public:
    void RegisterFormat(std::string_view extension, std::string_view description,
                        const TGraphicClass& graphicClass);
    // The kind registered last for this extension (any case), or null.
    const TGraphicClass* FindFormat(std::string_view extension) const;
    // Removes every entry of that kind.
    void UnregisterFormatClass(const TGraphicClass& graphicClass);
    const std::vector<TFormatEntry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<TFormatEntry> entries_;
};

// The one registry of the application, filled at start-up.
TFormatRegistry& FormatRegistry();

std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

// The file list's mask: 22 patterns separated by ';', then the 5 of the
// formats read through libraries (PNG, WebP, HEIF and AVIF).
extern const char* const kAllImagesMask;
// The filters of the filter combo box, "description|mask": all images, BMP
// JPEG GIF, then one for each format read through a library.
extern const char* const kFilterAllImages;
extern const char* const kFilterBmpJpegGif;
extern const char* const kFilterPng;
extern const char* const kFilterWebp;
extern const char* const kFilterHeif;
extern const char* const kFilterAvif;
// Whether a file name matches one of the ';'-separated patterns, case-insensitively.
bool MatchesMask(std::string_view fileName, std::string_view mask);

// Registers the platform's built-in kinds: wmf, emf, ico and bmp, in that order.
// The metafile and icon kinds are given by the module that implements them.
void RegisterPlatformFormats(TFormatRegistry& registry, const TGraphicClass& metafileClass,
                             const TGraphicClass& iconClass);
void RegisterPlatformFormats(TFormatRegistry& registry);

} // namespace vantile
