// The XMP half of MetadataRewrite.h. The packet is edited as text, in place:
// only the properties to change are touched, so everything else, layout and
// padding included, stays byte for byte.
#include "photo/MetadataRewrite.h"

#include "image/MetadataBlocks.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace vantile {

namespace {

constexpr std::string_view kTiffNamespace = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kExifNamespace = "http://ns.adobe.com/exif/1.0/";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters of an XML name without its prefix separator.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

size_t SkipSpaces(std::string_view text, size_t at) {
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    return at;
}

size_t NameEnd(std::string_view text, size_t at) {
    while (at < text.size() && IsNameChar(text[at]))
        ++at;
    return at;
}

// A quoted value starting at 'at' (on its quote): the position after its
// closing quote, or npos when it is not closed.
size_t QuotedEnd(std::string_view text, size_t at) {
    if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
        return std::string_view::npos;
    const size_t close = text.find(text[at], at + 1);
    return close == std::string_view::npos ? close : close + 1;
}

// The prefixes the packet binds to the namespace (xmlns:prefix="namespace").
std::vector<std::string> PrefixesOf(std::string_view text, std::string_view ns) {
    std::vector<std::string> prefixes;
    constexpr std::string_view kBinding = "xmlns:";
    for (size_t at = text.find(kBinding); at != std::string_view::npos;
         at = text.find(kBinding, at + 1)) {
        const size_t nameBegin = at + kBinding.size();
        const size_t nameEnd = NameEnd(text, nameBegin);
        size_t next = SkipSpaces(text, nameEnd);
        if (nameEnd == nameBegin || next >= text.size() || text[next] != '=')
            continue;
        next = SkipSpaces(text, next + 1);
        const size_t valueEnd = QuotedEnd(text, next);
        if (valueEnd != std::string_view::npos && text.substr(next + 1, valueEnd - next - 2) == ns)
            prefixes.emplace_back(text.substr(nameBegin, nameEnd - nameBegin));
    }
    return prefixes;
}

// One property in the text: the whole of it (with the spaces before it) and
// its value.
struct PropertySpan {
    size_t begin, end;
    size_t valueBegin, valueEnd;
    bool plain; // the value is text, not a structure or an empty element
};

// Finds properties of one namespace prefix whose names pass a test, written as
// attributes (prefix:Name="value") or as elements (<prefix:Name>value</...>).
class PropertyFinder {
public:
    PropertyFinder(std::string prefix, std::function<bool(std::string_view)> wanted)
        : qualifier_(std::move(prefix) + ':'), wanted_(std::move(wanted)) {}

    // The first wanted property at or after from.
    bool Next(std::string_view text, size_t from, PropertySpan& found) {
        for (size_t at = text.find(qualifier_, from); at != std::string_view::npos;
             at = text.find(qualifier_, at + 1)) {
            if (at == 0)
                continue;
            const size_t localBegin = at + qualifier_.size();
            const size_t localEnd = NameEnd(text, localBegin);
            const std::string_view local = text.substr(localBegin, localEnd - localBegin);
            if (local.empty() || !wanted_(local))
                continue;
            const bool ok = text[at - 1] == '<'     ? Element(text, at, localEnd, found)
                            : IsSpace(text[at - 1]) ? Attribute(text, at, localEnd, found)
                                                    : false;
            if (ok)
                return true;
        }
        return false;
    }

private:
    static size_t SpacesBefore(std::string_view text, size_t at) {
        while (at > 0 && IsSpace(text[at - 1]))
            --at;
        return at;
    }

    static bool Attribute(std::string_view text, size_t at, size_t nameEnd, PropertySpan& found) {
        size_t next = SkipSpaces(text, nameEnd);
        if (next >= text.size() || text[next] != '=')
            return false;
        next = SkipSpaces(text, next + 1);
        const size_t end = QuotedEnd(text, next);
        if (end == std::string_view::npos)
            return false;
        found = {SpacesBefore(text, at), end, next + 1, end - 1, true};
        return true;
    }

