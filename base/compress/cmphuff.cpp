// Huffman codes of the compressed stream: code lengths from frequencies,
// canonical code assignment, and the code-length tables that every block
// carries, written and read through a fixed prefix code.

#include "base/compress/cmpint.h"

#include "base/os/core/err.h"

namespace {

// ---------------------------------------------------------------------------
// The fixed code of the table pairs. Each 8-bit pair value has a code of 3 to
// 16 bits; these are the values of each length up to 15, every other value
// has 16 bits.

struct PairLengthList {
    uint8_t length;
    uint8_t count;
    const uint8_t* values;
};

constexpr uint8_t s_pair3[] = {8, 9, 10};
constexpr uint8_t s_pair4[] = {0, 7, 11, 12};
constexpr uint8_t s_pair5[] = {6, 41, 42, 224};
constexpr uint8_t s_pair6[] = {4, 5, 32, 40, 43, 44, 64, 74};
constexpr uint8_t s_pair7[] = {3, 13, 37, 38, 39, 72, 73};
constexpr uint8_t s_pair8[] = {36, 71, 75, 76, 105, 106};
constexpr uint8_t s_pair9[] = {35, 70, 96, 99, 103, 104, 136, 137, 160, 232};
constexpr uint8_t s_pair10[] = {1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233};
constexpr uint8_t s_pair11[] = {14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229};
constexpr uint8_t s_pair12[] = {131, 134, 166, 167, 199, 202, 231};
constexpr uint8_t s_pair13[] = {34, 46, 140, 196, 228, 230};
constexpr uint8_t s_pair14[] = {78, 109, 198, 236};
constexpr uint8_t s_pair15[] = {15, 16, 17, 141, 171, 172, 204, 234};

constexpr PairLengthList s_pairLists[] = {
    {3, sizeof(s_pair3), s_pair3},    {4, sizeof(s_pair4), s_pair4},    {5, sizeof(s_pair5), s_pair5},
    {6, sizeof(s_pair6), s_pair6},    {7, sizeof(s_pair7), s_pair7},    {8, sizeof(s_pair8), s_pair8},
    {9, sizeof(s_pair9), s_pair9},    {10, sizeof(s_pair10), s_pair10}, {11, sizeof(s_pair11), s_pair11},
    {12, sizeof(s_pair12), s_pair12}, {13, sizeof(s_pair13), s_pair13}, {14, sizeof(s_pair14), s_pair14},
    {15, sizeof(s_pair15), s_pair15},
};
constexpr unsigned PAIR_DEFAULT_LENGTH = 16;

struct PairLengths {
    uint8_t length[CMP_PAIR_VALUES];
};

constexpr PairLengths IMakePairLengths() {
    PairLengths table{};
    for (uint8_t& length : table.length)
        length = PAIR_DEFAULT_LENGTH;
    for (const PairLengthList& list : s_pairLists) {
        for (unsigned i = 0; i < list.count; ++i)
            table.length[list.values[i]] = list.length;
    }
    return table;
}

constexpr PairLengths s_pairLengths = IMakePairLengths();

// Canonical codes: going up the lengths, the symbols of one length receive
// descending codes from that length's start value, so that shorter codes take
// the high values and the all-zero code is the last symbol of the longest
// length. Symbols of length 0 get 0.
constexpr void IAssignCodes(const uint8_t lengths[], unsigned symbols, uint32_t codes[]) {
    unsigned countOf[CMP_MAX_CODE_BITS + 1] = {};
    for (unsigned s = 0; s < symbols; ++s)
        ++countOf[lengths[s]];
    uint32_t next[CMP_MAX_CODE_BITS + 1] = {};
    uint32_t start = 1;
    for (unsigned length = 1; length <= CMP_MAX_CODE_BITS; ++length) {
        if (length > 1)
            start = 2 * (start - countOf[length - 1]) + 1;
        next[length] = start;
    }
    for (unsigned s = 0; s < symbols; ++s)
        codes[s] = lengths[s] ? next[lengths[s]]-- : 0;
}

struct PairCodes {
    uint32_t code[CMP_PAIR_VALUES];
};

constexpr PairCodes IMakePairCodes() {
    PairCodes codes{};
    IAssignCodes(s_pairLengths.length, CMP_PAIR_VALUES, codes.code);
    return codes;
}

constexpr PairCodes s_pairCodes = IMakePairCodes();

// Reading the pair code. Most of a table's pairs are short codes, and about
// half of them are runs of unused symbols (length 0). One lookup of the next
// PAIR_STEP_BITS bits takes every pair whose code lies within them, as long
// as at most two of them describe used symbols: the work of a step is then
// the same whatever its pairs, the symbols it passes and two runs to sort (a
// run may be empty). The lookups follow each other, each waiting for the
// bits of the one before: fewer and longer steps are what makes a table
// fast. A code longer than the step (13 to 16 bits, all of them below every
// shorter code) is taken on its own from the next 16 bits.
constexpr unsigned PAIR_STEP_BITS = 12;
constexpr unsigned PAIR_MAX_BITS = 16;
// The 16-bit windows that start with a code longer than the step: their
// prefixes are the lowest 15 of the step's 4,096.
constexpr unsigned PAIR_LONG_WINDOWS = 15u << (PAIR_MAX_BITS - PAIR_STEP_BITS);

// Eight bytes, so that a lookup is one scaled load.
struct alignas(8) PairStep {
    uint16_t run[2]; // the runs of used symbols: count << 8 | code length; 0 for none
    uint8_t skip[2]; // the symbols from the step's start down to each run's top
    uint8_t total;   // the symbols of all its pairs
    uint8_t bits;    // the code bits of the step; 0 when the first code is longer
};

struct PairSteps {
    PairStep step[1u << PAIR_STEP_BITS];
    uint16_t single[1u << PAIR_STEP_BITS]; // 0 where a longer code starts
    uint16_t longCode[PAIR_LONG_WINDOWS];
};

constexpr PairSteps IMakePairSteps() {
    PairSteps steps{};
    for (unsigned value = 0; value < CMP_PAIR_VALUES; ++value) {
        const unsigned bits = s_pairLengths.length[value];
        const uint32_t code = s_pairCodes.code[value];
        const bool isLong = bits > PAIR_STEP_BITS;
        const unsigned span = (isLong ? PAIR_MAX_BITS : PAIR_STEP_BITS) - bits;
        uint16_t* const table = isLong ? steps.longCode : steps.single;
        for (uint32_t i = code << span; i < (code + 1) << span; ++i)
            table[i] = (uint16_t)(value | bits << 8);
    }
    for (unsigned index = 0; index < (1u << PAIR_STEP_BITS); ++index) {
        PairStep& step = steps.step[index];
        unsigned bits = 0;
        unsigned used = 0;
        while (bits < PAIR_STEP_BITS) {
            // The bits below the codes so far are the top of the next one's,
            // which is known when its whole code is among them.
            const unsigned next = steps.single[(index << bits) & ((1u << PAIR_STEP_BITS) - 1)];
            const unsigned pair = next & 0xFF;
            const unsigned run = (pair >> 5) + 1;
            if (!next || bits + (next >> 8) > PAIR_STEP_BITS || ((pair & 31) && used == 2))
                break;
            if (pair & 31) {
                step.run[used] = (uint16_t)(run << 8 | (pair & 31));
                step.skip[used] = step.total;
                ++used;
            }
            step.total = (uint8_t)(step.total + run);
            bits += next >> 8;
        }
        step.bits = (uint8_t)bits;
    }
    return steps;
}

constexpr PairSteps s_pairSteps = IMakePairSteps();

// ---------------------------------------------------------------------------
// Code lengths from frequencies

struct SortEntry {
    uint32_t freq;
    uint16_t symbol;
};

// Highest frequency first, ties by ascending symbol.
bool IIsBefore(const SortEntry& a, const SortEntry& b) {
    return a.freq != b.freq ? a.freq > b.freq : a.symbol < b.symbol;
}

void ISortByFrequency(SortEntry entries[], unsigned count) {
    for (unsigned i = 1; i < count; ++i) {
        const SortEntry entry = entries[i];
        unsigned j = i;
        for (; j && IIsBefore(entry, entries[j - 1]); --j)
            entries[j] = entries[j - 1];
        entries[j] = entry;
    }
}

// Leaf depths of a Huffman tree over the sorted entries, counted per depth.
// Two queues: the leaves in ascending frequency and the merged nodes in the
// order they were made, which is ascending weight as well.
void ICountDepths(const SortEntry sorted[], unsigned count, unsigned groupCount[MAX_POSSIBLE_BITS]) {
    const unsigned nodes = 2 * count - 1;
    uint64_t weight[2 * CMP_MAX_ALPHABET];
    uint16_t parent[2 * CMP_MAX_ALPHABET];
    for (unsigned i = 0; i < count; ++i)
        weight[i] = sorted[count - 1 - i].freq;

    unsigned nextLeaf = 0;
    unsigned nextNode = count;
    for (unsigned built = count; built < nodes; ++built) {
        unsigned child[2];
        for (unsigned& c : child) {
            if (nextLeaf < count && (nextNode == built || weight[nextLeaf] <= weight[nextNode]))
                c = nextLeaf++;
            else
                c = nextNode++;
        }
        weight[built] = weight[child[0]] + weight[child[1]];
        parent[child[0]] = (uint16_t)built;
        parent[child[1]] = (uint16_t)built;
    }

    // The root is the last node made; every node's parent was made after it.
    uint8_t depth[2 * CMP_MAX_ALPHABET];
    depth[nodes - 1] = 0;
    for (unsigned node = nodes - 1; node--;) {
        const unsigned d = depth[parent[node]] + 1u;
        ASSERT(d < MAX_POSSIBLE_BITS);
        depth[node] = (uint8_t)d;
        if (node < count)
            ++groupCount[d];
    }
}

// Moves leaves up until no code is longer than the format allows, keeping
// the code complete: two leaves of the deepest level become one leaf a level
// higher plus, by splitting a shallower leaf, two leaves below it.
void ILimitDepths(unsigned groupCount[MAX_POSSIBLE_BITS]) {
    for (unsigned d = MAX_POSSIBLE_BITS - 1; d > CMP_MAX_CODE_BITS; --d) {
        while (groupCount[d] > 0) {
            unsigned j = d - 2;
            while (!groupCount[j])
                --j;
            groupCount[d] -= 2;
            groupCount[d - 1] += 1;
            groupCount[j + 1] += 2;
            groupCount[j] -= 1;
        }
    }
}

} // namespace

