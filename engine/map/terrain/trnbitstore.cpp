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
