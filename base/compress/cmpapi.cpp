// Compressor entry points and the stream decoder.

#include "base/compress/cmpapi.h"

#include "base/compress/cmpint.h"
#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/rtl/log.h"

namespace {

// The shortest stream that can gain: a header word, the tables and a
// symbol take two words, and a result must be 4 bytes shorter than its source.
constexpr unsigned MIN_COMPRESSIBLE = 12;

bool IOverlaps (const void* a, uint64_t aBytes, const void* b, uint64_t bBytes) {
    if (!aBytes || !bBytes)
        return false;
    const uintptr_t aStart = (uintptr_t)a;
    const uintptr_t bStart = (uintptr_t)b;
    return aStart < bStart + bBytes && bStart < aStart + aBytes;
}

struct DecodeState {
    CmpBitReader   reader;
    uint8_t*       outStart;
    uint8_t*       out;
    uint8_t*       outEnd;
    const uint8_t* old;
    uint64_t       oldBytes;
    bool           delta;
    unsigned       windowMin;
    unsigned       deltaMin;
    int64_t        predictShift;  // P = output position + predictShift
    int64_t        lastDelta;     // H
    CmpHuffDecoder litLen;
    CmpHuffDecoder windowDist;
    CmpHuffDecoder deltaDist;
    // The fast loop's lookups of litLen and windowDist, baked.
    uint32_t       litLenBaked[1u << CMP_FAST_BITS];
    uint32_t       windowBaked[1u << CMP_FAST_BITS];
};

// A baked lookup entry gives what the code means, ready to use: the byte of a
// literal, the length before its extra bits of a match, the base of a window
// distance; the code's bits, the extra bits and the kind of symbol.
constexpr unsigned BAKED_BITS_SHIFT  = 16;
constexpr unsigned BAKED_EXTRA_SHIFT = 24;
constexpr uint32_t BAKED_WINDOW      = 1u << 29;  // a window match's length
constexpr uint32_t BAKED_DELTA       = 2u << 29;  // a delta match's length
constexpr uint32_t BAKED_KIND        = 3u << 29;
constexpr uint32_t BAKED_SLOW        = 1u << 31;  // a long code, or no valid symbol

uint32_t IBakeLitLen (const DecodeState& state, unsigned symbol, unsigned codeBits) {
    uint32_t entry = codeBits << BAKED_BITS_SHIFT;
    if (symbol < CMP_LITERALS)
        return entry | symbol;
    const bool delta = symbol >= CMP_LITLEN_WINDOW;
    const unsigned lengthCode = symbol - (delta ? CMP_LITLEN_WINDOW : CMP_LITERALS);
    entry |= (uint32_t)s_extraBitsLength[lengthCode] << BAKED_EXTRA_SHIFT;
    entry |= (delta ? state.deltaMin : state.windowMin) + s_baseLength[lengthCode];
    return entry | (delta ? BAKED_DELTA : BAKED_WINDOW);
}

uint32_t IBakeWindowDist (unsigned code, unsigned codeBits) {
    // Codes 30 and 31 reach beyond the window.
    if (code >= CMP_WINDOW_DIST_USED)
        return BAKED_SLOW;
    return ICmpMagnitudeBase(code) | codeBits << BAKED_BITS_SHIFT |
           (uint32_t)s_extraBitsDistance[code] << BAKED_EXTRA_SHIFT;
}

void IBakeTables (DecodeState* state) {
    for (unsigned i = 0; i < (1u << CMP_FAST_BITS); ++i) {
        const uint32_t litLen = state->litLen.m_fast[i];
        state->litLenBaked[i] = (litLen & CMP_ENTRY_LONG)
                                    ? BAKED_SLOW
                                    : IBakeLitLen(*state, litLen & 0xFFFF, litLen >> CMP_ENTRY_SHIFT);
        const uint32_t dist = state->windowDist.m_fast[i];
        state->windowBaked[i] =
            (dist & CMP_ENTRY_LONG) ? BAKED_SLOW : IBakeWindowDist(dist & 0xFFFF, dist >> CMP_ENTRY_SHIFT);
    }
}

constexpr unsigned COPY_SLACK = 16;
// A symbol takes at most 31 + 5 + 31 + 29 bits, so at most four refills:
// the fast loop runs while that many words remain.
constexpr uint64_t FAST_INPUT_WORDS = 4;
// The longest match of any stream (minimum 16 + 255) and the copy's slack.
constexpr size_t FAST_OUTPUT_ROOM = 16 + CMP_MAX_LENGTH_VALUE + COPY_SLACK;

// Copies a window match; the source may overlap the destination, which then
// repeats the last D + 1 bytes. With slack, whole words are copied and up to
// 15 bytes past the match are written, which later symbols overwrite.
inline void ICopyWindow (uint8_t* out, uint32_t distance, unsigned length, bool slack) {
    const uint8_t* from = out - distance - 1;
    uint8_t* const end = out + length;
    if (slack && distance >= 7) {
        // Each word comes from bytes already written. Most matches are
        // short: two words without a test cover them.
        memcpy(out, from, 8);
        memcpy(out + 8, from + 8, 8);
        out += 16;
        from += 16;
        while (out < end) {
            memcpy(out, from, 8);
            out += 8;
            from += 8;
        }
        return;
    }
    if (slack && !distance) {
        const uint64_t run = 0x0101010101010101ull * out[-1];
        do {
            memcpy(out, &run, 8);
            out += 8;
        } while (out < end);
        return;
    }
    while (out < end)
        *out++ = *from++;
}

// Copies a delta match: the offset is relative to the predicted position in
// the old data, which then follows the old data after a match near the
// previous one and the output otherwise.
inline bool IDeltaCopy (DecodeState* state, unsigned distCode, uint32_t extra, unsigned length, uint8_t** cursor) {
    uint8_t* const out = *cursor;
    const int64_t magnitude = (int64_t)ICmpMagnitudeBase(distCode / 2) + extra;
    const int64_t position = out - state->outStart;
    const int64_t predicted = position + state->predictShift;
    const int64_t source = predicted + ((distCode & 1) ? -magnitude : magnitude);
    if (source < 0 || (uint64_t)source + length > state->oldBytes || length > (size_t)(state->outEnd - out))
        return false;
    memcpy(out, state->old + source, length);
    *cursor = out + length;
    const int64_t jump = source - state->lastDelta;
    const bool near = (jump < 0 ? -jump : jump) <= (int64_t)(state->deltaMin + CMP_MAX_LENGTH_VALUE);
    const int64_t next = near ? source + length : predicted + length;
    state->predictShift = next - (position + length);
    state->lastDelta = source;
    return true;
}

// Decodes one symbol near the ends of the stream or the output, checking
// every read and copy.
bool IDecodeSymbol (DecodeState* state, CmpBitReader* reader, uint8_t** cursor) {
    uint8_t* const out = *cursor;
    const int symbol = ICmpHuffDecode(state->litLen, reader);
    if ((unsigned)symbol < CMP_LITERALS) {
        *out = (uint8_t)symbol;
        *cursor = out + 1;
        return true;
    }
    if (symbol < 0)
        return false;

    if ((unsigned)symbol < CMP_LITLEN_WINDOW) {
        const unsigned lengthCode = (unsigned)symbol - CMP_LITERALS;
        const unsigned length =
            state->windowMin + s_baseLength[lengthCode] + ICmpBitRead(reader, s_extraBitsLength[lengthCode]);
        const int distCode = ICmpHuffDecode(state->windowDist, reader);
        if ((unsigned)distCode >= CMP_WINDOW_DIST_USED)  // also no code (-1)
            return false;
        const uint32_t distance =
            ICmpMagnitudeBase((unsigned)distCode) + ICmpBitRead(reader, s_extraBitsDistance[distCode]);
        const size_t room = (size_t)(state->outEnd - out);
        if (distance >= (size_t)(out - state->outStart) || length > room)
            return false;
        ICopyWindow(out, distance, length, room >= length + COPY_SLACK);
        *cursor = out + length;
        return true;
    }

    const unsigned lengthCode = (unsigned)symbol - CMP_LITLEN_WINDOW;
    const unsigned length =
        state->deltaMin + s_baseLength[lengthCode] + ICmpBitRead(reader, s_extraBitsLength[lengthCode]);
    const int distCode = ICmpHuffDecode(state->deltaDist, reader);
    if (distCode < 0)
        return false;
    const uint32_t extra = ICmpBitRead(reader, s_extraBitsDistanceDelta[distCode]);
    return IDeltaCopy(state, (unsigned)distCode, extra, length, cursor);
}

// The fast loop's bit buffer: the next bits at the top of a register,
// refilled a word at a time without branches.
struct FastBits {
    uint64_t       rack;
    unsigned       bits;    // valid bits at the top of rack
    const uint8_t* cursor;  // next word
};

// Ensures at least 32 valid bits.
inline void IFastRefill (FastBits* f) {
    const uint64_t word = ICmpLoadWord(f->cursor);
    const uint64_t need = f->bits <= 32;
    f->rack |= ((word << 32) >> (f->bits & 63)) & (0 - need);
    f->cursor += 4 * need;
    f->bits += 32 * (unsigned)need;
}

inline uint32_t IFastRead (FastBits* f, unsigned bitCount) {
    const uint32_t value = (uint32_t)((f->rack >> 1) >> (63 - bitCount));
    f->rack <<= bitCount;
    f->bits -= bitCount;
    return value;
}

inline int IFastDecode (const CmpHuffDecoder& decoder, FastBits* f) {
    const uint32_t entry = decoder.m_fast[f->rack >> (64 - CMP_FAST_BITS)];
    unsigned length = entry >> CMP_ENTRY_SHIFT;
    int symbol = (int)(entry & 0xFFFF);
    if (entry & CMP_ENTRY_LONG)
        symbol = ICmpHuffDecodeLong(decoder, (uint32_t)(f->rack >> 32), &length);
    f->rack <<= length;
    f->bits -= length;
    return symbol;
}

// A code longer than the lookup, with at least 32 bits at hand: decodes and
// bakes it, consuming its bits. BAKED_SLOW when nothing valid matches.
template <typename Bake>
uint32_t IFastDecodeLong (const CmpHuffDecoder& decoder, FastBits* f, Bake bake) {
    if (!(decoder.m_fast[f->rack >> (64 - CMP_FAST_BITS)] & CMP_ENTRY_LONG))
        return BAKED_SLOW;
    unsigned length;
    const int symbol = ICmpHuffDecodeLong(decoder, (uint32_t)(f->rack >> 32), &length);
    if (symbol < 0)
        return BAKED_SLOW;
    f->rack <<= length;
    f->bits -= length;
    return bake((unsigned)symbol);
}

// Consumes the code of a baked entry.
inline void IFastConsume (FastBits* f, uint32_t entry) {
    const unsigned bits = (entry >> BAKED_BITS_SHIFT) & 0xFF;
    f->rack <<= bits;
    f->bits -= bits;
}

// The value of a baked entry plus its extra bits.
inline uint32_t IFastValue (FastBits* f, uint32_t entry) {
    return (entry & 0xFFFF) + IFastRead(f, (entry >> BAKED_EXTRA_SHIFT) & 31);
}

// One symbol away from both ends: the symbol's bits lie within the stream
// and the output has room for any match with its copy slack. Each refill
// leaves at least 32 bits; a fast lookup needs CMP_FAST_BITS of them.
inline bool IDecodeSymbolFast (DecodeState* state, FastBits* f, uint8_t** cursor) {
    uint8_t* const out = *cursor;
    IFastRefill(f);
    uint32_t entry = state->litLenBaked[f->rack >> (64 - CMP_FAST_BITS)];
    if (entry & BAKED_SLOW) {
        entry = IFastDecodeLong(state->litLen, f, [&](unsigned symbol) { return IBakeLitLen(*state, symbol, 0); });
        if (entry & BAKED_SLOW)
            return false;
    }
    IFastConsume(f, entry);
    if (!(entry & BAKED_KIND)) {
        *out = (uint8_t)entry;
        *cursor = out + 1;
        return true;
    }

    IFastRefill(f);
    const unsigned length = IFastValue(f, entry);  // up to 5 extra bits
    if ((entry & BAKED_KIND) == BAKED_WINDOW) {
        // 27 bits left: enough for a fast lookup and 13 extra bits.
        uint32_t dist = state->windowBaked[f->rack >> (64 - CMP_FAST_BITS)];
        if (dist & BAKED_SLOW) {
            IFastRefill(f);
            dist = IFastDecodeLong(state->windowDist, f, [](unsigned code) { return IBakeWindowDist(code, 0); });
            if (dist & BAKED_SLOW)
                return false;
            IFastRefill(f);
        }
        IFastConsume(f, dist);
        const uint32_t distance = IFastValue(f, dist);
        if (distance >= (size_t)(out - state->outStart))
            return false;
        ICopyWindow(out, distance, length, true);
        *cursor = out + length;
        return true;
    }

    IFastRefill(f);
    const int distCode = IFastDecode(state->deltaDist, f);
    if (distCode < 0)
        return false;
    IFastRefill(f);
    const uint32_t extra = IFastRead(f, s_extraBitsDistanceDelta[distCode]);
    return IDeltaCopy(state, (unsigned)distCode, extra, length, cursor);
}

// Decodes up to symbols symbols of the current block.
bool IDecodeSymbols (DecodeState* state, unsigned symbols) {
    CmpBitReader reader = state->reader;
    uint8_t* out = state->out;
    uint8_t* const outEnd = state->outEnd;
    bool ok = true;

    // Away from both ends, in registers and without the checks of each read.
    const uint8_t* const fastEnd =
        reader.m_words > FAST_INPUT_WORDS ? reader.m_data + (reader.m_words - FAST_INPUT_WORDS) * 4 : reader.m_data;
    uint8_t* const fastOut = (size_t)(outEnd - out) > FAST_OUTPUT_ROOM ? outEnd - FAST_OUTPUT_ROOM : out;
    const uint64_t word = reader.m_pos >> 5;
    if (symbols && out < fastOut && reader.m_data + word * 4 < fastEnd) {
        FastBits f;
        f.cursor = reader.m_data + word * 4 + 4;
        f.rack = (uint64_t)ICmpLoadWord(f.cursor - 4) << 32 << (reader.m_pos & 31);
        f.bits = 32 - (unsigned)(reader.m_pos & 31);
        while (symbols && out < fastOut && f.cursor < fastEnd) {
            --symbols;
            if (!IDecodeSymbolFast(state, &f, &out)) {
                ok = false;
                break;
            }
        }
        reader.m_pos = (uint64_t)(f.cursor - reader.m_data) * 8 - f.bits;
    }
    while (ok && symbols && out < outEnd) {
        --symbols;
        ok = IDecodeSymbol(state, &reader, &out);
    }

    state->reader = reader;
    state->out = out;
    return ok;
}

bool IDecodeStream (DecodeState* state) {
    CmpBitReader* reader = &state->reader;
    const unsigned method = ICmpBitRead(reader, 4);
    if (method != CMP_METHOD_WINDOW && method != CMP_METHOD_DELTA)
        return false;
    state->delta = method == CMP_METHOD_DELTA;
    state->windowMin = ICmpBitRead(reader, 4) + 1;
    state->deltaMin = state->delta ? ICmpBitRead(reader, 4) + 1 : 0;

    while (state->out < state->outEnd) {
        if (!ICmpHuffReadTable(reader, state->delta ? CMP_LITLEN_DELTA : CMP_LITLEN_WINDOW, &state->litLen))
            return false;
        if (!ICmpHuffReadTable(reader, CMP_WINDOW_DIST_CODES, &state->windowDist))
            return false;
        if (state->delta && !ICmpHuffReadTable(reader, CMP_DELTA_DIST_CODES, &state->deltaDist))
            return false;
        IBakeTables(state);
        const unsigned totalCode = ICmpBitRead(reader, 4);
        // Every block must lie within the stream; checking here also bounds
        // the work a truncated or garbled stream can cause.
        if (ICmpBitOverrun(*reader))
            return false;
        if (!IDecodeSymbols(state, (totalCode + 1) * CMP_BLOCK_UNIT))
            return false;
        if (ICmpBitOverrun(*reader))
            return false;
    }
    return true;
}

} // namespace

