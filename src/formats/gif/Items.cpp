/*
 * Reads and writes the outer parts of a GIF, namely the signature with the logical screen and
 * global colour table, and the closing trailer byte, on top of a few small stream helpers. Loading
 * fills the header's fields straight from the stream, while saving derives the version and packed
 * byte from the frames the owner holds at that moment. The strict helpers throw when data runs
 * out; the lenient ones report the end or stop there, which lets a file without a trailer load.
 */
#include "formats/gif/Items.h"

#include "formats/gif/GIFGraphic.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>

namespace vantile::GIFImage {

// --- bounded reads -----------------------------------------------------------

void ReadExact(TStream& stream, void* buffer, size_t count) {
    // Read may deliver fewer bytes than asked; here that becomes an exception, so callers can use
    // the whole buffer unchecked.
    if (stream.Read(buffer, count) != count)
        throw GIFException(msg::PrematureEnd);
}

uint8_t ReadExactByte(TStream& stream) {
    uint8_t value = 0;
    ReadExact(stream, &value, 1);
    return value;
}

bool ReadByte(TStream& stream, uint8_t& value) {
    return stream.Read(&value, 1) == 1;
}

void StepBack(TStream& stream) {
    stream.Seek(-1, SeekOrigin::Current);
}

void SkipBytes(TStream& stream, size_t count) {
    // The skip is cut to what is left, so a count reaching past the end stops at the end without
    // throwing. A negative remainder counts as 0, which keeps the seek from moving backwards.
    const int64_t remaining = std::max<int64_t>(stream.Remaining(), 0);
    stream.Seek(std::min(static_cast<int64_t>(count), remaining), SeekOrigin::Current);
}

// --- items -------------------------------------------------------------------

void TGIFItem::ReportWarning(const char* message) const {
    ReportImageWarning(owner_, this, message);
}

void TGIFItem::SaveFile(const std::filesystem::path& path) const {
    TFileStream file(path, FileMode::Create);
    SaveToStream(file);
    file.Close();
}

void TGIFItem::LoadFile(const std::filesystem::path& path) {
    TFileStream file(path, FileMode::OpenRead);
    LoadFromStream(file);
}

// --- header ------------------------------------------------------------------

void TGIFHeader::CopyFrom(const TGIFHeader& other) {
    if (&other == this)
        return;
    globalColors_.CopyFrom(other.globalColors_);
    screen_ = other.screen_;
}

void TGIFHeader::CopyFrom(const TGIFColorMap& table) {
    Clear();
    globalColors_.CopyFrom(table);
}

void TGIFHeader::Clear() {
    screen_ = {};
    globalColors_.Clear();
}

uint8_t TGIFHeader::PreparedPacked() const {
    // With a 2-bit unsorted global table and an 8-bit local one, widest is 8 and resolution 7,
    // giving 0x70 | 0x80 | 1 = 0xF1.
    int widest = globalColors_.TableBits();
    for (const auto& frame : Owner().Frames())
        widest = std::max(widest, frame->LocalColors().TableBits());
    // The resolution field is written even when every table is empty, as 7.
    const int resolution = (widest - 1) & 7;
    uint8_t packed = static_cast<uint8_t>(resolution << 4);
    if (globalColors_.Count() > 0) {
        packed |= 0x80;
        if (globalColors_.Sorted())
            packed |= 0x08;
        packed |= static_cast<uint8_t>(globalColors_.TableBits() - 1);
    } else {
        // With bit 7 clear no table follows, and the size bits just repeat the resolution: 0x77
        // when every table is empty.
        packed |= static_cast<uint8_t>(resolution);
    }
    return packed;
}

void TGIFHeader::SaveToStream(TStream& stream) const {
    // The first frame that needs 89a decides; the others need not be asked.
    int version = kVersionNone;
    for (const auto& frame : Owner().Frames()) {
        version = std::max(version, frame->RequiredVersion());
        if (version == kVersion89a)
            break;
    }
    // Thrown before the first write, so a refused save leaves the stream untouched.
    if (version == kVersionNone)
        throw GIFException(msg::UnsupportedVersion);
    stream.WriteBuffer(version == kVersion87a ? "GIF87a" : "GIF89a", 6);
    // Computed afresh instead of taken from screen_.packed, which may be stale. The same value
    // decides below whether the table is written, so flag and data agree.
    const uint8_t packed = PreparedPacked();
    std::array<uint8_t, 7> bytes{};
    PutU16LE(bytes, 0, screen_.width);
    PutU16LE(bytes, 2, screen_.height);
    bytes[4] = packed;
    bytes[5] = screen_.backgroundColorIndex;
    bytes[6] = screen_.aspectRatio;
    stream.WriteBuffer(bytes.data(), bytes.size());
    if ((packed & 0x80) != 0)
        globalColors_.WriteTable(stream);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    std::array<uint8_t, 6> signature{};
    const auto isGif = [&] {
        // Masking with 0xDF clears the lower-case bit, so "gif" passes too. The three version
        // characters are not checked.
        return (signature[0] & 0xDF) == 'G' && (signature[1] & 0xDF) == 'I' &&
               (signature[2] & 0xDF) == 'F';
    };
    const int64_t start = stream.Position();
    ReadExact(stream, signature.data(), signature.size());
    if (!isGif()) {
        // Some files carry 4 bytes of their own before the signature.
        stream.SetPosition(start);
        SkipBytes(stream, 4);
        ReadExact(stream, signature.data(), signature.size());
        if (!isGif())
            throw GIFException(msg::InvalidSignature);
    }
    std::array<uint8_t, 7> bytes{};
    ReadExact(stream, bytes.data(), bytes.size());
    screen_.width = U16LE(bytes, 0);
    screen_.height = U16LE(bytes, 2);
    // The low three bits set the table length read below: 0xF1 gives 2 << 1 = 4 entries, and 7
    // gives the maximum of 256.
    screen_.packed = bytes[4];
    screen_.backgroundColorIndex = bytes[5];
    screen_.aspectRatio = bytes[6];
    // The sort flag is not carried into the table: only sorting by use sets it.
    if ((screen_.packed & 0x80) != 0)
        globalColors_.ReadTable(stream, 2 << (screen_.packed & 7));
    else
        globalColors_.Clear();
}

// --- trailer -----------------------------------------------------------------

void TGIFTrailer::SaveToStream(TStream& stream) const {
    stream.WriteU8(kTrailer);
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
    uint8_t value = 0;
    if (ReadByte(stream, value) && value != kTrailer)
        ReportWarning(msg::InvalidTrailer);
}

} // namespace vantile::GIFImage
