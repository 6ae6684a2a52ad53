// The explored map, scripted against the fake game server: coded fields
// sent whole or in pieces, restarted and empty transfers, the cells marked
// around positions, and the refusals of the transfer's messages.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/tests/charclirefused.h"

#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;

// One band's block: its length, then its run bytes.
Bytes IBlock(const Bytes& runs) {
    // The length takes two bytes, low byte first: 513 run bytes begin with 1, 2. It can describe
    // at most 65535 run bytes.
    Bytes block = {(uint8_t)runs.size(), (uint8_t)(runs.size() >> 8)};
    block.insert(block.end(), runs.begin(), runs.end());
    return block;
}

Bytes IJoin(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Returns a copy, so a field taken before a message can still be compared after the client has
// changed or replaced its own.
Words IField() {
    const TArray<uint32_t>& bits = CharCliGetExploredBits();
    return Words(bits.begin(), bits.end());
}

bool IExplored(uint32_t x, uint32_t y) {
    // Cells are stored one bit each, row after row, lowest bit first. In a field 64 wide, cell
    // (21, 21) is bit 1365, which is bit 21 of word 42. The cell has to lie inside the field, as
    // nothing here checks it.
    const uint32_t bit = x + y * CharCliGetExploredDims().x;
    return CharCliGetExploredBits()[bit / 32] >> (bit % 32) & 1;
}

// Sends the field as the server does: 138, then the bytes in messages of at
// most wordsPerMessage words, the last word padded.
void ISendField(CTestGameSession& session, uint32_t width, uint32_t height, const Bytes& data,
                uint32_t wordsPerMessage = CHAR_MAP_INIT_WORDS_MAX) {
    // The count is that of the real bytes, without the padding of the last word. With no data this
    // is the only message sent.
    session.Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, width, height, (uint32_t)data.size()});
    for (size_t at = 0; at < data.size();) {
        // The words start at zero because the bytes are joined into them below.
        CharMsgMapInitData piece = {CHAR_MSG_MAP_INIT_DATA, 0, {}};
        // Bytes fill a word from its low end, and places past the end of the data add zeros: six
        // bytes make two words, the second with two bytes of padding. wordsPerMessage has to be at
        // least 1, or the loop would never advance.
        for (; piece.count < wordsPerMessage && at < data.size(); ++piece.count)
            for (uint32_t k = 0; k < 4; ++k, ++at)
                piece.words[piece.count] |= (at < data.size() ? data[at] : 0u) << (8 * k);
        session.Push(piece);
    }
}

class CharCliExploreTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame(std::map<uint32_t, uint32_t>{{UI_MSG_MAP_EXPLORED, 0}});
        ConnectGame();
    }
    void TearDown() override {
        // No test of this fixture may lose its connection, which is why the refusals are tested
        // without it.
        EXPECT_TRUE(m_session->IsConnected());
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }
    void Mark(uint32_t x, uint32_t y) { m_session->Push(CharMsgMapExplored{CHAR_MSG_MAP_EXPLORED, x, y}); }
    // Taking the broadcasts empties the spy, so each call counts only those since the last one.
    size_t TakeExplored() {
        const std::vector<TestBroadcast> seen = m_spy->Take();
        return (size_t)std::count(seen.begin(), seen.end(), TestBroadcast{UI_MSG_MAP_EXPLORED, {}});
    }
};

