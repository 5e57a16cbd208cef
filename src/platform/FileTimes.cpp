/*
 * Copies a file's modification time to another file: stat reads it, utimensat sets it, and a
 * failure of either goes through Fail.
 */
#include "platform/FileTimes.h"

#include "platform/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantile {

namespace {

// The pattern must hold two %s, the file and then the cause. The caller passes errno by value, so
// building the message cannot change it.
[[noreturn]] void Fail(const char* pattern, const std::filesystem::path& file, int error) {
    throw EFileError(FormatMessage(pattern, file.c_str(), SystemErrorCause(error).c_str()));
}

} // namespace

void CopyModificationTime(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat source {};
    if (stat(from.c_str(), &source) != 0)
        Fail("Impossible de lire la date de modification de %s : %s", from, errno);
    // The access time is left as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    if (utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
        Fail("Impossible de reporter la date de modification sur %s : %s", to, errno);
}

} // namespace vantile
