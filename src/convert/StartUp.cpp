/*
 * Fills the shared format registry on the first call and compares later calls with what that one
 * registered.
 */
#include "convert/StartUp.h"

#include "formats/FormatTable.h"
#include "image/Registry.h"

#include <mutex>
#include <stdexcept>

namespace vantile {

void RegisterAllFormats(const FormatKinds& kinds) {
    static std::once_flag registered;
    static FormatKinds registeredKinds{};
    // Concurrent callers wait here until registration ends, so the comparison below reads complete
    // kinds.
    std::call_once(registered, [&] {
        RegisterFormats(FormatRegistry(), kinds);
        registeredKinds = kinds;
    });
    if (registeredKinds.metafileClass != kinds.metafileClass ||
        registeredKinds.iconClass != kinds.iconClass)
        throw std::logic_error("image kinds already registered with other metafile kinds");
}

} // namespace vantile