    bool Element(std::string_view text, size_t at, size_t nameEnd, PropertySpan& found) {
        // The end of the start tag, past any quoted attribute values.
        size_t tagEnd = nameEnd;
        while (tagEnd < text.size() && text[tagEnd] != '>') {
            if (text[tagEnd] == '"' || text[tagEnd] == '\'') {
                tagEnd = QuotedEnd(text, tagEnd);
                if (tagEnd == std::string_view::npos)
                    return false;
            } else {
                ++tagEnd;
            }
        }
        if (tagEnd >= text.size())
            return false;
        const size_t begin = SpacesBefore(text, at - 1);
        if (text[tagEnd - 1] == '/') {
            found = {begin, tagEnd + 1, tagEnd, tagEnd, false};
            return true;
        }
        std::string close = "</";
        close.append(text.substr(at, nameEnd - at)).append(">");
        // A name never closed is not looked for again: the search would only
        // cross the rest of the packet once more.
        if (unclosed_.count(close) != 0)
            return false;
        const size_t closeAt = text.find(close, tagEnd + 1);
        if (closeAt == std::string_view::npos) {
            unclosed_.insert(close);
            return false;
        }
        const std::string_view value = text.substr(tagEnd + 1, closeAt - tagEnd - 1);
        found = {begin, closeAt + close.size(), tagEnd + 1, closeAt,
                 value.find('<') == std::string_view::npos};
        return true;
    }

    std::string qualifier_;
    std::function<bool(std::string_view)> wanted_;
    std::set<std::string> unclosed_;
};

// Every property of the namespace named local gets the value; one that is not
// plain text is removed instead.
void SetProperty(std::string& text, std::string_view ns, std::string_view local,
                 const std::string& value) {
    for (const std::string& prefix : PrefixesOf(text, ns)) {
        PropertyFinder finder(prefix, [&](std::string_view name) { return name == local; });
        PropertySpan span;
        for (size_t from = 0; finder.Next(text, from, span);) {
            if (span.plain) {
                text.replace(span.valueBegin, span.valueEnd - span.valueBegin, value);
                from = span.valueBegin + value.size();
            } else {
                text.erase(span.begin, span.end - span.begin);
                from = span.begin;
            }
        }
    }
}

void RemoveProperties(std::string& text, std::string_view ns,
                      const std::function<bool(std::string_view)>& wanted) {
    for (const std::string& prefix : PrefixesOf(text, ns)) {
        PropertyFinder finder(prefix, wanted);
        PropertySpan span;
        for (size_t from = 0; finder.Next(text, from, span); from = span.begin)
            text.erase(span.begin, span.end - span.begin);
    }
}

} // namespace

std::vector<uint8_t> RewriteXmpPacket(std::span<const uint8_t> payload,
                                      const TMetadataEdits& edits) {
    constexpr size_t kIdSize = sizeof(kJpegXmpId);
    if (payload.size() < kIdSize || std::memcmp(payload.data(), kJpegXmpId, kIdSize) != 0)
        return {payload.begin(), payload.end()};
    std::string text(payload.begin() + kIdSize, payload.end());
    if (edits.Upright)
        SetProperty(text, kTiffNamespace, "Orientation", "1");
    const std::string width = std::to_string(edits.Width);
    const std::string height = std::to_string(edits.Height);
    SetProperty(text, kTiffNamespace, "ImageWidth", width);
    SetProperty(text, kTiffNamespace, "ImageLength", height);
    SetProperty(text, kExifNamespace, "PixelXDimension", width);
    SetProperty(text, kExifNamespace, "PixelYDimension", height);
    if (edits.DropLocation)
        RemoveProperties(text, kExifNamespace,
                         [](std::string_view name) { return name.substr(0, 3) == "GPS"; });
    std::vector<uint8_t> rewritten(payload.begin(), payload.begin() + kIdSize);
    rewritten.insert(rewritten.end(), text.begin(), text.end());
    return rewritten;
}

} // namespace vantile
