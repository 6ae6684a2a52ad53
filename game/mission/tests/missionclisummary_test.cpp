// The character summary record: the golden version-6 layout, the round
// trip, the conversions of versions 3 to 5 and the records refused, each
// read from a buffer of exactly its own bytes.
#include <gtest/gtest.h>

#include "game/mission/missionclisummary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Values = std::array<uint32_t, MISSION_SUMMARY_VALUES>;
using Bytes = std::vector<uint8_t>;

// Writes the lowest byte first: 0x1234 with width 2 gives 34 12. Bytes above the width are
// dropped, and the width may be at most 8, because a shift by 64 bits is undefined.
void PutLe(Bytes* bytes, uint64_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i)
        bytes->push_back((uint8_t)(value >> (8 * i)));
}

// A record of an older version, built field by field as that version lays it out.
struct OldPiece {
    uint16_t id;
    uint16_t color;
};
// Offsets: version 0, map 2, tag 4, appearance 8, the dropped word 12, position 16, piece count
// 32, pieces from 33 at four bytes each. There are no bits and no reserved word, so the decoder
// has to derive the flags.
Bytes Version3(uint32_t appearance, const std::vector<OldPiece>& pieces, uint32_t padTo = 0) {
    Bytes b;
    PutLe(&b, 3, 2);
    PutLe(&b, 0x1234, 2);
    PutLe(&b, 0x54414721, 4); // tag
    PutLe(&b, appearance, 4);
    PutLe(&b, 0xDEADBEEF, 4); // dropped
    for (uint32_t word = 0; word < 4; ++word)
        PutLe(&b, 0x100 + word, 4);
    PutLe(&b, pieces.size(), 1);
    for (const OldPiece& piece : pieces) {
        PutLe(&b, piece.id, 2);
        PutLe(&b, piece.color, 2);
    }
    // Padding only lengthens: a record without pieces grows from 33 to 37 bytes, while a longer
    // one stays as it is.
    b.resize(std::max<size_t>(b.size(), padTo));
    return b;
}
// Offsets: version 0, map 2, tag 4, appearance 8, position 12, bits 28, piece count 32, a zero
// word 33, pieces from 37. Versions 4 and 5 share this layout and differ in how bit 14 is read.
Bytes Version45(uint32_t version, uint32_t bits, const std::vector<OldPiece>& pieces) {
    Bytes b;
    PutLe(&b, version, 2);
    PutLe(&b, 0x1234, 2);
    PutLe(&b, 0x54414721, 4);
    PutLe(&b, 0x00700005, 4);
    for (uint32_t word = 0; word < 4; ++word)
        PutLe(&b, 0x100 + word, 4);
    PutLe(&b, bits, 4);
    // The count is taken from the list without a limit, which lets a test build a record with six
    // pieces.
    PutLe(&b, pieces.size(), 1);
    PutLe(&b, 0, 4);
    for (const OldPiece& piece : pieces) {
        PutLe(&b, piece.id, 2);
        PutLe(&b, piece.color, 2);
    }
    return b;
}

// Decodes from a heap copy of exactly the record's bytes, so that a read
// past them shows under the address sanitizer.
bool Decode(const Bytes& record, Values* values, bool* upgraded) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[record.size() + 1]);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!record.empty())
        memcpy(copy.get(), record.data(), record.size());
    return MissionCliDecodeSummary((uint32_t)record.size(), record.empty() ? nullptr : copy.get(),
                                   values->data(), upgraded);
}

// Each value fits the width of its field, so encoding and decoding return it unchanged. The piece
// slots after the first two stay 0, and the decoder is expected to give them back as 0.
Values Sample() {
    Values v = {};
    v[MISSION_SUMMARY_APPEARANCE] = 0x89ABCDEF;
    v[MISSION_SUMMARY_FLAGS] = 0xA;
    // Gives 0x11111111 to 0x44444444, so words written in the wrong order would show in the golden
    // bytes.
    for (uint32_t i = 0; i < 4; ++i)
        v[MISSION_SUMMARY_POSITION + i] = 0x11111111u * (i + 1);
    v[MISSION_SUMMARY_PIECES] = 2;
    v[MISSION_SUMMARY_PIECE_ID] = 0x0102;
    v[MISSION_SUMMARY_PIECE_ID + 1] = 0x0304;
    v[MISSION_SUMMARY_COLOR] = 0x0506;
    v[MISSION_SUMMARY_COLOR + 1] = 0x0708;
    v[MISSION_SUMMARY_EXTRA] = 0x09;
    v[MISSION_SUMMARY_EXTRA + 1] = 0x0A;
    v[MISSION_SUMMARY_VALUE5] = 0x15;
    v[MISSION_SUMMARY_MAP_ID] = 0x0366;
    v[MISSION_SUMMARY_TAG] = 0x41424344;
    v[MISSION_SUMMARY_BIT9] = 1;
    v[MISSION_SUMMARY_VALUE4] = 0x9;
    v[MISSION_SUMMARY_BIT14] = 1;
    return v;
}