bool ICmpCorrupt () {
    LogPrintA(2, "CmpDecompress(): corrupt data");
    return false;
}

void CmpCompress (void* outputData, unsigned* outputBytes, const void* sourceData, unsigned sourceBytes,
                  const void* oldSourceData, unsigned oldSourceBytes, unsigned flags) {
    ASSERT(!flags);
    ASSERT(outputBytes);
    ASSERT(outputData || !sourceBytes);
    ASSERT(sourceData || !sourceBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!IOverlaps(outputData, sourceBytes, sourceData, sourceBytes));
    ASSERT(!IOverlaps(outputData, sourceBytes, oldSourceData, oldSourceBytes));

    *outputBytes = sourceBytes;
    if (sourceBytes < MIN_COMPRESSIBLE) {
        if (sourceBytes)
            memcpy(outputData, sourceData, sourceBytes);
        return;
    }

    // Deltas only pay against a version of similar size.
    const bool delta = oldSourceData && 2 * (uint64_t)oldSourceBytes >= sourceBytes &&
                       2 * (uint64_t)sourceBytes >= oldSourceBytes;
    CmpBitWriter writer;
    ICmpBitWriterInit(&writer, outputData, sourceBytes);
    ICmpEncode(&writer, (const uint8_t*)sourceData, sourceBytes, delta ? (const uint8_t*)oldSourceData : nullptr,
               delta ? oldSourceBytes : 0);
    ICmpBitWriterFlush(&writer);

    // A result must be clearly shorter than its source, so that the stored
    // form (same size) cannot be mistaken for it.
    const uint64_t written = ICmpBitWriterBytes(writer);
    if (writer.m_overflow || written + 4 > sourceBytes) {
        memcpy(outputData, sourceData, sourceBytes);
        return;
    }
    *outputBytes = (unsigned)written;
}