unsigned ICmpHuffBuildLengths(const uint32_t freq[], unsigned symbols, uint8_t lengths[]) {
    ASSERT(symbols <= CMP_MAX_ALPHABET);
    SortEntry sorted[CMP_MAX_ALPHABET];
    unsigned used = 0;
    unsigned count = 0;
    for (unsigned s = 0; s < symbols; ++s) {
        lengths[s] = 0;
        if (freq[s]) {
            sorted[used++] = {freq[s], (uint16_t)s};
            count = s + 1;
        }
    }
    if (used < 2)
        return count;

    ISortByFrequency(sorted, used);
    unsigned groupCount[MAX_POSSIBLE_BITS] = {};
    ICountDepths(sorted, used, groupCount);
    ILimitDepths(groupCount);

    // The most frequent symbols take the shortest codes.
    unsigned next = 0;
    for (unsigned d = 1; d <= CMP_MAX_CODE_BITS; ++d) {
        for (unsigned n = 0; n < groupCount[d]; ++n)
            lengths[sorted[next++].symbol] = (uint8_t)d;
    }
    ASSERT(next == used);
    return count;
}

void ICmpHuffAssignCodes(const uint8_t lengths[], unsigned symbols, uint32_t codes[]) {
    for (unsigned s = 0; s < symbols; ++s)
        ASSERT(lengths[s] <= CMP_MAX_CODE_BITS);
    IAssignCodes(lengths, symbols, codes);
}

