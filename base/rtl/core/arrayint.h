// The bodies of the array templates declared in array.h; include array.h.
#pragma once

#include "base/rtl/core/array.h"

// Moves count elements into raw memory at dest and ends their lives at
// source; the two runs never overlap.
template <class T>
void IArrayRelocate(T* dest, T* source, size_t count) {
    // An empty array has null pointers, which memcpy must not be given even for zero bytes.
    if (!count)
        return;
    ASSERT((dest + count <= source) || (source + count <= dest));
    if constexpr (TMovableAsBytes<T>::value) {
        memcpy(static_cast<void*>(dest), static_cast<const void*>(source), count * sizeof(T));
    } else {
        for (size_t i = 0; i < count; ++i) {
            // Each source element is destroyed right after it is moved from, so the caller frees
            // the old block as raw memory and must not destroy its elements again.
            new (dest + i) T(std::move(source[i]));
            source[i].~T();
        }
    }
}

// Moves count elements into dest from source, which lies below dest and may
// overlap it, ending their lives at source.
template <class T>
void IArrayRelocateUp(T* dest, T* source, size_t count) {
    if constexpr (TMovableAsBytes<T>::value) {
        memmove(static_cast<void*>(dest), static_cast<const void*>(source), count * sizeof(T));
    } else {
        // From the top down, each target is free: its old element moved already.
        for (size_t i = count; i--;) {
            new (dest + i) T(std::move(source[i]));
            source[i].~T();
        }
    }
}

template <class T>
void IArrayConstruct(T* first, size_t count) {
    // Written without parentheses after T, which gives default initialisation; T() would also zero
    // plain elements.
    for (size_t i = 0; i < count; ++i)
        new (first + i) T;
}

template <class T>
void IArrayDestroy(T* first, size_t count) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (size_t i = 0; i < count; ++i)
            first[i].~T();
    }
}

// ---------------------------------------------------------------------------
// TFixedArray

template <class T>
TFixedArray<T>::TFixedArray(TFixedArray&& other) noexcept
    : m_data(other.m_data), m_alloc(other.m_alloc), m_count(other.m_count) {
    // The source is left as an empty array, so its destructor doesn't free the block that now
    // belongs here.
    other.m_data = nullptr;
    other.m_alloc = 0;
    other.m_count = 0;
}

template <class T>
TFixedArray<T>& TFixedArray<T>::operator=(TFixedArray&& other) noexcept {
    // Without this test, self-assignment would destroy the elements and free the block before
    // taking it over.
    if (this == &other)
        return *this;
    IArrayDestroy(m_data, m_count);
    MemFree(m_data);
    m_data = other.m_data;
    m_alloc = other.m_alloc;
    m_count = other.m_count;
    other.m_data = nullptr;
    other.m_alloc = 0;
    other.m_count = 0;
    return *this;
}

template <class T>
TFixedArray<T>::~TFixedArray() {
    IArrayDestroy(m_data, m_count);
    MemFree(m_data);
}

template <class T>
void TFixedArray<T>::SetAllocCount(uint32_t newAlloc, uint32_t count) {
    ASSERT(count <= newAlloc);
    // Surplus elements are destroyed while the old block still holds them, so SetStorage relocates
    // only those that stay and they fit the smaller block. New elements wait until the storage
    // exists. Going from 8 elements to an exact 3 destroys five, then resizes, and the last call
    // has nothing to do.
    if (count < m_count)
        SetCountInPlace(count);
    SetStorage(newAlloc);
    SetCountInPlace(count);
}

template <class T>
void TFixedArray<T>::Shrink(uint32_t count) {
    ASSERT(count <= this->m_count);
    SetCountInPlace(count);
}

template <class T>
T TFixedArray<T>::Pop() {
    ASSERT(this->m_count);
    // The value is moved out before SetCountInPlace destroys the slot it came from.
    T value(std::move(m_data[m_count - 1]));
    SetCountInPlace(m_count - 1);
    return value;
}

