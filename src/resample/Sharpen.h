// The mild sharpening a user may ask for after a reduction: an unsharp mask of
// fixed radius (a 3 x 3 binomial blur) and fixed amount, on the colours only.
#pragma once

namespace vantile {

class TBitmap;

// Sharpens a 24-bit or 32-bit picture in place; other formats are left as they are.
void SharpenAfterReduction(TBitmap& image);

} // namespace vantile