void ICmpHuffWriteTable(CmpBitWriter* writer, const uint8_t lengths[], unsigned count) {
    ASSERT(count <= 0xFFFF);
    ICmpBitWrite(writer, count, 16);
    unsigned symbol = count;
    while (symbol) {
        const unsigned length = lengths[symbol - 1];
        unsigned run = 1;
        while (run < 8 && run < symbol && lengths[symbol - 1 - run] == length)
            ++run;
        const unsigned pair = (run - 1) << 5 | length;
        ICmpBitWrite(writer, s_pairCodes.code[pair], s_pairLengths.length[pair]);
        symbol -= run;
    }
}

uint8_t ICmpHuffPairLength(unsigned value) {
    ASSERT(value < CMP_PAIR_VALUES);
    return s_pairLengths.length[value];
}

uint32_t ICmpHuffPairCode(unsigned value) {
    ASSERT(value < CMP_PAIR_VALUES);
    return s_pairCodes.code[value];
}

namespace {

// The symbols of a table sorted by code length, then ascending: each
// length's row holds them at its end. A run is stored as a whole vector of
// eight ending at the run's last symbol; what lands below the run, the next
// run overwrites or lies outside the group. A row has room for the two runs
// of a step, which are stored before the step is checked.
constexpr unsigned SORT_SLACK = 8;
constexpr unsigned SORT_ROW = CMP_MAX_ALPHABET + 2 * SORT_SLACK;
constexpr unsigned SORT_LENGTHS = CMP_MAX_CODE_BITS + 1;

struct SortStarts {
    uint16_t start[SORT_LENGTHS];
};

constexpr SortStarts IMakeSortStarts() {
    SortStarts starts{};
    for (unsigned length = 0; length < SORT_LENGTHS; ++length)
        starts.start[length] = (uint16_t)((length + 1) * SORT_ROW);
    return starts;
}

// Every length without symbols.
constexpr SortStarts s_emptyStarts = IMakeSortStarts();

struct SortedSymbols {
    uint16_t start[SORT_LENGTHS]; // where each length's group starts
    uint16_t symbol[SORT_LENGTHS * SORT_ROW];

