/*
 * Keeps a GIF colour table as a vector of allocated entries plus a count of those in use, and
 * reorders it together with the pixels that index it. The base class does the table work and calls
 * hooks to warn, count pixel values, rewrite pixels and drop a stale palette. The global table
 * applies the pixel hooks to the frames whose active table it is, the local table to its own
 * frame. Sorting counts uses, sorts records, rewrites the pixels and then rearranges the entries.
 * Methods that change colours finish with TableChanged, except Clear, which leaves that to its
 * caller.
 */
#include "formats/gif/ColorMap.h"

#include "formats/gif/GIFGraphic.h"
#include "formats/gif/Items.h"
#include "formats/gif/SubImage.h"
#include "platform/Stream.h"

#include <algorithm>
#include <utility>

namespace vantile::GIFImage {

namespace {

// Pairs a use count with the entry's old position, so that after sorting the record at position p
// tells which old entry moves to p.
struct TUseRecord {
    uint64_t uses;
    int index; // position before sorting
};

// Quicksort by decreasing use. Equal counts end up in the order this exact
// partitioning leaves them, which fixes the table written for a given image.
void SortRecords(std::array<TUseRecord, TGIFColorMap::kMaxEntries>& records, int left, int right) {
    int i;
    do {
        i = left;
        int j = right;
        // The pivot is a count copied out of the range, so swaps cannot change it. For the counts
        // 5, 9, 5 the first pass brings entry 1 to the front, the second swaps the two equal
        // counts, and the order ends as entries 1, 2, 0.
        const uint64_t pivot = records[static_cast<size_t>((left + right) / 2)].uses;
        do {
            while (records[static_cast<size_t>(i)].uses > pivot)
                ++i;
            while (records[static_cast<size_t>(j)].uses < pivot)
                --j;
            if (i <= j) {
                std::swap(records[static_cast<size_t>(i)], records[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // The left part is sorted by recursion, the right part, from i on, by another turn of the
        // outer loop.
        if (j > left)
            SortRecords(records, left, j);
        left = i;
    } while (i < right);
}

} // namespace

void TGIFColorMap::Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    count_ = 0;
    sorted_ = false;
}

void TGIFColorMap::Grow(int count) {
    if (count < Capacity())
        return;
    // Tables built colour by colour grow in steps, not at every colour.
    int capacity = count <= 16 ? 16 : (count + 31) / 32 * 32;
    // 17 colours give 32 entries and 33 give 64. The steps land exactly on 256, so the cap matters
    // just for a larger count.
    capacity = std::min(capacity, kMaxEntries);
    entries_.resize(static_cast<size_t>(capacity));
}

int TGIFColorMap::TableBits() const {
    int bits = 0;
    while ((1 << bits) < count_)
        ++bits;
    // Three entries need 2 bits, as 1 << 2 is the first power not below 3. A single entry would
    // need 0 bits but gets 1, because the smallest GIF table has two entries.
    return count_ == 1 ? 1 : bits;
}

int TGIFColorMap::IndexOfColor(TRGB color) const {
    if (sorted_) {
        for (int i = 0; i < count_; ++i)
            if (entries_[static_cast<size_t>(i)] == color)
                return i;
    } else {
        for (int i = count_ - 1; i >= 0; --i)
            if (entries_[static_cast<size_t>(i)] == color)
                return i;
    }
    return -1;
}

int TGIFColorMap::AddColor(TRGB color) {
    if (count_ >= kMaxEntries)
        throw GIFException(msg::ColorTableOverflow);
    Grow(count_ + 1);
    entries_[static_cast<size_t>(count_)] = color;
    ++count_;
    sorted_ = false;
    TableChanged();
    return count_ - 1;
}

int TGIFColorMap::AddUniqueColor(TRGB color) {
    const int index = IndexOfColor(color);
    return index >= 0 ? index : AddColor(color);
}

void TGIFColorMap::DeleteColor(int index) {
    if (index < 0 || index >= count_)
        throw GIFException(msg::InvalidColorIndex);
    entries_.erase(entries_.begin() + index);
    // The black entry at the end keeps Capacity() unchanged after the erase. Colours after index
    // move down one place, while pixel values stay as they are.
    entries_.push_back(TRGB{});
    --count_;
    sorted_ = false;
    TableChanged();
}

TRGB TGIFColorMap::ColorAt(int index) const {
    if (index < 0 || index >= count_) {
        if (count_ == 0)
            throw GIFException(msg::ColorTableEmpty);
        ReportWarning(msg::InvalidColorIndex);
        index = 0;
    }
    return entries_[static_cast<size_t>(index)];
}

void TGIFColorMap::ImportPalette(std::span<const TRGB> palette) {
    // Clear also drops the sort flag, and an empty palette leaves the table without storage.
    Clear();
    const int count = static_cast<int>(std::min<size_t>(palette.size(), kMaxEntries));
    if (count > 0) {
        Grow(count);
        std::copy_n(palette.begin(), count, entries_.begin());
    }
    count_ = count;
    TableChanged();
}

TPaletteValue TGIFColorMap::ExportPalette() const {
    if (count_ == 0)
        return std::nullopt;
    const auto entries = Entries();
    return std::vector<TRGB>(entries.begin(), entries.end());
}

void TGIFColorMap::CopyFrom(const TGIFColorMap& other) {
    if (&other == this)
        return;
    entries_ = other.entries_;
    count_ = other.count_;
    sorted_ = other.sorted_;
    TableChanged();
}

void TGIFColorMap::ReadTable(TStream& stream, int count) {
    Clear();
    Grow(count);
    std::array<uint8_t, 3 * kMaxEntries> bytes;
    // count must lie within 0 to 256, which is what the buffer holds. count_ is still 0 here, so a
    // stream that ends early leaves an empty table.
    ReadExact(stream, bytes.data(), 3 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = &bytes[3 * static_cast<size_t>(i)];
        entries_[static_cast<size_t>(i)] = TRGB{p[0], p[1], p[2]};
    }
    count_ = count;
    TableChanged();
}

void TGIFColorMap::WriteTable(TStream& stream) const {
    if (count_ == 0)
        return;
    // Padding with black gives the table the size its size field announces.
    std::array<uint8_t, 3 * kMaxEntries> bytes{};
    for (int i = 0; i < count_; ++i) {
        const TRGB& c = entries_[static_cast<size_t>(i)];
        uint8_t* p = &bytes[3 * static_cast<size_t>(i)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    // Five colours give 3 bits and so 8 entries: 24 bytes are written, the last 9 of them zero.
    stream.WriteBuffer(bytes.data(), 3 * (size_t{1} << TableBits()));
}

bool TGIFColorMap::SortByUse() {
    return SortEntriesByUse();
}

bool TGIFColorMap::SortEntriesByUse() {
    if (count_ <= 1)
        return false;
    sorted_ = true;
    THistogram uses{};
    CountUses(uses);
    std::array<TUseRecord, kMaxEntries> records;
    for (int i = 0; i < kMaxEntries; ++i)
        records[static_cast<size_t>(i)] = {uses[static_cast<size_t>(i)], i};
    // Sorting stops at count_, so counts of pixel values beyond the table stay out of the order.
    SortRecords(records, 0, count_ - 1);
    bool moved = false;
    for (int i = 0; i < count_ && !moved; ++i)
        moved = records[static_cast<size_t>(i)].index != i;
    if (!moved)
        return true;
    // Pixel values beyond the table keep their value.
    TIndexMap map;
    for (int i = 0; i < kMaxEntries; ++i)
        map[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // Turns the order round into old index to new position: the order 1, 2, 0 maps 0 to 2, 1 to 0
    // and 2 to 1.
    for (int position = 0; position < count_; ++position)
        map[static_cast<size_t>(records[static_cast<size_t>(position)].index)] =
            static_cast<uint8_t>(position);
    // This runs while count_ still has its old value, so a transparent index mapped to any old
    // position passes the range check in SetTransparentColorIndex.
    RemapPixels(map);
    std::vector<TRGB> reordered(entries_.size());
    int used = count_;
    for (int position = 0; position < count_; ++position) {
        const TUseRecord& record = records[static_cast<size_t>(position)];
        reordered[static_cast<size_t>(position)] = entries_[static_cast<size_t>(record.index)];
        // Counts decrease from here on, so the first zero ends the used entries; the second test
        // keeps later zeros from moving that end.
        if (record.uses == 0 && used == count_)
            used = position;
    }
    entries_ = std::move(reordered);
    count_ = used;
    TableChanged();
    return true;
}

// --- global table ------------------------------------------------------------

namespace {

// Frames whose pixels index the global table: those without a local one.
template <class Action>
void ForFramesUsing(const TGIFColorMap& table, TGIFImage& image, Action action) {
    // Tables are compared by address, so a frame with a local table of equal colours is not taken
    // for a user of this one.
    for (const auto& frame : image.Frames())
        if (&frame->ActiveColorMap() == &table)
            action(*frame);
}

void CountFrameUses(const TGIFSubImage& frame, std::array<uint64_t, 256>& uses) {
    for (uint8_t value : frame.Pixels())
        ++uses[value];
}

void RemapFrame(TGIFSubImage& frame, const std::array<uint8_t, 256>& map) {
    for (uint8_t& value : frame.Pixels())
        value = map[value];
    // The transparent index is a pixel value too and must follow the same map, or another colour
    // would turn transparent.
    if (frame.IsTransparent() && frame.ControlExtension() != nullptr) {
        TGIFGraphicControlExtension& control = *frame.ControlExtension();
        control.SetTransparentColorIndex(map[control.TransparentColorIndex()]);
    }
}

} // namespace

bool TGIFGlobalColorMap::SortByUse() {
    if (!header_.Owner().HasFrames())
        return false;
    return SortEntriesByUse();
}

void TGIFGlobalColorMap::ReportWarning(const char* message) const {
    ReportImageWarning(header_.Owner(), this, message);
}

void TGIFGlobalColorMap::CountUses(THistogram& uses) const {
    ForFramesUsing(*this, header_.Owner(),
                   [&](const TGIFSubImage& frame) { CountFrameUses(frame, uses); });
}

void TGIFGlobalColorMap::RemapPixels(const TIndexMap& map) {
    ForFramesUsing(*this, header_.Owner(), [&](TGIFSubImage& frame) { RemapFrame(frame, map); });
}

void TGIFGlobalColorMap::TableChanged() {
    header_.Owner().SetPalette(std::nullopt);
}

// --- local table -------------------------------------------------------------

void TGIFLocalColorMap::ReportWarning(const char* message) const {
    ReportImageWarning(frame_.Owner(), this, message);
}

void TGIFLocalColorMap::CountUses(THistogram& uses) const {
    CountFrameUses(frame_, uses);
}

void TGIFLocalColorMap::RemapPixels(const TIndexMap& map) {
    RemapFrame(frame_, map);
}

void TGIFLocalColorMap::TableChanged() {
    frame_.SetPalette(std::nullopt);
}

} // namespace vantile::GIFImage