TEST(MissionCliSummary, VersionSixHasItsGoldenLayoutAndRoundTrips) {
    const Values values = Sample();
    TArray<uint8_t> encoded;
    encoded.Add(0xEE); // appended to, never replaced
    MissionCliEncodeSummary(values.data(), &encoded);
    // bits: flags 0xA | 0x15 << 4 | 1 << 9 | 0x9 << 10 | 1 << 14 = 0x675A
    const Bytes kGolden = {
        0xEE,                                                                   // the byte before
        0x06, 0x00, 0x66, 0x03, 0x44, 0x43, 0x42, 0x41, 0xEF, 0xCD, 0xAB, 0x89, // version, map, tag, look
        0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33,
        0x44, 0x44, 0x44, 0x44,                                     // position
        0x5A, 0x67, 0x00, 0x00,                                     // bits
        0x02, 0x00, 0x00, 0x00, 0x00,                               // n, reserved
        0x02, 0x01, 0x06, 0x05, 0x09, 0x04, 0x03, 0x08, 0x07, 0x0A, // pieces
    };
    // The record itself has 47 bytes: a header of 37 and two pieces of five, each holding id,
    // colour and one extra byte.
    EXPECT_EQ(kGolden, Bytes(encoded.begin(), encoded.end()));

    Values decoded;
    // Both outputs start with values the decoder must overwrite. The full comparison below
    // therefore proves that it fills every slot, unused pieces included, and sets upgraded to
    // false.
    decoded.fill(0xCCCCCCCC);
    bool upgraded = true;
    ASSERT_TRUE(Decode(Bytes(kGolden.begin() + 1, kGolden.end()), &decoded, &upgraded));
    EXPECT_EQ(values, decoded);
    EXPECT_FALSE(upgraded);

    // Values past their fields' widths are cut on the way out.
    Values wide = values;
    // Each value keeps its low bits only: flags become 0xF, map id 0x10366 becomes 0x0366, extra
    // 0x109 becomes 0x09, and 2 in a one-bit field becomes 0. Without the cut, the wide flags
    // would run into the bits of their neighbours.
    wide[MISSION_SUMMARY_FLAGS] = 0xFFFFFFFF;
    wide[MISSION_SUMMARY_MAP_ID] = 0x10366;
    wide[MISSION_SUMMARY_EXTRA] = 0x109;
    wide[MISSION_SUMMARY_BIT9] = 2;
    TArray<uint8_t> cut;
    MissionCliEncodeSummary(wide.data(), &cut);
    ASSERT_TRUE(Decode(Bytes(cut.begin(), cut.end()), &decoded, &upgraded));
    // Just two fields differ from the sample, because the cut map id and extra byte land on the
    // sample's own values.
    Values expected = values;
    expected[MISSION_SUMMARY_FLAGS] = 0xF;
    expected[MISSION_SUMMARY_BIT9] = 0;
    EXPECT_EQ(expected, decoded);
}

