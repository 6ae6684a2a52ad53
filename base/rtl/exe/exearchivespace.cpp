// The archive engine's free space: block allocation, released extents and
// their return to free space once a commit has reached the disk.

#include "base/os/core/err.h"
#include "base/rtl/exe/exearchiveint.h"

#include <algorithm>

namespace {

int Compare64(uint64_t a, uint64_t b) {
    return (a > b) - (a < b);
}

int CompareBySize(const void* key, const void* element, void*) {
    const ArchiveExtent& a = *static_cast<const ArchiveExtent*>(key);
    const ArchiveExtent& b = *static_cast<const ArchiveExtent*>(element);
    if (const int result = Compare64(a.size, b.size))
        return result;
    return Compare64(a.offset, b.offset);
}

int CompareByOffset(const void* key, const void* element, void*) {
    const ArchiveExtent& a = *static_cast<const ArchiveExtent*>(key);
    const ArchiveExtent& b = *static_cast<const ArchiveExtent*>(element);
    if (const int result = Compare64(a.offset, b.offset))
        return result;
    return Compare64(a.size, b.size);
}

// Free extents never overlap, so ordering them by their ends orders them as
// by their offsets: these find the extent ending or starting at a position.
int CompareEndsAt(const void* key, const void* element, void*) {
    const ArchiveExtent& extent = *static_cast<const ArchiveExtent*>(element);
    return Compare64(*static_cast<const uint64_t*>(key), extent.offset + extent.size);
}

int CompareStartsAt(const void* key, const void* element, void*) {
    const ArchiveExtent& extent = *static_cast<const ArchiveExtent*>(element);
    return Compare64(*static_cast<const uint64_t*>(key), extent.offset);
}

} // namespace

CExeArchive::CExeArchive()
    : m_bySize(CompareBySize, sizeof(ArchiveExtent)), m_byOffset(CompareByOffset, sizeof(ArchiveExtent)) {}

CExeArchive::~CExeArchive() {
    ClearFreeSpace();
    while (ArchiveFreeExtent* const spare = m_spareList.Head()) {
        m_spareList.Unlink(spare);
        delete spare;
    }
}

void CExeArchive::InsertFree(const ArchiveExtent& extent) {
    m_bySize.Insert(&extent);
    m_byOffset.Insert(&extent);
}

void CExeArchive::RemoveFree(const ArchiveExtent& extent) {
    // A copy: the element that extent may point at goes with the first removal.
    const ArchiveExtent copy = extent;
    ASSERT(m_bySize.Remove(&copy));
    ASSERT(m_byOffset.Remove(&copy));
}

// The smallest free extent that holds the request (of equal sizes, the one
// at the lowest offset), else the end of allocated space.
uint64_t CExeArchive::AllocSpace(uint64_t bytes) {
    ASSERT(bytes && !(bytes & (m_blockSize - 1)));
    const ArchiveExtent wanted{0, bytes};
    const ArchiveExtent* const found = static_cast<const ArchiveExtent*>(m_bySize.FindNotBelow(&wanted));
    if (!found) {
        const uint64_t offset = m_endOfSpace;
        m_endOfSpace += bytes;
        return offset;
    }
    const ArchiveExtent extent = *found;
    RemoveFree(extent);
    if (extent.size > bytes)
        InsertFree({extent.offset + bytes, extent.size - bytes});
    return extent.offset;
}

uint64_t CExeArchive::AllocEntry(uint32_t index, uint32_t size, uint32_t extraBytes, uint32_t crc) {
    MftEntry& entry = m_entryArray[index];
    ASSERT(entry.flags & FLAG_ENTRY_USED);
    ASSERT(extraBytes <= size);
    ASSERT(extraBytes <= UINT16_MAX);
    const bool isFixedLocation = index == INDEX_HEADER;
    if (isFixedLocation)
        crc = 0;
    if (entry.size)
        ReleaseExtent(entry.offset, entry.size);
    const uint64_t offset = size ? AllocSpace(RoundUp(size)) : 0;
    ASSERT(!isFixedLocation || !offset);
    entry.offset = offset;
    entry.size = size;
    entry.extraBytes = (uint16_t)extraBytes;
    entry.crc = crc;
    return offset;
}

