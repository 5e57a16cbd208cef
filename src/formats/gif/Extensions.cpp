/*
 * Reads and writes the extension blocks that precede a GIF frame's image data, choosing a class
 * for each block by its label and, for application blocks, by size and identifier. The list loader
 * peeks at a block to find its class, steps back to the introducer, creates the extension for the
 * frame and lets it read itself. TGIFExtension handles the introducer and label, and the
 * subclasses handle the body; application extensions split that again into identifier and data.
 * Peeking must leave the stream position unchanged, because the chosen class reads the same bytes
 * again. Graphic control extensions also keep the frame's transparency flag and control pointer up
 * to date.
 */
#include "formats/gif/Extensions.h"

#include "formats/gif/GIFGraphic.h"
#include "formats/gif/SubImage.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantile::GIFImage {

namespace {

// For labels that one class handles alone: returning the class itself ends the search in
// FindBlockClass.
const TGIFExtensionClass* ResolveToSelf(const TGIFExtensionClass& self, TStream&) {
    return &self;
}

template <class T> std::unique_ptr<TGIFExtension> Make(TGIFSubImage& frame) {
    return std::make_unique<T>(frame);
}

// Text sub-blocks: each becomes a line, cut at a zero byte inside it. The
// stream may end where a count byte is due: the text ends there.
void ReadTextLines(TStream& stream, TTextLines& lines) {
    // A count byte cannot exceed 255, so any sub-block fits. The cut at a zero byte shortens the
    // stored line, but the whole sub-block has been read by then, so the next count byte is in
    // place.
    std::array<char, 255> bytes;
    uint8_t count = 0;
    while (ReadByte(stream, count) && count != 0) {
        ReadExact(stream, bytes.data(), count);
        lines.emplace_back(bytes.data(), strnlen(bytes.data(), count));
    }
}

void WriteTextLines(TStream& stream, const TTextLines& lines) {
    for (const std::string& line : lines)
        for (size_t at = 0; at < line.size(); at += 255) {
            // A line of 300 characters goes out as sub-blocks of 255 and 45, which are read back
            // as two lines. An empty line writes nothing, since a count of 0 would end the text
            // early.
            const size_t count = std::min<size_t>(255, line.size() - at);
            stream.WriteU8(static_cast<uint8_t>(count));
            stream.WriteBuffer(line.data() + at, count);
        }
    stream.WriteU8(0);
}

// Peeks at the block size and identifier after an application label to find
// the class that reads the block.
const TGIFExtensionClass* ResolveApplication(const TGIFExtensionClass&, TStream& stream) {
    // The stream stands at the block size, just after the label, and goes back there whatever is
    // found.
    const int64_t start = stream.Position();
    std::array<uint8_t, 11> id{};
    const TGIFExtensionClass* found = nullptr;
    uint8_t size = 0;
    if (ReadByte(stream, size)) {
        if (size == 10) {
            // If fewer than 10 bytes arrive, found stays null and the caller treats the block as
            // an unknown extension.
            if (stream.Read(id.data(), 10) == 10)
                found = &TGIFUnknownAppExtension::ClassInfo();
        } else if (size == 11 && stream.Read(id.data(), 11) == 11) {
            found = FindAppExtensionClass(id);
            if (found == nullptr)
                found = &TGIFUnknownAppExtension::ClassInfo();
        } else {
            // Sizes other than 10 and 11 come here, and so does an 11-byte identifier cut short.
            // The base class then raises the error while loading.
            found = &TGIFApplicationExtension::ClassInfo();
        }
    }
    stream.SetPosition(start);
    return found;
}

// Ties an 11-byte application identifier to the class that reads its data.
struct TAppRegistration {
    std::array<uint8_t, 11> id;
    const TGIFExtensionClass* extensionClass;
};

// The parameter type admits just 11-character literals, whose closing zero makes 12; the copy
// leaves that zero out.
std::array<uint8_t, 11> IdOf(const char (&text)[12]) {
    std::array<uint8_t, 11> id{};
    std::memcpy(id.data(), text, id.size());
    return id;
}

} // namespace

// --- registries --------------------------------------------------------------

const TGIFExtensionClass* FindExtensionClass(uint8_t label) {
    // Built on first use, so the class descriptions it points to exist by then. Application blocks
    // are listed under their base class alone, and ResolveApplication picks the specific one.
    static const std::vector<const TGIFExtensionClass*> registry = {
        &TGIFTextExtension::ClassInfo(), &TGIFGraphicControlExtension::ClassInfo(),
        &TGIFCommentExtension::ClassInfo(), &TGIFApplicationExtension::ClassInfo()};
    // The search runs from the end, so an entry added later would take precedence over an earlier
    // one with the same label.
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if ((*it)->label == label)
            return *it;
    return nullptr;
}

