// The handle table.
//
// A handle's value is (generation << 32) | (slot + 1). The slot names a
// record: its shard, its chunk in the shard's directory and its place in the
// chunk. The generation is the record's version when the handle was made.
// Every change of a record moves its version on by two, odd while the change
// runs, so a handle whose generation is not the record's version is stale:
// closed, or closed and its record taken over by a newer handle. A record's
// version wraps only after 2^31 lives of that one record.
//
// Chunks of 256 records are never given back: a stale handle may be looked up
// at any time, and it must find memory that still holds a record (with a
// version that tells it is stale), not memory returned to the heap. A table
// keeps as many records as it once had live handles at the same time, and
// they stay reachable from the directory, so the leak report does not count
// them.
//
// Free records are kept on two lists: closed records go to one while new
// handles are taken from the other, and the lists swap only when the taking
// side runs dry. A record's generations are thus spent slowly, and a record
// is seldom taken over while its last handle's copies are still about.
//
// Changes to records are serialised by the shard's lock: a close moves the
// version on under the lock before it releases the object, so a lookup either
// finished before the close began or finds the handle stale; it never hands
// out an object that is being destroyed. The destructor and the close
// callback run outside the lock.
//
// The table is split into shards, each with its own lock, chunks, free lists
// and count; a thread makes its handles in a shard of its own choosing, and a
// close goes to the shard of the record. Threads that open and close files by
// the hundred thus seldom meet on a lock.
//
// A lookup takes no lock: every file read makes several, and one lock that
// every thread takes would serialise the readers. It reads the object and the
// key between two reads of the record's version, and answers only when both
// reads show the handle's generation: the pair it answers belongs to the
// handle's own life of the record.

#include "base/rtl/core/handle.h"
#include "base/rtl/core/handleint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <new>

static_assert(sizeof(HHandle) == sizeof(uint64_t), "a handle's value takes 64 bits");

struct HandleRec {
    std::atomic<CRefObject*> object; // null while the record is free
    union {
        const char* typeName;
        HandleRec* nextFree; // while the record is free
    };
    std::atomic<uint32_t> accessKey; // HANDLE_KEY_FREE while the record is free
    std::atomic<uint32_t> version;   // odd while the object and the key change
    uint32_t slot;                   // the record's number, as handles carry it
    HandleCloseProc closeCallback;
    HandleDuplicateProc duplicateCallback;
};

namespace {

constexpr uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;

// A slot number: shard, chunk of the shard, record of the chunk.
constexpr uint32_t HANDLE_RECORD_BITS = 8;
constexpr uint32_t HANDLE_CHUNK_BITS = 12;
constexpr uint32_t HANDLE_SHARD_BITS = 3;
constexpr size_t HANDLE_CHUNK_RECORDS = size_t{1} << HANDLE_RECORD_BITS;
constexpr uint32_t HANDLE_SHARD_CHUNKS = 1u << HANDLE_CHUNK_BITS;
constexpr uint32_t HANDLE_SHARDS = 1u << HANDLE_SHARD_BITS;

struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
};

// One shard; all but the lock guarded by the lock.
struct alignas(64) HandleShard {
    CSpinLock lock;
    HandleRec* freeList[2] = {};
    unsigned selector = 0;   // closed records go to freeList[selector]
    uint32_t allocCount = 0; // live handles
    uint32_t chunkCount = 0; // chunks allocated
};

// Constant-initialised and trivially destroyed, so that a handle made or
// closed by another module's static constructor or destructor still finds
// its shard.
constinit HandleShard s_shards[HANDLE_SHARDS];

// Every shard's chunks by slot number (slot >> HANDLE_RECORD_BITS). An entry
// is written once, under its shard's lock, and read by lookups without it.
constinit std::atomic<HandleChunk*> s_chunks[HANDLE_SHARDS * HANDLE_SHARD_CHUNKS] = {};

HandleShard* IShards() {
    return s_shards;
}

// The shard of the calling thread's new handles: the threads take the
// shards in turn.
HandleShard& IThreadShard(uint32_t* index) {
    *index = ThreadTurn() % HANDLE_SHARDS;
    return IShards()[*index];
}

