// What the runtime's service modules share among themselves.
#pragma once

#include <cstddef>

// The number of elements of an array, for bounds that assertions name.
template <class T, size_t N>
constexpr size_t arrsize (const T (&)[N]) {
    return N;
}
