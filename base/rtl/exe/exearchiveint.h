// Internals of the archive engine: the container's byte layout and the
// engine object, shared by the engine's sources and its tests.
//
// Layout: a 32-byte header at offset 0 names the master file table (MFT), an
// array of 24-byte entries, one per stored piece of data. Entry 0 describes
// the MFT, entries 1, 2 and 3 hold the header, the directory (8-byte records
// {file id, MFT index}) and the MFT itself; stored files start at entry 16.
// A file is a chain of entries, one per stream, linked by their next-stream
// index from the entry that its directory records name.
//
// Every on-disk field is read and written byte by byte, little-endian,
// through the runtime's bounded cursors.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/btree.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/core/list.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Header: magic = ARCHIVE_MAGIC_BASE + the program id.
constexpr uint32_t ARCHIVE_MAGIC_BASE = 0x1A425132;
constexpr uint32_t ARCHIVE_HEADER_BYTES = 32;
// Bytes 16-31 (MFT offset, MFT size, flags) are the only bytes ever rewritten in place.
constexpr uint32_t ARCHIVE_HEADER_TAIL_OFFSET = 16;
constexpr uint32_t ARCHIVE_HEADER_TAIL_BYTES = 16;
constexpr uint32_t ARCHIVE_HEADER_CRC_BYTES = 12;
constexpr uint32_t ARCHIVE_BLOCK_SIZE_NEW = 512;
constexpr uint32_t ARCHIVE_BLOCK_SIZE_MAX = 65536;
constexpr uint32_t ARCHIVE_ENTRY_BYTES = 24;
constexpr uint32_t ARCHIVE_DIR_RECORD_BYTES = 8;
constexpr uint32_t ARCHIVE_FIXED_ENTRIES = 16;
// The repair reads the file in pieces of this size.
constexpr uint32_t ARCHIVE_REPAIR_PIECE_BYTES = 1 << 20;

constexpr uint32_t SIGNATURE = 0x1A74664D; // "Mft" 0x1A: the MFT descriptor's first word

enum : uint32_t {
    FLAG_HEADER_MODIFYING = 1 << 0, // changes since the last commit may be on disk
    FLAG_HEADER_REPAIR = 1 << 1,    // a stream was found corrupt: check all at the next open
};

enum : uint8_t {
    FLAG_ENTRY_USED = 1 << 0,
    FLAG_FIRST_STREAM = 1 << 1, // the entry that a file's directory records name
};

enum : uint32_t {
    INDEX_DESCRIPTOR = 0,
    INDEX_HEADER = 1,
    INDEX_TOC = 2,
    INDEX_MFT = 3,
    INDEX_FIRST_FILE = 16,
};

// Trailer records: {u16 record bytes, u16 type, payload}. A type with bit 15
// set must be understood by the reader.
constexpr uint16_t TRAILER_DECOMPRESSED_SIZE = 0x8001;
constexpr uint16_t TRAILER_TYPE_REQUIRED = 0x8000;
constexpr uint32_t TRAILER_HEAD_BYTES = 4;

enum : uint32_t {
    STATE_READY = 0,
    STATE_FLUSH_MFT = 1,    // the new directory and MFT are being flushed
    STATE_FLUSH_HEADER = 2, // the header tail naming them is being flushed
    STATE_FLUSH_CREATE = 3, // a new archive's header is being flushed before its first commit
};

struct ArchiveHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t headerCrc;
    uint64_t mftOffset;
    uint32_t mftSize;
    uint32_t flags;
};

struct MftEntry {
    uint64_t offset;
    uint32_t size;
    uint16_t extraBytes;
    uint8_t flags;
    uint8_t stream;
    uint32_t nextStream;
    uint32_t crc;
};

// Entry 0 of the MFT.
struct MftDescriptor {
    uint32_t signature;
    uint32_t counter;  // modification counter: each commit adds 1, skipping 0
    uint32_t reserved; // must be 0
    uint32_t entryCount;
    uint64_t reserved2; // kept as read
};

struct ArchiveDirRecord {
    uint32_t fileId; // 0: a free slot
    uint32_t mftIndex;
};

// The records of the layout, read and written through bounded cursors. A
// cursor too short for a record fails (its later fields read as zeros, write
// nothing), so a caller tests the cursor once after the records it took.
void IExeArchiveReadHeader(CByteReader* reader, ArchiveHeader* header);
void IExeArchiveWriteHeader(CByteWriter* writer, const ArchiveHeader& header);
void IExeArchiveWriteHeaderTail(CByteWriter* writer, const ArchiveHeader& header);
void IExeArchiveReadEntry(CByteReader* reader, MftEntry* entry);
void IExeArchiveWriteEntry(CByteWriter* writer, const MftEntry& entry);
void IExeArchiveReadDescriptor(CByteReader* reader, MftDescriptor* descriptor);
void IExeArchiveWriteDescriptor(CByteWriter* writer, const MftDescriptor& descriptor);
void IExeArchiveReadDirRecord(CByteReader* reader, ArchiveDirRecord* record);
void IExeArchiveWriteDirRecord(CByteWriter* writer, const ArchiveDirRecord& record);
// The CRC of bytes 0-11 of a header.
uint32_t IExeArchiveHeaderCrc(const uint8_t bytes[ARCHIVE_HEADER_BYTES]);
// The MFT's CRC: all its bytes with entry 3 left out.
uint32_t IExeArchiveMftCrc(const uint8_t* mft, uint32_t bytes);
uint32_t IExeArchiveMagic();

