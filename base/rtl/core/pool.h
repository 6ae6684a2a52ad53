// CPool: a fixed-size element allocator.
//
// Elements come from blocks that hold a growing number of them: each new
// block doubles the last one, at least 256 bytes' worth and at most 32 KB's
// worth (never fewer than 1 nor capped below 512 elements), so node-heavy
// structures allocate rarely. Freed elements are kept for reuse on a free
// list threaded through their first word; only FreeAll returns memory.
// Every element of one pool has the size of the first request.
// Not thread-safe: whoever shares a pool between threads locks around it.
#pragma once

#include <cstddef>
#include <cstdint>

class CPool {
public:
    CPool() = default;
    CPool(const CPool&) = delete;
    CPool& operator=(const CPool&) = delete;
    ~CPool() { FreeAll(); }

    // sourceFile and line tag the blocks for the heap's reports; a name with
    // line 0 serves as a tag too.
    void* Alloc(size_t elementBytes, const char sourceFile[], int line);
    void Free(void* element);
    // Frees every block: every element handed out becomes invalid.
    void FreeAll();

    // Element count of the last block allocated, 0 before the first.
    uint32_t Growth() const { return m_growth; }

private:
    struct Block;

    void* m_freeList = nullptr;
    Block* m_blockList = nullptr;
    uint32_t m_growth = 0;
    size_t m_elementBytes = 0;
};

#define POOL_ALLOC(pool, bytes) (pool).Alloc((bytes), __FILE__, __LINE__)
