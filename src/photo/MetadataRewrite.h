// Rewriting a photo's EXIF block and XMP packet for a converted picture: the
// orientation, the pixel size and the location they state must describe the
// output, not the source.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantile {

// What changed between the source's pixels and the output's.
struct TMetadataEdits {
    // The pixels were turned upright: the orientation is now 1, whatever the
    // source said.
    bool Upright = false;
    // The output's size in pixels.
    int Width = 0;
    int Height = 0;
    // The place the photo was taken is dropped (the GPS directory, the XMP GPS
    // properties).
    bool DropLocation = false;
    // The resolution the output states, in dots per inch; 0 keeps the
    // source's.
    int Dpi = 0;
};

// The EXIF block (an APP1 payload from "Exif\0\0" on) read and written again
// with libexif: the orientation set to 1 when Upright, the pixel dimensions
// (and the image width and length, where the block states them) set to the
// output's size, the resolution (where the block states it) set to Dpi dots
// per inch when Dpi is above 0, the thumbnail directory and its data dropped,
// the GPS directory and its pointer dropped when DropLocation. Entries
// libexif cannot read are left out; unknown tags and the maker note are kept
// as they are.
// Empty when no entry is left to keep (a block that held only a thumbnail);
// nothing when the block holds no entry libexif can read.
std::optional<std::vector<uint8_t>> RewriteExifBlock(std::span<const uint8_t> block,
                                                     const TMetadataEdits& edits);

// The XMP payload (from "http://ns.adobe.com/xap/1.0/\0" on) with the same
// edits made in its text: tiff:Orientation set to 1 when Upright, the pixel
// dimensions it states set to the output's, the exif:GPS properties removed
// when DropLocation. A property whose value is not plain text is removed
// rather than set. The bytes are unchanged when none of these is there.
std::vector<uint8_t> RewriteXmpPacket(std::span<const uint8_t> payload,
                                      const TMetadataEdits& edits);

} // namespace vantile