const TGIFExtensionClass* FindAppExtensionClass(std::span<const uint8_t, 11> appId) {
    // Both identifiers lead to the same class, as their data share one layout.
    static const std::vector<TAppRegistration> registry = {
        {IdOf("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassInfo()},
        {IdOf("ANIMEXTS1.0"), &TGIFAppExtNSLoop::ClassInfo()}};
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (std::equal(appId.begin(), appId.end(), it->id.begin()))
            return it->extensionClass;
    return nullptr;
}

// --- extension ---------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage& frame) : TGIFItem(frame.Owner()), frame_(frame) {}

void TGIFExtension::SaveToStream(TStream& stream) const {
    const uint8_t head[2] = {kExtensionIntroducer, ExtensionLabel()};
    stream.WriteBuffer(head, 2);
    SaveBody(stream);
}

void TGIFExtension::LoadFromStream(TStream& stream) {
    uint8_t head[2];
    // Reads the introducer and label again although the list has already looked at them, so the
    // stream must stand at the introducer. The label check catches a class that does not fit the
    // block.
    ReadExact(stream, head, 2);
    if (head[0] != kExtensionIntroducer)
        throw GIFException(msg::InvalidExtensionIntroducer);
    if (head[1] != ExtensionLabel())
        throw GIFException(msg::ExtensionLabelMismatch);
    LoadBody(stream);
}

// --- graphic control ---------------------------------------------------------

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame)
    : TGIFExtension(frame) {
    // The first control extension of a frame becomes its active one; a later one leaves that
    // pointer alone.
    if (frame.ControlExtension() == nullptr)
        frame.SetControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    if (Transparent())
        Frame().SetIsTransparent(false);
    // The frame holds a plain pointer to this object, so it must be cleared before the object
    // goes; a pointer to another control extension is kept.
    if (Frame().ControlExtension() == this)
        Frame().SetControlExtension(nullptr);
}

const TGIFExtensionClass& TGIFGraphicControlExtension::ClassInfo() {
    static const TGIFExtensionClass info{"TGIFGraphicControlExtension", 0xF9, ResolveToSelf,
                                         Make<TGIFGraphicControlExtension>};
    return info;
}

void TGIFGraphicControlExtension::SetTransparent(bool transparent) {
    // Bit 0 of the flags byte and the frame's own flag are changed together, so that the saved
    // block and the frame agree.
    block_[1] = static_cast<uint8_t>(transparent ? block_[1] | 0x01 : block_[1] & ~0x01);
    Frame().SetIsTransparent(transparent);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
    const int count = Frame().ActiveColorMap().Count();
    // With an empty colour table there is no range to check against, so the index is taken without
    // a warning.
    if (count > 0 && (index < 0 || index >= count)) {
        ReportWarning(msg::InvalidColorIndex);
        index = 0;
    }
    block_[4] = static_cast<uint8_t>(index);
}

void TGIFGraphicControlExtension::SetDisposal(int disposal) {
    // The disposal takes bits 2 to 4. A value of 2 becomes 0x08, the other flags are kept, and the
    // mask with 7 stops larger values from spilling into the bits above.
    block_[1] = static_cast<uint8_t>((block_[1] & ~0x1C) | ((disposal & 7) << 2));
}

void TGIFGraphicControlExtension::SetUserInput(bool userInput) {
    block_[1] = static_cast<uint8_t>(userInput ? block_[1] | 0x02 : block_[1] & ~0x02);
}

void TGIFGraphicControlExtension::SaveBody(TStream& stream) const {
    // block_ holds the body in file layout, with the flags at byte 1 and the transparent index at
    // byte 4, so it is written and read as it stands.
    stream.WriteBuffer(block_.data(), block_.size());
}

void TGIFGraphicControlExtension::LoadBody(TStream& stream) {
    // A block cut short by the end of the file keeps what arrived.
    if (stream.Read(block_.data(), block_.size()) < block_.size()) {
        ReportWarning(msg::PrematureEnd);
        // Returning here leaves the frame's transparency flag untouched; it is set just for a
        // block that arrived whole.
        return;
    }
    if (Transparent())
        Frame().SetIsTransparent(true);
}

// --- plain text and comment --------------------------------------------------

const TGIFExtensionClass& TGIFTextExtension::ClassInfo() {
    static const TGIFExtensionClass info{"TGIFTextExtension", 0x01, ResolveToSelf,
                                         Make<TGIFTextExtension>};
    return info;
}

void TGIFTextExtension::SaveBody(TStream& stream) const {
    stream.WriteBuffer(grid_.data(), grid_.size());
    WriteTextLines(stream, lines_);
}

void TGIFTextExtension::LoadBody(TStream& stream) {
    ReadExact(stream, grid_.data(), grid_.size());
    // Loading replaces earlier lines, as ReadTextLines appends to what it is given.
    lines_.clear();
    ReadTextLines(stream, lines_);
}

const TGIFExtensionClass& TGIFCommentExtension::ClassInfo() {
    static const TGIFExtensionClass info{"TGIFCommentExtension", 0xFE, ResolveToSelf,
                                         Make<TGIFCommentExtension>};
    return info;
}

void TGIFCommentExtension::SaveBody(TStream& stream) const {
    WriteTextLines(stream, lines_);
}

void TGIFCommentExtension::LoadBody(TStream& stream) {
    lines_.clear();
    ReadTextLines(stream, lines_);
}

// --- application -------------------------------------------------------------

const TGIFExtensionClass& TGIFApplicationExtension::ClassInfo() {
    static const TGIFExtensionClass info{"TGIFApplicationExtension", 0xFF, ResolveApplication,
                                         Make<TGIFApplicationExtension>};
    return info;
}

void TGIFApplicationExtension::SaveBody(TStream& stream) const {
    stream.WriteU8(static_cast<uint8_t>(appId_.size()));
    stream.WriteBuffer(appId_.data(), appId_.size());
    // The virtual call lets each subclass add its own sub-blocks and the closing zero after the
    // shared identifier.
    WriteAppData(stream);
}

void TGIFApplicationExtension::LoadBody(TStream& stream) {
    const uint8_t size = ReadExactByte(stream);
    if (size < 10)
        throw GIFException(msg::UnsupportedAppBlockSize);
    if (size == 10) {
        // A 10-byte block: the identifier takes the byte after it too, which
        // is read again as the first count byte.
        appId_.fill(0);
        // For example, 10 identifier bytes followed by a count of 3 put that 3 into the last place
        // of appId_, and the step back lets ReadAppData meet it again as a count.
        ReadExact(stream, appId_.data(), appId_.size());
        StepBack(stream);
    } else {
        ReadExact(stream, appId_.data(), appId_.size());
        // Passes over what a longer block holds beyond the identifier; a size of 11 skips nothing.
        SkipBytes(stream, size - appId_.size());
    }
    ReadAppData(stream);
}

void TGIFApplicationExtension::WriteAppData(TStream& stream) const {
    stream.WriteU8(0);
}

void TGIFApplicationExtension::ReadAppData(TStream&) {
    // Only blocks of 12 bytes or more come here: no class knows their layout.
    throw GIFException(msg::UnsupportedAppBlockSize);
}

const TGIFExtensionClass& TGIFUnknownAppExtension::ClassInfo() {
    static const TGIFExtensionClass info{"TGIFUnknownAppExtension", 0xFF, ResolveApplication,
                                         Make<TGIFUnknownAppExtension>};
    return info;
}

void TGIFUnknownAppExtension::WriteAppData(TStream& stream) const {
    for (const auto& block : blocks_) {
        // Blocks read from a stream hold 1 to 255 bytes, so their size fits the count byte and
        // cannot be mistaken for the terminator.
        stream.WriteU8(static_cast<uint8_t>(block.size()));
        stream.WriteBuffer(block.data(), block.size());
    }
    stream.WriteU8(0);
}

void TGIFUnknownAppExtension::ReadAppData(TStream& stream) {
    blocks_.clear();
    uint8_t count = 0;
    // As with text, data that stop where a count byte is due count as ended, but a sub-block cut
    // short is an error.
    while (ReadByte(stream, count) && count != 0) {
        std::vector<uint8_t> block(count);
        ReadExact(stream, block.data(), count);
        blocks_.push_back(std::move(block));
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {
    // This is the identifier for a newly made extension; loading replaces it with the one in the
    // file.
    SetAppId(IdOf("NETSCAPE2.0"));
}

const TGIFExtensionClass& TGIFAppExtNSLoop::ClassInfo() {
    static const TGIFExtensionClass info{"TGIFAppExtNSLoop", 0xFF, ResolveApplication,
                                         Make<TGIFAppExtNSLoop>};
    return info;
}

void TGIFAppExtNSLoop::WriteAppData(TStream& stream) const {
    // The sub-block is its size 3, the kind 1 and the loop count, low byte first: a LoopCount of 5
    // gives the bytes 3, 1, 5, 0.
    uint8_t loop[4] = {3, 1, 0, 0};
    PutU16LE(loop, 2, LoopCount);
    stream.WriteBuffer(loop, sizeof loop);
    // A BufferSize of 0 stands for no buffer sub-block, so none is written. Otherwise the size 5
    // covers the kind byte and the 32-bit value.
    if (BufferSize != 0) {
        stream.WriteU8(5);
        stream.WriteU8(2);
        stream.WriteU32LE(BufferSize);
    }
    stream.WriteU8(0);
}

void TGIFAppExtNSLoop::ReadAppData(TStream& stream) {
    for (;;) {
        const uint8_t size = ReadExactByte(stream);
        if (size == 0)
            return;
        // The low three bits give the kind. This byte is part of size, which is why the skips
        // below subtract it along with the value.
        const uint8_t kind = ReadExactByte(stream) & 7;
        uint8_t value[4];
        if (kind == 1) {
            if (size < 3)
                throw GIFException(msg::InvalidData);
            ReadExact(stream, value, 2);
            LoopCount = U16LE(value, 0);
            // A sub-block of the usual size 3 skips nothing, while a longer one is passed over to
            // its end so that the next read meets a count byte. If a kind occurs twice, the later
            // value stands.
            SkipBytes(stream, size - 3u);
        } else if (kind == 2) {
            if (size < 5)
                throw GIFException(msg::InvalidData);
            ReadExact(stream, value, 4);
            BufferSize = U32LE(value, 0);
            SkipBytes(stream, size - 5u);
        } else {
            SkipBytes(stream, size - 1u);
        }
    }
}

// --- extension list ----------------------------------------------------------

namespace {

// The class that reads the extension block whose label follows; the stream is
// left where it was. Null for an unregistered label or a missing one.
const TGIFExtensionClass* FindBlockClass(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t label = 0;
    const TGIFExtensionClass* found = nullptr;
    if (ReadByte(stream, label)) {
        found = FindExtensionClass(label);
        // A class may hand the block on to a more specific one; the chain ends
        // when a class keeps it. Each hand-over narrows the kind, so the
        // bound only guards against a registry that would hand back and forth.
        for (int i = 0; i < 8 && found != nullptr; ++i) {
            // Descriptions are compared by address, which works because each ClassInfo returns one
            // static object. A looping block goes from TGIFApplicationExtension to
            // TGIFAppExtNSLoop, which then resolves to itself and ends the chain. A null result
            // ends it too.
            const TGIFExtensionClass* refined = found->ResolveClass(*found, stream);
            if (refined == found)
                break;
            found = refined;
        }
    }
    stream.SetPosition(start);
    return found;
}

// Named leniency: a decoder reads past the extensions it cannot process, as the
// GIF89a standard asks. The label and the data sub-blocks up to their
// terminator are skipped with a warning; only a file that ends inside them fails.
void SkipUnknownExtension(TStream& stream) {
    const uint8_t label = ReadExactByte(stream);
    for (uint8_t count = ReadExactByte(stream); count != 0; count = ReadExactByte(stream)) {
        // The count is compared with what remains before moving, so a count of 200 with 50 bytes
        // left is reported as a premature end instead of moving past it.
        if (stream.Remaining() < count)
            throw GIFException(msg::PrematureEnd);
        stream.Seek(count, SeekOrigin::Current);
    }
    vantile::ReportWarning(FormatMessage(kUnknownExtensionSkipped, label));
}

} // namespace

void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage& frame) {
    uint8_t value = 0;
    // A stream that has already ended leaves the list as it was, without an error.
    if (!ReadByte(stream, value))
        return;
    while (value != kImageSeparator && value != kTrailer) {
        if (value != kExtensionIntroducer) {
            // The byte is then read as the frame's separator (or, when 0, as
            // the end of a frame without pixels).
            ReportWarning(msg::InvalidExtensionIntroducer);
            break;
        }
        const TGIFExtensionClass* found = FindBlockClass(stream);
        if (found == nullptr) {
            // FindBlockClass has put the stream back at the label, which is where the skip starts,
            // so no step back is needed on this path.
            SkipUnknownExtension(stream);
            if (!ReadByte(stream, value))
                return;
            continue;
        }
        // Goes back from the label to the introducer, which the extension reads again itself.
        StepBack(stream);
        std::unique_ptr<TGIFExtension> extension = found->Create(frame);
        extension->LoadFromStream(stream);
        // The extension joins the list after it has loaded. If loading throws, it is destroyed
        // here, and a control extension then detaches itself from the frame.
        Add(std::move(extension));
        if (!ReadByte(stream, value))
            return;
    }
    // Gives back the byte that ended the loop, so that the caller reads the separator or trailer
    // itself.
    StepBack(stream);
}

} // namespace vantile::GIFImage
