// Bit streams: values of 0 to 32 bits packed into bytes, least significant
// bit first, for compact encodings.
//
// A writer appends every completed byte to a byte array it does not own; the
// last partial byte goes out, zero-padded above, on Flush. A reader takes bits
// from a memory range in the same order. Reading past the end is no error of
// the program: it sets the reader's error flag and the missing bits read as 0.
// Readers and writers are plain values owned by their users.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>

class CBitReader {
public:
    void Init(const void* data, size_t bytes);
    void InitArray(const TArray<uint8_t>& array) { Init(array.Data(), array.Count()); }

    // The next bitCount (0 to 32) bits as an unsigned value.
    uint32_t Read(unsigned bitCount);

    // No bit pending and no byte left.
    bool IsDone() const { return !m_rackBitCount && m_bytes.AtEnd(); }
    // Set once a read ran past the end; stays set until the next Init.
    bool HasError() const { return m_error; }
    size_t GetBytesRead() const { return m_bytes.Offset(); }

private:
    bool m_error = false;
    unsigned m_rackBitCount = 0;
    uint64_t m_rackData = 0; // the next bit to read is bit 0
    CByteReader m_bytes;
};

class CBitWriter {
public:
    void Init(TArray<uint8_t>* targetArray);

    // Appends the low bitCount (0 to 32) bits of value; value must have no
    // bit above them.
    void Write(unsigned bitCount, uint32_t value);

    // Appends the pending bits, if any, as one last byte.
    void Flush();

private:
    unsigned m_rackBitCount = 0;
    uint64_t m_rackData = 0;
    TArray<uint8_t>* m_targetArray = nullptr;
};
