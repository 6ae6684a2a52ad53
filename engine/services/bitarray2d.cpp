// Bit planes: the chain, its growth and its walk.

#include "engine/services/bitarray2d.h"

#include "base/os/core/err.h"

namespace {

// Grows words to at least count entries, the new ones zero.
void GrowZeroed(TArray<uint32_t>* words, uint32_t count) {
    const uint32_t old = words->Count();
    if (count <= old)
        return;
    words->SetCount(count);
    words->Zero(old, count - old);
}

} // namespace

BitArray2d::~BitArray2d() {
    BitArray2d* next = m_next;
    m_next = nullptr;
    // One plane at a time: a long chain must not recurse as deep.
    while (next) {
        BitArray2d* const after = next->m_next;
        next->m_next = nullptr;
        delete next;
        next = after;
    }
}

void BitArray2dSetLevelCount(BitArray2d* planes, uint32_t levelCount) {
    ASSERT(planes);
    const uint32_t wordCount = planes->m_words.Count();
    BitArray2d* last = planes;
    for (uint32_t level = 0; level < levelCount; ++level) {
        if (!last->m_next) {
            BitArray2d* const plane = new BitArray2d;
            GrowZeroed(&plane->m_words, wordCount);
            last->m_next = plane;
        }
        last = last->m_next;
    }
}

void BitArray2dResize(BitArray2d* planes, uint32_t wordIndex) {
    ASSERT(planes);
    ASSERT(wordIndex < 0xFFFFFFFFu);
    for (BitArray2d* plane = planes; plane; plane = plane->m_next)
        GrowZeroed(&plane->m_words, wordIndex + 1);
}

TArray<uint32_t>* BitArray2dGetLevel(BitArray2d* planes, uint32_t level) {
    BitArray2d* array = planes;
    ASSERT(array);
    for (uint32_t i = 0; i < level; ++i) {
        array = array->m_next;
        ASSERT(array);
    }
    return &array->m_words;
}

TArray<uint32_t>* BitArray2dNext(BitArray2d* planes, BitArray2d** cursor) {
    ASSERT(planes);
    *cursor = *cursor ? (*cursor)->m_next : planes;
    return *cursor ? &(*cursor)->m_words : nullptr;
}
