// Memory front end and the release heap.
//
// The release heap sits on the C runtime's heap and keeps no record of its
// blocks, so its heap walk and leak report find nothing; the walk machinery is
// kept because a tracking heap would plug into the same front end.

#include "base/os/core/mem.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/core/memhash.h"
#include "base/os/core/memlarge.h"
#include "base/os/core/memseam.h"
#include "base/os/core/osleakcheck.h"
#include "base/rtl/core/memprim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#if defined(KS_LEAK_CHECKED)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Only the first thread that runs out of memory writes the report; the gate
// holds its thread id.
std::atomic<uint32_t> s_outOfMemoryGate{0};
std::atomic<uint32_t> s_noLeakReport{0};
std::atomic<MemReportOpenProc> s_reportOpen{nullptr};

struct WalkReport {
    int file; // -1 until the first block opens it
    const char* fileName;
};

void IMemWalkReportBlock(void* param, const void* block, size_t bytes, const char sourceFile[], int line) {
    WalkReport* report = static_cast<WalkReport*>(param);
    if (report->file == -2)
        return;
    if (report->file == -1) {
        // In the base folder, private, never through a link: the walk names
        // the program's own addresses.
        const MemReportOpenProc open = s_reportOpen.load();
        report->file = open ? open(report->fileName, O_TRUNC) : -1;
        if (report->file < 0) {
            report->file = -2;
            return;
        }
    }
    char text[512];
    int length = snprintf(text, sizeof(text), "offset %p size %zu %s:%d\r\n", block, bytes,
                          sourceFile ? sourceFile : "", line);
    if (length < 0)
        return;
    if ((size_t)length >= sizeof(text))
        length = (int)sizeof(text) - 1;
    ssize_t written = write(report->file, text, (size_t)length);
    (void)written;
}

void IMemWalkToFile(const char fileName[]) {
    WalkReport report = {-1, fileName};
    MemHeapWalk(IMemWalkReportBlock, &report);
    if (report.file >= 0)
        close(report.file);
}

struct CLeakReporter {
    ~CLeakReporter() {
        if (!s_noLeakReport.load())
            IMemWalkToFile("MemLeak.log");
    }
};

// Built before every other static object of the program's own (init_priority),
// so it is destroyed last and its report sees every block still alive.
CLeakReporter s_leakReporter __attribute__((init_priority(101)));

// The heap keeps what it has: by default a free at the heap's top gives
// everything above 128 KiB back to the system, and the next allocation takes
// it again. A loader that reads a few hundred files and lets them go does
// that round trip on every batch, each a system call and, once the workers
// have run on other cores, a flush of their address translations.
constexpr int HEAP_TRIM_THRESHOLD = 64 << 20;
constexpr int HEAP_TOP_PAD = 4 << 20;
// Fixing the trim threshold fixes the size from which blocks are mapped on
// their own too: at the largest that the heap would reach by itself.
constexpr int HEAP_MMAP_THRESHOLD = 32 << 20;

struct CHeapSettings {
    CHeapSettings() {
        mallopt(M_TRIM_THRESHOLD, HEAP_TRIM_THRESHOLD);
        mallopt(M_TOP_PAD, HEAP_TOP_PAD);
        mallopt(M_MMAP_THRESHOLD, HEAP_MMAP_THRESHOLD);
    }
};

CHeapSettings s_heapSettings __attribute__((init_priority(101)));

// The tests' observer of the thread's requests (memseam.h).
thread_local MemAllocObserver t_allocObserver;
thread_local void* t_allocObserverParam;

inline void IObserveAlloc(size_t bytes, const char sourceFile[], int line) {
    if (t_allocObserver)
        t_allocObserver(t_allocObserverParam, bytes, sourceFile, line);
}

} // namespace

MemAllocObserver IMemSetAllocObserver(MemAllocObserver observer, void* param, void** previousParam) {
    const MemAllocObserver previous = t_allocObserver;
    if (previousParam)
        *previousParam = t_allocObserverParam;
    t_allocObserver = observer;
    t_allocObserverParam = param;
    return previous;
}

