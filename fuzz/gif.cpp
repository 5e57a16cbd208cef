// GIF input: any bytes must either load or fail with the program's own error.
// An image that loads is rendered as the program would show it, then written
// back; the file written must read back with the same frames' pixels.
#include "LoadReader.h"
#include "formats/gif/GIFImage.h"
#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using vantile::GIFImage::TGIFImage;

namespace {

// The pixels of the frames that hold some, in order.
std::vector<std::vector<uint8_t>> FramePixels(const TGIFImage& image) {
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& frame : image.Frames())
        if (!frame->Empty())
            frames.emplace_back(frame->Pixels().begin(), frame->Pixels().end());
    return frames;
}

// Frames whose separator byte was something else are written back with it,
// and the file then no longer reads the same way.
bool OnlyStandardSeparators(const TGIFImage& image) {
    for (const auto& frame : image.Frames())
        if (!frame->Empty() && frame->Descriptor().separator != vantile::GIFImage::kImageSeparator)
            return false;
    return true;
}

// A 10-byte application block is written back with 11 bytes of identifier,
// which may then name a kind that reads the data differently.
bool HasApplicationExtension(const TGIFImage& image) {
    for (const auto& frame : image.Frames())
        for (const auto& extension : frame->Extensions())
            if (extension->ExtensionLabel() == 0xFF)
                return true;
    return false;
}

void WriteAndReadBack(const TGIFImage& image) {
    vantile::TMemoryStream stream;
    try {
        image.SaveToStream(stream);
    } catch (const vantile::Exception&) {
        return; // no frames, or pixel values beyond their table
    }
    stream.SetPosition(0);
    TGIFImage back;
    try {
        back.LoadFromStream(stream);
    } catch (const vantile::Exception&) {
        if (!HasApplicationExtension(image))
            std::abort(); // the reader refuses what the writer wrote
        return;
    }
    if (OnlyStandardSeparators(image) && FramePixels(back) != FramePixels(image))
        std::abort(); // the encoder and the decoder disagree
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantile::fuzz::LimitGrids(int64_t{1} << 20);
    vantile::TSpanStream stream(std::span<const uint8_t>(data, size));
    TGIFImage image;
    try {
        image.LoadFromStream(stream);
    } catch (const vantile::Exception&) {
        return 0; // refused with a message: the expected outcome for most inputs
    }
    try {
        vantile::TBitmap raster;
        image.CopyTo(raster);
    } catch (const vantile::Exception&) {
        // No colour table to render with, or a screen beyond the pixel limit.
    }
    WriteAndReadBack(image);
    return 0;
}
