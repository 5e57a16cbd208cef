/*
 * Gives graphics their default behaviour: saving is refused, raster conversion goes through a
 * canvas, and file access wraps the stream methods.
 */
#include "image/Graphic.h"

#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace vantile {

void TGraphic::SaveToStream(TStream&) const {
    throw EInvalidGraphicOperation("Ce type d'image ne peut pas être enregistré");
}

void TGraphic::AssignTo(TBitmap& target) const {
    // Drawn aside and moved in last, so target stays unchanged if drawing throws.
    TBitmap drawn;
    drawn.SetSize(Width(), Height());
    if (!drawn.Empty())
        drawn.Canvas().Draw(0, 0, *this);
    target = std::move(drawn);
}

void TGraphic::LoadFromFile(const std::filesystem::path& path) {
    TFileStream file(path, FileMode::OpenRead);
    LoadFromNamedStream(file, path);
}

void TGraphic::SaveToFile(const std::filesystem::path& path) const {
    TFileStream file(path, FileMode::Create);
    SaveToStream(file);
    file.Close();
}

} // namespace vantile
