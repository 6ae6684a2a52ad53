// CIdCache: a set of non-zero 32-bit ids in one open-addressing table.
//
// Ids are stored in a power-of-two array of slots, probed linearly from
// id AND mask; 0 marks an empty slot, so 0 is never an id. Bulk insertion
// rebuilds the table when it would pass two thirds full; so does a single
// insertion, so the table never fills up. Not thread-safe: one owner at a time.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

class CIdCache {
public:
    CIdCache() : m_slots(64) {}

    // Only while the set is empty: slots for expected ids, the smallest power
    // of two >= 2 x expected, all empty.
    void Init(uint32_t expected);

    // True when id (non-zero) was not yet in the set.
    bool Add(uint32_t id);
    void AddMany(uint32_t count, const uint32_t ids[]);
    bool Contains(uint32_t id) const;
    // Empties the set; the number of slots stays.
    void Clear();

    uint32_t Count() const { return m_count; }
    uint32_t SlotCount() const { return m_slots.Count(); }

private:
    void Rebuild(uint64_t total, uint32_t count, const uint32_t ids[]);
    bool Insert(uint32_t id);

    uint32_t m_count = 0;
    uint32_t m_mask = 0;
    TArray<uint32_t> m_slots;
};
