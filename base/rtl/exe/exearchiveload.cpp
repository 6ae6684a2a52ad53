// The archive engine's open: header checks, loading the MFT and the
// directory, repair, and the creation of a new archive.

#include "base/os/core/err.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchiveint.h"
#include "base/rtl/core/log.h"

#include <algorithm>

namespace {

constexpr uint32_t FIXED_MFT_BYTES = ARCHIVE_FIXED_ENTRIES * ARCHIVE_ENTRY_BYTES;
// The check step reports progress at most this finely over the entries.
constexpr uint64_t PROGRESS_SCALE = 65536;
constexpr uint32_t CHECK_STEPS_MIN = 10;

// The repair's read buffer: a piece, or the whole of a shorter file.
uint32_t PieceBytes(uint64_t fileLength) {
    return fileLength < ARCHIVE_REPAIR_PIECE_BYTES ? (uint32_t)fileLength : ARCHIVE_REPAIR_PIECE_BYTES;
}

bool IsValidFixedEntry(const MftEntry& entry) {
    constexpr uint8_t both = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    return !entry.extraBytes && (entry.flags & both) == both && !entry.stream && !entry.nextStream;
}

bool IsValidHeader(const uint8_t bytes[ARCHIVE_HEADER_BYTES], const ArchiveHeader& header) {
    if (header.magic != IExeArchiveMagic() || header.headerSize < ARCHIVE_HEADER_BYTES)
        return false;
    // A power of two from 1 to 64 KiB.
    if (!header.blockSize || (header.blockSize & (header.blockSize - 1)) ||
        header.blockSize > ARCHIVE_BLOCK_SIZE_MAX)
        return false;
    return header.headerCrc == IExeArchiveHeaderCrc(bytes);
}

// offset + bytes <= fileLength without overflow.
bool FitsIn(uint64_t offset, uint64_t bytes, uint64_t fileLength) {
    return offset <= fileLength && bytes <= fileLength - offset;
}

} // namespace

bool CExeArchive::ReadSync(uint64_t offset, void* buffer, uint32_t bytes) const {
    return m_procs.readSyncProc(m_userValue, offset, buffer, bytes);
}

void CExeArchive::Progress(uint32_t done, uint32_t total) const {
    if (m_procs.progress)
        m_procs.progress(done, total);
}

void CExeArchive::Reset() {
    ClearFreeSpace();
    m_descriptor = MftDescriptor{};
    m_entryArray.Clear();
    m_freeEntryArray.Clear();
    DirClear();
    m_dirty = false;
    m_writeState = STATE_READY;
}

// ---------------------------------------------------------------------------
// Loading

// Rejects what would make two files share an entry or a walk loop: every
// link must lead to a used entry from 16 on that is no file's first entry
// and that no other entry links to. Then every linked entry must be reached
// from an entry that nothing links to, or it lies on a cycle.
bool CExeArchive::CheckChains() {
    const uint32_t count = m_entryArray.Count();
    TArray<uint8_t> linkedTo;
    TArray<uint8_t> reached;
    linkedTo.SetCount(count);
    linkedTo.Zero(0, count);
    reached.SetCount(count);
    reached.Zero(0, count);
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        const MftEntry& entry = m_entryArray[index];
        if (!(entry.flags & FLAG_ENTRY_USED) || !entry.nextStream)
            continue;
        const uint32_t next = entry.nextStream;
        if (next < INDEX_FIRST_FILE || next >= count || next == index)
            return false;
        const uint8_t flags = m_entryArray[next].flags;
        if (!(flags & FLAG_ENTRY_USED) || (flags & FLAG_FIRST_STREAM) || linkedTo[next])
            return false;
        linkedTo[next] = 1;
    }
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        if (!(m_entryArray[index].flags & FLAG_ENTRY_USED) || linkedTo[index])
            continue;
        for (uint32_t walk = index; walk; walk = m_entryArray[walk].nextStream)
            reached[walk] = 1;
    }
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        if (linkedTo[index] && !reached[index])
            return false;
    }
    return true;
}

