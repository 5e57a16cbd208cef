// What a loaded photo's colour profile does to its pixels: converted to sRGB,
// kept for the output, or set aside with a warning.
#pragma once

namespace vantile {

class TBitmap;
struct ConversionSettings;
struct TPhotoMetadata;

// Applies the settings to the pixels just loaded and to the profile the
// metadata holds, which afterwards describes the pixels or is empty:
// - pixels made from a CMYK JPEG's inks already went through its profile:
//   the profile is dropped;
// - neither ColorManagement nor KeepProfile: nothing changes;
// - a profile LittleCMS cannot read, or of another colour space than the
//   pixels: dropped with a warning, the pixels untouched;
// - KeepProfile, an RGB profile and an output format that carries profiles:
//   pixels and profile kept;
// - otherwise the pixels are converted to sRGB when ColorManagement is on and
//   the profile is dropped.
void ManageSourceColors(TBitmap& pixels, TPhotoMetadata& metadata,
                        const ConversionSettings& settings, bool fromInks);

} // namespace vantile