namespace {

constexpr size_t LARGE_PAGE = 2u << 20;

// Asks for large pages over the whole large pages a block covers. A fresh
// page costs a fault at its first touch, and on a virtual machine a fault
// costs far more than filling the page (a fresh 2 MiB took 5 ms in small
// pages, 0.1 ms in one large page): filling a frame, an image or a file
// buffer of a few MiB was mostly faults. Only a hint: pages already touched
// stay as they are, and a system without large pages ignores it.
void IAdviseLargePages(void* block, size_t bytes) {
    const uintptr_t begin = ((uintptr_t)block + LARGE_PAGE - 1) & ~(uintptr_t)(LARGE_PAGE - 1);
    const uintptr_t end = ((uintptr_t)block + bytes) & ~(uintptr_t)(LARGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A block of a large page or more starts on a large page, so that all but
// its tail can take large pages.
void* IAllocLarge(size_t bytes, uint32_t flags) {
    void* block = nullptr;
    if (posix_memalign(&block, LARGE_PAGE, bytes))
        return nullptr;
    IAdviseLargePages(block, bytes);
    if (flags & MEM_FLAG_ZERO)
        memset(block, 0, bytes);
    return block;
}

// The mapping of /proc/self/maps that holds address, widened by the
// inaccessible reserve right behind it (a thread heap grows into its reserve
// by changing the protection of its pages); false when none holds it.
bool IFindHeapMapping(uintptr_t address, uintptr_t* begin, uintptr_t* end) {
    FILE* const maps = fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    char line[512];
    bool found = false;
    while (fgets(line, sizeof(line), maps)) {
        unsigned long low = 0;
        unsigned long high = 0;
        char perms[8] = {};
        if (sscanf(line, "%lx-%lx %7s", &low, &high, perms) != 3)
            continue;
        if (!found) {
            if (address >= low && address < high) {
                *begin = low;
                *end = high;
                found = true;
            }
            continue;
        }
        if (low == *end && !strcmp(perms, "---p"))
            *end = high;
        break;
    }
    fclose(maps);
    return found;
}

} // namespace

bool MemAdviseThreadHeap(size_t growBytes) {
    // A fresh block of the runtime heap lies in the calling thread's heap.
    void* const probe = malloc(MEM_CACHE_LINE);
    if (!probe)
        return false;
    uintptr_t begin = 0;
    uintptr_t end = 0;
    const bool found = IFindHeapMapping((uintptr_t)probe, &begin, &end);
    free(probe);
    if (!found)
        return false;
    IAdviseLargePages(reinterpret_cast<void*>(begin), end - begin);
    // A block taken and given back at once leaves the heap grown: it keeps
    // free space up to the trim threshold. Volatile, so that the pair is
    // not left out as having no effect.
    const size_t below = (size_t)HEAP_MMAP_THRESHOLD - LARGE_PAGE;
    void* volatile grown = malloc(growBytes < below ? growBytes : below);
    free(grown);
    return true;
}

void* MemAlloc(size_t bytes, uint32_t flags, const char sourceFile[], int line) {
    ASSERT(bytes < MAX_ALLOC);
    IObserveAlloc(bytes, sourceFile, line);
    // The runtime heap serves 0 bytes as a 1-byte request.
    const size_t request = bytes ? bytes : 1;
    void* block = nullptr;
    if (request >= LARGE_PAGE && request < (size_t)HEAP_MMAP_THRESHOLD) {
        block = IAllocLarge(request, flags);
    } else {
        // A block the heap maps on its own starts on a page and would keep
        // an aligned request's slack for good: it only gets the hint.
        block = (flags & MEM_FLAG_ZERO) ? calloc(1, request) : malloc(request);
        if (block && request >= LARGE_PAGE)
            IAdviseLargePages(block, request);
    }
    if (!block)
        MemOutOfMemory(sourceFile, line);
    return block;
}

namespace {

// The size classes step by a cache line.
constexpr size_t CACHED_CLASS_BYTES = MEM_CACHE_LINE;
constexpr uint32_t CACHED_CLASSES = MEM_CACHED_MAX / CACHED_CLASS_BYTES;
// Enough for a loader's batch of a few hundred files per class, and never
// more than a small part of the heap per thread.
constexpr uint32_t CACHED_CLASS_BLOCKS = 512;
constexpr size_t CACHED_THREAD_BYTES = 1u << 20;

// A thread's kept blocks, each class a list threaded through the blocks'
// first word. The caches of all threads are listed from a global, so that
// the blocks of a thread that is still running when the process ends are
// never taken for lost ones.
struct MemBlockCache {
    void* heads[CACHED_CLASSES];
    uint32_t counts[CACHED_CLASSES];
    size_t bytes;
    MemBlockCache* prev;
    MemBlockCache* next;
};

CCritSect s_blockCachesLock;
MemBlockCache* s_blockCaches; // under the lock

// The calling thread's cache, made by its first free, and whether the thread
// has given it back at its end, from which on its frees go to the heap.
// Trivially destructible, so usable until the thread's very end.
thread_local MemBlockCache* t_blockCache;
thread_local bool t_blockCacheGone;

// A block that starts on a cache line, of a whole number of lines.
void* IAllocLines(size_t bytes, const char sourceFile[], int line) {
    void* const block = aligned_alloc(MEM_CACHE_LINE, bytes);
    if (!block)
        MemOutOfMemory(sourceFile, line);
    return block;
}

uint32_t ICachedClass(size_t bytes) {
    return (uint32_t)((bytes ? bytes - 1 : 0) / CACHED_CLASS_BYTES);
}

size_t ICachedClassBytes(uint32_t index) {
    return (size_t)(index + 1) * CACHED_CLASS_BYTES;
}

// Under AddressSanitizer a kept block stays poisoned, but for its link, so
// that a use after its free is still caught.
void IPoisonCached(void* block, uint32_t index) {
#if defined(KS_LEAK_CHECKED)
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*),
                              ICachedClassBytes(index) - sizeof(void*));
#else
    (void)block;
    (void)index;
#endif
}

void IUnpoisonCached(void* block, uint32_t index) {
#if defined(KS_LEAK_CHECKED)
    ASAN_UNPOISON_MEMORY_REGION(block, ICachedClassBytes(index));
#else
    (void)block;
    (void)index;
#endif
}

// Gives a thread's cache and its blocks back when the thread ends. A key's
// value lives in the thread's own descriptor: its end needs no record that
// could itself be lost with a thread still running when the process ends.
void IEndBlockCache(void* value) {
    MemBlockCache* const cache = static_cast<MemBlockCache*>(value);
    t_blockCacheGone = true;
    t_blockCache = nullptr;
    {
        CCritSectLock lock(s_blockCachesLock);
        (cache->prev ? cache->prev->next : s_blockCaches) = cache->next;
        if (cache->next)
            cache->next->prev = cache->prev;
    }
    for (uint32_t index = 0; index < CACHED_CLASSES; ++index) {
        while (void* const block = cache->heads[index]) {
            cache->heads[index] = *static_cast<void**>(block);
            IUnpoisonCached(block, index);
            free(block);
        }
    }
    free(cache);
}

// Null when the system has no key left: the threads then keep nothing.
const pthread_key_t* IBlockCacheKey() {
    static pthread_key_t s_key;
    static const bool s_made = pthread_key_create(&s_key, IEndBlockCache) == 0;
    return s_made ? &s_key : nullptr;
}

MemBlockCache* IMakeBlockCache() {
    const pthread_key_t* const key = IBlockCacheKey();
    MemBlockCache* const cache =
        key ? static_cast<MemBlockCache*>(calloc(1, sizeof(MemBlockCache))) : nullptr;
    if (!cache || pthread_setspecific(*key, cache) != 0) {
        free(cache);
        t_blockCacheGone = true;
        return nullptr;
    }
    CCritSectLock lock(s_blockCachesLock);
    cache->next = s_blockCaches;
    if (s_blockCaches)
        s_blockCaches->prev = cache;
    s_blockCaches = cache;
    t_blockCache = cache;
    return cache;
}

} // namespace

