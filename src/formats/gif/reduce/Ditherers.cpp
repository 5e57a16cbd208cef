#include "formats/gif/reduce/Ditherers.h"

#include "platform/CheckedMath.h"

#include <algorithm>
#include <utility>

namespace vantile::GIFImage {

using detail::TErrorLanes;

// A kernel's taps along the scan direction (+1 is the next pixel visited): the
// weights for the next two pixels of the current row, then the taps on the
// rows below (row 1 is the next row). The weights sum to the divisor.
struct TTap {
    int row;
    int offset;
    int weight;
};

// clang-format off
struct TBurkesKernel {
    static constexpr int kRows = 2, kMargin = 2, kDivisor = 32;
    static constexpr int kAhead1 = 8, kAhead2 = 4;
    static constexpr std::array<TTap, 5> kBelow = {{
        {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
    }};
};

struct TStuckiKernel {
    static constexpr int kRows = 3, kMargin = 2, kDivisor = 42;
    static constexpr int kAhead1 = 8, kAhead2 = 4;
    static constexpr std::array<TTap, 10> kBelow = {{
        {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
        {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1},
    }};
};

struct TSierraKernel {
    static constexpr int kRows = 3, kMargin = 2, kDivisor = 32;
    static constexpr int kAhead1 = 5, kAhead2 = 3;
    static constexpr std::array<TTap, 8> kBelow = {{
        {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                    {2, -1, 2}, {2, 0, 3}, {2, 1, 2},
    }};
};

struct TJarvisJudiceNinkeKernel {
    static constexpr int kRows = 3, kMargin = 2, kDivisor = 48;
    static constexpr int kAhead1 = 7, kAhead2 = 5;
    static constexpr std::array<TTap, 10> kBelow = {{
        {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
        {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1},
    }};
};

// Three margin cells each side: its taps reach three columns away.
struct TStevensonArceKernel {
    static constexpr int kRows = 4, kMargin = 3, kDivisor = 200;
    static constexpr int kAhead1 = 0, kAhead2 = 32;
    static constexpr std::array<TTap, 11> kBelow = {{
        {1, -3, 12},              {1, -1, 26},             {1, 1, 30},             {1, 3, 16},
                     {2, -2, 12},              {2, 0, 26},             {2, 2, 12},
        {3, -3, 5},               {3, -1, 12},             {3, 1, 12},             {3, 3, 5},
    }};
};
// clang-format on

namespace {

// One value per component, as plain scalars.
struct TComponents {
    int32_t r = 0, g = 0, b = 0;
};

int32_t ClampByte(int32_t v) {
    return std::clamp(v, 0, 255);
}

TErrorLanes SourceLanes(uint8_t red, uint8_t green, uint8_t blue) {
    return TErrorLanes{red, green, blue, 0};
}

TErrorLanes ClampLanes(TErrorLanes v) {
    v &= ~(v < 0);
    const TErrorLanes over = v > 255;
    return (v & ~over) | (over & 255);
}

// Looks the clamped colour up and returns its index; error receives the
// difference between that colour and the palette colour.
template <class TLookupKind>
[[gnu::always_inline]] inline uint8_t LookUp(TLookupKind& lookup, TErrorLanes value, TRGB& out,
                                             TErrorLanes& error) {
    TRGB chosen; // a local, so that the colour stays in registers
    const uint8_t index = lookup.Map(static_cast<uint8_t>(value[0]), static_cast<uint8_t>(value[1]),
                                     static_cast<uint8_t>(value[2]), chosen);
    error = value - TErrorLanes{chosen.r, chosen.g, chosen.b, 0};
    out = chosen;
    return index;
}

// The error rows and position of a rotating kernel, held in locals while a
// row is scanned so that the compiler keeps them in registers. What the
// current row receives for the next two pixels is kept in registers too
// (pending) and stored back by Flush: the next pixel needs it at once.
template <class Kernel> struct TCursor {
    std::array<TErrorLanes*, 4> rows;
    int position;
    TComponents pending{};      // for the cell at position
    TComponents pendingAfter{}; // for the cell one step further

    template <int D, size_t... Tap> void SpreadBelow(TErrorLanes e, std::index_sequence<Tap...>) {
        ((rows[Kernel::kBelow[Tap].row][position + Kernel::kBelow[Tap].offset * D] +=
          Kernel::kBelow[Tap].weight * e),
         ...);
    }

    static int32_t Corrected(uint8_t source, int32_t accumulated) {
        return ClampByte(source + DiffusionCorrection(accumulated, Kernel::kDivisor));
    }

    // Each pixel waits for the error of the one before, so the path from the
    // accumulator to the lookup and back is kept short and scalar; the rows
    // below, which no pixel of this row reads, take the error as one vector.
    // Adding a zero error changes nothing, so it is added without a test: a
    // branch on it would be mispredicted on every noisy photo.
    template <int D, class TLookupKind>
    [[gnu::always_inline]] uint8_t Step(TLookupKind& lookup, uint8_t red, uint8_t green,
                                        uint8_t blue, TRGB& out) {
        const TErrorLanes cell = rows[0][position];
        const int32_t r = Corrected(red, cell[0] + pending.r);
        const int32_t g = Corrected(green, cell[1] + pending.g);
        const int32_t b = Corrected(blue, cell[2] + pending.b);
        const uint8_t index = lookup.Map(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                         static_cast<uint8_t>(b), out);
        const TComponents e = {r - out.r, g - out.g, b - out.b};
        pending = {pendingAfter.r + Kernel::kAhead1 * e.r, pendingAfter.g + Kernel::kAhead1 * e.g,
                   pendingAfter.b + Kernel::kAhead1 * e.b};
        pendingAfter = {Kernel::kAhead2 * e.r, Kernel::kAhead2 * e.g, Kernel::kAhead2 * e.b};
        SpreadBelow<D>(TErrorLanes{e.r, e.g, e.b, 0},
                       std::make_index_sequence<Kernel::kBelow.size()>{});
        position += D;
        return index;
    }

    template <int D> void Flush() {
        rows[0][position] += TErrorLanes{pending.r, pending.g, pending.b, 0};
        rows[0][position + D] += TErrorLanes{pendingAfter.r, pendingAfter.g, pendingAfter.b, 0};
    }
};

// Runs action with the scan direction as a constant.
template <class Action> decltype(auto) WithDirection(int direction, Action&& action) {
    if (direction > 0)
        return action(std::integral_constant<int, 1>{});
    return action(std::integral_constant<int, -1>{});
}

} // namespace

TDitherEngine::TDitherEngine(int width, TColorLookup& lookup) : lookup_(lookup), width_(width) {
    if (width < 0)
        ThrowRangeError();
}

TDitherEngine::~TDitherEngine() = default;

void TDitherEngine::CheckColumn() const {
    // A caller that walks past the row would reach outside the error rows.
    if (column_ < 0 || column_ >= width_)
        ThrowRangeError();
}

uint8_t TDitherEngine::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
    CheckColumn();
    const uint8_t index = lookup_.MapColor(red, green, blue, out);
    column_ += direction_;
    return index;
}

void TDitherEngine::StartNextRow() {
    direction_ = -direction_;
    column_ = direction_ > 0 ? 0 : width_ - 1;
}

void TDitherEngine::DitherRow(const uint8_t* bgr, uint8_t* indices) {
    WithConcreteLookup(lookup_, [&](auto& lookup) {
        int x = column_;
        for (; x >= 0 && x < width_; x += direction_) {
            const uint8_t* p = bgr + 3 * static_cast<size_t>(x);
            TRGB out;
            indices[x] = lookup.Map(p[2], p[1], p[0], out);
        }
        column_ = x;
    });
}

template <class Kernel>
TKernelDitherer<Kernel>::TKernelDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), position_(Kernel::kMargin) {
    const size_t cells = static_cast<size_t>(width) + 2 * Kernel::kMargin;
    storage_.assign(cells * Kernel::kRows, TErrorLanes{});
    for (size_t row = 0; row < Kernel::kRows; ++row)
        rows_[row] = storage_.data() + row * cells;
}

template <class Kernel>
uint8_t TKernelDitherer<Kernel>::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
    CheckColumn();
    TCursor<Kernel> cursor{rows_, position_};
    const uint8_t index = WithConcreteLookup(Lookup(), [&](auto& lookup) {
        return WithDirection(Direction(), [&](auto d) {
            constexpr int D = decltype(d)::value;
            const uint8_t index = cursor.template Step<D>(lookup, red, green, blue, out);
            cursor.template Flush<D>();
            return index;
        });
    });
    position_ = cursor.position;
    SetColumn(Column() + Direction());
    return index;
}

template <class Kernel>
template <int D, class TLookupKind>
void TKernelDitherer<Kernel>::RunRow(TLookupKind& lookup, const uint8_t* bgr, uint8_t* indices) {
    TCursor<Kernel> cursor{rows_, position_};
    const int width = Width();
    int x = Column();
    for (; x >= 0 && x < width; x += D) {
        const uint8_t* p = bgr + 3 * static_cast<size_t>(x);
        TRGB out;
        indices[x] = cursor.template Step<D>(lookup, p[2], p[1], p[0], out);
    }
    cursor.template Flush<D>();
    position_ = cursor.position;
    SetColumn(x);
}

template <class Kernel>
void TKernelDitherer<Kernel>::DitherRow(const uint8_t* bgr, uint8_t* indices) {
    WithConcreteLookup(Lookup(), [&](auto& lookup) {
        WithDirection(Direction(),
                      [&](auto d) { RunRow<decltype(d)::value>(lookup, bgr, indices); });
    });
}

template <class Kernel> void TKernelDitherer<Kernel>::StartNextRow() {
    // The current row has been consumed: it comes back zeroed as the last row.
    const size_t cells = static_cast<size_t>(Width()) + 2 * Kernel::kMargin;
    std::fill_n(rows_[0], cells, TErrorLanes{});
    std::rotate(rows_.begin(), rows_.begin() + 1, rows_.begin() + Kernel::kRows);
    TDitherEngine::StartNextRow();
    position_ = Kernel::kMargin + (Direction() > 0 ? 0 : Width() - 1);
}

template class TKernelDitherer<TBurkesKernel>;
template class TKernelDitherer<TStuckiKernel>;
template class TKernelDitherer<TSierraKernel>;
template class TKernelDitherer<TJarvisJudiceNinkeKernel>;
template class TKernelDitherer<TStevensonArceKernel>;

// Floyd-Steinberg: column x is cell x + 1 of the single error row.

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), errors_(static_cast<size_t>(width) + 2, TErrorLanes{}) {}

template <int D, class TLookupKind>
uint8_t TFloydSteinbergDitherer::Step(TLookupKind& lookup, TErrorLanes* row, TScan& scan,
                                      TErrorLanes source, TRGB& out) {
    const TErrorLanes accumulated = row[scan.position] + scan.carried;
    const TErrorLanes value = ClampLanes(source + (accumulated + 8) / 16);
    TErrorLanes e;
    const uint8_t index = LookUp(lookup, value, out, e);
    // The cell behind is complete: it had 1/16 and 5/16, now its 3/16.
    row[scan.position - D] = scan.belowBehind + 3 * e;
    scan.belowBehind = scan.below + 5 * e;
    scan.below = e;
    scan.carried = 7 * e;
    scan.position += D;
    return index;
}

template <int D, class TLookupKind>
void TFloydSteinbergDitherer::RunRow(TLookupKind& lookup, const uint8_t* bgr, uint8_t* indices) {
    TScan scan = scan_;
    const int width = Width();
    int x = Column();
    for (; x >= 0 && x < width; x += D) {
        const uint8_t* p = bgr + 3 * static_cast<size_t>(x);
        TRGB out;
        indices[x] = Step<D>(lookup, errors_.data(), scan, SourceLanes(p[2], p[1], p[0]), out);
    }
    scan_ = scan;
    SetColumn(x);
}

uint8_t TFloydSteinbergDitherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
    CheckColumn();
    const uint8_t index = WithConcreteLookup(Lookup(), [&](auto& lookup) {
        return WithDirection(Direction(), [&](auto d) {
            return Step<decltype(d)::value>(lookup, errors_.data(), scan_,
                                            SourceLanes(red, green, blue), out);
        });
    });
    SetColumn(Column() + Direction());
    return index;
}

