// The team table over the real game connection to the fake game server:
// teams sharing a key, names, colours, the account's and guild's details,
// the map change, the refusals and the game-map assertion.
#include <gtest/gtest.h>

#include "game/mission/missionteam.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliint.h"
#include "game/mission/missioncliseam.h"

#include "engine/text/text.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Copies the object's memory as it lies, padding included, so it suits only plain records without
// pointers or owning members. It lets records of different types share one table of cases.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(first, first + sizeof(record));
}

// The name starts zeroed and is copied with a bound of TEAM_NAME_CHARS, so a long one is cut
// rather than overrunning the record. "A team name past nineteen" is expected back as its first 19
// characters, "A team name past ni".
TeamMsgAdd Add(uint32_t partyId, uint32_t key, uint32_t flags, uint32_t colorId, uint32_t value,
               const char16_t name[]) {
    TeamMsgAdd record = {TEAM_MSG_ADD, partyId, key, flags, colorId, value, {}};
    StrCopy(record.name, name, TEAM_NAME_CHARS);
    return record;
}

TeamMsgAccount Account(uint32_t partyId, uint32_t value1, uint32_t value2, const char16_t name[]) {
    TeamMsgAccount record = {TEAM_MSG_ACCOUNT, partyId, value1, value2, {}};
    StrCopy(record.accountName, name, TEAM_ACCOUNT_NAME_CHARS);
    return record;
}

// The seven words after the party id are all different, so a dropped or swapped one shows when the
// cape is compared. Name and tag are cut to their own bounds: the tag "TAGXY" is expected back as
// "TAGX".
TeamMsgGuild Guild(uint32_t partyId, uint32_t value1, uint32_t value2, const char16_t name[],
                   const char16_t tag[]) {
    TeamMsgGuild record = {TEAM_MSG_GUILD, partyId, {1, 2, 3, 4, 5, 0xBEEF, 7}, value1, value2, {}, {}};
    StrCopy(record.guildName, name, TEAM_GUILD_NAME_CHARS);
    StrCopy(record.guildTag, tag, TEAM_MSG_GUILD_TAG_CHARS);
    return record;
}

// Compares coded texts by content instead of by address. A null pointer becomes a printable word,
// since building a string from null is undefined.
std::u16string Coded(const char16_t* coded) {
    return coded ? coded : u"(null)";
}

class MissionTeamTest : public CTestGameFixture {
protected:
    void SetUp() override {
        m_scope.emplace();
        // A failed connection returns from here, so the map is set only on a live session.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        IMissionCliSetMap(MISSION_MAP_GAME);
    }
    // googletest runs this even after a fatal failure in SetUp, so it can meet a fixture that
    // never connected.
    void TearDown() override {
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }
    // The assertion returns from this helper only: after a refused record the test is marked
    // failed but its remaining lines still run.
    template <class T>
    void Push(const T& record) {
        m_session->Push(record);
        ASSERT_FALSE(m_session->IsClosed());
    }
};

