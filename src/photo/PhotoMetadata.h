// What a photo carries beside its pixels: its EXIF, XMP and IPTC blocks and its
// colour profile, read from the source file so that the outputs able to hold
// them can keep them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantile {

class TStream;

struct TPhotoMetadata {
    // An APP1 payload from "Exif\0\0" on (the TIFF structure follows).
    std::vector<uint8_t> Exif;
    // An APP1 payload from "http://ns.adobe.com/xap/1.0/\0" on (the XMP packet follows).
    std::vector<uint8_t> Xmp;
    // An APP13 payload from "Photoshop 3.0\0" on (the image resources, IPTC among them).
    std::vector<uint8_t> Iptc;
    // The embedded ICC profile, whole (a JPEG file's APP2 chunks joined in order).
    std::vector<uint8_t> IccProfile;

    bool Empty() const {
        return Exif.empty() && Xmp.empty() && Iptc.empty() && IccProfile.empty();
    }
};

// The identifiers that open each kind of JPEG segment payload; sizeof counts
// the closing 0 they include (EXIF's is followed by a second 0, part of the id).
inline constexpr char kJpegExifId[] = "Exif\0";
inline constexpr char kJpegXmpId[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char kJpegIptcId[] = "Photoshop 3.0";
inline constexpr char kJpegIccId[] = "ICC_PROFILE";

// The metadata segments of a JPEG stream, read from its position up to the
// first scan; the first segment of each kind is kept. A profile whose chunks
// do not number 1..N exactly once each is dropped. Empty when the stream is
// not a JPEG file; a segment cut short ends the search with what was found.
TPhotoMetadata ReadJpegMetadata(TStream& stream);

// The metadata of the file (recognised by content); empty for the kinds that
// carry none and whenever the file cannot be read.
TPhotoMetadata ReadPhotoMetadata(const std::filesystem::path& file);

} // namespace vantile
