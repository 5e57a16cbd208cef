/*
 * Changes a picture in place by cutting it, extending it or stamping a mark on it. Before touching
 * rows, each operation brings the picture to 24-bit BGR or 32-bit BGRA so that its loops handle
 * whole bytes, and the two gravity offsets place the smaller extent in the larger. Cutting and
 * extending build a new bitmap and move it over the old one, while stamping writes into the
 * picture's own rows. The marks come from a process-wide cache behind a mutex.
 */
#include "convert/Transformations.h"

#include "convert/UprightSource.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "resample/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace vantile {

namespace {

bool OnWest(Gravity g) {
    return g == Gravity::West || g == Gravity::NorthWest || g == Gravity::SouthWest;
}
bool OnEast(Gravity g) {
    return g == Gravity::East || g == Gravity::NorthEast || g == Gravity::SouthEast;
}
bool OnNorth(Gravity g) {
    return g == Gravity::North || g == Gravity::NorthWest || g == Gravity::NorthEast;
}
bool OnSouth(Gravity g) {
    return g == Gravity::South || g == Gravity::SouthWest || g == Gravity::SouthEast;
}

// Brings image to one byte a channel: 24-bit, or 32-bit when it has opacity.
void ToDirectColour(TBitmap& image) {
    image.SetPixelFormat(image.HasAlpha() ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
}

// A 32-bit picture with opacity of width x height, every pixel bgra.
TBitmap FilledWithOpacity(int width, int height, const uint8_t (&bgra)[4]) {
    TBitmap out;
    out.SetPixelFormat(TPixelFormat::pf32bit);
    // The size is set without filling because the loop below writes every pixel.
    out.SetSizeUnfilled(width, height);
    out.SetHasAlpha(true);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = out.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 4)
            std::memcpy(p, bgra, 4);
    }
    return out;
}

} // namespace

int GravityOffsetX(Gravity gravity, int spare) {
    // North and South are neither west nor east, so they are centred across. With 5 spare pixels
    // the offset is 0 for the west, 5 for the east and 2 in the middle.
    return OnWest(gravity) ? 0 : OnEast(gravity) ? spare : spare / 2;
}

int GravityOffsetY(Gravity gravity, int spare) {
    return OnNorth(gravity) ? 0 : OnSouth(gravity) ? spare : spare / 2;
}

void CropTo(TBitmap& image, int width, int height, Gravity gravity) {
    ToDirectColour(image);
    // A box larger than the image on one side leaves that side whole: 1000x700 cut to 800x800 in
    // the centre gives 800x700, taken from left 100 and top 0.
    width = std::min(width, image.Width());
    height = std::min(height, image.Height());
    if (width == image.Width() && height == image.Height())
        return;
    const size_t bytes = image.HasAlpha() ? 4 : 3;
    const int left = GravityOffsetX(gravity, image.Width() - width);
    const int top = GravityOffsetY(gravity, image.Height() - height);
    TBitmap out;
    out.SetPixelFormat(image.PixelFormat());
    out.SetSizeUnfilled(width, height);
    out.SetHasAlpha(image.HasAlpha());
    for (int y = 0; y < height; ++y)
        std::memcpy(out.ScanLine(y), image.ScanLine(top + y) + bytes * static_cast<size_t>(left),
                    bytes * static_cast<size_t>(width));
    image = std::move(out);
}

void PadTo(TBitmap& image, int width, int height, Gravity gravity, const TColourChoice& fill) {
    ToDirectColour(image);
    if (width <= image.Width() && height <= image.Height())
        return;
    // Neither side ever shrinks: 300x200 padded to 400x100 becomes 400x200, with the image at left
    // 50 when centred.
    width = std::max(width, image.Width());
    height = std::max(height, image.Height());
    const int left = GravityOffsetX(gravity, width - image.Width());
    const int top = GravityOffsetY(gravity, height - image.Height());
    const uint8_t bgra[4] = {fill.rgb.b, fill.rgb.g, fill.rgb.r,
                             static_cast<uint8_t>(fill.transparent ? 0 : 255)};
    TBitmap out = FilledWithOpacity(width, height, bgra);
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* from = image.ScanLine(y);
        uint8_t* to = out.ScanLine(top + y) + 4 * static_cast<size_t>(left);
        // Pixels with opacity are copied as they are, so the fill does not show through
        // transparent parts of the picture.
        if (image.HasAlpha()) {
            std::memcpy(to, from, 4 * static_cast<size_t>(image.Width()));
            continue;
        }
        for (int x = 0; x < image.Width(); ++x, from += 3, to += 4) {
            std::memcpy(to, from, 3);
            to[3] = 255;
        }
    }
    // Opacity only where some pixel is not opaque: an opaque fill around an
    // opaque picture stays 24-bit.
    if (!fill.transparent && !image.HasAlpha())
        out.SetPixelFormat(TPixelFormat::pf24bit);
    image = std::move(out);
}

