// The GIF codec's own error, shared by the codec and its colour reduction.
#pragma once

#include "platform/Errors.h"

namespace vantile::GIFImage {

// A kind of invalid-graphic error carrying one of the codec's English messages.
class GIFException : public EInvalidGraphic {
    using EInvalidGraphic::EInvalidGraphic;
};

} // namespace vantile::GIFImage
