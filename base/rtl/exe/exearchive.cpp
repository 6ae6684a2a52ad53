// The archive engine: stream lookup, stream writes, deletes, links and the
// commit sequence.
//
// Crash safety rests on three rules. New data, a new directory and a new MFT
// always go to space that the committed MFT holds free. Space released by a
// change becomes reusable only after the next commit has reached the disk.
// The header tail, which names the MFT, is written only after the new MFT
// has been flushed, and is flushed before the old MFT's space is reused. A
// crash therefore leaves the last committed state readable.

#include "base/os/core/err.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchiveint.h"
#include "base/rtl/core/log.h"

// ---------------------------------------------------------------------------
// MFT entries

// A new entry for stream: a file's first entry when firstIndex is 0, else
// linked right after firstIndex (so a file's other streams go newest first).
uint32_t CExeArchive::AddEntry(uint32_t firstIndex, uint8_t stream) {
    ASSERT(!firstIndex || !FindStream(firstIndex, stream));
    uint32_t index;
    if (m_freeEntryArray.Count()) {
        index = m_freeEntryArray.Pop();
    } else {
        ASSERT(m_entryArray.Count() < UINT32_MAX / ARCHIVE_ENTRY_BYTES);
        index = m_entryArray.Add(MftEntry{});
    }
    MftEntry& entry = m_entryArray[index];
    entry = MftEntry{};
    entry.flags = FLAG_ENTRY_USED;
    entry.stream = stream;
    if (!firstIndex) {
        entry.flags |= FLAG_FIRST_STREAM;
        return index;
    }
    MftEntry& first = m_entryArray[firstIndex];
    entry.nextStream = first.nextStream;
    first.nextStream = index;
    return index;
}

void CExeArchive::FreeFile(uint32_t firstIndex) {
    uint32_t index = firstIndex;
    while (index) {
        ASSERT(index >= INDEX_FIRST_FILE);
        MftEntry& entry = m_entryArray[index];
        const uint32_t next = entry.nextStream;
        if (entry.size)
            ReleaseExtent(entry.offset, entry.size);
        entry = MftEntry{};
        if (index + 1 == m_entryArray.Count())
            m_entryArray.Shrink(index);
        else
            m_freeEntryArray.Add(index);
        index = next;
    }
}

uint32_t CExeArchive::FindStream(uint32_t firstIndex, uint8_t stream) const {
    for (uint32_t index = firstIndex; index; index = m_entryArray[index].nextStream) {
        if (m_entryArray[index].stream == stream)
            return index;
    }
    return 0;
}

uint32_t CExeArchive::FindStreamOf(uint32_t fileId, uint8_t stream) const {
    const uint32_t node = DirFind(fileId);
    return node ? FindStream(m_nodeArray[node].mftIndex, stream) : 0;
}

// ---------------------------------------------------------------------------
// Commit

void CExeArchive::WriteHeaderTail() {
    uint8_t tail[ARCHIVE_HEADER_TAIL_BYTES];
    CByteWriter writer(tail, sizeof(tail));
    IExeArchiveWriteHeaderTail(&writer, m_header);
    ASSERT(!writer.Failed());
    m_procs.writeAsyncProc(m_userValue, ARCHIVE_HEADER_TAIL_OFFSET, tail, sizeof(tail));
}

// The first change after a commit. On disk the flag tells that newer data
// may lie in free space; a running commit already has it set.
void CExeArchive::MarkModified() {
    ASSERT(!m_dirty);
    m_dirty = true;
    if (m_writeState != STATE_READY)
        return;
    ASSERT(!(m_header.flags & FLAG_HEADER_MODIFYING));
    m_header.flags |= FLAG_HEADER_MODIFYING;
    WriteHeaderTail();
}

// After a change: commit now unless one runs or the owner batches changes.
void CExeArchive::ChangeDone() {
    if (!m_dirty)
        MarkModified();
    if (m_writeState == STATE_READY && m_autoCommit)
        Commit();
}

