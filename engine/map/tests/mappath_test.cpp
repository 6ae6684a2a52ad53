// Dependency chunks and the progress stack.

#include "engine/map/mapdata.h"

#include "tests/support/testlog.h"
#include "tests/support/testmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a dependency chunk by storing the names in a file object and copying the chunk back out.
// Only those bytes reach MapPath, so the kind and stage merely have to match between the two
// calls. Overriding the signature or version gives an otherwise well-formed chunk with one wrong
// header field.
MapGenBytes Names(const std::vector<std::u16string>& names, uint32_t signature = MAPGEN_DEPENDENCY_SIGNATURE,
                  uint8_t version = 1) {
    CMapGenFile file;
    file.SetDependencies(MAPGEN_KIND_WATER, MAPGEN_STAGE_BLOAT, names, signature, version);
    return *file.FindChunk(MapGenChunkId(MAPGEN_KIND_WATER, MAPGEN_STAGE_BLOAT, true));
}

// Cuts the flat list at each zero unit, starting at index from. Two zeros in a row give an empty
// name, and units after the last zero are not returned but fail the check at the end.
std::vector<std::u16string> Split(const TArray<char16_t>& names, uint32_t from) {
    std::vector<std::u16string> out;
    std::u16string name;
    for (uint32_t i = from; i < names.Count(); ++i) {
        if (names[i]) {
            name += names[i];
        } else {
            out.push_back(name);
            name.clear();
        }
    }
    EXPECT_TRUE(name.empty()); // every name ends with its terminator
    return out;
}