TEST_F(MissionTeamTest, TeamsSharingAKeyAreFoundInTheOrderTheyCame) {
    Push(Add(5, 0x77, 0, 1, 3, u"Red"));
    Push(Add(2, 0x99, 0, 2, 4, u"Blue"));
    Push(Add(9, 0x77, 0, 3, 5, u"Gold"));
    EXPECT_EQ(3u, MissionCliGetTeamCount());
    // The second argument counts from 0 among the teams with that key. Key 0x77 has parties 5 and
    // 9, so index 2 finds nothing and yields 0, the same answer as for an unknown key.
    EXPECT_EQ(5u, MissionCliFindTeam(0x77, 0));
    EXPECT_EQ(9u, MissionCliFindTeam(0x77, 1));
    EXPECT_EQ(0u, MissionCliFindTeam(0x77, 2));
    EXPECT_EQ(2u, MissionCliFindTeam(0x99, 0));
    EXPECT_EQ(0u, MissionCliFindTeam(0x55, 0));
    TArray<uint32_t> keys;
    keys.Add(1); // appended to, never replaced
    MissionCliListTeams(&keys);
    // The list follows arrival, not party id, and keeps repeated keys: parties 5, 2, 9 give 0x77,
    // 0x99, 0x77, where ascending ids would give 0x99 first.
    EXPECT_EQ((std::vector<uint32_t>{1, 0x77, 0x99, 0x77}), std::vector<uint32_t>(keys.begin(), keys.end()));
    EXPECT_TRUE(MissionCliValidateTeam(0x99));
    EXPECT_FALSE(MissionCliValidateTeam(0x55));

    EXPECT_EQ(3u, MissionCliGetTeamColorId(9));
    EXPECT_EQ(5u, MissionCliGetTeamColor(9));
    EXPECT_EQ(3u, MissionCliGetTeamId(9));
    EXPECT_EQ(5u, MissionCliGetTeamTerritory(9));
    // An unknown party, inside and past the array.
    for (const uint32_t partyId : {3u, 4000u}) {
        EXPECT_EQ(0u, MissionCliGetTeamColorId(partyId));
        // A missing colour has its own marker, whereas a missing colour id is plain 0.
        EXPECT_EQ(TEAM_COLOR_ABSENT, MissionCliGetTeamColor(partyId));
        EXPECT_EQ(TEAM_COLOR_ABSENT, MissionCliGetTeamTerritory(partyId));
        EXPECT_EQ(0u, MissionCliGetTeamValue(partyId));
        EXPECT_EQ(0u, MissionCliGetTeamFlags(partyId));
        EXPECT_EQ(nullptr, MissionCliGetTeamGuild(partyId));
        EXPECT_EQ(Coded(TextEncode(3)), Coded(MissionCliGetTeamName(partyId)));
    }

    // The map change forgets them; the validation answers on any map.
    MissionCliContextReset(IMissionCliGetContext());
    EXPECT_FALSE(MissionCliValidateTeam(0x77));
    // FindTeam asserts a game map, so the map must be set again before the table can be seen to be
    // empty.
    IMissionCliSetMap(MISSION_MAP_GAME);
    EXPECT_EQ(0u, MissionCliGetTeamCount());
    EXPECT_EQ(0u, MissionCliFindTeam(0x77, 0));
    // Party 5 is used again on purpose: adding a party id that is still taken closes the
    // connection, so this passes only if the reset freed the slot.
    Push(Add(5, 0x78, 0, 1, 3, u"Again"));
    EXPECT_EQ(5u, MissionCliFindTeam(0x78, 0));
}

TEST_F(MissionTeamTest, NamesAndDetailsFollowThePartyKind) {
    // Party 2 carries both flags and party 3 only the guild flag; that difference alone decides
    // which of them reports a cape.
    const uint32_t guildValid = TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_GUILD_VALID;
    Push(Add(1, 10, TEAM_PARTY_FLAG_ACCOUNT, 1, 0, u"Ignored"));
    Push(Add(2, 11, guildValid, 2, 0, u"Ignored"));
    Push(Add(3, 12, TEAM_PARTY_FLAG_GUILD, 3, 0, u"Ignored"));
    // With neither flag set, the name in the add record is the one shown; no details are sent for
    // this party.
    Push(Add(4, 13, 0, 4, 0, u"A team name past nineteen"));
    // Before their details come, account and guild teams report none.
    EXPECT_EQ(0u, MissionCliGetTeamValue(1));
    EXPECT_EQ(0u, MissionCliGetTeamFlags(2));
    EXPECT_EQ(nullptr, MissionCliGetTeamGuild(2));
    // Until the account record arrives the name is already coded as an account's, with an empty
    // literal.
    EXPECT_EQ(Coded(TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"", 0)), Coded(MissionCliGetTeamName(1)));

    Push(Account(1, 100, 101, u"An account name past 19"));
    Push(Guild(2, 200, 201, u"A guild name longer than thirty-one", u"TAGXY"));
    Push(Guild(3, 300, 301, u"Plain", u"PL"));
    // A second description replaces the first.
    Push(Account(1, 110, 111, u"Ayla"));

    struct Case {
        uint32_t partyId;
        std::u16string name;
        uint32_t value;
        uint32_t flags;
    };
    // The text id depends on the party kind: 8 wraps an account name, 2654 a guild name and its
    // tag, 2656 a team's own name. Party 1 expects 110 and 111 from its second account record, not
    // 100 and 101 from the first.
    const Case kCases[] = {
        {1, Coded(TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"Ayla", 0)), 110, 111},
        {2,
         Coded(TextEncodeParams(2654, TEXT_PARAM_LITERAL1, u"A guild name longer than thirty",
                                TEXT_PARAM_LITERAL2, u"TAGX", 0)),
         200, 201},
        {3, Coded(TextEncodeParams(2654, TEXT_PARAM_LITERAL1, u"Plain", TEXT_PARAM_LITERAL2, u"PL", 0)), 300,
         301},
        {4, Coded(TextEncodeParams(2656, TEXT_PARAM_LITERAL1, u"A team name past ni", 0)), 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.partyId);
        EXPECT_EQ(c.name, Coded(MissionCliGetTeamName(c.partyId)));
        EXPECT_EQ(c.value, MissionCliGetTeamValue(c.partyId));
        EXPECT_EQ(c.flags, MissionCliGetTeamFlags(c.partyId));
        // The adds above gave each party a colour id equal to its party id, so one number serves
        // for both.
        EXPECT_EQ(c.partyId, MissionCliGetTeamColorId(c.partyId));
    }
    // The cape of a guild whose values the server marked valid, and of no other.
    const uint32_t* const cape = MissionCliGetTeamGuild(2);
    // Must stop the test on null, because the next line reads seven words through the pointer.
    ASSERT_NE(nullptr, cape);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 0xBEEF, 7}), std::vector<uint32_t>(cape, cape + 7));
    EXPECT_EQ(nullptr, MissionCliGetTeamGuild(3));
    EXPECT_EQ(nullptr, MissionCliGetTeamGuild(1));
}

