// Hash tables: THash, the THashLink that its nodes embed, and the integer
// key hashes.
//
// THash chains nodes in power-of-two slots. Each node embeds a THashLink
// (the stored hash value, a link in the table's list of all nodes and a link
// in its slot's list), so inserting and removing never allocate and the table
// never owns its nodes. The list of all nodes keeps insertion order unless
// the owner reorders it; iteration walks that list.
//
//     struct CEntry { uint32_t m_id; THashLink m_hashLink; };
//     HASH_DECLARE(CEntry, m_hashLink) table;
//     table.Insert(&entry, HashDword(entry.m_id));
//     CEntry* found = table.Find(HashDword(id), [&](const CEntry& e) { return e.m_id == id; });
//
// Text keys hash with StrHashI and compare with StrCmpI (base/rtl/core/str.h), so
// they match without regard to the case of A-Z.
//
// A table starts with 8 slots. Before a node joins a slot that already holds
// four, the table doubles its slots, as long as the doubled count stays
// within the slot limit (1024 unless set); past the limit chains grow.
// Resizing relinks the nodes by their stored hashes in list order: hashes are
// never recomputed. Destroying the table unlinks its nodes; destroying a node
// (its THashLink) takes it out of the table.
// Not thread-safe: whoever shares a table between threads locks around it.
#pragma once

#include "base/os/core/err.h"
#include "base/os/core/memhash.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t HASH_SLOTS_DEFAULT = 8;
constexpr uint32_t HASH_SLOT_LIMIT_DEFAULT = 1024;

// The byte hash (HashBytes) of a key's little-endian bytes, whatever the
// byte order of the machine.
inline uint32_t HashDword(uint32_t key) {
    uint32_t hash = HASH_START;
    for (unsigned shift = 0; shift < 32; shift += 8)
        hash = HashStep(hash, (uint8_t)(key >> shift));
    return hash;
}

inline uint32_t HashQword(uint64_t key) {
    uint32_t hash = HASH_START;
    for (unsigned shift = 0; shift < 64; shift += 8)
        hash = HashStep(hash, (uint8_t)(key >> shift));
    return hash;
}

// FNV-1a over 64 bits, folded into *digest (start from HASH_DIGEST_START):
// the state digests the tests compare, not a checksum anything stored or
// sent relies on.
constexpr uint64_t HASH_DIGEST_START = 0xCBF29CE484222325ull;
inline void HashDigest(uint64_t* digest, const void* data, size_t bytes) {
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        *digest = (*digest ^ first[i]) * 0x100000001B3ull;
}
inline void HashDigestWord(uint64_t* digest, uint32_t value) {
    HashDigest(digest, &value, sizeof(value));
}

// A node is in a table while m_linkToFull is linked. Moving a node moves its
// membership with it; copying one gives an unlinked copy.
struct THashLink {
    uint32_t m_hash = 0;
    TLink m_linkToFull;
    TLink m_linkToSlot;
};

template <class T>
class THash {
public:
    explicit THash(uintptr_t linkOffset = LINK_OFFSET_UNINIT, uint32_t slotLimit = HASH_SLOT_LIMIT_DEFAULT);
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;
    // Members go in reverse: the slot lists first, then the list of all nodes.
    ~THash() = default;

    // The offset of the THashLink inside each node; set while the table is empty.
    void SetLinkOffset(uintptr_t linkOffset);
    uintptr_t LinkOffset() const { return m_linkOffset; }
    THashLink* LinkOf(const T* node) const { return (THashLink*)((uintptr_t)node + m_linkOffset); }

    // count is a power of two, at least 2; it may exceed the slot limit,
    // which only bounds automatic growth.
    void SetSlotCount(uint32_t count);
    uint32_t SlotCount() const { return m_slotMask + 1; }
    void SetSlotLimit(uint32_t slotLimit) { m_slotLimit = slotLimit; }
    uint32_t SlotLimit() const { return m_slotLimit; }

    // Links node at the end of the table's order under hashValue. A node
    // already in the table moves to the end under its new hash.
    void Insert(T* node, uint32_t hashValue);

    // The first node in the slot of hashValue whose stored hash equals it and
    // for which equals(const T&) holds; null when there is none. FindNext
    // continues after node with the same hash and test, for keys that may
    // repeat. The forms without a test serve tables whose hash is the key.
    template <class Equals>
    T* Find(uint32_t hashValue, Equals&& equals) const;
    T* Find(uint32_t hashValue) const {
        return Find(hashValue, [](const T&) { return true; });
    }
    template <class Equals>
    T* FindNext(const T* node, Equals&& equals) const;
    T* FindNext(const T* node) const {
        return FindNext(node, [](const T&) { return true; });
    }

    // Moves node within the table's order, as TList::Link places it.
    void Reorder(T* node, uint32_t linkType = LIST_LINK_BEFORE, T* existingNode = nullptr);
    // Takes node out of the table; a node not in a table is left as it is.
    void Remove(T* node);

    // The table's order.
    T* Head() const { return m_fullList.Head(); }
    T* Tail() const { return m_fullList.Tail(); }
    T* Next(const T* node) const { return m_fullList.Next(node); }
    T* Prev(const T* node) const { return m_fullList.Prev(node); }

private:
    TList<T>& SlotOf(uint32_t hashValue) { return m_slotListArray[hashValue & m_slotMask]; }
    const TList<T>& SlotOf(uint32_t hashValue) const { return m_slotListArray[hashValue & m_slotMask]; }
    uintptr_t SlotLinkOffset() const;
    bool IsSlotCrowded(uint32_t hashValue) const;

