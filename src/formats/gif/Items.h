// The blocks of a GIF file as objects: the common base of every block, the
// owned lists of frames and extensions, the header (logical screen and global
// colour table) and the trailer.
#pragma once

#include "formats/gif/ColorMap.h"
#include "formats/gif/GIFCommon.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace vantile::GIFImage {

// Anything that is a block of the file; knows the image it belongs to.
class TGIFItem {
public:
    virtual ~TGIFItem() = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    TGIFImage& Owner() const { return owner_; }

    // The lowest GIF version that can hold the item.
    virtual int RequiredVersion() const { return kVersion87a; }
    virtual void ReportWarning(const char* message) const;
    virtual void SaveToStream(TStream& stream) const = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    void SaveFile(const std::filesystem::path& path) const;
    void LoadFile(const std::filesystem::path& path);

protected:
    explicit TGIFItem(TGIFImage& owner) : owner_(owner) {}

private:
    TGIFImage& owner_;
};

// An owned list of items, in file order.
template <class T> class TGIFList {
public:
    explicit TGIFList(TGIFImage& owner) : owner_(owner) {}
    ~TGIFList() { Clear(); }
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    TGIFImage& Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    T& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Appends the item and returns its index.
    int Add(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return Count() - 1;
    }
    // Takes the item out of the list without freeing it; null when absent.
    std::unique_ptr<T> Remove(const T* item) {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->get() == item) {
                std::unique_ptr<T> taken = std::move(*it);
                items_.erase(it);
                return taken;
            }
        return nullptr;
    }
    // Frees the item at index. It is out of the list before its destructor runs.
    void Delete(int index) {
        std::unique_ptr<T> taken = std::move(items_.at(static_cast<size_t>(index)));
        items_.erase(items_.begin() + index);
    }
    void Clear() {
        while (!items_.empty())
            Delete(0);
    }
    void ReportWarning(const char* message) const { ReportImageWarning(owner_, this, message); }
    void SaveToStream(TStream& stream) const {
        for (const auto& item : items_)
            item->SaveToStream(stream);
    }

private:
    TGIFImage& owner_;
    std::vector<std::unique_ptr<T>> items_;
};

// The 7-byte logical screen descriptor, field by field.
struct TLogicalScreenDescriptor {
    uint16_t width = 0;
    uint16_t height = 0;
    // Bit 7 global table present, bits 4-6 colour resolution, bit 3 sort flag,
    // bits 0-2 table size (2^(n+1) entries).
    uint8_t packed = 0;
    uint8_t backgroundColorIndex = 0;
    uint8_t aspectRatio = 0;
};

class TGIFHeader final : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage& owner) : TGIFItem(owner), globalColors_(*this) {}

    TLogicalScreenDescriptor& ScreenDescriptor() { return screen_; }
    const TLogicalScreenDescriptor& ScreenDescriptor() const { return screen_; }
    TGIFGlobalColorMap& GlobalColors() { return globalColors_; }
    const TGIFGlobalColorMap& GlobalColors() const { return globalColors_; }

    // The global table's entry at the background index.
    TRGB BackgroundColor() const { return globalColors_.ColorAt(screen_.backgroundColorIndex); }

    // The table and all seven descriptor bytes.
    void CopyFrom(const TGIFHeader& other);
    // Empties the header and takes the table as the global one.
    void CopyFrom(const TGIFColorMap& table);
    void Clear();
    // The packed field that the header is written with: global table flag,
    // sort flag and size, and the colour resolution of the widest table.
    uint8_t PreparedPacked() const;
    // Recomputes the packed field as it would be written.
    void PrepareHeader() { screen_.packed = PreparedPacked(); }

    // Writes the signature with the version the frames require, the screen
    // descriptor and the global table; "Unsupported GIF version" without frames.
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;

private:
    TLogicalScreenDescriptor screen_;
    TGIFGlobalColorMap globalColors_;
};

class TGIFTrailer final : public TGIFItem {
public:
    explicit TGIFTrailer(TGIFImage& owner) : TGIFItem(owner) {}
    void SaveToStream(TStream& stream) const override;
    // A byte other than the trailer warns; a stream that ends here is fine.
    void LoadFromStream(TStream& stream) override;
};

} // namespace vantile::GIFImage
