// The size step's resampler: separable, centre-aligned (the centre of every
// result pixel maps to the point of the source it stands for), with a filter
// that widens with the reduction so fine detail averages out instead of
// folding into false patterns. A large reduction first averages whole boxes
// of source pixels, leaving the filter between 2 and 4 times to do.
//
// It works on the stored 8-bit values with integer weights, so a picture gives
// the same bytes on every machine, and it takes the source one row at a time,
// top row first, holding only the rows its filter still needs.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <memory>

namespace vantile {

enum class ResizeFilter : uint8_t {
    Lanczos3, // the sharpest; the default
    Linear,   // a triangle, widened with the reduction
    Classic,  // the inverse-distance interpolation of the first versions
};

// The name the command line and presets use: "lanczos3", "linear", "classic".
const char* FilterName(ResizeFilter filter);

class TResampler {
public:
    // Rows of sourceWidth pixels of `channels` bytes: 1 (grey), 3 (blue,
    // green, red) or 4 (premultiplied, opacity last); the result is
    // width x height pixels of the same kind. extentWidth and extentHeight
    // are how much of the picture the rows cover, in their own pixels, when
    // that is less than their number (a JPEG decoded at 1/8 of 1001 pixels
    // gives 126 columns covering 125.125); 0 means all of them.
    TResampler(ResizeFilter filter, int channels, int sourceWidth, int sourceHeight, int width,
               int height, double extentWidth = 0, double extentHeight = 0);
    ~TResampler();
    TResampler(const TResampler&) = delete;
    TResampler& operator=(const TResampler&) = delete;

    int Channels() const;
    // Where source row y goes, then RowFilled(y) once it holds its pixels. Rows
    // come in order, each once.
    uint8_t* Row(int y) noexcept;
    void RowFilled(int y) noexcept;
    // The result once every row came: 24-bit (grey widened to blue, green,
    // red), or 32-bit with its opacity, no longer premultiplied.
    TBitmap TakeResult();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole-picture form: source (any pixel format) resized into target, a
// 24-bit picture, or 32-bit with its opacity when source has one. Filter must
// not be Classic (see BilinearResize.h for that one).
void Resample(const TBitmap& source, TBitmap& target, int width, int height, ResizeFilter filter);

} // namespace vantile
