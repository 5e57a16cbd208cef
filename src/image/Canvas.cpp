/*
 * Fills rectangles and copies scaled images into a bitmap, clipped to its edges. StretchBitmap
 * turns the destination rectangle into two AxisMap tables, one for columns and one for rows, then
 * picks one of four stretch routines that walk them. Three of these build rows of blue, green and
 * red bytes and let WriteRowBGR store them, sharing one TNearestColor made from the target's
 * palette for the whole call; the fourth copies four-byte pixels directly. Draw and StretchDraw
 * instead pass control to the graphic, which draws itself on the canvas.
 */
#include "image/Canvas.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantile {

namespace {

// The visible part of a destination rectangle and, for each visible column or
// row, the span of source pixels it covers and the one it falls on.
struct AxisMap {
    int first = 0;              // first visible destination coordinate
    std::vector<int> spanStart; // per visible destination pixel
    std::vector<int> spanEnd;   // exclusive, at least spanStart + 1
    std::vector<int> nearest;   // the source pixel under the destination pixel's centre

    // Needs rectEnd above rectStart, because length is the divisor. Only coordinates inside the
    // target get entries, but offsets count from the unclipped start, so clipping does not change
    // the scaling. Shrinking 10 source pixels to 4 gives the spans 0-2, 2-5, 5-7 and 7-10 (ends
    // exclusive) and the nearest pixels 1, 3, 6 and 8.
    AxisMap(int rectStart, int rectEnd, int targetSize, int sourceSize) {
        const int64_t length = int64_t{rectEnd} - rectStart;
        first = std::max(rectStart, 0);
        const int last = std::min(rectEnd, targetSize);
        for (int d = first; d < last; ++d) {
            const int64_t offset = int64_t{d} - rectStart;
            int start = static_cast<int>(offset * sourceSize / length);
            int end = static_cast<int>((offset + 1) * sourceSize / length);
            // Enlarging can make the division yield an empty span: with 2 source pixels over 4,
            // the first runs from 0 to 0. Widening it to one pixel stays inside the source, since
            // start is always below sourceSize.
            end = std::max(end, start + 1);
            spanStart.push_back(start);
            spanEnd.push_back(end);
            // The centre lies at offset + 1/2; doubling numerator and denominator keeps it in
            // integers.
            nearest.push_back(static_cast<int>((2 * offset + 1) * sourceSize / (2 * length)));
        }
    }
    int Count() const { return static_cast<int>(nearest.size()); }
};

void StretchNearest(TBitmap& target, const TBitmap& source, const AxisMap& cols,
                    const AxisMap& rows) {
    const int sw = source.Width();
    std::vector<uint8_t> sourceRow(static_cast<size_t>(sw) * 3);
    std::vector<uint8_t> out(static_cast<size_t>(cols.Count()) * 3);
    TNearestColor matcher(target.Palette());
    int loadedRow = -1;
    for (int i = 0; i < rows.Count(); ++i) {
        const int sy = rows.nearest[static_cast<size_t>(i)];
        // Enlarging maps several destination rows to one source row, so out is rebuilt only when
        // the source row changes. The initial -1 matches no row and forces the first read.
        if (sy != loadedRow) {
            ReadRowBGR(source, sy, 0, sw, sourceRow.data());
            loadedRow = sy;
            for (int c = 0; c < cols.Count(); ++c) {
                const uint8_t* p = &sourceRow[3 * static_cast<size_t>(cols.nearest[c])];
                std::copy(p, p + 3, &out[3 * static_cast<size_t>(c)]);
            }
        }
        WriteRowBGR(target, rows.first + i, cols.first, cols.Count(), out.data(), &matcher);
    }
}

// Opacity kept: an image with opacity stretched onto another one copies
// whole pixels, their fourth byte with them.
void StretchNearestWithAlpha(TBitmap& target, const TBitmap& source, const AxisMap& cols,
                             const AxisMap& rows) {
    for (int i = 0; i < rows.Count(); ++i) {
        const uint8_t* in = source.ScanLine(rows.nearest[static_cast<size_t>(i)]);
        // Both images hold four bytes per pixel here; StretchBitmap comes this way only when both
        // have opacity.
        uint8_t* out = target.ScanLine(rows.first + i) + 4 * static_cast<size_t>(cols.first);
        for (int c = 0; c < cols.Count(); ++c)
            std::memcpy(out + 4 * static_cast<size_t>(c),
                        in + 4 * static_cast<size_t>(cols.nearest[static_cast<size_t>(c)]), 4);
    }
}

// Halftone stretching onto a narrower indexed image: each destination pixel is
// the mean colour of the source pixels it covers.
void StretchAverage(TBitmap& target, const TBitmap& source, const AxisMap& cols,
                    const AxisMap& rows) {
    const int sw = source.Width();
    std::vector<uint8_t> sourceRow(static_cast<size_t>(sw) * 3);
    std::vector<uint32_t> sums(static_cast<size_t>(cols.Count()) * 3);
    std::vector<uint8_t> out(static_cast<size_t>(cols.Count()) * 3);
    TNearestColor matcher(target.Palette());
    for (int i = 0; i < rows.Count(); ++i) {
        // The sums start afresh for each destination row, then gather all the source rows in its
        // span.
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = rows.spanStart[i], y1 = rows.spanEnd[i];
        for (int sy = y0; sy < y1; ++sy) {
            ReadRowBGR(source, sy, 0, sw, sourceRow.data());
            for (int c = 0; c < cols.Count(); ++c)
                for (int sx = cols.spanStart[c]; sx < cols.spanEnd[c]; ++sx)
                    for (int k = 0; k < 3; ++k)
                        sums[3 * static_cast<size_t>(c) + k] +=
                            sourceRow[3 * static_cast<size_t>(sx) + k];
        }
        for (int c = 0; c < cols.Count(); ++c) {
            // Spans are never empty, so n is at least 1. Adding n / 2 rounds to the nearest value:
            // a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
            const uint32_t n =
                static_cast<uint32_t>((cols.spanEnd[c] - cols.spanStart[c]) * (y1 - y0));
            for (int k = 0; k < 3; ++k)
                out[3 * static_cast<size_t>(c) + k] =
                    static_cast<uint8_t>((sums[3 * static_cast<size_t>(c) + k] + n / 2) / n);
        }
        WriteRowBGR(target, rows.first + i, cols.first, cols.Count(), out.data(), &matcher);
    }
}

// A 1-bit source merges the pixels that shrinking drops by AND, so value 0
// (black with the usual palette) survives thin lines.
void StretchMonochrome(TBitmap& target, const TBitmap& source, const AxisMap& cols,
                       const AxisMap& rows) {
    const int sw = source.Width();
    std::vector<uint8_t> sourceRow(static_cast<size_t>(sw));
    std::vector<uint8_t> merged(static_cast<size_t>(cols.Count()));
    std::vector<uint8_t> out(static_cast<size_t>(cols.Count()) * 3);
    // Black and white stand in for entries the source palette lacks.
    std::array<TRGB, 2> colors{TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    for (size_t k = 0; k < 2 && k < source.Palette().size(); ++k)
        colors[k] = source.Palette()[k];
    TNearestColor matcher(target.Palette());
    for (int i = 0; i < rows.Count(); ++i) {
        // 1 is neutral for AND: covered pixels 1, 0, 1 leave 0, and a span of ones stays 1. The
        // result never exceeds 1, so it can index colors directly.
        std::fill(merged.begin(), merged.end(), 1);
        for (int sy = rows.spanStart[i]; sy < rows.spanEnd[i]; ++sy) {
            ReadRowIndices(source, sy, 0, sw, sourceRow.data());
            for (int c = 0; c < cols.Count(); ++c)
                for (int sx = cols.spanStart[c]; sx < cols.spanEnd[c]; ++sx)
                    merged[c] &= sourceRow[sx];
        }
        for (int c = 0; c < cols.Count(); ++c) {
            const TRGB color = colors[merged[c]];
            out[3 * static_cast<size_t>(c)] = color.b;
            out[3 * static_cast<size_t>(c) + 1] = color.g;
            out[3 * static_cast<size_t>(c) + 2] = color.r;
        }
        WriteRowBGR(target, rows.first + i, cols.first, cols.Count(), out.data(), &matcher);
    }
}

} // namespace

void TCanvas::FillRect(const TRect& rect) {
    const int x0 = std::max(rect.left, 0), x1 = std::min(rect.right, target_.Width());
    const int y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, target_.Height());
    if (x0 >= x1 || y0 >= y1 || target_.Bits().empty())
        return;
    std::vector<uint8_t> row(static_cast<size_t>(x1 - x0) * 3);
    for (size_t i = 0; i < row.size(); i += 3) {
        row[i] = brushColor.b;
        row[i + 1] = brushColor.g;
        row[i + 2] = brushColor.r;
    }
    TNearestColor matcher(target_.Palette());
    // The first row goes through the matcher; when the rectangle spans the full width, the rows
    // below reuse its stored bytes.
    WriteRowBGR(target_, y0, x0, x1 - x0, row.data(), &matcher);
    if (x0 == 0 && x1 == target_.Width()) {
        // Whole rows: every row is a copy of the first, padding included.
        const uint8_t* first = target_.ScanLine(y0);
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(target_.ScanLine(y), first, target_.Stride());
        return;
    }
    // Copying whole rows here would overwrite the pixels beside the rectangle, so each row is
    // written only between x0 and x1.
    for (int y = y0 + 1; y < y1; ++y)
        WriteRowBGR(target_, y, x0, x1 - x0, row.data(), &matcher);
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    graphic.Draw(*this, TRect{x, y, x + graphic.Width(), y + graphic.Height()});
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    graphic.Draw(*this, rect);
}