// Contradictions close the connection with one line and change nothing.
TEST_F(MissionTeamTest, ContradictionsAreRefused) {
    struct Case {
        const char* line;
        std::vector<uint8_t> record;
    };
    // Each case runs against party 6, a guild, and party 7, an account. Adding 7 again hits a
    // taken slot, party 8 was never added, account details for 6 and guild details for 7
    // contradict their flags.
    const Case kCases[] = {
        {"Msg: message 428 refused: !m_tableByPartyId[partyId]; reading stops",
         Bytes(Add(7, 1, 0, 1, 1, u"B"))},
        {"Msg: message 427 refused: party; reading stops", Bytes(Account(8, 1, 1, u"A"))},
        {"Msg: message 427 refused: party->flags & TEAM_PARTY_FLAG_ACCOUNT; reading stops",
         Bytes(Account(6, 1, 1, u"A"))},
        {"Msg: message 429 refused: party; reading stops", Bytes(Guild(8, 1, 1, u"G", u"T"))},
        {"Msg: message 429 refused: party->flags & TEAM_PARTY_FLAG_GUILD; reading stops",
         Bytes(Guild(7, 1, 1, u"G", u"T"))},
    };
    // A refusal ends its connection, so each case opens a session of its own and the fixture's is
    // dropped first.
    m_session.reset();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        CTestGameSession session;
        ASSERT_TRUE(session.IsConnected());
        IMissionCliSetMap(MISSION_MAP_GAME);
        session.Push(Add(6, 1, TEAM_PARTY_FLAG_GUILD, 1, 1, u"G"));
        session.Push(Add(7, 1, TEAM_PARTY_FLAG_ACCOUNT, 1, 1, u"A"));
        ASSERT_FALSE(session.IsClosed());
        // Taken after both valid adds, so an equal digest later means the refused record left no
        // trace in the state.
        const uint64_t before = IMissionCliGetStateDigest();
        CTestLogCapture log;
        session.Push((uint32_t)c.record.size(), c.record.data());
        // The refusal shows only once the session has been run, so the checks below wait for the
        // close.
        ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
        EXPECT_EQ(before, IMissionCliGetStateDigest());
        // Counting the bare word as well as the full line catches a second refusal with a
        // different text.
        EXPECT_EQ(1u, log.CountLines("refused")) << log.Text();
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        // Without this, parties 6 and 7 would still be taken when the next case adds them, and its
        // setup would be refused.
        MissionCliContextReset(IMissionCliGetContext());
    }
}

TEST_F(MissionTeamTest, QueriesAreForAGameMapOnly) {
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    EXPECT_FALSE(MissionCliValidateTeam(1));
    // The death check runs the call in a child process, so the abort does not end this test and
    // the second query can be tried too.
    EXPECT_DEATH(MissionCliGetTeamColor(1), "context->map == MISSION_MAP_GAME");
    EXPECT_DEATH(MissionCliFindTeam(1, 0), "context->map == MISSION_MAP_GAME");
}

} // namespace
