// Targa input: any bytes must either load or fail with the program's own error.
// An image that loads is written back, raw and packed, and must read back with
// the same rows.
#include "LoadReader.h"
#include "formats/targa/TargaGraphic.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

using vantile::GraphicReaders::TTargaGraphic;

namespace {

bool SameRows(const TTargaGraphic& a, const TTargaGraphic& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Stride() != b.Stride())
        return false;
    const size_t rowBytes = static_cast<size_t>(a.Width()) * a.BitsPerPixel() / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

void WriteAndReadBack(const TTargaGraphic& image) {
    for (bool compressed : {false, true}) {
        vantile::TMemoryStream stream;
        vantile::ScriptedPrompts prompts;
        image.SaveTarga(stream, compressed, prompts);
        stream.SetPosition(0);
        TTargaGraphic back;
        back.LoadFromStream(stream);
        if (!SameRows(image, back) || back.ImageId() != image.ImageId())
            std::abort(); // the writer and the reader disagree
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantile::fuzz::LimitGrids();
    vantile::TSpanStream stream(std::span<const uint8_t>(data, size));
    TTargaGraphic image;
    try {
        image.LoadFromStream(stream);
    } catch (const vantile::Exception&) {
        return 0; // refused with a message: the expected outcome for most inputs
    }
    if (!image.Empty())
        WriteAndReadBack(image);
    return 0;
}
