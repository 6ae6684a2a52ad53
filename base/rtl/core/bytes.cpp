/*
 * Implements a reading and a writing cursor over a byte range that the caller owns. The sized
 * reads and writes all go through the cursor's Take, which checks the count, moves the offset and
 * hands back the address to load from or store to. The offset therefore never passes the size,
 * which is what keeps the subtraction in Remaining() from wrapping. Failure is sticky: no method
 * here clears it, and Seek refuses a failed cursor too.
 */
#include "base/rtl/core/bytes.h"

#include "base/rtl/core/memprim.h"

// A null range is only valid when it is empty.
CByteReader::CByteReader(const void* data, size_t bytes)
    : m_data((const uint8_t*)data), m_size(data ? bytes : 0), m_failed(!data && bytes) {}

// A failed take leaves the offset where it was. With 3 bytes left, a 4-byte take consumes nothing,
// yet a 1-byte take after it fails as well, because the mark is tested first.
const uint8_t* CByteReader::Take(uint64_t bytes) {
    // Remaining() never exceeds size_t, so this compare decides in 64 bits
    // whatever count the data claimed.
    if (m_failed || bytes > (uint64_t)Remaining()) {
        m_failed = true;
        return nullptr;
    }
    const uint8_t* p = m_data + m_offset;
    m_offset += (size_t)bytes;
    return p;
}

// A zero may be real data or the answer of a failed read; only Failed() tells them apart. The same
// holds for the other fixed-width reads.
uint8_t CByteReader::ReadU8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

uint16_t CByteReader::ReadLe16() {
    const uint8_t* p = Take(2);
    return p ? ByteLoadLe16(p) : 0;
}

uint32_t CByteReader::ReadLe32() {
    const uint8_t* p = Take(4);
    return p ? ByteLoadLe32(p) : 0;
}

uint64_t CByteReader::ReadLe64() {
    const uint8_t* p = Take(8);
    return p ? ByteLoadLe64(p) : 0;
}

uint16_t CByteReader::ReadBe16() {
    const uint8_t* p = Take(2);
    return p ? ByteLoadBe16(p) : 0;
}

uint32_t CByteReader::ReadBe32() {
    const uint8_t* p = Take(4);
    return p ? ByteLoadBe32(p) : 0;
}

uint64_t CByteReader::ReadBe64() {
    const uint8_t* p = Take(8);
    return p ? ByteLoadBe64(p) : 0;
}

// The four bytes become the float's bit pattern unchanged, so a stored NaN or infinity comes
// through without marking the cursor failed.
float CByteReader::ReadLeF32() {
    const uint8_t* p = Take(4);
    return p ? ByteLoadLeF32(p) : 0.0f;
}

bool CByteReader::ReadBytes(void* dst, uint64_t bytes) {
    const uint8_t* p = Take(bytes);
    if (!p) {
        // The destination holds the count (the caller's contract), so the
        // caller never sees stale bytes after a short read.
        MemZero(dst, (size_t)bytes);
        return false;
    }
    MemCopy(dst, p, (size_t)bytes);
    return true;
}

bool CByteReader::ReadUtf16(char16_t dst[], uint64_t units) {
    // A count whose bytes pass 64 bits asks for more than any range holds,
    // and more than any destination holds: it fails with nothing touched.
    if (units > UINT64_MAX / 2) {
        m_failed = true;
        return false;
    }
    const uint8_t* p = Take(units * 2);
    if (!p) {
        MemZero(dst, (size_t)units * sizeof(char16_t));
        return false;
    }
    for (size_t i = 0; i < (size_t)units; ++i)
        dst[i] = (char16_t)ByteLoadLe16(p + 2 * i);
    return true;
}

const uint8_t* CByteReader::ReadSpan(uint64_t bytes) {
    return Take(bytes);
}

// On success the parent moves past the whole block at once, however much of it the new cursor
// reads. A later failure in the new cursor does not reach the parent, so each needs its own test.
CByteReader CByteReader::ReadSub(uint64_t bytes) {
    const uint8_t* p = Take(bytes);
    if (!p) {
        CByteReader failed;
        failed.Fail();
        return failed;
    }
    return CByteReader(p, (size_t)bytes);
}

bool CByteReader::Skip(uint64_t bytes) {
    return Take(bytes) != nullptr;
}

bool CByteReader::Seek(uint64_t offset) {
    if (m_failed || offset > (uint64_t)m_size) {
        m_failed = true;
        return false;
    }
    m_offset = (size_t)offset;
    return true;
}

CByteWriter::CByteWriter(void* data, size_t bytes)
    : m_data((uint8_t*)data), m_size(data ? bytes : 0), m_failed(!data && bytes) {}

uint8_t* CByteWriter::Take(uint64_t bytes) {
    if (m_failed || bytes > (uint64_t)Remaining()) {
        m_failed = true;
        return nullptr;
    }
    uint8_t* p = m_data + m_offset;
    m_offset += (size_t)bytes;
    return p;
}

void CByteWriter::WriteU8(uint8_t value) {
    if (uint8_t* p = Take(1))
        p[0] = value;
}

void CByteWriter::WriteLe16(uint16_t value) {
    if (uint8_t* p = Take(2))
        ByteStoreLe16(p, value);
}

void CByteWriter::WriteLe32(uint32_t value) {
    if (uint8_t* p = Take(4))
        ByteStoreLe32(p, value);
}

void CByteWriter::WriteLe64(uint64_t value) {
    if (uint8_t* p = Take(8))
        ByteStoreLe64(p, value);
}

void CByteWriter::WriteBe16(uint16_t value) {
    if (uint8_t* p = Take(2))
        ByteStoreBe16(p, value);
}

void CByteWriter::WriteBe32(uint32_t value) {
    if (uint8_t* p = Take(4))
        ByteStoreBe32(p, value);
}

void CByteWriter::WriteBe64(uint64_t value) {
    if (uint8_t* p = Take(8))
        ByteStoreBe64(p, value);
}

void CByteWriter::WriteLeF32(float value) {
    if (uint8_t* p = Take(4))
        ByteStoreLeF32(p, value);
}

void CByteWriter::WriteBytes(const void* src, uint64_t bytes) {
    if (uint8_t* p = Take(bytes))
        MemCopy(p, src, (size_t)bytes);
}

void CByteWriter::WriteUtf16(const char16_t src[], uint64_t units) {
    // A count too large to double is passed on as UINT64_MAX, more than a buffer has left, so Take
    // marks the cursor failed.
    uint8_t* const p = Take(units <= UINT64_MAX / 2 ? units * 2 : UINT64_MAX);
    if (!p)
        return;
    for (size_t i = 0; i < (size_t)units; ++i)
        ByteStoreLe16(p + 2 * i, (uint16_t)src[i]);
}

void CByteWriter::WriteZeros(uint64_t bytes) {
    if (uint8_t* p = Take(bytes))
        MemZero(p, (size_t)bytes);
}

// The span counts as written at once; its bytes keep their old content until the caller fills
// them.
uint8_t* CByteWriter::WriteSpan(uint64_t bytes) {
    return Take(bytes);
}

// Offset() follows the move. After 14 bytes, Seek(0) and a 4-byte patch leave it at 4, so save the
// end offset first and seek back before appending.
bool CByteWriter::Seek(uint64_t offset) {
    if (m_failed || offset > (uint64_t)m_size) {
        m_failed = true;
        return false;
    }
    m_offset = (size_t)offset;
    return true;
}
