#include "base/services/space.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prique.h"

namespace {

struct SpaceBlock {
    void* memory = nullptr;
    size_t bytes = 0;
    CPriority freeLink; // in the free queue while the block is free
    THashLink hashLink; // in the table of every known block
};

class CSpace {
public:
    CSpace() = default;
    CSpace(const CSpace&) = delete;
    CSpace& operator=(const CSpace&) = delete;
    ~CSpace();

    SpaceBlock* Find(const void* memory) const {
        return blocks.Find(HashQword((uintptr_t)memory),
                           [memory](const SpaceBlock& block) { return block.memory == memory; });
    }
    void Insert(SpaceBlock* block) { blocks.Insert(block, HashQword((uintptr_t)block->memory)); }
    void MakeFree(SpaceBlock* block);

    CCritSect lock;
    PRIQUE_DECLARE(SpaceBlock, freeLink) freeQueue; // the largest block on top
    HASH_DECLARE(SpaceBlock, hashLink) blocks;
};

// The queue puts the smallest priority on top: a larger block gets a
// smaller one. Cached sizes lie within 2^16 of each other, far inside the
// queue's wrap-safe range.
void CSpace::MakeFree(SpaceBlock* block) {
    block->freeLink.SetPriority(0u - (uint32_t)block->bytes);
    freeQueue.Insert(block);
}

CSpace::~CSpace() {
    bool spaceReleased = true;
    for (const SpaceBlock* block = blocks.Head(); block; block = blocks.Next(block))
        spaceReleased = spaceReleased && block->freeLink.IsLinked();
    ASSERT(spaceReleased);
    while (SpaceBlock* const block = blocks.Head()) {
        blocks.Remove(block);
        freeQueue.Remove(block);
        MemFree(block->memory);
        delete block;
    }
}

CSpace& ISpaceGet() {
    static CSpace s_space;
    return s_space;
}

// Built before the program's main function runs, so no thread races to
// build it; destroyed, and checked, at exit.
[[maybe_unused]] const bool s_spaceBuilt = (ISpaceGet(), true);

} // namespace

void* SpaceAlloc(size_t bytes, bool zeroFill) {
    ASSERT(bytes > 0);
    CSpace& cache = ISpaceGet();
    void* memory;
    {
        CCritSectLock lock(cache.lock);
        SpaceBlock* block = bytes <= SPACE_CACHE_BYTES ? cache.freeQueue.Pop() : nullptr;
        if (block && block->bytes >= bytes) {
            memory = block->memory;
        } else if (block) {
            // Too small: grow it, in place if the heap can. Its contents are
            // not kept either way.
            cache.blocks.Remove(block);
            memory = MemRealloc(block->memory, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__);
            if (!memory) {
                MemFree(block->memory);
                memory = MEM_ALLOC(bytes);
            }
            block->memory = memory;
            block->bytes = bytes;
            cache.Insert(block);
        } else {
            block = new SpaceBlock;
            block->memory = MEM_ALLOC(bytes);
            block->bytes = bytes;
            cache.Insert(block);
            memory = block->memory;
        }
    }
    if (zeroFill)
        MemZero(memory, bytes);
    return memory;
}

void SpaceFree(void* memory) {
    CSpace& cache = ISpaceGet();
    CCritSectLock lock(cache.lock);
    SpaceBlock* const space = cache.Find(memory);
    ASSERT(space);
    ASSERT(!space->freeLink.IsLinked());
    if (space->bytes <= SPACE_CACHE_BYTES) {
        cache.MakeFree(space);
        return;
    }
    cache.blocks.Remove(space);
    MemFree(space->memory);
    delete space;
}

void SpaceGetCounts(uint32_t* blocks, uint32_t* freeBlocks) {
    CSpace& cache = ISpaceGet();
    CCritSectLock lock(cache.lock);
    uint32_t count = 0;
    for (const SpaceBlock* block = cache.blocks.Head(); block; block = cache.blocks.Next(block))
        ++count;
    if (blocks)
        *blocks = count;
    if (freeBlocks)
        *freeBlocks = cache.freeQueue.Count();
}
