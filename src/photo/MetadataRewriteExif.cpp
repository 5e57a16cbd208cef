// The EXIF half of MetadataRewrite.h.
#include "photo/MetadataRewrite.h"

#include "image/MetadataBlocks.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <limits>
#include <memory>

namespace vantile {

namespace {

struct MemRelease {
    void operator()(ExifMem* mem) const { exif_mem_unref(mem); }
};
struct DataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// Asked twice by RewriteExifBlock: after loading, where no entries means an unreadable block, and
// after the edits, where it means nothing is left to keep.
bool HoldsEntries(const ExifData& data) {
    for (const ExifContent* content : data.ifd)
        if (content != nullptr && content->count > 0)
            return true;
    return false;
}

void RemoveAllEntries(ExifContent* content) {
    while (content->count > 0) {
        const unsigned int before = content->count;
        exif_content_remove_entry(content, content->entries[content->count - 1]);
        // libexif can return without removing the entry; an unchanged count ends the loop, which
        // would otherwise never finish.
        if (content->count == before)
            return;
    }
}

// Gives an entry one unsigned value: a SHORT where the entry was one and the
// value fits, a LONG otherwise (a SHORT cannot hold a side above 65535).
void SetUnsigned(ExifEntry* entry, ExifMem* mem, ExifByteOrder order, uint32_t value) {
    // A width of 4000 stays a SHORT, 70000 turns the entry into a LONG, and an entry that was a
    // LONG stays one even for small values.
    const bool asShort =
        entry->format == EXIF_FORMAT_SHORT && value <= std::numeric_limits<ExifShort>::max();
    const unsigned int size = asShort ? 2 : 4;
    // The new buffer is obtained before the old one is freed, so a failed allocation leaves the
    // entry as it was.
    auto* bytes = static_cast<unsigned char*>(exif_mem_alloc(mem, size));
    if (bytes == nullptr)
        return;
    if (asShort)
        exif_set_short(bytes, order, static_cast<ExifShort>(value));
    else
        exif_set_long(bytes, order, value);
    // The entry owns its data and libexif frees it later with the entry, so old and new buffers
    // must both belong to the allocator the tree was made with.
    exif_mem_free(mem, entry->data);
    entry->data = bytes;
    entry->size = size;
    entry->components = 1;
    entry->format = asShort ? EXIF_FORMAT_SHORT : EXIF_FORMAT_LONG;
}

// An absent tag is left absent: the lookup gives null and no entry is created.
void SetWhereStated(ExifContent* content, ExifTag tag, ExifMem* mem, ExifByteOrder order,
                    uint32_t value) {
    if (ExifEntry* entry = exif_content_get_entry(content, tag))
        SetUnsigned(entry, mem, order, value);
}

// Gives a resolution entry the one value dpi / 1.
void SetResolutionWhereStated(ExifContent* content, ExifTag tag, ExifMem* mem, ExifByteOrder order,
                              uint32_t dpi) {
    ExifEntry* entry = exif_content_get_entry(content, tag);
    if (entry == nullptr)
        return;
    // A rational is two 32-bit numbers, numerator then denominator: 300 dpi is stored as 300 and 1
    // in 8 bytes.
    auto* bytes = static_cast<unsigned char*>(exif_mem_alloc(mem, 8));
    if (bytes == nullptr)
        return;
    exif_set_rational(bytes, order, ExifRational{dpi, 1});
    exif_mem_free(mem, entry->data);
    entry->data = bytes;
    entry->size = 8;
    entry->components = 1;
    entry->format = EXIF_FORMAT_RATIONAL;
}

} // namespace

std::optional<std::vector<uint8_t>> RewriteExifBlock(std::span<const uint8_t> block,
                                                     const TMetadataEdits& edits) {
    // The id is six bytes, both zeros included. The upper limit is there because libexif takes the
    // size as an unsigned int, and a larger block would be cut by the cast below.
    if (block.size() < sizeof(kJpegExifId) ||
        std::memcmp(block.data(), kJpegExifId, sizeof(kJpegExifId)) != 0 ||
        block.size() > std::numeric_limits<unsigned int>::max())
        return std::nullopt;
    // Declared before data so that it is released after it; the tree and each buffer put into it
    // come from this allocator.
    const std::unique_ptr<ExifMem, MemRelease> mem(exif_mem_new_default());
    if (!mem)
        return std::nullopt;
    const std::unique_ptr<ExifData, DataRelease> data(exif_data_new_mem(mem.get()));
    if (!data)
        return std::nullopt;
    // Keep what the block holds as it is: no entries made up or "corrected",
    // tags libexif does not know kept, the maker note copied unread.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    // The load returns no status, so failure shows only as a tree without entries.
    exif_data_load_data(data.get(), block.data(), static_cast<unsigned int>(block.size()));
    if (!HoldsEntries(*data))
        return std::nullopt;

    // Known only once the block is loaded. New values must be written in the same order as the
    // entries kept: a SHORT of 1 is 01 00 in a little-endian block and 00 01 in a big-endian one.
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    // The thumbnail shows the source as stored, at the source's size.
    RemoveAllEntries(data->ifd[EXIF_IFD_1]);
    // The thumbnail bytes hang on the tree itself, not on an IFD1 entry. Clearing the pointer
    // keeps the tree's release from freeing them again.
    exif_mem_free(mem.get(), data->data);
    data->data = nullptr;
    data->size = 0;
    // libexif writes the GPS pointer only for a directory with entries, so emptying the directory
    // drops the pointer too.
    if (edits.DropLocation)
        RemoveAllEntries(data->ifd[EXIF_IFD_GPS]);
    // When the pixels were not turned, the stored value still describes them and has to stay.
    if (edits.Upright)
        SetWhereStated(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION, mem.get(), order, 1);
    const auto width = static_cast<uint32_t>(edits.Width);
    const auto height = static_cast<uint32_t>(edits.Height);
    // The size is set whatever the other edits say, so the caller must always fill in Width and
    // Height.
    SetWhereStated(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_WIDTH, mem.get(), order, width);
    SetWhereStated(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_LENGTH, mem.get(), order, height);
    SetWhereStated(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_X_DIMENSION, mem.get(), order, width);
    SetWhereStated(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_Y_DIMENSION, mem.get(), order, height);
    if (edits.Dpi > 0) {
        ExifContent* ifd0 = data->ifd[EXIF_IFD_0];
        const auto dpi = static_cast<uint32_t>(edits.Dpi);
        SetResolutionWhereStated(ifd0, EXIF_TAG_X_RESOLUTION, mem.get(), order, dpi);
        SetResolutionWhereStated(ifd0, EXIF_TAG_Y_RESOLUTION, mem.get(), order, dpi);
        // The unit has to change along with the numbers: 300 left under centimetres would read as
        // 762 dpi.
        SetWhereStated(ifd0, EXIF_TAG_RESOLUTION_UNIT, mem.get(), order, 2); // the inch
    }
    // An empty vector, unlike nullopt, says the block was read but the edits removed all it held,
    // as with a GPS-only block under DropLocation.
    if (!HoldsEntries(*data))
        return std::vector<uint8_t>{};

    unsigned char* saved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(data.get(), &saved, &savedSize);
    if (saved == nullptr || savedSize == 0) {
        // The saved buffer comes from the tree's allocator but belongs to the caller, so neither
        // unique_ptr frees it; it is given back here and again after the copy below.
        exif_mem_free(mem.get(), saved);
        return std::nullopt;
    }
    std::vector<uint8_t> rewritten(saved, saved + savedSize);
    exif_mem_free(mem.get(), saved);
    return rewritten;
}

} // namespace vantile
