/*
 * Implements unsigned big numbers as a layer over the IBigNum word routines, which do the actual
 * loops. A typical operation checks its operands, sizes a CScratch, lets a word routine fill it
 * and stores the outcome through Assign. Since the operands are read to the end before the
 * result's words change, a result may also be an operand. Shared by all of this is the trimmed
 * form, with no zero word at the top: comparisons and divisions rely on it, so code that writes
 * the words directly has to restore it.
 */
#include "base/services/bignum.h"

#include <bit>
#include <cstring>

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/memprim.h"
#include "base/services/bignumwordsint.h"

// GetData hands out the words themselves as the little-endian byte form.
static_assert(std::endian::native == std::endian::little, "the byte form is the words' memory");

namespace {

constexpr uint32_t BIGNUM_CHUNK = 64;

// Temporaries of the arithmetic. Up to 4096-bit operands they fit this stack
// buffer, so an operation allocates from the heap only for its result.
class CScratch {
public:
    // The stack words start uninitialised, so users must write each word before reading it.
    explicit CScratch(uint64_t words) : m_count(words) {
        if (words <= STACK_WORDS) {
            m_words = m_stack;
            return;
        }
        // Dividing the limit, not multiplying the count, keeps the test itself from overflowing.
        ASSERT(words < MAX_ALLOC / sizeof(uint32_t));
        m_words = static_cast<uint32_t*>(MEM_ALLOC((size_t)words * sizeof(uint32_t)));
    }
    // Temporaries of an exponentiation hold values derived from its exponent,
    // which may be a secret: nothing of them stays on the stack or the heap.
    ~CScratch() {
        // Only the requested words are wiped, not the whole stack buffer, so m_count must cover
        // everything a routine writes. The wipe has to come before the heap block is freed.
        MemWipe(m_words, (size_t)m_count * sizeof(uint32_t));
        if (m_words != m_stack)
            MemFree(m_words);
    }
    // A copy would point into the other object's stack buffer or free the same heap block twice.
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    uint32_t* Words() { return m_words; }

private:
    static constexpr uint32_t STACK_WORDS = 1024;
    uint32_t m_stack[STACK_WORDS];
    uint32_t* m_words;
    uint64_t m_count;
};

} // namespace

CBigNum::CBigNum() : m_words(BIGNUM_CHUNK) {}

CBigNum::CBigNum(Val value) : m_words(BIGNUM_CHUNK) {
    SetValue(value);
}

CBigNum::CBigNum(uint32_t bytes, const void* data) : m_words(BIGNUM_CHUNK) {
    SetData(bytes, data);
}

CBigNum::~CBigNum() = default;

// Trimming here lets callers pass a fixed-size result with zero words at its top. The words come
// from scratch, a local or another number, never from this number's own storage, which SetCount
// may change.
void CBigNum::Assign(const Val words[], uint32_t count) {
    count = IBigNumTrim(words, count);
    m_words.SetCount(count);
    if (count)
        memmove(m_words.Data(), words, count * sizeof(Val));
}

// IBigNumCompare decides by word count first, so a number with a zero top word would rank above a
// larger one.
void CBigNum::CheckTrimmed() const {
    const uint32_t thisCount = Count();
    ASSERT(!thisCount || (*this)[thisCount - 1]);
}

void CBigNum::SetData(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    CByteReader src(data, bytes);
    // The sum is taken in 64 bits so that a length near 2^32 cannot wrap. Five bytes 01 02 03 04
    // 05 give (5 + 3) / 4 = 2 words, 0x04030201 and 0x00000005.
    const uint32_t count = (uint32_t)(((uint64_t)bytes + 3) / 4);
    m_words.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The last word may be short: its missing high bytes are zeros.
        uint8_t word[sizeof(Val)] = {};
        src.ReadBytes(word, Min<size_t>(src.Remaining(), sizeof(word)));
        m_words[i] = ByteLoadLe32(word);
    }
    m_words.Shrink(IBigNumTrim(m_words.Data(), count));
}

// The pointer refers to the number's own storage, so it must not be used after the number is
// changed or destroyed.
const void* CBigNum::GetData(uint32_t* bytes) const {
    ASSERT(bytes);
    *bytes = Count() * (uint32_t)sizeof(Val);
    return m_words.Data();
}

int CBigNum::Compare(const CBigNum& other) const {
    CheckTrimmed();
    other.CheckTrimmed();
    return IBigNumCompare(m_words.Data(), Count(), other.m_words.Data(), other.Count());
}

