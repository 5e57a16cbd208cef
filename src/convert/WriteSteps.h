// The write steps of the output formats, and the safe way every one of them
// reaches the disk.
#pragma once

#include "convert/Settings.h"

#include <filesystem>
#include <functional>

namespace vantile {

// Each step writes the working image into out, the file that becomes
// fileName once complete; fileName only names the file in messages.

// Saves the working raster image as a BMP file.
void WriteBmpStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);

// The other formats' write steps.
void WriteJpegStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                   const ConversionSettings& settings, Prompts& prompts);
void WriteGifStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);
void WriteTgaStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);
void WriteTgaRleStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                     const ConversionSettings& settings, Prompts& prompts);
void WriteTiffStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                   const ConversionSettings& settings, Prompts& prompts);
// Reduces to 256 colours again and writes one 8-bit plane (or three for 24 bits).
void WritePcxStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);

// PNG at the settings' deflate level: indexed after the 256-colour reduction
// (its transparent entry marked transparent), RGBA for an image with opacity.
void WritePngStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                  const ConversionSettings& settings, Prompts& prompts);
// WebP, lossy at the settings' quality or lossless, opacity kept.
void WriteWebpStep(TPicture& working, TStream& out, const std::filesystem::path& fileName,
                   const ConversionSettings& settings, Prompts& prompts);

// Runs write on a temporary file in the destination folder and puts it under
// fileName only once it is complete and on disk (see WriteFileSafely). A
// failure leaves any file already under fileName untouched and no temporary
// file behind; the messages name fileName and the cause.
void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(TStream&)>& write);

} // namespace vantile