template <class T>
void TFixedArray<T>::RemoveAt(uint32_t index) {
    ASSERT(index < m_count);
    T* const slot = m_data + index;
    T* const last = m_data + m_count - 1;
    const size_t after = m_count - index - 1;
    // Order is kept either way. Removing index 1 from a, b, c, d as bytes destroys b and slides c
    // and d down; the stale copy of d at the end gets no destructor, since d lives on one slot
    // lower. Otherwise c and d are move-assigned down, and the moved-from last element is
    // destroyed.
    if constexpr (TMovableAsBytes<T>::value) {
        slot->~T();
        memmove(static_cast<void*>(slot), static_cast<const void*>(slot + 1), after * sizeof(T));
    } else {
        for (T* p = slot; p != last; ++p)
            *p = std::move(p[1]);
        last->~T();
    }
    // Lowered directly, because SetCountInPlace would run a destructor a second time on the last
    // slot.
    --m_count;
}

template <class T>
void TFixedArray<T>::Zero(uint64_t index, uint64_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain elements can be cleared as bytes");
    ASSERT(index + count <= m_count);
    if (count)
        memset(static_cast<void*>(m_data + index), 0, count * sizeof(T));
}

template <class T>
void TFixedArray<T>::Move(uint64_t destIndex, uint64_t sourceIndex, uint64_t count) {
    ASSERT(destIndex + count <= this->m_count);
    ASSERT(sourceIndex + count <= this->m_count);
    if (!count || destIndex == sourceIndex)
        return;
    T* const dest = m_data + destIndex;
    T* const source = m_data + sourceIndex;
    // This asks for trivially copyable rather than TMovableAsBytes. The targets are live elements,
    // so copying bytes over them would lose what they own and leave two elements owning the same
    // thing.
    if constexpr (std::is_trivially_copyable_v<T>) {
        memmove(static_cast<void*>(dest), static_cast<const void*>(source), count * sizeof(T));
    } else if (dest < source) {
        for (uint64_t i = 0; i < count; ++i)
            dest[i] = std::move(source[i]);
    } else {
        // When the target lies higher, the run is copied from the top: Move(1, 0, 3) fills slot 3,
        // then 2, then 1, so no source is overwritten before it is read.
        for (uint64_t i = count; i--;)
            dest[i] = std::move(source[i]);
    }
}

template <class T>
void TFixedArray<T>::SetCountInPlace(uint32_t count) {
    const uint32_t oldCount = m_count;
    m_count = count;
    // Checked before any element is made past the end of the block.
    ASSERT(m_alloc >= m_count);
    if (count < oldCount)
        IArrayDestroy(m_data + count, oldCount - count);
    else
        IArrayConstruct(m_data + oldCount, count - oldCount);
}

// Expects the live elements to fit newAlloc, since all m_count of them are carried over. A
// capacity of 0 ends with a null block and the old one freed.
template <class T>
void TFixedArray<T>::SetStorage(uint64_t newAlloc) {
    if (newAlloc == m_alloc)
        return;
    const size_t bytes = CheckedBytes(newAlloc, sizeof(T));
    if constexpr (TMovableAsBytes<T>::value) {
        m_data = static_cast<T*>(ReallocBytes(m_data, bytes));
    } else {
        T* const newData = static_cast<T*>(Realloc(m_data, bytes));
        // An unchanged pointer means the block was resized in place and the elements already sit
        // where they belong.
        if (newData != m_data) {
            IArrayRelocate(newData, m_data, m_count);
            MemFree(m_data);
            m_data = newData;
        }
    }
    // Below 2^31 after the byte check.
    m_alloc = (uint32_t)newAlloc;
}

// ---------------------------------------------------------------------------
// TArray

template <class T>
void TArray<T>::Resize(uint32_t minAlloc, uint32_t count) {
    // Growth comes first so that SetCountInPlace has room to construct. A count above the
    // resulting capacity fails its assertion.
    Grow(minAlloc);
    this->SetCountInPlace(count);
}

