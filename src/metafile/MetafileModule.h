// Start-up of the metafile module for the front ends: its metafile and icon
// kinds, passed to the engine's one registration, RegisterAllFormats.
#pragma once

#include "image/FormatKinds.h"

namespace vantile::metafile {

// This module's kinds, after making sure text can be drawn: a front end that
// owns a QGuiApplication or QApplication creates it before calling this;
// otherwise an offscreen QGuiApplication is made here, in the calling thread.
FormatKinds ModuleKinds();

// Creates the offscreen QGuiApplication that fonts need when the process has
// no Qt application yet; does nothing otherwise. Safe to call from any thread,
// best called first from the main one.
void EnsureGuiApplication();

} // namespace vantile::metafile