bool CExeArchive::LoadMft(uint64_t offset, uint32_t bytes, uint64_t fileLength, uint32_t* counter) {
    m_entryArray.Clear();
    m_freeEntryArray.Clear();
    if (bytes % ARCHIVE_ENTRY_BYTES || bytes < FIXED_MFT_BYTES || !FitsIn(offset, bytes, fileLength))
        return false;
    TArray<uint8_t> raw;
    raw.SetCount(bytes);
    if (!ReadSync(offset, raw.Data(), FIXED_MFT_BYTES))
        return false;

    // The fixed entries first: they decide whether the rest is read at all.
    CByteReader fixed(raw.Data(), FIXED_MFT_BYTES);
    MftDescriptor descriptor;
    IExeArchiveReadDescriptor(&fixed, &descriptor);
    const uint32_t count = bytes / ARCHIVE_ENTRY_BYTES;
    if (descriptor.signature != SIGNATURE || descriptor.reserved || descriptor.entryCount != count)
        return false;
    m_entryArray.SetCount(count);
    m_entryArray[INDEX_DESCRIPTOR] = MftEntry{};
    for (uint32_t index = 1; index < ARCHIVE_FIXED_ENTRIES; ++index)
        IExeArchiveReadEntry(&fixed, &m_entryArray[index]);
    if (fixed.Failed())
        return false;
    const MftEntry& header = m_entryArray[INDEX_HEADER];
    const MftEntry& mft = m_entryArray[INDEX_MFT];
    if (!IsValidFixedEntry(header) || header.offset || header.size != ARCHIVE_HEADER_BYTES)
        return false;
    if (!IsValidFixedEntry(m_entryArray[INDEX_TOC]) || !IsValidFixedEntry(mft))
        return false;
    if (mft.offset != offset || mft.size != bytes)
        return false;

    if (count > ARCHIVE_FIXED_ENTRIES) {
        if (!ReadSync(offset + FIXED_MFT_BYTES, raw.Data() + FIXED_MFT_BYTES, bytes - FIXED_MFT_BYTES))
            return false;
        CByteReader rest(raw.Data() + FIXED_MFT_BYTES, bytes - FIXED_MFT_BYTES);
        for (uint32_t index = ARCHIVE_FIXED_ENTRIES; index < count; ++index)
            IExeArchiveReadEntry(&rest, &m_entryArray[index]);
        if (rest.Failed())
            return false;
    }
    if (m_entryArray[INDEX_MFT].crc != IExeArchiveMftCrc(raw.Data(), bytes))
        return false;

    for (const MftEntry& entry : m_entryArray) {
        if (!entry.size)
            continue;
        if ((entry.offset & (m_blockSize - 1)) || !FitsIn(entry.offset, entry.size, fileLength))
            return false;
    }
    // Ascending, so that the highest free index is reused first.
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        if (!(m_entryArray[index].flags & FLAG_ENTRY_USED))
            m_freeEntryArray.Add(index);
    }
    if (!CheckChains() || !RebuildFreeSpace(fileLength))
        return false;
    m_descriptor = descriptor;
    *counter = descriptor.counter;
    return true;
}

bool CExeArchive::LoadDirectory() {
    DirClear();
    bool needed = false;
    for (uint32_t index = INDEX_FIRST_FILE; index < m_entryArray.Count() && !needed; ++index)
        needed = m_entryArray[index].flags & FLAG_ENTRY_USED;
    // Without a stored file whatever entry 2 holds does not matter.
    if (!needed) {
        DirSize();
        return true;
    }

    const MftEntry toc = m_entryArray[INDEX_TOC];
    if (!toc.size || toc.extraBytes || toc.size % ARCHIVE_DIR_RECORD_BYTES)
        return false;
    TArray<uint8_t> raw;
    raw.SetCount(toc.size);
    if (!ReadSync(toc.offset, raw.Data(), toc.size) || CrcCompute(0, raw.Data(), toc.size) != toc.crc)
        return false;

    const uint32_t recordCount = toc.size / ARCHIVE_DIR_RECORD_BYTES;
    m_recordArray.SetCount(recordCount);
    CByteReader records(raw.Data(), toc.size);
    for (ArchiveDirRecord& record : m_recordArray)
        IExeArchiveReadDirRecord(&records, &record);
    if (records.Failed())
        return false;
    DirSize();
    const uint32_t entryCount = m_entryArray.Count();
    for (uint32_t slot = 0; slot < recordCount; ++slot) {
        const ArchiveDirRecord record = m_recordArray[slot];
        if (!record.fileId) {
            m_freeSlotArray.Add(slot);
            continue;
        }
        if ((int32_t)record.mftIndex <= 0)
            continue;
        if (DirFind(record.fileId))
            return false;
        DirAddNode(record.fileId, slot, record.mftIndex, record.mftIndex < entryCount);
    }
    Reconcile();
    return true;
}

