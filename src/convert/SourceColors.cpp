/*
 * Runs a fixed ladder of tests over a loaded photo's colour profile, where the first that applies
 * decides whether the profile stays, goes, or is first used to convert the pixels.
 */
#include "convert/SourceColors.h"

#include "colour/ColorProfile.h"
#include "convert/Settings.h"
#include "image/Bitmap.h"
#include "image/MetadataBlocks.h"
#include "platform/Errors.h"
#include "platform/Warnings.h"

namespace vantile {

void ManageSourceColors(TBitmap& pixels, TPhotoMetadata& metadata,
                        const ConversionSettings& settings, bool fromInks) {
    std::vector<uint8_t>& bytes = metadata.IccProfile;
    if (bytes.empty() || (!fromInks && !settings.ColorManagement && !settings.KeepProfile))
        return;
    // Tested before the profile is parsed: an ink profile would not match the RGB pixels and would
    // raise a needless mismatch warning.
    if (fromInks) {
        bytes.clear();
        return;
    }
    const TIccProfile profile(bytes);
    if (!profile) {
        ReportWarning(kProfileUnreadable);
        bytes.clear();
        return;
    }
    if (!ProfileMatches(profile, pixels)) {
        ReportWarning(FormatMessage(kProfileMismatch, ColorSpaceName(profile.Space())));
        bytes.clear();
        return;
    }
    // A grey profile is not kept even with KeepProfile; it goes on to the conversion below.
    if (settings.KeepProfile && profile.Space() == TColorSpace::Rgb &&
        FormatRow(settings.OutputFormat).carriesProfile)
        return;
    if (settings.ColorManagement && !ConvertToSrgb(pixels, profile))
        ReportWarning(kProfileUnreadable);
    // Reached after a failed conversion too, so the output then carries no profile.
    bytes.clear();
}

} // namespace vantile
