/*
 * Checks fixed-order loads and stores against known byte patterns, then the bounds-checked reader
 * and writer that move a cursor over a caller's buffer. The cursor tests share one contract: an
 * operation that does not fit changes neither the position nor the buffer, and leaves the object
 * failed. Expected bytes are spelled out one by one, so a wrong byte order or a partial write
 * shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/bytes.h"

#include <cstdint>
#include <cstring>

TEST(Bytes, LoadsAndStoresBothOrders) {
    const uint8_t data[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(0x2301u, ByteLoadLe16(data));
    EXPECT_EQ(0x67452301u, ByteLoadLe32(data));
    EXPECT_EQ(0xEFCDAB8967452301ull, ByteLoadLe64(data));
    EXPECT_EQ(0x0123u, ByteLoadBe16(data));
    EXPECT_EQ(0x01234567u, ByteLoadBe32(data));
    EXPECT_EQ(0x0123456789ABCDEFull, ByteLoadBe64(data));

    uint8_t out[8] = {};
    ByteStoreLe64(out, 0xEFCDAB8967452301ull);
    EXPECT_EQ(0, memcmp(out, data, 8));
    ByteStoreBe64(out, 0x0123456789ABCDEFull);
    EXPECT_EQ(0, memcmp(out, data, 8));
    ByteStoreLe16(out, 0xBEEF);
    ByteStoreBe16(out + 2, 0xBEEF);
    EXPECT_EQ(0xEF, out[0]);
    EXPECT_EQ(0xBE, out[1]);
    EXPECT_EQ(0xBE, out[2]);
    EXPECT_EQ(0xEF, out[3]);

    // The float travels as its bit pattern, not as a converted number: -1.5 is sign 1, exponent
    // 127 and fraction one half, which gives 0xBFC00000.
    ByteStoreLeF32(out, -1.5f);
    EXPECT_EQ(0xBFC00000u, ByteLoadLe32(out));
    EXPECT_EQ(-1.5f, ByteLoadLeF32(out));
}

TEST(Bytes, ReaderWalksARecordAndFailsPastTheEnd) {
    const uint8_t data[] = {0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
    CByteReader reader(data, sizeof(data));
    EXPECT_EQ(0x7F, reader.ReadU8());
    // From here the reads are unaligned: two bytes at offset 1, then four at offset 3. Together
    // with the first byte that consumes 7 of 9.
    EXPECT_EQ(0x1234, reader.ReadLe16());
    EXPECT_EQ(0x12345678u, reader.ReadLe32());
    EXPECT_EQ(2u, reader.Remaining());
    EXPECT_FALSE(reader.Failed());

    // Four bytes do not fit in the two left: zero, failed, position kept.
    EXPECT_EQ(0u, reader.ReadLe32());
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(7u, reader.Offset());
    // Failure is sticky even for reads that would fit.
    EXPECT_EQ(0, reader.ReadU8());
    EXPECT_EQ(nullptr, reader.ReadSpan(0));
}

TEST(Bytes, ReaderCountsFromDataCannotWrap) {
    const uint8_t data[16] = {};
    struct Case {
        uint64_t skipFirst;
        uint64_t count;
        bool fits;
    };
    // Each row skips twice from a fresh reader. In {1, 0xFFFFFFFF} the sum would wrap to 0 in 32
    // bits, so the bound must be checked in 64. In {16, 0} an empty skip at the very end still
    // succeeds.
    static const Case kCases[] = {
        {0, 16, true},
        {0, 17, false},
        {8, 8, true},
        {8, 0xFFFFFFFFFFFFFFF9ull, false}, // offset + count wraps to 1 in 64 bits
        {1, 0xFFFFFFFFull, false},
        {16, 0, true},
    };
    for (const Case& c : kCases) {
        CByteReader reader(data, sizeof(data));
        ASSERT_TRUE(reader.Skip(c.skipFirst));
        EXPECT_EQ(c.fits, reader.Skip(c.count)) << c.skipFirst << " + " << c.count;
        EXPECT_EQ(!c.fits, reader.Failed());
    }
}

TEST(Bytes, ReaderSpansSubReadersAndSeeks) {
    const uint8_t data[] = {1, 2, 3, 4, 5, 6};
    CByteReader reader(data, sizeof(data));
    const uint8_t* span = reader.ReadSpan(2);
    // The span points into the caller's data, not at a copy, so it is usable only as long as that
    // buffer lives.
    ASSERT_EQ(data, span);

    // Covers bytes 3, 4 and 5 and moves the parent past them to offset 5, however much of the
    // sub-reader is then used.
    CByteReader sub = reader.ReadSub(3);
    EXPECT_EQ(3u, sub.Size());
    EXPECT_EQ(0x0403u, sub.ReadLe16());
    EXPECT_EQ(0u, sub.ReadLe16()) << "a sub-reader stops at its own end";
    EXPECT_TRUE(sub.Failed());
    // A sub-reader's failure stays its own; code that parses through one has to check it
    // separately from the parent.
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(5u, reader.Offset());

    // Only one byte is left, so asking for two fails both sides: the parent, and the returned
    // reader, which comes back empty and already failed.
    CByteReader tooLong = reader.ReadSub(2);
    EXPECT_TRUE(tooLong.Failed());
    EXPECT_EQ(0u, tooLong.Size());
    EXPECT_TRUE(reader.Failed());

    CByteReader again(data, sizeof(data));
    // The end itself is a valid position: 6 of 6 is accepted, 7 is not.
    EXPECT_TRUE(again.Seek(6));
    EXPECT_TRUE(again.AtEnd());
    EXPECT_TRUE(again.Seek(1));
    EXPECT_EQ(2, again.ReadU8());
    EXPECT_FALSE(again.Seek(7));
    EXPECT_TRUE(again.Failed());

    // The nines make leftover contents visible. A failed read clears the whole destination instead
    // of copying the three bytes it has.
    uint8_t copy[4] = {9, 9, 9, 9};
    CByteReader shortRead(data, 3);
    EXPECT_FALSE(shortRead.ReadBytes(copy, 4));
    EXPECT_EQ(0, copy[0] | copy[1] | copy[2] | copy[3]) << "no stale bytes after a short read";

    // A null pointer is accepted with size 0 as an empty, unfailed reader; with a nonzero size the
    // reader starts out failed.
    CByteReader empty(nullptr, 0);
    EXPECT_FALSE(empty.Failed());
    EXPECT_TRUE(empty.AtEnd());
    CByteReader bad(nullptr, 4);
    EXPECT_TRUE(bad.Failed());
}

TEST(Bytes, WriterFillsPatchesAndStopsAtItsEnd) {
    uint8_t buffer[10];
    // The fill marks untouched bytes, so the final comparison also proves that bytes 8 and 9 were
    // never written.
    memset(buffer, 0xEE, sizeof(buffer));
    CByteWriter writer(buffer, sizeof(buffer));
    writer.WriteLe32(0); // patched below
    writer.WriteBe16(0x0102);
    writer.WriteU8(3);
    writer.WriteZeros(1);
    ASSERT_TRUE(writer.Seek(0));
    writer.WriteLe32(0xCAFEF00D);
    // Returns to where writing had stopped, 4 + 2 + 1 + 1 = 8, since the patch left the cursor at
    // 4.
    ASSERT_TRUE(writer.Seek(8));
    EXPECT_FALSE(writer.Failed());

    writer.WriteLe32(7); // two bytes left
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(8u, writer.Offset());
    const uint8_t expected[10] = {0x0D, 0xF0, 0xFE, 0xCA, 0x01, 0x02, 3, 0, 0xEE, 0xEE};
    EXPECT_EQ(0, memcmp(expected, buffer, sizeof(buffer))) << "nothing written past the failure";

    CByteWriter spans(buffer, 4);
    uint8_t* room = spans.WriteSpan(4);
    EXPECT_EQ(buffer, room);
    EXPECT_EQ(nullptr, spans.WriteSpan(1));
    EXPECT_TRUE(spans.Failed());
}

TEST(Bytes, Utf16UnitsTravelLittleEndian) {
    const char16_t text[] = u"A\u20AC\U0001F600"; // one, two and four bytes in UTF-8
    // Four units take eight bytes; the ninth is a spare that is too small for another unit.
    uint8_t buffer[9];
    memset(buffer, 0xEE, sizeof(buffer));
    CByteWriter writer(buffer, sizeof(buffer));
    writer.WriteUtf16(text, 4);
    EXPECT_FALSE(writer.Failed());
    const uint8_t expected[8] = {0x41, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(0, memcmp(expected, buffer, sizeof(expected)));
    writer.WriteUtf16(text, 1); // one byte left
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(0xEE, buffer[8]);

    CByteReader reader(buffer, sizeof(buffer));
    char16_t units[4] = {};
    EXPECT_TRUE(reader.ReadUtf16(units, 4));
    // The size of units, eight bytes, keeps the terminator of text out of the comparison.
    EXPECT_EQ(0, memcmp(text, units, sizeof(units)));
    char16_t more[1] = {u'x'};
    EXPECT_FALSE(reader.ReadUtf16(more, 1));
    EXPECT_EQ(u'\0', more[0]);

    // A count from the data whose byte size wraps 64 bits (to 2) fails.
    CByteReader wraps(buffer, sizeof(buffer));
    char16_t one[1] = {u'x'};
    EXPECT_FALSE(wraps.ReadUtf16(one, 0x8000000000000001ull));
    EXPECT_TRUE(wraps.Failed());
    EXPECT_EQ(0u, wraps.Offset());
    // Exactly as large as the wrapped size of 2, so a check made after the multiplication would
    // let this write through.
    uint8_t small[2];
    CByteWriter wrapsToo(small, sizeof(small));
    wrapsToo.WriteUtf16(text, 0x8000000000000001ull);
    EXPECT_TRUE(wrapsToo.Failed());
}