void CExeArchive::Commit() {
    ASSERT(m_dirty);
    ASSERT(m_writeState == STATE_READY);
    ASSERT(m_header.flags & FLAG_HEADER_MODIFYING);
    ASSERT(IsWritable());
    m_dirty = false;
    m_commitWanted = false;
    ++m_commitStarted;
    // What was released so far becomes free once this commit is on disk; the
    // old directory and MFT, released below, wait for the next one.
    m_releasingList.Splice(&m_pendingList);

    const uint32_t recordCount = m_recordArray.Count();
    ASSERT(recordCount <= UINT32_MAX / ARCHIVE_DIR_RECORD_BYTES);
    const uint32_t dirBytes = recordCount * ARCHIVE_DIR_RECORD_BYTES;
    m_encodeArray.SetCount(dirBytes);
    CByteWriter dir(m_encodeArray.Data(), dirBytes);
    for (const ArchiveDirRecord& record : m_recordArray)
        IExeArchiveWriteDirRecord(&dir, record);
    ASSERT(!dir.Failed());
    const uint32_t dirCrc = CrcCompute(0, m_encodeArray.Data(), dirBytes);
    const uint64_t dirOffset = AllocEntry(INDEX_TOC, dirBytes, 0, dirCrc);
    if (dirBytes)
        m_procs.writeAsyncProc(m_userValue, dirOffset, m_encodeArray.Data(), dirBytes);

    ASSERT(m_descriptor.signature == SIGNATURE);
    // The counter never returns to 0, the value of an archive never committed.
    m_descriptor.counter = m_descriptor.counter == UINT32_MAX ? 1 : m_descriptor.counter + 1;
    const uint32_t count = m_entryArray.Count();
    m_descriptor.entryCount = count;
    ASSERT(count >= ARCHIVE_FIXED_ENTRIES && count <= UINT32_MAX / ARCHIVE_ENTRY_BYTES);
    const uint32_t mftBytes = count * ARCHIVE_ENTRY_BYTES;
    m_encodeArray.SetCount(mftBytes);
    uint8_t* const mft = m_encodeArray.Data();
    CByteWriter writer(mft, mftBytes);
    IExeArchiveWriteDescriptor(&writer, m_descriptor);
    for (uint32_t index = 1; index < count; ++index)
        IExeArchiveWriteEntry(&writer, m_entryArray[index]);
    // The MFT's CRC leaves out entry 3, which holds it and the MFT's place.
    const uint32_t mftCrc = IExeArchiveMftCrc(mft, mftBytes);
    const uint64_t mftOffset = AllocEntry(INDEX_MFT, mftBytes, 0, mftCrc);
    writer.Seek(INDEX_MFT * ARCHIVE_ENTRY_BYTES);
    IExeArchiveWriteEntry(&writer, m_entryArray[INDEX_MFT]);
    ASSERT(!writer.Failed());
    m_procs.writeAsyncProc(m_userValue, mftOffset, mft, mftBytes);

    m_header.mftOffset = mftOffset;
    m_header.mftSize = mftBytes;
    m_writeState = STATE_FLUSH_MFT;
    m_procs.flushProc(m_userValue);
}

// ---------------------------------------------------------------------------
// Interface

void ExeArchiveClose(CExeArchive* engine, uint64_t* end) {
    ASSERT(engine);
    ASSERT(end);
    ASSERT(engine->m_writeState == STATE_READY);
    if (engine->m_dirty)
        LogPrintA(2, "Archive closed with uncommitted changes");
    *end = engine->m_endOfSpace;
    delete engine;
}

namespace {

// The place of a stream through the directory: zeros and false when absent.
bool IFindInDirectory(const CExeArchive* engine, uint32_t fileId, uint8_t stream,
                      ExeArchiveStreamPlace* place) {
    *place = ExeArchiveStreamPlace{};
    const uint32_t index = engine->FindStreamOf(fileId, stream);
    if (!index)
        return false;
    const MftEntry& entry = engine->m_entryArray[index];
    *place = ExeArchiveStreamPlace{entry.offset, index, entry.size, entry.extraBytes, entry.crc, nullptr};
    return true;
}

} // namespace

bool ExeArchiveGetStreamInfo(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* uniqueStreamId,
                             uint32_t* storedBytes, uint32_t* extraBytes) {
    ASSERT(engine);
    ASSERT(fileId);
    ExeArchiveStreamPlace place;
    const bool found = IFindInDirectory(engine, fileId, stream, &place);
    *uniqueStreamId = place.uniqueStreamId;
    if (storedBytes)
        *storedBytes = place.storedBytes;
    if (extraBytes)
        *extraBytes = place.extraBytes;
    return found;
}

void ExeArchivePrefetchStream(const CExeArchive* engine, uint32_t fileId, uint8_t stream) {
    if (!stream && engine->m_placeArray.Count())
        engine->PlacePrefetch(fileId);
}

bool ExeArchiveFindStream(CExeArchive* engine, uint32_t fileId, uint8_t stream,
                          ExeArchiveStreamPlace* place) {
    ASSERT(engine);
    ASSERT(fileId);
    ASSERT(place);
    if (!stream && engine->m_placeArray.Count()) {
        ArchivePlaceSlot* const found = engine->PlaceFind(fileId);
        if (!found) {
            *place = ExeArchiveStreamPlace{};
            return false;
        }
        *place = ExeArchiveStreamPlace{found->Offset(),    found->uniqueStreamId,
                                       found->storedBytes, found->ExtraBytes(),
                                       found->crc,         found->OpenWord()};
        return true;
    }
    return IFindInDirectory(engine, fileId, stream, place);
}