    void Clear() { memcpy(start, s_emptyStarts.start, sizeof(start)); }
    unsigned Count(unsigned length) const { return (length + 1) * SORT_ROW - start[length]; }
    // True when the four lengths from first have no symbols.
    bool NoneOfFour(unsigned first) const {
        return !memcmp(start + first, s_emptyStarts.start + first, 4 * sizeof(uint16_t));
    }
    const uint16_t* Group(unsigned length) const { return symbol + start[length]; }

    // Adds the run of count symbols below top of the length, below the ones
    // the length has so far. A run of no symbols changes no group.
    void AddRun(unsigned length, unsigned top, unsigned count) {
        const unsigned end = start[length];
        uint16_t* const vector = symbol + end - SORT_SLACK;
        for (unsigned n = 0; n < SORT_SLACK; ++n)
            vector[n] = (uint16_t)(top + n - SORT_SLACK);
        start[length] = (uint16_t)(end - count);
    }
};

// Reads the pairs of a table of count symbols into sorted, where no length
// has symbols yet. False for a run that passes symbol 0. Every bit pattern
// is a pair (the pair code is complete) and each describes at least one
// symbol: the work is bounded by the count whatever the bits.
bool IReadPairs(CmpBitReader* reader, unsigned count, SortedSymbols* sorted) {
    CmpBitReader bits = *reader;
    int symbol = (int)count;
    // One pair on its own, with at least 16 bits at hand.
    auto takePair = [&] {
        const uint64_t rack = bits.m_rack;
        unsigned code = s_pairSteps.single[rack >> (64 - PAIR_STEP_BITS)];
        if (!code)
            code = s_pairSteps.longCode[rack >> (64 - PAIR_MAX_BITS)];
        const unsigned pair = code & 0xFF;
        if (pair & 31)
            sorted->AddRun(pair & 31, (unsigned)symbol, (pair >> 5) + 1);
        symbol -= (int)(pair >> 5) + 1;
        ICmpBitConsume(&bits, code >> 8);
    };
    // One step takes at most 16 bits, two fit into the bits of a refill. A
    // step may read past the table's end; then its pairs are taken again
    // one by one up to the end.
    auto step = [&] {
        const uint64_t rack = bits.m_rack;
        const PairStep s = s_pairSteps.step[rack >> (64 - PAIR_STEP_BITS)];
        if (__builtin_expect(!s.bits, 0)) {
            takePair();
            return;
        }
        sorted->AddRun(s.run[0] & 0xFF, (unsigned)(symbol - s.skip[0]), s.run[0] >> 8);
        sorted->AddRun(s.run[1] & 0xFF, (unsigned)(symbol - s.skip[1]), s.run[1] >> 8);
        symbol -= s.total;
        ICmpBitConsume(&bits, s.bits);
        if (__builtin_expect(symbol < 0, 0)) {
            sorted->start[s.run[1] & 0xFF] = (uint16_t)(sorted->start[s.run[1] & 0xFF] + (s.run[1] >> 8));
            sorted->start[s.run[0] & 0xFF] = (uint16_t)(sorted->start[s.run[0] & 0xFF] + (s.run[0] >> 8));
            symbol += s.total;
            bits.m_rack = rack;
            bits.m_bits += s.bits;
            while (symbol > 0)
                takePair();
        }
    };
    while (symbol > 0) {
        ICmpBitRefill(&bits);
        step();
        if (symbol <= 0)
            break;
        step();
        if (symbol <= 0)
            break;
        // Most steps are short: often a third fits as well.
        if (ICmpBitCount(bits) >= PAIR_MAX_BITS) {
            step();
            if (symbol <= 0)
                break;
        }
    }
    *reader = bits;
    return symbol == 0;
}

struct IdentityValues {
    uint32_t value[CMP_MAX_ALPHABET];
};

constexpr IdentityValues IMakeIdentityValues() {
    IdentityValues values{};
    for (unsigned symbol = 0; symbol < CMP_MAX_ALPHABET; ++symbol)
        values.value[symbol] = symbol << CMP_ENTRY_VALUE_SHIFT;
    return values;
}

// The entries of a decoder without values of its own.
constexpr IdentityValues s_identityValues = IMakeIdentityValues();

const uint32_t* IGetValues(const CmpHuffDecoder& decoder) {
    return decoder.m_values ? decoder.m_values : s_identityValues.value;
}

// Every entry is the one value: no code at all, or a lone symbol that every
// read yields without consuming bits.
void IBuildConstant(CmpHuffDecoder* decoder, uint32_t entry) {
    decoder->m_shift = 63;
    decoder->m_longCount = 0;
    decoder->m_lookup[0] = entry;
    decoder->m_lookup[1] = entry;
}

// Fills the lookup entries of a length's codes, each 2^span entries, from
// the entry e upwards; the group's symbols go down as the codes go up. A
// code of fewer than four entries stores four at once: what lands above its
// own, the next code, or the next length's, overwrites.
void IFillLength(uint32_t* e, const uint16_t* group, unsigned count, unsigned length, unsigned span,
                 const uint32_t* values) {
    if (!span) {
        for (unsigned i = count; i--;)
            *e++ = values[group[i]] | length;
        return;
    }
    const unsigned step = 1u << span;
    for (unsigned i = count; i--;) {
        const uint32_t entry = values[group[i]] | length;
        const uint32_t four[4] = {entry, entry, entry, entry};
        memcpy(e, four, sizeof(four));
        for (unsigned k = 4; k < step; k += 4)
            memcpy(e + k, four, sizeof(four));
        e += step;
    }
}

// Builds the decoder of a table of count symbols, sorted; the symbols
// without a group have length 0. False for a code that is over-subscribed or
// incomplete: an excess would give one bit pattern two symbols, a gap would
// leave patterns without one.
bool IBuildDecoder(const SortedSymbols& sorted, unsigned count, CmpHuffDecoder* decoder) {
    // The longest length in use, four at a time from the top.
    unsigned maxLength = CMP_MAX_CODE_BITS;
    while (maxLength > 3 && sorted.NoneOfFour(maxLength - 3))
        maxLength -= 4;
    while (maxLength && !sorted.Count(maxLength))
        --maxLength;
    // The one symbol of a table of one is lone whatever its length says.
    if (count == 1 || !maxLength) {
        IBuildConstant(decoder, count ? IGetValues(*decoder)[count - 1] : CMP_ENTRY_LONG);
        return true;
    }

    // Going up the lengths, free counts the codes of the length that no
    // shorter code is a prefix of: the lowest ones, the all-zero code first.
    // The length's own codes are the top ones among them, its symbols
    // ascending taking them descending. The lookup is only as wide as the
    // longest code; a longer one is found from the lowest code of its length.
    const unsigned bits = maxLength < CMP_LOOKUP_BITS ? maxLength : CMP_LOOKUP_BITS;
    uint32_t lowest[CMP_LOOKUP_BITS + 1];
    decoder->m_longCount = 0;
    unsigned listed = 0;
    int64_t free = 1;
    for (unsigned length = 1; length <= maxLength; ++length) {
        const unsigned n = sorted.Count(length);
        free = 2 * free - n;
        if (free < 0)
            return false;
        if (length <= bits) {
            lowest[length] = (uint32_t)free;
            continue;
        }
        if (!n)
            continue;
        memcpy(decoder->m_list + listed, sorted.Group(length), n * sizeof(uint16_t));
        listed += n;
        decoder->m_limit[length] = (uint32_t)free << (32 - length);
        decoder->m_lastPos[length] = (uint16_t)(listed - 1);
        decoder->m_longLength[decoder->m_longCount++] = (uint8_t)length;
    }
    if (free)
        return false;

    // The lookup from the bottom up: the prefixes of the long codes, then
    // the codes from the longest to the shortest.
    decoder->m_shift = 64 - bits;
    uint32_t* const lookup = decoder->m_lookup;
    const uint32_t longPrefixes = lowest[bits];
    const uint32_t four[4] = {CMP_ENTRY_LONG, CMP_ENTRY_LONG, CMP_ENTRY_LONG, CMP_ENTRY_LONG};
    for (uint32_t i = 0; i < longPrefixes; i += 4)
        memcpy(lookup + i, four, sizeof(four));
    const uint32_t* const values = IGetValues(*decoder);
    for (unsigned length = bits; length; --length) {
        const unsigned span = bits - length;
        IFillLength(lookup + (lowest[length] << span), sorted.Group(length), sorted.Count(length), length,
                    span, values);
    }
    return true;
}

// True when the bits at position have the table's bits.
bool IRepeatsTable(const CmpBitReader& reader, uint64_t position, const CmpHuffDecoder& decoder) {
    const uint64_t tableBits = decoder.m_tableBits;
    uint64_t done = 0;
    for (; done + 32 <= tableBits; done += 32) {
        if (ICmpBitPeekAt(reader, position + done) != ICmpBitPeekAt(reader, decoder.m_tableStart + done))
            return false;
    }
    const unsigned rest = (unsigned)(tableBits - done);
    return !rest ||
           !((ICmpBitPeekAt(reader, position + done) ^ ICmpBitPeekAt(reader, decoder.m_tableStart + done)) >>
             (32 - rest));
}

} // namespace