// Released space waits in the pending list: the committed MFT may still name
// it, so it returns to free space only when a later commit is on disk.
void CExeArchive::ReleaseExtent(uint64_t offset, uint64_t size) {
    ArchiveFreeExtent* record = m_spareList.Head();
    if (record) {
        m_spareList.Unlink(record);
        --m_spareCount;
    } else {
        record = new ArchiveFreeExtent;
    }
    record->offset = offset;
    record->size = RoundUp(size);
    m_pendingList.Link(record);
}

void CExeArchive::ReleaseStep() {
    while (ArchiveFreeExtent* const record = m_releasingList.Head()) {
        m_releasingList.Unlink(record);
        ArchiveExtent merged{record->offset, record->size};
        const uint64_t end = merged.offset + merged.size;
        if (end < m_endOfSpace) {
            const ArchiveExtent* const before =
                static_cast<const ArchiveExtent*>(m_byOffset.Find(&merged.offset, CompareEndsAt, nullptr));
            if (before) {
                merged.offset = before->offset;
                merged.size += before->size;
                RemoveFree(*before);
            }
            const ArchiveExtent* const after =
                static_cast<const ArchiveExtent*>(m_byOffset.Find(&end, CompareStartsAt, nullptr));
            if (after) {
                merged.size += after->size;
                RemoveFree(*after);
            }
            InsertFree(merged);
        } else {
            // The top of allocated space comes down, past a free extent below it.
            ASSERT(end == m_endOfSpace);
            m_endOfSpace = merged.offset;
            const ArchiveExtent* highest = nullptr;
            {
                CBTreeIter iter(&m_byOffset);
                highest = static_cast<const ArchiveExtent*>(iter.Element());
            }
            if (highest && highest->offset + highest->size == m_endOfSpace) {
                m_endOfSpace = highest->offset;
                RemoveFree(*highest);
            }
        }
        if (m_spareCount < ARCHIVE_SPARES_MAX) {
            m_spareList.Link(record);
            ++m_spareCount;
        } else {
            delete record;
        }
    }
}

void CExeArchive::ClearFreeSpace() {
    for (auto* list : {&m_pendingList, &m_releasingList}) {
        while (ArchiveFreeExtent* const record = list->Head()) {
            list->Unlink(record);
            delete record;
        }
    }
    while (const void* const element = CBTreeIter(&m_byOffset).Element())
        RemoveFree(*static_cast<const ArchiveExtent*>(element));
    ASSERT(!m_bySize.Count());
    m_endOfSpace = 0;
}

// Free space is what the MFT's extents leave between them. Rejects an MFT
// whose extents overlap or run past the end of the file.
bool CExeArchive::RebuildFreeSpace(uint64_t fileLength) {
    ClearFreeSpace();
    TArray<uint32_t> order;
    for (uint32_t index = 0; index < m_entryArray.Count(); ++index) {
        if (m_entryArray[index].size)
            order.Add(index);
    }
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return m_entryArray[a].offset < m_entryArray[b].offset; });
    for (const uint32_t index : order) {
        const MftEntry& entry = m_entryArray[index];
        if (entry.offset < m_endOfSpace)
            return false;
        if (entry.offset > fileLength || entry.size > fileLength - entry.offset)
            return false;
        if (entry.offset > m_endOfSpace)
            ReleaseExtent(m_endOfSpace, entry.offset - m_endOfSpace);
        m_endOfSpace = RoundUp(entry.offset + entry.size);
    }
    m_releasingList.Splice(&m_pendingList);
    ReleaseStep();
    return true;
}
