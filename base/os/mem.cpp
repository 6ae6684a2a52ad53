// Memory front end and the release heap.
//
// The release heap sits on the C runtime's heap and keeps no record of its
// blocks, so its heap walk and leak report find nothing; the walk machinery is
// kept because a tracking heap would plug into the same front end.

#include "base/os/mem.h"

#include "base/os/err.h"
#include "base/os/memhash.h"
#include "base/os/processint.h"
#include "base/rtl/memprim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// Only the first thread that runs out of memory writes the report; the gate
// holds its thread id.
std::atomic<uint32_t> s_outOfMemoryGate{0};
std::atomic<uint32_t> s_noLeakReport{0};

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
        report->file = IOsOpenBaseDirFile(report->fileName, O_TRUNC);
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

} // namespace

void* MemAlloc(size_t bytes, uint32_t flags, const char sourceFile[], int line) {
    ASSERT(bytes < MAX_ALLOC);
    // The runtime heap serves 0 bytes as a 1-byte request.
    const size_t request = bytes ? bytes : 1;
    void* block = (flags & MEM_FLAG_ZERO) ? calloc(1, request) : malloc(request);
    if (!block)
        MemOutOfMemory(sourceFile, line);
    return block;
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
    // realloc to 0 bytes would free the block and answer null, which is no
    // shortage of memory: keep a 1-byte block as MemAlloc does.
    void* moved = realloc(block, bytes ? bytes : 1);
    if (!moved)
        MemOutOfMemory(sourceFile, line);
    return moved;
}

size_t MemSize(const void* block) {
    return malloc_usable_size(const_cast<void*>(block));
}

void MemAdviseLargePages(void* block, size_t bytes) {
    constexpr uintptr_t LARGE_PAGE = 2u << 20;
    const uintptr_t begin = ((uintptr_t)block + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = ((uintptr_t)block + bytes) & ~(LARGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
