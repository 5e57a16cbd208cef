// Loading a file for conversion or the preview turned upright, and its
// description with the upright size.
#pragma once

#include "convert/Settings.h"
#include "image/MetadataBlocks.h"
#include "image/Picture.h"
#include "photo/Orientation.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vantile {

enum class TJPEGScale;

// Loads the file like LoadSourceImage with the metadata it carries, applies its
// colour profile as ManageSourceColors says, then, when settings.AutoOrient is
// on, turns the raster image upright from the orientation a JPEG file's EXIF
// block or a TIFF file's orientation tag gives.
// What the loaded picture is for. Display: the whole picture as stored.
// Conversion: a JPEG may decode smaller (settings.ShrinkOnLoad). ConversionOnly:
// nothing shows the picture, so a JPEG that needs neither turning nor a colour
// conversion is left undecoded (the graphic a TJPEGImage) for ConvertImageTo
// to decode straight into the size step; any other comes as a raster image.
enum class SourceUse { Display, Conversion, ConversionOnly };

// A source file as the conversion's first steps leave it: opened once, its
// metadata and orientation read from the same bytes, its pixels decoded (or,
// for SourceUse::ConversionOnly, a JPEG left to decode straight into the size
// step) and their colours managed, in the orientation they are stored in.
struct SourceRead {
    TPicture picture;
    std::shared_ptr<TPhotoMetadata> metadata;         // moved into the picture once read
    TOrientation orientation = TOrientation::Upright; // turns the pixels upright
};
SourceRead ReadSource(const std::filesystem::path& path, const ConversionSettings& settings,
                      SourceUse use);

void LoadUprightSource(const std::filesystem::path& path, TPicture& picture,
                       const ConversionSettings& settings, SourceUse use = SourceUse::Display);

// The scale a JPEG stored as storedWidth x storedHeight decodes at when
// settings.ShrinkOnLoad is on: the smallest of 1/2, 1/4 and 1/8 whose picture,
// turned upright (swapSides), still has at least the width and the height of
// the size step's result; full size when none does or nothing is resized.
TJPEGScale ShrinkOnLoadScale(const ConversionSettings& settings, int storedWidth, int storedHeight,
                             bool swapSides);
// The same for a geometry already decided, its size step working on the picture as stored.
TJPEGScale DecodeScale(const ConversionSettings& settings, const ConversionGeometry& geometry,
                       int storedWidth, int storedHeight);

// The header probes' description of the file (DescribeImageFile); with
// autoOrient, a picture stored on its side is described with its upright size,
// which the process-wide image-info record then holds too.
std::string DescribeUprightFile(const std::filesystem::path& path, bool autoOrient);

} // namespace vantile
