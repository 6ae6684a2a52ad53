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

// The lock and the chunk list are built at first use and never destroyed, so
// a handle closed by another module's static destructor still finds them.
struct HandleTable {
    CCritSect lock;
    LIST_DECLARE(HandleChunk, link) chunks;
};

HandleTable& ITable() {
    alignas(HandleTable) static unsigned char s_storage[sizeof(HandleTable)];
    static HandleTable* const s_table = new (s_storage) HandleTable;
    return *s_table;
}

// Guarded by the handle lock.
HandleRec* s_freeList[2];
unsigned s_selector;   // closed records go to s_freeList[s_selector]
uint32_t s_allocCount; // live handles
uint32_t s_chunkCount; // chunks allocated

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

HandleRec* IHandleAllocChunk() {
    // The report keeps the invariant's established wording.
    ASSERTMSG(s_allocCount == s_chunkCount * HANDLE_CHUNK_RECORDS,
              "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
    HandleChunk* const chunk = new (MEM_ALLOC(sizeof(HandleChunk))) HandleChunk;
    ++s_chunkCount;
    ITable().chunks.Link(chunk, LIST_LINK_BEFORE);

    // Record 0 is the new handle; the rest join the list new handles come from.
    HandleRec** const list = &s_freeList[!s_selector];
    for (size_t i = HANDLE_CHUNK_RECORDS; --i;) {
        HandleRec* const rec = &chunk->rec[i];
        IHandleSetRec(rec, nullptr, HANDLE_KEY_FREE);
        IHandlePush(list, rec);
    }
    return &chunk->rec[0];
}

// With the last handle gone, the table gives all its memory back.
void IHandleFreeAllChunks() {
    HandleTable& table = ITable();
    while (HandleChunk* const chunk = table.chunks.Head()) {
        table.chunks.Unlink(chunk);
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    s_freeList[0] = nullptr;
    s_freeList[1] = nullptr;
    s_chunkCount = 0;
}

// Called under the handle lock.
HandleRec* IHandleAllocRec() {
    HandleRec* rec = IHandlePop(&s_freeList[!s_selector]);
    if (!rec) {
        s_selector ^= 1;
        rec = IHandlePop(&s_freeList[!s_selector]);
    }
    if (!rec)
        rec = IHandleAllocChunk();
    ++s_allocCount;
    ASSERT(s_allocCount);
    return rec;
}

// The object already carries the reference this handle holds.
HHandle IHandleCreate(CRefObject* object, const char typeName[], uint32_t accessKey,
                      HandleCloseProc closeCallback, HandleDuplicateProc duplicateCallback) {
    CCritSectLock lock(ITable().lock);
    HandleRec* const rec = IHandleAllocRec();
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
    CRefObject* object;
    {
        CCritSectLock lock(ITable().lock);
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

    CCritSectLock lock(ITable().lock);
    IHandlePush(&s_freeList[s_selector], rec);
    ASSERT(s_allocCount);
    if (!--s_allocCount)
        IHandleFreeAllChunks();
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
        CCritSectLock lock(ITable().lock);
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

uint32_t IHandleGetAllocCount() {
    CCritSectLock lock(ITable().lock);
    return s_allocCount;
}

uint32_t IHandleGetChunkCount() {
    CCritSectLock lock(ITable().lock);
    return s_chunkCount;
}
