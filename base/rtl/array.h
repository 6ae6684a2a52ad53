// Arrays: TArray, TFixedArray and CBitArray.
//
// TArray<T> keeps its elements in one heap block that grows by CalcAlloc:
// small arrays double, large ones grow by a chunk that doubles each time the
// array reaches sixteen chunks, and one large request is served exactly.
// Storage never shrinks unless asked for by SetAllocCount or SetCountExact.
// TFixedArray<T> is the same array without the growth policy, sized exactly.
// CBitArray is a set of bits kept in 32-bit words, trimmed of zero words.
//
// Element moves. Elements move as raw bytes when TMovableAsBytes<T> holds:
// trivially copyable types, and types that hold no pointer into themselves
// and opt in by specialising the trait (the arrays themselves do). Every other
// type moves one element at a time through its move constructor, so objects
// that others point at (a TList's terminator, a linked TLink) are re-linked at
// their new address.
//
// New elements that SetCount or Resize make are default-initialised: a class
// runs its constructor, a scalar or plain struct holds no defined value until
// written (Zero clears a run).
//
// Counts and capacities are 32-bit; sizes are computed in 64 bits, and a
// block of MAX_ALLOC bytes or more is refused by assertion before allocating.
// Not thread-safe: whoever shares an array between threads locks around it.
#pragma once

#include "base/os/err.h"
#include "base/os/mem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

constexpr uint32_t ARRAY_CHUNK_DEFAULT = 64;

// Whether elements of T may move to another address as raw bytes.
template <class T>
struct TMovableAsBytes : std::bool_constant<std::is_trivially_copyable_v<T>> {};

// Moves count elements into raw memory at dest and ends their lives at
// source; the two runs never overlap.
template <class T>
void IArrayRelocate (T* dest, T* source, size_t count) {
    if (!count)
        return;
    ASSERT((dest + count <= source) || (source + count <= dest));
    if constexpr (TMovableAsBytes<T>::value) {
        memcpy(static_cast<void*>(dest), static_cast<const void*>(source), count * sizeof(T));
    } else {
        for (size_t i = 0; i < count; ++i) {
            new (dest + i) T(std::move(source[i]));
            source[i].~T();
        }
    }
}

template <class T>
void IArrayConstruct (T* first, size_t count) {
    for (size_t i = 0; i < count; ++i)
        new (first + i) T;
}

template <class T>
void IArrayDestroy (T* first, size_t count) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (size_t i = 0; i < count; ++i)
            first[i].~T();
    }
}

// What every array shares, independent of the element type.
class CArrayBase {
public:
    // The capacity for newCount elements when curAlloc are allocated; may
    // double *chunk, which stays doubled for the array.
    static uint64_t CalcAlloc (uint32_t newCount, uint32_t curAlloc, uint32_t* chunk);

protected:
    // 0 bytes give null. Otherwise the old block is resized in place when the
    // heap can, else a fresh block is returned and the caller moves the live
    // elements and frees the old one.
    static void* Realloc (void* oldData, size_t bytes);

    // count * elementBytes, asserted below MAX_ALLOC.
    static size_t CheckedBytes (uint64_t count, size_t elementBytes);
};

// The fixed form: sized exactly, no growth policy.
template <class T>
class TFixedArray : public CArrayBase {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the heap aligns to max_align_t");

public:
    TFixedArray () = default;
    TFixedArray (TFixedArray&& other) noexcept;
    TFixedArray& operator= (TFixedArray&& other) noexcept;
    TFixedArray (const TFixedArray&) = delete;
    TFixedArray& operator= (const TFixedArray&) = delete;
    ~TFixedArray ();

    uint32_t Count () const { return m_count; }
    uint32_t AllocCount () const { return m_alloc; }
    size_t   Bytes () const { return (size_t)m_count * sizeof(T); }
    T*       Data () { return m_data; }
    const T* Data () const { return m_data; }