uint32_t IHandleSlot(uint32_t shard, uint32_t chunk, uint32_t record) {
    return (shard << (HANDLE_CHUNK_BITS + HANDLE_RECORD_BITS)) | (chunk << HANDLE_RECORD_BITS) | record;
}

HHandle IHandleValue(uint32_t slot, uint32_t generation) {
    return reinterpret_cast<HHandle>((uint64_t{generation} << 32) | (uint64_t{slot} + 1));
}

uint32_t IHandleGeneration(HHandle handle) {
    return (uint32_t)(reinterpret_cast<uint64_t>(handle) >> 32);
}

// The record a handle names; null for a value that names no record the
// table ever had.
HandleRec* IHandleFind(HHandle handle) {
    const uint32_t low = (uint32_t) reinterpret_cast<uint64_t>(handle);
    if (!low || low - 1 >= HANDLE_SHARDS << (HANDLE_CHUNK_BITS + HANDLE_RECORD_BITS))
        return nullptr;
    const uint32_t slot = low - 1;
    HandleChunk* const chunk = s_chunks[slot >> HANDLE_RECORD_BITS].load(std::memory_order_acquire);
    return chunk ? &chunk->rec[slot & (HANDLE_CHUNK_RECORDS - 1)] : nullptr;
}

HandleShard& IShardOf(const HandleRec* rec) {
    return IShards()[rec->slot >> (HANDLE_CHUNK_BITS + HANDLE_RECORD_BITS)];
}

// Sets the record's object and key as lookups see them, and moves its
// version on; under the shard's lock. Answers the new version.
uint32_t IHandleSetRec(HandleRec* rec, CRefObject* object, uint32_t accessKey) {
    const uint32_t version = rec->version.load(std::memory_order_relaxed);
    rec->version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    rec->object.store(object, std::memory_order_relaxed);
    rec->accessKey.store(accessKey, std::memory_order_relaxed);
    rec->version.store(version + 2, std::memory_order_release);
    return version + 2;
}

HandleRec* IHandlePop(HandleRec** list) {
    HandleRec* const rec = *list;
    if (rec)
        *list = rec->nextFree;
    return rec;
}

void IHandlePush(HandleRec** list, HandleRec* rec) {
    rec->nextFree = *list;
    *list = rec;
}

