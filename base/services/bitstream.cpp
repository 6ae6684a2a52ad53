/*
 * Packs and unpacks bit fields through a 64-bit rack: new bits enter above the ones waiting and
 * leave from bit 0. Whole bytes move as soon as they are needed or complete, so fewer than 8 bits
 * wait between calls.
 */
#include "base/services/bitstream.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

void CBitReader::Init(const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    m_error = false;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_bytes = CByteReader(data, bytes);
}

uint32_t CBitReader::Read(unsigned bitCount) {
    ASSERT(bitCount <= 32);
    if (!bitCount)
        return 0;
    if (!m_rackBitCount && m_bytes.AtEnd()) {
        m_error = true;
        return 0;
    }

    // At most 7 bits wait between reads, so 39 bits fit the rack.
    while (m_rackBitCount < bitCount && !m_bytes.AtEnd()) {
        // Widened before the shift: with 4 bits waiting, Read(32) places bytes at 4, 12, 20 and
        // 28, and the last crosses bit 31.
        m_rackData |= (uint64_t)m_bytes.ReadU8() << m_rackBitCount;
        m_rackBitCount += 8;
    }
    const uint32_t value = (uint32_t)(m_rackData & MathBitMaskCreate(bitCount));
    if (m_rackBitCount < bitCount) {
        // The data ended: the missing high bits read as 0.
        m_error = true;
        m_rackData = 0;
        m_rackBitCount = 0;
        return value;
    }
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return value;
}

void CBitWriter::Init(TArray<uint8_t>* targetArray) {
    m_targetArray = targetArray;
    m_rackBitCount = 0;
    m_rackData = 0;
}

void CBitWriter::Write(unsigned bitCount, uint32_t value) {
    ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
    m_rackData |= (uint64_t)value << m_rackBitCount;
    m_rackBitCount += bitCount;
    // Write(3, 5) and then Write(7, 1) make 0x0D with 10 bits: one byte goes out and 2 bits wait.
    while (m_rackBitCount >= 8) {
        m_targetArray->Add((uint8_t)m_rackData);
        m_rackData >>= 8;
        m_rackBitCount -= 8;
    }
}

void CBitWriter::Flush() {
    ASSERT(m_rackBitCount < 8);
    if (!m_rackBitCount)
        return;
    ASSERT(m_targetArray);
    // The bits above the pending ones are 0, which is the padding.
    m_targetArray->Add((uint8_t)m_rackData);
    m_rackData = 0;
    m_rackBitCount = 0;
}
