// Windows metafiles (WMF, placeable or plain, and EMF): reading and checking a
// file, its natural size, and playing its records onto a TMetafilePainter.
#pragma once

#include "metafile/MetafilePainter.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantile::metafile {

// The message of a file that is not a metafile this player can read.
inline constexpr const char* kInvalidMetafile = "Métafichier incorrect";

struct TMetafileInfo {
    TMetafileKind kind = TMetafileKind::Wmf;
    bool placeable = false;   // WMF with the bounds-and-units header in front
    size_t recordsStart = 0;  // offset of the first record
    size_t recordsEnd = 0;    // offset just past the last record
    uint32_t objectSlots = 0; // size of the object table the header asks for
    // The picture's extent: WMF logical units (placeable bounds or the window
    // of a plain file); EMF reference-device pixels (the frame).
    TRectF bounds;
    // WMF: logical units per inch; EMF: reference-device pixels per inch across.
    double unitsPerInch = 96;
    double deviceAspect = 1;   // EMF: the reference device's pixels down per pixel across, per mm
    int width = 0, height = 0; // natural size in pixels at 96 dots per inch
};

// A metafile read into memory and checked: header, record chain and every
// record's own fields. Copies share the bytes.
class TMetafileData {
public:
    TMetafileData() = default;
    // Raises EInvalidGraphic(kInvalidMetafile) for anything it cannot read.
    // The measure sizes the text of a plain WMF whose extent is what it draws.
    static TMetafileData Read(std::vector<uint8_t> bytes,
                              const TTextMeasure& measure = EstimatedTextMeasure());

    const TMetafileInfo& Info() const { return info_; }
    std::span<const uint8_t> Bytes() const;
    bool Empty() const { return bytes_ == nullptr; }

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    TMetafileInfo info_;
};

// Plays every record, scaling the picture's extent onto dest (destination
// pixels). A damaged record raises EBadRecord when strict, otherwise it is left
// out and playing goes on.
void PlayMetafile(const TMetafileData& metafile, TMetafilePainter& painter, const TRectF& dest,
                  bool strict = false);

// The header alone, without the record check (the first step of Read).
TMetafileInfo ReadMetafileHeader(std::span<const uint8_t> bytes);

} // namespace vantile::metafile