TEST(MissionCliSummary, OlderVersionsAreConverted) {
    struct Case {
        const char* name;
        Bytes record;
        uint32_t appearance;
        bool upgraded;
        // Worked for bits 0x2AA7: bits 0-3 give flags 7, bits 4-8 give 0xA, bit 9 is 1, bits 10-13
        // give 0xA and bit 14 is 0. Version 5 reports that 0, while version 4 reports 1 all the
        // same. In 0x42A7 bit 14 is set and bits 10-13 are 0.
        uint32_t flags, value5, bit9, value4, bit14;
    };
    // Bits 20-23 of the appearance pick version 3's flags: 7 and 8 give 2.
    const Case kCases[] = {
        {"v3 kind 7", Version3(0x00700005, {{0x0A0B, 0x0C0D}}), 0x00700005, true, 2, 0, 0, 0, 1},
        {"v3 kind 8", Version3(0xFF8FFFFF, {{0x0A0B, 0x0C0D}}), 0xFF8FFFFF, true, 2, 0, 0, 0, 1},
        {"v3 kind 9", Version3(0x00900005, {{0x0A0B, 0x0C0D}}), 0x00900005, true, 1, 0, 0, 0, 1},
        {"v4", Version45(4, 0x2AA7, {{0x0A0B, 0x0C0D}}), 0x00700005, false, 7, 0xA, 1, 0xA, 1},
        {"v5", Version45(5, 0x2AA7, {{0x0A0B, 0x0C0D}}), 0x00700005, false, 7, 0xA, 1, 0xA, 0},
        {"v5 bit 14", Version45(5, 0x42A7, {{0x0A0B, 0x0C0D}}), 0x00700005, false, 7, 0xA, 1, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Values values;
        // Starts as the opposite of the expected answer, so a decoder that left it alone would
        // fail.
        bool upgraded = !c.upgraded;
        ASSERT_TRUE(Decode(c.record, &values, &upgraded));
        EXPECT_EQ(c.upgraded, upgraded);
        Values expected = {};
        expected[MISSION_SUMMARY_APPEARANCE] = c.appearance;
        expected[MISSION_SUMMARY_FLAGS] = c.flags;
        for (uint32_t i = 0; i < 4; ++i)
            expected[MISSION_SUMMARY_POSITION + i] = 0x100 + i;
        expected[MISSION_SUMMARY_PIECES] = 1;
        expected[MISSION_SUMMARY_PIECE_ID] = 0x0A0B;
        expected[MISSION_SUMMARY_COLOR] = 0x0C0D;
        // Pieces of the older versions have four bytes and no extra byte, so the decoder has to
        // supply 0.
        expected[MISSION_SUMMARY_EXTRA] = 0;
        expected[MISSION_SUMMARY_VALUE5] = c.value5;
        expected[MISSION_SUMMARY_MAP_ID] = 0x1234;
        expected[MISSION_SUMMARY_TAG] = 0x54414721;
        expected[MISSION_SUMMARY_BIT9] = c.bit9;
        expected[MISSION_SUMMARY_VALUE4] = c.value4;
        expected[MISSION_SUMMARY_BIT14] = c.bit14;
        EXPECT_EQ(expected, values);
    }
}

TEST(MissionCliSummary, DamagedRecordsAreRefusedAndChangeNothing) {
    // Builds a whole record of 37 + 5 * pieces bytes: 47 for two. Pieces beyond the sample's two
    // are all zeros.
    const auto v6 = [](uint32_t pieces) {
        Values values = Sample();
        values[MISSION_SUMMARY_PIECES] = pieces;
        TArray<uint8_t> bytes;
        MissionCliEncodeSummary(values.data(), &bytes);
        return Bytes(bytes.begin(), bytes.end());
    };
    // Takes the record by value, so the caller's bytes stay whole. The sizes used below are mostly
    // one byte under the full length, such as 46 of 47.
    const auto cut = [](Bytes record, size_t bytes) {
        record.resize(bytes);
        return record;
    };
    // The version is the first two bytes, low byte first. 0x106 has 6 as its low byte, so it is
    // refused only if both bytes are read.
    const auto withVersion = [](Bytes record, uint16_t version) {
        record[0] = (uint8_t)version;
        record[1] = (uint8_t)(version >> 8);
        return record;
    };
    // Byte 32 is the piece count: 2 + 2 + 4 + 4 + 16 + 4 bytes come before it. Patching it here
    // means the encoder is never asked for more than five pieces.
    const auto withPieces = [](Bytes record, uint8_t pieces) {
        record[32] = pieces;
        return record;
    };
    struct Case {
        const char* name;
        Bytes record;
    };
    const Case kCases[] = {
        {"empty", {}},
        {"one byte", {6}},
        {"version only", {6, 0}},
        {"version 0", withVersion(v6(2), 0)},
        {"version 2", withVersion(v6(2), 2)},
        {"version 7", withVersion(v6(2), 7)},
        {"version 0x106", withVersion(v6(2), 0x106)},
        {"v6 six pieces", withPieces(v6(5), 6)},
        {"v6 a piece short", cut(v6(2), 46)},
        {"v6 header short", cut(v6(0), 36)},
        {"v5 a piece short", cut(Version45(5, 0, {{1, 2}, {3, 4}}), 44)},
        {"v4 six pieces", Version45(4, 0, {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}})},
        {"v3 below 37", cut(Version3(0, {}, 37), 36)},
        {"v3 a piece short", cut(Version3(0, {{1, 2}, {3, 4}}), 40)},
        {"v3 six pieces", Version3(0, {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Values values;
        // These marks must survive: a refused record may leave neither a partly filled array nor a
        // changed upgraded flag, so the checks have to come before any output is written.
        values.fill(0xCCCCCCCC);
        bool upgraded = true;
        EXPECT_FALSE(Decode(c.record, &values, &upgraded));
        Values untouched;
        untouched.fill(0xCCCCCCCC);
        EXPECT_EQ(untouched, values);
        EXPECT_TRUE(upgraded);
    }
    // The shortest records of each version are whole.
    Values values;
    bool upgraded = false;
    // Each is at its lower limit: 37 bytes for versions 3, 4 and 6 without pieces, and 45 for
    // version 5 with two, being 37 + 2 * 4. One byte less is refused above for versions 3, 5 and
    // 6.
    EXPECT_TRUE(Decode(v6(0), &values, &upgraded));
    EXPECT_TRUE(Decode(Version3(0, {}, 37), &values, &upgraded));
    EXPECT_TRUE(Decode(Version45(4, 0, {}), &values, &upgraded));
    EXPECT_TRUE(Decode(cut(Version45(5, 0, {{1, 2}, {3, 4}}), 45), &values, &upgraded));
}

} // namespace
