// Players and monster classes as the other modules query them.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charcliseam.h"

#include "game/comm/commcli.h"

#include "engine/text/text.h"
#include "tests/support/testbroadcast.h"

#include "base/os/core/mem.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "tests/support/testprop.h"

#include <iterator>
#include <optional>
#include <string>

namespace {

// Checks the lookups of player records, class records and account names against a context that the
// tests fill by hand. IAddPlayers writes the records directly, and IText gives them heap copies of
// the names, terminator included, since the context's destroy frees what it holds. The fixture
// keeps one property scope open for the whole test. The last test goes through the comm client
// instead and catches the resulting chat broadcast with a spy.
char16_t* IText(const char16_t text[]) {
    return static_cast<char16_t*>(MemDup(text, (StrLen(text) + 1) * sizeof(char16_t), 0, __FILE__, __LINE__));
}

// Players 0 to 3 as the server would have reported them.
void IAddPlayers() {
    CharCliContext* const context = ICharCliGetContext();
    // Players 1 and 3 share a name and player 2 differs only in case, which lets the name search
    // show both its order and its case rule.
    static const char16_t* const kNames[] = {u"Zero", u"Ansel Brook", u"ansel brook", u"Ansel Brook"};
    for (PlayerId id = 0; id < 4; ++id) {
        CharCliPlayer* const player = ICharCliPlayerGrow(context, id);
        player->agent = 100 + id;
        player->name = IText(kNames[id]);
        player->data.appearance = 0xA0 + id;
        player->data.primaryProfession = id;
    }
}

class CharCliPlayerTest : public testing::Test {
protected:
    void TearDown() override {
        // The context goes before the platform's teardown, which wants no
        // event context left.
        m_scope.reset();
        ExeTeardown();
    }
    // Built in place with the fixture, so the context exists before a test body runs; an optional
    // because TearDown must end it early.
    std::optional<CTestPropScope> m_scope{std::in_place};
};

TEST_F(CharCliPlayerTest, AQueryBeyondThePlayersGrowsThemWithEmptyRecords) {
    CharCliContext* const context = ICharCliGetContext();
    // Growing to player 1 makes two records, 0 and 1.
    ICharCliPlayerGrow(context, 1)->agent = 9;
    ASSERT_EQ(2u, context->players.Count());
    // Asking for player 5 takes the count from 2 to 6, and the new record reads as agent 0.
    EXPECT_EQ(0u, CharCliPlayerGetAgent(5));
    EXPECT_EQ(6u, context->players.Count());
    EXPECT_EQ(9u, CharCliPlayerGetAgent(1)) << "the old records moved with their contents";
    EXPECT_EQ(0u, CharCliPlayerGetData(4)[0]);
    EXPECT_EQ(0u, CharCliCharacterGetClassRecord(CHAR_CLASS_PLAYER_BASE + 5)->charFlags);
    // The account names do not grow them.
    EXPECT_EQ(nullptr, CharCliPlayerGetAccountName(40));
    EXPECT_EQ(nullptr, CharCliPlayerGetAccountName2(40));
    EXPECT_EQ(6u, context->players.Count());
}

TEST_F(CharCliPlayerTest, NamesDataAndClassRecords) {
    IAddPlayers();
    EXPECT_EQ(std::u16string(u"ansel brook"), CharCliPlayerGetAccountName(2));
    EXPECT_EQ(std::u16string(u"Ansel Brook"), CharCliPlayerGetAccountName2(3));
    EXPECT_EQ(0xA2u, CharCliPlayerGetData(2)[0]);
    // Word 0 of the data is the appearance and word 2 the profession, so player 2 gives 0xA2 and
    // 2.
    EXPECT_EQ(2u, CharCliPlayerGetData(2)[2]) << "the primary profession, two words on";
    EXPECT_EQ(103u, CharCliPlayerGetAgent(3));
    EXPECT_EQ(0xA1u, CharCliCharacterGetClassRecord(CHAR_CLASS_PLAYER_BASE + 1)->appearance);

    CharCliMonsterClass* const monster = ICharCliMonsterClassGrow(ICharCliGetContext(), 3);
    monster->data.level = 20;
    EXPECT_EQ(20u, CharCliCharacterGetClassRecord(CHAR_CLASS_MONSTER_BASE + 3)->level);
    // Growing to class 3 also made classes 0 to 2, which read as zero.
    EXPECT_EQ(0u, CharCliCharacterGetClassRecord(CHAR_CLASS_MONSTER_BASE + 0)->level);
}

TEST_F(CharCliPlayerTest, FindByAccountName) {
    struct Case {
        const char16_t* text;
        PlayerId found;
    };
    // The match is exact in case and length, and of the two players named alike the lower id, 1,
    // is returned. Zero is the answer for nobody.
    static const Case kCases[] = {
        {nullptr, 0},  {u"Ansel Brook", 1},  {u"ansel brook", 2},
        {u"Ansel", 0}, {u"Ansel Brooks", 0}, {u"Zero", 0}, // player 0 is nobody
    };
    // Asked while there are no players at all.
    EXPECT_EQ(0u, CharCliPlayerFindByAccountName(u"Zero"));
    IAddPlayers();
    for (size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(kCases[i].found, CharCliPlayerFindByAccountName(kCases[i].text)) << "case " << i;
    // Fewer than two players: nobody is found.
    CharCliContextReset();
    ICharCliPlayerGrow(ICharCliGetContext(), 0)->name = IText(u"Ansel Brook");
    EXPECT_EQ(0u, CharCliPlayerFindByAccountName(u"Ansel Brook"));
}

TEST_F(CharCliPlayerTest, TheResetEmptiesPlayersAndMonsterClasses) {
    IAddPlayers();
    // Besides the players, one monster class with a name of its own gives the reset both tables to
    // empty.
    ICharCliMonsterClassGrow(ICharCliGetContext(), 2)->name = IText(u"Stone Warden");
    CharCliContextReset();
    EXPECT_EQ(0u, ICharCliGetContext()->players.Count());
    EXPECT_EQ(0u, ICharCliGetContext()->monsterClasses.Count());
    // What the destroy frees is left to the leak checker of the sanitizer builds.
    IAddPlayers();
}

// Each death statement runs in a child process, so the context here stays empty from one check to
// the next.
TEST_F(CharCliPlayerTest, ContradictionsOfOurCallersAreFatal) {
    EXPECT_DEATH(CharCliPlayerGetAgent(CHAR_CLASS_PLAYER_BASE + 1), "!\\(playerId & CHAR_CLASS_BASE_MASK\\)");
    EXPECT_DEATH(CharCliPlayerGetAccountName(0x10000001), "!\\(playerId & CHAR_CLASS_BASE_MASK\\)");
    EXPECT_DEATH(CharCliCharacterGetClassRecord(0x10000000), "No valid case for switch variable 'baseClass'");
    // Class record queries do not grow their tables, unlike CharCliPlayerGetAgent: with no records
    // yet, even index 0 is out of range.
    EXPECT_DEATH(CharCliCharacterGetClassRecord(CHAR_CLASS_MONSTER_BASE + 1), "index < m_count");
    EXPECT_DEATH(CharCliCharacterGetClassRecord(CHAR_CLASS_PLAYER_BASE), "index < m_count");
    // The limit itself is the first id refused.
    EXPECT_DEATH(ICharCliPlayerGrow(ICharCliGetContext(), CHAR_PLAYER_ID_LIMIT),
                 "playerId < CHAR_PLAYER_ID_LIMIT");
}

} // namespace

namespace {

std::u16string ICopyLineText(const void* msg) {
    const char16_t* const text = static_cast<const CommChatMessage*>(msg)->codedText;
    return std::u16string(text, StrLen(text));
}

} // namespace

// The comm client asks the character client for the names of the players in
// a chat line; an id with class bits is no player's and stays a number.
TEST_F(CharCliPlayerTest, ChatLinesNameTheirPlayers) {
    // This text is used again for the expected line below, so the temporary buffers are released
    // only at the end of the test.
    const char16_t* const name = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Ansel Brook", 0);
    ICharCliPlayerGrow(ICharCliGetContext(), 3)->codedName = IText(name);
    std::u16string seen;
    CTestBroadcastSpy spy({{UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)}});
    // The text is copied while the broadcast is running, since the message holds only a pointer to
    // it.
    spy.CopyWith(UI_MSG_CHAT_MESSAGE, [&](const void* msg) {
        seen = ICopyLineText(msg);
        return std::vector<uint8_t>();
    });
    // Three cases in one line: player 3 with a coded name, the same player with class bits, and
    // player 40, who has been given no name.
    CommCliPostCoded(1, TextEncodeParams(1103, TEXT_PARAM_PLAYER1, 3, TEXT_PARAM_PLAYER2,
                                         CHAR_CLASS_PLAYER_BASE + 3, TEXT_PARAM_PLAYER3, 40, 0));
    // Only the first parameter turns into coded text; the other two keep their kind and number.
    const char16_t* const expected = TextEncodeParams(1103, TEXT_PARAM_CODED1, name, TEXT_PARAM_PLAYER2,
                                                      CHAR_CLASS_PLAYER_BASE + 3, TEXT_PARAM_PLAYER3, 40, 0);
    EXPECT_EQ(std::u16string(expected, StrLen(expected)), seen);
    EXPECT_EQ(1u, spy.Take().size());
    TextReleaseTempBuffers();
}
