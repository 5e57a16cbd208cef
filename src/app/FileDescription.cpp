#include "app/FileDescription.h"

namespace vantile {

FileDescription NoDescription(const std::filesystem::path&) {
    return {};
}

} // namespace vantile