void* MemAllocCached(size_t bytes, const char sourceFile[], int line) {
    if (bytes > MEM_CACHED_MAX)
        return MemAlloc(bytes, 0, sourceFile, line);
    IObserveAlloc(bytes, sourceFile, line);
    const uint32_t index = ICachedClass(bytes);
    MemBlockCache* const cache = t_blockCache;
    if (void* const block = cache ? cache->heads[index] : nullptr) {
        void* const next = *static_cast<void**>(block);
        // The class's next request reads the next block's link.
        __builtin_prefetch(next, 1);
        cache->heads[index] = next;
        --cache->counts[index];
        cache->bytes -= ICachedClassBytes(index);
        IUnpoisonCached(block, index);
        return block;
    }
    // Every block of a class has the class's whole size, whatever size asked
    // for it: any request of the class may take it again. It starts on a
    // cache line, so that an object's first line holds what it reads most.
    return IAllocLines(ICachedClassBytes(index), sourceFile, line);
}

void MemFreeCached(void* block, size_t bytes) {
    if (!block)
        return;
    if (bytes > MEM_CACHED_MAX) {
        MemFree(block);
        return;
    }
    const uint32_t index = ICachedClass(bytes);
    MemBlockCache* cache = t_blockCache;
    if (!cache && !t_blockCacheGone)
        cache = IMakeBlockCache();
    if (!cache || cache->counts[index] == CACHED_CLASS_BLOCKS ||
        cache->bytes + ICachedClassBytes(index) > CACHED_THREAD_BYTES) {
        MemFree(block);
        return;
    }
    *static_cast<void**>(block) = cache->heads[index];
    cache->heads[index] = block;
    ++cache->counts[index];
    cache->bytes += ICachedClassBytes(index);
    IPoisonCached(block, index);
}