// The blocks describe bands of 16 rows as runs that alternate between unexplored and explored,
// starting with unexplored. A byte of 255 continues its run into the next byte. The first run is
// as long as its bytes add up to, and each later run is one cell longer: {0, 255, 255, 1} is no
// unexplored cell and then 255 + 255 + 1 + 1 = 512 explored ones, a full band of width 32.
TEST_F(CharCliExploreTest, CodedFieldsDecodeBandByBand) {
    const Words full16(16, 0xFFFFFFFF);
    struct Case {
        const char* title;
        uint32_t width;
        uint32_t height;
        Bytes data;
        std::function<Words()> expected;
    };
    // The inner lambda holds its own copy of count, so it can be called after the outer one has
    // returned.
    const auto zeros = [](size_t count) { return [count] { return Words(count, 0); }; };
    const Case kCases[] = {
        {"a word the block leaves incomplete stays zero", 32, 16, IBlock({3, 0}), zeros(16)},
        {"an unexplored first run of 255 + 255 + 2 fills the band", 32, 16,
         IBlock({255, 255, 2, 255, 255, 255}), zeros(16)},
        {"an explored run fills the band", 32, 16, IBlock({0, 255, 255, 1}), [&] { return full16; }},
        {"runs across words; the last incomplete word is not stored", 64, 16, IBlock({4, 3, 254, 27}),
         [] {
             // The runs are 4, 3 + 1, 254 + 1 and 27 + 1 cells long, so the last one covers bits
             // 263 to 290.
             Words words(32, 0);
             words[0] = 0xF0;       // 4 unexplored, 4 explored, then 255 unexplored
             words[8] = 0xFFFFFF80; // explored from bit 263 on
             return words;          // bits 288 to 290 were an incomplete word
         }},
        {"an overlong block stores its band, the next block the next band", 32, 32,
         IJoin({IBlock({0, 255, 255, 255}), IBlock({31, 0})}),
         [&] {
             // The second band starts at word 16, after 16 rows of one word. Its runs are 31
             // unexplored cells and 0 + 1 explored one, which is bit 31 alone.
             Words words = full16;
             words.resize(32, 0);
             words[16] = 0x80000000;
             return words;
         }},
        {"height 40 gives two bands; rows 32 to 39 stay unexplored", 32, 40,
         IJoin({IBlock({0, 255, 255, 1}), IBlock({0, 255, 255, 1}), IBlock({0, 255, 255, 1})}),
         [] {
             // Only whole bands are decoded: 40 / 16 gives 2, so the third block is not used and
             // the last 8 words stay zero.
             Words words(40, 0);
             std::fill(words.begin(), words.begin() + 32, 0xFFFFFFFF);
             return words;
         }},
        {"a block cut short by the data's end", 32, 16, Bytes{10, 0, 0, 255, 255, 1}, [&] { return full16; }},
        {"a lone byte holds no block", 32, 16, Bytes{7}, zeros(16)},
        {"single cells alternate over three messages", 32, 32, IJoin({IBlock(Bytes(513, 0)), IBlock({2, 0})}),
         [] {
             // Every later byte of 0 is a run of one cell, so the bits alternate beginning with an
             // explored one. The second block covers only three cells, too few for a word, and its
             // band stays zero.
             Words words(32, 0x55555555); // an empty first run, then runs of one cell
             std::fill(words.begin() + 16, words.end(), 0);
             return words;
         }},
    };
    // All cases share one session, so each field also has to replace the size and the cells left
    // by the case before.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        ISendField(*m_session, c.width, c.height, c.data);
        EXPECT_EQ(c.width, CharCliGetExploredDims().x);
        EXPECT_EQ(c.height, CharCliGetExploredDims().y);
        EXPECT_EQ(c.expected(), IField());
        EXPECT_EQ(0u, ICharCliGetContext()->accumMapInitData.Count()) << "the coded field is freed";
    }
    EXPECT_EQ(0u, TakeExplored()) << "a new field is not announced";
}

