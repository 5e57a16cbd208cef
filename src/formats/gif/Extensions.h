// The extension blocks that precede a frame: graphic control, plain text,
// comment and application extensions, the looping extension among them, and
// the two registries that find the class of a block from its label and its
// application identifier.
#pragma once

#include "formats/gif/Items.h"
#include "platform/ByteOrder.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantile::GIFImage {

class TGIFExtension;
class TGIFSubImage;

// The identity of an extension kind: its label, how it refines the choice of
// class by peeking at the bytes after the label, and how to make one.
struct TGIFExtensionClass {
    const char* name;
    uint8_t label;
    // Called with the stream after the label; leaves the stream where it was.
    // Returns the class that should read the block, or null for none.
    const TGIFExtensionClass* (*ResolveClass)(const TGIFExtensionClass& self, TStream& stream);
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage& frame);
};

class TGIFExtension : public TGIFItem {
public:
    TGIFSubImage& Frame() const { return frame_; }
    virtual const TGIFExtensionClass& Class() const = 0;
    uint8_t ExtensionLabel() const { return Class().label; }
    // Every extension needs 89a.
    int RequiredVersion() const override { return kVersion89a; }

    // The introducer, the label, then the body.
    void SaveToStream(TStream& stream) const override;
    // Checks the introducer and the label, then reads the body.
    void LoadFromStream(TStream& stream) override;

protected:
    explicit TGIFExtension(TGIFSubImage& frame);
    virtual void SaveBody(TStream& stream) const = 0;
    virtual void LoadBody(TStream& stream) = 0;

private:
    TGIFSubImage& frame_;
};

// Label 0xF9: disposal, delay and the transparent colour of a frame.
class TGIFGraphicControlExtension final : public TGIFExtension {
public:
    // Becomes the frame's control extension when the frame has none yet.
    explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
    // Clears the frame's transparency it set and the frame's link to it.
    ~TGIFGraphicControlExtension() override;

    static const TGIFExtensionClass& ClassInfo();
    const TGIFExtensionClass& Class() const override { return ClassInfo(); }

    // The six bytes as in the file: block size (4), packed fields (bits 2-4
    // disposal, bit 1 user input, bit 0 transparency), delay (2 bytes),
    // transparent index, terminator.
    const std::array<uint8_t, 6>& ControlBlock() const { return block_; }

    bool Transparent() const { return (block_[1] & 0x01) != 0; }
    // Also sets or clears the frame's transparency.
    void SetTransparent(bool transparent);
    uint8_t TransparentColorIndex() const { return block_[4]; }
    // An index beyond the frame's colour table warns and stores 0.
    void SetTransparentColorIndex(int index);
    int Disposal() const { return (block_[1] >> 2) & 0x07; }
    void SetDisposal(int disposal);
    bool UserInput() const { return (block_[1] & 0x02) != 0; }
    void SetUserInput(bool userInput);
    // Hundredths of a second.
    uint16_t Delay() const { return U16LE(block_, 2); }
    void SetDelay(uint16_t delay) { PutU16LE(block_, 2, delay); }

protected:
    void SaveBody(TStream& stream) const override;
    void LoadBody(TStream& stream) override;

private:
    std::array<uint8_t, 6> block_{4, 0, 0, 0, 0, 0};
};

// Text carried in data sub-blocks: one line per sub-block read; lines longer
// than 255 bytes are cut on writing, empty lines write nothing.
using TTextLines = std::vector<std::string>;

// Label 0x01: text drawn in a grid of character cells.
class TGIFTextExtension final : public TGIFExtension {
public:
    explicit TGIFTextExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
    static const TGIFExtensionClass& ClassInfo();
    const TGIFExtensionClass& Class() const override { return ClassInfo(); }

    // The 13 bytes as in the file: block size (12), grid left, top, width and
    // height (2 bytes each), cell width, cell height, foreground and background index.
    const std::array<uint8_t, 13>& TextGrid() const { return grid_; }
    TTextLines& Lines() { return lines_; }
    const TTextLines& Lines() const { return lines_; }

protected:
    void SaveBody(TStream& stream) const override;
    void LoadBody(TStream& stream) override;

private:
    std::array<uint8_t, 13> grid_{12};
    TTextLines lines_;
};

// Label 0xFE.
class TGIFCommentExtension final : public TGIFExtension {
public:
    explicit TGIFCommentExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
    static const TGIFExtensionClass& ClassInfo();
    const TGIFExtensionClass& Class() const override { return ClassInfo(); }

    TTextLines& Lines() { return lines_; }
    const TTextLines& Lines() const { return lines_; }

protected:
    void SaveBody(TStream& stream) const override;
    void LoadBody(TStream& stream) override;

private:
    TTextLines lines_;
};

// Label 0xFF: an 8-byte application identifier and a 3-byte authentication
// code, then data sub-blocks that the descendants read. This class itself
// reads a block whose size no descendant handles, and refuses its data.
class TGIFApplicationExtension : public TGIFExtension {
public:
    using TAppId = std::array<uint8_t, 11>;

    explicit TGIFApplicationExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
    static const TGIFExtensionClass& ClassInfo();
    const TGIFExtensionClass& Class() const override { return ClassInfo(); }

    const TAppId& AppId() const { return appId_; }
    void SetAppId(const TAppId& id) { appId_ = id; }

protected:
    void SaveBody(TStream& stream) const override;
    void LoadBody(TStream& stream) override;
    // The data sub-blocks and their terminator.
    virtual void WriteAppData(TStream& stream) const;
    virtual void ReadAppData(TStream& stream);

private:
    TAppId appId_{};
};

// Application data kept as raw sub-blocks and written back unchanged.
class TGIFUnknownAppExtension final : public TGIFApplicationExtension {
public:
    explicit TGIFUnknownAppExtension(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {}
    static const TGIFExtensionClass& ClassInfo();
    const TGIFExtensionClass& Class() const override { return ClassInfo(); }

    // Each block holds 1 to 255 bytes.
    std::vector<std::vector<uint8_t>>& Blocks() { return blocks_; }
    const std::vector<std::vector<uint8_t>>& Blocks() const { return blocks_; }

protected:
    void WriteAppData(TStream& stream) const override;
    void ReadAppData(TStream& stream) override;

private:
    std::vector<std::vector<uint8_t>> blocks_;
};

// The looping extension ("NETSCAPE2.0", also read as "ANIMEXTS1.0").
class TGIFAppExtNSLoop final : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage& frame);
    static const TGIFExtensionClass& ClassInfo();
    const TGIFExtensionClass& Class() const override { return ClassInfo(); }

    uint16_t LoopCount = 0;  // 0 loops for ever
    uint32_t BufferSize = 0; // written only when not 0

protected:
    void WriteAppData(TStream& stream) const override;
    void ReadAppData(TStream& stream) override;
};

// Registry of extension labels; the last registration of a label wins.
const TGIFExtensionClass* FindExtensionClass(uint8_t label);
// Registry of application identifiers and authentication codes, compared byte
// for byte; null when not registered.
const TGIFExtensionClass* FindAppExtensionClass(std::span<const uint8_t, 11> appId);

// The extensions of a frame, in file order.
class TGIFExtensionList final : public TGIFList<TGIFExtension> {
public:
    using TGIFList::TGIFList;
    // Reads extension blocks up to the frame's descriptor (or the trailer); a
    // block of a label no class reads is skipped with a warning.
    void LoadFromStream(TStream& stream, TGIFSubImage& frame);
};

} // namespace vantile::GIFImage
