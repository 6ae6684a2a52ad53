// Compressor entry points and the stream decoder.

#include "base/compress/cmpapi.h"

#include "base/compress/cmpint.h"
#include "base/os/err.h"
#include "base/os/mem.h"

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
};

constexpr unsigned COPY_SLACK = 8;

// Copies a window match; the source may overlap the destination, which then
// repeats the last D + 1 bytes.
inline void ICopyWindow (uint8_t* out, const uint8_t* outEnd, uint32_t distance, unsigned length) {
    const uint8_t* from = out - distance - 1;
    if (distance >= 7 && (size_t)(outEnd - out) >= length + COPY_SLACK) {
        // Whole words, each from bytes already written; may write up to 7
        // bytes past the match, which later symbols overwrite.
        uint8_t* const end = out + length;
        do {
            memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < end);
        return;
    }
    if (!distance) {
        memset(out, out[-1], length);
        return;
    }
    for (unsigned i = 0; i < length; ++i)
        out[i] = from[i];
}

// Decodes up to symbols symbols of the current block.
bool IDecodeSymbols (DecodeState* state, unsigned symbols) {
    CmpBitReader reader = state->reader;
    uint8_t* out = state->out;
    uint8_t* const outStart = state->outStart;
    uint8_t* const outEnd = state->outEnd;
    const CmpHuffDecoder& litLen = state->litLen;

    bool ok = true;
    while (symbols && out < outEnd) {
        --symbols;
        ICmpBitRefill(&reader);
        const uint32_t entry = litLen.m_fast[reader.m_rackData >> (64 - CMP_FAST_BITS)];
        unsigned symbol;
        if (!(entry & CMP_ENTRY_LONG)) {
            ICmpBitConsume(&reader, entry >> CMP_ENTRY_SHIFT);
            symbol = entry & 0xFFFF;
        } else {
            const int decoded = ICmpHuffDecodeLong(litLen, &reader);
            if (decoded < 0) {
                ok = false;
                break;
            }
            symbol = (unsigned)decoded;
        }

        if (symbol < CMP_LITERALS) {
            *out++ = (uint8_t)symbol;
            continue;
        }

        const size_t room = (size_t)(outEnd - out);
        if (symbol < CMP_LITLEN_WINDOW) {
            const unsigned lengthCode = symbol - CMP_LITERALS;
            const unsigned length = state->windowMin + s_baseLength[lengthCode] +
                                    ICmpBitRead(&reader, s_extraBitsLength[lengthCode]);
            const int distCode = ICmpHuffDecode(state->windowDist, &reader);
            if (distCode < 0 || distCode >= (int)CMP_WINDOW_DIST_USED) {
                ok = false;
                break;
            }
            const uint32_t distance =
                ICmpMagnitudeBase((unsigned)distCode) + ICmpBitRead(&reader, s_extraBitsDistance[distCode]);
            if (distance >= (size_t)(out - outStart) || length > room) {
                ok = false;
                break;
            }
            ICopyWindow(out, outEnd, distance, length);
            out += length;
            continue;
        }

        // Delta match: the offset is relative to the predicted position in
        // the old data.
        const unsigned lengthCode = symbol - CMP_LITLEN_WINDOW;
        const unsigned length =
            state->deltaMin + s_baseLength[lengthCode] + ICmpBitRead(&reader, s_extraBitsLength[lengthCode]);
        const int distCode = ICmpHuffDecode(state->deltaDist, &reader);
        if (distCode < 0) {
            ok = false;
            break;
        }
        const int64_t magnitude = (int64_t)ICmpMagnitudeBase((unsigned)distCode / 2) +
                                  ICmpBitRead(&reader, s_extraBitsDistanceDelta[distCode]);
        const int64_t position = out - outStart;
        const int64_t predicted = position + state->predictShift;
        const int64_t source = predicted + ((distCode & 1) ? -magnitude : magnitude);
        if (source < 0 || (uint64_t)source + length > state->oldBytes || length > room) {
            ok = false;
            break;
        }
        memcpy(out, state->old + source, length);
        out += length;
        const int64_t jump = source - state->lastDelta;
        const int64_t next =
            (jump < 0 ? -jump : jump) <= (int64_t)(state->deltaMin + CMP_MAX_LENGTH_VALUE) ? source + length
                                                                                            : predicted + length;
        state->predictShift = next - (position + length);
        state->lastDelta = source;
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
    // TODO(log): LogPrintA(2, "CmpDecompress(): corrupt data") once the log exists.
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