uint32_t ExeArchiveOpenWordCount(const CExeArchive* engine) {
    return engine->m_placeArray.Count();
}

uintptr_t* ExeArchiveOpenWordAt(CExeArchive* engine, uint32_t index) {
    ArchivePlaceSlot& slot = engine->m_placeArray[index];
    return slot.fileId ? slot.OpenWord() : nullptr;
}

bool ExeArchiveGetStoredInfo(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* storedBytes,
                             uint32_t* extraBytes, uint32_t* crc) {
    ASSERT(engine);
    ASSERT(fileId);
    ASSERT(storedBytes && extraBytes && crc);
    ExeArchiveStreamPlace place;
    const bool found = IFindInDirectory(engine, fileId, stream, &place);
    *storedBytes = place.storedBytes;
    *extraBytes = place.extraBytes;
    *crc = place.crc;
    return found;
}

bool ExeArchiveExists(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* uniqueStreamId) {
    return ExeArchiveGetStreamInfo(engine, fileId, stream, uniqueStreamId, nullptr, nullptr);
}

void ExeArchiveReadStream(CExeArchive* engine, uint32_t uniqueStreamId, void* buffer, uint32_t* crc) {
    ASSERT(engine);
    ASSERT(crc);
    ASSERT(uniqueStreamId >= INDEX_FIRST_FILE);
    ASSERT(engine->IsUsed(uniqueStreamId));
    const MftEntry& entry = engine->m_entryArray[uniqueStreamId];
    *crc = entry.crc;
    if (entry.size)
        engine->m_procs.readAsyncProc(engine->m_userValue, entry.offset, buffer, entry.size);
}

void ExeArchiveWriteStream(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* uniqueStreamId,
                           const void* data, uint32_t bytes, uint32_t extraBytes) {
    ASSERT(engine);
    ASSERT(fileId);
    ASSERT(uniqueStreamId);
    ASSERT(data || !bytes);
    ASSERT(engine->IsWritable());
    if (!engine->m_dirty)
        engine->MarkModified();

    const uint32_t node = engine->DirFind(fileId);
    uint32_t index;
    if (!node) {
        index = engine->AddEntry(0, stream);
        engine->DirAdd(fileId, index);
    } else {
        const uint32_t first = engine->m_nodeArray[node].mftIndex;
        index = engine->FindStream(first, stream);
        if (!index)
            index = engine->AddEntry(first, stream);
    }

    const uint64_t offset = engine->AllocEntry(index, bytes, extraBytes, CrcCompute(0, data, bytes));
    if (bytes)
        engine->m_procs.writeAsyncProc(engine->m_userValue, offset, data, bytes);
    *uniqueStreamId = index;
    engine->ChangeDone();
}

bool ExeArchiveDeleteId(CExeArchive* engine, uint32_t fileId) {
    ASSERT(engine);
    ASSERT(fileId);
    ASSERT(engine->IsWritable());
    if (!engine->DirFind(fileId))
        return false;
    uint32_t mftIndex;
    if (engine->DirRemove(fileId, &mftIndex))
        engine->FreeFile(mftIndex);
    engine->ChangeDone();
    return true;
}

bool ExeArchiveLink(CExeArchive* engine, uint32_t linkId, uint32_t existingId) {
    ASSERT(engine);
    ASSERT(linkId);
    ASSERT(existingId);
    ASSERT(engine->IsWritable());
    const uint32_t existing = engine->DirFind(existingId);
    if (!existing)
        return false;
    if (linkId == existingId)
        return true;
    const uint32_t mftIndex = engine->m_nodeArray[existing].mftIndex;
    if (engine->DirFind(linkId)) {
        uint32_t oldIndex;
        if (engine->DirRemove(linkId, &oldIndex))
            engine->FreeFile(oldIndex);
    }
    engine->DirAdd(linkId, mftIndex);
    engine->ChangeDone();
    return true;
}

bool ExeArchiveGetLinkRange(CExeArchive* engine, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(engine);
    ASSERT(fileId);
    ASSERT(lowest && highest);
    *lowest = 0;
    *highest = 0;
    const uint32_t node = engine->DirFind(fileId);
    if (!node)
        return false;
    *lowest = fileId;
    *highest = fileId;
    const uint32_t mftIndex = engine->m_nodeArray[node].mftIndex;
    uint32_t other = engine->m_mftArray[mftIndex].head;
    for (; other; other = engine->m_nodeArray[other].nextInMft) {
        const uint32_t id = engine->m_nodeArray[other].fileId;
        if (id < *lowest)
            *lowest = id;
        if (id > *highest)
            *highest = id;
    }
    return true;
}