std::shared_ptr<const TBitmap> WatermarkPicture(const std::string& path) {
    // Each file read once, and again only once it has changed (the window's
    // user may edit the logo between two runs).
    struct Loaded {
        std::filesystem::file_time_type time;
        uintmax_t size;
        std::shared_ptr<const TBitmap> picture;
    };
    static std::mutex lock;
    static std::map<std::string, Loaded> loaded;
    // Held during the loading too, so threads asking for the same mark decode it once while the
    // others wait. The loading must not call back into this function, as the mutex is not
    // recursive.
    std::lock_guard guard(lock);
    std::error_code error;
    // Time and size are taken before the loading: if the file is rewritten meanwhile, the entry
    // keeps the older stamp and the next call reads the file again. When they cannot be read, the
    // cache is bypassed and the loading reports the cause.
    const auto time = std::filesystem::last_write_time(path, error);
    const uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
    if (const auto found = loaded.find(path);
        !error && found != loaded.end() && found->second.time == time && found->second.size == size)
        return found->second.picture;
    TPicture picture;
    try {
        LoadUprightSource(path, picture, ConversionSettings{});
    } catch (const Exception& e) {
        throw Exception("Filigrane « " + path + " » : " + e.Message());
    }
    auto mark = std::make_shared<TBitmap>(std::move(picture.Bitmap()));
    // A mark without opacity gets an opaque fourth byte, so every cached mark has 32-bit pixels
    // with opacity.
    if (!mark->HasAlpha()) {
        mark->SetPixelFormat(TPixelFormat::pf32bit);
        mark->SetHasAlpha(true);
        for (int y = 0; y < mark->Height(); ++y) {
            uint8_t* p = mark->ScanLine(y);
            for (int x = 0; x < mark->Width(); ++x)
                p[4 * x + 3] = 255;
        }
    }
    if (!error)
        loaded.insert_or_assign(path, Loaded{time, size, mark});
    // A caller's pointer stays valid even if a later call replaces the cache entry.
    return mark;
}

void StampWatermark(TBitmap& image, const ConversionSettings& settings) {
    if (settings.Watermark.empty() || settings.WatermarkOpacity <= 0)
        return;
    const std::shared_ptr<const TBitmap> mark = WatermarkPicture(settings.Watermark);
    const double width = mark->Width(), height = mark->Height();
    // A mark 400 wide at 20 percent of a 1000-wide image gets the scale 1000 * 0.2 / 400 = 0.5.
    double scale = settings.WatermarkScale > 0
                       ? image.Width() * (settings.WatermarkScale / 100.0) / width
                       : 1.0;
    // The mark must fit both ways: if that mark is 2000 high and the image 800, the height lowers
    // the scale to 0.4, for a mark of 160x800.
    scale = std::min({scale, image.Width() / width, image.Height() / height});
    // Rounding may not bring a thin mark to 0 pixels or push it past the edge. The image needs at
    // least one pixel a side, or the clamp's bounds would cross.
    const int markWidth =
        std::clamp(static_cast<int>(std::lround(width * scale)), 1, image.Width());
    const int markHeight =
        std::clamp(static_cast<int>(std::lround(height * scale)), 1, image.Height());
    TBitmap sized;
    // The cached bitmap is shared and const, so a resized mark goes into the local one; at its own
    // size the cached one is drawn directly.
    const TBitmap* drawn = mark.get();
    if (markWidth != mark->Width() || markHeight != mark->Height()) {
        Resample(*mark, sized, markWidth, markHeight, ResizeFilter::Lanczos3);
        drawn = &sized;
    }
    // Must come before the opacity and byte count are read, since it may change the layout of the
    // rows.
    ToDirectColour(image);
    const bool opacity = image.HasAlpha();
    const size_t bytes = opacity ? 4 : 3;
    const int left = GravityOffsetX(settings.WatermarkPosition, image.Width() - markWidth);
    const int top = GravityOffsetY(settings.WatermarkPosition, image.Height() - markHeight);
    // Expected to be at most 100: beyond that the mark's opacity could pass 255 and the unsigned
    // 255 - a would wrap.
    const unsigned strength = static_cast<unsigned>(settings.WatermarkOpacity);
    const bool markOpaque = drawn->HasAlpha() == false;
    for (int y = 0; y < markHeight; ++y) {
        const uint8_t* m = drawn->ScanLine(y);
        uint8_t* p = image.ScanLine(top + y) + bytes * static_cast<size_t>(left);
        for (int x = 0; x < markWidth; ++x, m += markOpaque ? 3 : 4, p += bytes) {
            // The mark's own opacity times the strength asked for, 0 to 255.
            const unsigned a = ((markOpaque ? 255u : m[3]) * strength + 50) / 100;
            // With a mark opacity of 128 at 50 percent, a is 64. Skipping 0 leaves the pixel exact
            // and keeps total, at least 255 * a, from being 0 as a divisor.
            if (a == 0)
                continue;
            if (!opacity) {
                // With a at 64, a mark value of 200 over 100 gives (12800 + 19100 + 127) / 255 =
                // 125.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<uint8_t>((m[k] * a + p[k] * (255 - a) + 127) / 255);
                continue;
            }
            // Over a picture with opacity: the mark's colour over what shows
            // of the picture's, and the opacities added likewise.
            const unsigned under = p[3] * (255 - a); // 0 to 255²
            const unsigned total = a * 255 + under;  // 0 to 255², never 0 here
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>((m[k] * a * 255 + p[k] * under + total / 2) / total);
            p[3] = static_cast<uint8_t>((total + 127) / 255);
        }
    }
}

} // namespace vantile
