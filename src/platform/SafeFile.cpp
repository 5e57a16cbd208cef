#include "platform/SafeFile.h"

#include "platform/Errors.h"
#include "platform/Interrupt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantile {

namespace {

int RealOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

const FileSystemCalls realCalls{RealOpen, ::write, ::fsync, ::fchmod, ::fchown, ::linkat, ::rename};
FileSystemCalls currentCalls = realCalls;

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kNameMax = 255;
constexpr int kMaxLinkHops = 40;

[[noreturn]] void FailToCreate(const std::filesystem::path& fileName, int error) {
    throw EFCreateError(FormatMessage(msg::CannotCreateFileBecause, fileName.c_str(),
                                      SystemErrorCause(error).c_str()));
}

[[noreturn]] void FailToWrite(const std::filesystem::path& fileName, int error) {
    throw EWriteError(FormatMessage(msg::CannotWriteFileBecause, fileName.c_str(),
                                    SystemErrorCause(error).c_str()));
}

class Descriptor {
public:
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

// A hidden temporary name of ours: unlinked when it goes out of scope unless
// it was renamed, and known to the stop signal meanwhile.
class HiddenName {
public:
    HiddenName() = default;
    HiddenName(const HiddenName&) = delete;
    HiddenName& operator=(const HiddenName&) = delete;
    ~HiddenName() {
        if (created_)
            ::unlink(path_.c_str());
        ReleaseTemporaryName(slot_);
    }
    // Chooses the name and registers it before it exists on disk, so a
    // signal right after its creation still finds it.
    void Choose(const std::filesystem::path& target) {
        path_ = HiddenTemporaryName(target);
        slot_ = RegisterTemporaryName(path_.c_str());
    }
    void Created() { created_ = true; }
    // The name is no longer ours (renamed, or never made): forget it.
    void Gone() {
        created_ = false;
        ReleaseTemporaryName(slot_);
        slot_ = -1;
    }
    const char* c_str() const { return path_.c_str(); }

private:
    std::filesystem::path path_;
    int slot_ = -1;
    bool created_ = false;
};

// fileName, or the file its chain of symbolic links ends at (which need not
// exist yet). A relative link target is relative to the link's folder.
std::filesystem::path FollowLinks(const std::filesystem::path& fileName) {
    std::filesystem::path path = fileName;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    FailToCreate(fileName, ELOOP);
}

// The replaced file's owner and group where the process may set them (a
// user may still give the group), then its permission bits.
void KeepOwnerAndMode(const FileSystemCalls& calls, int fd, const struct stat& old,
                      const std::filesystem::path& fileName) {
    struct stat now;
    if (::fstat(fd, &now) != 0)
        FailToWrite(fileName, errno);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        calls.fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            FailToWrite(fileName, errno);
        if (now.st_gid != old.st_gid && calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 &&
            errno != EPERM)
            FailToWrite(fileName, errno);
    }
    if (calls.fchmod(fd, old.st_mode & 07777) != 0)
        FailToWrite(fileName, errno);
}

// Gives the unnamed file the name to; 0 or the errno of the failure.
int LinkUnnamed(const FileSystemCalls& calls, int fd, const char* to) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (calls.linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    int error = errno;
    // Without /proc, linking the descriptor itself needs a privilege the
    // process may have.
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        if (calls.linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
            return 0;
        error = errno;
    }
    return error;
}

void RenameIntoPlace(const FileSystemCalls& calls, HiddenName& hidden,
                     const std::filesystem::path& target, const std::filesystem::path& fileName) {
    if (calls.rename(hidden.c_str(), target.c_str()) != 0)
        FailToWrite(fileName, errno);
    hidden.Gone();
}

} // namespace

const FileSystemCalls& RealFileSystemCalls() {
    return realCalls;
}

FileSystemCalls& WritePathCalls() {
    return currentCalls;
}

// --- descriptor stream ---

TDescriptorStream::TDescriptorStream(int fd) : fd_(fd) {
    pending_.reserve(kBufferSize);
    pendingStart_ = std::max<int64_t>(0, ::lseek(fd, 0, SEEK_CUR));
}

