// The header probes: the size and colour depth of an image file, read from its
// header alone, chosen by the file's extension.
#pragma once

#include "formats/shared/Probes.h"
#include "info/InfoImage.h"

#include <filesystem>
#include <string_view>

namespace vantile {
class TStream;
}

namespace vantile::LireEntete1 {

// Probes the file by its extension (compared without regard to case). For an
// extension that has a probe the record is filled: format name, size, depth
// code and texts, and 0 x 0 with "0 pixels" when the header is not understood.
// Returns true when the file could be described: a known depth and a size
// above 0 x 0. A metafile has no depth: it is described by the natural size
// that the format registry's kind for its extension gives once it has read the
// file. Any other extension returns false and leaves the record alone.
//
// A file that cannot be opened, is too short or does not match its format
// simply gives false. Errors that do reach the caller: libjpeg's for a ".JPG"
// it rejects (EJPEG), EConvertError for a portable map whose kind is not a
// digit, and ERangeError for a TIFF or Photoshop size of 2^31 or more.
bool ProbeImageHeader(const std::filesystem::path& file, TInfoImage& info);

// The same over bytes already open, for the extension given with its dot
// (".tga"); the stream is read from its start.
bool ProbeImageHeader(TStream& stream, std::string_view extension, TInfoImage& info);

// True when the extension (with its dot) has a probe.
bool HasHeaderProbe(std::string_view extension);

} // namespace vantile::LireEntete1
