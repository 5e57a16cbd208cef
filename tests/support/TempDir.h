// A fresh folder under the system's temporary directory, removed at the end.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace vantile::test {

class TempDir {
public:
    explicit TempDir(const std::string& tag = "vantile") {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                (tag + "-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The folder with a trailing separator, as destination folders are held.
    std::filesystem::path Folder() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

} // namespace vantile::test