void* MemDup(const void* src, size_t bytes, uint32_t flags, const char sourceFile[], int line) {
    void* block = MemAlloc(bytes, flags, sourceFile, line);
    if (bytes)
        memcpy(block, src, bytes);
    return block;
}

void MemFree(void* block) {
    free(block);
}

void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char sourceFile[], int line) {
    ASSERT(bytes < MAX_ALLOC);
    if (!block)
        return MemAlloc(bytes, flags, sourceFile, line);
    if (flags & MEM_FLAG_IN_PLACE) {
        // glibc cannot grow a block in place on request: the block stays
        // where it is only when its usable size already covers the request.
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    }
    IObserveAlloc(bytes, sourceFile, line);
    // realloc to 0 bytes would free the block and answer null, which is no
    // shortage of memory: keep a 1-byte block as MemAlloc does.
    void* moved = realloc(block, bytes ? bytes : 1);
    if (!moved)
        MemOutOfMemory(sourceFile, line);
    // A grown array's new part is touched next.
    if (bytes >= LARGE_PAGE)
        IAdviseLargePages(moved, bytes);
    return moved;
}

size_t MemSize(const void* block) {
    return malloc_usable_size(const_cast<void*>(block));
}

namespace {

size_t ITableBytes(size_t bytes) {
    return bytes >= LARGE_PAGE ? (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1)
                               : (bytes + MEM_CACHE_LINE - 1) & ~(MEM_CACHE_LINE - 1);
}

// Maps a large page more than asked for and gives back what lies outside
// the aligned run.
void* IMapLargePages(size_t bytes) {
    void* const mapped =
        mmap(nullptr, bytes + LARGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t begin = (uintptr_t)mapped;
    const uintptr_t aligned = (begin + LARGE_PAGE - 1) & ~(uintptr_t)(LARGE_PAGE - 1);
    if (aligned > begin)
        munmap(mapped, aligned - begin);
    if (const size_t after = begin + bytes + LARGE_PAGE - (aligned + bytes))
        munmap(reinterpret_cast<void*>(aligned + bytes), after);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

void* MemAllocTable(size_t bytes, const char sourceFile[], int line) {
    ASSERT(bytes < MAX_ALLOC);
    IObserveAlloc(bytes, sourceFile, line);
    const size_t rounded = ITableBytes(bytes ? bytes : 1);
    if (rounded < LARGE_PAGE) {
        void* const block = IAllocLines(rounded, sourceFile, line);
        memset(block, 0, rounded);
        return block;
    }
    // Fresh anonymous pages read as zero.
    void* const block = IMapLargePages(rounded);
    if (!block)
        MemOutOfMemory(sourceFile, line);
    return block;
}

void MemFreeTable(void* block, size_t bytes) {
    if (!block)
        return;
    const size_t rounded = ITableBytes(bytes ? bytes : 1);
    if (rounded >= LARGE_PAGE)
        munmap(block, rounded);
    else
        free(block);
}

void MemOutOfMemory(const char sourceFile[], int line) {
    const uint32_t self = (uint32_t)syscall(SYS_gettid);
    uint32_t owner = 0;
    if (!s_outOfMemoryGate.compare_exchange_strong(owner, self)) {
        // Running out again while writing the report: it cannot finish.
        if (owner == self)
            _exit(1);
        // Another thread is writing the report and ends the process when it
        // is done. Ending this thread instead would run its cleanup, which
        // may allocate again; it just stands still until then.
        for (;;) {
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s_outOfMemoryGate), FUTEX_WAIT_PRIVATE, owner,
                    nullptr, nullptr, 0);
        }
    }
    IMemWalkToFile("MemErr.log");
    ErrAssertFailed("Out of memory", sourceFile, line);
}

namespace {

// Reads the value of one "Name: value kB" line of a /proc text into bytes.
bool IMemProcValue(const char text[], const char name[], uint64_t* bytes) {
    const size_t nameLength = strlen(name);
    for (const char* line = text; line; line = strchr(line, '\n')) {
        if (*line == '\n')
            ++line;
        if (strncmp(line, name, nameLength) || line[nameLength] != ':')
            continue;
        unsigned long long value = 0;
        if (sscanf(line + nameLength + 1, "%llu", &value) != 1)
            return false;
        *bytes = (uint64_t)value * 1024;
        return true;
    }
    return false;
}

bool IMemReadProc(const char path[], char text[], size_t textBytes) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    size_t length = 0;
    while (length + 1 < textBytes) {
        const ssize_t got = read(file, text + length, textBytes - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += (size_t)got;
    }
    close(file);
    text[length] = 0;
    return length != 0;
}

uint32_t IMemToMb(uint64_t bytes) {
    const uint64_t mb = bytes >> 20;
    return mb > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)mb;
}

} // namespace

