/*
 * Holds the throws shared by the checked templates and buffer writes.
 */
#include "platform/CheckedMath.h"

namespace vantile {

void ThrowIntOverflow() {
    throw EIntOverflow(msg::IntOverflow);
}
void ThrowRangeError() {
    throw ERangeError(msg::RangeError);
}

} // namespace vantile
