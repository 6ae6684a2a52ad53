#include "tests/support/testbytes.h"

#include "base/rtl/bytes.h"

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
