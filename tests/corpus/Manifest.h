// The corpus manifest: one row per sample file, read from MANIFEST.tsv.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantile::corpus {

struct ManifestRow {
    std::string path; // relative to the corpus folder
    std::string format;
    std::string variant;
    int width = -1; // -1 where the manifest has "-"
    int height = -1;
    std::string reference; // empty where the manifest has "-"
    std::string referenceDecoder;
    std::string expected; // "ok", "bad" or "unsupported"
    std::string notes;    // empty where the manifest has "-"
};

// Reads the tab-separated manifest, finding the columns by the names of its
// header line. Throws std::runtime_error when the file or a column is missing.
std::vector<ManifestRow> ReadManifest(const std::filesystem::path& file);

} // namespace vantile::corpus