// A released extent waiting in the pending or releasing list, or a spare.
struct ArchiveFreeExtent {
    uint64_t offset;
    uint64_t size;
    TLink m_link;
};

// A free extent as the two trees hold it. Merged free space can pass 4 GiB,
// so the size is 64 bits wide.
struct ArchiveExtent {
    uint64_t offset;
    uint64_t size;
};

// A node of the directory index. Node 0 is never used: 0 ends every chain.
struct ArchiveDirNode {
    uint32_t prevInMft; // other nodes naming the same MFT index
    uint32_t nextInMft;
    uint32_t nextInBucket; // also the link of the unused list
    uint32_t fileId;       // 0 while unused
    uint32_t slot;         // the directory record
    uint32_t mftIndex;
};

// The file ids that name one MFT index.
struct ArchiveMftRef {
    uint32_t head;
    uint32_t refCount;
};

// The open word of a stream that several ids name: never a word of the file
// layer's, whose words are 0 or addresses.
constexpr uintptr_t ARCHIVE_PLACE_LINKED = 2;

// Where a file's stream 0 lies: a slot of the read-only engine's second
// index, which answers a reader's lookup from one cache line. Its open word
// belongs to the file layer, which keeps the open stream there
// (ExeArchiveStreamPlace::openWord); a stream that several ids name has
// none, as it is one stream whichever id opens it.
struct alignas(32) ArchivePlaceSlot {
    uint32_t fileId; // 0: an empty slot
    uint32_t uniqueStreamId;
    uint64_t offsetAndTrailer; // the offset in the low PLACE_OFFSET_BITS, the trailer's bytes above
    uint32_t storedBytes;
    uint32_t crc;
    uintptr_t openWord; // ARCHIVE_PLACE_LINKED for a stream that several ids name

    uint64_t Offset() const { return offsetAndTrailer & ((1ull << PLACE_OFFSET_BITS) - 1); }
    uint32_t ExtraBytes() const { return (uint32_t)(offsetAndTrailer >> PLACE_OFFSET_BITS); }
    // The file layer's word, or null for a linked stream. The file layer
    // never stores the mark, so this one look needs no order with its
    // changes.
    uintptr_t* OpenWord() {
        const uintptr_t word = std::atomic_ref<uintptr_t>(openWord).load(std::memory_order_relaxed);
        return word == ARCHIVE_PLACE_LINKED ? nullptr : &openWord;
    }

    static constexpr uint32_t PLACE_OFFSET_BITS = 48;
};
static_assert(sizeof(ArchivePlaceSlot) == 32, "a slot stays within one cache line");

// The place index's slots, in a table block of their own: a lookup meets one
// cache line and, in a large archive, few address translations.
class CArchivePlaceSlots {
public:
    CArchivePlaceSlots() = default;
    CArchivePlaceSlots(const CArchivePlaceSlots&) = delete;
    CArchivePlaceSlots& operator=(const CArchivePlaceSlots&) = delete;
    ~CArchivePlaceSlots() { Clear(); }

    // count empty slots in place of the ones before.
    void Reset(uint32_t count);
    void Clear();
    uint32_t Count() const { return m_count; }
    ArchivePlaceSlot& operator[](uint32_t index) {
        ASSERT(index < m_count);
        return m_slots[index];
    }
    const ArchivePlaceSlot& operator[](uint32_t index) const {
        ASSERT(index < m_count);
        return m_slots[index];
    }

private:
    ArchivePlaceSlot* m_slots = nullptr;
    uint32_t m_count = 0;
};

constexpr uint32_t ARCHIVE_SPARES_MAX = 16;

struct CExeArchive {
    CExeArchive();
    ~CExeArchive();
    CExeArchive(const CExeArchive&) = delete;
    CExeArchive& operator=(const CExeArchive&) = delete;

    // Free space (exearchivespace.cpp).
    uint64_t RoundUp(uint64_t bytes) const {
        return (bytes + m_blockSize - 1) & ~(uint64_t)(m_blockSize - 1);
    }
    uint64_t AllocEntry(uint32_t index, uint32_t size, uint32_t extraBytes, uint32_t crc);
    uint64_t AllocSpace(uint64_t bytes);
    void ReleaseExtent(uint64_t offset, uint64_t size);
    void ReleaseStep();
    void ClearFreeSpace();
    bool RebuildFreeSpace(uint64_t fileLength);
    void InsertFree(const ArchiveExtent& extent);
    void RemoveFree(const ArchiveExtent& extent);