TEST(MapPath, ReadsAndRefuses) {
    // 259 characters plus the terminator make 260 units, the longest name accepted; one character
    // more is refused.
    const std::u16string n259(259, u'a');
    const std::u16string n260(260, u'b');
    MapGenBytes trailing = Names({u"one"});
    // In little-endian order these two bytes are the single unit u'x', with no zero unit after it.
    trailing.push_back('x'); // an unterminated unit and an odd byte end the list
    trailing.push_back(0);
    trailing.push_back(7);
    struct Case {
        const char* title;
        MapGenBytes chunk;
        bool result;
        std::vector<std::u16string> names;
        // A part of the expected text, so a long name needs only its beginning here. Empty means
        // that no MapPath line may appear.
        std::string log;
    };
    // Refusal covers the whole list: "kept" is valid but must not survive the bad name after it.
    // The four zero bytes must report their size, not their signature, so the length has to be
    // checked first.
    const Case cases[] = {
        {"two names", Names({u"a.dat", u"textures/b.tex"}), true, {u"a.dat", u"textures/b.tex"}, ""},
        {"old signature", Names({u"old"}, MAPGEN_DEPENDENCY_SIGNATURE_OLD), true, {u"old"}, ""},
        {"no names", Names({}), true, {}, ""},
        {"259 characters", Names({n259}), true, {n259}, ""},
        {"trailing bytes", trailing, true, {u"one"}, ""},
        {"260 characters", Names({u"kept", n260}), false, {}, "MapPath: Invalid filename 'bbbb"},
        {"empty name", Names({u"x", u""}), false, {}, "MapPath: Invalid filename ''\n"},
        {"version 2",
         Names({u"a"}, MAPGEN_DEPENDENCY_SIGNATURE, 2),
         false,
         {},
         "MapPath: Invalid version (found 2, expected 1)\n"},
        {"other signature",
         Names({u"a"}, 0x12345678),
         false,
         {},
         "MapPath: Invalid signature (expected 29939830, found 12345678)\n"},
        {"four bytes", MapGenBytes(4, 0), false, {}, "MapPath: Invalid size\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        TArray<char16_t> names;
        // Two units already in the array show that MapPath appends on success and leaves the array
        // untouched on failure. Split therefore starts at index 2.
        names.Add(u'z');
        names.Add(0);
        EXPECT_EQ(c.result, MapPath((uint32_t)c.chunk.size(), c.chunk.data(), &names));
        if (c.result) {
            EXPECT_EQ(c.names, Split(names, 2));
        } else {
            EXPECT_EQ(2u, names.Count()); // as it was
        }
        const std::string text = log.TakeText();
        EXPECT_EQ(c.log.empty() ? 0u : 1u, log.CountLines("MapPath"));
        // Searching for an empty string succeeds at position 0, so for the quiet cases only the
        // line count above proves anything.
        EXPECT_NE(std::string::npos, text.find(c.log)) << text;
    }
}

TEST(MapPath, WriteGivesWhatTheWriterWrites) {
    // The written \0 ends the second name, and the literal's own terminator then forms the empty
    // name that ends the list.
    const char16_t list[] = u"first\0second/name.dat\0";
    TArray<uint8_t> out;
    MapPathWrite(list, &out);
    const MapGenBytes expected = Names({u"first", u"second/name.dat"});
    // Must stop the test on a mismatch, since memcmp below reads expected.size() bytes from both
    // buffers.
    ASSERT_EQ(expected.size(), out.Count());
    EXPECT_EQ(0, memcmp(expected.data(), out.Data(), expected.size()));
    TArray<char16_t> names;
    ASSERT_TRUE(MapPath(out.Count(), out.Data(), &names));
    EXPECT_EQ(std::vector<std::u16string>({u"first", u"second/name.dat"}), Split(names, 0));
}

TEST(MapPathDeathTest, WriteAssertsValidNames) {
    // The added zero and the one from c_str() end the list properly, leaving the length as the
    // only fault.
    const std::u16string tooLong = std::u16string(260, u'c') + u'\0';
    TArray<uint8_t> out;
    EXPECT_DEATH(MapPathWrite(tooLong.c_str(), &out), "pathValid");
}

struct Reports {
    std::vector<float> values;
};

// The user value is the address of a Reports object, which must outlive every pop made with it.
void Record(uint32_t code, uintptr_t user, float value) {
    EXPECT_EQ(0u, code);
    reinterpret_cast<Reports*>(user)->values.push_back(value);
}

TEST(MapProgress, SharesNestAndEndAtTheWhole) {
    Reports reports;
    MapProgress progress;
    MapProgressInit(&progress, Record, (uintptr_t)&reports);
    MapProgressPush(&progress, 0.5f);
    // A cost is a share of the enclosing task's whole, not of what is left of it: 0.5 of 0.5 is
    // 0.25, and the second such push brings the total to 0.5. Popping the outer task then repeats
    // 0.5, because its children already filled it. Pushes report nothing.
    MapProgressPush(&progress, 0.5f);
    MapProgressPop(&progress); // a quarter
    MapProgressPush(&progress, 0.5f);
    MapProgressPop(&progress); // half
    MapProgressPop(&progress);
    EXPECT_EQ(std::vector<float>({0.25f, 0.5f, 0.5f}), reports.values);

    // Nineteen shares of 1 / 19 each, as a client map's load takes them.
    reports.values.clear();
    MapProgressInit(&progress, Record, (uintptr_t)&reports);
    for (int i = 0; i < 19; ++i) {
        MapProgressPush(&progress, 1.0f / 19);
        MapProgressPop(&progress);
    }
    ASSERT_EQ(19u, reports.values.size());
    for (size_t i = 1; i < reports.values.size(); ++i)
        EXPECT_LT(reports.values[i - 1], reports.values[i]);
    // Exact on purpose: adding 1.0f / 19 nineteen times can round to slightly off 1, yet the last
    // report must be the whole.
    EXPECT_EQ(1.0f, reports.values.back());
}

TEST(MapProgressDeathTest, Asserts) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    EXPECT_DEATH(MapProgressPush(&progress, 1.5f), "cost <= 1.0f");
    // Initialising leaves a base entry on the stack, so a pop without a matching push must assert
    // instead of removing it.
    EXPECT_DEATH(MapProgressPop(&progress), "m_tasks.Count\\(\\) > 1");
}

} // namespace
