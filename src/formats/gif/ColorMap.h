// GIF colour tables: up to 256 red, green, blue entries indexed by the pixel
// values of the frames that use them. The header owns the global table, each
// frame its local table; reordering a table by use rewrites those pixels too.
#pragma once

#include "platform/Palettes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantile {
class TStream;
} // namespace vantile

namespace vantile::GIFImage {

class TGIFHeader;
class TGIFSubImage;

// A palette made from a table; none for an empty table.
using TPaletteValue = std::optional<std::vector<TRGB>>;

class TGIFColorMap {
public:
    static constexpr int kMaxEntries = 256;

    virtual ~TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;

    // Entries in use.
    int Count() const { return count_; }
    // Entries allocated: 16 at first, then steps of 32, never more than 256.
    int Capacity() const { return static_cast<int>(entries_.size()); }
    std::span<const TRGB> Entries() const { return {entries_.data(), static_cast<size_t>(count_)}; }
    // Entries are ordered by decreasing use (written as the sort flag).
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted) { sorted_ = sorted; }

    void Clear();
    // Makes room for count entries.
    void Grow(int count);
    // Bits needed to index the entries: 0 for none, 1 for 1 or 2, 8 for 129 to 256.
    int TableBits() const;

    // A sorted table answers with the first match, an unsorted one with the
    // last; -1 when absent.
    int IndexOfColor(TRGB color) const;
    // "Color table overflow" beyond 256 entries.
    int AddColor(TRGB color);
    int AddUniqueColor(TRGB color);
    // "Invalid color index" outside the table.
    void DeleteColor(int index);
    // An index outside the table warns and reads entry 0; an empty table is the
    // error "Color table is empty".
    TRGB ColorAt(int index) const;

    // Replaces the entries by up to 256 colours of a palette.
    void ImportPalette(std::span<const TRGB> palette);
    TPaletteValue ExportPalette() const;
    void CopyFrom(const TGIFColorMap& other);

    // Reads exactly count entries ("Premature end of data" when short).
    void ReadTable(TStream& stream, int count);
    // Writes the entries padded with black to the 2^TableBits entries that the
    // size field announces; nothing for an empty table.
    void WriteTable(TStream& stream) const;

    // Orders the entries by decreasing use, rewriting the pixels (and the
    // transparent index) that refer to them; unused entries are dropped when
    // the order changes. False for a table of 0 or 1 entries.
    virtual bool SortByUse();

protected:
    TGIFColorMap() = default;

    using THistogram = std::array<uint64_t, kMaxEntries>;
    using TIndexMap = std::array<uint8_t, kMaxEntries>;

    virtual void ReportWarning(const char* message) const = 0;
    // Counts the pixel values of the frames that use this table.
    virtual void CountUses(THistogram& uses) const = 0;
    // Rewrites those frames' pixel values (and transparent index) through map.
    virtual void RemapPixels(const TIndexMap& map) = 0;
    // The palette made from the table is stale.
    virtual void TableChanged() = 0;

    bool SortEntriesByUse();

private:
    std::vector<TRGB> entries_; // Capacity() entries, Count() in use
    int count_ = 0;
    bool sorted_ = false;
};

class TGIFGlobalColorMap final : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader& header) : header_(header) {}
    // False when the image has no frames.
    bool SortByUse() override;

protected:
    void ReportWarning(const char* message) const override;
    void CountUses(THistogram& uses) const override;
    void RemapPixels(const TIndexMap& map) override;
    void TableChanged() override;

private:
    TGIFHeader& header_;
};

class TGIFLocalColorMap final : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage& frame) : frame_(frame) {}

protected:
    void ReportWarning(const char* message) const override;
    void CountUses(THistogram& uses) const override;
    void RemapPixels(const TIndexMap& map) override;
    void TableChanged() override;

private:
    TGIFSubImage& frame_;
};

} // namespace vantile::GIFImage
