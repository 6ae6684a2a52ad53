// The encoder: hash chains over the source (and the old data in the delta
// method), a parse that defers each match by one position in case the next
// position starts a longer one, and the symbol lists that become blocks.

#include "base/compress/cmpint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

namespace {

// Pseudo-random byte weights; a run of bytes hashes to the sum of its
// weights. They only decide which matches the encoder finds.
struct HashWeights {
    uint32_t value[256];
};

// Computed at compile time. Other weights would change which matches are found, and so the stream,
// but not whether it decodes: the searches compare the bytes themselves.
constexpr HashWeights IMakeHashWeights() {
    HashWeights weights{};
    uint64_t state = 0x4B657374726E6531ull;
    for (uint32_t& value : weights.value) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        value = (uint32_t)((z ^ (z >> 31)) >> 32);
    }
    return weights;
}

constexpr HashWeights s_hashWeights = IMakeHashWeights();

constexpr unsigned WINDOW_HASH_SIZE = 32768;
constexpr unsigned DELTA_HASH_SIZE = 262144;
constexpr unsigned WINDOW_MASK = CMP_WINDOW_BYTES - 1;
// All bits set, so that filling a head table with 0xFF bytes marks its chains empty.
constexpr uint32_t CHAIN_END = 0xFFFFFFFF;
constexpr unsigned WINDOW_MAX_MATCH = CMP_WINDOW_MIN_LENGTH + CMP_MAX_LENGTH_VALUE; // 258
constexpr unsigned DELTA_MAX_MATCH = CMP_DELTA_MIN_LENGTH + CMP_MAX_LENGTH_VALUE;   // 261
// WALK_LIMIT must stay a multiple of this: the searches test it at these steps alone, at
// candidates 64, 128, 192 and 256.
constexpr unsigned WALK_STEP = 64; // candidates between checks of the walk
constexpr unsigned WALK_LIMIT = 256;
// Compared with twice the block's matches less those at the previous check: after none there it
// takes 2560 matches to end the block, after 1000 it takes 3060.
constexpr unsigned BLOCK_MATCH_GAIN = 5120;

// Symbol list entries: literal bytes, then window and delta matches by
// length - minimum.
constexpr unsigned SYMBOL_WINDOW = 256;
// Window entries run from 256 to 256 + 255 = 511, so the two ranges do not meet.
constexpr unsigned SYMBOL_DELTA = 512;

// A sum ignores order: "abc" and "cab" land in the same chain, so a candidate proves nothing until
// its bytes are compared.
uint32_t IHash(const uint8_t* data, unsigned bytes) {
    uint32_t sum = 0;
    for (unsigned i = 0; i < bytes; ++i)
        sum += s_hashWeights.value[data[i]];
    return sum;
}