void TCanvas::StretchBitmap(const TRect& rect, const TBitmap& source) {
    // A positive width and height keep the AxisMap divisions valid.
    if (rect.Width() <= 0 || rect.Height() <= 0 || source.Empty() || target_.Bits().empty())
        return;
    const AxisMap cols(rect.left, rect.right, target_.Width(), source.Width());
    const AxisMap rows(rect.top, rect.bottom, target_.Height(), source.Height());
    // The rectangle lies wholly outside the target.
    if (cols.Count() == 0 || rows.Count() == 0)
        return;
    // Drawing an image onto itself reads from a copy.
    if (&source == &target_) {
        // The copy has its own address, so the nested call does not enter this branch again.
        const TBitmap copy(source);
        StretchBitmap(rect, copy);
        return;
    }
    // The first matching case wins, so opacity on both sides takes precedence over the pixel
    // formats. A 24-bit source on an 8-bit indexed target is averaged, while a 4-bit source on the
    // same target takes nearest pixels.
    if (source.HasAlpha() && target_.HasAlpha())
        StretchNearestWithAlpha(target_, source, cols, rows);
    else if (source.PixelFormat() == TPixelFormat::pf1bit)
        StretchMonochrome(target_, source, cols, rows);
    else if (IsIndexed(target_.PixelFormat()) && target_.BitsPerPixel() < source.BitsPerPixel())
        StretchAverage(target_, source, cols, rows);
    else
        StretchNearest(target_, source, cols, rows);
}

} // namespace vantile
