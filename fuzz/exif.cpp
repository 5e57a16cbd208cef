// The orientation and metadata of photos: any bytes, read as an EXIF block
// and as a JPEG or TIFF file, give an orientation without reading outside the
// buffer, and turning an image by it keeps the image whole. The same bytes as
// an EXIF block and as an XMP packet are rewritten for an output; a rewritten
// EXIF block reads back, upright when asked.
#include "LoadReader.h"
#include "convert/SourceOrientation.h"
#include "image/Bitmap.h"
#include "image/MetadataBlocks.h"
#include "photo/ExifOrientation.h"
#include "photo/MetadataRewrite.h"
#include "photo/Orientation.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void RewriteExif(const std::vector<uint8_t>& block, const vantile::TMetadataEdits& edits) {
    const auto rewritten = vantile::RewriteExifBlock(block, edits);
    if (!rewritten || rewritten->empty())
        return;
    if (!vantile::RewriteExifBlock(*rewritten, {}))
        __builtin_trap();
    if (edits.Upright &&
        vantile::ExifBlockOrientation(*rewritten) != vantile::TOrientation::Upright)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantile::fuzz::LimitGrids();
    std::vector<uint8_t> block{'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), data, data + size);
    const vantile::TOrientation fromBlock = vantile::ExifBlockOrientation(block);
    vantile::TSpanStream stream(std::span<const uint8_t>(data, size));
    const vantile::TOrientation fromFile = vantile::StoredOrientation(stream);

    vantile::TBitmap image(3, 2, vantile::TPixelFormat::pf24bit);
    vantile::ApplyOrientation(image, fromBlock);
    vantile::ApplyOrientation(image, fromFile);
    if (image.Width() * image.Height() != 6)
        __builtin_trap();

    // Sides that fit a SHORT and one that does not.
    RewriteExif(block, {true, 3, 2, true});
    RewriteExif(block, {false, 70000, 1, false});
    std::vector<uint8_t> xmp(vantile::kJpegXmpId,
                             vantile::kJpegXmpId + sizeof(vantile::kJpegXmpId));
    xmp.insert(xmp.end(), data, data + size);
    (void)vantile::RewriteXmpPacket(xmp, {true, 3, 2, true});
    return 0;
}
