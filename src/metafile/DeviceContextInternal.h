// Limits and GDI constants shared by the device context's source files.
#pragma once

#include "metafile/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantile::metafile::detail {

// Coordinates far outside any surface are pulled in so that the painter never
// meets numbers it cannot rasterise; the visible part keeps its shape.
inline constexpr double kCoordinateLimit = 4.0e6;
// Bounds on what a file can make the player keep: saved states, clip steps,
// points of the path being built, object slots.
inline constexpr size_t kMaxSavedStates = 4096;
inline constexpr size_t kMaxClipSteps = 64;
inline constexpr size_t kMaxPathPoints = 1 << 20;
inline constexpr uint32_t kMaxObjectSlots = 65536;

inline double Clamp(double v) {
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

inline TPointF ClampPoint(TPointF p) {
    return {Clamp(p.x), Clamp(p.y)};
}

inline TRectF Normalised(TRectF r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Pen style bits.
inline constexpr uint32_t TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8,
                          TA_BASELINE = 24;
inline constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10;

} // namespace vantile::metafile::detail
