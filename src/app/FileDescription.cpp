/*
 * Gives a clicked file's text and size, either empty or from the header probes.
 */
#include "app/FileDescription.h"

#include "convert/UprightSource.h"
#include "info/ImageInfo.h"

namespace vantile {

FileDescription NoDescription(const std::filesystem::path&) {
    return {};
}

FileDescription DescribeWithHeaderProbes(const std::filesystem::path& path, bool autoOrient) {
    std::string text = DescribeUprightFile(path, autoOrient);
    // Read after the call above, since that call leaves the size here.
    const TInfoImage& info = InfoImage();
    return {std::move(text), info.Width, info.Height};
}

} // namespace vantile
