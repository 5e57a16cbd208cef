// "Loading these bytes fails with this message": the program's error message a
// load raises, compared by the caller with the one the user must see.
#pragma once

#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantile::test {

// What FailureMessage gives when nothing failed; no program message reads so.
inline const std::string kNoFailure = "(no error: it loaded)";

// The refusal of a header whose grid the rest of the file cannot fill.
inline std::string TruncatedGrid(long long width, long long height) {
    return FormatMessage(msg::GridExceedsData, width, height);
}

// The message of the program's error that action raises, or kNoFailure.
inline std::string FailureMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return kNoFailure;
}

// The message with which image fails to load bytes through LoadFromStream; the
// image is the caller's, so what it holds afterwards can be checked.
template <class Image> std::string LoadFailure(Image& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    return FailureMessage([&] { image.LoadFromStream(stream); });
}

// The same into a fresh image.
template <class Image> std::string LoadFailure(const std::vector<uint8_t>& bytes) {
    Image image;
    return LoadFailure(image, bytes);
}

} // namespace vantile::test
