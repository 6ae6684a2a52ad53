// A request record as the fake game server's decoder lays it out, written
// field by field apart from the modules' own structures: every integer in a
// 32-bit word, strings and counted arrays at their declared maximum. The
// records CTestGameSession::TakeReceived gives are compared with these.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CTestRecord {
public:
    explicit CTestRecord(uint32_t id) { U32(id); }
    CTestRecord& U32(uint32_t value) {
        for (uint32_t i = 0; i < 4; ++i)
            m_bytes.push_back((uint8_t)(value >> (8 * i)));
        return *this;
    }
    CTestRecord& Float(float value) {
        uint32_t bits = 0;
        memcpy(&bits, &value, sizeof(bits));
        return U32(bits);
    }
    CTestRecord& Str(const std::u16string& text, uint32_t chars) {
        for (uint32_t i = 0; i < chars; ++i) {
            const char16_t unit = i < text.size() ? text[i] : 0;
            m_bytes.push_back((uint8_t)unit);
            m_bytes.push_back((uint8_t)(unit >> 8));
        }
        return *this;
    }
    CTestRecord& List(const std::vector<uint32_t>& values, uint32_t max) {
        U32((uint32_t)values.size());
        for (uint32_t i = 0; i < max; ++i)
            U32(i < values.size() ? values[i] : 0);
        return *this;
    }
    CTestRecord& ByteList(const std::vector<uint8_t>& values, uint32_t max) {
        U32((uint32_t)values.size());
        for (uint32_t i = 0; i < max; ++i)
            m_bytes.push_back(i < values.size() ? values[i] : 0);
        return *this;
    }
    operator std::vector<uint8_t>() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
