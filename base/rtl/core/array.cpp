/*
 * Supplies the parts of the arrays that don't depend on the element type: the growth rule, the
 * block resizing and the bit set. The templates ask for a capacity, check its size in bytes and
 * then resize, either with contents that may travel as bytes or with a fresh block they fill
 * themselves. The bit set sits on top of a word array and keeps its highest stored word nonzero,
 * so operations that can clear or append high bits trim afterwards.
 */
#include "base/rtl/core/array.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"

#include <algorithm>

namespace {

// Keeps every bit index within the range of the int that the searches return.
constexpr uint64_t BITARRAY_MAX_WORDS = 1u << 26;

} // namespace

// ---------------------------------------------------------------------------
// CArrayBase

uint64_t CArrayBase::CalcAlloc(uint32_t newCount, uint32_t curAlloc, uint32_t* chunk) {
    ASSERT(chunk && *chunk);
    // The first allocation is exact: many arrays never grow past it.
    if (!curAlloc)
        return newCount;
    // With a chunk of 64, growing from 10 to 11 gives 20, from 128 to 200 gives 256 (200 rounded
    // up to whole chunks), and from 1024 to 1025 first doubles the chunk to 128 and gives 1152. A
    // request of at least twice the capacity and at least one chunk is served as asked.
    const uint64_t twice = 2ull * curAlloc;
    if (newCount >= std::max<uint64_t>(twice, *chunk))
        return newCount;
    if (newCount < *chunk)
        return std::max<uint64_t>(twice, newCount);
    if ((uint64_t)newCount >= (uint64_t)curAlloc + *chunk)
        return ((uint64_t)newCount + *chunk - 1) / *chunk * *chunk;
    // A large array grows by a bounded step, which doubles each time the
    // array reaches sixteen steps, so the slack stays below 1/16.
    if ((uint64_t)newCount >= 16ull * *chunk)
        *chunk *= 2;
    return (uint64_t)curAlloc + *chunk;
}

