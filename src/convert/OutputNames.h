// Output names made from a pattern: {name} (the source's base name), {suffix}
// (the size suffix), {w} and {h} (the output's size) and {n} (the running
// number of the file among those the plan converts, zero-padded to the width
// of their count). The output format's extension always follows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantile {

struct NameParts {
    std::string name;
    std::string suffix;
    int width = 0;
    int height = 0;
    int number = 0; // from 1
    int count = 0;  // how many numbers the run gives
};

// Why the pattern cannot be used (a token it does not know, a "/" or ".."
// that would put files outside the destination, nothing at all), or empty.
std::string NamePatternProblem(std::string_view pattern);

// Whether the names need the output's size, which the plan then reads from
// each source before anything is written.
bool NamePatternUsesSize(std::string_view pattern);

// The pattern with its tokens replaced; the pattern must be usable.
std::string ExpandNamePattern(std::string_view pattern, const NameParts& parts);

// The file name without its extension (from the last dot on).
std::string BaseNameOf(const std::filesystem::path& file);

} // namespace vantile
