// The archive engine's directory: the stored records {file id, MFT index}
// and their index, a hash table by file id whose nodes also chain the file
// ids that name one MFT index (linked ids).

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/exe/exearchiveint.h"

namespace {

constexpr uint32_t DIR_BUCKETS_MIN = 16;
constexpr uint32_t DIR_BUCKET_SLACK = 512;
constexpr uint32_t DIR_NODE_SLACK = 256;
constexpr uint32_t DIR_NODE_GRANULE = 512;

uint32_t HighestBit(uint32_t value) {
    return 31u - (uint32_t)__builtin_clz(value);
}

constexpr uint32_t PLACE_SLOTS_MIN = 16;
// Fibonacci hashing: ids that follow one another land far apart.
constexpr uint32_t PLACE_HASH_FACTOR = 0x9E3779B1u;

} // namespace

uint32_t CExeArchive::DirFind(uint32_t fileId) const {
    ASSERT(fileId);
    if (!m_bucketArray.Count())
        return 0;
    uint32_t node = m_bucketArray[fileId & (m_bucketArray.Count() - 1)];
    while (node && m_nodeArray[node].fileId != fileId)
        node = m_nodeArray[node].nextInBucket;
    return node;
}

// Buckets: a power of two by the record count, with room to spare; the node
// pool grows in one chunk to cover every record and then some.
void CExeArchive::DirSize() {
    const uint32_t recordCount = m_recordArray.Count();
    uint32_t bucketCount = 1u << HighestBit(recordCount + DIR_BUCKET_SLACK);
    if (bucketCount < DIR_BUCKETS_MIN)
        bucketCount = DIR_BUCKETS_MIN;

    const uint32_t larger = recordCount > bucketCount ? recordCount : bucketCount;
    const uint64_t least = (uint64_t)larger + DIR_NODE_SLACK;
    const uint64_t wanted = (least + DIR_NODE_GRANULE - 1) / DIR_NODE_GRANULE * DIR_NODE_GRANULE;
    ASSERT(wanted < UINT32_MAX);
    // Node 0 is never handed out: it stands for "none".
    const uint32_t nodeCount = (uint32_t)wanted + 1;
    if (nodeCount > m_nodeArray.Count()) {
        const uint32_t first = m_nodeArray.Count() ? m_nodeArray.Count() : 1;
        m_nodeArray.Resize(nodeCount, nodeCount);
        if (first == 1)
            m_nodeArray[0] = ArchiveDirNode{};
        // New nodes go onto the unused list, lowest first out.
        for (uint32_t node = nodeCount - 1; node >= first; --node) {
            m_nodeArray[node] = ArchiveDirNode{};
            m_nodeArray[node].nextInBucket = m_hashUnusedList;
            m_hashUnusedList = node;
        }
    }

    if (bucketCount == m_bucketArray.Count())
        return;
    m_bucketArray.SetCount(bucketCount);
    m_bucketArray.Zero(0, bucketCount);
    for (uint32_t node = 1; node < m_nodeArray.Count(); ++node) {
        ArchiveDirNode& dirNode = m_nodeArray[node];
        if (!dirNode.fileId)
            continue;
        uint32_t& head = m_bucketArray[dirNode.fileId & (bucketCount - 1)];
        dirNode.nextInBucket = head;
        head = node;
    }
}

void CExeArchive::DirClear() {
    m_recordArray.Clear();
    m_freeSlotArray.Clear();
    m_nodeArray.Clear();
    m_bucketArray.Clear();
    m_mftArray.Clear();
    m_hashUnusedList = 0;
}

// linkToMft is false only while a directory loads: a record naming an index
// beyond the MFT gets a node (so that duplicates show) but no MFT list.
void CExeArchive::DirAddNode(uint32_t fileId, uint32_t slot, uint32_t mftIndex, bool linkToMft) {
    if (!m_hashUnusedList)
        DirSize();
    const uint32_t node = m_hashUnusedList;
    ASSERT(node);
    ArchiveDirNode& dirNode = m_nodeArray[node];
    m_hashUnusedList = dirNode.nextInBucket;

    uint32_t& head = m_bucketArray[fileId & (m_bucketArray.Count() - 1)];
    dirNode = ArchiveDirNode{0, 0, head, fileId, slot, mftIndex};
    head = node;
    if (!linkToMft)
        return;
    if (mftIndex >= m_mftArray.Count()) {
        const uint32_t oldCount = m_mftArray.Count();
        m_mftArray.SetCount(mftIndex + 1);
        m_mftArray.Zero(oldCount, mftIndex + 1 - oldCount);
    }
    ArchiveMftRef& ref = m_mftArray[mftIndex];
    if (ref.head)
        m_nodeArray[ref.head].prevInMft = node;
    dirNode.nextInMft = ref.head;
    ref.head = node;
    ++ref.refCount;
}

void CExeArchive::DirAdd(uint32_t fileId, uint32_t mftIndex) {
    ASSERT(!DirFind(fileId));
    uint32_t slot;
    const ArchiveDirRecord record{fileId, mftIndex};
    if (m_freeSlotArray.Count()) {
        slot = m_freeSlotArray.Pop();
        m_recordArray[slot] = record;
    } else {
        slot = m_recordArray.Add(record);
    }
    DirAddNode(fileId, slot, mftIndex, true);
}

