// The window holds up to 64 bits, refilled a byte at a time after every
// read, so a peek sees the next 8 bits without touching the bytes.

#include "engine/map/terrain/trnbitstore.h"

#include "base/os/core/err.h"

CTrnBitReader::CTrnBitReader(CByteReader bytes) : m_bytes(bytes) {
    Refill();
}

void CTrnBitReader::Refill() {
    while (m_real <= 56 && !m_bytes.AtEnd()) {
        m_window |= (uint64_t)m_bytes.ReadU8() << (56 - m_real);
        m_real += 8;
    }
}

uint32_t CTrnBitReader::Read(uint32_t bits) {
    ASSERT(bits >= 1 && bits <= 31);
    const uint32_t value = (uint32_t)(m_window >> (64 - bits));
    m_window <<= bits;
    m_real = bits < m_real ? m_real - bits : 0;
    m_bitsRead += bits;
    Refill();
    return value;
}

void CTrnBitReader::Align() {
    const uint32_t rest = (uint32_t)((8 - m_bitsRead % 8) % 8);
    if (rest && !Exhausted())
        Read(rest);
}

void CTrnBitWriter::Put(uint8_t byte) {
    if (m_written < m_size)
        m_start[m_written] = byte;
    ++m_written;
}

void CTrnBitWriter::Write(uint32_t value, uint32_t bitCount) {
    ASSERTMSG(bitCount >= 1 && bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    ASSERTMSG(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    // At most 7 bits wait in the buffer, so 31 more fit in 64.
    uint64_t bits = (uint64_t)m_buffer << bitCount | value;
    uint32_t count = m_bits + bitCount;
    for (; count >= 8; count -= 8)
        Put((uint8_t)(bits >> (count - 8)));
    m_bits = count;
    m_buffer = (uint32_t)(bits & ((1u << count) - 1));
}

void CTrnBitWriter::Flush() {
    if (m_bits)
        Put((uint8_t)(m_buffer << (8 - m_bits)));
    m_buffer = 0;
    m_bits = 0;
}
