// The terrain's bit reader and writer: the height stream, the bit-packed
// tile lists and the shadow bitmaps are all read and written most
// significant bit first, bytes in ascending order.
//
// The reader draws its bytes through a bounded byte cursor, so no count in
// the data can take it past its range: bits past the end read as 0, and the
// reader says when no real bit is left. Its owner checks that before each
// record it trusts, which is what ends a stream cut short.
#pragma once

#include "base/rtl/core/bytes.h"

#include <cstdint>

class CTrnBitReader {
public:
    explicit CTrnBitReader(CByteReader bytes);

    // A value of 1 to 31 bits, its first bit read the most significant.
    uint32_t Read(uint32_t bits);
    // The next 8 bits without consuming them.
    uint32_t Peek8() const { return (uint32_t)(m_window >> 56); }
    // Skips the unread bits of the current byte; nothing at a byte boundary
    // or once exhausted.
    void Align();

    // No unread bit of the range remains.
    bool Exhausted() const { return m_real == 0; }
    // The bits read so far rounded up to whole bytes; reads past the end
    // count too, so an owner clamps this to its range.
    uint64_t BytesConsumed() const { return (m_bitsRead + 7) / 8; }

private:
    void Refill();

    CByteReader m_bytes;
    uint64_t m_window = 0; // the next bits at the top, zeros below the real ones
    uint32_t m_real = 0;   // real bits in the window
    uint64_t m_bitsRead = 0;
};

// Writes into a fixed byte range through a 32-bit buffer; bytes that would
// fall at or past the range's end are dropped, so no run can write past it.
class CTrnBitWriter {
public:
    CTrnBitWriter(uint8_t* start, uint64_t bytes) : m_start(start), m_size(bytes) {}

    // A value of 1 to 31 bits that fits its width, first bit the most
    // significant.
    void Write(uint32_t value, uint32_t bitCount);
    // Writes the buffered bits, a partial last byte padded with zeros.
    void Flush();

    // Bytes written so far, the dropped ones counted.
    uint64_t BytesWritten() const { return m_written; }

private:
    void Put(uint8_t byte);

    uint8_t* m_start;
    uint64_t m_size;
    uint64_t m_written = 0;
    uint32_t m_buffer = 0; // the low m_bits bits are pending
    uint32_t m_bits = 0;
};
