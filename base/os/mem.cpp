// Memory front end and the release heap.
//
// The release heap sits on the C runtime's heap and keeps no record of its
// blocks, so its heap walk and leak report find nothing; the walk machinery is
// kept because a tracking heap would plug into the same front end.

#include "base/os/mem.h"

#include "base/os/err.h"
#include "base/rtl/memprim.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// Only the first thread that runs out of memory writes the report.
std::atomic<uint32_t> s_outOfMemoryGate{0};
std::atomic<uint32_t> s_noLeakReport{0};

// A fixed table of well-mixed values; the hash is only used within one run.
const uint32_t s_hashTable[256] = {
#include "base/os/memhashtable.inc"
};

struct WalkReport {
    int         file;          // -1 until the first block opens it
    const char* fileName;
};

void IMemWalkReportBlock (void* param, const void* block, size_t bytes, const char sourceFile[], int line) {
    WalkReport* report = static_cast<WalkReport*>(param);
    if (report->file == -2)
        return;
    if (report->file == -1) {
        report->file = open(report->fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (report->file < 0) {
            report->file = -2;
            return;
        }
    }
    char text[512];
    int length = snprintf(text, sizeof(text), "offset %p size %zu %s:%d\r\n",
                          block, bytes, sourceFile ? sourceFile : "", line);
    if (length < 0)
        return;
    if ((size_t)length >= sizeof(text))
        length = (int)sizeof(text) - 1;
    ssize_t written = write(report->file, text, (size_t)length);
    (void)written;
}

void IMemWalkToFile (const char fileName[]) {
    WalkReport report = { -1, fileName };
    MemHeapWalk(IMemWalkReportBlock, &report);
    if (report.file >= 0)
        close(report.file);
}

struct CLeakReporter {
    ~CLeakReporter () {
        if (!s_noLeakReport.load())
            IMemWalkToFile("MemLeak.log");
    }
};

// Built before every other static object of the program's own (init_priority),
// so it is destroyed last and its report sees every block still alive.
CLeakReporter s_leakReporter __attribute__((init_priority(101)));

} // namespace

void* MemAlloc (size_t bytes, uint32_t flags, const char sourceFile[], int line) {
    ASSERT(bytes < MAX_ALLOC);
    // The runtime heap serves 0 bytes as a 1-byte request.
    const size_t request = bytes ? bytes : 1;
    void* block = (flags & MEM_FLAG_ZERO) ? calloc(1, request) : malloc(request);
    if (!block)
        MemOutOfMemory(sourceFile, line);
    return block;
}

void* MemDup (const void* src, size_t bytes, uint32_t flags, const char sourceFile[], int line) {
    void* block = MemAlloc(bytes, flags, sourceFile, line);
    if (bytes)
        memcpy(block, src, bytes);
    return block;
}

void MemFree (void* block) {
    free(block);
}

void* MemRealloc (void* block, size_t bytes, uint32_t flags, const char sourceFile[], int line) {
    ASSERT(bytes < MAX_ALLOC);
    if (!block)
        return MemAlloc(bytes, flags, sourceFile, line);
    if (flags & MEM_FLAG_IN_PLACE) {
        // glibc cannot grow a block in place on request: the block stays
        // where it is only when its usable size already covers the request.
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    }
    void* moved = realloc(block, bytes);
    if (!moved)
        MemOutOfMemory(sourceFile, line);
    return moved;
}

size_t MemSize (const void* block) {
    return malloc_usable_size(const_cast<void*>(block));
}

void MemOutOfMemory (const char sourceFile[], int line) {
    if (s_outOfMemoryGate.exchange(1)) {
        // Another thread is already writing the report; this one just ends.
        pthread_exit(nullptr);
    }
    IMemWalkToFile("MemErr.log");
    ErrAssertFailed("Out of memory", sourceFile, line);
}

void MemGetStatus (MemStatus* status) {
    ASSERT(status);
    struct sysinfo info;
    memset(&info, 0, sizeof(info));
    sysinfo(&info);
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const uint64_t totalPhys = (uint64_t)info.totalram * unit;
    const uint64_t availPhys = ((uint64_t)info.freeram + info.bufferram) * unit;
    const uint64_t totalSwap = (uint64_t)info.totalswap * unit;
    const uint64_t availSwap = (uint64_t)info.freeswap * unit;
    // The paging file counts physical memory and swap together.
    status->totalPhysMb    = (uint32_t)(totalPhys >> 20);
    status->availPhysMb    = (uint32_t)(availPhys >> 20);
    status->totalPageMb    = (uint32_t)((totalPhys + totalSwap) >> 20);
    status->availPageMb    = (uint32_t)((availPhys + availSwap) >> 20);
    // A 64-bit process's address space is far larger than any 32-bit figure.
    status->totalVirtualMb = 0xFFFFFFFFu;
    status->availVirtualMb = 0xFFFFFFFFu;
    status->memoryLoad     = totalPhys ? (uint32_t)(100 - availPhys * 100 / totalPhys) : 0;
}

void MemHeapWalk (MemWalkProc proc, void* param) {
    // The release heap tracks no blocks.
    (void)proc;
    (void)param;
}

void MemSuppressLeakReport () {
    s_noLeakReport.store(1);
}

uint32_t HashBytes (const void* data, size_t bytes) {
    const uint8_t* bytePtr = static_cast<const uint8_t*>(data);
    uint32_t hash = 0x325D1EAE;
    for (size_t i = 0; i < bytes; ++i)
        hash += s_hashTable[hash >> 24] ^ s_hashTable[bytePtr[i]] ^ (hash >> 6);
    return hash;
}

// ThreadSanitizer defines the allocation operators itself to track them; a
// second definition would not link, and its own operators end in the same heap.
#if !defined(KS_TSAN)

// The program-wide allocation operators go through MemNew and MemDelete, so a
// debugger or a tracking heap sees one named entry for every new and delete.
// Product code is built without exceptions, and MemNew never returns null, so
// nothing here throws.
void* operator new (size_t bytes) {
    return MemNew(bytes);
}
void* operator new[] (size_t bytes) {
    return MemNew(bytes);
}
void* operator new (size_t bytes, const std::nothrow_t&) noexcept {
    return MemNew(bytes);
}
void* operator new[] (size_t bytes, const std::nothrow_t&) noexcept {
    return MemNew(bytes);
}
void operator delete (void* block) noexcept {
    MemDelete(block);
}
void operator delete[] (void* block) noexcept {
    MemDelete(block);
}
void operator delete (void* block, size_t) noexcept {
    MemDelete(block);
}
void operator delete[] (void* block, size_t) noexcept {
    MemDelete(block);
}

#endif // !KS_TSAN