void ExeArchiveSetAutoCommit(CExeArchive* engine, bool on) {
    ASSERT(engine);
    engine->m_autoCommit = on;
    if (engine->m_dirty && engine->m_writeState == STATE_READY)
        engine->Commit();
}

uint32_t ExeArchiveRequestCommit(CExeArchive* engine) {
    ASSERT(engine);
    ASSERT(engine->IsWritable());
    // The running commit, if any, took every change made before it started.
    if (!engine->m_dirty)
        return engine->m_commitStarted;
    if (engine->m_writeState == STATE_READY) {
        engine->Commit();
        return engine->m_commitStarted;
    }
    engine->m_commitWanted = true;
    return engine->m_commitStarted + 1;
}

uint32_t ExeArchiveGetCommitCount(const CExeArchive* engine) {
    ASSERT(engine);
    return engine->m_commitDone;
}

void ExeArchiveGetFileList(CExeArchive* engine, TArray<FileListRecord>* fileList) {
    ASSERT(engine);
    ASSERT(fileList);
    struct Group {
        uint32_t lowest;
        uint32_t highest;
        uint32_t mftIndex;
    };
    constexpr uint32_t GROUPS_START = 65536;
    TArray<Group> groupArray;
    groupArray.Reserve(GROUPS_START);
    for (uint32_t mftIndex = 0; mftIndex < engine->m_mftArray.Count(); ++mftIndex) {
        const uint32_t head = engine->m_mftArray[mftIndex].head;
        if (!head)
            continue;
        Group group{UINT32_MAX, 0, mftIndex};
        for (uint32_t node = head; node; node = engine->m_nodeArray[node].nextInMft) {
            const uint32_t id = engine->m_nodeArray[node].fileId;
            group.lowest = id < group.lowest ? id : group.lowest;
            group.highest = id > group.highest ? id : group.highest;
        }
        groupArray.Add(group);
    }
    fileList->Reserve(GROUPS_START);
    for (const Group& group : groupArray) {
        for (uint32_t index = group.mftIndex; index; index = engine->m_entryArray[index].nextStream) {
            const MftEntry& entry = engine->m_entryArray[index];
            fileList->Add(FileListRecord{entry.offset, entry.size + entry.extraBytes, entry.stream, 0,
                                         group.lowest, group.highest});
        }
    }
}

void ExeArchiveRequestRepair(CExeArchive* engine) {
    ASSERT(engine);
    ASSERT(engine->IsWritable());
    engine->m_header.flags |= FLAG_HEADER_REPAIR;
    // A running commit writes the flag with its header tail; writing the tail
    // now could name an MFT that is not on disk yet.
    if (engine->m_writeState == STATE_READY)
        engine->WriteHeaderTail();
}

void ExeArchiveOnNotify(CExeArchive* engine, uint32_t code) {
    ASSERT(engine);
    if (engine->m_writeState == STATE_FLUSH_CREATE && code == EXE_ARCHIVE_NOTIFY_FLUSHED) {
        // The new header is on disk; the first commit's flush comes next.
        engine->m_writeState = STATE_FLUSH_MFT;
        return;
    }
    if (engine->m_writeState == STATE_FLUSH_MFT && code == EXE_ARCHIVE_NOTIFY_FLUSHED) {
        // The new directory and MFT are on disk: name them.
        engine->WriteHeaderTail();
        engine->m_writeState = STATE_FLUSH_HEADER;
        engine->m_procs.flushProc(engine->m_userValue);
        engine->m_procs.barrierProc(engine->m_userValue);
        return;
    }
    if (engine->m_writeState == STATE_FLUSH_HEADER && code == EXE_ARCHIVE_NOTIFY_BARRIER) {
        // The header names the new MFT on disk: what the old one held is free.
        engine->ReleaseStep();
        engine->m_writeState = STATE_READY;
        engine->m_commitDone = engine->m_commitStarted;
        if (!engine->m_dirty) {
            engine->m_header.flags &= ~FLAG_HEADER_MODIFYING;
            engine->WriteHeaderTail();
        } else if (engine->m_autoCommit || engine->m_commitWanted) {
            engine->Commit();
        }
    }
}

void ExeArchiveCommit(CExeArchive* engine) {
    ASSERT(engine);
    engine->Commit();
}
