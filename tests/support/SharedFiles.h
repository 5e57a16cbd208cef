// Real files made by other programs (the corpus, phone photos) that live beside
// the repository on the machines that have them. Tests that need them skip,
// saying where they looked, when they are not there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace vantile::test {

// The build's setting, or the VANTILE_SHARED_DIR environment variable when set.
inline std::filesystem::path SharedDir() {
    const char* overridden = std::getenv("VANTILE_SHARED_DIR");
    return overridden != nullptr && *overridden != '\0' ? std::filesystem::path(overridden)
                                                        : std::filesystem::path(VANTILE_SHARED_DIR);
}

inline std::filesystem::path SharedPath(std::string_view sub) {
    return SharedDir() / sub;
}

} // namespace vantile::test

// Skips the current test, in one line, when a shared sub-folder is missing.
#define VANTILE_REQUIRE_SHARED(sub)                                                                \
    do {                                                                                           \
        const std::filesystem::path vantileShared_ = ::vantile::test::SharedPath(sub);             \
        if (!std::filesystem::is_directory(vantileShared_))                                        \
            GTEST_SKIP() << "no shared test files: looked in " << vantileShared_.string()          \
                         << " (set VANTILE_SHARED_DIR)";                                           \
    } while (false)
