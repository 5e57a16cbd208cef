/*
 * Tests a stream first for JPEG and then for TIFF, and reads the orientation from the metadata of
 * the format that matches. A missing or unreadable orientation is not an error for the caller.
 */
#include "convert/SourceOrientation.h"

#include "formats/jpeg/JpegMetadata.h"
#include "formats/tiff/TiffMetadata.h"
#include "photo/ExifOrientation.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace vantile {

TOrientation StoredOrientation(TStream& stream) {
    try {
        if (StartsJpeg(stream))
            return ExifBlockOrientation(FindJpegExifBlock(stream));
        if (StartsTiff(stream))
            return StoredOrientation(ReadTiffMetadata(stream));
    } catch (const Exception&) {
        // A header the orientation cannot be read from leaves the pixels as stored.
    }
    return TOrientation::Upright;
}

TOrientation StoredOrientation(const std::filesystem::path& file) {
    // The stream overload handles its own reading errors, so this catch serves mainly for a file
    // that cannot be opened.
    try {
        TFileStream stream(file, FileMode::OpenRead);
        return StoredOrientation(stream);
    } catch (const Exception&) {
        return TOrientation::Upright;
    }
}

} // namespace vantile
