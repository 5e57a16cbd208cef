// Writing a file so that it is either whole under its name or not there at
// all, and a file it replaces stays as it was until the new one is complete.
#pragma once

#include "platform/Stream.h"

#include <filesystem>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace vantile {

// The system calls of the write path. Tests put failing ones in their place
// to make each step fail in turn; the program uses the real ones.
struct FileSystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*rename)(const char* from, const char* to);
};
const FileSystemCalls& RealFileSystemCalls();
// The calls the write path makes now (the real ones unless a test set others).
FileSystemCalls& WritePathCalls();

// A buffered stream over an open file descriptor it does not own. A failed
// write keeps its errno (Error()) so the caller can say why.
class TDescriptorStream : public TStream {
public:
    explicit TDescriptorStream(int fd);

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;
    // Hands the buffered bytes to the system; false (and Error() set) on failure.
    bool Flush();
    // The errno of the first failure, 0 while there was none.
    int Error() const { return error_; }

private:
    bool WriteOut(const uint8_t* data, size_t count);

    int fd_;
    std::vector<uint8_t> pending_;
    int64_t pendingStart_ = 0; // file offset of pending_[0]
    int error_ = 0;
};

// Runs write on a stream over a temporary file in fileName's folder and puts
// the result under fileName once complete and flushed to disk. The temporary
// file has no name where the filesystem allows it, so nothing is left behind
// even when the process is killed; elsewhere it has a hidden name, removed on
// every exit path and on a second stop signal. A replaced file's permission
// bits (and owner and group where the process may set them) pass to the new
// one; a symbolic link keeps pointing at its target, which is replaced.
// Failures of the system name fileName and the cause; other exceptions from
// write pass through unchanged.
void WriteFileSafely(const std::filesystem::path& fileName,
                     const std::function<void(TStream&)>& write);

// The hidden temporary name beside target: within the 255-byte limit of a
// name whatever target's length, unique per process and call.
std::filesystem::path HiddenTemporaryName(const std::filesystem::path& target);

} // namespace vantile
