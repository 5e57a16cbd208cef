/*
 * Hands both arguments to WriteFileSafely unchanged, and exceptions from it reach the caller.
 */
#include "convert/WriteSteps.h"

#include "platform/SafeFile.h"

namespace vantile {

void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(TStream&)>& write) {
    WriteFileSafely(fileName, write);
}

} // namespace vantile