// Walks the MFT indices that file ids name and the files' first entries
// together, in ascending order: an id naming no file is dropped, a file that
// no id names is freed.
void CExeArchive::Reconcile() {
    const uint32_t entryCount = m_entryArray.Count();
    uint32_t named = 0;
    uint32_t stored = INDEX_FIRST_FILE;
    for (;;) {
        while (named < m_mftArray.Count() && !m_mftArray[named].refCount)
            ++named;
        while (stored < m_entryArray.Count() &&
               (m_entryArray[stored].flags & (FLAG_ENTRY_USED | FLAG_FIRST_STREAM)) !=
                   (FLAG_ENTRY_USED | FLAG_FIRST_STREAM))
            ++stored;
        const bool hasNamed = named < m_mftArray.Count();
        const bool hasStored = stored < m_entryArray.Count();
        if (!hasNamed && !hasStored)
            break;
        if (hasNamed && (!hasStored || named < stored)) {
            LogPrint(2, u"Entry %u exists in directory but not mft", named);
            DirRemoveAllNaming(named);
            ++named;
        } else if (hasStored && (!hasNamed || stored < named)) {
            LogPrint(2, u"Entry %u exists in mft but not directory", stored);
            FreeFile(stored);
            ++stored;
        } else {
            ++named;
            ++stored;
        }
    }

    // Ids naming an index beyond the MFT have no MFT list: take them from
    // their records, lowest index first.
    struct Stray {
        uint32_t mftIndex;
        uint32_t fileId;
    };
    TArray<Stray> strayArray;
    for (const ArchiveDirRecord& record : m_recordArray) {
        if (record.fileId && (int32_t)record.mftIndex > 0 && record.mftIndex >= entryCount)
            strayArray.Add(Stray{record.mftIndex, record.fileId});
    }
    std::sort(strayArray.begin(), strayArray.end(),
              [](const Stray& a, const Stray& b) { return a.mftIndex < b.mftIndex; });
    for (uint32_t i = 0; i < strayArray.Count(); ++i) {
        if (!i || strayArray[i].mftIndex != strayArray[i - 1].mftIndex)
            LogPrint(2, u"Entry %u exists in directory but not mft", strayArray[i].mftIndex);
        uint32_t mftIndex;
        DirRemove(strayArray[i].fileId, &mftIndex);
    }
}

// ---------------------------------------------------------------------------
// Repair

bool CExeArchive::ScanForMft(uint64_t fileLength, uint32_t* done, uint32_t total) {
    TArray<uint8_t> piece;
    piece.SetCount(PieceBytes(fileLength));
    bool chosen = false;
    bool chosenIsLoaded = false;
    uint64_t chosenOffset = 0;
    uint32_t chosenBytes = 0;
    uint32_t chosenCounter = 0;
    for (uint64_t pieceOffset = 0; pieceOffset < fileLength; pieceOffset += ARCHIVE_REPAIR_PIECE_BYTES) {
        Progress((*done)++, total);
        const uint32_t pieceBytes = PieceBytes(fileLength - pieceOffset);
        if (!ReadSync(pieceOffset, piece.Data(), pieceBytes))
            return false;
        for (uint32_t pos = 0; pos + ARCHIVE_ENTRY_BYTES <= pieceBytes; pos += m_blockSize) {
            CByteReader candidate(piece.Data() + pos, ARCHIVE_ENTRY_BYTES);
            MftDescriptor descriptor;
            IExeArchiveReadDescriptor(&candidate, &descriptor);
            if (candidate.Failed() || descriptor.signature != SIGNATURE || descriptor.reserved)
                continue;
            if (descriptor.entryCount < ARCHIVE_FIXED_ENTRIES)
                continue;
            const uint64_t bytes = (uint64_t)descriptor.entryCount * ARCHIVE_ENTRY_BYTES;
            if (bytes > UINT32_MAX)
                continue;
            uint32_t counter = 0;
            const uint64_t offset = pieceOffset + pos;
            const bool loaded = LoadMft(offset, (uint32_t)bytes, fileLength, &counter) && LoadDirectory();
            chosenIsLoaded = false;
            if (!loaded)
                continue;
            // Newer by the sign of the difference: the counter wraps.
            if (!chosen || (int32_t)(counter - chosenCounter) > 0) {
                chosen = true;
                chosenIsLoaded = true;
                chosenOffset = offset;
                chosenBytes = (uint32_t)bytes;
                chosenCounter = counter;
            }
        }
    }
    if (!chosen)
        return false;
    if (chosenIsLoaded)
        return true;
    uint32_t counter = 0;
    return LoadMft(chosenOffset, chosenBytes, fileLength, &counter) && LoadDirectory();
}

