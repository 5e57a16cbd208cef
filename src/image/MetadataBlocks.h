// What a photo carries beside its pixels: its EXIF, XMP and IPTC blocks and its
// colour profile, as each format's metadata reader hands them over, so that
// the outputs able to hold them can keep them.
#pragma once

#include <cstdint>
#include <vector>

namespace vantile {

struct TPhotoMetadata {
    // An APP1 payload from "Exif\0\0" on (the TIFF structure follows).
    std::vector<uint8_t> Exif;
    // An APP1 payload from "http://ns.adobe.com/xap/1.0/\0" on (the XMP packet follows).
    std::vector<uint8_t> Xmp;
    // An APP13 payload from "Photoshop 3.0\0" on (the image resources, IPTC among them).
    std::vector<uint8_t> Iptc;
    // The embedded ICC profile, whole, as the format stores it (a JPEG file's
    // APP2 chunks joined in order, a TIFF file's tag 34675, a Photoshop file's
    // image resource 1039, the profile chunk or box of the others).
    // Once a source is loaded for conversion, the profile of the pixels held:
    // empty when they were converted to sRGB (see ManageSourceColors).
    std::vector<uint8_t> IccProfile;

    // The orientation tag of a format that keeps it outside an EXIF block
    // (a TIFF file's own directory), 1 to 8; 0 when there is none.
    int Orientation = 0;

    bool Empty() const { return Exif.empty() && Xmp.empty() && Iptc.empty() && IccProfile.empty(); }
};

// The identifiers that open each kind of JPEG segment payload; sizeof counts
// the closing 0 they include (EXIF's is followed by a second 0, part of the id).
inline constexpr char kJpegExifId[] = "Exif\0";
inline constexpr char kJpegXmpId[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char kJpegIptcId[] = "Photoshop 3.0";
inline constexpr char kJpegIccId[] = "ICC_PROFILE";

} // namespace vantile
