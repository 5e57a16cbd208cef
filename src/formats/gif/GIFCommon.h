// What every part of the GIF codec shares: its messages, its warning hook, the
// block bytes of the file format and the bounded reads that take untrusted data.
#pragma once

#include "formats/gif/reduce/GIFException.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vantile {
class TStream;
} // namespace vantile

namespace vantile::GIFImage {

class TGIFImage;

namespace msg {
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
inline constexpr const char* PrematureEnd = "Premature end of data";
inline constexpr const char* InvalidExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* ExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* UnsupportedAppBlockSize =
    "Unsupported Application Extension block size";
inline constexpr const char* InvalidData = "Invalid GIF data";
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* ExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* WidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* HeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* InvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* ImageIsEmpty = "Image is empty";
inline constexpr const char* InvalidColorIndex = "Invalid color index";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* ColorTableEmpty = "Color table is empty";
inline constexpr const char* CircularTableEntry = "Circular decoder table entry";
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* ColorNotInTable = "Color not in color table";
inline constexpr const char* InvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* NoColorTable = "No global or local color table defined";
inline constexpr const char* CodeSizeTooLarge =
    "Invalid LZW minimum code size %d: at most 12 bits are supported";
inline constexpr const char* FramesTooLarge =
    "GIF frames too large: together they exceed the limit of %lld pixels";
} // namespace msg

// The warning of an extension block whose label no class reads; it is skipped.
inline constexpr const char* kUnknownExtensionSkipped = "extension GIF inconnue (0x%02X) ignorée";

// Receives a warning: the object that raised it, the severity (every warning of
// the codec has severity 1) and the text. Warnings never stop the work.
using TWarningHandler =
    std::function<void(const void* sender, int severity, const std::string& message)>;
inline constexpr int kWarningSeverity = 1;

// Block bytes of the file format.
inline constexpr uint8_t kExtensionIntroducer = 0x21;
inline constexpr uint8_t kImageSeparator = 0x2C;
inline constexpr uint8_t kTrailer = 0x3B;

// Versions, as the frames require them: 87a knows no extensions and no sort flag.
inline constexpr int kVersionNone = 0;
inline constexpr int kVersion87a = 1;
inline constexpr int kVersion89a = 2;

// Passes a warning to the image's handler (defined with the image).
void ReportImageWarning(const TGIFImage& image, const void* sender, const char* message);

// Exactly count bytes, or "Premature end of data".
void ReadExact(TStream& stream, void* buffer, size_t count);
uint8_t ReadExactByte(TStream& stream);
// One byte, or false at the end of the stream.
bool ReadByte(TStream& stream, uint8_t& value);
// Puts the byte just read back.
void StepBack(TStream& stream);
// Skips up to count bytes; a skip past the end stops at the end, where the
// next read finds nothing.
void SkipBytes(TStream& stream, size_t count);

} // namespace vantile::GIFImage
