/*
 * Gathers the rows defined in the format folders and derives the program's lists and lookups from
 * them. FormatTable fixes the order in which formats are visited, so where a lookup could match
 * two formats, the earlier row wins. ExtensionsBy flattens the rows and sorts their extensions by
 * one of two ranks, for registration or for the mask. The output table, the mask and the filter
 * lines are built on first use and then shared for the rest of the run.
 */
#include "formats/FormatTable.h"

#include "formats/autodesk/AutodeskFormat.h"
#include "formats/bmp/BmpFormat.h"
#include "formats/cut/CutFormat.h"
#include "formats/gif/GifFormat.h"
#include "formats/heif/HeifFormat.h"
#include "formats/ico/IcoFormat.h"
#include "formats/jpeg/JpegFormat.h"
#include "formats/jxl/JxlFormat.h"
#include "formats/pcd/PcdFormat.h"
#include "formats/pcx/PcxFormat.h"
#include "formats/png/PngFormat.h"
#include "formats/pnm/PnmFormat.h"
#include "formats/psd/PsdFormat.h"
#include "formats/rla/RlaFormat.h"
#include "formats/sgi/SgiFormat.h"
#include "formats/targa/TargaFormat.h"
#include "formats/tiff/TiffFormat.h"
#include "formats/webp/WebpFormat.h"
#include "formats/wmf/MetafileFormats.h"
#include "image/Registry.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace vantile {

namespace {

// The filter of the first three formats, offered on its own after all images.
constexpr const char* kFilterBmpJpegGif = "IMAGES BMP JPEG GIF|*.bmp;*.jpg;*.jpeg;*.gif";

struct PlacedExtension {
    const FileFormat* format;
    const FormatExtension* extension;
};

// Every registered extension with its format, in the order of the place given.
std::vector<PlacedExtension> ExtensionsBy(int FormatExtension::*place) {
    std::vector<PlacedExtension> all;
    for (const FileFormat* format : FormatTable())
        for (const FormatExtension& extension : format->extensions)
            all.push_back({format, &extension});
    std::ranges::sort(all, {}, [&](const PlacedExtension& e) { return e.extension->*place; });
    return all;
}

} // namespace

std::span<const FileFormat* const> FormatTable() {
    // The array size has to match the number of rows: a missing entry would leave a null pointer,
    // which the loops over the table dereference.
    static const std::array<const FileFormat*, 20> table = {
        &WmfFormat(), &EmfFormat(),      &IcoFormat(),  &BmpFormat(),  &JpegFormat(),
        &GifFormat(), &TargaFormat(),    &TiffFormat(), &SgiFormat(),  &RlaFormat(),
        &PsdFormat(), &AutodeskFormat(), &PcxFormat(),  &PcdFormat(),  &CutFormat(),
        &PnmFormat(), &PngFormat(),      &WebpFormat(), &HeifFormat(), &JxlFormat(),
    };
    return table;
}

std::span<const OutputFormatRow> OutputFormatTable() {
    static const std::vector<OutputFormatRow> outputs = [] {
        std::vector<OutputFormatRow> rows;
        for (const FileFormat* format : FormatTable())
            rows.insert(rows.end(), format->outputs.begin(), format->outputs.end());
        // Sorting by enum value lets FormatRow use the value as an index. The loop below checks
        // this: two Bmp rows would put value 0 at index 1 and throw.
        std::ranges::sort(rows, {},
                          [](const OutputFormatRow& r) { return static_cast<int>(r.format); });
        for (size_t i = 0; i < rows.size(); ++i)
            if (static_cast<size_t>(rows[i].format) != i)
                throw std::logic_error("the format table gives an output twice or leaves one out");
        return rows;
    }();
    return outputs;
}

// Does no range check, so the value must be one of the enumerators.
const OutputFormatRow& FormatRow(OutputFormat format) {
    return OutputFormatTable()[static_cast<size_t>(format)];
}

std::string ExtensionOf(OutputFormat format) {
    return FormatRow(format).extension;
}

// An inch is 0.0254 m, so 300 dpi gives 11811.02, rounded to 11811, and 96 dpi gives 3779.53,
// rounded to 3780.
int32_t PixelsPerMetre(int dpi) {
    return static_cast<int32_t>(std::lround(dpi / 0.0254));
}

void RegisterFormat(TFormatRegistry& registry, const FileFormat& format, const FormatKinds& kinds) {
    // A format that is only probed has no image kind to register.
    if (format.kind == nullptr)
        return;
    std::vector<const FormatExtension*> extensions;
    for (const FormatExtension& extension : format.extensions)
        extensions.push_back(&extension);
    std::ranges::sort(extensions, {}, &FormatExtension::registrationPlace);
    for (const FormatExtension* extension : extensions)
        registry.RegisterFormat(extension->extension, extension->description, *format.kind(kinds));
}

// Ranks interleave the formats, so calling RegisterFormat for each row would give another order:
// bmp (3), rle (12), pic (17), dib (22), cut (23), cel (24).
void RegisterFormats(TFormatRegistry& registry, const FormatKinds& kinds) {
    for (const PlacedExtension& e : ExtensionsBy(&FormatExtension::registrationPlace))
        if (e.format->kind != nullptr)
            registry.RegisterFormat(e.extension->extension, e.extension->description,
                                    *e.format->kind(kinds));
}

const std::string& AllImagesMask() {
    static const std::string mask = [] {
        std::string patterns;
        // Ranks 14, 15 and 16 give "*.dib;*.cut;*.cel".
        for (const PlacedExtension& e : ExtensionsBy(&FormatExtension::maskPlace)) {
            if (!patterns.empty())
                patterns += ';';
            patterns += "*.";
            patterns += e.extension->extension;
        }
        return patterns;
    }();
    return mask;
}

std::span<const std::string> FilterLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all{"TOUTES IMAGES|" + AllImagesMask(), kFilterBmpJpegGif};
        for (const FileFormat* format : FormatTable())
            all.insert(all.end(), format->filters.begin(), format->filters.end());
        return all;
    }();
    return lines;
}

LireEntete1::ProbeFunction ProbeFor(std::string_view extension) {
    // The empty test comes first because front() on an empty view is undefined.
    if (extension.empty() || extension.front() != '.')
        return nullptr;
    // ".BMP" becomes "bmp", matching the lower-case names in the rows.
    const std::string key = ToLowerAscii(extension.substr(1));
    for (const FileFormat* format : FormatTable())
        for (const char* probed : format->probed)
            if (key == probed)
                return format->probe;
    return nullptr;
}

TPhotoMetadata ReadPhotoMetadata(TStream& stream) {
    try {
        // Each sniff keeps the stream's position, so the next one, or readMetadata, starts from
        // the same place. The first match ends the search, even when that format has no metadata
        // reader.
        for (const FileFormat* format : FormatTable())
            if (format->sniff != nullptr && format->sniff(stream))
                return format->readMetadata != nullptr ? format->readMetadata(stream)
                                                       : TPhotoMetadata{};
    } catch (const Exception&) {
        // A file whose header cannot be read carries nothing worth keeping.
    }
    return {};
}

TPhotoMetadata ReadPhotoMetadata(const std::filesystem::path& file) {
    try {
        // Opening can throw too, which the inner overload's own handler would not cover.
        TFileStream stream(file, FileMode::OpenRead);
        return ReadPhotoMetadata(stream);
    } catch (const Exception&) {
        return {};
    }
}

} // namespace vantile
