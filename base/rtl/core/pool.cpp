#include "base/rtl/core/pool.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <algorithm>
#include <cstddef>

// The header keeps the elements behind it on the heap's alignment.
struct alignas(std::max_align_t) CPool::Block {
    Block* next;
};

namespace {

// Elements are padded to a pointer so that the free list's word stays aligned.
size_t IPoolStride(size_t elementBytes) {
    return (elementBytes + sizeof(void*) - 1) & ~(sizeof(void*) - 1);
}

uint32_t IPoolBlockCount(size_t elementBytes, uint32_t lastCount) {
    const uint64_t least = std::max<uint64_t>(1, 256 / elementBytes);
    const uint64_t most = std::max<uint64_t>(512, 32768 / elementBytes);
    return (uint32_t)std::clamp<uint64_t>(2ull * lastCount, least, most);
}

} // namespace

void* CPool::Alloc(size_t elementBytes, const char sourceFile[], int line) {
    ASSERT(elementBytes);
    if (!m_elementBytes)
        m_elementBytes = elementBytes;
    // A larger element in a smaller slot would overwrite its neighbour.
    ASSERT(elementBytes == m_elementBytes);

    if (!m_freeList) {
        const uint32_t count = IPoolBlockCount(elementBytes, m_growth);
        const size_t stride = IPoolStride(elementBytes);
        const uint64_t bytes = sizeof(Block) + (uint64_t)count * stride;
        ASSERT(bytes < MAX_ALLOC);
        Block* const block = static_cast<Block*>(MemAlloc((size_t)bytes, 0, sourceFile, line));
        block->next = m_blockList;
        m_blockList = block;
        m_growth = count;

        // Threaded in address order, so the first element is handed out first.
        uint8_t* const first = reinterpret_cast<uint8_t*>(block + 1);
        for (uint32_t i = count; i--;) {
            void* const element = first + (size_t)i * stride;
            *static_cast<void**>(element) = m_freeList;
            m_freeList = element;
        }
    }

    void* const element = m_freeList;
    m_freeList = *static_cast<void**>(element);
    return element;
}

void CPool::Free(void* element) {
    if (!element)
        return;
    *static_cast<void**>(element) = m_freeList;
    m_freeList = element;
}

void CPool::FreeAll() {
    while (Block* const block = m_blockList) {
        m_blockList = block->next;
        MemFree(block);
    }
    m_freeList = nullptr;
    m_growth = 0;
    m_elementBytes = 0;
}
