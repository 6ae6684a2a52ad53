// TFifo: a queue in a ring buffer; elements leave at the head and join at
// the tail.
//
// The capacity only grows: an empty queue gets exactly what it asks for,
// later growth doubles a small queue and adds chunks (64 elements unless the
// queue was given another chunk) to a large one, and a single large request
// is served exactly. Growth first tries to extend the block in place, moving
// a wrapped run to the new end; otherwise the elements move to a fresh block
// in queue order (elements that move as bytes let the heap move the block
// with its contents, and the wrapped run moves up as in place). Elements
// move as TArray's do (see array.h).
// Not thread-safe: whoever shares a queue between threads locks around it.
#pragma once

#include "base/rtl/core/array.h"

template <class T>
class TFifo : private CArrayBase {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the heap aligns to max_align_t");

public:
    explicit TFifo(uint32_t chunk = 0) : m_chunk(chunk) {}
    TFifo(TFifo&& other) noexcept;
    TFifo& operator=(TFifo&& other) noexcept;
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;
    ~TFifo();

    uint32_t Count() const { return m_count; }
    uint32_t AllocCount() const { return m_alloc; }
    uint32_t Chunk() const { return m_chunk; }

    void Push(const T& value);
    void Push(T&& value);
    T Pop();
    // The element index places behind the head.
    T& operator[](uint32_t index) {
        ASSERT(index < m_count);
        return m_data[Wrap((uint64_t)m_head + index)];
    }
    T& Peek() { return (*this)[0]; }

    // The capacity grows to hold newAlloc (never shrinks); then the queue
    // holds count elements: fewer drop from the head, more are made at the
    // tail (default-initialised, as TArray's).
    void Resize(uint32_t newAlloc, uint32_t count);
    void Clear() { Resize(0, 0); }

private:
    uint32_t Wrap(uint64_t position) const {
        return (uint32_t)(position < m_alloc ? position : position - m_alloc);
    }
    bool Contains(const T* ptr) const {
        return (uintptr_t)ptr >= (uintptr_t)m_data && (uintptr_t)ptr < (uintptr_t)(m_data + m_alloc);
    }
    void Grow(uint32_t newAlloc);
    void MoveWrappedRun(uint32_t oldAlloc, uint32_t newAlloc);
    template <class U>
    void PushValue(U&& value);

    T* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_chunk;
    uint32_t m_count = 0;
    uint32_t m_head = 0;
};

template <class T>
struct TMovableAsBytes<TFifo<T>> : std::true_type {};

template <class T>
TFifo<T>::TFifo(TFifo&& other) noexcept
    : m_data(other.m_data), m_alloc(other.m_alloc), m_chunk(other.m_chunk), m_count(other.m_count),
      m_head(other.m_head) {
    other.m_data = nullptr;
    other.m_alloc = 0;
    other.m_count = 0;
    other.m_head = 0;
}

template <class T>
TFifo<T>& TFifo<T>::operator=(TFifo&& other) noexcept {
    if (this == &other)
        return *this;
    Clear();
    MemFree(m_data);
    m_data = other.m_data;
    m_alloc = other.m_alloc;
    m_chunk = other.m_chunk;
    m_count = other.m_count;
    m_head = other.m_head;
    other.m_data = nullptr;
    other.m_alloc = 0;
    other.m_count = 0;
    other.m_head = 0;
    return *this;
}

template <class T>
TFifo<T>::~TFifo() {
    Clear();
    MemFree(m_data);
}

template <class T>
void TFifo<T>::Push(const T& value) {
    // A value of this queue survives the move of the block.
    if (m_count == m_alloc && Contains(&value)) {
        T copy(value);
        PushValue(std::move(copy));
        return;
    }
    PushValue(value);
}

template <class T>
void TFifo<T>::Push(T&& value) {
    if (m_count == m_alloc && Contains(&value)) {
        T moved(std::move(value));
        PushValue(std::move(moved));
        return;
    }
    PushValue(std::move(value));
}

template <class T>
template <class U>
void TFifo<T>::PushValue(U&& value) {
    if (m_count == m_alloc)
        Grow(m_count + 1);
    new (m_data + Wrap((uint64_t)m_head + m_count)) T(std::forward<U>(value));
    ++m_count;
}

template <class T>
T TFifo<T>::Pop() {
    ASSERT(m_count);
    T* const head = m_data + m_head;
    T value(std::move(*head));
    head->~T();
    m_head = Wrap((uint64_t)m_head + 1);
    --m_count;
    return value;
}

template <class T>
void TFifo<T>::Resize(uint32_t newAlloc, uint32_t count) {
    Grow(newAlloc);
    ASSERT(count <= m_alloc);
    while (m_count > count) {
        m_data[m_head].~T();
        m_head = Wrap((uint64_t)m_head + 1);
        --m_count;
    }
    while (m_count < count) {
        new (m_data + Wrap((uint64_t)m_head + m_count)) T;
        ++m_count;
    }
    if (!m_count)
        m_head = 0;
}

// After the block grew from oldAlloc to newAlloc elements with its contents
// in place: a wrapped run from the head to the old end moves up to the new end.
template <class T>
void TFifo<T>::MoveWrappedRun(uint32_t oldAlloc, uint32_t newAlloc) {
    if ((uint64_t)m_head + m_count <= oldAlloc)
        return;
    const uint32_t run = oldAlloc - m_head;
    const uint32_t newHead = newAlloc - run;
    IArrayRelocateUp(m_data + newHead, m_data + m_head, run);
    m_head = newHead;
}

template <class T>
void TFifo<T>::Grow(uint32_t newAlloc) {
    if (newAlloc <= m_alloc)
        return;
    uint64_t alloc = newAlloc;
    const bool exceeds = newAlloc > 2ull * m_alloc && newAlloc > m_chunk;
    if (m_alloc && !exceeds) {
        if (!m_chunk && newAlloc >= 64)
            m_chunk = 64;
        if (!m_chunk)
            alloc = 2ull * m_alloc;
        else if ((uint64_t)m_alloc + m_chunk >= newAlloc)
            alloc = (uint64_t)m_alloc + m_chunk;
        else
            alloc = ((uint64_t)newAlloc + m_chunk - 1) / m_chunk * m_chunk;
    }
    const size_t bytes = CheckedBytes(alloc, sizeof(T));
    const uint32_t oldAlloc = m_alloc;
    const uint32_t newCapacity = (uint32_t)alloc; // below 2^31 after the byte check
    if constexpr (TMovableAsBytes<T>::value) {
        // The contents move with the block, as when it grows in place.
        m_data = static_cast<T*>(ReallocBytes(m_data, bytes));
        MoveWrappedRun(oldAlloc, newCapacity);
    } else {
        T* const newData = static_cast<T*>(Realloc(m_data, bytes));
        if (newData == m_data) {
            MoveWrappedRun(oldAlloc, newCapacity);
        } else {
            // A fresh block takes the elements in queue order.
            const uint32_t first = m_count < oldAlloc - m_head ? m_count : oldAlloc - m_head;
            IArrayRelocate(newData, m_data + m_head, first);
            IArrayRelocate(newData + first, m_data, m_count - first);
            MemFree(m_data);
            m_data = newData;
            m_head = 0;
        }
    }
    m_alloc = newCapacity;
}