    T& operator[] (uint32_t index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T& operator[] (uint32_t index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }
    T& Last () {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    const T& Last () const {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }

    T*       begin () { return m_data; }
    T*       end () { return m_data + m_count; }
    const T* begin () const { return m_data; }
    const T* end () const { return m_data + m_count; }

    void SetCountExact (uint32_t count) { SetAllocCount(count, count); }
    void SetAllocCount (uint32_t newAlloc, uint32_t count);

    // Drops elements from the end; the storage stays.
    void Shrink (uint32_t count);
    void Clear () { Shrink(0); }
    T    Pop ();
    void RemoveAt (uint32_t index);

    // Runs of live elements. Move may overlap (as memmove does); the
    // elements it overwrites are assigned, and class elements it reads from
    // are left moved-from where they are not overwritten.
    void Zero (uint64_t index, uint64_t count);
    void Move (uint64_t destIndex, uint64_t sourceIndex, uint64_t count);

protected:
    void SetCountInPlace (uint32_t count);
    void SetStorage (uint64_t newAlloc);
    bool Contains (const T* ptr) const {
        return (uintptr_t)ptr >= (uintptr_t)m_data && (uintptr_t)ptr < (uintptr_t)(m_data + m_count);
    }

    T*       m_data  = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_count = 0;
};

// The growable form.
template <class T>
class TArray : public TFixedArray<T> {
public:
    explicit TArray (uint32_t chunk = ARRAY_CHUNK_DEFAULT) : m_chunk(chunk) { ASSERT(chunk); }
    TArray (TArray&&) noexcept = default;
    TArray& operator= (TArray&&) noexcept = default;

    uint32_t Chunk () const { return m_chunk; }

    // Capacity grows to at least minAlloc (never shrinks), then m_count = count.
    void Resize (uint32_t minAlloc, uint32_t count);
    void SetCount (uint32_t count) { Resize(count, count); }
    // Room for count more elements.
    void Reserve (uint32_t count);

    // Each returns the index of the (first) new element.
    uint32_t Add (const T& value) { return Insert(value, this->m_count); }
    uint32_t Add (T&& value) { return Insert(std::move(value), this->m_count); }
    uint32_t AddRange (const T* data, uint32_t count);

    void     Assign (const T* data, uint32_t count);
    uint32_t Insert (const T& value, uint32_t index);
    uint32_t Insert (T&& value, uint32_t index);

private:
    void Grow (uint64_t minAlloc);
    template <class U>
    uint32_t InsertValue (U&& value, uint32_t index);

    uint32_t m_chunk;
};

template <class T>
struct TMovableAsBytes<TFixedArray<T>> : std::true_type {};
template <class T>
struct TMovableAsBytes<TArray<T>> : std::true_type {};

// Bits 0 to 2^31 - 1 in 32-bit words; bit i lives in word i / 32 at bit
// i % 32. Trailing zero words are always trimmed away.
class CBitArray {
public:
    // Bytes in bit order: byte k holds bits 8k to 8k + 7.
    void SetData (const void* data, size_t bytes);
    void Or (const CBitArray& other);
    // Writes a field of count (up to 32) bits starting at firstBit.
    void SetBits (uint32_t firstBit, uint32_t count, uint32_t value);
    void SetBit (uint32_t bit);
    bool BitTest (uint32_t bit) const;
    void Clear () { m_words.Clear(); }

    // The lowest set (or clear) bit of the stored words from startWord on,
    // the first word masked by maskForFirstWord; -1 when there is none. Bits
    // beyond the last stored word are not searched.
    int FindFirstSet (uint32_t startWord, uint32_t maskForFirstWord = 0xFFFFFFFF) const;
    int FindFirstClear (uint32_t startWord, uint32_t maskForFirstWord = 0xFFFFFFFF) const;

    size_t          Bytes () const { return m_words.Bytes(); }
    uint32_t        WordCount () const { return m_words.Count(); }
    const uint32_t* Words () const { return m_words.Data(); }

private:
    void GrowWords (uint64_t count);
    void Trim ();
    int  FindFirst (uint32_t startWord, uint32_t maskForFirstWord, uint32_t invert) const;

    TArray<uint32_t> m_words;
};

template <>
struct TMovableAsBytes<CBitArray> : std::true_type {};

// ---------------------------------------------------------------------------
// TFixedArray

template <class T>
TFixedArray<T>::TFixedArray (TFixedArray&& other) noexcept
    : m_data(other.m_data), m_alloc(other.m_alloc), m_count(other.m_count) {
    other.m_data  = nullptr;
    other.m_alloc = 0;
    other.m_count = 0;
}

template <class T>
TFixedArray<T>& TFixedArray<T>::operator= (TFixedArray&& other) noexcept {
    if (this == &other)
        return *this;
    IArrayDestroy(m_data, m_count);
    MemFree(m_data);
    m_data        = other.m_data;
    m_alloc       = other.m_alloc;
    m_count       = other.m_count;
    other.m_data  = nullptr;
    other.m_alloc = 0;
    other.m_count = 0;
    return *this;
}

template <class T>
TFixedArray<T>::~TFixedArray () {
    IArrayDestroy(m_data, m_count);
    MemFree(m_data);
}

template <class T>
void TFixedArray<T>::SetAllocCount (uint32_t newAlloc, uint32_t count) {
    ASSERT(count <= newAlloc);
    if (count < m_count)
        SetCountInPlace(count);
    SetStorage(newAlloc);
    SetCountInPlace(count);
}

template <class T>
void TFixedArray<T>::Shrink (uint32_t count) {
    ASSERT(count <= this->m_count);
    SetCountInPlace(count);
}

template <class T>
T TFixedArray<T>::Pop () {
    ASSERT(this->m_count);
    T value(std::move(m_data[m_count - 1]));
    SetCountInPlace(m_count - 1);
    return value;
}

template <class T>
void TFixedArray<T>::RemoveAt (uint32_t index) {
    ASSERT(index < m_count);
    T* const slot  = m_data + index;
    T* const last  = m_data + m_count - 1;
    const size_t after = m_count - index - 1;
    if constexpr (TMovableAsBytes<T>::value) {
        slot->~T();
        memmove(static_cast<void*>(slot), static_cast<const void*>(slot + 1), after * sizeof(T));
    } else {
        for (T* p = slot; p != last; ++p)
            *p = std::move(p[1]);
        last->~T();
    }
    --m_count;
}

template <class T>
void TFixedArray<T>::Zero (uint64_t index, uint64_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain elements can be cleared as bytes");
    ASSERT(index + count <= m_count);
    if (count)
        memset(static_cast<void*>(m_data + index), 0, count * sizeof(T));
}

template <class T>
void TFixedArray<T>::Move (uint64_t destIndex, uint64_t sourceIndex, uint64_t count) {
    ASSERT(destIndex + count <= this->m_count);
    ASSERT(sourceIndex + count <= this->m_count);
    if (!count || destIndex == sourceIndex)
        return;
    T* const dest   = m_data + destIndex;
    T* const source = m_data + sourceIndex;
    if constexpr (std::is_trivially_copyable_v<T>) {
        memmove(static_cast<void*>(dest), static_cast<const void*>(source), count * sizeof(T));
    } else if (dest < source) {
        for (uint64_t i = 0; i < count; ++i)
            dest[i] = std::move(source[i]);
    } else {
        for (uint64_t i = count; i--;)
            dest[i] = std::move(source[i]);
    }
}

template <class T>
void TFixedArray<T>::SetCountInPlace (uint32_t count) {
    const uint32_t oldCount = m_count;
    m_count = count;
    // Checked before any element is made past the end of the block.
    ASSERT(m_alloc >= m_count);
    if (count < oldCount)
        IArrayDestroy(m_data + count, oldCount - count);
    else
        IArrayConstruct(m_data + oldCount, count - oldCount);
}

template <class T>
void TFixedArray<T>::SetStorage (uint64_t newAlloc) {
    if (newAlloc == m_alloc)
        return;
    const size_t bytes = CheckedBytes(newAlloc, sizeof(T));
    T* const newData = static_cast<T*>(Realloc(m_data, bytes));
    if (newData != m_data) {
        IArrayRelocate(newData, m_data, m_count);
        MemFree(m_data);
        m_data = newData;
    }
    // Below 2^31 after the byte check.
    m_alloc = (uint32_t)newAlloc;
}

// ---------------------------------------------------------------------------
// TArray

template <class T>
void TArray<T>::Resize (uint32_t minAlloc, uint32_t count) {
    Grow(minAlloc);
    this->SetCountInPlace(count);
}

template <class T>
void TArray<T>::Reserve (uint32_t count) {
    Grow((uint64_t)this->m_count + count);
}

template <class T>
void TArray<T>::Grow (uint64_t minAlloc) {
    if (minAlloc <= this->m_alloc)
        return;
    this->CheckedBytes(minAlloc, sizeof(T));
    this->SetStorage(this->CalcAlloc((uint32_t)minAlloc, this->m_alloc, &m_chunk));
}

template <class T>
uint32_t TArray<T>::AddRange (const T* data, uint32_t count) {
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
            ++this->m_count;
        }
    }
    return first;
}