TEST_F(CharCliExploreTest, AFieldReplacesTheOldOneOnlyWhenComplete) {
    ISendField(*m_session, 32, 16, IBlock({0, 255, 255, 1}));
    const Words full(16, 0xFFFFFFFF);

    // A transfer begins; until its last byte the old field is in use.
    m_session->Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, 64, 16, 8});
    // This is one word of the two announced, so the transfer is still open and neither the size
    // nor the cells may change yet.
    m_session->Push(CharMsgMapInitData{CHAR_MSG_MAP_INIT_DATA, 1, {0x00000006}});
    EXPECT_EQ(32u, CharCliGetExploredDims().x);
    EXPECT_EQ(full, IField());
    m_session->Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, 32, 16, 6}); // restarted, smaller
    // A new start discards what the first transfer had gathered; its four bytes must not count
    // toward the six now expected.
    EXPECT_EQ(0u, ICharCliGetContext()->accumMapInitOffset);
    EXPECT_EQ(6u, ICharCliGetContext()->accumMapInitData.Count());
    EXPECT_EQ(full, IField());
    // Two words for six bytes, the rest of the last word not taken: an
    // explored run of 511 cells, whose last word is incomplete.
    m_session->Push(CharMsgMapInitData{CHAR_MSG_MAP_INIT_DATA, 2, {0xFF000004, 0xFFFF00FF}});
    // The six bytes are a length of 4 and the runs 0, 255, 255, 0, which makes 255 + 255 + 0 + 1 =
    // 511 explored cells. Words 0 to 14 take 480 of them; the 31 left do not complete word 15, so
    // it stays zero.
    Words expected = full;
    expected[15] = 0;
    EXPECT_EQ(32u, CharCliGetExploredDims().x);
    EXPECT_EQ(expected, IField());
    // The offset is back at the start, as the transfer is finished.
    EXPECT_EQ(0u, ICharCliGetContext()->accumMapInitOffset);

    // A transfer of no bytes applies at once: an unexplored field.
    m_session->Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, 64, 32, 0});
    EXPECT_EQ(64u, CharCliGetExploredDims().x);
    EXPECT_EQ(32u, CharCliGetExploredDims().y);
    EXPECT_EQ(Words(64, 0), IField());

    // A map change drops a transfer under way and keeps the field.
    m_session->Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, 32, 16, 40});
    CharCliContextReset();
    EXPECT_EQ(0u, ICharCliGetContext()->accumMapInitData.Count());
    EXPECT_EQ(64u, CharCliGetExploredDims().x);
    EXPECT_EQ(Words(64, 0), IField());
    EXPECT_EQ(0u, TakeExplored());
}

TEST_F(CharCliExploreTest, PositionsMarkTheCellsAroundThem) {
    Mark(3, 3);
    EXPECT_EQ(0u, TakeExplored()) << "no field yet";
    // A width of 0 passes as a whole number of words, but then even position (0, 0) lies outside
    // the field.
    m_session->Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, 0, 16, 0});
    Mark(0, 0);
    EXPECT_EQ(0u, TakeExplored()) << "a field without cells";

    m_session->Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, 64, 32, 0});
    struct Case {
        uint32_t x;
        uint32_t y;
        // Both ends are included. A position marks a block of three by three cells, cut off at the
        // edges: (10, 5) marks nine and a corner such as (0, 0) four.
        uint32_t x0, x1, y0, y1; // the cells marked
    };
    const Case kCases[] = {
        {0, 0, 0, 1, 0, 1},
        {63, 31, 62, 63, 30, 31},
        {10, 5, 9, 11, 4, 6},
        {0, 31, 0, 1, 30, 31},
    };
    // Marks add up over the cases, so this is not cleared between them.
    std::vector<bool> expected(64 * 32, false);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Mark(c.x, c.y);
        EXPECT_EQ(1u, TakeExplored());
        for (uint32_t y = c.y0; y <= c.y1; ++y)
            for (uint32_t x = c.x0; x <= c.x1; ++x)
                expected[x + y * 64] = true;
        // The whole field is compared, so a mark that ran over a row's edge, such as from (0, 31)
        // to the end of the row before, would show.
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(expected[x + y * 64], IExplored(x, y)) << x << ", " << y;
    }

    // Positions outside the field mark nothing and say nothing.
    const Words before = IField();
    Mark(64, 0);
    Mark(0, 32);
    // One added to this x wraps round to 0, so a check on the far edge of the block alone would
    // take the position as lying in column 0.
    Mark(0xFFFFFFFF, 5);
    EXPECT_EQ(0u, TakeExplored());
    EXPECT_EQ(before, IField());

    // The field and its marks outlive the map.
    CharCliContextReset();
    EXPECT_EQ(before, IField());
    Mark(20, 20);
    EXPECT_EQ(1u, TakeExplored());
    EXPECT_TRUE(IExplored(21, 21));
}

