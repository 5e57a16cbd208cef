#include "app/FileDescription.h"

#include "info/ImageInfo.h"

namespace vantile {

FileDescription NoDescription(const std::filesystem::path&) {
    return {};
}

FileDescription DescribeWithHeaderProbes(const std::filesystem::path& path) {
    std::string text = DescribeImageFile(path);
    const TInfoImage& info = InfoImage();
    return {std::move(text), info.Width, info.Height};
}

} // namespace vantile
