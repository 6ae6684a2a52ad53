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

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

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

// What every array shares, independent of the element type.
class CArrayBase {
public:
    // The capacity for newCount elements when curAlloc are allocated; may
    // double *chunk, which stays doubled for the array.
    static uint64_t CalcAlloc(uint32_t newCount, uint32_t curAlloc, uint32_t* chunk);

protected:
    // 0 bytes give null. Otherwise the old block is resized in place when the
    // heap can, else a fresh block is returned and the caller moves the live
    // elements and frees the old one.
    static void* Realloc(void* oldData, size_t bytes);
    // The same for elements that move as bytes: the contents move with the
    // block and the old block is gone, which lets the heap remap large
    // blocks instead of copying them.
    static void* ReallocBytes(void* oldData, size_t bytes);

    // count * elementBytes, asserted below MAX_ALLOC.
    static size_t CheckedBytes(uint64_t count, size_t elementBytes);
};

// The fixed form: sized exactly, no growth policy.
template <class T>
class TFixedArray : public CArrayBase {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the heap aligns to max_align_t");

public:
    TFixedArray() = default;
    TFixedArray(TFixedArray&& other) noexcept;
    TFixedArray& operator=(TFixedArray&& other) noexcept;
    TFixedArray(const TFixedArray&) = delete;
    TFixedArray& operator=(const TFixedArray&) = delete;
    ~TFixedArray();

    uint32_t Count() const { return m_count; }
    uint32_t AllocCount() const { return m_alloc; }
    size_t Bytes() const { return (size_t)m_count * sizeof(T); }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }

    T& operator[](uint32_t index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T& operator[](uint32_t index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }
    T& Last() {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    const T& Last() const {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }

    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    void SetCountExact(uint32_t count) { SetAllocCount(count, count); }
    void SetAllocCount(uint32_t newAlloc, uint32_t count);

    // Drops elements from the end; the storage stays.
    void Shrink(uint32_t count);
    void Clear() { Shrink(0); }
    T Pop();
    void RemoveAt(uint32_t index);

    // Runs of live elements. Move may overlap (as memmove does); the
    // elements it overwrites are assigned, and class elements it reads from
    // are left moved-from where they are not overwritten.
    void Zero(uint64_t index, uint64_t count);
    void Move(uint64_t destIndex, uint64_t sourceIndex, uint64_t count);

protected:
    void SetCountInPlace(uint32_t count);
    void SetStorage(uint64_t newAlloc);
    bool Contains(const T* ptr) const {
        return (uintptr_t)ptr >= (uintptr_t)m_data && (uintptr_t)ptr < (uintptr_t)(m_data + m_count);
    }

    T* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_count = 0;
};

// The growable form.
template <class T>
class TArray : public TFixedArray<T> {
public:
    explicit TArray(uint32_t chunk = ARRAY_CHUNK_DEFAULT) : m_chunk(chunk) { ASSERT(chunk); }
    TArray(TArray&&) noexcept = default;
    TArray& operator=(TArray&&) noexcept = default;

    uint32_t Chunk() const { return m_chunk; }

    // Capacity grows to at least minAlloc (never shrinks), then m_count = count.
    void Resize(uint32_t minAlloc, uint32_t count);
    void SetCount(uint32_t count) { Resize(count, count); }
    // Room for count more elements.
    void Reserve(uint32_t count);

    // Each returns the index of the (first) new element.
    uint32_t Add(const T& value) {
        if (this->m_count == this->m_alloc)
            return Insert(value, this->m_count);
        new (this->m_data + this->m_count) T(value); // room left: nothing moves
        return this->m_count++;
    }
    uint32_t Add(T&& value) {
        if (this->m_count == this->m_alloc)
            return Insert(std::move(value), this->m_count);
        new (this->m_data + this->m_count) T(std::move(value));
        return this->m_count++;
    }
    uint32_t AddRange(const T* data, uint32_t count);

    void Assign(const T* data, uint32_t count);
    uint32_t Insert(const T& value, uint32_t index);
    uint32_t Insert(T&& value, uint32_t index);

private:
    void Grow(uint64_t minAlloc);
    template <class U>
    uint32_t InsertValue(U&& value, uint32_t index);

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
    void SetData(const void* data, size_t bytes);
    void Or(const CBitArray& other);
    // Writes a field of count (up to 32) bits starting at firstBit.
    void SetBits(uint32_t firstBit, uint32_t count, uint32_t value);
    void SetBit(uint32_t bit);
    bool BitTest(uint32_t bit) const;
    void Clear() { m_words.Clear(); }

    // The lowest set (or clear) bit of the stored words from startWord on,
    // the first word masked by maskForFirstWord; -1 when there is none. Bits
    // beyond the last stored word are not searched.
    int FindFirstSet(uint32_t startWord, uint32_t maskForFirstWord = 0xFFFFFFFF) const;
    int FindFirstClear(uint32_t startWord, uint32_t maskForFirstWord = 0xFFFFFFFF) const;

    size_t Bytes() const { return m_words.Bytes(); }
    uint32_t WordCount() const { return m_words.Count(); }
    const uint32_t* Words() const { return m_words.Data(); }

private:
    void GrowWords(uint64_t count);
    void Trim();
    int FindFirst(uint32_t startWord, uint32_t maskForFirstWord, uint32_t invert) const;

    TArray<uint32_t> m_words;
};

template <>
struct TMovableAsBytes<CBitArray> : std::true_type {};

// The template bodies.
#include "base/rtl/core/arrayint.h"
