// What the constant tables share among themselves: the sort that orders
// the start-up indexes and the filling of large tables from their rows.
#pragma once

#include "game/const/consttext.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>

// Sorts pointers by the key that `compare` orders (negative, zero,
// positive), in place and without recursion. The order of equal keys is the
// one this partition leaves, which the game's enumerations keep: the middle
// element is the pivot and goes to the front, the scans run from both ends
// past keys equal to the pivot, and the larger part waits on a stack while
// the smaller one is sorted first.
template <class T>
void IConstQuickSort(const T* items[], unsigned count, int (*compare)(const T*, const T*)) {
    if (count < 2)
        return;
    // The smaller part is always sorted first, so the stack never holds more
    // parts than the count has bits.
    constexpr unsigned STACK = 64;
    unsigned lowStack[STACK];
    unsigned highStack[STACK];
    unsigned depth = 0;
    unsigned lo = 0;
    unsigned hi = count - 1;
    for (;;) {
        const unsigned mid = lo + (hi - lo + 1) / 2;
        const T* swap = items[mid];
        items[mid] = items[lo];
        items[lo] = swap;
        unsigned up = lo;
        unsigned down = hi + 1;
        for (;;) {
            do {
                ++up;
            } while (up <= hi && compare(items[up], items[lo]) <= 0);
            do {
                --down;
            } while (down > lo && compare(items[down], items[lo]) >= 0);
            if (down < up)
                break;
            swap = items[up];
            items[up] = items[down];
            items[down] = swap;
        }
        swap = items[lo];
        items[lo] = items[down];
        items[down] = swap;
        // Parts [lo, down - 1] and [up, hi]; a part of one element is done.
        const bool lowHasTwo = lo + 1 < down;
        const bool highHasTwo = up < hi;
        if (down - 1 - lo >= hi - up) {
            if (lowHasTwo) {
                ASSERT(depth < STACK);
                lowStack[depth] = lo;
                highStack[depth++] = down - 1;
            }
            if (highHasTwo) {
                lo = up;
                continue;
            }
        } else {
            if (highHasTwo) {
                ASSERT(depth < STACK);
                lowStack[depth] = up;
                highStack[depth++] = hi;
            }
            if (lowHasTwo) {
                hi = down - 1;
                continue;
            }
        }
        if (depth == 0)
            return;
        --depth;
        lo = lowStack[depth];
        hi = highStack[depth];
    }
}

// A large table as the program reads it: every row empty, then the rows
// that the game data fills over them.
template <class T, size_t N>
struct TConstTable {
    T rows[N];
};

template <class T>
struct TConstRow {
    uint32_t index;
    T record;
};

template <class T, size_t N, size_t M>
constexpr TConstTable<T, N> IConstTableFill(const TConstRow<T> (&filled)[M], T (*empty)(uint32_t index)) {
    TConstTable<T, N> table = {};
    for (uint32_t index = 0; index < N; ++index)
        table.rows[index] = empty(index);
    for (const TConstRow<T>& row : filled)
        table.rows[row.index] = row.record;
    return table;
}

// The attribute index and the store's category index, sorted at start-up.
struct ConstAttribData;
void IConstAttribIndexBuild(const ConstAttribData* index[]);
struct ConstStoreData;
void IConstStoreIndexBuild(const ConstStoreData* index[]);

// What each table occupies in the program against what its records alone
// need, for the benchmark that keeps the tables near that bound.
struct ConstTableBytes {
    const char* name;
    size_t bytes;
    size_t recordBytes;
};

constexpr unsigned CONST_TABLE_BYTES_MAX = 64;

struct ConstTableByteList {
    ConstTableBytes tables[CONST_TABLE_BYTES_MAX];
    unsigned count;
};

inline void IConstTableBytesAdd(ConstTableByteList* list, const char* name, size_t bytes,
                                size_t recordBytes) {
    ASSERT(list->count < CONST_TABLE_BYTES_MAX);
    list->tables[list->count++] = {name, bytes, recordBytes};
}

void IConstSkillListBytes(ConstTableByteList* list);
void IConstAttribListBytes(ConstTableByteList* list);
void IConstCharListBytes(ConstTableByteList* list);
void IConstMissionListBytes(ConstTableByteList* list);
void IConstVocabListBytes(ConstTableByteList* list);
void IConstStoreListBytes(ConstTableByteList* list);
void IConstEffectListBytes(ConstTableByteList* list);
void IConstColorListBytes(ConstTableByteList* list);
void IConstItemListBytes(ConstTableByteList* list);

// The language column of the embedded texts for a code page class and a
// user language (the platform's numbers): the user's language where the
// code page shows it, else English.
unsigned IConstTextEmbLanguage(unsigned codePageClass, unsigned userLanguage);
// The embedded text's record with every column as written.
const ConstTextEmb* IConstTextEmbGetRecord(uint32_t textEmb);
