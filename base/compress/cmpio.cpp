// Bit packing of the compressed stream: 32-bit little-endian words, most
// significant bit first.

#include "base/compress/cmpint.h"

#include "base/os/core/err.h"

namespace {

// Turns bit fields into words and back. ICmpBitWrite gathers fields in m_accum and stores a word
// once 32 bits are complete; ICmpBitWriterFlush must come last, to store a partial word. The
// reader starts with an empty rack for ICmpBitRefill to fill, and reads zeros past its last whole
// word.
void ICmpBitWriteWord(CmpBitWriter* writer, uint32_t word) {
    // A word past the room is dropped: the caller sees a full output and
    // stores the source raw instead.
    if (writer->m_end - writer->m_cursor < 4) {
        writer->m_overflow = true;
        return;
    }
    ByteStoreLe32(writer->m_cursor, word);
    writer->m_cursor += 4;
}

} // namespace

void ICmpBitWriterInit(CmpBitWriter* writer, void* data, size_t roomBytes) {
    writer->m_start = (uint8_t*)data;
    writer->m_cursor = writer->m_start;
    writer->m_end = writer->m_start + (roomBytes & ~(size_t)3);
    writer->m_accum = 0;
    writer->m_freeBits = 32;
    writer->m_overflow = false;
}

void ICmpBitWrite(CmpBitWriter* writer, uint32_t value, unsigned bitCount) {
    ASSERT(bitCount < 32);
    ASSERT(!(value >> bitCount));
    if (!bitCount)
        return;
    if (bitCount < writer->m_freeBits) {
        writer->m_freeBits -= bitCount;
        writer->m_accum |= value << writer->m_freeBits;
        return;
    }
    // With 5 bits free, the 8-bit value 10110111 gives spill 3: 10110 completes the word, 111 goes
    // to the top of the next, and 29 bits stay free.
    const unsigned spill = bitCount - writer->m_freeBits;
    ICmpBitWriteWord(writer, writer->m_accum | (value >> spill));
    writer->m_freeBits = 32 - spill;
    // At spill 0 m_freeBits is 32, and shifting a 32-bit value by that much is undefined.
    writer->m_accum = spill ? value << writer->m_freeBits : 0;
}

void ICmpBitWriterFlush(CmpBitWriter* writer) {
    if (writer->m_freeBits == 32)
        return;
    ICmpBitWriteWord(writer, writer->m_accum);
    writer->m_accum = 0;
    writer->m_freeBits = 32;
}

// Counts stored words only: pending bits are missing until the flush.
size_t ICmpBitWriterBytes(const CmpBitWriter& writer) {
    return (size_t)(writer.m_cursor - writer.m_start);
}

void ICmpBitReaderInit(CmpBitReader* reader, const void* data, size_t bytes) {
    reader->m_data = (const uint8_t*)data;
    reader->m_stop = bytes & ~(size_t)3;
    reader->m_next = 0;
    reader->m_rack = 0;
    reader->m_bits = 0;
}

uint64_t ICmpBitTailWindow(const uint8_t* data, uint64_t next, uint64_t stop) {
    // The offsets are whole words: one word at most is left.
    return next < stop ? (uint64_t)ByteLoadLe32(data + next) << 32 : 0;
}

uint32_t ICmpBitPeekAt(const CmpBitReader& reader, uint64_t position) {
    // Position 40 gives offset 4 and a shift of 8: the low 24 bits of the second word, then the
    // top 8 of the third.
    const uint64_t offset = position / 32 * 4;
    auto word = [&](uint64_t at) -> uint64_t {
        return at < reader.m_stop ? ByteLoadLe32(reader.m_data + at) : 0;
    };
    return (uint32_t)((word(offset) << 32 | word(offset + 4)) << (position % 32) >> 32);
}

void ICmpBitSkip(CmpBitReader* reader, uint64_t bitCount) {
    while (bitCount) {
        ICmpBitRefill(reader);
        // A refill promises no more than 32 valid bits.
        const unsigned step = bitCount < 32 ? (unsigned)bitCount : 32;
        ICmpBitConsume(reader, step);
        bitCount -= step;
    }
}
