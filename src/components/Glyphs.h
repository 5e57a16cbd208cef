// The program's own small pictures for buttons, folders and volume kinds,
// drawn rather than loaded so they stay sharp on high-density screens.
#pragma once

#include "components/Volumes.h"

#include <QIcon>

namespace vantile {

enum class Glyph {
    Floppy, // removable media
    Hard,
    Network,
    CdRom,
    Ram,
    OpenFolder,
    ClosedFolder,
    SelectAll,
    Destination,
    Run,
    Ok,
    Cancel,
    Restore,
    NewFolder,
    Application
};

QIcon GlyphIcon(Glyph glyph);
Glyph DriveGlyph(DriveKind kind);

} // namespace vantile
