// Fixtures of file and wire bytes, built in the byte order the program reads
// them in.
#pragma once

#include <cstdint>
#include <vector>

// Little-endian words appended to a fixture.
void TestAppendLe16(std::vector<uint8_t>* bytes, uint16_t value);
void TestAppendLe32(std::vector<uint8_t>* bytes, uint32_t value);
