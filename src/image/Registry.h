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

// Whether a file name matches one of the ';'-separated patterns, case-insensitively.
bool MatchesMask(std::string_view fileName, std::string_view mask);

} // namespace vantile
