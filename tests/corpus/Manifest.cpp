/*
 * Parses a tab-separated table into rows. The header line is split first and each column name is
 * mapped to its position, so the columns may stand in any order; later non-empty lines are split
 * by the same function and read through those positions. A failure leaves by exception, so a
 * caller gets all the rows or none.
 */
#include "Manifest.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace vantile::corpus {

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    // std::getline yields no field after a closing tab: "a", tab, "b", tab gives two from the
    // loop, and this adds the empty third.
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

std::string Optional(const std::string& value) {
    return value == "-" ? std::string() : value;
}

int Dimension(const std::string& value) {
    return value == "-" ? -1 : std::stoi(value);
}

} // namespace

std::vector<ManifestRow> ReadManifest(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot open " + file.string());
    std::string line;
    std::getline(in, line);
    std::map<std::string, size_t> columns;
    const std::vector<std::string> names = SplitTabs(line);
    for (size_t i = 0; i < names.size(); ++i)
        columns[names[i]] = i;
    const auto column = [&](const char* name) {
        const auto found = columns.find(name);
        if (found == columns.end())
            throw std::runtime_error(file.string() + ": no column " + name);
        return found->second;
    };
    // Looked up before the first row is read, so a missing column is reported even for a table
    // without rows.
    const size_t path = column("path"), format = column("format"), variant = column("variant"),
                 width = column("width"), height = column("height"),
                 reference = column("reference"), decoder = column("reference_decoder"),
                 expected = column("expected"), notes = column("notes");

    std::vector<ManifestRow> rows;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::vector<std::string> f = SplitTabs(line);
        // Keeps the indexing below in range, since each column position is less than names.size().
        if (f.size() != names.size())
            throw std::runtime_error(file.string() + ":" + std::to_string(lineNumber) + ": " +
                                     std::to_string(f.size()) + " fields, expected " +
                                     std::to_string(names.size()));
        rows.push_back(ManifestRow{f[path], f[format], f[variant], Dimension(f[width]),
                                   Dimension(f[height]), Optional(f[reference]), f[decoder],
                                   f[expected], Optional(f[notes])});
    }
    return rows;
}

} // namespace vantile::corpus
