// The abstract drawable image. Every format's image kind derives from it: the
// raster image and its readers, metafiles, icons, GIF and JPEG images.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vantile {

class TStream;
class TCanvas;
class TGraphic;
class TBitmap;

struct TRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// The identity of a graphic kind as the format registry knows it: a name and a
// factory of empty images of that kind.
struct TGraphicClass {
    const char* name;
    std::function<std::unique_ptr<TGraphic>()> create;
};

class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual const TGraphicClass& Class() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() == 0 || Height() == 0; }

    // Reads the image from the stream's current position; on failure the image
    // keeps its previous state.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const;
    // Loads the file open in stream, named name: kinds whose format spans
    // files override it to find the others beside it.
    virtual void LoadFromNamedStream(TStream& stream, const std::filesystem::path& /*name*/) {
        LoadFromStream(stream);
    }
    // Opens the file and loads it (LoadFromNamedStream).
    void LoadFromFile(const std::filesystem::path& path);
    void SaveToFile(const std::filesystem::path& path) const;

    // Draws the image scaled to fill rect on the canvas.
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;
    // An independent copy of the same kind.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // Makes target the raster form of this image. By default the image is drawn
    // onto a white image of its size; kinds that hold pixels give them directly.
    virtual void AssignTo(TBitmap& target) const;

protected:
    TGraphic() = default;
    TGraphic(const TGraphic&) = default;
    TGraphic& operator=(const TGraphic&) = default;
};

} // namespace vantile
