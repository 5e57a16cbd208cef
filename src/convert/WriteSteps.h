// The write steps of the output formats, and the safe way every one of them
// reaches the disk.
#pragma once

#include "convert/Settings.h"

#include <filesystem>
#include <functional>

namespace vantile {

// Saves the working raster image as a BMP file.
void WriteBmpStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);

// The other formats' write steps.
void WriteJpegStep(TPicture& working, const std::filesystem::path& fileName,
                   const ConversionSettings& settings, Prompts& prompts);
void WriteGifStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);
void WriteTgaStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);
void WriteTgaRleStep(TPicture& working, const std::filesystem::path& fileName,
                     const ConversionSettings& settings, Prompts& prompts);
void WriteTiffStep(TPicture& working, const std::filesystem::path& fileName,
                   const ConversionSettings& settings, Prompts& prompts);
// Reduces to 256 colours again and writes one 8-bit plane (or three for 24 bits).
void WritePcxStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);

// Runs write with a temporary name in the destination folder and renames the
// result over fileName only once it is complete. A failure removes the
// temporary file and leaves any file already under fileName untouched.
void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(const std::filesystem::path&)>& write);

} // namespace vantile