// A contradiction closes the connection with one line and changes nothing.
TEST(CharCliExploreRefusal, EachContradictionIsRefusedAndChangesNothing) {
    // A case pushes either init or data: an init left empty has id 0, and then the data is sent. A
    // null setUp leaves the new session without any field.
    struct Case {
        const char* title;
        std::function<void(CTestGameSession&)> setUp;
        CharMsgMapInit init; // pushed when its id is set
        CharMsgMapInitData data;
        const char* reason;
    };
    const auto field = [](CTestGameSession& s) { ISendField(s, 32, 16, IBlock({0, 255, 255, 1})); };
    // The transfer is open when the map changes, so the four bytes it announced are no longer
    // expected.
    const auto started = [](CTestGameSession& s) {
        s.Push(CharMsgMapInit{CHAR_MSG_MAP_INIT, 32, 16, 4});
        CharCliContextReset();
    };
    const CharMsgMapInitData someData = {CHAR_MSG_MAP_INIT_DATA, 1, {0x01020304}};
    // Each size case breaks one condition. 48 leaves 16 over when divided by 32. 0x80000000 is a
    // multiple of 32, and twice that wraps to 0 in 32 bits, so the limit only holds if the product
    // is not cut to 32 bits. A byte count of 0xFFFFFFFF is compared as unsigned and so exceeds the
    // maximum.
    const Case kCases[] = {
        {"a coded field beyond the largest",
         field,
         CharMsgMapInit{CHAR_MSG_MAP_INIT, 32, 16, CHAR_EXPLORED_CODED_MAX + 1},
         {},
         "bytes <= CHAR_EXPLORED_CODED_MAX"},
        {"a negative byte count",
         field,
         CharMsgMapInit{CHAR_MSG_MAP_INIT, 32, 16, 0xFFFFFFFF},
         {},
         "bytes <= CHAR_EXPLORED_CODED_MAX"},
        {"a width of no whole words",
         field,
         CharMsgMapInit{CHAR_MSG_MAP_INIT, 48, 16, 4},
         {},
         "!(width % (8 * sizeof(unsigned)))"},
        {"a field beyond the largest map",
         field,
         CharMsgMapInit{CHAR_MSG_MAP_INIT, 4096, 4097, 0},
         {},
         "width * height <= CHAR_EXPLORED_CELLS_MAX"},
        {"a field whose cells overflow 32 bits",
         field,
         CharMsgMapInit{CHAR_MSG_MAP_INIT, 0x80000000, 2, 0},
         {},
         "width * height <= CHAR_EXPLORED_CELLS_MAX"},
        {"data before any transfer",
         nullptr,
         {},
         someData,
         "context->accumMapInitOffset < context->accumMapInitData.Count()"},
        {"data after the transfer completed",
         field,
         {},
         someData,
         "context->accumMapInitOffset < context->accumMapInitData.Count()"},
        {"data after the map change dropped the transfer",
         started,
         {},
         someData,
         "context->accumMapInitOffset < context->accumMapInitData.Count()"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        {
            // Each case gets fresh client state and a connection of its own. The inner block
            // destroys the session before the scope, and both before ExeTeardown runs.
            CTestPropScope scope;
            CTestGameSession session;
            ASSERT_TRUE(session.IsConnected());
            if (c.setUp)
                c.setUp(session);
            // A setUp that was itself refused would otherwise be taken for the refusal under test.
            ASSERT_FALSE(session.IsClosed());
            ExpectCharCliRefused(
                session,
                [&] {
                    if (c.init.id)
                        session.Push(c.init);
                    else
                        session.Push(c.data);
                },
                c.reason);
        }
        ExeTeardown();
    }
}

} // namespace
