/*
 * Refuses the 256-colour reduction: each call throws, leaving the picture as it was.
 */
#include "convert/ColourStep.h"

#include "platform/Errors.h"

namespace vantile {

void ReduceTo256Colours(TPicture&) {
    throw EInvalidGraphicOperation(
        "La réduction à 256 couleurs n'est pas disponible dans cette version");
}

} // namespace vantile
