// Huffman codes of the compressed stream: code lengths from frequencies,
// canonical code assignment, and the code-length tables that every block
// carries, written and read through a fixed prefix code.

#include "base/compress/cmpint.h"

#include "base/os/err.h"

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

struct PairCodes {
    uint32_t code[CMP_PAIR_VALUES];
};

const PairCodes& IGetPairCodes() {
    static const PairCodes s_codes = [] {
        PairCodes codes;
        ICmpHuffAssignCodes(s_pairLengths.length, CMP_PAIR_VALUES, codes.code);
        return codes;
    }();
    return s_codes;
}

// What the decoder of the pair code gives: the pair value and, above it,
// the run of symbols it describes.
constexpr unsigned PAIR_VALUE_SHIFT = CMP_ENTRY_VALUE_SHIFT;
constexpr unsigned PAIR_RUN_SHIFT = CMP_ENTRY_VALUE_SHIFT + 8;

struct PairValues {
    uint32_t value[CMP_PAIR_VALUES];
};

constexpr PairValues IMakePairValues() {
    PairValues values{};
    for (unsigned pair = 0; pair < CMP_PAIR_VALUES; ++pair)
        values.value[pair] = pair << PAIR_VALUE_SHIFT | ((pair >> 5) + 1) << PAIR_RUN_SHIFT;
    return values;
}

constexpr PairValues s_pairValues = IMakePairValues();

const CmpHuffDecoder& IGetPairDecoder() {
    static const CmpHuffDecoder s_decoder = [] {
        CmpHuffDecoder decoder;
        decoder.m_values = s_pairValues.value;
        const bool built = ICmpHuffBuildDecoder(s_pairLengths.length, CMP_PAIR_VALUES, &decoder);
        ASSERT(built);
        return decoder;
    }();
    return s_decoder;
}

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
    unsigned countOf[CMP_MAX_CODE_BITS + 1] = {};
    for (unsigned s = 0; s < symbols; ++s) {
        ASSERT(lengths[s] <= CMP_MAX_CODE_BITS);
        ++countOf[lengths[s]];
    }
    // Shorter codes take the high values; the all-zero code is the last
    // symbol of the longest length.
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

void ICmpHuffWriteTable(CmpBitWriter* writer, const uint8_t lengths[], unsigned count) {
    ASSERT(count <= 0xFFFF);
    const PairCodes& pairCodes = IGetPairCodes();
    ICmpBitWrite(writer, count, 16);
    unsigned symbol = count;
    while (symbol) {
        const unsigned length = lengths[symbol - 1];
        unsigned run = 1;
        while (run < 8 && run < symbol && lengths[symbol - 1 - run] == length)
            ++run;
        const unsigned pair = (run - 1) << 5 | length;
        ICmpBitWrite(writer, pairCodes.code[pair], s_pairLengths.length[pair]);
        symbol -= run;
    }
}

uint8_t ICmpHuffPairLength(unsigned value) {
    ASSERT(value < CMP_PAIR_VALUES);
    return s_pairLengths.length[value];
}

uint32_t ICmpHuffPairCode(unsigned value) {
    ASSERT(value < CMP_PAIR_VALUES);
    return IGetPairCodes().code[value];
}

namespace {

// The symbols of a table sorted by code length, then ascending: each
// length's row holds them at its end. A table reader stores each run as a
// whole vector of eight ending at the run's last symbol; what lands below
// the run, the next run overwrites or lies outside the group.
constexpr unsigned SORT_SLACK = 8;
constexpr unsigned SORT_ROW = CMP_MAX_ALPHABET + SORT_SLACK;

struct SortedSymbols {
    uint16_t countOf[CMP_MAX_CODE_BITS + 1];
    uint16_t row[CMP_MAX_CODE_BITS + 1][SORT_ROW];

    const uint16_t* Group(unsigned length) const { return row[length] + SORT_ROW - countOf[length]; }

