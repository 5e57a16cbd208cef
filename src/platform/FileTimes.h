// File dates.
#pragma once

#include <filesystem>

namespace vantile {

// Gives the file to the modification time of the file from, to the nanosecond
// where the file systems keep that much; symbolic links are followed. Raises
// EFileError naming the file that failed and the cause.
void CopyModificationTime(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace vantile