// Reads every stored stream and drops the files whose bytes do not match
// their CRC, with every id naming them.
bool CExeArchive::CheckStreams(uint64_t fileLength, uint32_t* done, uint32_t total, uint32_t checkTotal) {
    const uint32_t count = m_entryArray.Count();
    TArray<uint32_t> previous;
    previous.SetCount(count);
    previous.Zero(0, count);
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        if (IsUsed(index) && m_entryArray[index].nextStream)
            previous[m_entryArray[index].nextStream] = index;
    }
    TArray<uint8_t> piece;
    piece.SetCount(PieceBytes(fileLength));
    uint32_t checkCalls = 0;
    for (uint32_t index = INDEX_FIRST_FILE; index < m_entryArray.Count(); ++index) {
        if (!IsUsed(index))
            continue;
        if (checkCalls * PROGRESS_SCALE / checkTotal <= index * PROGRESS_SCALE / count) {
            Progress((*done)++, total);
            ++checkCalls;
        }
        const MftEntry entry = m_entryArray[index];
        uint32_t crc = 0;
        if (FitsIn(entry.offset, entry.size, fileLength)) {
            for (uint32_t read = 0; read < entry.size;) {
                const uint32_t left = entry.size - read;
                const uint32_t bytes = left < ARCHIVE_REPAIR_PIECE_BYTES ? left : ARCHIVE_REPAIR_PIECE_BYTES;
                if (!ReadSync(entry.offset + read, piece.Data(), bytes))
                    return false;
                crc = CrcCompute(crc, piece.Data(), bytes);
                read += bytes;
            }
        }
        if (crc == entry.crc)
            continue;
        uint32_t first = index;
        while (previous[first] && IsUsed(previous[first]))
            first = previous[first];
        LogPrintA(2, "Archive entry %u does not match its CRC: file dropped", index);
        DirRemoveAllNaming(first);
        FreeFile(first);
    }
    return true;
}

bool CExeArchive::Repair(uint64_t fileLength, bool headerGood) {
    LogPrintA(1, "Repairing corrupt archive");
    const uint64_t pieces = (fileLength + ARCHIVE_REPAIR_PIECE_BYTES - 1) / ARCHIVE_REPAIR_PIECE_BYTES;
    // Counts in megabytes: far below 32 bits for any file this program meets.
    const uint32_t n = pieces < UINT32_MAX / 4 ? (uint32_t)pieces : UINT32_MAX / 4;
    const uint32_t scanTotal = headerGood ? 0 : n;
    const uint32_t checkTotal = n > CHECK_STEPS_MIN ? n : CHECK_STEPS_MIN;
    const uint32_t total = scanTotal + checkTotal;
    uint32_t done = 0;
    if (!headerGood && !ScanForMft(fileLength, &done, total))
        return false;
    if (!CheckStreams(fileLength, &done, total, checkTotal))
        return false;
    Progress(total, total);
    if (m_writable) {
        MarkModified();
        Commit();
    }
    return true;
}

bool CExeArchive::Validate(uint64_t fileLength) {
    if (fileLength < ARCHIVE_HEADER_BYTES)
        return false;
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    if (!ReadSync(0, bytes, sizeof(bytes)))
        return false;
    CByteReader reader(bytes, sizeof(bytes));
    IExeArchiveReadHeader(&reader, &m_header);
    if (reader.Failed() || !IsValidHeader(bytes, m_header)) {
        m_blockSize = ARCHIVE_BLOCK_SIZE_NEW;
        return false;
    }
    m_blockSize = m_header.blockSize;

    const bool repairNeeded =
        !FitsIn(m_header.mftOffset, m_header.mftSize, fileLength) || (m_header.flags & FLAG_HEADER_REPAIR);
    // The copy starts clean: the next change sets the modifying flag again,
    // and a commit writes the repair flag away.
    m_header.flags &= ~(FLAG_HEADER_MODIFYING | FLAG_HEADER_REPAIR);
    uint32_t counter = 0;
    const bool good = m_header.mftSize &&
                      LoadMft(m_header.mftOffset, m_header.mftSize, fileLength, &counter) && LoadDirectory();
    if (good && !repairNeeded)
        return true;
    return Repair(fileLength, good);
}