HandleRec* IHandleAllocChunk(HandleShard& shard, uint32_t index) {
    // The report keeps the invariant's established wording.
    ASSERTMSG(shard.allocCount == shard.chunkCount * HANDLE_CHUNK_RECORDS,
              "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
    ASSERTMSG(shard.chunkCount < HANDLE_SHARD_CHUNKS, "Too many handles");
    const uint32_t chunkIndex = shard.chunkCount;
    HandleChunk* const chunk = new (MEM_ALLOC(sizeof(HandleChunk))) HandleChunk;

    // Record 0 is the new handle; the rest join the list new handles come from.
    HandleRec** const list = &shard.freeList[!shard.selector];
    for (uint32_t i = HANDLE_CHUNK_RECORDS; i--;) {
        HandleRec* const rec = &chunk->rec[i];
        rec->version.store(0, std::memory_order_relaxed);
        rec->object.store(nullptr, std::memory_order_relaxed);
        rec->accessKey.store(HANDLE_KEY_FREE, std::memory_order_relaxed);
        rec->slot = IHandleSlot(index, chunkIndex, i);
        rec->closeCallback = nullptr;
        rec->duplicateCallback = nullptr;
        if (i)
            IHandlePush(list, rec);
    }
    // Published whole: a lookup that finds the chunk finds its records made.
    const uint32_t rec0Slot = chunk->rec[0].slot;
    s_chunks[rec0Slot >> HANDLE_RECORD_BITS].store(chunk, std::memory_order_release);
    ++shard.chunkCount;
    return &chunk->rec[0];
}

// Called under the shard's lock.
HandleRec* IHandleAllocRec(HandleShard& shard, uint32_t index) {
    HandleRec* rec = IHandlePop(&shard.freeList[!shard.selector]);
    if (!rec) {
        shard.selector ^= 1;
        rec = IHandlePop(&shard.freeList[!shard.selector]);
    }
    if (!rec)
        rec = IHandleAllocChunk(shard, index);
    ++shard.allocCount;
    ASSERT(shard.allocCount);
    return rec;
}

// The object already carries the reference this handle holds.
HHandle IHandleCreate(CRefObject* object, const char typeName[], uint32_t accessKey,
                      HandleCloseProc closeCallback, HandleDuplicateProc duplicateCallback) {
    uint32_t index = 0;
    HandleShard& shard = IThreadShard(&index);
    CSpinLockHold lock(shard.lock);
    HandleRec* const rec = IHandleAllocRec(shard, index);
    rec->typeName = typeName;
    rec->closeCallback = closeCallback;
    rec->duplicateCallback = duplicateCallback;
    return IHandleValue(rec->slot, IHandleSetRec(rec, object, accessKey));
}

// The live record of a handle, under its shard's lock (held by the caller);
// null for a stale handle.
HandleRec* IHandleLiveRec(HHandle handle) {
    HandleRec* const rec = IHandleFind(handle);
    if (!rec || rec->version.load(std::memory_order_relaxed) != IHandleGeneration(handle) ||
        !rec->object.load(std::memory_order_relaxed))
        return nullptr;
    return rec;
}

std::atomic<uint32_t> s_staleLookups{0};

// A stale handle in use is a fault of its holder, but not one that must end
// the program: it is logged once, for the first one of the run.
void IHandleReportStale(HHandle handle, uint32_t accessKey) {
    if (s_staleLookups.fetch_add(1, std::memory_order_relaxed))
        return;
    LogPrintA(2, "Handle: stale handle 0x%llx looked up (key 0x%x); it resolves to nothing",
              (unsigned long long)reinterpret_cast<uint64_t>(handle), accessKey);
}

[[noreturn]] void IHandleReportKey(uint32_t accessKey, uint32_t recAccessKey, const CRefObject* recObject) {
    // The object address takes 16 digits here, 8 more than the 80 characters
    // of the message were made for: the buffer holds the longest one whole.
    char text[96];
    StrPrintfA(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%p)", accessKey,
               recAccessKey, (const void*)recObject);
    FATAL(text);
}

void ICheckKey(uint32_t accessKey, uint32_t recAccessKey, const CRefObject* object) {
    if (recAccessKey && recAccessKey != accessKey)
        IHandleReportKey(accessKey, recAccessKey, object);
}

// The record of a live handle, for a close or a duplicate; a stale handle
// here is a fault of its caller.
HandleRec* IHandleRecForChange(HHandle handle) {
    ASSERT(handle);
    HandleRec* const rec = IHandleFind(handle);
    ASSERTMSG(rec, "rec->object");
    return rec;
}

} // namespace

CRefObject::~CRefObject() {
    ASSERT(!m_refCount);
}

HHandle HandleCreate(CRefObject* object, const char typeName[], uint32_t accessKey,
                     HandleCloseProc closeCallback, HandleDuplicateProc duplicateCallback) {
    ASSERT(object);
    object->IncRef();
    return IHandleCreate(object, typeName, accessKey, closeCallback, duplicateCallback);
}

CRefObject* HandleGet(HHandle handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    HandleRec* const rec = IHandleFind(handle);
    const uint32_t generation = IHandleGeneration(handle);
    if (!rec || rec->version.load(std::memory_order_acquire) != generation) {
        IHandleReportStale(handle, accessKey);
        return nullptr;
    }
    CRefObject* const object = rec->object.load(std::memory_order_relaxed);
    const uint32_t recAccessKey = rec->accessKey.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (rec->version.load(std::memory_order_relaxed) != generation) {
        // The handle closed while it was being resolved: whoever closed it
        // did so under the feet of this borrower.
#ifndef NDEBUG
        FATAL("Handle closed during its lookup: share a handle between threads by duplicating it");
#else
        IHandleReportStale(handle, accessKey);
        return nullptr;
#endif
    }
    if (!object) {
        // A record that never held an object, named by a forged value.
        IHandleReportStale(handle, accessKey);
        return nullptr;
    }
    ICheckKey(accessKey, recAccessKey, object);
    return object;
}