bool TDescriptorStream::WriteOut(const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = WritePathCalls().write(fd_, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool TDescriptorStream::Flush() {
    if (error_ != 0)
        return false;
    if (pending_.empty())
        return true;
    const bool written = WriteOut(pending_.data(), pending_.size());
    pendingStart_ += static_cast<int64_t>(pending_.size());
    pending_.clear();
    return written;
}

size_t TDescriptorStream::Write(const void* buffer, size_t count) {
    if (error_ != 0)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (pending_.size() + count > kBufferSize) {
        if (!Flush())
            return 0;
        if (count >= kBufferSize) {
            if (!WriteOut(bytes, count))
                return 0;
            pendingStart_ += static_cast<int64_t>(count);
            return count;
        }
    }
    pending_.insert(pending_.end(), bytes, bytes + count);
    return count;
}

size_t TDescriptorStream::Read(void* buffer, size_t count) {
    if (!Flush())
        return 0;
    const ssize_t n = ::read(fd_, buffer, count);
    if (n <= 0)
        return 0;
    pendingStart_ += n;
    return static_cast<size_t>(n);
}

int64_t TDescriptorStream::Seek(int64_t offset, SeekOrigin origin) {
    if (origin == SeekOrigin::Current && offset == 0)
        return pendingStart_ + static_cast<int64_t>(pending_.size());
    if (!Flush())
        throw EWriteError(msg::WriteError);
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    const off_t position = ::lseek(fd_, offset, whence);
    if (position < 0)
        throw EReadError(msg::ReadError);
    pendingStart_ = position;
    return position;
}

int64_t TDescriptorStream::Size() {
    struct stat status;
    const int64_t onDisk = ::fstat(fd_, &status) == 0 ? status.st_size : 0;
    return std::max(onDisk, pendingStart_ + static_cast<int64_t>(pending_.size()));
}

// --- the write path ---

std::filesystem::path HiddenTemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::string suffix(1, '.');
    suffix.append(std::to_string(::getpid()))
        .append(1, '-')
        .append(std::to_string(counter++))
        .append(".part");
    std::string base = target.filename().string();
    const size_t room = kNameMax - 1 - suffix.size();
    if (base.size() > room) {
        // Cut on a character boundary of UTF-8.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    return target.parent_path() / ("." + base + suffix);
}

void WriteFileSafely(const std::filesystem::path& fileName,
                     const std::function<void(TStream&)>& write) {
    const FileSystemCalls& calls = WritePathCalls();
    const std::filesystem::path target = FollowLinks(fileName);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    Descriptor file;
    HiddenName hidden;
    file.fd = calls.open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    const bool unnamed = file.fd >= 0;
    if (!unnamed) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            FailToCreate(fileName, errno);
        // This filesystem has no unnamed files: a hidden name it is.
        hidden.Choose(target);
        file.fd = calls.open(hidden.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (file.fd < 0) {
            const int error = errno;
            hidden.Gone();
            FailToCreate(fileName, error);
        }
        hidden.Created();
    }

    {
        TDescriptorStream stream(file.fd);
        try {
            write(stream);
        } catch (...) {
            if (stream.Error() != 0)
                FailToWrite(fileName, stream.Error());
            throw;
        }
        if (!stream.Flush())
            FailToWrite(fileName, stream.Error());
    }
    if (replacing)
        KeepOwnerAndMode(calls, file.fd, old, fileName);
    if (calls.fsync(file.fd) != 0)
        FailToWrite(fileName, errno);

    if (!unnamed) {
        RenameIntoPlace(calls, hidden, target, fileName);
        return;
    }
    if (!replacing) {
        const int error = LinkUnnamed(calls, file.fd, target.c_str());
        if (error == 0)
            return;
        if (error != EEXIST)
            FailToWrite(fileName, error);
        // Something took the name meanwhile: replace it like any old file.
    }
    // Linked under a hidden name, then renamed over the old file in one step:
    // only that instant can leave the hidden name behind.
    hidden.Choose(target);
    if (const int error = LinkUnnamed(calls, file.fd, hidden.c_str()); error != 0) {
        hidden.Gone();
        FailToWrite(fileName, error);
    }
    hidden.Created();
    RenameIntoPlace(calls, hidden, target, fileName);
}

} // namespace vantile
