// The handle table.
//
// Records come in chunks of 256 and are kept on two free lists: closed records
// go to one while new handles are taken from the other, and the lists swap
// only when the taking side runs dry. A closed handle's record therefore stays
// free (null object, key -1) for a while, and a stale handle is caught by
// HandleGet instead of reaching whatever object took its place.
//
// Changes to records are serialised by the handle lock: a close clears the
// record under the lock before it releases the object, so a lookup either
// finished before the close began or finds the record cleared; it never
// hands out an object that is being destroyed. The destructor and the close
// callback run outside the lock.
//
// The table is split into shards, each with its own lock, chunks, free lists
// and count; a thread makes its handles in a shard of its own choosing, and
// a close goes to the shard of the record. Threads that open and close files
// by the hundred thus seldom meet on a lock. Everything above holds within
// each shard.
//
// A lookup takes no lock: every file read makes several, and one lock that
// every thread takes would serialise the readers. It reads the object and
// the key between two reads of the record's version, which a change makes
// odd while it runs and moves on after, and reads again when the two differ:
// the pair it answers belongs to one life of the record.

#include "base/rtl/handle.h"
#include "base/rtl/handleint.h"

#include "base/os/critsect.h"
#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"

#include <atomic>
#include <new>

struct HandleRec {
    std::atomic<CRefObject*> object; // null while the record is free
    union {
        const char* typeName;
        HandleRec* nextFree; // while the record is free
    };
    std::atomic<uint32_t> accessKey; // HANDLE_KEY_FREE while the record is free
    std::atomic<uint32_t> version;   // odd while the object and the key change
    uint32_t shard;                  // the shard whose chunk holds the record
    HandleCloseProc closeCallback;
    HandleDuplicateProc duplicateCallback;
};

namespace {

constexpr uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;
constexpr size_t HANDLE_CHUNK_RECORDS = 256;

struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    TLink link;
};

constexpr uint32_t HANDLE_SHARDS = 8;

// One shard; all but the lock guarded by the lock.
struct alignas(64) HandleShard {
    CSpinLock lock;
    LIST_DECLARE(HandleChunk, link) chunks;
    HandleRec* freeList[2] = {};
    unsigned selector = 0;   // closed records go to freeList[selector]
    uint32_t allocCount = 0; // live handles
    uint32_t chunkCount = 0; // chunks allocated
};

// Built at first use and never destroyed, so that a handle closed by another
// module's static destructor still finds its shard.
HandleShard* IShards() {
    alignas(HandleShard) static unsigned char s_storage[sizeof(HandleShard) * HANDLE_SHARDS];
    static HandleShard* const s_shards = [] {
        HandleShard* const shards = reinterpret_cast<HandleShard*>(s_storage);
        for (uint32_t index = 0; index < HANDLE_SHARDS; ++index)
            new (&shards[index]) HandleShard;
        return shards;
    }();
    return s_shards;
}

// The shard of the calling thread's new handles: the threads take the
// shards in turn.
HandleShard& IThreadShard(uint32_t* index) {
    *index = ThreadTurn() % HANDLE_SHARDS;
    return IShards()[*index];
}

HandleShard& IShardOf(const HandleRec* rec) {
    ASSERT(rec->shard < HANDLE_SHARDS);
    return IShards()[rec->shard];
}

// Sets the record's object and key as lookups see them; under the handle
// lock.
void IHandleSetRec(HandleRec* rec, CRefObject* object, uint32_t accessKey) {
    const uint32_t version = rec->version.load(std::memory_order_relaxed);
    rec->version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    rec->object.store(object, std::memory_order_relaxed);
    rec->accessKey.store(accessKey, std::memory_order_relaxed);
    rec->version.store(version + 2, std::memory_order_release);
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
    HandleChunk* const chunk = new (MEM_ALLOC(sizeof(HandleChunk))) HandleChunk;
    ++shard.chunkCount;
    shard.chunks.Link(chunk, LIST_LINK_BEFORE);

    // Record 0 is the new handle; the rest join the list new handles come from.
    HandleRec** const list = &shard.freeList[!shard.selector];
    for (size_t i = HANDLE_CHUNK_RECORDS; i--;) {
        HandleRec* const rec = &chunk->rec[i];
        rec->shard = index;
        if (!i)
            break;
        IHandleSetRec(rec, nullptr, HANDLE_KEY_FREE);
        IHandlePush(list, rec);
    }
    return &chunk->rec[0];
}

