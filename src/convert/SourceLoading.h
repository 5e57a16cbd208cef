// Loading one file into the preview picture, and fitting it into the preview panel.
#pragma once

#include "platform/Stream.h"

#include <filesystem>

namespace vantile {

class TPicture;

// Loads the file so that preview holds a raster image whatever the format; an
// image without a single pixel fails ("L'image ne contient aucun pixel").
// On failure preview keeps what it held. True when the pixels were made from
// the inks of a CMYK JPEG, whose own profile (through which the inks become
// colours when colorManagement is on) then no longer describes them.
bool LoadSourceImage(const std::filesystem::path& path, TPicture& preview,
                     bool colorManagement = true);

// The same over the file already open in file (at its start), named path.
bool LoadSourceImage(TStream& file, const std::filesystem::path& path, TPicture& preview,
                     bool colorManagement = true);

// The source file checked (CheckSourceFile) and open for reading: the one
// opening a conversion makes of it.
TFileStream OpenSourceFile(const std::filesystem::path& path);

// Refuses a source that cannot be read, naming it as given and the cause: not
// found, a folder, permission denied, an empty file.
void CheckSourceFile(const std::filesystem::path& path);

// The dedicated load paths of ".GIF" (the first frame) and ".JPG" files.
void LoadGifSource(TStream& file, TPicture& preview);
bool LoadJpegSource(TStream& file, TPicture& preview, bool colorManagement = true);

struct PreviewPlacement {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const PreviewPlacement&, const PreviewPlacement&) = default;
};

// Where the preview control goes in a panel of panelWidth x panelHeight for an
// image of imageWidth x imageHeight: shrunk (never enlarged) so that both sides
// fit the panel, then centred.
PreviewPlacement FitPreview(int imageWidth, int imageHeight, int panelWidth, int panelHeight);

} // namespace vantile
