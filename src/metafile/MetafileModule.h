// Start-up of the metafile module for the front ends: the registry filled in
// the program's order with this module's metafile and icon kinds.
#pragma once

namespace vantile::metafile {

// Fills the process-wide registry once (later calls, and the engine's own
// registration, then do nothing) and makes sure text can be drawn: a front end
// that owns a QGuiApplication or QApplication creates it before calling this;
// otherwise an offscreen QGuiApplication is made here, in the calling thread.
void RegisterAllFormats();

// Creates the offscreen QGuiApplication that fonts need when the process has
// no Qt application yet; does nothing otherwise. Safe to call from any thread,
// best called first from the main one.
void EnsureGuiApplication();

} // namespace vantile::metafile
