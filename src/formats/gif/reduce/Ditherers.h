// Ditherers walk an image row by row in alternating directions (serpentine),
// map each pixel through a colour lookup and, for the error-diffusion kinds,
// spread the difference between the pixel and its palette colour over pixels
// not yet visited.
#pragma once

#include "formats/gif/reduce/ColorLookup.h"
#include "formats/gif/reduce/ReductionSettings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantile::GIFImage {

// Nearest colour without diffusion; the base of every ditherer. Row 0 runs left
// to right, row 1 right to left, and so on.
class TDitherEngine {
public:
    // The lookup is used, not owned.
    TDitherEngine(int width, TColorLookup& lookup);
    virtual ~TDitherEngine();
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;

    // Maps the pixel at the current column (out receives the chosen entry's
    // colour) and moves the column one step in the current direction.
    virtual uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TRGB& out);
    // Reverses the direction and goes to the new row's first column.
    virtual void StartNextRow();
    // Steps over a pixel: the column moves, nothing is looked up or diffused,
    // and the error rows keep their place.
    void SkipPixel() { column_ += direction_; }

    // Maps a row of B, G, R pixels as DitherPixel would, storing each index
    // at its column: from the current column, one step at a time, until the
    // column leaves the row. StartNextRow is left to the caller. One call per
    // row keeps the lookup and the diffusion inline in the loop.
    virtual void DitherRow(const uint8_t* bgr, uint8_t* indices);

    int Width() const { return width_; }
    int Column() const { return column_; }
    int Direction() const { return direction_; }

protected:
    // Raises the range error when the column has left the row.
    void CheckColumn() const;
    void SetColumn(int column) { column_ = column; }
    TColorLookup& Lookup() const { return lookup_; }

private:
    TColorLookup& lookup_;
    int width_;
    int direction_ = 1;
    int column_ = 0;
};

// What an accumulator of errors times the divisor adds to a component: the
// rounded quotient, truncated toward zero.
inline int32_t DiffusionCorrection(int32_t accumulated, int32_t divisor) {
    return (accumulated + divisor / 2) / divisor;
}

namespace detail {
// The accumulators of one column: red, green, blue and an unused lane, so that
// one vector operation serves the three components.
using TErrorLanes = int32_t __attribute__((vector_size(16)));
} // namespace detail

// The kernels that rotate their error rows; their taps are in Ditherers.cpp.
struct TBurkesKernel;
struct TStuckiKernel;
struct TSierraKernel;
struct TJarvisJudiceNinkeKernel;
struct TStevensonArceKernel;

// The frame those kernels share: per-component 32-bit accumulators holding
// errors times the divisor, the correction, clamping to 0..255 before the
// lookup, the error taken against the clamped value, and at each new row the
// consumed row zeroed and the rows rotated one step.
template <class Kernel> class TKernelDitherer : public TDitherEngine {
public:
    TKernelDitherer(int width, TColorLookup& lookup);
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override;
    void StartNextRow() override;
    void DitherRow(const uint8_t* bgr, uint8_t* indices) override;

private:
    template <int D, class TLookupKind> void RunRow(TLookupKind&, const uint8_t*, uint8_t*);

    std::vector<detail::TErrorLanes> storage_;
    std::array<detail::TErrorLanes*, 4> rows_{}; // rows_[0] is the current row
    int position_;                               // the error cell of the next pixel
};

extern template class TKernelDitherer<TBurkesKernel>;
extern template class TKernelDitherer<TStuckiKernel>;
extern template class TKernelDitherer<TSierraKernel>;
extern template class TKernelDitherer<TJarvisJudiceNinkeKernel>;
extern template class TKernelDitherer<TStevensonArceKernel>;

// Two rows, weights summing to 32: 8 and 4 ahead, 2 4 8 4 2 below.
class TBurkesDitherer final : public TKernelDitherer<TBurkesKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Three rows of five taps, weights summing to 42.
class TStuckiDitherer final : public TKernelDitherer<TStuckiKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Three rows, weights summing to 32.
class TSierraDitherer final : public TKernelDitherer<TSierraKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Three rows of five taps, weights summing to 48.
class TJaJuNiDitherer final : public TKernelDitherer<TJarvisJudiceNinkeKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Four rows, taps on every other column, weights summing to 200.
class TSteveArcheDitherer final : public TKernelDitherer<TStevensonArceKernel> {
public:
    using TKernelDitherer::TKernelDitherer;
};

// Floyd-Steinberg keeps a single error row: each cell holds what the previous
// row left for its column until the scan has passed it, then its new total.
class TFloydSteinbergDitherer final : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int width, TColorLookup& lookup);
    uint8_t DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override;
    void StartNextRow() override;
    void DitherRow(const uint8_t* bgr, uint8_t* indices) override;

private:
    // Where the scan of the current row stands.
    struct TScan {
        detail::TErrorLanes carried{};     // 7/16 for the next pixel of the row
        detail::TErrorLanes below{};       // gathered so far for the cell under this pixel
        detail::TErrorLanes belowBehind{}; // gathered so far for the cell under the previous one
        int position = 1;                  // the error cell of the next pixel
    };
    template <int D, class TLookupKind>
    static uint8_t Step(TLookupKind& lookup, detail::TErrorLanes* row, TScan& scan,
                        detail::TErrorLanes source, TRGB& out);
    template <int D, class TLookupKind> void RunRow(TLookupKind&, const uint8_t*, uint8_t*);

    std::vector<detail::TErrorLanes> errors_;
    TScan scan_;
};

// The ditherer of a kind on a row of the given width, or none for an unknown kind.
std::unique_ptr<TDitherEngine> MakeDitherer(DitherKind kind, int width, TColorLookup& lookup);

} // namespace vantile::GIFImage
