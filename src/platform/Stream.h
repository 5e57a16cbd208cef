// Byte streams: the abstract TStream, a file stream and a memory stream.
// Readers take a TStream& and read from its current position; fixed-size reads
// go through ReadBuffer, which raises "Erreur de lecture du flux" when short.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace vantile {

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Moves the position; returns the new position. Positions before 0 are refused.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, SeekOrigin::Begin); }
    virtual int64_t Size();
    // Bytes left between the position and the end.
    int64_t Remaining() { return Size() - Position(); }

    // Exactly count bytes, or "Erreur de lecture du flux".
    void ReadBuffer(void* buffer, size_t count);
    void ReadBuffer(std::span<uint8_t> buffer) { ReadBuffer(buffer.data(), buffer.size()); }
    // Exactly count bytes, or "Erreur d'écriture du flux".
    void WriteBuffer(const void* buffer, size_t count);
    void WriteBuffer(std::span<const uint8_t> buffer) { WriteBuffer(buffer.data(), buffer.size()); }
    // Skips count bytes forward; a skip past the end is a read error.
    void Skip(int64_t count);

    // Copies count bytes from source (all of it from its position when count is 0).
    int64_t CopyFrom(TStream& source, int64_t count);

    uint8_t ReadU8();
    uint16_t ReadU16LE();
    uint32_t ReadU32LE();
    uint16_t ReadU16BE();
    uint32_t ReadU32BE();
    int32_t ReadI32LE() { return static_cast<int32_t>(ReadU32LE()); }
    void WriteU8(uint8_t value) { WriteBuffer(&value, 1); }
    void WriteU16LE(uint16_t value);
    void WriteU32LE(uint32_t value);
    void WriteU16BE(uint16_t value);
    void WriteU32BE(uint32_t value);
    void WriteI32LE(int32_t value) { WriteU32LE(static_cast<uint32_t>(value)); }
};

enum class FileMode { OpenRead, Create, OpenReadWrite };

class TFileStream : public TStream {
public:
    // Raises "Impossible d'ouvrir le fichier %s" / "Impossible de créer le fichier %s".
    TFileStream(const std::filesystem::path& path, FileMode mode);
    ~TFileStream() override;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;
    // Flushes to the operating system; raises the write error when that fails.
    void Flush();
    // Flushes and closes; raises the write error when the data did not reach the file.
    void Close();

private:
    std::FILE* file_ = nullptr;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    TMemoryStream(const uint8_t* data, size_t size) : data_(data, data + size) {}

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    const std::vector<uint8_t>& Data() const { return data_; }
    std::vector<uint8_t>& Data() { return data_; }
    void Clear() {
        data_.clear();
        position_ = 0;
    }
    void LoadFromFile(const std::filesystem::path& path);
    void SaveToFile(const std::filesystem::path& path);

private:
    std::vector<uint8_t> data_;
    size_t position_ = 0;
};

// A read-only stream over bytes owned by someone else (fuzz inputs, fixtures).
class TSpanStream : public TStream {
public:
    explicit TSpanStream(std::span<const uint8_t> data) : data_(data) {}
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// Everything from the stream's position to its end, for the formats decoded by
// a library from memory; "Mémoire insuffisante" when it cannot be held.
std::vector<uint8_t> ReadRemaining(TStream& stream);

} // namespace vantile