// *mftIndex: what the id named. True when that MFT index lost its last id.
bool CExeArchive::DirRemove(uint32_t fileId, uint32_t* mftIndex) {
    const uint32_t node = DirFind(fileId);
    ASSERT(node);
    ArchiveDirNode& dirNode = m_nodeArray[node];

    uint32_t* link = &m_bucketArray[fileId & (m_bucketArray.Count() - 1)];
    while (*link != node)
        link = &m_nodeArray[*link].nextInBucket;
    *link = dirNode.nextInBucket;

    *mftIndex = dirNode.mftIndex;
    bool lastId = false;
    if (dirNode.mftIndex < m_mftArray.Count()) {
        ArchiveMftRef& ref = m_mftArray[dirNode.mftIndex];
        if (ref.head == node) {
            ref.head = dirNode.nextInMft;
        } else if (dirNode.prevInMft) {
            m_nodeArray[dirNode.prevInMft].nextInMft = dirNode.nextInMft;
        }
        if (dirNode.nextInMft)
            m_nodeArray[dirNode.nextInMft].prevInMft = dirNode.prevInMft;
        if (ref.refCount) {
            --ref.refCount;
            lastId = !ref.refCount;
        }
    }

    const uint32_t slot = dirNode.slot;
    m_recordArray[slot] = ArchiveDirRecord{0, 0};
    if (slot + 1 == m_recordArray.Count())
        m_recordArray.Shrink(slot);
    else
        m_freeSlotArray.Add(slot);

    dirNode = ArchiveDirNode{};
    dirNode.nextInBucket = m_hashUnusedList;
    m_hashUnusedList = node;
    return lastId;
}

void CExeArchive::DirRemoveAllNaming(uint32_t mftIndex) {
    while (mftIndex < m_mftArray.Count() && m_mftArray[mftIndex].head) {
        uint32_t named;
        DirRemove(m_nodeArray[m_mftArray[mftIndex].head].fileId, &named);
    }
}

// One slot per id that names a stream 0, at most three quarters full, so
// that a probe meets an empty slot soon. An offset too far for a slot, which
// no real archive has, leaves the engine without the index: every lookup
// goes through the directory.
void CExeArchive::PlaceBuild() {
    ASSERT(!m_writable);
    uint32_t count = 0;
    for (uint32_t node = 1; node < m_nodeArray.Count(); ++node) {
        if (m_nodeArray[node].fileId)
            ++count;
    }
    uint32_t bits = HighestBit(PLACE_SLOTS_MIN);
    while ((1ull << bits) * 3 < (uint64_t)count * 4)
        ++bits;
    const uint32_t slotCount = 1u << bits;
    m_placeShift = 32 - bits;
    m_placeArray.Reset(slotCount);
    for (uint32_t node = 1; node < m_nodeArray.Count(); ++node) {
        const ArchiveDirNode& dirNode = m_nodeArray[node];
        if (!dirNode.fileId || dirNode.mftIndex >= m_entryArray.Count())
            continue;
        const uint32_t index = FindStream(dirNode.mftIndex, 0);
        if (!index)
            continue;
        const MftEntry& entry = m_entryArray[index];
        if (entry.offset >> ArchivePlaceSlot::PLACE_OFFSET_BITS) {
            m_placeArray.Clear();
            m_placeShift = 0;
            return;
        }
        uint32_t slot = PlaceHome(dirNode.fileId);
        while (m_placeArray[slot].fileId)
            slot = (slot + 1) & (slotCount - 1);
        const uint64_t trailer = (uint64_t)entry.extraBytes << ArchivePlaceSlot::PLACE_OFFSET_BITS;
        const uintptr_t openWord = DirRefCount(dirNode.mftIndex) > 1 ? ARCHIVE_PLACE_LINKED : 0;
        m_placeArray[slot] =
            ArchivePlaceSlot{dirNode.fileId, index, entry.offset | trailer, entry.size, entry.crc, openWord};
    }
}

void CArchivePlaceSlots::Reset(uint32_t count) {
    Clear();
    m_slots = static_cast<ArchivePlaceSlot*>(
        MemAllocTable((size_t)count * sizeof(ArchivePlaceSlot), __FILE__, __LINE__));
    m_count = count;
}

void CArchivePlaceSlots::Clear() {
    MemFreeTable(m_slots, (size_t)m_count * sizeof(ArchivePlaceSlot));
    m_slots = nullptr;
    m_count = 0;
}

uint32_t CExeArchive::PlaceHome(uint32_t fileId) const {
    return (fileId * PLACE_HASH_FACTOR) >> m_placeShift;
}

void CExeArchive::PlacePrefetch(uint32_t fileId) const {
    __builtin_prefetch(&m_placeArray[PlaceHome(fileId)]);
}

ArchivePlaceSlot* CExeArchive::PlaceFind(uint32_t fileId) {
    ASSERT(fileId);
    const uint32_t mask = m_placeArray.Count() - 1;
    for (uint32_t slot = PlaceHome(fileId);; slot = (slot + 1) & mask) {
        ArchivePlaceSlot& place = m_placeArray[slot];
        if (place.fileId == fileId)
            return &place;
        if (!place.fileId)
            return nullptr;
    }
}
