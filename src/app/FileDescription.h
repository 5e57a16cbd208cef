// The description shown under the file list for the clicked file, and the
// size its header gave, which decides the large-image question.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vantile {

struct FileDescription {
    std::string text; // two lines, broken by "\n\r"; empty when the file cannot be described
    int width = 0;    // the size left by the header probe
    int height = 0;
};

using FileDescriber = std::function<FileDescription(const std::filesystem::path&)>;

// Describes nothing and gives no size.
FileDescription NoDescription(const std::filesystem::path& path);
// The header probes' two-line description and the size they left in the
// process-wide image-info record: the window's describer. With autoOrient, a
// photo stored on its side gives its upright size.
FileDescription DescribeWithHeaderProbes(const std::filesystem::path& path, bool autoOrient);

// Above this many pixels the user is asked before going on.
inline constexpr int64_t kLargeImagePixels = 8'500'000;

inline bool LargeImageQuestionNeeded(int width, int height) {
    return static_cast<int64_t>(width) * height > kLargeImagePixels;
}

} // namespace vantile