bool ICmpHuffBuildDecoder(const uint8_t lengths[], unsigned count, CmpHuffDecoder* decoder) {
    ASSERT(count <= CMP_MAX_ALPHABET);
    SortedSymbols sorted;
    sorted.Clear();
    for (unsigned symbol = count; symbol--;) {
        ASSERT(lengths[symbol] <= CMP_MAX_CODE_BITS);
        if (lengths[symbol])
            sorted.AddRun(lengths[symbol], symbol + 1, 1);
    }
    decoder->m_tableBits = 0;
    return IBuildDecoder(sorted, count, decoder);
}

uint32_t ICmpHuffDecodeLong(const CmpHuffDecoder& decoder, uint64_t rack) {
    // Lower lengths hold the higher codes: the first length whose lowest code
    // does not exceed the window is the code's length.
    const uint32_t window = (uint32_t)(rack >> 32);
    for (unsigned i = 0; i < decoder.m_longCount; ++i) {
        const unsigned bits = decoder.m_longLength[i];
        const uint32_t limit = decoder.m_limit[bits];
        if (window < limit)
            continue;
        const unsigned symbol = decoder.m_list[decoder.m_lastPos[bits] - ((window - limit) >> (32 - bits))];
        return IGetValues(decoder)[symbol] | bits;
    }
    return CMP_ENTRY_LONG;
}

bool ICmpHuffReadTable(CmpBitReader* reader, unsigned alphabetSize, CmpHuffDecoder* decoder) {
    ASSERT(alphabetSize <= CMP_MAX_ALPHABET);
    const uint64_t start = ICmpBitPosition(*reader);
    if (decoder->m_tableBits && IRepeatsTable(*reader, start, *decoder)) {
        ICmpBitSkip(reader, decoder->m_tableBits);
        return true;
    }
    decoder->m_tableBits = 0;
    CmpBitReader bits = *reader;
    const unsigned count = ICmpBitRead(&bits, 16);
    if (count > alphabetSize)
        return false;
    SortedSymbols sorted;
    sorted.Clear();
    const bool read = IReadPairs(&bits, count, &sorted);
    *reader = bits;
    // Stop early on a stream that ran out; the caller reports it.
    if (!read || ICmpBitOverrun(bits) || !IBuildDecoder(sorted, count, decoder))
        return false;
    decoder->m_tableStart = start;
    decoder->m_tableBits = ICmpBitPosition(bits) - start;
    return true;
}
