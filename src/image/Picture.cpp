/*
 * Holds one graphic and replaces it from files or streams, choosing the kind to create by looking
 * up the name's extension in a format registry.
 */
#include "image/Picture.h"

#include "image/Bitmap.h"
#include "image/Registry.h"
#include "platform/Errors.h"

namespace vantile {

// Only the last path component is searched, so dots in folder names do not count:
// "a.b/photo.tar.gz" gives "gz", and a trailing dot gives an empty string.
std::string FileExtension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    // The clone is made before the old graphic is released, so passing the held graphic itself
    // works.
    graphic_ = graphic ? graphic->Clone() : nullptr;
}

TBitmap& TPicture::Bitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get()))
        return *bitmap;
    auto fresh = std::make_unique<TBitmap>();
    // Moving the unique_ptr leaves the object where it is, so this reference stays valid until the
    // graphic is replaced.
    TBitmap& result = *fresh;
    graphic_ = std::move(fresh);
    return result;
}

int TPicture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}
int TPicture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}

void TPicture::LoadFromFile(const std::filesystem::path& path) {
    LoadFromFile(path, FormatRegistry());
}

void TPicture::LoadFromFile(const std::filesystem::path& path, const TFormatRegistry& registry) {
    const std::string extension = FileExtension(path);
    const TGraphicClass* kind = registry.FindFormat(extension);
    if (kind == nullptr)
        throw EInvalidGraphic(FormatMessage(msg::UnknownExtension, extension.c_str()));
    std::unique_ptr<TGraphic> graphic = kind->create();
    graphic->LoadFromFile(path);
    // Reached only after a successful load; an exception before this keeps both the old graphic
    // and its metadata.
    graphic_ = std::move(graphic);
    metadata_.reset();
}

void TPicture::LoadFromStream(TStream& stream, const std::filesystem::path& name) {
    const std::string extension = FileExtension(name);
    const TGraphicClass* kind = FormatRegistry().FindFormat(extension);
    if (kind == nullptr)
        throw EInvalidGraphic(FormatMessage(msg::UnknownExtension, extension.c_str()));
    std::unique_ptr<TGraphic> graphic = kind->create();
    graphic->LoadFromNamedStream(stream, name);
    graphic_ = std::move(graphic);
    metadata_.reset();
}

} // namespace vantile
