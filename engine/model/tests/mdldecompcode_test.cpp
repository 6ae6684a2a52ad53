// The stored form's small codes on hand-written bytes: both variable-length
// codes with every line they fail with, packed vectors, texture-coordinate
// runs, and the failure line's checksum.

#include <gtest/gtest.h>

#include "engine/model/mdldecomp.h"
#include "engine/model/mdldecompint.h"

#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Feeds short hand-written byte strings to the small decoders of the stored model form and
// compares values, consumed bytes, reader state and log lines with literal expectations. The tests
// run from tables of cases, and a row's title names it when an expectation fails. The
// variable-length and run decoders read through a CByteReader, whose failed state has to agree
// with the returned result. Both variable-length tests make a new CTestLogCapture per case, so the
// lines of one case do not reach the next. Texture coordinates take two stages: runs of integer
// parts are read and checked first, then joined with 16-bit fractions.
struct SignedCase {
    const char* title;
    std::vector<uint8_t> code;
    uint16_t previous;
    bool ok;
    uint16_t value;
    size_t used;
    const char* line; // the failure line, or null
};

TEST(MdlDecompCodeTest, SignedDeltaCodes) {
    // The first byte holds six bits of magnitude, bit 6 as a minus sign and bit 7 as the mark of
    // another byte; the second byte adds bits 6 to 12 and the third bits 13 to 15. So 0xC5, 0x01
    // is minus (5 + 64), and 1000 becomes 931. A third byte of 8 would set bit 16, which a word
    // cannot hold, and is refused.
    const SignedCase kCases[] = {
        {"minus one from 0 wraps", {0x41}, 0, true, 65535, 1, nullptr},
        {"plus one", {0x01}, 0, true, 1, 1, nullptr},
        {"a second byte carries bit 6", {0x80, 0x01}, 0, true, 64, 2, nullptr},
        {"the largest two-byte magnitude", {0xBF, 0x7F}, 0, true, 0x1FFF, 2, nullptr},
        {"three bytes, top bits 7", {0x80, 0x80, 0x07}, 0, true, 0xE000, 3, nullptr},
        {"subtracted from a previous word", {0xC5, 0x01}, 1000, true, 1000 - 69, 2, nullptr},
        {"added past the top wraps", {0x02}, 65535, true, 1, 1, nullptr},
        {"bytes after the code stay", {0x03, 0x99}, 10, true, 13, 1, nullptr},
        {"no byte", {}, 0, false, 0, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(0)"},
        {"no second byte", {0x80}, 0, false, 0, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(1)"},
        {"no third byte", {0x80, 0x80}, 0, false, 0, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(2)"},
        {"a third byte of 8",
         {0x80, 0x80, 0x08},
         0,
         false,
         0,
         0,
         "ExpandSignedDeltaVLEToWord() parse error lvl(3)"},
    };
    for (const SignedCase& c : kCases) {
        CTestLogCapture log;
        CByteReader reader(c.code.data(), c.code.size());
        // The preset is compared only after a success, so what a failed call leaves in the word is
        // not fixed by this test.
        uint16_t value = 0x5A5A;
        EXPECT_EQ(c.ok, ExpandSignedDeltaVLEToWord(&reader, &value, c.previous)) << c.title;
        EXPECT_EQ(!c.ok, reader.Failed()) << c.title;
        const std::vector<std::string> lines = log.TakeTexts();
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.title;
            // The offset shows that the decoder stops at its own last byte: 0x03 leaves the 0x99
            // behind it for the next read.
            EXPECT_EQ(c.used, reader.Offset()) << c.title;
            EXPECT_TRUE(lines.empty()) << c.title;
        } else {
            // Exactly one line is expected for a failure, and c.line must not be null here, since
            // a std::string is built from it.
            EXPECT_EQ(std::vector<std::string>{c.line}, lines) << c.title;
        }
    }
}

// lines holds what a case logs, in order, and is also empty for the one failing case that logs
// nothing. values needs count entries when ok is true.
struct UnsignedCase {
    const char* title;
    std::vector<uint8_t> code;
    uint32_t count;
    bool ok;
    std::vector<uint32_t> values;
    std::vector<std::string> lines;
};

TEST(MdlDecompCodeTest, UnsignedDeltaDeltaCodes) {
    // Levels 0 to 3 stand for a missing second to fifth byte, 4 for a fifth byte that is too
    // large, and 5 follows the decomp error line when a value would fall. 0x45, 0x0A turns the
    // step into 5 - 10, which would take the value from 5 back to 0. The correction 4294967286 is
    // -10 modulo 2^32 and has the same effect.
    const std::string parse = "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl";
    // Here bit 6 means plus and its absence minus, the reverse of the signed code. Each code
    // corrects the step, and the step is then added to the running value: 0x45 makes step and
    // value 5, 0x02 lowers the step to 3 for 8, and 0x03 lowers it to 0 for 8 again. Five bytes
    // hold 6 + 7 + 7 + 7 + 5 bits, so a fifth byte above 31 does not fit.
    const UnsignedCase kCases[] = {
        {"a constant step", {0x45, 0x00, 0x00}, 3, true, {5, 10, 15}, {}},
        {"a correction of +0", {0x45, 0x40}, 2, true, {5, 10}, {}},
        {"a step that slows", {0x45, 0x02, 0x03}, 3, true, {5, 8, 8}, {}},
        {"no values", {}, 0, true, {}, {}},
        {"two bytes", {0xC0, 0x01}, 1, true, {64}, {}},
        {"bits 13-19", {0xC0, 0x80, 0x01}, 1, true, {1u << 13}, {}},
        {"bits 20-26", {0xC0, 0x80, 0x80, 0x01}, 1, true, {1u << 20}, {}},
        {"five bytes, the top bits", {0xC0, 0x80, 0x80, 0x80, 0x1F}, 1, true, {31u << 27}, {}},
        {"falling below the last value",
         {0x45, 0x0A},
         2,
         false,
         {},
         {"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 0 5 0 10", parse + "(5)"}},
        {"a step that wraps the word",
         {0x45, 0xF6, 0xFF, 0xFF, 0xFF, 0x1F},
         2,
         false,
         {},
         {"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 0 5 0 4294967286", parse + "(5)"}},
        {"no second byte", {0x80}, 1, false, {}, {parse + "(0)"}},
        {"no third byte", {0x80, 0x80}, 1, false, {}, {parse + "(1)"}},
        {"no fourth byte", {0x80, 0x80, 0x80}, 1, false, {}, {parse + "(2)"}},
        {"no fifth byte", {0x80, 0x80, 0x80, 0x80}, 1, false, {}, {parse + "(3)"}},
        {"a fifth byte of 32", {0x80, 0x80, 0x80, 0x80, 0x20}, 1, false, {}, {parse + "(4)"}},
        {"a value missing: no line", {0x45}, 2, false, {}, {}},
    };
    for (const UnsignedCase& c : kCases) {
        CTestLogCapture log;
        CByteReader reader(c.code.data(), c.code.size());
        // One word more than asked for keeps a marker behind the output, which shows a write past
        // the end, and the vector is not empty even when count is 0.
        std::vector<uint32_t> values(c.count + 1, 0xDEADBEEF);
        uint32_t* cursor = values.data();
        EXPECT_EQ(c.ok, ExpandUnsignedDeltaDeltaVLEToDword(&cursor, &reader, c.count)) << c.title;
        EXPECT_EQ(!c.ok, reader.Failed()) << c.title;
        EXPECT_EQ(c.lines, log.TakeTexts()) << c.title;
        if (c.ok) {
            EXPECT_EQ(values.data() + c.count, cursor) << c.title;
            EXPECT_EQ(c.values, std::vector<uint32_t>(values.begin(), values.begin() + c.count)) << c.title;
            EXPECT_EQ(0xDEADBEEF, values[c.count]) << c.title;
            EXPECT_TRUE(reader.AtEnd()) << c.title;
        } else {
            // A failure leaves the caller's cursor where it was, even when an earlier value had
            // already been decoded, as with 0x45, 0x0A.
            EXPECT_EQ(values.data(), cursor) << c.title;
        }
    }
}

TEST(MdlDecompCodeTest, PackedVectors) {
    struct Case {
        uint16_t a, b;
        float x, y, z;
        float tolerance;
    };
    // The first word spans -1 to 1 for x, the low 15 bits of the second do the same for y, and its
    // bit 15 is the sign of z. No code is an exact 0: 0x7FFF gives 2 * 32767 / 65535 - 1, about
    // -0.000015, hence the tolerances. They are wider at the rim, where z is the root of a tiny
    // difference.
    const Case kCases[] = {
        // Outside the unit disc: on its rim.
        {0x0000, 0x0000, -1.0f, -1.0f, 0.0f, 0.0f}, {0xFFFF, 0x7FFF, 1.0f, 1.0f, 0.0f, 0.0f},
        {0x7FFF, 0x3FFF, 0.0f, 0.0f, 1.0f, 1e-4f},  {0x7FFF, 0xBFFF, 0.0f, 0.0f, -1.0f, 1e-4f},
        {0xFFFF, 0x3FFF, 1.0f, 0.0f, 0.0f, 1e-2f},  {0x7FFF, 0x7FFF, 0.0f, 1.0f, 0.0f, 1e-2f},
    };
    for (const Case& c : kCases) {
        float v[3] = {9, 9, 9};
        IMdlUnpackVector(c.a, c.b, v);
        EXPECT_NEAR(c.x, v[0], c.tolerance) << c.a << " " << c.b;
        EXPECT_NEAR(c.y, v[1], c.tolerance) << c.a << " " << c.b;
        EXPECT_NEAR(c.z, v[2], c.tolerance) << c.a << " " << c.b;
    }
    // Every pair gives a unit vector or one on the disc's rim.
    for (uint32_t a = 0; a < 0x10000; a += 97) {
        // The two strides visit 676 by 737 pairs in place of all 2^32, and b runs through both
        // halves of its range, so both signs of z are covered.
        for (uint32_t b = 0; b < 0x10000; b += 89) {
            float v[3];
            IMdlUnpackVector((uint16_t)a, (uint16_t)b, v);
            const float xy = v[0] * v[0] + v[1] * v[1];
            if (xy <= 1.0f)
                ASSERT_NEAR(1.0f, xy + v[2] * v[2], 1e-5f) << a << " " << b;
            else
                ASSERT_EQ(0.0f, v[2]) << a << " " << b;
            // -0.0 equals 0.0, so the comparison above cannot see the sign of a z that was
            // flattened to 0; signbit can.
            ASSERT_EQ((b & 0x8000) != 0, std::signbit(v[2])) << a << " " << b;
        }
    }
}

// The integer table {nU, nV, U lengths, V lengths, U parts, V parts}.
std::vector<uint8_t> UvTable(const std::vector<uint16_t>& uLengths, const std::vector<int16_t>& uParts,
                             const std::vector<uint16_t>& vLengths, const std::vector<int16_t>& vParts) {
    // The counts come from the length lists alone, so each list of parts must have as many items
    // as its lengths. Negative parts are written in two's complement: -2 becomes 0xFFFE.
    std::vector<uint8_t> bytes;
    TestAppendLe16(&bytes, (uint16_t)uLengths.size());
    TestAppendLe16(&bytes, (uint16_t)vLengths.size());
    for (uint16_t length : uLengths)
        TestAppendLe16(&bytes, length);
    for (uint16_t length : vLengths)
        TestAppendLe16(&bytes, length);
    for (int16_t part : uParts)
        TestAppendLe16(&bytes, (uint16_t)part);
    for (int16_t part : vParts)
        TestAppendLe16(&bytes, (uint16_t)part);
    return bytes;
}

TEST(MdlDecompCodeTest, TextureCoordinateRuns) {
    // Five entries: U parts 0, 0, 3 then -2, -2; V runs independently.
    const std::vector<uint8_t> table = UvTable({2, 0, 1, 2}, {0, 7, 3, -2}, {1, 4}, {-1, 5});
    CByteReader reader(table.data(), table.size());
    MdlUvRuns u, v;
    // The U lengths 2 + 0 + 1 + 2 and the V lengths 1 + 4 both make the 5 entries asked for. The
    // empty run with part 7 has to be stepped over: if it took an entry, the third U would start
    // from 7.
    ASSERT_TRUE(IMdlReadUvRuns(&reader, 5, &u, &v));
    EXPECT_TRUE(reader.AtEnd());
    std::vector<uint8_t> fractions;
    const uint16_t kFractions[5][2] = {{0, 0}, {65535, 32768}, {1, 65534}, {16384, 0}, {49151, 65535}};
    for (const auto& fraction : kFractions) {
        TestAppendLe16(&fractions, fraction[0]);
        TestAppendLe16(&fractions, fraction[1]);
    }
    float uv[10];
    IMdlDecodeUvs(u, v, fractions.data(), 5, uv);
    // A fraction is divided by 65535, not 65536, so 65535 counts as a whole 1: part 0 gives 1.0 in
    // the second entry, and part 5 gives 6.0 in the last.
    const float kExpected[10] = {0.0f,
                                 -1.0f,
                                 1.0f,
                                 5.0f + 32768.0f / 65535.0f,
                                 3.0f + 1.0f / 65535.0f,
                                 5.0f + 65534.0f / 65535.0f,
                                 -2.0f + 16384.0f / 65535.0f,
                                 5.0f,
                                 -2.0f + 49151.0f / 65535.0f,
                                 6.0f};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(kExpected[i], uv[i], 1e-6f) << i;

    // Runs that cover more or fewer entries than there are, and a table cut
    // short, are refused before any entry is decoded.
    struct Case {
        const char* title;
        std::vector<uint8_t> table;
        uint32_t entries;
        bool ok;
    };
    // 65535 + 1 is 0 in a 16-bit sum and would match 0 entries, so the lengths have to be added in
    // a wider type. 65535 + 65535 + 2 = 131072 shows that totals this long are allowed.
    const Case kCases[] = {
        {"no entries, no runs", UvTable({}, {}, {}, {}), 0, true},
        {"no entries, empty runs", UvTable({0}, {1}, {0, 0}, {1, 2}), 0, true},
        {"U runs one short", UvTable({2}, {0}, {3}, {0}), 3, false},
        {"V runs one over", UvTable({3}, {0}, {4}, {0}), 3, false},
        {"runs past 16 bits", UvTable({65535, 65535, 2}, {0, 1, 2}, {65535, 65535, 2}, {0, 0, 0}), 131072,
         true},
        {"lengths that would wrap a 16-bit sum", UvTable({65535, 1}, {0, 0}, {65535, 1}, {0, 0}), 0, false},
    };
    for (const Case& c : kCases) {
        CByteReader caseReader(c.table.data(), c.table.size());
        EXPECT_EQ(c.ok, IMdlReadUvRuns(&caseReader, c.entries, &u, &v)) << c.title;
        EXPECT_EQ(!c.ok, caseReader.Failed()) << c.title;
    }
    std::vector<uint8_t> cut = UvTable({2}, {0}, {2}, {0});
    // The table is 12 bytes: two counts, two lengths and two parts of 2 bytes each. Every shorter
    // prefix, the empty one included, must fail.
    for (size_t bytes = 0; bytes < cut.size(); ++bytes) {
        CByteReader caseReader(cut.data(), bytes);
        EXPECT_FALSE(IMdlReadUvRuns(&caseReader, 2, &u, &v)) << bytes;
    }
}

TEST(MdlDecompCodeTest, FailureLinesAndChecksum) {
    // value = (value ^ c ^ (c << 2)) << 1 from 0xA20B56F5.
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t checksum;
    };
    // Without bytes the seed comes back. For 0xFF the term c ^ (c << 2) is 0x303, so the shift
    // must not be cut to eight bits: 0x56F5 ^ 0x303 is 0x55F6, which doubles to the low half
    // 0xABEC.
    const Case kCases[] = {
        {{}, 0xA20B56F5},     {{0x00}, 0x4416ADEA},       {{0x01}, 0x4416ADE0},
        {{0xFF}, 0x4416ABEC}, {{0x01, 0x02}, 0x882D5BD4}, {{'a', 'b', 'c'}, 0x105ABCF6},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.checksum, MdlDecompChecksum(c.bytes.data(), (uint32_t)c.bytes.size())) << c.bytes.size();

    CTestLogCapture log;
    TArray<uint8_t> bloated;
    const uint8_t kStored[] = {0x01, 0x02};
    // Filled beforehand, so that the count of 0 after the call shows that logging a failure also
    // empties the output.
    bloated.AddRange(kStored, 2);
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, 0x1234);
    MdlLogDecompFailure(idPath, MDL_STORED_GEOMETRY, &bloated, 2, kStored, 0x1000);
    EXPECT_EQ(0u, bloated.Count());
    const std::vector<std::pair<int, std::string>> kIdLines = {
        {2, "Model Decomp failed on '0x001234' chunk 3000 size 2 flags 1000"}, {2, "checksum 882d5bd4"}};
    // Taking the lines also drains the capture, so the second failure is compared with its own two
    // lines only.
    EXPECT_EQ(kIdLines, log.TakeLines());

    // With a null pointer and size 0 the checksum line shows the bare seed.
    MdlLogDecompFailure(u"models/box.mdl", MDL_STORED_SKELETON, &bloated, 0, nullptr, 0);
    const std::vector<std::string> kPathLines = {
        "Model Decomp failed on 'models/box.mdl' chunk 3001 size 0 flags 0", "checksum a20b56f5"};
    EXPECT_EQ(kPathLines, log.TakeTexts());
}

} // namespace