// Bytes that agree from start up to limit.
unsigned IMatchLength(const uint8_t* a, const uint8_t* b, unsigned start, unsigned limit) {
    unsigned n = start;
    while (n + 8 <= limit) {
        // Little-endian: the first byte that differs holds the lowest set bit.
        const uint64_t x = ByteLoadLe64(a + n);
        const uint64_t y = ByteLoadLe64(b + n);
        // If bit 19 is the lowest that differs, 19 / 8 = 2, and the first two of these eight bytes
        // agree.
        if (x != y)
            return n + (unsigned)__builtin_ctzll(x ^ y) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

struct Match {
    unsigned length; // 0: none
    bool delta;
    uint32_t where; // window: D = distance - 1; delta: position in the old data
};

// The constructor indexes the old data; Encode then walks the source, searches at a position
// before inserting it, and hands literals and matches to the Emit methods. Those collect symbols,
// distances and frequencies until CountSymbol calls for a block, since the Huffman codes need the
// counts of the whole block first. An object serves one Encode, as positions and predictions are
// not reset. It borrows the writer, source and old data and owns its tables.
class CCmpEncoder {
public:
    CCmpEncoder(CmpBitWriter* writer, const uint8_t source[], uint32_t sourceBytes, const uint8_t oldData[],
                uint32_t oldBytes);
    ~CCmpEncoder();
    CCmpEncoder(const CCmpEncoder&) = delete;
    CCmpEncoder& operator=(const CCmpEncoder&) = delete;

    void Encode();

private:
    void InsertOldData();
    void Insert(uint32_t offset);
    void InsertUpTo(uint32_t end);
    Match FindWindowMatch(uint32_t pos) const;
    Match FindDeltaMatch(uint32_t pos) const;

    void EmitLiteral(uint8_t byte);
    void EmitMatch(const Match& match);
    void CountSymbol(bool isMatch);
    void WriteBlock();

    CmpBitWriter* m_writer;
    const uint8_t* m_source;
    uint32_t m_sourceBytes;
    const uint8_t* m_old;
    uint32_t m_oldBytes;
    bool m_delta;
    bool m_abandoned = false;

    // Window chains, by position mod the window.
    uint32_t* m_head;
    // A slot holds the previous position with the same hash and is reused after CMP_WINDOW_BYTES
    // positions. It needs no clearing: chains lead only to inserted positions, and the search
    // stops at one outside the window before reading its slot.
    uint32_t* m_chain;
    uint32_t m_offset = 0; // next position to insert

    // Old-data chains, one entry per old position.
    uint32_t* m_oldHead = nullptr;
    uint32_t* m_oldChain = nullptr;

    // The decoder's predicted old-data position P and previous delta source H.
    int64_t m_predicted = 0;
    int64_t m_lastDelta = 0;

    // The block being collected.
    uint16_t* m_symbols;
    // Distances and offsets are kept apart from m_symbols, in the order of their matches, and
    // WriteBlock takes them up in that order. A window distance D is at most 32767 and fits 16
    // bits.
    uint16_t* m_windowDist;
    int32_t* m_deltaOffset;
    unsigned m_symbolCount = 0;
    unsigned m_windowCount = 0;
    unsigned m_deltaCount = 0;
    unsigned m_matchCount = 0;
    unsigned m_savedMatches = 0;
    uint32_t m_litLenFreq[CMP_LITLEN_DELTA] = {};
    uint32_t m_distWindowFreq[CMP_WINDOW_DIST_CODES] = {};
    uint32_t m_distDeltaFreq[CMP_DELTA_DIST_CODES] = {};
};

CCmpEncoder::CCmpEncoder(CmpBitWriter* writer, const uint8_t source[], uint32_t sourceBytes,
                         const uint8_t oldData[], uint32_t oldBytes)
    : m_writer(writer), m_source(source), m_sourceBytes(sourceBytes), m_old(oldData), m_oldBytes(oldBytes),
      m_delta(oldData != nullptr) {
    m_head = (uint32_t*)MEM_ALLOC(WINDOW_HASH_SIZE * sizeof(uint32_t));
    m_chain = (uint32_t*)MEM_ALLOC(CMP_WINDOW_BYTES * sizeof(uint32_t));
    memset(m_head, 0xFF, WINDOW_HASH_SIZE * sizeof(uint32_t));
    m_symbols = (uint16_t*)MEM_ALLOC(CMP_BLOCK_SYMBOLS * sizeof(uint16_t));
    m_windowDist = (uint16_t*)MEM_ALLOC(CMP_BLOCK_SYMBOLS * sizeof(uint16_t));
    m_deltaOffset = m_delta ? (int32_t*)MEM_ALLOC(CMP_BLOCK_SYMBOLS * sizeof(int32_t)) : nullptr;
    if (m_delta)
        InsertOldData();
}

CCmpEncoder::~CCmpEncoder() {
    MemFree(m_head);
    MemFree(m_chain);
    MemFree(m_oldHead);
    MemFree(m_oldChain);
    MemFree(m_symbols);
    MemFree(m_windowDist);
    MemFree(m_deltaOffset);
}

void CCmpEncoder::InsertOldData() {
    m_oldHead = (uint32_t*)MEM_ALLOC(DELTA_HASH_SIZE * sizeof(uint32_t));
    memset(m_oldHead, 0xFF, DELTA_HASH_SIZE * sizeof(uint32_t));
    // Below 7 bytes the subtraction that follows would wrap. The heads stay empty and m_oldChain
    // null, which FindDeltaMatch tests.
    if (m_oldBytes < CMP_DELTA_MIN_LENGTH + 1)
        return;
    // The last run of six bytes is left out: 100 old bytes give last = 93, and positions 0 to 93
    // are indexed.
    const uint32_t last = m_oldBytes - (CMP_DELTA_MIN_LENGTH + 1);
    m_oldChain = (uint32_t*)MEM_ALLOC(((size_t)last + 1) * sizeof(uint32_t));
    for (uint32_t pos = 0; pos <= last; ++pos) {
        const uint32_t hash = IHash(m_old + pos, CMP_DELTA_MIN_LENGTH) % DELTA_HASH_SIZE;
        m_oldChain[pos] = m_oldHead[hash];
        m_oldHead[hash] = pos;
    }
}

void CCmpEncoder::Insert(uint32_t offset) {
    ASSERT(offset == m_offset);
    ++m_offset;
    // The last three positions are counted but not entered: of 100 bytes, offset 96 is the last to
    // get a chain entry. The hash reads three bytes, which the final two positions no longer have.
    if ((uint64_t)offset + 4 > m_sourceBytes)
        return;
    const uint32_t hash = IHash(m_source + offset, CMP_WINDOW_MIN_LENGTH) % WINDOW_HASH_SIZE;
    m_chain[offset & WINDOW_MASK] = m_head[hash];
    m_head[hash] = offset;
}

void CCmpEncoder::InsertUpTo(uint32_t end) {
    while (m_offset < end)
        Insert(m_offset);
}

Match CCmpEncoder::FindWindowMatch(uint32_t pos) const {
    Match best = {CMP_WINDOW_MIN_LENGTH - 1, false, 0};
    const uint32_t remaining = m_sourceBytes - pos;
    if (remaining < CMP_WINDOW_MIN_LENGTH)
        return {0, false, 0};
    const unsigned limit = remaining < WINDOW_MAX_MATCH ? remaining : WINDOW_MAX_MATCH;
    const uint8_t* here = m_source + pos;

    uint32_t candidate = m_head[IHash(here, CMP_WINDOW_MIN_LENGTH) % WINDOW_HASH_SIZE];
    // Candidates grow older along the chain, so the first one beyond the window ends the walk.
    for (unsigned n = 1; candidate != CHAIN_END && pos - candidate <= CMP_WINDOW_BYTES; ++n) {
        // Walk further only while the best match is short.
        if (!(n % WALK_STEP) && (best.length > 9 || n == WALK_LIMIT))
            break;
        // No longer match is possible, and here[best.length] would lie past the end of the source.
        if (best.length >= remaining)
            break;
        const uint8_t* there = m_source + candidate;
        // A longer match must agree at best.length too, so testing this byte first spares the full
        // comparison where it differs.
        if (there[best.length] == here[best.length] && there[0] == here[0] && there[1] == here[1] &&
            there[2] == here[2]) {
            const unsigned length = IMatchLength(there, here, CMP_WINDOW_MIN_LENGTH, limit);
            // Strictly longer, so among equal lengths the nearest stays. The neighbouring position
            // is stored as 0, the farthest as 32767.
            if (length > best.length) {
                best = {length, false, pos - candidate - 1};
                if (length == WINDOW_MAX_MATCH)
                    break;
            }
        }
        candidate = m_chain[candidate & WINDOW_MASK];
    }
    return best.length >= CMP_WINDOW_MIN_LENGTH ? best : Match{0, false, 0};
}

Match CCmpEncoder::FindDeltaMatch(uint32_t pos) const {
    constexpr unsigned MIN_LENGTH = CMP_DELTA_MIN_LENGTH;
    const uint32_t remaining = m_sourceBytes - pos;
    if (!m_oldChain || remaining < MIN_LENGTH)
        return {0, true, 0};
    Match best = {MIN_LENGTH - 1, true, 0};
    // With 1000 old and 600 source bytes and a best length of 5, old positions from 595 on are
    // passed over. Chains run from high positions to low, so the walk goes on, and skipped
    // candidates count towards its limit too.
    const uint32_t reach = m_oldBytes < m_sourceBytes ? m_oldBytes : m_sourceBytes;
    const uint8_t* here = m_source + pos;

    uint32_t candidate = m_oldHead[IHash(here, MIN_LENGTH) % DELTA_HASH_SIZE];
    for (unsigned n = 1; candidate != CHAIN_END; ++n, candidate = m_oldChain[candidate]) {
        if (!(n % WALK_STEP) && (best.length > 12 || n == WALK_LIMIT))
            break;
        if (best.length >= remaining)
            break;
        if ((uint64_t)candidate + best.length >= reach)
            continue;
        const uint8_t* there = m_old + candidate;
        if (there[best.length] != here[best.length])
            continue;
        unsigned spanLength = IMatchLength(there, here, 0, MIN_LENGTH);
        if (!(spanLength >= MIN_LENGTH))
            continue;
        uint32_t limit = m_oldBytes - candidate;
        if (limit > remaining)
            limit = remaining;
        if (limit > DELTA_MAX_MATCH)
            limit = DELTA_MAX_MATCH;
        spanLength = IMatchLength(there, here, spanLength, limit);
        if (spanLength > best.length) {
            best = {spanLength, true, candidate};
            if (spanLength == DELTA_MAX_MATCH)
                break;
        }
    }
    return best.length >= MIN_LENGTH ? best : Match{0, true, 0};
}

void CCmpEncoder::Encode() {
    // IDecodeStream reads these fields in the same order. Minimums are stored less one: 3 as 2 and
    // 6 as 5.
    ICmpBitWrite(m_writer, m_delta ? CMP_METHOD_DELTA : CMP_METHOD_WINDOW, 4);
    ICmpBitWrite(m_writer, CMP_WINDOW_MIN_LENGTH - 1, 4);
    if (m_delta)
        ICmpBitWrite(m_writer, CMP_DELTA_MIN_LENGTH - 1, 4);

    // The match found at pos - 1, held back until the search at pos shows whether a longer one
    // starts there. At the top of the loop m_offset equals pos.
    Match pending = {0, false, 0};
    uint32_t pos = 0;
    while (pos < m_sourceBytes && !m_abandoned) {
        Match current = FindWindowMatch(pos);
        if (m_delta) {
            const Match deltaMatch = FindDeltaMatch(pos);
            if (deltaMatch.length > current.length)
                current = deltaMatch;
        }

        // A pending match at least as long as the one here wins.
        if (pending.length && pending.length >= current.length) {
            EmitMatch(pending);
            // A match of length 5 held from position 9 while pos is 10 covers 9 to 13, so next is
            // 14. Position 9 was inserted when the match was held back; 10 to 13 follow now.
            const uint32_t next = pos - 1 + pending.length;
            pending.length = 0;
            InsertUpTo(next);
            pos = next;
            continue;
        }
        // Three cases remain. A longer match at pos turns the first byte of the held one into a
        // literal; with no match at either place the byte at pos is a literal; a new match with
        // none held emits nothing yet.
        if (pending.length)
            EmitLiteral(m_source[pos - 1]);
        else if (!current.length)
            EmitLiteral(m_source[pos]);
        pending = current;
        // Comes after the search, or the position would find itself.
        Insert(pos);
        ++pos;
    }
    // The searches find nothing near the end, so the last match was emitted.
    ASSERT(m_abandoned || !pending.length);
    // A block without symbols must not be written, as the unit count in WriteBlock would wrap.
    if (m_symbolCount && !m_abandoned)
        WriteBlock();
}

void CCmpEncoder::EmitLiteral(uint8_t byte) {
    m_symbols[m_symbolCount] = byte;
    ++m_litLenFreq[byte];
    ++m_predicted;
    // Comes last: it may write the block and clear the lists, so the symbol must be stored and
    // counted before.
    CountSymbol(false);
}

void CCmpEncoder::EmitMatch(const Match& match) {
    if (!match.delta) {
        const unsigned length = match.length - CMP_WINDOW_MIN_LENGTH;
        ASSERT(length < arrsize(s_codeLength));
        const unsigned litLenCode = CMP_LITERALS + s_codeLength[length];
        ASSERT(litLenCode < arrsize(m_litLenFreq));
        const unsigned distCode = ICmpMagnitudeCode(match.where);
        ASSERT(distCode < arrsize(m_distWindowFreq));
        m_symbols[m_symbolCount] = (uint16_t)(SYMBOL_WINDOW + length);
        m_windowDist[m_windowCount++] = (uint16_t)match.where;
        ++m_litLenFreq[litLenCode];
        ++m_distWindowFreq[distCode];
        m_predicted += match.length;
        CountSymbol(true);
        return;
    }

    // Offsets are relative to where the decoder predicts the old data to
    // continue; after a match close to the previous one the prediction
    // follows the old data, otherwise the output.
    const int64_t offset = (int64_t)match.where - m_predicted;
    const uint64_t magnitude = offset < 0 ? (uint64_t)-offset : (uint64_t)offset;
    ASSERT(magnitude <= 0x7FFFFFFF);
    const unsigned length = match.length - CMP_DELTA_MIN_LENGTH;
    ASSERT(length < arrsize(s_codeLength));
    const unsigned litLenCode = CMP_LITLEN_WINDOW + s_codeLength[length];
    ASSERT(litLenCode < arrsize(m_litLenFreq));
    // The lowest bit is the sign. Offset 0 takes the odd code, for which the decoder subtracts the
    // magnitude, here 0.
    const unsigned distCode = 2 * ICmpMagnitudeCode((uint32_t)magnitude) + (offset <= 0);
    ASSERT(distCode < arrsize(m_distDeltaFreq));
    m_symbols[m_symbolCount] = (uint16_t)(SYMBOL_DELTA + length);
    m_deltaOffset[m_deltaCount++] = (int32_t)offset;
    ++m_litLenFreq[litLenCode];
    ++m_distDeltaFreq[distCode];

    const int64_t source = match.where;
    // Has to mirror IDeltaCopy, or later offsets would point elsewhere in the decoder. With
    // m_lastDelta 1000, a match of 20 bytes at 1200 is a jump of 200, within 261, and the
    // prediction becomes 1220; at 2000 it just advances by 20.
    const int64_t jump = source - m_lastDelta;
    if ((jump < 0 ? -jump : jump) <= (int64_t)DELTA_MAX_MATCH)
        m_predicted = source + match.length;
    else
        m_predicted += match.length;
    m_lastDelta = source;
    CountSymbol(true);
}

void CCmpEncoder::CountSymbol(bool isMatch) {
    ++m_symbolCount;
    m_matchCount += isMatch;
    // Blocks close at whole units because the stream holds a count of units, not of symbols. The
    // last block may be partial, as the decoder stops at the end of its output.
    if (m_symbolCount % CMP_BLOCK_UNIT)
        return;
    // End the block at its limit, or early when matches grow more frequent
    // than at the previous check: new codes may then pay for themselves.
    if (m_symbolCount == CMP_BLOCK_SYMBOLS || 2 * (int64_t)m_matchCount - m_savedMatches >= BLOCK_MATCH_GAIN)
        WriteBlock();
    else
        m_savedMatches = m_matchCount;
}

void CCmpEncoder::WriteBlock() {
    const unsigned litLenSymbols = m_delta ? CMP_LITLEN_DELTA : CMP_LITLEN_WINDOW;
    uint8_t litLenLengths[CMP_LITLEN_DELTA];
    uint8_t windowLengths[CMP_WINDOW_DIST_CODES];
    uint8_t deltaLengths[CMP_DELTA_DIST_CODES];
    uint32_t litLenCodes[CMP_LITLEN_DELTA];
    uint32_t windowCodes[CMP_WINDOW_DIST_CODES];
    uint32_t deltaCodes[CMP_DELTA_DIST_CODES];

    // Frequencies give code lengths, and lengths give the codes. The tables go out in the order
    // IDecodeStream reads them: literals and lengths, window distances, delta distances.
    const unsigned litLenCount = ICmpHuffBuildLengths(m_litLenFreq, litLenSymbols, litLenLengths);
    const unsigned windowCount = ICmpHuffBuildLengths(m_distWindowFreq, CMP_WINDOW_DIST_CODES, windowLengths);
    ICmpHuffAssignCodes(litLenLengths, litLenSymbols, litLenCodes);
    ICmpHuffAssignCodes(windowLengths, CMP_WINDOW_DIST_CODES, windowCodes);
    ICmpHuffWriteTable(m_writer, litLenLengths, litLenCount);
    ICmpHuffWriteTable(m_writer, windowLengths, windowCount);
    if (m_delta) {
        const unsigned deltaCount = ICmpHuffBuildLengths(m_distDeltaFreq, CMP_DELTA_DIST_CODES, deltaLengths);
        ICmpHuffAssignCodes(deltaLengths, CMP_DELTA_DIST_CODES, deltaCodes);
        ICmpHuffWriteTable(m_writer, deltaLengths, deltaCount);
    }

    const unsigned symbolCount = m_symbolCount;
    // Rounds up to whole units and stores one less: one symbol gives 0, one more than a unit gives
    // 1. Four bits reach 16 units.
    const unsigned totalCode = (symbolCount + CMP_BLOCK_UNIT - 1) / CMP_BLOCK_UNIT - 1;
    ASSERT(totalCode < 0x10);
    ICmpBitWrite(m_writer, totalCode, 4);

    unsigned windowIndex = 0;
    unsigned deltaIndex = 0;
    unsigned processed = 0;
    for (; processed < symbolCount; ++processed) {
        const unsigned symbol = m_symbols[processed];
        if (symbol < SYMBOL_WINDOW) {
            ICmpBitWrite(m_writer, litLenCodes[symbol], litLenLengths[symbol]);
            continue;
        }
        const bool delta = symbol >= SYMBOL_DELTA;
        const unsigned value = symbol - (delta ? SYMBOL_DELTA : SYMBOL_WINDOW);
        const unsigned lengthCode = s_codeLength[value];
        const unsigned litLenCode = (delta ? CMP_LITLEN_WINDOW : CMP_LITERALS) + lengthCode;
        ICmpBitWrite(m_writer, litLenCodes[litLenCode], litLenLengths[litLenCode]);
        // The decoder reads these bits before the distance and adds them to the code's base and
        // the minimum to get the length back.
        ICmpBitWrite(m_writer, value - s_baseLength[lengthCode], s_extraBitsLength[lengthCode]);
        if (!delta) {
            const uint32_t distance = m_windowDist[windowIndex++];
            const unsigned distCode = ICmpMagnitudeCode(distance);
            ICmpBitWrite(m_writer, windowCodes[distCode], windowLengths[distCode]);
            ICmpBitWrite(m_writer, distance - ICmpMagnitudeBase(distCode), s_extraBitsDistance[distCode]);
        } else {
            const int32_t offset = m_deltaOffset[deltaIndex++];
            const uint32_t magnitude = offset < 0 ? (uint32_t) - (int64_t)offset : (uint32_t)offset;
            // Must equal the choice in EmitMatch, where the frequency was counted; a code that was
            // not counted may have no bits assigned.
            const unsigned distCode = 2 * ICmpMagnitudeCode(magnitude) + (offset <= 0);
            ICmpBitWrite(m_writer, deltaCodes[distCode], deltaLengths[distCode]);
            ICmpBitWrite(m_writer, magnitude - ICmpMagnitudeBase(distCode / 2),
                         s_extraBitsDistanceDelta[distCode]);
        }
    }
    ASSERT(processed <= symbolCount);
    ASSERT(windowIndex == m_windowCount && deltaIndex == m_deltaCount);

    // The hash chains, m_predicted and m_lastDelta stay as they are: matches reach back over block
    // borders, and the decoder carries its prediction along too.
    m_symbolCount = 0;
    m_windowCount = 0;
    m_deltaCount = 0;
    m_matchCount = 0;
    m_savedMatches = 0;
    memset(m_litLenFreq, 0, sizeof(m_litLenFreq));
    memset(m_distWindowFreq, 0, sizeof(m_distWindowFreq));
    memset(m_distDeltaFreq, 0, sizeof(m_distDeltaFreq));
    // Once the output has run out of room it will be stored raw: stop early.
    m_abandoned = m_writer->m_overflow;
}

} // namespace

// A null oldData selects the window method. The writer is not flushed here; CmpCompress does that
// afterwards and then checks for overflow.
void ICmpEncode(CmpBitWriter* writer, const uint8_t source[], uint32_t sourceBytes, const uint8_t oldData[],
                uint32_t oldBytes) {
    CCmpEncoder encoder(writer, source, sourceBytes, oldData, oldBytes);
    encoder.Encode();
}
