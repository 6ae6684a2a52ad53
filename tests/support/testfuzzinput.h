// A fuzz target's input read front to back as the values it drives an
// object with. Past its end every value is 0, so a short input still runs
// to the end of its script instead of stopping where the bytes ran out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CTestFuzzInput {
public:
    CTestFuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Little-endian, as the bytes come.
    uint32_t Word() {
        uint32_t value = 0;
        for (uint32_t k = 0; k < 4; ++k)
            value |= (uint32_t)Byte() << (8 * k);
        return value;
    }
    // Any bits: NaN and infinities included.
    float Float() {
        const uint32_t bits = Word();
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    bool AtEnd() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};