// With the shard's last handle gone, it gives all its memory back.
void IHandleFreeAllChunks(HandleShard& shard) {
    while (HandleChunk* const chunk = shard.chunks.Head()) {
        shard.chunks.Unlink(chunk);
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    shard.freeList[0] = nullptr;
    shard.freeList[1] = nullptr;
    shard.chunkCount = 0;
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
    // Filled under the lock, so that a stale lookup of this record's earlier
    // life reads it whole.
    rec->typeName = typeName;
    IHandleSetRec(rec, object, accessKey);
    rec->closeCallback = closeCallback;
    rec->duplicateCallback = duplicateCallback;
    return rec;
}

[[noreturn]] void IHandleReportKey(uint32_t accessKey, uint32_t recAccessKey, const CRefObject* recObject) {
    // The object address takes 16 digits here, 8 more than the 80 characters
    // of the message were made for: the buffer holds the longest one whole.
    char text[96];
    StrPrintfA(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%p)", accessKey,
               recAccessKey, (const void*)recObject);
    FATAL(text);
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
    HandleRec* const rec = handle;
    CRefObject* object;
    uint32_t recAccessKey;
    for (;;) {
        const uint32_t version = rec->version.load(std::memory_order_acquire);
        object = rec->object.load(std::memory_order_relaxed);
        recAccessKey = rec->accessKey.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(version & 1) && rec->version.load(std::memory_order_relaxed) == version)
            break;
    }
    ASSERTMSG(object, "rec->object");
    if (recAccessKey && recAccessKey != accessKey)
        IHandleReportKey(accessKey, recAccessKey, object);
    return object;
}

void HandleClose(HHandle handle) {
    ASSERT(handle);
    HandleRec* const rec = handle;

    // Cleared under the lock before the reference goes: a lookup that follows
    // finds a closed handle, never an object on its way out.
    HandleShard& shard = IShardOf(rec);
    CRefObject* object;
    {
        CSpinLockHold lock(shard.lock);
        object = rec->object.load(std::memory_order_relaxed);
        if (object)
            IHandleSetRec(rec, nullptr, HANDLE_KEY_FREE);
    }
    ASSERTMSG(object, "rec->object");

    const uint32_t prevCount = object->DecRef();
    ASSERT(prevCount);
    if (prevCount == 1)
        delete object;

    if (rec->closeCallback)
        rec->closeCallback(rec);

    CSpinLockHold lock(shard.lock);
    IHandlePush(&shard.freeList[shard.selector], rec);
    ASSERT(shard.allocCount);
    if (!--shard.allocCount)
        IHandleFreeAllChunks(shard);
}

void HandleCloseSafe(HHandle handle) {
    if (handle)
        HandleClose(handle);
}

HHandle HandleDuplicate(HHandle handle) {
    ASSERT(handle);
    HandleRec* const rec = handle;

    // The new reference is taken while the record still holds the old one, so
    // a close racing the duplicate cannot destroy the object in between.
    CRefObject* object = nullptr;
    const char* typeName = nullptr;
    uint32_t accessKey = 0;
    HandleCloseProc closeCallback = nullptr;
    HandleDuplicateProc duplicateCallback = nullptr;
    {
        CSpinLockHold lock(IShardOf(rec).lock);
        object = rec->object.load(std::memory_order_relaxed);
        if (object) {
            object->IncRef();
            typeName = rec->typeName;
            accessKey = rec->accessKey.load(std::memory_order_relaxed);
            closeCallback = rec->closeCallback;
            duplicateCallback = rec->duplicateCallback;
        }
    }
    ASSERTMSG(object, "rec->object");

    HandleRec* const newRec = IHandleCreate(object, typeName, accessKey, closeCallback, duplicateCallback);
    if (duplicateCallback)
        duplicateCallback(rec, newRec);
    return newRec;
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
