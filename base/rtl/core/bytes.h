// Byte order and bounded reading and writing.
//
// Every file and wire layout of the program is read and written byte by byte
// through these helpers, never by casting a structure over the bytes: loads
// and stores of little- and big-endian words, and reader and writer cursors
// over a caller's byte range.
//
// A cursor checks every access in 64-bit size arithmetic, so no count that
// comes from outside data can wrap a bound. The first access that does not
// fit marks the cursor failed: from then on reads give zeros and writes
// store nothing. A decoder can therefore read a whole record and test
// Failed() once, and nothing past the range is ever touched.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Loads and stores of fixed-width words; p needs no alignment.
constexpr uint16_t ByteLoadLe16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
constexpr uint32_t ByteLoadLe32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
constexpr uint64_t ByteLoadLe64(const uint8_t* p) {
    return ByteLoadLe32(p) | (uint64_t)ByteLoadLe32(p + 4) << 32;
}
constexpr uint16_t ByteLoadBe16(const uint8_t* p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}
constexpr uint32_t ByteLoadBe32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
constexpr uint64_t ByteLoadBe64(const uint8_t* p) {
    return (uint64_t)ByteLoadBe32(p) << 32 | ByteLoadBe32(p + 4);
}
constexpr float ByteLoadLeF32(const uint8_t* p) {
    return std::bit_cast<float>(ByteLoadLe32(p));
}

constexpr void ByteStoreLe16(uint8_t* p, uint16_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
}
constexpr void ByteStoreLe32(uint8_t* p, uint32_t value) {
    ByteStoreLe16(p, (uint16_t)value);
    ByteStoreLe16(p + 2, (uint16_t)(value >> 16));
}
constexpr void ByteStoreLe64(uint8_t* p, uint64_t value) {
    ByteStoreLe32(p, (uint32_t)value);
    ByteStoreLe32(p + 4, (uint32_t)(value >> 32));
}
constexpr void ByteStoreBe16(uint8_t* p, uint16_t value) {
    p[0] = (uint8_t)(value >> 8);
    p[1] = (uint8_t)value;
}
constexpr void ByteStoreBe32(uint8_t* p, uint32_t value) {
    ByteStoreBe16(p, (uint16_t)(value >> 16));
    ByteStoreBe16(p + 2, (uint16_t)value);
}
constexpr void ByteStoreBe64(uint8_t* p, uint64_t value) {
    ByteStoreBe32(p, (uint32_t)(value >> 32));
    ByteStoreBe32(p + 4, (uint32_t)value);
}
constexpr void ByteStoreLeF32(uint8_t* p, float value) {
    ByteStoreLe32(p, std::bit_cast<uint32_t>(value));
}

// A read cursor over bytes the caller keeps alive.
class CByteReader {
public:
    CByteReader() = default;
    CByteReader(const void* data, size_t bytes);

    bool Failed() const { return m_failed; }
    // Marks the cursor failed for a reason of the caller's (a bad field value),
    // so that one test at the end covers the record.
    void Fail() { m_failed = true; }

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    size_t Offset() const { return m_offset; }
    size_t Remaining() const { return m_size - m_offset; }
    bool AtEnd() const { return m_offset == m_size; }

    uint8_t ReadU8();
    uint16_t ReadLe16();
    uint32_t ReadLe32();
    uint64_t ReadLe64();
    uint16_t ReadBe16();
    uint32_t ReadBe32();
    uint64_t ReadBe64();
    float ReadLeF32();

    // Copies bytes out; dst must hold the count. On failure it is zero-filled.
    bool ReadBytes(void* dst, uint64_t bytes);
    // UTF-16 text stored as little-endian units; dst must hold the count of
    // units. On failure it is zero-filled. No terminator is read or added.
    bool ReadUtf16(char16_t dst[], uint64_t units);

    // The next bytes in place, or null (and failed) when they are not there.
    // A count of 0 gives the current position.
    const uint8_t* ReadSpan(uint64_t bytes);

    // A cursor over the next bytes; an empty, failed one when they are not there.
    CByteReader ReadSub(uint64_t bytes);

    bool Skip(uint64_t bytes);
    // Moves to an absolute offset; the end itself is a valid position.
    bool Seek(uint64_t offset);

private:
    const uint8_t* Take(uint64_t bytes);

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    bool m_failed = false;
};

// A write cursor over a fixed buffer the caller keeps alive.
class CByteWriter {
public:
    CByteWriter() = default;
    CByteWriter(void* data, size_t bytes);

    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    size_t Offset() const { return m_offset; }
    size_t Remaining() const { return m_size - m_offset; }

    void WriteU8(uint8_t value);
    void WriteLe16(uint16_t value);
    void WriteLe32(uint32_t value);
    void WriteLe64(uint64_t value);
    void WriteBe16(uint16_t value);
    void WriteBe32(uint32_t value);
    void WriteBe64(uint64_t value);
    void WriteLeF32(float value);
    void WriteBytes(const void* src, uint64_t bytes);
    // UTF-16 text as little-endian units, without a terminator.
    void WriteUtf16(const char16_t src[], uint64_t units);
    // Writes zeros.
    void WriteZeros(uint64_t bytes);

    // Room for the next bytes, to be filled by the caller, or null (and failed).
    uint8_t* WriteSpan(uint64_t bytes);

    // Moves to an absolute offset, to patch a field written earlier.
    bool Seek(uint64_t offset);

private:
    uint8_t* Take(uint64_t bytes);

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    bool m_failed = false;
};
