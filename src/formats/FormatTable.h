// The format table: one row per file format, holding everything the program
// knows of it. The registry's entries, the file lists' mask and filter lines,
// the header probes, the metadata reader and the output table are all read
// from it, so adding a format is one folder under formats/ and one row here.
#pragma once

#include "formats/shared/Probes.h"
#include "image/FormatKinds.h"
#include "image/MetadataBlocks.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantile {

class Prompts;
class TFormatRegistry;
class TPicture;
class TStream;
struct TGraphicClass;

// One extension a format is read under, with its place in the two lists that
// keep an order of their own.
struct FormatExtension {
    const char* extension;   // lower case, without its dot
    const char* description; // the registry's description
    int registrationPlace;   // rank among the start-up registrations
    int maskPlace;           // rank in the file list's mask
};

// The output formats, in the order of their radio items.
enum class OutputFormat { Bmp, Jpeg, Gif, Tga, TgaRle, Tif, Pcx, Png, Webp, Avif, Heic, Jxl };

// What a write step is given beside the picture: the output's options, taken
// from the settings, and what it may embed.
struct WriteOptions {
    int quality = 100;     // 1 to 100, for the outputs that have a quality
    bool lossless = false; // for the outputs that have a lossless mode
    int level = 6;         // the deflate level, 0 to 9, for the outputs that have one
    // How hard the encoder works, 0 (fastest) to 9 (smallest), for the
    // outputs that have such a choice; -1 for each encoder's own default.
    int effort = -1;
    // The resolution in dots per inch, for the outputs that keep one; 0
    // writes what the format writes by default.
    int dpi = 0;
    // JPEG: progressive scans, optimised Huffman tables, the chroma's sampling
    // (420, 422 or 444).
    bool progressive = false;
    bool optimize = false;
    int subsampling = 420;
    // The ICC profile of the pixels as they are, to embed; empty when they
    // were converted to sRGB or the source had none.
    std::span<const uint8_t> profile;
    // The source's metadata blocks, already rewritten for the output; null for none.
    const TPhotoMetadata* metadata = nullptr;
    // Names the file in messages: the name it will have once complete.
    std::filesystem::path fileName;
    Prompts* prompts = nullptr;
};

// A resolution in dots per inch as the whole pixels per metre that BMP and
// PNG headers state.
int32_t PixelsPerMetre(int dpi);

// Writes the working image into out.
using WriteStep = void (*)(TPicture& working, TStream& out, const WriteOptions& options);

// One output a format can be written as, with what the file keeps.
struct OutputFormatRow {
    OutputFormat format;
    const char* name;    // the command line's name of the format
    const char* page;    // the format page that holds the radio item
    const char* caption; // the radio item's caption
    const char* extension;
    bool colorStep;      // reduce to 256 colours first when asked
    bool carriesProfile; // the file can embed an ICC profile
    WriteStep write;
    // The write step embeds the metadata the output keeps (KeptMetadata).
    bool keepsMetadata = false;
    // The file keeps the opacity of a source that has some; the others show
    // such a source composited over white.
    bool keepsAlpha = false;
    // Options the output takes: a quality (with its default), a lossless
    // mode, a deflate level.
    int defaultQuality = 0; // 0: no quality
    bool hasLossless = false;
    bool hasLevel = false;
    // The file keeps one palette entry for the fully transparent pixels of a
    // source with opacity (shown over the background otherwise): such a
    // source is always reduced to 256 colours first, which gives it that entry.
    bool keepsTransparentEntry = false;
};

// A row of the format table.
struct FileFormat {
    const char* id = ""; // lower case, for messages and tests
    std::span<const FormatExtension> extensions = {};
    // The extensions (lower case, without the dot) whose files the header
    // probe describes; a format may be probed without being read.
    std::span<const char* const> probed = {};
    // The file dialog's filter lines of the format, "description|mask".
    std::span<const char* const> filters = {};
    // The image kind its files load as; null for a format only probed.
    const TGraphicClass* (*kind)(const FormatKinds& kinds) = nullptr;
    // Whether the stream starts a file of the format, position kept; null
    // when the format is not recognised by content.
    bool (*sniff)(TStream& stream) = nullptr;
    LireEntete1::ProbeFunction probe = nullptr;
    // The metadata blocks of a file the sniff recognised, read from the
    // stream's position; null when the format carries none.
    TPhotoMetadata (*readMetadata)(TStream& stream) = nullptr;
    std::span<const OutputFormatRow> outputs = {};
};

// Every format, in a fixed order.
std::span<const FileFormat* const> FormatTable();

// The outputs of every format, in the order of OutputFormat.
std::span<const OutputFormatRow> OutputFormatTable();
const OutputFormatRow& FormatRow(OutputFormat format);
std::string ExtensionOf(OutputFormat format);

// Registers every extension of the table in its start-up place, metafiles and
// icons as the kinds given.
void RegisterFormats(TFormatRegistry& registry, const FormatKinds& kinds);
// Registers one format's extensions, in their start-up order.
void RegisterFormat(TFormatRegistry& registry, const FileFormat& format,
                    const FormatKinds& kinds = EngineKinds());

// The file list's mask: "*.<extension>" for every registered extension, in
// the mask's order, separated by ';'.
const std::string& AllImagesMask();
// The filter combo box's lines, "description|mask": all images, BMP JPEG GIF,
// then each format's own.
std::span<const std::string> FilterLines();

// The header probe chosen by the extension (with its dot, any case); null
// when no format probes it.
LireEntete1::ProbeFunction ProbeFor(std::string_view extension);

// The metadata of the file, its format recognised by content; empty for the
// formats that carry none and whenever the file cannot be read.
TPhotoMetadata ReadPhotoMetadata(const std::filesystem::path& file);
TPhotoMetadata ReadPhotoMetadata(TStream& stream);

} // namespace vantile
