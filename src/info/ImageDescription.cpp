#include "info/ImageDescription.h"

#include "info/HeaderProbes.h"

namespace vantile::LireEntete1 {

namespace {

// The spaces belong to the texts: some end with one, some do not.
const char* ColorText(int depthCode) {
    switch (depthCode) {
    case 1:
        return " 2 Couleurs ou monochrome";
    case 2:
        return " 16 Couleurs ";
    case 3:
        return " 256 Couleurs";
    case 4:
    case 5:
        return " 32000 Couleurs ";
    case 6:
    case 7:
        return " 16 Millions de couleurs";
    case 8:
        return " 281 000 Milliards de couleurs";
    default:
        return "";
    }
}

} // namespace

std::string DescriptionText(const TInfoImage& info) {
    std::string text = info.FormatName;
    text.append(ColorText(info.DepthCode)).append("\n\r").append(std::to_string(info.Width));
    text.append(" x ").append(std::to_string(info.Height)).append("   ");
    // A metafile has no depth: its size and pixel count only.
    if (!info.DepthText.empty())
        text.append(info.DepthText).append("   ");
    return text.append(info.PixelCountText);
}

std::string DescribeImageFile(const std::filesystem::path& file) {
    TInfoImage& info = InfoImage();
    if (!ProbeImageHeader(file, info))
        return {};
    return DescriptionText(info);
}

} // namespace vantile::LireEntete1
