/*
 * Reads the profile and orientation from a TIFF directory, and recognises the format by its first
 * four bytes. Both readers parse the directory afresh from the stream and leave its position
 * moved, whereas the signature test puts it back.
 */
#include "formats/tiff/TiffMetadata.h"

#include "image/TiffDirectory.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace vantile {

namespace {

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kTiffIccProfileTag = 34675;

} // namespace

std::vector<uint8_t> ReadTiffProfile(TStream& stream) {
    GraphicReaders::TTiffDirectory directory;
    directory.Read(stream);
    return directory.ReadUndefined(stream, kTiffIccProfileTag);
}

TPhotoMetadata ReadTiffMetadata(TStream& stream) {
    GraphicReaders::TTiffDirectory directory;
    directory.Read(stream);
    TPhotoMetadata found;
    // A missing tag counts as 0 values, so Orientation then keeps its default.
    if (directory.GetCount(kOrientationTag, 0) == 1)
        found.Orientation = static_cast<int>(directory.GetValue(kOrientationTag, 1));
    try {
        found.IccProfile = directory.ReadUndefined(stream, kTiffIccProfileTag);
    } catch (const Exception&) {
        // The orientation stands without the profile.
    }
    return found;
}

bool StartsTiff(TStream& stream) {
    uint8_t header[4];
    const int64_t start = stream.Position();
    // The length test comes first, so a short stream never has unread header bytes compared.
    const bool tiff =
        stream.Read(header, 4) == 4 &&
        ((header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) ||
         (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42));
    stream.SetPosition(start);
    return tiff;
}

} // namespace vantile