template <class T>
void TArray<T>::Reserve(uint32_t count) {
    Grow((uint64_t)this->m_count + count);
}

template <class T>
void TArray<T>::Grow(uint64_t minAlloc) {
    if (minAlloc <= this->m_alloc)
        return;
    // Called for its assertion alone, before the cast below: a 64-bit request of 2^32 elements
    // would otherwise narrow to 0.
    this->CheckedBytes(minAlloc, sizeof(T));
    this->SetStorage(this->CalcAlloc((uint32_t)minAlloc, this->m_alloc, &m_chunk));
}

template <class T>
uint32_t TArray<T>::AddRange(const T* data, uint32_t count) {
    const uint32_t first = this->m_count;
    if (!count)
        return first;
    // A run of this array itself survives the move of the block.
    if (this->Contains(data)) {
        const size_t offset = (size_t)(data - this->m_data);
        Grow((uint64_t)first + count);
        data = this->m_data + offset;
    } else {
        Grow((uint64_t)first + count);
    }
    T* const dest = this->m_data + first;
    if constexpr (std::is_trivially_copyable_v<T>) {
        memcpy(static_cast<void*>(dest), static_cast<const void*>(data), (size_t)count * sizeof(T));
        this->m_count = first + count;
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            new (dest + i) T(data[i]);
            // The count rises with each element, so it covers only those already constructed.
            ++this->m_count;
        }
    }
    return first;
}

template <class T>
void TArray<T>::Assign(const T* data, uint32_t count) {
    // Clearing first would destroy the very elements to be copied. Taking 3 elements from index 2
    // of a 6-element array instead moves them to the front and drops the rest; the capacity stays.
    if (count && this->Contains(data)) {
        const uint64_t offset = (uint64_t)(data - this->m_data);
        this->Move(0, offset, count);
        this->Shrink(count);
        return;
    }
    this->Clear();
    AddRange(data, count);
}

template <class T>
uint32_t TArray<T>::Insert(const T& value, uint32_t index) {
    // InsertValue may move the block and shifts elements up, so a reference into this array could
    // end up dead or naming a neighbour. The value is therefore taken out first. Add relies on
    // this when the array is full.
    if (this->Contains(&value)) {
        T copy(value);
        return InsertValue(std::move(copy), index);
    }
    return InsertValue(value, index);
}

template <class T>
uint32_t TArray<T>::Insert(T&& value, uint32_t index) {
    if (this->Contains(&value)) {
        // The element moved from stays in the array in its moved-from state; only its value goes
        // to the new slot.
        T moved(std::move(value));
        return InsertValue(std::move(moved), index);
    }
    return InsertValue(std::move(value), index);
}

template <class T>
template <class U>
uint32_t TArray<T>::InsertValue(U&& value, uint32_t index) {
    ASSERT(index <= this->m_count);
    Grow((uint64_t)this->m_count + 1);
    // These pointers are taken after Grow, which may have moved the block.
    T* const slot = this->m_data + index;
    T* const end = this->m_data + this->m_count;
    const size_t after = this->m_count - index;
    if constexpr (TMovableAsBytes<T>::value) {
        if (after)
            memmove(static_cast<void*>(slot + 1), static_cast<const void*>(slot), after * sizeof(T));
        // The old occupant now lives one slot up, so this slot counts as raw memory: the value is
        // constructed here, and no destructor runs first.
        new (slot) T(std::forward<U>(value));
    } else if (!after) {
        new (slot) T(std::forward<U>(value));
    } else {
        // Only the slot past the end is raw, so it alone is constructed; the others hold live
        // elements and are assigned. Inserting x at index 1 of a, b, c constructs c in slot 3,
        // assigns b to slot 2 and then x to slot 1.
        new (end) T(std::move(end[-1]));
        for (T* p = end - 1; p != slot; --p)
            *p = std::move(p[-1]);
        *slot = std::forward<U>(value);
    }
    ++this->m_count;
    return index;
}
