// Arithmetic and indexing in the image code are checked: an overflow raises
// "Débordement d'entier", an index out of range "Erreur de vérification d'étendue".
#pragma once

#include "platform/Errors.h"

#include <concepts>
#include <cstddef>
#include <limits>
#include <utility>

namespace vantile {

[[noreturn]] void ThrowIntOverflow();
[[noreturn]] void ThrowRangeError();

template <std::integral T> T CheckedAdd(T a, T b) {
    T result;
    if (__builtin_add_overflow(a, b, &result))
        ThrowIntOverflow();
    return result;
}

template <std::integral T> T CheckedSub(T a, T b) {
    T result;
    if (__builtin_sub_overflow(a, b, &result))
        ThrowIntOverflow();
    return result;
}

template <std::integral T> T CheckedMul(T a, T b) {
    T result;
    if (__builtin_mul_overflow(a, b, &result))
        ThrowIntOverflow();
    return result;
}

// Converts between integer types, raising the range error when the value does
// not fit (the checked conversion of the original code).
template <std::integral To, std::integral From> To CheckedCast(From value) {
    if (!std::in_range<To>(value))
        ThrowRangeError();
    return static_cast<To>(value);
}

// Checks 0 <= index < size.
template <std::integral I> size_t CheckedIndex(I index, size_t size) {
    if (std::cmp_less(index, 0) || std::cmp_greater_equal(index, size))
        ThrowRangeError();
    return static_cast<size_t>(index);
}

} // namespace vantile