void CBigNum::Set(const CBigNum& other) {
    if (&other == this)
        return;
    Assign(other.m_words.Data(), other.Count());
}

void CBigNum::SetValue(Val value) {
    // For 0 the single word is trimmed away, leaving the empty form of zero.
    Assign(&value, 1);
}

void CBigNum::SetBitRange(uint32_t first, uint32_t count) {
    if (!count) {
        m_words.Clear();
        return;
    }
    // The sum can pass 32 bits, hence the wider type. The highest word always receives bit end -
    // 1, so the result needs no trimming.
    const uint64_t end = (uint64_t)first + count;
    m_words.SetCount((uint32_t)((end + 31) / 32));
    m_words.Zero(0, m_words.Count());
    for (uint64_t bit = first; bit < end;) {
        // Whole words at a time where the range covers them.
        const uint32_t index = (uint32_t)(bit / 32);
        // Bits low to high - 1 of this word belong to the range. For first 30 and count 4, end is
        // 34: word 0 gets bits 30 and 31 (0xC0000000), then word 1 gets bits 0 and 1 (0x3).
        const uint32_t low = (uint32_t)(bit % 32);
        const uint32_t high = end - (uint64_t)index * 32 >= 32 ? 32 : (uint32_t)(end - (uint64_t)index * 32);
        // A full word is chosen separately because shifting a 32-bit value by 32 is undefined.
        const Val mask = (high == 32 ? 0xFFFFFFFFu : (1u << high) - 1) & ~((1u << low) - 1);
        m_words[index] |= mask;
        bit = (uint64_t)index * 32 + high;
    }
}

void CBigNum::ShiftLeft(const CBigNum& a, uint32_t b) {
    ASSERT(b < 8 * sizeof(Val));
    a.CheckTrimmed();
    const uint32_t count = a.Count();
    CScratch scratch((uint64_t)count + 1);
    Val* const r = scratch.Words();
    // The bits pushed out of the top word become an extra word; when they are zero, Assign drops
    // it.
    r[count] = IBigNumShiftLeft(r, a.m_words.Data(), count, b);
    Assign(r, count + 1);
}

void CBigNum::ShiftRight(const CBigNum& a, uint32_t b) {
    ASSERT(b < 8 * sizeof(Val));
    a.CheckTrimmed();
    if (&a != this)
        Set(a);
    // Shifting in place works because the routine goes from the lowest word up and reads each
    // higher word before overwriting it.
    IBigNumShiftRight(m_words.Data(), m_words.Data(), Count(), b);
    m_words.Shrink(IBigNumTrim(m_words.Data(), Count()));
}

void CBigNum::Mul(const CBigNum& a, const CBigNum& b) {
    a.CheckTrimmed();
    b.CheckTrimmed();
    // A product never needs more words than both operands together, but it may need one fewer,
    // which Assign trims.
    const uint64_t count = (uint64_t)a.Count() + b.Count();
    CScratch scratch(count);
    IBigNumMul(scratch.Words(), a.m_words.Data(), a.Count(), b.m_words.Data(), b.Count());
    Assign(scratch.Words(), (uint32_t)count);
}

void CBigNum::Square(const CBigNum& a) {
    a.CheckTrimmed();
    const uint64_t count = 2 * (uint64_t)a.Count();
    CScratch scratch(count);
    IBigNumSquare(scratch.Words(), a.m_words.Data(), a.Count());
    Assign(scratch.Words(), (uint32_t)count);
}

void CBigNum::DivMod(const CBigNum& numerator, const CBigNum& divisor, CBigNum* remainder,
                     CBigNum* quotient) {
    // The quotient is the instance the division fills; a remainder in the
    // same number would overwrite it.
    const CBigNum* const instance = quotient;
    // This also catches a call with both results null, as the two pointers are then equal.
    ASSERT(instance != remainder);
    const CBigNum& b = divisor;
    ASSERT(b.Count() && b[b.Count() - 1]);
    numerator.CheckTrimmed();

    // Results go to scratch first, so either may be an operand.
    const uint32_t nn = numerator.Count();
    const uint32_t dn = divisor.Count();
    // One block holds the quotient (at most nn words), the remainder (below the divisor, so at
    // most dn words) and the division's working space, in that order.
    CScratch scratch((uint64_t)nn + dn + IBigNumDivModScratch(nn, dn));
    Val* const quot = scratch.Words();
    Val* const rem = quot + nn;
    Val* const work = rem + dn;
    IBigNumDivMod(numerator.m_words.Data(), nn, divisor.m_words.Data(), dn, rem, quot, work);
    if (remainder)
        remainder->Assign(rem, dn);
    if (quotient)
        quotient->Assign(quot, nn);
}

