/*
 * Works out how a photo is stored as a single orientation. A nonzero orientation tag in the
 * metadata decides alone; only without one is the EXIF block parsed, by libexif into a temporary
 * tree. The number found in IFD0 then goes through OrientationFromValue, while a wrong header or a
 * missing entry gives Upright.
 */
#include "photo/ExifOrientation.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace vantile {

namespace {

constexpr std::array<uint8_t, 6> kExifHeader{'E', 'x', 'i', 'f', 0, 0};

} // namespace

TOrientation ExifBlockOrientation(std::span<const uint8_t> block) {
    if (block.size() < kExifHeader.size() ||
        std::memcmp(block.data(), kExifHeader.data(), kExifHeader.size()) != 0)
        return TOrientation::Upright;
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(exif_data_new(),
                                                                     &exif_data_unref);
    if (!data)
        return TOrientation::Upright;
    // Read the block as it is: no entries made up or mended.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), block.data(), static_cast<unsigned int>(block.size()));
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->data == nullptr || entry->components < 1)
        return TOrientation::Upright;
    // Entry data stays in the block's own byte order, so the value cannot be read without it.
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
        return OrientationFromValue(exif_get_short(entry->data, order));
    // Capped before the cast so that the unsigned value fits an int: 4294967295 becomes 9, outside
    // 1..8, hence Upright.
    if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
        return OrientationFromValue(
            static_cast<int>(std::min<ExifLong>(exif_get_long(entry->data, order), 9)));
    return TOrientation::Upright;
}

TOrientation StoredOrientation(const TPhotoMetadata& metadata) {
    if (metadata.Orientation != 0)
        return OrientationFromValue(metadata.Orientation);
    return ExifBlockOrientation(metadata.Exif);
}

} // namespace vantile
