/*
 * Checks that CBitWriter and CBitReader agree on one layout, with each field placed above the bits
 * already written. The writer gets its target array from Init and needs a Flush to store a last
 * partial byte; the reader then takes the same widths in the same order, as the stream holds no
 * lengths. Reading too far sets a flag, while a bad write or width asserts.
 */
#include <gtest/gtest.h>

#include "base/services/bitstream.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.begin(), array.end());
}

} // namespace

TEST(BitStream, PacksLowBitsFirstAndReadsBack) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    writer.Write(3, 5);
    writer.Write(7, 100);
    writer.Flush();
    // 5 | 100 << 3 is 0x325, ten bits in all, so the second byte holds the top two and six zero
    // bits.
    EXPECT_EQ((std::vector<uint8_t>{0x25, 0x03}), Bytes(bytes));

    CBitReader reader;
    reader.InitArray(bytes);
    EXPECT_EQ(5u, reader.Read(3));
    EXPECT_EQ(100u, reader.Read(7));
    // The six filler bits of the last byte are still pending.
    EXPECT_FALSE(reader.IsDone());
    EXPECT_EQ(2u, reader.GetBytesRead());
    EXPECT_EQ(0u, reader.Read(6));
    EXPECT_TRUE(reader.IsDone());
    EXPECT_FALSE(reader.HasError());
}

TEST(BitStream, WideAndMixedFieldsRoundTrip) {
    struct Field {
        unsigned bits;
        uint32_t value;
    };
    // The single bit puts later fields off byte boundaries, so the next 32-bit field spreads over
    // five bytes. The widths add up to 168 bits, or 21 bytes.
    static const Field kFields[] = {
        {32, 0xFFFFFFFF}, {1, 1},    {0, 0}, {32, 0x80000001}, {13, 0x1ABC},
        {31, 0x7FFFFFFF}, {8, 0x5A}, {2, 2}, {32, 0},          {17, 0x10001},
    };
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    unsigned totalBits = 0;
    for (const Field& f : kFields) {
        writer.Write(f.bits, f.value);
        totalBits += f.bits;
    }
    writer.Flush();
    writer.Flush(); // nothing pending: no second byte
    EXPECT_EQ((totalBits + 7) / 8, bytes.Count());

    CBitReader reader;
    reader.Init(bytes.Data(), bytes.Count());
    for (const Field& f : kFields)
        EXPECT_EQ(f.value, reader.Read(f.bits)) << f.bits;
    EXPECT_FALSE(reader.HasError());
}

TEST(BitStream, ReadingPastTheEndSetsTheErrorFlag) {
    const uint8_t one = 0xFF;
    CBitReader reader;
    reader.Init(&one, 1);
    // The missing high bits read as 0.
    EXPECT_EQ(0xFFu, reader.Read(16));
    EXPECT_TRUE(reader.HasError());
    EXPECT_TRUE(reader.IsDone());
    EXPECT_EQ(0u, reader.Read(1));
    EXPECT_TRUE(reader.HasError());

    // A read of 0 bits at the end is no error; Init clears the flag.
    reader.Init(&one, 1);
    EXPECT_EQ(0xFFu, reader.Read(8));
    EXPECT_EQ(0u, reader.Read(0));
    EXPECT_FALSE(reader.HasError());
    reader.Init(nullptr, 0);
    EXPECT_TRUE(reader.IsDone());
    EXPECT_EQ(0u, reader.Read(3));
    EXPECT_TRUE(reader.HasError());
}

TEST(BitStreamDeathTest, RefusesBadWrites) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    EXPECT_DEATH(writer.Write(1, 1), "Assertion: m_targetArray");
    writer.Init(&bytes);
    // 16 needs five bits, so a four-bit write refuses it instead of cutting it.
    EXPECT_DEATH(writer.Write(4, 16), "Assertion: !\\(value & ~MathBitMaskCreate\\(bitCount\\)\\)");
    EXPECT_DEATH(writer.Write(33, 0), "Assertion: count <= 8 \\* sizeof\\(unsigned\\)");
    CBitReader reader;
    reader.Init(nullptr, 0);
    EXPECT_DEATH(reader.Read(33), "Assertion: bitCount <= 32");
}
