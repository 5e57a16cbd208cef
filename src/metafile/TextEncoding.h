// Text of the byte-string records, decoded by the font's character set.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vantile::metafile {

// Windows-1252 for the Western character sets, the Symbol font's own encoding
// for a Symbol face, Latin-1 bytes otherwise.
std::u16string DecodeAnsiText(std::span<const uint8_t> bytes, uint8_t charset,
                              const std::u16string& face);

std::u16string DecodeUtf16Le(std::span<const uint8_t> bytes);

// Whether the face is the Symbol font, whose characters are not Unicode's.
bool IsSymbolFace(const std::u16string& face);
// The face text is drawn with. The faces metafiles name most map to the
// metric-compatible Liberation faces the program installs with, so text takes
// the same room on every machine whatever other fonts are there; an empty face
// is the default Arial. Other faces are asked for by their own name.
std::u16string SubstituteFace(const std::u16string& face);

// Unicode text written for the Symbol font, whose characters sit at U+F020 to
// U+F0FF, as the real characters.
std::u16string MapSymbolPrivateUse(std::u16string text);

} // namespace vantile::metafile