CRefObject* HandleAcquire(HHandle handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    HandleRec* const rec = IHandleFind(handle);
    CRefObject* object = nullptr;
    uint32_t recAccessKey = 0;
    if (rec) {
        // Under the lock the record cannot close between the check and the
        // new reference, and a close that follows leaves the object alive.
        CSpinLockHold lock(IShardOf(rec).lock);
        if (IHandleLiveRec(handle)) {
            object = rec->object.load(std::memory_order_relaxed);
            recAccessKey = rec->accessKey.load(std::memory_order_relaxed);
            // A wrong key is reported outside the lock: the report itself
            // opens files, and so handles.
            if (!recAccessKey || recAccessKey == accessKey)
                object->IncRef();
        }
    }
    if (!object) {
        IHandleReportStale(handle, accessKey);
        return nullptr;
    }
    ICheckKey(accessKey, recAccessKey, object);
    return object;
}

void HandleRelease(CRefObject* object) {
    ASSERT(object);
    const uint32_t prevCount = object->DecRef();
    ASSERT(prevCount);
    if (prevCount == 1)
        delete object;
}

void HandleClose(HHandle handle) {
    HandleRec* const rec = IHandleRecForChange(handle);

    // The version moves on under the lock before the reference goes: a lookup
    // that follows finds a stale handle, never an object on its way out.
    HandleShard& shard = IShardOf(rec);
    CRefObject* object = nullptr;
    HandleCloseProc closeCallback = nullptr;
    {
        CSpinLockHold lock(shard.lock);
        if (IHandleLiveRec(handle)) {
            object = rec->object.load(std::memory_order_relaxed);
            closeCallback = rec->closeCallback;
            IHandleSetRec(rec, nullptr, HANDLE_KEY_FREE);
        }
    }
    ASSERTMSG(object, "rec->object");

    const uint32_t prevCount = object->DecRef();
    ASSERT(prevCount);
    if (prevCount == 1)
        delete object;

    if (closeCallback)
        closeCallback(handle);

    CSpinLockHold lock(shard.lock);
    IHandlePush(&shard.freeList[shard.selector], rec);
    ASSERT(shard.allocCount);
    --shard.allocCount;
}

void HandleCloseSafe(HHandle handle) {
    if (handle)
        HandleClose(handle);
}

HHandle HandleDuplicate(HHandle handle) {
    HandleRec* const rec = IHandleRecForChange(handle);

    // The new reference is taken while the record still holds the old one, so
    // a close racing the duplicate cannot destroy the object in between.
    CRefObject* object = nullptr;
    const char* typeName = nullptr;
    uint32_t accessKey = 0;
    HandleCloseProc closeCallback = nullptr;
    HandleDuplicateProc duplicateCallback = nullptr;
    {
        CSpinLockHold lock(IShardOf(rec).lock);
        if (IHandleLiveRec(handle)) {
            object = rec->object.load(std::memory_order_relaxed);
            object->IncRef();
            typeName = rec->typeName;
            accessKey = rec->accessKey.load(std::memory_order_relaxed);
            closeCallback = rec->closeCallback;
            duplicateCallback = rec->duplicateCallback;
        }
    }
    ASSERTMSG(object, "rec->object");

    const HHandle newHandle = IHandleCreate(object, typeName, accessKey, closeCallback, duplicateCallback);
    if (duplicateCallback)
        duplicateCallback(handle, newHandle);
    return newHandle;
}

namespace {

// A count of every shard, added up.
uint32_t ISumShards(uint32_t HandleShard::*count) {
    uint32_t sum = 0;
    for (uint32_t index = 0; index < HANDLE_SHARDS; ++index) {
        HandleShard& shard = IShards()[index];
        CSpinLockHold lock(shard.lock);
        sum += shard.*count;
    }
    return sum;
}

} // namespace

uint32_t IHandleGetAllocCount() {
    return ISumShards(&HandleShard::allocCount);
}

uint32_t IHandleGetChunkCount() {
    return ISumShards(&HandleShard::chunkCount);
}

uint32_t IHandleGetStaleLookups() {
    return s_staleLookups.load(std::memory_order_relaxed);
}

uint32_t IHandleGetSlot(HHandle handle) {
    return (uint32_t) reinterpret_cast<uint64_t>(handle) - 1;
}
