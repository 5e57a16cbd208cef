// The picture container: holds at most one graphic of any kind and loads files
// through the format registry.
#pragma once

#include "image/Graphic.h"

#include <filesystem>
#include <memory>

namespace vantile {

class TBitmap;
class TFormatRegistry;
struct TPhotoMetadata;

class TPicture {
public:
    TPicture() = default;

    TGraphic* Graphic() { return graphic_.get(); }
    const TGraphic* Graphic() const { return graphic_.get(); }
    // Holds a copy of graphic in place of the current one; null empties.
    void SetGraphic(const TGraphic* graphic);
    // Takes ownership of graphic.
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }
    void Assign(const TPicture* other) { SetGraphic(other ? other->Graphic() : nullptr); }

    // The held raster image; any other kind is discarded for a new empty raster image.
    TBitmap& Bitmap();

    int Width() const;
    int Height() const;

    // What the source file carried beside its pixels (EXIF, XMP, IPTC, its
    // colour profile), for the outputs that keep it; null when nothing was read.
    const std::shared_ptr<const TPhotoMetadata>& Metadata() const { return metadata_; }
    void SetMetadata(std::shared_ptr<const TPhotoMetadata> metadata) {
        metadata_ = std::move(metadata);
    }

    // Finds the registered kind of the file's extension, loads the file into a
    // new graphic of that kind, and only then holds it (without metadata).
    void LoadFromFile(const std::filesystem::path& path);
    void LoadFromFile(const std::filesystem::path& path, const TFormatRegistry& registry);
    // The file open in stream, its kind chosen by the extension of its name.
    void LoadFromStream(TStream& stream, const std::filesystem::path& name);

private:
    std::unique_ptr<TGraphic> graphic_;
    std::shared_ptr<const TPhotoMetadata> metadata_;
};

// The extension of a file name from its last dot, without the dot ("" when none).
std::string FileExtension(const std::filesystem::path& path);

} // namespace vantile