void CBigNum::ModNormalized(const CBigNum& a, const CBigNum& divisor) {
    const CBigNum& b = divisor;
    ASSERT(b.Count() && (b[b.Count() - 1] & 0x80000000));
    a.CheckTrimmed();
    const uint32_t count = a.Count();
    CScratch scratch((uint64_t)count + 1);
    Val* const u = scratch.Words();
    if (count)
        memcpy(u, a.m_words.Data(), count * sizeof(Val));
    // The routine requires a zero word above the value: it is the top of the first division
    // window.
    u[count] = 0;
    IBigNumModNormalized(u, count, divisor.m_words.Data(), divisor.Count());
    // The remainder is left in the low words of u. A number with fewer words than the divisor is
    // already reduced and keeps its own count.
    Assign(u, count < divisor.Count() ? count : divisor.Count());
}

void CBigNum::PowMod(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus) {
    const CBigNum& b = modulus;
    ASSERT(b.Count() && b[b.Count() - 1]);
    base.CheckTrimmed();
    exponent.CheckTrimmed();

    const uint32_t mn = modulus.Count();
    // The first mn words take the result and the rest is the routine's working space, so this may
    // be the base, the exponent or the modulus.
    CScratch scratch((uint64_t)mn + IBigNumPowModScratch(base.Count(), mn));
    Val* const result = scratch.Words();
    IBigNumPowMod(result, base.m_words.Data(), base.Count(), exponent.m_words.Data(), exponent.Count(),
                  modulus.m_words.Data(), mn, result + mn);
    Assign(result, mn);
}

void CBigNum::Random(uint32_t bitCount, CBigNum* seed) {
    ASSERT(seed != this);
    ASSERT(seed);
    if (!seed->Count())
        seed->SetValue(BIGNUM_RANDOM_EMPTY_SEED);

    const uint32_t count = (uint32_t)(((uint64_t)bitCount + 31) / 32);
    m_words.SetCount(count);
    // Each output word advances one seed word, and the routine finally rotates the seed so that
    // the next call starts at the word due next.
    IBigNumRandom(m_words.Data(), count, seed->m_words.Data(), seed->Count());
    // Cuts the surplus bits of the top word: 40 bits take 2 words, and the mask 0xFF keeps 8 bits
    // of the second. With a bitCount of 0 there is no word to index, and the condition skips this.
    if (bitCount % 32)
        m_words[count - 1] &= (1u << (bitCount % 32)) - 1;
    m_words.Shrink(IBigNumTrim(m_words.Data(), count));

    // A seed word can step to zero; keep the seed a proper number.
    seed->m_words.Shrink(IBigNumTrim(seed->m_words.Data(), seed->Count()));
}

bool CBigNum::IsValidPeerValue(const CBigNum& prime) const {
    CheckTrimmed();
    prime.CheckTrimmed();

    // Above 1.
    if (!Count() || (Count() == 1 && m_words[0] == 1))
        return false;

    // Below prime - 1, computed in scratch: the interface has no subtraction.
    const uint32_t count = prime.Count();
    // A prime of zero has no value below it, and the subtraction would borrow without end.
    if (!count)
        return false;
    CScratch scratch(count);
    Val* const limit = scratch.Words();
    memcpy(limit, prime.m_words.Data(), count * sizeof(Val));
    for (uint32_t i = 0; i < count; ++i) {
        // The test sees the word before the decrement: a non-zero word absorbs the borrow and ends
        // the loop, while a zero word wraps to 0xFFFFFFFF and passes it on. The words {0, 1}
        // become {0xFFFFFFFF, 0}.
        if (limit[i]--)
            break;
    }
    // The subtraction can empty the top word, so the limit is trimmed before the comparison by
    // length.
    return IBigNumCompare(m_words.Data(), Count(), limit, IBigNumTrim(limit, count)) < 0;
}

void CBigNum::Wipe() {
    // The whole allocation: a longer value held earlier left words beyond the count.
    MemWipe(m_words.Data(), (size_t)m_words.AllocCount() * sizeof(Val));
    // The count is dropped only after the wipe, leaving a valid zero that can be used again.
    m_words.SetCount(0);
}
