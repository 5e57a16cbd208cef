/*
 * Builds the shared stream operations (exact-length transfers, skipping, copying and integers of a
 * fixed byte order) on the virtual Read, Write and Seek of each concrete stream. The file stream
 * passes those three to C stdio, while the memory and span streams keep an index into their bytes
 * and share NewPosition to move it. The bare Read and Write report a short transfer by its count,
 * and ReadBuffer and WriteBuffer turn it into an exception. A stream has one position for reading
 * and writing, so code that measures a stream has to put the position back.
 */
#include "platform/Stream.h"

#include "platform/ByteOrder.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vantile {

int64_t TStream::Size() {
    const int64_t here = Seek(0, SeekOrigin::Current);
    const int64_t end = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Begin);
    return end;
}

// A count of 0 returns before Read, so the possibly null pointer of an empty vector is not passed
// on. After a failure the bytes that did arrive have been consumed.
void TStream::ReadBuffer(void* buffer, size_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(msg::ReadError);
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(msg::WriteError);
}

void TStream::Skip(int64_t count) {
    // The check comes before the move because Seek itself accepts positions past the end. With 10
    // bytes left, Skip(10) lands on the end and Skip(11) throws with the position unchanged.
    if (count < 0 || count > Remaining())
        throw EReadError(msg::ReadError);
    Seek(count, SeekOrigin::Current);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 rewinds the source and takes all of it, wherever its position was; the size
    // found here is also the return value.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::array<uint8_t, 65536> chunk;
    int64_t left = count;
    while (left > 0) {
        // A copy of 150000 bytes goes through as 65536, 65536 and 18928.
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= static_cast<int64_t>(n);
    }
    return count;
}

uint8_t TStream::ReadU8() {
    uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

namespace {

// N bytes from the stream, decoded by Decode.
template <size_t N, auto Decode> auto ReadValue(TStream& stream) {
    std::array<uint8_t, N> bytes;
    stream.ReadBuffer(bytes.data(), bytes.size());
    return Decode(bytes, 0);
}

} // namespace

uint16_t TStream::ReadU16LE() {
    return ReadValue<2, U16LE>(*this);
}

uint32_t TStream::ReadU32LE() {
    return ReadValue<4, U32LE>(*this);
}

uint16_t TStream::ReadU16BE() {
    return ReadValue<2, U16BE>(*this);
}

uint32_t TStream::ReadU32BE() {
    return ReadValue<4, U32BE>(*this);
}

void TStream::WriteU16LE(uint16_t v) {
    // The casts keep the low eight bits, so 0x1234 is written as 34 12 whatever the host's own
    // byte order.
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    WriteBuffer(b, 2);
}

void TStream::WriteU32LE(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    WriteBuffer(b, 4);
}

void TStream::WriteU16BE(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    WriteBuffer(b, 2);
}

void TStream::WriteU32BE(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    WriteBuffer(b, 4);
}

// --- file stream ---

TFileStream::TFileStream(const std::filesystem::path& path, FileMode mode) {
    // "wb" empties an existing file, while "r+b" needs the file to exist and keeps its content.
    const char* how = mode == FileMode::OpenRead ? "rb" : mode == FileMode::Create ? "wb" : "r+b";
    file_ = std::fopen(path.c_str(), how);
    if (file_ == nullptr) {
        const char* pattern =
            mode == FileMode::Create ? msg::CannotCreateFile : msg::CannotOpenFile;
        throw EFOpenError(FormatMessage(pattern, path.c_str()));
    }
    // A folder opens for reading on this platform; it is not a file.
    if (mode == FileMode::OpenRead && std::filesystem::is_directory(path)) {
        // A constructor that throws gets no destructor call, so the file is closed by hand.
        std::fclose(file_);
        file_ = nullptr;
        throw EFOpenError(FormatMessage(msg::CannotOpenFile, path.c_str()));
    }
}

// A failed close goes unreported here, so a writer that must know calls Close first.
TFileStream::~TFileStream() {
    if (file_ != nullptr)
        std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
    return file_ ? std::fread(buffer, 1, count, file_) : 0;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
    return file_ ? std::fwrite(buffer, 1, count, file_) : 0;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    if (file_ == nullptr)
        throw EReadError(msg::ReadError);
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    // Asking for the position skips fseeko, which would write out pending output and may drop
    // read-ahead. Such a query therefore does not count as the repositioning C requires between
    // reading and writing.
    if (!(origin == SeekOrigin::Current && offset == 0) && fseeko(file_, offset, whence) != 0)
        throw EReadError(msg::ReadError);
    return ftello(file_);
}

int64_t TFileStream::Size() {
    const int64_t here = ftello(file_);
    fseeko(file_, 0, SEEK_END);
    const int64_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return end;
}

void TFileStream::Flush() {
    if (file_ != nullptr && std::fflush(file_) != 0)
        throw EWriteError(msg::WriteError);
}

void TFileStream::Close() {
    if (file_ == nullptr)
        return;
    // ferror also catches a write that failed earlier, even if this flush succeeds. The file is
    // closed either way, and file_ is cleared before the throw so that the destructor does not
    // close it again.
    const bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok || !closed)
        throw EWriteError(msg::WriteError);
}