// ---------------------------------------------------------------------------
// Creation

// A new archive goes only over a file whose loss destroys nothing, judged by
// its header alone however long the file is: an empty file, a header of zero
// bytes (a file made and never written, or zeros however many), or a new
// archive's header that never got its first commit (a crash during creation).
// Anything else is foreign data and is refused.
bool CExeArchive::MayRecreate(uint64_t fileLength) {
    if (!fileLength)
        return true;
    const uint32_t headBytes =
        fileLength < ARCHIVE_HEADER_BYTES ? (uint32_t)fileLength : ARCHIVE_HEADER_BYTES;
    uint8_t bytes[ARCHIVE_HEADER_BYTES] = {};
    if (!ReadSync(0, bytes, headBytes))
        return false;
    if (std::all_of(bytes, bytes + headBytes, [](uint8_t byte) { return !byte; }))
        return true;
    if (headBytes < ARCHIVE_HEADER_BYTES)
        return false;
    CByteReader reader(bytes, sizeof(bytes));
    ArchiveHeader header;
    IExeArchiveReadHeader(&reader, &header);
    return !reader.Failed() && IsValidHeader(bytes, header) && !header.mftOffset && !header.mftSize;
}

bool CExeArchive::Create() {
    Reset();
    m_blockSize = ARCHIVE_BLOCK_SIZE_NEW;
    m_entryArray.SetCount(ARCHIVE_FIXED_ENTRIES);
    m_entryArray.Zero(0, ARCHIVE_FIXED_ENTRIES);
    m_descriptor = MftDescriptor{SIGNATURE, 0, 0, ARCHIVE_FIXED_ENTRIES, 0};
    for (const uint32_t index : {INDEX_HEADER, INDEX_TOC, INDEX_MFT})
        m_entryArray[index].flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;

    m_header = ArchiveHeader{IExeArchiveMagic(),   ARCHIVE_HEADER_BYTES, ARCHIVE_BLOCK_SIZE_NEW, 0, 0, 0,
                             FLAG_HEADER_MODIFYING};
    uint8_t bytes[ARCHIVE_HEADER_BYTES];
    CByteWriter writer(bytes, sizeof(bytes));
    IExeArchiveWriteHeader(&writer, m_header);
    m_header.headerCrc = IExeArchiveHeaderCrc(bytes);
    writer.Seek(0);
    IExeArchiveWriteHeader(&writer, m_header);
    ASSERT(!writer.Failed());
    AllocEntry(INDEX_HEADER, ARCHIVE_HEADER_BYTES, 0, 0);
    if (!m_procs.writeSyncProc(m_userValue, 0, bytes, sizeof(bytes)))
        return false;
    DirSize();
    // The first commit is queued behind a flush of the header, so it reaches
    // the disk only after the header: a crash must not leave a first MFT
    // without the header that makes the file an archive, which no later open
    // could tell from foreign data. Its directory and MFT take their space
    // now, whenever that flush completes: a stream written meanwhile lands
    // after them, where the layout of a new archive puts it.
    m_dirty = true;
    m_procs.flushProc(m_userValue);
    Commit();
    m_writeState = STATE_FLUSH_CREATE;
    return true;
}

// ---------------------------------------------------------------------------
// Interface

bool ExeArchiveOpen(uint64_t fileLength, bool writable, const ExeArchiveProcs& procs, void* userValue,
                    CExeArchive** engine) {
    ASSERT(engine);
    ASSERT(procs.readSyncProc && procs.readAsyncProc);
    ASSERT(!writable || (procs.flushProc && procs.barrierProc));
    ASSERT(!writable || (procs.writeAsyncProc && procs.writeSyncProc));
    *engine = nullptr;
    CExeArchive* const open = new CExeArchive;
    open->m_procs = procs;
    open->m_userValue = userValue;
    open->m_writable = writable;
    if (open->Validate(fileLength)) {
        if (!writable)
            open->PlaceBuild();
        *engine = open;
        return true;
    }
    if (writable && open->MayRecreate(fileLength)) {
        if (open->Create()) {
            *engine = open;
            return true;
        }
        LogPrintA(2, "Archive could not be created");
    } else if (writable) {
        LogPrintA(2, "Not a valid archive: left as it is, not created anew");
    } else {
        LogPrintA(2, "Not a valid archive");
    }
    delete open;
    return false;
}
