// Fixtures of file and wire bytes, built in the byte order the program reads
// them in.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// A record's bytes as they stand in memory: a module's message structure
// as the wire carries it, since its layout is the wire's.
template <class T>
std::vector<uint8_t> TestRecordBytes(const T& record) {
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}
// The same appended to a fixture.
template <class T>
void TestAppendRecord(std::vector<uint8_t>* bytes, const T& record) {
    const std::vector<uint8_t> more = TestRecordBytes(record);
    bytes->insert(bytes->end(), more.begin(), more.end());
}

// Little-endian words appended to a fixture.
void TestAppendLe16(std::vector<uint8_t>* bytes, uint16_t value);
void TestAppendLe32(std::vector<uint8_t>* bytes, uint32_t value);
// 4-bit units packed two to a byte, the low nibble first (glyph records);
// an odd count leaves the last byte's high nibble 0.
std::vector<uint8_t> TestPackNibbles(std::initializer_list<uint8_t> nibbles);
// Bytes as lower-case hexadecimal digits, and back (digest and key vectors;
// spaces and line breaks between the digits' pairs are skipped).
std::string TestHex(const uint8_t* data, size_t bytes);
std::string TestHex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> TestFromHex(const std::string& hex);
