// Compressor entry points and the stream decoder.

#include "base/compress/cmpapi.h"

#include "base/compress/cmpint.h"
#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

namespace {

// The shortest stream that can gain: a header word, the tables and a
// symbol take two words, and a result must be 4 bytes shorter than its source.
constexpr unsigned MIN_COMPRESSIBLE = 12;

bool IOverlaps(const void* a, uint64_t aBytes, const void* b, uint64_t bBytes) {
    if (!aBytes || !bBytes)
        return false;
    const uintptr_t aStart = (uintptr_t)a;
    const uintptr_t bStart = (uintptr_t)b;
    return aStart < bStart + bBytes && bStart < aStart + aBytes;
}

// What a decoded code means, ready to use: the byte of a literal, the length
// before its extra bits of a match, the base of a window distance; with the
// count of extra bits and the kind of symbol in the caller's flags of the
// entry.
constexpr unsigned ENTRY_EXTRA_SHIFT = 6;
constexpr uint32_t ENTRY_EXTRA = 31;        // after the shift
constexpr uint32_t ENTRY_WINDOW = 1u << 11; // a window match's length
constexpr uint32_t ENTRY_DELTA = 2u << 11;  // a delta match's length
constexpr uint32_t ENTRY_KIND = 3u << 11;
constexpr uint32_t ENTRY_INVALID = 1u << 13; // window distance codes 30 and 31
static_assert(((ENTRY_EXTRA << ENTRY_EXTRA_SHIFT | ENTRY_KIND | ENTRY_INVALID) & ~CMP_ENTRY_USER) == 0);

constexpr uint32_t IMatchValue(unsigned base, unsigned extraBits, uint32_t kind) {
    return base << CMP_ENTRY_VALUE_SHIFT | extraBits << ENTRY_EXTRA_SHIFT | kind;
}

struct WindowDistValues {
    uint32_t value[CMP_WINDOW_DIST_CODES];
};

constexpr WindowDistValues IMakeWindowDistValues() {
    WindowDistValues values{};
    for (unsigned code = 0; code < CMP_WINDOW_DIST_CODES; ++code) {
        // Codes 30 and 31 reach beyond the window.
        values.value[code] = code < CMP_WINDOW_DIST_USED
                                 ? IMatchValue(ICmpMagnitudeBase(code), s_extraBitsDistance[code], 0)
                                 : ENTRY_INVALID;
    }
    return values;
}

constexpr WindowDistValues s_windowDistValues = IMakeWindowDistValues();

struct LitLenValues {
    uint32_t value[CMP_LITLEN_DELTA];
};

// The match lengths depend on the minimums of the stream's header.
constexpr LitLenValues IMakeLitLenValues(unsigned windowMin, unsigned deltaMin) {
    LitLenValues values{};
    for (unsigned symbol = 0; symbol < CMP_LITERALS; ++symbol)
        values.value[symbol] = symbol << CMP_ENTRY_VALUE_SHIFT;
    for (unsigned code = 0; code < CMP_LENGTH_CODES; ++code) {
        const unsigned extraBits = s_extraBitsLength[code];
        values.value[CMP_LITERALS + code] =
            IMatchValue(windowMin + s_baseLength[code], extraBits, ENTRY_WINDOW);
        values.value[CMP_LITLEN_WINDOW + code] =
            IMatchValue(deltaMin + s_baseLength[code], extraBits, ENTRY_DELTA);
    }
    return values;
}

// Those of the minimums the encoder writes.
constexpr LitLenValues s_litLenValues = IMakeLitLenValues(CMP_WINDOW_MIN_LENGTH, CMP_DELTA_MIN_LENGTH);

struct DecodeState {
    CmpBitReader reader;
    uint8_t* outStart;
    uint8_t* out;
    uint8_t* outEnd;
    const uint8_t* old;
    uint64_t oldBytes;
    bool delta;
    unsigned deltaMin;
    int64_t predictShift;           // P = output position + predictShift
    int64_t lastDelta;              // H
    LitLenValues otherLitLenValues; // for other minimums
    CmpHuffDecoder litLen;
    CmpHuffDecoder windowDist;
    CmpHuffDecoder deltaDist;
};

// The value of an entry plus its extra bits, which must be at hand.
inline uint32_t ITakeValue(CmpBitReader* reader, uint32_t entry) {
    return (entry >> CMP_ENTRY_VALUE_SHIFT) + ICmpBitTake(reader, (entry >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA);
}

constexpr unsigned COPY_SLACK = 16;

// Copies a window match; the source may overlap the destination, which then
// repeats the last D + 1 bytes. With slack, whole words are copied and up to
// 15 bytes past the match are written, which later symbols overwrite.
inline void ICopyWindow(uint8_t* out, uint32_t distance, unsigned length, bool slack) {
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
inline bool IDeltaCopy(DecodeState* state, unsigned distCode, uint32_t extra, unsigned length, uint8_t* out) {
    const int64_t magnitude = (int64_t)ICmpMagnitudeBase(distCode / 2) + extra;
    const int64_t position = out - state->outStart;
    const int64_t predicted = position + state->predictShift;
    const int64_t source = predicted + ((distCode & 1) ? -magnitude : magnitude);
    if (source < 0 || (uint64_t)source + length > state->oldBytes || length > (size_t)(state->outEnd - out))
        return false;
    memcpy(out, state->old + source, length);
    const int64_t jump = source - state->lastDelta;
    const bool near = (jump < 0 ? -jump : jump) <= (int64_t)(state->deltaMin + CMP_MAX_LENGTH_VALUE);
    const int64_t next = near ? source + length : predicted + length;
    state->predictShift = next - (position + length);
    state->lastDelta = source;
    return true;
}

// A window distance code longer than the lookup: decoded from fresh bits,
// with the bits for its extra bits at hand afterwards.
uint32_t ITakeWindowDistLong(const CmpHuffDecoder& decoder, CmpBitReader* reader) {
    ICmpBitRefill(reader);
    const uint32_t entry = ICmpHuffDecodeLong(decoder, reader->m_rack);
    ICmpHuffConsume(reader, entry);
    ICmpBitRefill(reader);
    return entry;
}

// A delta match after its length: its offset, checked against the old data.
bool IDecodeDelta(DecodeState* state, CmpBitReader* reader, unsigned length, uint8_t* out) {
    ICmpBitRefill(reader);
    const uint32_t code = ICmpHuffTake(state->deltaDist, reader);
    if (code & CMP_ENTRY_LONG)
        return false;
    const unsigned distCode = code >> CMP_ENTRY_VALUE_SHIFT;
    ICmpBitRefill(reader);
    const uint32_t extra = ICmpBitTake(reader, s_extraBitsDistanceDelta[distCode]);
    return IDeltaCopy(state, distCode, extra, length, out);
}

// Decodes up to symbols symbols of the current block. Each symbol checks its
// own reads and copy where it happens: the stream reads as zeros past its
// end (the caller tells the overrun afterwards), and a match copies whole
// words while it has room for them. So one loop runs to the output's last
// byte, and a small output is decoded at full speed.
//
// Bits: a refill leaves at least 32. A literal or length code takes up to 31
// (a longer one than the lookup is decoded with all 32); then, after a
// refill, up to 5 extra bits, a window distance code of up to
// CMP_LOOKUP_BITS and up to 13 extra bits, or a longer code between refills
// of its own.
bool IDecodeSymbols(DecodeState* state, uint32_t symbols) {
    CmpBitReader reader = state->reader;
    uint8_t* out = state->out;
    uint8_t* const outStart = state->outStart;
    uint8_t* const outEnd = state->outEnd;
    const CmpHuffDecoder& litLen = state->litLen;
    const CmpHuffDecoder& windowDist = state->windowDist;
    const uint32_t* const litLookup = litLen.m_lookup;
    const unsigned litShift = litLen.m_shift;
    bool ok = true;

    // A literal takes one symbol and one byte, so that the end of the block
    // or output stays at the same byte while literals come; a match moves it.
    uint64_t symbolEnd = (uintptr_t)out + symbols;
    uint8_t* stop = symbolEnd < (uintptr_t)outEnd ? (uint8_t*)symbolEnd : outEnd;
    while (out < stop) {
        ICmpBitRefill(&reader);
        uint32_t entry = litLookup[reader.m_rack >> litShift];
        if (!(entry & (ENTRY_KIND | CMP_ENTRY_LONG))) {
            // Codes from the lookup take at most CMP_LOOKUP_BITS each: three
            // fit into the bits of a refill. A longer code waits for one.
            ICmpHuffConsume(&reader, entry);
            *out++ = (uint8_t)(entry >> CMP_ENTRY_VALUE_SHIFT);
            if (out == stop)
                break;
            entry = litLookup[reader.m_rack >> litShift];
            if (!(entry & (ENTRY_KIND | CMP_ENTRY_LONG))) {
                ICmpHuffConsume(&reader, entry);
                *out++ = (uint8_t)(entry >> CMP_ENTRY_VALUE_SHIFT);
                if (out == stop)
                    break;
                entry = litLookup[reader.m_rack >> litShift];
                if (!(entry & (ENTRY_KIND | CMP_ENTRY_LONG))) {
                    ICmpHuffConsume(&reader, entry);
                    *out++ = (uint8_t)(entry >> CMP_ENTRY_VALUE_SHIFT);
                    continue;
                }
            }
            if (entry & CMP_ENTRY_LONG)
                continue;
        } else if (entry & CMP_ENTRY_LONG) {
            entry = ICmpHuffDecodeLong(litLen, reader.m_rack);
            if (entry & CMP_ENTRY_LONG) {
                ok = false;
                break;
            }
            if (!(entry & ENTRY_KIND)) {
                ICmpHuffConsume(&reader, entry);
                *out++ = (uint8_t)(entry >> CMP_ENTRY_VALUE_SHIFT);
                continue;
            }
        }
        ICmpHuffConsume(&reader, entry);

        ICmpBitRefill(&reader);
        const unsigned length = ITakeValue(&reader, entry);
        symbolEnd += length - 1;
        stop = symbolEnd < (uintptr_t)outEnd ? (uint8_t*)symbolEnd : outEnd;
        if (entry & ENTRY_DELTA) {
            ok = IDecodeDelta(state, &reader, length, out);
            if (!ok)
                break;
            out += length;
            continue;
        }

        uint32_t dist = windowDist.m_lookup[reader.m_rack >> windowDist.m_shift];
        if (dist & CMP_ENTRY_LONG)
            dist = ITakeWindowDistLong(windowDist, &reader);
        else
            ICmpHuffConsume(&reader, dist);
        if (dist & (CMP_ENTRY_LONG | ENTRY_INVALID)) {
            ok = false;
            break;
        }
        const uint32_t distance = ITakeValue(&reader, dist);
        const size_t room = (size_t)(outEnd - out);
        if (distance >= (size_t)(out - outStart) || length > room) {
            ok = false;
            break;
        }
        ICopyWindow(out, distance, length, room >= length + COPY_SLACK);
        out += length;
    }

    state->reader = reader;
    state->out = out;
    return ok;
}

bool IDecodeStream(DecodeState* state) {
    CmpBitReader* reader = &state->reader;
    const unsigned method = ICmpBitRead(reader, 4);
    if (method != CMP_METHOD_WINDOW && method != CMP_METHOD_DELTA)
        return false;
    state->delta = method == CMP_METHOD_DELTA;
    const unsigned windowMin = ICmpBitRead(reader, 4) + 1;
    state->deltaMin = state->delta ? ICmpBitRead(reader, 4) + 1 : 0;
    if (windowMin != CMP_WINDOW_MIN_LENGTH || (state->delta && state->deltaMin != CMP_DELTA_MIN_LENGTH)) {
        state->otherLitLenValues = IMakeLitLenValues(windowMin, state->deltaMin);
        state->litLen.m_values = state->otherLitLenValues.value;
    }

    while (state->out < state->outEnd) {
        if (!ICmpHuffReadTable(reader, state->delta ? CMP_LITLEN_DELTA : CMP_LITLEN_WINDOW, &state->litLen))
            return false;
        if (!ICmpHuffReadTable(reader, CMP_WINDOW_DIST_CODES, &state->windowDist))
            return false;
        if (state->delta && !ICmpHuffReadTable(reader, CMP_DELTA_DIST_CODES, &state->deltaDist))
            return false;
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

bool ICmpCorrupt() {
    LogPrintA(2, "CmpDecompress(): corrupt data");
    return false;
}

void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData, unsigned sourceBytes,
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
    ICmpEncode(&writer, (const uint8_t*)sourceData, sourceBytes,
               delta ? (const uint8_t*)oldSourceData : nullptr, delta ? oldSourceBytes : 0);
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

bool CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData,
                   unsigned compressedBytes, const void* oldSourceData, unsigned oldSourceBytes) {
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

    // Some 16 KiB of tables, on the stack: a heap block per call cost more
    // than decoding a small file.
    DecodeState state;
    ICmpBitReaderInit(&state.reader, compressedData, compressedBytes);
    state.outStart = (uint8_t*)outputData;
    state.out = state.outStart;
    state.outEnd = state.outStart + outputBytes;
    state.old = (const uint8_t*)oldSourceData;
    state.oldBytes = oldSourceBytes;
    state.predictShift = 0;
    state.lastDelta = 0;
    state.litLen.m_values = s_litLenValues.value;
    state.windowDist.m_values = s_windowDistValues.value;
    const bool decoded = IDecodeStream(&state);
    return decoded ? true : ICmpCorrupt();
}
