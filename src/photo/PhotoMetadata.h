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
    // The embedded ICC profile, whole (a JPEG file's APP2 chunks joined in
    // order, a TIFF file's tag 34675, a Photoshop file's image resource 1039,
    // a PNG file's iCCP chunk, a WebP file's ICCP chunk, a HEIF file's colr box).
    // Once a source is loaded for conversion, the profile of the pixels held:
    // empty when they were converted to sRGB (see ManageSourceColors).
    std::vector<uint8_t> IccProfile;

    bool Empty() const { return Exif.empty() && Xmp.empty() && Iptc.empty() && IccProfile.empty(); }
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

// The colour profile of a TIFF or Photoshop stream read from its position
// (empty when it has none); the stream's errors when the file is damaged.
std::vector<uint8_t> ReadTiffProfile(TStream& stream);
std::vector<uint8_t> ReadPsdProfile(TStream& stream);

// Whether the stream, at its position, starts a JPEG or a TIFF file; the
// position is kept.
bool StartsJpeg(TStream& stream);
bool StartsTiff(TStream& stream);

// The metadata of the file (recognised by content): a JPEG file's segments, a
// TIFF, Photoshop, PNG, WebP or HEIF file's profile; empty for the kinds that carry none and
// whenever the file cannot be read.
TPhotoMetadata ReadPhotoMetadata(const std::filesystem::path& file);

} // namespace vantile
