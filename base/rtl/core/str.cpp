// Measuring, copying, comparing, searching, hashing, tokens and character
// classes. Each routine is written once over the code unit type; the wide and
// 8-bit names are thin instances.

#include "base/rtl/core/str.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/memprim.h"

#include <cstring>

namespace {

// Comparable value of a code unit: wide units are unsigned, bytes signed.
int IUnitValue(char16_t ch) {
    return ch;
}
// The cast pins the sign whether or not the platform's plain char is signed, so byte 0x80 is -128
// everywhere. ICmp's ordering and IHash's results both depend on that.
int IUnitValue(char ch) {
    return (signed char)ch;
}

// Only the 26 ASCII capitals move, so bytes of a multi-byte UTF-8 sequence pass through unchanged
// whether char is signed or not.
template <typename Ch>
Ch IFoldLower(Ch ch) {
    return (ch >= 'A' && ch <= 'Z') ? (Ch)(ch + 0x20) : ch;
}

template <typename Ch>
Ch IFoldUpper(Ch ch) {
    return (ch >= 'a' && ch <= 'z') ? (Ch)(ch - 0x20) : ch;
}

template <typename Ch>
unsigned ILen(const Ch str[]) {
    unsigned len = 0;
    while (str[len])
        ++len;
    return len;
}

// Copies at most dstChars - 1 units (dstChars > 0), optionally lowered, and
// terminates; returns the units copied.
template <typename Ch, bool lower>
unsigned ICopy(Ch dst[], const Ch src[], unsigned dstChars) {
    // With dstChars 0 this would wrap to 0xFFFFFFFF and the loop would write without a bound, so
    // the callers test for 0 first or pass a size that cannot be 0.
    const unsigned room = dstChars - 1;
    unsigned i = 0;
    for (; i < room && src[i]; ++i)
        dst[i] = lower ? IFoldLower(src[i]) : src[i];
    dst[i] = 0;
    return i;
}

template <typename Ch>
void ILower(Ch str[], unsigned maxChars) {
    // Written as i + 1 < maxChars rather than i < maxChars - 1 because the subtraction would wrap
    // for maxChars 0; this form then does nothing.
    for (unsigned i = 0; i + 1 < maxChars && str[i]; ++i)
        str[i] = IFoldLower(str[i]);
}

template <typename Ch>
void IAppend(Ch dst[], const Ch src[], unsigned dstChars) {
    if (!dstChars)
        return;
    // The scan stops at dstChars - 1 at the latest, so the size handed to ICopy is at least 1, as
    // it requires. With dstChars 8 and dst "abc", len is 3 and ICopy gets 5: room for four more
    // units and the terminator.
    unsigned len = 0;
    while (len < dstChars - 1 && dst[len])
        ++len;
    // A dst without a terminator in range gets one at its last unit.
    ICopy<Ch, false>(dst + len, src, dstChars - len);
}

template <typename Ch>
Ch* IDup(const Ch src[]) {
    // The length is widened to size_t before the addition and the multiplication, so on a 64-bit
    // build neither can wrap at 32 bits. The extra unit makes MemCopy carry the terminator along.
    const size_t bytes = ((size_t)ILen(src) + 1) * sizeof(Ch);
    Ch* copy = static_cast<Ch*>(MEM_ALLOC(bytes));
    MemCopy(copy, src, bytes);
    return copy;
}

// The terminator takes part in the comparison as the value 0, which is how strings of different
// length are told apart. For wide text a prefix therefore sorts first; for bytes "a" sorts after
// "a\x80", since 0 is greater than -128. A maxChars of 0 makes any two strings equal.
template <typename Ch, bool fold>
int ICmp(const Ch a[], const Ch b[], unsigned maxChars) {
    for (unsigned i = 0; i < maxChars; ++i) {
        const int ca = IUnitValue(fold ? IFoldLower(a[i]) : a[i]);
        const int cb = IUnitValue(fold ? IFoldLower(b[i]) : b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The two values are equal here, so testing one covers both terminators.
        if (!ca)
            return 0;
    }
    return 0;
}

template <typename Ch>
const Ch* IChr(const Ch str[], Ch ch, unsigned maxChars) {
    for (unsigned i = 0; i < maxChars; ++i) {
        // The match is tested before the terminator, which is what lets a search for 0 return the
        // terminator's address. IIsSeparator has to guard against exactly that.
        if (str[i] == ch)
            return str + i;
        if (!str[i])
            return nullptr;
    }
    return nullptr;
}

template <typename Ch>
const Ch* IRChr(const Ch str[], Ch ch) {
    if (!ch)
        return nullptr;
    const Ch* last = nullptr;
    for (; *str; ++str) {
        if (*str == ch)
            last = str;
    }
    return last;
}

// Tries sub at each position of str in turn, so the cost can reach the product of the two lengths.
template <typename Ch, bool fold>
const Ch* IStr(const Ch str[], const Ch sub[]) {
    for (;; ++str) {
        unsigned i = 0;
        // A mismatch at str's terminator ends the inner loop, so no unit
        // beyond either terminator is read.
        while (sub[i] && (fold ? IFoldLower(str[i]) == IFoldLower(sub[i]) : str[i] == sub[i]))
            ++i;
        // Tested before the end of str, so a match that finishes exactly at str's terminator, or
        // an empty sub in an empty str, is still found.
        if (!sub[i])
            return str;
        if (!*str)
            return nullptr;
    }
}

const uint32_t s_hashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// Units enter as IUnitValue extends them: bytes signed, wide units unsigned.
template <typename Ch, bool fold>
uint32_t IHash(const Ch str[], unsigned maxChars) {
    // An empty string, or maxChars 0, returns the starting value of r, 0x325D1EAE.
    uint32_t h = 0xE2C15C9D;
    uint32_t a = 0x2170A28A;
    uint32_t r = 0x325D1EAE;
    for (unsigned i = 0; i < maxChars && str[i]; ++i) {
        // Folding goes to upper case, so StrHashI of "abc" equals StrHash of "ABC" but not StrHash
        // of "abc". ASCII text hashes alike in both widths; byte 0xE9 enters as 0xFFFFFFE9 and
        // wide U+00E9 as 0x000000E9, so those differ.
        const uint32_t c = (uint32_t)IUnitValue(fold ? IFoldUpper(str[i]) : str[i]);
        // The shift makes the result depend on the order of units. For "A", h becomes 0x160AE4E8 ^
        // 0x41 = 0x160AE4A9, its low four bits pick table entry 9, and a becomes 0x53544368. A
        // unit has left h after eleven more shifts, but a and r keep its effect.
        h = (h << 3) ^ c;
        a += s_hashTable[h & 15];
        r ^= a + h;
    }
    return r;
}

template <typename Ch>
bool IIsSeparator(Ch ch, const Ch separators[]) {
    // Without the test of ch, IChr would find the terminator of separators for ch 0, and the
    // skipping loop in ITokenize would run past the end of the text.
    return ch && IChr(separators, ch, STR_NO_LIMIT);
}

// One token for both tokenizers: the token's units go to the store, which
// keeps what it can. Returns whether a token was taken.
template <typename Ch, typename Store>
bool ITokenize(const Ch** cursor, const Ch separators[], Store& store) {
    const Ch* text = *cursor;
    bool quoted = false;
    for (; IIsSeparator(*text, separators); ++text) {
        // A quote is special only when separators contains it, since the loop visits nothing but
        // separators. The scan stops just behind the opening quote, so spaces and other separators
        // after it belong to the token.
        if (*text == '"') {
            quoted = true;
            ++text;
            break;
        }
    }
    bool collected = false;
    for (; *text; ++text) {
        // An unquoted token ends before its separator, which stays for the next call. With space
        // and quote as separators, a"b c" therefore gives a first, and the next call opens the
        // quoted token b c.
        if (quoted ? *text == '"' : IIsSeparator(*text, separators))
            break;
        store.Put(*text);
        collected = true;
    }
    // A quoted token without a closing quote runs to the end of the text and still counts as
    // taken; there is then nothing to step over.
    if (quoted && *text == '"')
        ++text;
    *cursor = text;
    // Runs even when no token was found, so the destination then holds an empty terminated string.
    // An array therefore gains an element on a false return as well.
    store.Terminate();
    return collected || quoted;
}

// A fixed buffer that keeps the first chars - 1 units of a token.
template <typename Ch>
struct TokenBuffer {
    Ch* dst;
    unsigned chars;
    unsigned offset;

    void Put(Ch ch) {
        // Keeps the last unit free for the terminator. Units beyond that are dropped here while
        // ITokenize goes on advancing the cursor, so the rest of a long token does not come back
        // as the next one.
        if (offset + 1 < chars)
            dst[offset++] = ch;
    }
    void Terminate() {
        ASSERT(offset < chars);
        dst[offset] = 0;
    }
};

// A growable array that takes the whole token.
template <typename Ch>
struct TokenArray {
    TArray<Ch>* array;

    void Put(Ch ch) { array->Add(ch); }
    void Terminate() { array->Add(0); }
};

template <typename Ch>
bool ITokenizeArray(const Ch** cursor, TArray<Ch>* destArray, const Ch separators[]) {
    // Tokens are added behind whatever the array holds, so a caller that reuses one array in a
    // loop must empty it before each call.
    ASSERT(!destArray->Count());
    TokenArray<Ch> store = {destArray};
    return ITokenize(cursor, separators, store);
}

template <typename Ch>
bool ITokenizeBuf(const Ch** cursor, Ch dst[], unsigned dstChars, const Ch separators[]) {
    TokenBuffer<Ch> buffer = {dst, dstChars, 0};
    return ITokenize(cursor, separators, buffer);
}

} // namespace

unsigned StrLen(const char16_t str[]) {
    return ILen(str);
}

unsigned StrLenA(const char str[]) {
    return (unsigned)strlen(str);
}

// Two bytes per unit plus two for the terminator: "abc" gives 8.
unsigned StrBytes(const char16_t str[]) {
    return 2 * StrLen(str) + 2;
}

unsigned StrBytesA(const char str[]) {
    return StrLenA(str) + 1;
}

void StrCopy(char16_t dst[], const char16_t src[], unsigned dstChars) {
    if (dstChars)
        ICopy<char16_t, false>(dst, src, dstChars);
}

void StrCopyA(char dst[], const char src[], unsigned dstChars) {
    if (dstChars)
        ICopy<char, false>(dst, src, dstChars);
}

unsigned StrCopyLen(char16_t dst[], const char16_t src[], unsigned dstChars) {
    return dstChars ? ICopy<char16_t, false>(dst, src, dstChars) : 0;
}

unsigned StrCopyLenA(char dst[], const char src[], unsigned dstChars) {
    return dstChars ? ICopy<char, false>(dst, src, dstChars) : 0;
}

// The returned address is where a following copy would continue, so a caller can join pieces
// without measuring the text again.
char16_t* StrCopyLower(char16_t dst[], const char16_t src[], unsigned dstChars) {
    return dstChars ? dst + ICopy<char16_t, true>(dst, src, dstChars) : nullptr;
}

char* StrCopyLowerA(char dst[], const char src[], unsigned dstChars) {
    return dstChars ? dst + ICopy<char, true>(dst, src, dstChars) : nullptr;
}

void StrLower(char16_t str[], unsigned maxChars) {
    ILower(str, maxChars);
}

void StrLowerA(char str[], unsigned maxChars) {
    ILower(str, maxChars);
}

void StrAppend(char16_t dst[], const char16_t src[], unsigned dstChars) {
    IAppend(dst, src, dstChars);
}

void StrAppendA(char dst[], const char src[], unsigned dstChars) {
    IAppend(dst, src, dstChars);
}

char16_t* StrDup(const char16_t src[]) {
    return IDup(src);
}

char* StrDupA(const char src[]) {
    return IDup(src);
}

int StrCmp(const char16_t a[], const char16_t b[], unsigned maxChars) {
    return ICmp<char16_t, false>(a, b, maxChars);
}

int StrCmpA(const char a[], const char b[], unsigned maxChars) {
    return ICmp<char, false>(a, b, maxChars);
}

// Folding to lower case also decides where the punctuation between "Z" and "a" sorts: "_" (0x5F)
// comes before "A" here, as that compares as 0x61, but after "A" (0x41) in StrCmp.
int StrCmpI(const char16_t a[], const char16_t b[], unsigned maxChars) {
    return ICmp<char16_t, true>(a, b, maxChars);
}

int StrCmpIA(const char a[], const char b[], unsigned maxChars) {
    return ICmp<char, true>(a, b, maxChars);
}

namespace {

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Compares the digit runs at *a and *b by value without converting them, so
// runs of any length compare right; moves both past their runs. *zeroTie
// keeps the first difference in leading zeros for equal values.
int CmpDigitRuns(const char16_t** a, const char16_t** b, int* zeroTie) {
    const char16_t* pa = *a;
    const char16_t* pb = *b;
    unsigned zerosA = 0;
    unsigned zerosB = 0;
    // Zeros are counted apart from the significant digits. A run of only zeros leaves none, so "0"
    // and "000" are equal in value and differ only in the tie.
    for (; *pa == u'0'; ++pa)
        ++zerosA;
    for (; *pb == u'0'; ++pb)
        ++zerosB;
    const char16_t* const startA = pa;
    const char16_t* const startB = pb;
    while (IsDigit(*pa))
        ++pa;
    while (IsDigit(*pb))
        ++pb;
    *a = pa;
    *b = pb;
    // Without leading zeros the run with more digits is the larger number: "9" against "10" is 1
    // digit against 2, giving -1. No value is built, so nothing can overflow.
    const ptrdiff_t lengthA = pa - startA;
    const ptrdiff_t lengthB = pb - startB;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    // For runs of equal length the first differing digit decides, as it has the highest place
    // value.
    for (ptrdiff_t i = 0; i < lengthA; ++i) {
        if (startA[i] != startB[i])
            return startA[i] < startB[i] ? -1 : 1;
    }
    // Only the first difference is kept: "a01b1" against "a1b01" sets 1 at the first run, and the
    // opposite difference at the second is ignored.
    if (!*zeroTie && zerosA != zerosB)
        *zeroTie = zerosA < zerosB ? -1 : 1;
    return 0;
}

} // namespace

int StrCmpNatural(const char16_t a[], const char16_t b[]) {
    ASSERT(a && b);
    int zeroTie = 0;
    // Runs until both strings end. If only one has ended, its 0 differs from the other's unit and
    // the function returns below, so neither pointer passes its terminator.
    while (*a || *b) {
        if (IsDigit(*a) && IsDigit(*b)) {
            const int result = CmpDigitRuns(&a, &b, &zeroTie);
            if (result)
                return result;
            // CmpDigitRuns has already moved both pointers past their runs, so stepping them again
            // would skip a unit.
            continue;
        }
        if (*a != *b)
            return Sign((int)*a - (int)*b);
        ++a;
        ++b;
    }
    // Leading zeros count only once all else is equal: "a01" sorts after "a1", yet "a01b" sorts
    // before "a1c" because b against c returns first.
    return zeroTie;
}

const char16_t* StrChr(const char16_t str[], char16_t ch, unsigned maxChars) {
    return IChr(str, ch, maxChars);
}

const char* StrChrA(const char str[], char ch, unsigned maxChars) {
    return IChr(str, ch, maxChars);
}

const char16_t* StrRChr(const char16_t str[], char16_t ch) {
    return IRChr(str, ch);
}

const char* StrRChrA(const char str[], char ch) {
    return IRChr(str, ch);
}

const char16_t* StrStr(const char16_t str[], const char16_t sub[]) {
    return IStr<char16_t, false>(str, sub);
}

const char* StrStrA(const char str[], const char sub[]) {
    return IStr<char, false>(str, sub);
}

const char16_t* StrStrI(const char16_t str[], const char16_t sub[]) {
    return IStr<char16_t, true>(str, sub);
}

const char* StrStrIA(const char str[], const char sub[]) {
    return IStr<char, true>(str, sub);
}

bool StrTokenizeBuf(const char16_t** cursor, char16_t dst[], unsigned dstChars, const char16_t separators[]) {
    return ITokenizeBuf(cursor, dst, dstChars, separators);
}

bool StrTokenizeBufA(const char** cursor, char dst[], unsigned dstChars, const char separators[]) {
    return ITokenizeBuf(cursor, dst, dstChars, separators);
}

bool StrTokenize(const char16_t** cursor, TArray<char16_t>* destArray, const char16_t separators[]) {
    return ITokenizeArray(cursor, destArray, separators);
}

bool StrTokenizeA(const char** cursor, TArray<char>* destArray, const char separators[]) {
    return ITokenizeArray(cursor, destArray, separators);
}

char16_t StrHexDigit(unsigned value) {
    return (char16_t)"0123456789ABCDEF"[value & 15];
}

char StrHexDigitA(unsigned value) {
    return "0123456789ABCDEF"[value & 15];
}

uint32_t StrHash(const char16_t str[], unsigned maxChars) {
    return IHash<char16_t, false>(str, maxChars);
}

uint32_t StrHashA(const char str[], unsigned maxChars) {
    return IHash<char, false>(str, maxChars);
}

uint32_t StrHashI(const char16_t str[], unsigned maxChars) {
    return IHash<char16_t, true>(str, maxChars);
}

uint32_t StrHashIA(const char str[], unsigned maxChars) {
    return IHash<char, true>(str, maxChars);
}

// In Latin-1 the cases lie 0x20 apart as in ASCII, so U+00C9 becomes U+00E9. This covers more than
// IFoldLower does, so StrCmpI still tells those two apart.
char16_t StrCharToLower(char16_t ch) {
    // U+00D7 (multiplication sign) and U+00DE (thorn) have no lower case here.
    const bool upper = (ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD);
    return upper ? (char16_t)(ch + 0x20) : ch;
}

char16_t StrCharToLowerAscii(char16_t ch) {
    return IFoldLower(ch);
}

char16_t StrCharToUpperAscii(char16_t ch) {
    return IFoldUpper(ch);
}

namespace {

// Both ends belong to the range.
struct CharRange {
    char16_t first;
    char16_t last;
};

bool IInRanges(const CharRange ranges[], size_t count, char16_t ch) {
    for (size_t i = 0; i < count; ++i) {
        if (ch >= ranges[i].first && ch <= ranges[i].last)
            return true;
    }
    return false;
}

// Digits, space and punctuation of ASCII are not in the table. Neither are surrogates
// (0xD800-0xDFFF), so a character stored as a pair is not a letter.
const CharRange s_letterRanges[] = {
    {'A', 'Z'},       {'a', 'z'},       {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

// Sorted and disjoint; the index is what the chat filter stores.
const CharRange s_charRanges[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

} // namespace

bool StrCharIsLetter(char16_t ch) {
    return IInRanges(s_letterRanges, sizeof(s_letterRanges) / sizeof(s_letterRanges[0]), ch);
}

int StrCharGetRange(char16_t ch) {
    // Halving search for the first range whose last character is >= ch.
    int low = 0;
    // One past the last index, so that low can end at 17 when ch lies above the last range.
    int high = (int)(sizeof(s_charRanges) / sizeof(s_charRanges[0]));
    while (low < high) {
        const int mid = (low + high) / 2;
        if (s_charRanges[mid].last < ch)
            low = mid + 1;
        else
            high = mid;
    }
    // The bound is tested first because low may be one past the table. The second test catches
    // gaps: 0x7F lands on range 2, which starts at 0xA1, and gives -1.
    if (low == (int)(sizeof(s_charRanges) / sizeof(s_charRanges[0])) || ch < s_charRanges[low].first)
        return -1;
    return low;
}
