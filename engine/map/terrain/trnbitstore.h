// The terrain's bit reader: the height stream, the bit-packed tile lists and
// the shadow runs are all read most significant bit first, bytes in
// ascending order.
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
