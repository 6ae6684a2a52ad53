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
