// Bit planes: a chain of equally sized two-dimensional bit arrays, one per
// level, as the agent code keeps its visibility bits.
//
// The first plane is embedded in its owner; the planes after it are
// allocated by the chain and freed with it. Every plane holds its bits in
// 32-bit words and grows in steps of 64 words; all planes keep the first
// plane's word count.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

struct BitArray2d {
    BitArray2d() = default;
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    // Frees the planes that follow.
    ~BitArray2d();

    TArray<uint32_t> m_words{64};
    BitArray2d* m_next = nullptr;
};

// Makes sure levelCount planes follow the first; each new one has as many
// words as the first, all zero. Planes beyond levelCount stay.
void BitArray2dSetLevelCount(BitArray2d* planes, uint32_t levelCount);
// Every plane grows, zero-filled, to at least wordIndex + 1 words.
void BitArray2dResize(BitArray2d* planes, uint32_t wordIndex);
// The words of the plane level links after the first (0: the first).
TArray<uint32_t>* BitArray2dGetLevel(BitArray2d* planes, uint32_t level);
// Walks the planes: a null cursor starts at the first plane; each call after
// moves it on, and null is returned past the last.
TArray<uint32_t>* BitArray2dNext(BitArray2d* planes, BitArray2d** cursor);
