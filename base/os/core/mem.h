// Memory front end.
//
// Every allocation of the program comes through here with the caller's source
// file and line, which only serve in reports. Running out of memory is never
// reported to a caller: it ends the process through the "Out of memory"
// assertion report. The same layer answers the process's memory figures and
// offers the byte hash that hash tables use for memory keys.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    MEM_FLAG_IN_PLACE = 1, // MemRealloc: resize without moving, or answer null
    MEM_FLAG_ZERO = 2,     // fill a new block with zeros
};

// The processor's cache line, for blocks laid out by the line.
constexpr size_t MEM_CACHE_LINE = 64;

// Every requested size must lie strictly below this.
constexpr size_t MAX_ALLOC = 0x7FFFFFFF;

// The process's memory figures, MB values being byte counts shifted right by 20.
struct MemStatus {
    uint32_t totalPhysMb;
    uint32_t availPhysMb;
    uint32_t totalPageMb;
    uint32_t availPageMb;
    uint32_t totalVirtualMb;
    uint32_t availVirtualMb;
    uint32_t memoryLoad; // percent, 0 to 100
};

using MemWalkProc = void (*)(void* param, const void* block, size_t bytes, const char sourceFile[], int line);

// A block of a large page (2 MiB) or more starts on a large page and asks
// for large pages: filling it then costs far fewer page faults. The large
// pages are only a hint.
void* MemAlloc(size_t bytes, uint32_t flags, const char sourceFile[], int line);
void* MemDup(const void* src, size_t bytes, uint32_t flags, const char sourceFile[], int line);
void MemFree(void* block);
// Null block: MemAlloc. MEM_FLAG_IN_PLACE: the same block when its usable
// size already covers bytes, else null with the block untouched. Otherwise
// the block may move and grown bytes are undefined; 0 bytes keeps a 1-byte
// block (release blocks with MemFree).
void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char sourceFile[], int line);
size_t MemSize(const void* block);
// A zeroed block for a table read at random, freed by MemFreeTable with the
// same size. It starts on a cache line, so that no record of a power-of-two
// size up to a line straddles two, and a block of a large page or more
// starts on a large page and asks for large pages: it then needs far fewer
// address translations. The large pages are only a hint.
void* MemAllocTable(size_t bytes, const char sourceFile[], int line);
void MemFreeTable(void* block, size_t bytes);
// Blocks for objects that a thread makes and drops by the hundred (open
// files and their content): a freed block stays with the thread that frees
// it, up to a bound, for that thread's next request of its size class, and
// skips the heap's bins and locks. A block is freed by MemFreeCached with the
// size it was asked for, on any thread; sizes above MEM_CACHED_MAX go to the
// heap as they are. A block of the cache starts on a cache line.
constexpr size_t MEM_CACHED_MAX = 4096;
void* MemAllocCached(size_t bytes, const char sourceFile[], int line);
void MemFreeCached(void* block, size_t bytes);
[[noreturn]] void MemOutOfMemory(const char sourceFile[], int line);
void MemGetStatus(MemStatus* status);
void MemHeapWalk(MemWalkProc proc, void* param);
void MemSuppressLeakReport();
// How the leak report at exit opens its file in the base folder, which only
// the platform layer above knows: the file name and the O_ flags to add to a
// private write-only create, answering the descriptor or -1. The layer
// registers it at start; without one no report file is written.
using MemReportOpenProc = int (*)(const char name[], int flags);
void MemSetReportFileOpener(MemReportOpenProc proc);
uint32_t HashBytes(const void* data, size_t bytes);

// Allocation tagged with the calling line.
#define MEM_ALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define MEM_ALLOC_ZERO(bytes) MemAlloc((bytes), MEM_FLAG_ZERO, __FILE__, __LINE__)
#define MEM_REALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
