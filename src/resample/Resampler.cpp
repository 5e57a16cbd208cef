#include "resample/Resampler.h"

namespace vantile {

const char* FilterName(ResizeFilter filter) {
    switch (filter) {
    case ResizeFilter::Lanczos3:
        return "lanczos3";
    case ResizeFilter::Linear:
        return "linear";
    case ResizeFilter::Classic:
        break;
    }
    return "classic";
}

} // namespace vantile
