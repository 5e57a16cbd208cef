/*
 * Keeps the list that leads from a file extension to a graphic kind, and matches file names
 * against wildcard masks. Both lower-case their input through ToLowerAscii, so comparisons ignore
 * case for ASCII letters only.
 */
#include "image/Registry.h"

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
    // Apart from case the extension is stored as given, so the caller leaves out the dot. The
    // class is kept by address and must outlive the entry.
    entries_.push_back({ToLowerAscii(extension), std::string(description), &graphicClass});
}

const TGraphicClass* TFormatRegistry::FindFormat(std::string_view extension) const {
    const std::string key = ToLowerAscii(extension);
    // Searching backwards lets a later registration override an earlier one, which takes effect
    // again once the later is removed.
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

namespace {

// Wildcard match of '*' and '?' on lower-cased text.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
    // starP and starN remember the latest '*' and where its match began, so a mismatch can be
    // retried without recursion.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // The star swallows one more character and matching resumes after it: "aab" against
            // "*ab" fails at the second 'a', then succeeds from position 1.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest of the name.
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
        // Empty patterns are skipped, so an empty mask or a stray ';' matches nothing.
        if (!pattern.empty() && WildcardMatch(name, pattern))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace vantile