bool CmpDecompress (void* outputData, unsigned outputBytes, const void* compressedData, unsigned compressedBytes,
                    const void* oldSourceData, unsigned oldSourceBytes) {
    ASSERT(outputData || !outputBytes);
    ASSERT(compressedData || !compressedBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!IOverlaps(outputData, outputBytes, compressedData, compressedBytes));
    ASSERT(!IOverlaps(outputData, outputBytes, oldSourceData, oldSourceBytes));

    // The size comes with the data, so a stream longer than its output is
    // corrupt data rather than a caller's mistake.
    if (compressedBytes > outputBytes)
        return ICmpCorrupt();
    if (compressedBytes == outputBytes) {
        if (outputBytes)
            memcpy(outputData, compressedData, outputBytes);
        return true;
    }

    // The decoder's tables are too large for a worker's stack.
    DecodeState* state = (DecodeState*)MEM_ALLOC(sizeof(DecodeState));
    ICmpBitReaderInit(&state->reader, compressedData, compressedBytes);
    state->outStart = (uint8_t*)outputData;
    state->out = state->outStart;
    state->outEnd = state->outStart + outputBytes;
    state->old = (const uint8_t*)oldSourceData;
    state->oldBytes = oldSourceBytes;
    state->predictShift = 0;
    state->lastDelta = 0;
    const bool decoded = IDecodeStream(state);
    MemFree(state);
    return decoded ? true : ICmpCorrupt();
}