template <class T>
void TArray<T>::Assign (const T* data, uint32_t count) {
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
uint32_t TArray<T>::Insert (const T& value, uint32_t index) {
    if (this->Contains(&value)) {
        T copy(value);
        return InsertValue(std::move(copy), index);
    }
    return InsertValue(value, index);
}

template <class T>
uint32_t TArray<T>::Insert (T&& value, uint32_t index) {
    if (this->Contains(&value)) {
        T moved(std::move(value));
        return InsertValue(std::move(moved), index);
    }
    return InsertValue(std::move(value), index);
}

template <class T>
template <class U>
uint32_t TArray<T>::InsertValue (U&& value, uint32_t index) {
    ASSERT(index <= this->m_count);
    Grow((uint64_t)this->m_count + 1);
    T* const slot   = this->m_data + index;
    T* const end    = this->m_data + this->m_count;
    const size_t after = this->m_count - index;
    if constexpr (TMovableAsBytes<T>::value) {
        if (after)
            memmove(static_cast<void*>(slot + 1), static_cast<const void*>(slot), after * sizeof(T));
        new (slot) T(std::forward<U>(value));
    } else if (!after) {
        new (slot) T(std::forward<U>(value));
    } else {
        new (end) T(std::move(end[-1]));
        for (T* p = end - 1; p != slot; --p)
            *p = std::move(p[-1]);
        *slot = std::forward<U>(value);
    }
    ++this->m_count;
    return index;
}