    TList<T> m_fullList;
    uintptr_t m_linkOffset;
    TFixedArray<TList<T>> m_slotListArray;
    uint32_t m_slotMask = 0;
    uint32_t m_slotLimit;
};

// A THash whose offset is fixed by its type.
template <class T, uintptr_t LinkOffset>
class THashDecl : public THash<T> {
public:
    explicit THashDecl(uint32_t slotLimit = HASH_SLOT_LIMIT_DEFAULT) : THash<T>(LinkOffset, slotLimit) {}
};

#define HASH_DECLARE(T, link) THashDecl<T, offsetof(T, link)>

// ---------------------------------------------------------------------------
// The template bodies.

// The chain length at which a slot asks for more slots.
constexpr uint32_t HASH_SLOT_CROWD = 4;

template <class T>
THash<T>::THash(uintptr_t linkOffset, uint32_t slotLimit)
    : m_linkOffset(LINK_OFFSET_UNINIT), m_slotLimit(slotLimit) {
    ASSERT(!m_fullList.Head());
    ASSERT(!m_slotListArray.Count());
    ASSERT(!m_slotMask);
    SetSlotCount(HASH_SLOTS_DEFAULT);
    if (linkOffset != LINK_OFFSET_UNINIT)
        SetLinkOffset(linkOffset);
}

template <class T>
uintptr_t THash<T>::SlotLinkOffset() const {
    if (m_linkOffset == LINK_OFFSET_UNINIT)
        return LINK_OFFSET_UNINIT;
    return m_linkOffset + offsetof(THashLink, m_linkToSlot);
}

template <class T>
void THash<T>::SetLinkOffset(uintptr_t linkOffset) {
    ASSERT(!m_fullList.Head());
    m_linkOffset = linkOffset;
    m_fullList.SetLinkOffset(linkOffset + offsetof(THashLink, m_linkToFull));
    const uintptr_t slotLinkOffset = SlotLinkOffset();
    for (TList<T>& slot : m_slotListArray)
        slot.SetLinkOffset(slotLinkOffset);
}

template <class T>
void THash<T>::SetSlotCount(uint32_t count) {
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    if (count == m_slotListArray.Count())
        return;

    // Releasing the old slot lists unlinks every slot link; nothing is left
    // pointing into the old array when it is freed.
    m_slotListArray.SetCountExact(0);
    m_slotListArray.SetCountExact(count);
    m_slotMask = count - 1;
    const uintptr_t slotLinkOffset = SlotLinkOffset();
    for (TList<T>& slot : m_slotListArray)
        slot.SetLinkOffset(slotLinkOffset);

    // In list order, so equal hashes keep their order within a slot.
    for (T* node = m_fullList.Head(); node; node = m_fullList.Next(node))
        SlotOf(LinkOf(node)->m_hash).Link(node);
}

template <class T>
bool THash<T>::IsSlotCrowded(uint32_t hashValue) const {
    const TList<T>& slot = SlotOf(hashValue);
    uint32_t count = 0;
    for (const T* node = slot.Head(); node; node = slot.Next(node)) {
        if (++count >= HASH_SLOT_CROWD)
            return true;
    }
    return false;
}

template <class T>
void THash<T>::Insert(T* node, uint32_t hashValue) {
    ASSERT(node);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    THashLink& link = *LinkOf(node);
    // Out first: a node inserted again must not count itself in its slot.
    link.m_linkToFull.Unlink();
    link.m_linkToSlot.Unlink();
    link.m_hash = hashValue;

    const uint64_t doubled = 2ull * SlotCount();
    if (doubled <= m_slotLimit && IsSlotCrowded(hashValue))
        SetSlotCount((uint32_t)doubled);

    m_fullList.Link(node);
    SlotOf(hashValue).Link(node);
}

template <class T>
template <class Equals>
T* THash<T>::Find(uint32_t hashValue, Equals&& equals) const {
    const TList<T>& slot = SlotOf(hashValue);
    for (T* node = slot.Head(); node; node = slot.Next(node)) {
        if (LinkOf(node)->m_hash == hashValue && equals(*node))
            return node;
    }
    return nullptr;
}

template <class T>
template <class Equals>
T* THash<T>::FindNext(const T* node, Equals&& equals) const {
    ASSERT(node);
    const uint32_t hashValue = LinkOf(node)->m_hash;
    const TList<T>& slot = SlotOf(hashValue);
    for (T* next = slot.Next(node); next; next = slot.Next(next)) {
        if (LinkOf(next)->m_hash == hashValue && equals(*next))
            return next;
    }
    return nullptr;
}

template <class T>
void THash<T>::Reorder(T* node, uint32_t linkType, T* existingNode) {
    ASSERT(node);
    const THashLink& link = *LinkOf(node);
    ASSERT(link.m_linkToFull.IsLinked());
    // An existing node outside the table would carry node out of it.
    ASSERT(!existingNode || LinkOf(existingNode)->m_linkToFull.IsLinked());
    m_fullList.Link(node, linkType, existingNode);
}

template <class T>
void THash<T>::Remove(T* node) {
    ASSERT(node);
    THashLink& link = *LinkOf(node);
    link.m_linkToFull.Unlink();
    link.m_linkToSlot.Unlink();
}
