// The metadata an output keeps of its source's.
#pragma once

#include <memory>

namespace vantile {

struct ConversionSettings;
struct TPhotoMetadata;

// The source's EXIF, XMP and IPTC made to describe a width x height output:
// rewritten for the upright turn (settings.AutoOrient), the new size, the
// resolution asked for (settings.Dpi, where the EXIF states one) and, with
// settings.StripLocation, without the place the photo was taken; none of them
// with settings.StripMetadata. A block that cannot be read or would not fit in
// one JPEG segment is dropped with a warning. The colour profile passes as it
// is. Null when the source had nothing.
std::shared_ptr<const TPhotoMetadata>
KeptMetadata(const std::shared_ptr<const TPhotoMetadata>& source,
             const ConversionSettings& settings, int width, int height);

} // namespace vantile