// --- memory stream ---

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // Seek may leave the position past the end; testing that first keeps the unsigned subtraction
    // from wrapping.
    const size_t n = position_ < data_.size() ? std::min(count, data_.size() - position_) : 0;
    if (n != 0)
        std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    // Returning here keeps an empty write past the end from growing the data.
    if (count == 0)
        return 0;
    // Bytes past the end are appended as they are copied, not zeroed first.
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // A gap left by seeking past the end is filled with zeros.
    if (position_ > data_.size())
        data_.resize(position_);
    // With 10 bytes held, the position at 8 and 5 to write, 2 are overwritten and 3 appended,
    // giving 13.
    const size_t over = std::min(count, data_.size() - position_);
    if (over > 0)
        std::memcpy(data_.data() + position_, bytes, over);
    data_.insert(data_.end(), bytes + over, bytes + count);
    position_ += count;
    return count;
}

static int64_t NewPosition(int64_t position, int64_t size, int64_t offset, SeekOrigin origin) {
    const int64_t base = origin == SeekOrigin::Begin     ? 0
                         : origin == SeekOrigin::Current ? position
                                                         : size;
    int64_t target;
    // Only overflow and negative targets are refused, so a position may lie past the end. For a
    // size of 100, End with -4 gives 96. The throw comes before the caller assigns position_,
    // which keeps its old value.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw EReadError(msg::ReadError);
    return target;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    position_ =
        static_cast<size_t>(NewPosition(static_cast<int64_t>(position_), Size(), offset, origin));
    return static_cast<int64_t>(position_);
}

void TMemoryStream::LoadFromFile(const std::filesystem::path& path) {
    TFileStream file(path, FileMode::OpenRead);
    const int64_t size = file.Size();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.ReadBuffer(bytes.data(), bytes.size());
    // The old data is replaced only after the whole file has been read, so a failed load leaves
    // the stream as it was.
    data_ = std::move(bytes);
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::filesystem::path& path) {
    TFileStream file(path, FileMode::Create);
    file.WriteBuffer(data_.data(), data_.size());
    // Closed explicitly so that a failed flush raises an error, which the destructor would not do.
    file.Close();
}

// --- span stream ---

size_t TSpanStream::Read(void* buffer, size_t count) {
    const size_t n = position_ < data_.size() ? std::min(count, data_.size() - position_) : 0;
    if (n != 0)
        std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

int64_t TSpanStream::Seek(int64_t offset, SeekOrigin origin) {
    position_ =
        static_cast<size_t>(NewPosition(static_cast<int64_t>(position_), Size(), offset, origin));
    return static_cast<int64_t>(position_);
}

std::vector<uint8_t> ReadRemaining(TStream& stream) {
    // Remaining is negative when the position is past the end, and the cast to size_t would make
    // that a huge length.
    const int64_t remaining = std::max<int64_t>(stream.Remaining(), 0);
    std::vector<uint8_t> bytes;
    try {
        // resize can throw length_error as well as bad_alloc, hence the broad catch.
        bytes.resize(static_cast<size_t>(remaining));
    } catch (const std::exception&) {
        throw EOutOfMemory(msg::OutOfMemory);
    }
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

} // namespace vantile