void TFloydSteinbergDitherer::DitherRow(const uint8_t* bgr, uint8_t* indices) {
    WithConcreteLookup(Lookup(), [&](auto& lookup) {
        WithDirection(Direction(),
                      [&](auto d) { RunRow<decltype(d)::value>(lookup, bgr, indices); });
    });
}

void TFloydSteinbergDitherer::StartNextRow() {
    // The last cell the scan passed gets its total at the row's end.
    errors_[static_cast<size_t>(scan_.position - Direction())] = scan_.belowBehind;
    TDitherEngine::StartNextRow();
    scan_ = TScan{};
    scan_.position = Direction() > 0 ? 1 : Width();
}

std::unique_ptr<TDitherEngine> MakeDitherer(DitherKind kind, int width, TColorLookup& lookup) {
    switch (kind) {
    case DitherKind::DitherNearest:
        return std::make_unique<TDitherEngine>(width, lookup);
    case DitherKind::DitherFloydSteinberg:
        return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case DitherKind::DitherStucki:
        return std::make_unique<TStuckiDitherer>(width, lookup);
    case DitherKind::DitherSierra:
        return std::make_unique<TSierraDitherer>(width, lookup);
    case DitherKind::DitherJarvisJudiceNinke:
        return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case DitherKind::DitherStevensonArce:
        return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case DitherKind::DitherBurkes:
        return std::make_unique<TBurkesDitherer>(width, lookup);
    }
    return nullptr;
}

} // namespace vantile::GIFImage
