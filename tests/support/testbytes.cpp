#include "tests/support/testbytes.h"

#include "base/rtl/core/bytes.h"

void TestAppendLe16(std::vector<uint8_t>* bytes, uint16_t value) {
    bytes->resize(bytes->size() + 2);
    ByteStoreLe16(bytes->data() + bytes->size() - 2, value);
}

void TestAppendLe32(std::vector<uint8_t>* bytes, uint32_t value) {
    bytes->resize(bytes->size() + 4);
    ByteStoreLe32(bytes->data() + bytes->size() - 4, value);
}

std::vector<uint8_t> TestPackNibbles(std::initializer_list<uint8_t> nibbles) {
    std::vector<uint8_t> bytes((nibbles.size() + 1) / 2);
    size_t index = 0;
    for (const uint8_t nibble : nibbles) {
        bytes[index / 2] |= (uint8_t)((nibble & 0xF) << (index % 2 * 4));
        ++index;
    }
    return bytes;
}

std::string TestHex(const uint8_t* data, size_t bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

std::string TestHex(const std::vector<uint8_t>& bytes) {
    return TestHex(bytes.data(), bytes.size());
}

std::vector<uint8_t> TestFromHex(const std::string& hex) {
    std::string digits;
    for (const char c : hex)
        if (c != ' ' && c != '\n')
            digits += c;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back((uint8_t)std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}