    // Directory index (exearchivedir.cpp).
    uint32_t DirFind(uint32_t fileId) const;
    void DirAdd(uint32_t fileId, uint32_t mftIndex);
    void DirAddNode(uint32_t fileId, uint32_t slot, uint32_t mftIndex, bool linkToMft);
    bool DirRemove(uint32_t fileId, uint32_t* mftIndex);
    void DirClear();
    void DirSize();
    uint32_t DirRefCount(uint32_t mftIndex) const {
        return mftIndex < m_mftArray.Count() ? m_mftArray[mftIndex].refCount : 0;
    }
    // Every id naming the MFT index leaves the directory.
    void DirRemoveAllNaming(uint32_t mftIndex);
    // The place index of a read-only engine, whose directory never changes:
    // built once it has loaded (exearchivedir.cpp).
    void PlaceBuild();
    ArchivePlaceSlot* PlaceFind(uint32_t fileId);
    void PlacePrefetch(uint32_t fileId) const;
    // The slot where the probe for fileId starts.
    uint32_t PlaceHome(uint32_t fileId) const;

    // MFT entries (exearchive.cpp).
    uint32_t AddEntry(uint32_t firstIndex, uint8_t stream);
    void FreeFile(uint32_t firstIndex);
    uint32_t FindStream(uint32_t firstIndex, uint8_t stream) const;
    // The entry of a file's stream through the directory; 0 when absent.
    uint32_t FindStreamOf(uint32_t fileId, uint8_t stream) const;
    bool IsUsed(uint32_t index) const {
        return index < m_entryArray.Count() && (m_entryArray[index].flags & FLAG_ENTRY_USED);
    }

    // Open, load and repair (exearchiveload.cpp).
    void Reset();
    bool Validate(uint64_t fileLength);
    bool LoadMft(uint64_t offset, uint32_t bytes, uint64_t fileLength, uint32_t* counter);
    bool CheckChains();
    bool LoadDirectory();
    void Reconcile();
    bool Repair(uint64_t fileLength, bool headerGood);
    bool ScanForMft(uint64_t fileLength, uint32_t* done, uint32_t total);
    bool CheckStreams(uint64_t fileLength, uint32_t* done, uint32_t total, uint32_t checkTotal);
    bool MayRecreate(uint64_t fileLength);
    bool Create();
    void Progress(uint32_t done, uint32_t total) const;
    bool ReadSync(uint64_t offset, void* buffer, uint32_t bytes) const;

    // Commit (exearchive.cpp).
    void MarkModified();
    void Commit();
    void WriteHeaderTail();
    void ChangeDone();
    bool IsWritable() const { return m_procs.writeAsyncProc && m_procs.flushProc && m_procs.barrierProc; }

    // The owner's procedures.
    ExeArchiveProcs m_procs{};
    void* m_userValue = nullptr;
    bool m_writable = false;

    // Free space: every block at or above m_endOfSpace is free; below it,
    // the trees hold the free extents (in both or in neither).
    uint32_t m_blockSize = ARCHIVE_BLOCK_SIZE_NEW;
    uint64_t m_endOfSpace = 0;
    // Released since the last commit started / handed to the running commit /
    // kept for reuse.
    LIST_DECLARE(ArchiveFreeExtent, m_link) m_pendingList;
    LIST_DECLARE(ArchiveFreeExtent, m_link) m_releasingList;
    LIST_DECLARE(ArchiveFreeExtent, m_link) m_spareList;
    uint32_t m_spareCount = 0;
    CBTree m_bySize;   // by size, then offset
    CBTree m_byOffset; // by offset, then size

    ArchiveHeader m_header{};

    // The MFT. Entry 0 stays zero in the array: the descriptor lives apart.
    MftDescriptor m_descriptor{};
    TArray<MftEntry> m_entryArray{10};
    TArray<uint32_t> m_freeEntryArray{64}; // the most recently freed last

    // The directory as stored, and its index.
    TArray<ArchiveDirRecord> m_recordArray{32};
    TArray<uint32_t> m_freeSlotArray{64}; // the most recently freed last
    TArray<ArchiveDirNode> m_nodeArray{64};
    uint32_t m_hashUnusedList = 0;
    TArray<uint32_t> m_bucketArray{64};
    TArray<ArchiveMftRef> m_mftArray{32};
    // Open addressing by file id, a power of two of slots, empty in a
    // writable engine.
    CArchivePlaceSlots m_placeArray;
    uint32_t m_placeShift = 0;

    bool m_autoCommit = true;
    bool m_dirty = false;
    uint32_t m_writeState = STATE_READY;
    // Commit numbers: the last started and the last completed; a commit is
    // asked to follow the running one whatever the auto-commit setting.
    uint32_t m_commitStarted = 0;
    uint32_t m_commitDone = 0;
    bool m_commitWanted = false;

    // The bytes of the directory and MFT being written.
    TArray<uint8_t> m_encodeArray;
};
