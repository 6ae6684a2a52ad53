#include "base/services/idcache.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

// The smallest power of two >= 2 x count; at least 1.
uint32_t IIdCacheSlotsFor(uint64_t count) {
    const uint64_t wanted = 2 * count;
    ASSERT(wanted <= 0x80000000ull);
    uint32_t slots = 1;
    while (slots < wanted)
        slots <<= 1;
    return slots;
}

// Bulk insertion keeps the load below two thirds.
bool IIdCacheFits(uint64_t total, uint32_t slots) {
    return total * 3 < (uint64_t)slots * 2;
}

} // namespace

void CIdCache::Init(uint32_t expected) {
    ASSERT(!m_count);
    const uint32_t slots = IIdCacheSlotsFor(expected);
    m_slots.SetCountExact(slots);
    m_slots.Zero(0, slots);
    m_mask = slots - 1;
}

bool CIdCache::Insert(uint32_t id) {
    const uint32_t start = id & m_mask;
    uint32_t index = start;
    for (;;) {
        const uint32_t slot = m_slots[index];
        if (slot == id)
            return false;
        if (!slot)
            break;
        index = (index + 1) & m_mask;
        ASSERT(index != start);
    }
    m_slots[index] = id;
    ++m_count;
    return true;
}

void CIdCache::Rebuild(uint64_t total, uint32_t count, const uint32_t ids[]) {
    // The held ids in slot order, then the new ones.
    TArray<uint32_t> all;
    all.Reserve((uint32_t)total);
    for (const uint32_t slot : m_slots) {
        if (slot)
            all.Add(slot);
    }
    all.AddRange(ids, count);

    m_count = 0;
    Init((uint32_t)total);
    for (const uint32_t id : all)
        Insert(id);
}

bool CIdCache::Add(uint32_t id) {
    ASSERT(id);
    // A set without slots, or one that would pass two thirds, grows first: an
    // insertion never finds the table full.
    if (!m_slots.Count() || !IIdCacheFits((uint64_t)m_count + 1, m_slots.Count())) {
        if (Contains(id))
            return false;
        Rebuild((uint64_t)m_count + 1, 1, &id);
        return true;
    }
    return Insert(id);
}

void CIdCache::AddMany(uint32_t count, const uint32_t ids[]) {
    ASSERT(ids || !count);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT(ids[i]);
    const uint64_t total = (uint64_t)m_count + count;
    if (m_slots.Count() && IIdCacheFits(total, m_slots.Count())) {
        for (uint32_t i = 0; i < count; ++i)
            Insert(ids[i]);
        return;
    }
    Rebuild(total, count, ids);
}

bool CIdCache::Contains(uint32_t id) const {
    // 0 marks an empty slot: it is never held.
    if (!id || !m_count)
        return false;
    const uint32_t start = id & m_mask;
    uint32_t index = start;
    do {
        const uint32_t slot = m_slots[index];
        if (slot == id)
            return true;
        if (!slot)
            return false;
        index = (index + 1) & m_mask;
    } while (index != start);
    return false;
}

void CIdCache::Clear() {
    m_slots.Zero(0, m_slots.Count());
    m_count = 0;
}
