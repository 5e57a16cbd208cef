#include "image/Graphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"

namespace vantile {

void TGraphic::SaveToStream(TStream&) const {
    throw EInvalidGraphicOperation("Ce type d'image ne peut pas être enregistré");
}

void TGraphic::LoadFromFile(const std::filesystem::path& path) {
    TFileStream file(path, FileMode::OpenRead);
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::filesystem::path& path) const {
    TFileStream file(path, FileMode::Create);
    SaveToStream(file);
    file.Close();
}

} // namespace vantile