    // Adds the run of symbols first .. first + count - 1 of the length,
    // below the ones the length has so far.
    void AddRun(unsigned length, unsigned first, unsigned count) {
        uint16_t* const end = row[length] + SORT_ROW - countOf[length];
        uint16_t* const vector = end - SORT_SLACK;
        for (unsigned n = 0; n < SORT_SLACK; ++n)
            vector[n] = (uint16_t)(first + count + n - SORT_SLACK);
        countOf[length] = (uint16_t)(countOf[length] + count);
    }
};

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

// The lookup of a complete code whose longest code has maxLength bits.
void IBuildLookup(CmpHuffDecoder* decoder, const SortedSymbols& sorted, unsigned maxLength) {
    const uint16_t* const countOf = sorted.countOf;
    const unsigned bits = maxLength < CMP_LOOKUP_BITS ? maxLength : CMP_LOOKUP_BITS;
    decoder->m_shift = 64 - bits;

    // The codes of all lengths descend in one run from all ones, each
    // length's from its start value: the short codes fill the top of the
    // lookup and the prefixes of the long ones the rest.
    uint32_t start[CMP_MAX_CODE_BITS + 1];
    start[1] = 1;
    uint32_t shortEntries = countOf[1] << (bits - 1);
    for (unsigned length = 2; length <= maxLength; ++length) {
        start[length] = 2 * (start[length - 1] - countOf[length - 1]) + 1;
        if (length <= bits)
            shortEntries += countOf[length] << (bits - length);
    }

    const uint32_t* const values = IGetValues(*decoder);
    uint32_t* const lookup = decoder->m_lookup;
    for (uint32_t i = 0; i < (1u << bits) - shortEntries; ++i)
        lookup[i] = CMP_ENTRY_LONG;
    for (unsigned length = 1; length <= bits; ++length) {
        const uint16_t* const group = sorted.Group(length);
        const unsigned count = countOf[length];
        const unsigned span = bits - length;
        // Symbol i of the length fills the entries of code start - i.
        uint32_t* e = lookup + ((start[length] + 1) << span);
        if (!span) {
            for (unsigned i = 0; i < count; ++i)
                *--e = values[group[i]] | length;
            continue;
        }
        // Pairs of entries as one store.
        const unsigned pairs = 1u << (span - 1);
        for (unsigned i = 0; i < count; ++i) {
            const uint64_t entry = (values[group[i]] | length) * 0x100000001ull;
            e -= 2 * pairs;
            for (unsigned n = 0; n < pairs; ++n)
                memcpy(e + 2 * n, &entry, sizeof(entry));
        }
    }

    decoder->m_longCount = 0;
    unsigned listed = 0;
    for (unsigned length = bits + 1; length <= maxLength; ++length) {
        const unsigned count = countOf[length];
        if (!count)
            continue;
        memcpy(decoder->m_list + listed, sorted.Group(length), count * sizeof(uint16_t));
        listed += count;
        decoder->m_limit[length] = (start[length] - count + 1) << (32 - length);
        decoder->m_lastPos[length] = (uint16_t)(listed - 1);
        decoder->m_longLength[decoder->m_longCount++] = (uint8_t)length;
    }
}

// Builds the decoder of count symbols, sorted.
bool IBuildDecoder(const SortedSymbols& sorted, unsigned count, CmpHuffDecoder* decoder) {
    decoder->m_count = CMP_NO_TABLE;
    const uint16_t* const countOf = sorted.countOf;
    // The one symbol of a table of one is lone whatever its length says.
    if (count == 1 || countOf[0] == count) {
        IBuildConstant(decoder, count ? IGetValues(*decoder)[count - 1] : CMP_ENTRY_LONG);
        return true;
    }
    unsigned maxLength = CMP_MAX_CODE_BITS;
    while (!countOf[maxLength])
        --maxLength;
    // The code must be complete: a gap would leave bit patterns without a
    // symbol, an excess would give one pattern two.
    uint64_t kraft = 0;
    for (unsigned length = 1; length <= maxLength; ++length)
        kraft += (uint64_t)countOf[length] << (CMP_MAX_CODE_BITS - length);
    if (kraft != (uint64_t)1 << CMP_MAX_CODE_BITS)
        return false;
    IBuildLookup(decoder, sorted, maxLength);
    return true;
}

} // namespace

bool ICmpHuffBuildDecoder(const uint8_t lengths[], unsigned count, CmpHuffDecoder* decoder) {
    ASSERT(count <= CMP_MAX_ALPHABET);
    SortedSymbols sorted;
    memset(sorted.countOf, 0, sizeof(sorted.countOf));
    for (unsigned symbol = count; symbol--;) {
        ASSERT(lengths[symbol] <= CMP_MAX_CODE_BITS);
        sorted.AddRun(lengths[symbol], symbol, 1);
    }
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
    CmpBitReader bits = *reader;
    const unsigned count = ICmpBitRead(&bits, 16);
    if (count > alphabetSize)
        return false;

    // The pairs are sorted as they come, and kept to tell a repeated table.
    const CmpHuffDecoder& pairDecoder = IGetPairDecoder();
    SortedSymbols sorted;
    memset(sorted.countOf, 0, sizeof(sorted.countOf));
    uint8_t pairs[CMP_MAX_ALPHABET];
    unsigned pairCount = 0;
    unsigned symbol = count;
    // Every pattern is a pair (the pair code is complete) of at most 16
    // bits: two fit into the bits of a refill.
    auto readPair = [&] {
        const uint32_t entry = ICmpHuffTake(pairDecoder, &bits);
        const unsigned pair = (entry >> PAIR_VALUE_SHIFT) & 0xFF;
        const unsigned run = entry >> PAIR_RUN_SHIFT;
        if (run > symbol)
            return false;
        symbol -= run;
        pairs[pairCount++] = (uint8_t)pair;
        sorted.AddRun(pair & 31, symbol, run);
        return true;
    };
    while (symbol) {
        ICmpBitRefill(&bits);
        if (!readPair())
            return false;
        if (symbol && !readPair())
            return false;
        // Most pairs are short: often a third fits as well.
        if (symbol && bits.m_bits >= 16 && !readPair())
            return false;
    }
    *reader = bits;
    // Stop early on a stream that ran out; the caller reports it.
    if (ICmpBitOverrun(bits))
        return false;
    if (count == decoder->m_count && pairCount == decoder->m_pairCount &&
        !memcmp(pairs, decoder->m_pairs, pairCount))
        return true;
    if (!IBuildDecoder(sorted, count, decoder))
        return false;
    decoder->m_count = count;
    decoder->m_pairCount = pairCount;
    memcpy(decoder->m_pairs, pairs, pairCount);
    return true;
}