void MemGetStatus(MemStatus* status) {
    ASSERT(status);
    struct sysinfo info;
    memset(&info, 0, sizeof(info));
    sysinfo(&info);
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const uint64_t totalPhys = (uint64_t)info.totalram * unit;
    uint64_t availPhys = ((uint64_t)info.freeram + info.bufferram) * unit;
    const uint64_t totalSwap = (uint64_t)info.totalswap * unit;
    const uint64_t availSwap = (uint64_t)info.freeswap * unit;

    // The kernel's own estimate counts reclaimable caches as available.
    char text[8192];
    uint64_t available = 0;
    if (IMemReadProc("/proc/meminfo", text, sizeof(text)) && IMemProcValue(text, "MemAvailable", &available))
        availPhys = available;
    if (availPhys > totalPhys)
        availPhys = totalPhys;

    // The address space open to the process: its limit, or the 47 bits of
    // a user address, less what it has mapped.
    uint64_t totalVirtual = (uint64_t)1 << 47;
    rlimit limit;
    if (!getrlimit(RLIMIT_AS, &limit) && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < totalVirtual)
        totalVirtual = limit.rlim_cur;
    uint64_t usedVirtual = 0;
    if (IMemReadProc("/proc/self/status", text, sizeof(text)))
        IMemProcValue(text, "VmSize", &usedVirtual);
    const uint64_t availVirtual = usedVirtual < totalVirtual ? totalVirtual - usedVirtual : 0;

    // The paging file counts physical memory and swap together.
    status->totalPhysMb = IMemToMb(totalPhys);
    status->availPhysMb = IMemToMb(availPhys);
    status->totalPageMb = IMemToMb(totalPhys + totalSwap);
    status->availPageMb = IMemToMb(availPhys + availSwap);
    status->totalVirtualMb = IMemToMb(totalVirtual);
    status->availVirtualMb = IMemToMb(availVirtual);
    status->memoryLoad = totalPhys ? (uint32_t)(100 - availPhys * 100 / totalPhys) : 0;
}

void MemHeapWalk(MemWalkProc proc, void* param) {
    // The release heap tracks no blocks.
    (void)proc;
    (void)param;
}

void MemSetReportFileOpener(MemReportOpenProc proc) {
    s_reportOpen.store(proc);
}

void MemSuppressLeakReport() {
    s_noLeakReport.store(1);
}

uint32_t HashBytes(const void* data, size_t bytes) {
    const uint8_t* bytePtr = static_cast<const uint8_t*>(data);
    uint32_t hash = HASH_START;
    for (size_t i = 0; i < bytes; ++i)
        hash = HashStep(hash, bytePtr[i]);
    return hash;
}

// ThreadSanitizer defines the allocation operators itself to track them; a
// second definition would not link, and its own operators end in the same heap.
#if !defined(KS_TSAN)

// The program-wide allocation operators go through MemNew and MemDelete, so a
// debugger or a tracking heap sees one named entry for every new and delete.
// Product code is built without exceptions, and MemNew never returns null, so
// nothing here throws.
void* operator new(size_t bytes) {
    return MemNew(bytes);
}
void* operator new[](size_t bytes) {
    return MemNew(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return MemNew(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    return MemNew(bytes);
}
void operator delete(void* block) noexcept {
    MemDelete(block);
}
void operator delete[](void* block) noexcept {
    MemDelete(block);
}
void operator delete(void* block, size_t) noexcept {
    MemDelete(block);
}
void operator delete[](void* block, size_t) noexcept {
    MemDelete(block);
}

#endif // !KS_TSAN