// The old block is never freed here, not even for 0 bytes. The caller compares the returned
// pointer with the old one: if they differ, it must relocate the elements and free the old block
// itself.
void* CArrayBase::Realloc(void* oldData, size_t bytes) {
    if (!bytes)
        return nullptr;
    if (oldData) {
        if (void* const same = MemRealloc(oldData, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__))
            return same;
    }
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void* CArrayBase::ReallocBytes(void* oldData, size_t bytes) {
    if (!bytes) {
        // Unlike Realloc, this frees the old block itself, since the caller overwrites its only
        // pointer with the result.
        MemFree(oldData);
        return nullptr;
    }
    if (!oldData)
        return MemAlloc(bytes, 0, __FILE__, __LINE__);
    if (void* const same = MemRealloc(oldData, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__))
        return same;
    return MemRealloc(oldData, bytes, 0, __FILE__, __LINE__);
}

size_t CArrayBase::CheckedBytes(uint64_t count, size_t elementBytes) {
    // Counts come from 32-bit sums, so the product cannot wrap 64 bits.
    const uint64_t bytes = count * elementBytes;
    ASSERT(bytes < MAX_ALLOC);
    return (size_t)bytes;
}

// ---------------------------------------------------------------------------
// CBitArray

void CBitArray::GrowWords(uint64_t count) {
    if (count <= m_words.Count())
        return;
    ASSERT(count <= BITARRAY_MAX_WORDS);
    const uint32_t oldCount = m_words.Count();
    m_words.SetCount((uint32_t)count);
    // SetCount leaves new words without a defined value, so they must be cleared before anyone
    // reads or ORs into them.
    m_words.Zero(oldCount, count - oldCount);
}

void CBitArray::Trim() {
    uint32_t count = m_words.Count();
    while (count && !m_words[count - 1])
        --count;
    m_words.Shrink(count);
}

void CBitArray::SetData(const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint64_t words = ((uint64_t)bytes * 8 + 31) / 32;
    ASSERT(words <= BITARRAY_MAX_WORDS);
    m_words.SetCount((uint32_t)words);
    ASSERT(Bytes() >= bytes);
    CByteReader source(data, bytes);
    // Five bytes make two words: the first takes four bytes, the second takes the one left.
    // Loading as little-endian keeps byte k at bits 8k to 8k + 7 on any host.
    for (uint32_t i = 0; i < (uint32_t)words; ++i) {
        // The last word may be short: its missing high bytes are zeros.
        uint8_t word[4] = {};
        source.ReadBytes(word, Min<size_t>(source.Remaining(), sizeof(word)));
        m_words[i] = ByteLoadLe32(word);
    }
    Trim();
}

void CBitArray::Or(const CBitArray& other) {
    GrowWords(other.m_words.Count());
    for (uint32_t i = 0; i < other.m_words.Count(); ++i)
        m_words[i] |= other.m_words[i];
    Trim();
}

void CBitArray::SetBits(uint32_t firstBit, uint32_t count, uint32_t value) {
    ASSERT(count <= 8 * sizeof(value));
    // The full-width case is tested first because shifting a 32-bit value by 32 is undefined.
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count)
        return;
    const uint32_t firstWord = firstBit / 32;
    const uint32_t lastWord = (uint32_t)(((uint64_t)firstBit + count - 1) / 32);
    GrowWords((uint64_t)lastWord + 1);

    // The field as a 64-bit window over the two words it may span.
    const unsigned shift = firstBit % 32;
    // Four bits at bit 30 give shift 30 and, for value 0xF, the window 0x3C0000000: its low half
    // 0xC0000000 goes to the first word and its high half 0x3 to the next. The 64-bit type keeps
    // the bits that cross over.
    const uint64_t mask = (uint64_t)MathBitMaskCreate(count) << shift;
    const uint64_t bits = (uint64_t)value << shift;
    m_words[firstWord] = (m_words[firstWord] & ~(uint32_t)mask) | (uint32_t)bits;
    if (lastWord != firstWord)
        m_words[lastWord] = (m_words[lastWord] & ~(uint32_t)(mask >> 32)) | (uint32_t)(bits >> 32);

    // Only a write to the top word can leave it zero. If the field ends lower, the top word is
    // untouched and still nonzero.
    if (lastWord + 1 == m_words.Count())
        Trim();
}

void CBitArray::SetBit(uint32_t bit) {
    // No trim is needed: if the array grows, the new top word is the one that receives the bit.
    GrowWords((uint64_t)bit / 32 + 1);
    m_words[bit / 32] |= 1u << (bit % 32);
}

bool CBitArray::BitTest(uint32_t bit) const {
    const uint32_t word = bit / 32;
    if (word >= m_words.Count())
        return false;
    return (m_words[word] >> (bit % 32)) & 1;
}

int CBitArray::FindFirst(uint32_t startWord, uint32_t maskForFirstWord, uint32_t invert) const {
    uint32_t mask = maskForFirstWord;
    for (uint32_t word = startWord; word < m_words.Count(); ++word) {
        // The XOR with all ones turns a search for clear bits into one for set bits, so both
        // searches share this loop. Then bits & -bits isolates the lowest: if word 5 ends in
        // binary 0111, the inverted search finds bit 3 and returns 163. The mask applies to the
        // first word only.
        const uint32_t bits = (m_words[word] ^ invert) & mask;
        if (bits)
            return (int)(word * 32 + MathHighBitPos(bits & (0u - bits)));
        mask = 0xFFFFFFFF;
    }
    return -1;
}

int CBitArray::FindFirstSet(uint32_t startWord, uint32_t maskForFirstWord) const {
    return FindFirst(startWord, maskForFirstWord, 0);
}

int CBitArray::FindFirstClear(uint32_t startWord, uint32_t maskForFirstWord) const {
    return FindFirst(startWord, maskForFirstWord, 0xFFFFFFFF);
}
