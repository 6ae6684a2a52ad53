// The tournaments over the real game connection to the fake game server:
// batches, the party rows, the groups with their entries, the pacing of the
// group requests, the next-match notice and the refusals.
#include <gtest/gtest.h>

#include "game/party/tournament.h"

#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missioncliseam.h"
#include "game/party/partycli.h"

#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The record's bytes as they lie in memory, for sending and for comparing with what the server
// received. This suits plain records without pointers, such as the message structs here.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(first, first + sizeof(record));
}

// The first map of the region type, or MISSIONS when there is none. Callers must check for that
// value before they use the result as a map.
uint32_t FindMap(uint32_t regionType) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        if (ConstMissionGetClientData(map)->regionType == regionType)
            return map;
    }
    return MISSIONS;
}

// An add record; tests that need a replace overwrite its id. The event lies eventOffset minus
// secondsSince seconds ahead: 0 and 500 give 500, 10 and 70 give 60, and 600 and 500 mean that it
// passed 100 s ago.
TournamentMsgRecord Tournament(uint32_t id, uint32_t kind, uint32_t state, uint32_t secondsSince,
                               uint32_t eventOffset) {
    TournamentMsgRecord record = {};
    record.id = TOURNAMENT_MSG_ADD;
    record.tournamentId = id;
    record.kind = kind;
    // Tournament 1 gets name 1001, the number the notice tests encode into their expected texts.
    record.nameId = 1000 + id;
    record.secondsSince = secondsSince;
    record.eventOffset = eventOffset;
    record.number1 = 3;
    record.number2 = 7;
    record.state = state;
    return record;
}

// Serves for adding and for updating a row, depending on the message id. A name too long for the
// record is cut here, before it is sent.
TournamentMsgRow Row(uint32_t msgId, uint32_t tournamentId, uint32_t type, uint32_t state,
                     const char16_t name[]) {
    TournamentMsgRow row = {msgId, tournamentId, type, state, {}};
    StrCopy(row.partyName, name, TOURNAMENT_MSG_NAME_CHARS);
    return row;
}

// The notice as the interface received it, its text copied while it lived.
struct Notice {
    std::u16string text;
    uint32_t kind;
    uint32_t tournamentId;
    uint32_t seconds;
    bool operator==(const Notice& other) const = default;
};

// The broadcasts handed to OpenGame with the byte size of each message; 0 stands for those that
// carry no data.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_TOURNAMENTS_CHANGED, 0},
    {UI_MSG_TOURNAMENT_ROWS_CHANGED, 0},
    {UI_MSG_TOURNAMENT_GROUP_CHANGED, sizeof(TournamentUiGroup)},
    {UI_MSG_TOURNAMENT_NOTICE, sizeof(TournamentUiNotice)},
};

class TournamentTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame(kBroadcasts);
        // The notices are read whole by the hook; the other broadcasts are
        // what Take answers.
        m_spy->onBroadcast = [this](uint32_t msgId, const void* msg) {
            if (msgId != UI_MSG_TOURNAMENT_NOTICE)
                return;
            const TournamentUiNotice& notice = *static_cast<const TournamentUiNotice*>(msg);
            // The text is copied during the broadcast, and a null text is kept as an empty one. A
            // notice that takes the earlier one away therefore reads as an empty text with three
            // zeros.
            m_notices.push_back(
                {notice.text ? notice.text : u"", notice.kind, notice.tournamentId, notice.seconds});
        };
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        // A group's time of 0 means never asked; start the clock past it.
        TimeAdvance(1000);
    }
    void TearDown() override {
        CloseGame();
        // The tournaments outlive the connection, which ContradictionsAreRefused relies on.
        // Closing the game is thus not enough, and without this reset one test's tournaments would
        // show in the next.
        IMissionCliResetForTest();
        ExeTeardown();
    }

    template <class T>
    void Push(const T& record) {
        m_session->Push(record);
    }
    std::vector<TestBroadcast> Take() {
        // The spy records the notices too, and they are dropped from the answer here. The copies
        // in m_notices are not touched, so taking broadcasts does not lose a notice.
        std::vector<TestBroadcast> seen = m_spy->Take();
        std::erase_if(seen, [](const TestBroadcast& b) { return b.msgId == UI_MSG_TOURNAMENT_NOTICE; });
        return seen;
    }
    std::vector<Notice> TakeNotices() {
        std::vector<Notice> notices;
        // The swap leaves m_notices empty, so the next call answers just what has been announced
        // since this one.
        notices.swap(m_notices);
        return notices;
    }
    std::vector<std::vector<uint8_t>> TakeRequests() {
        return m_session->TakeReceived(MISSION_MSG_REQUEST_TOURNAMENT_GROUP,
                                       MISSION_MSG_REQUEST_TOURNAMENT_GROUP);
    }

    // Filled by the hook set in SetUp, in the order of the broadcasts, and emptied by TakeNotices.
    std::vector<Notice> m_notices;
};

const TestBroadcast kChanged = {UI_MSG_TOURNAMENTS_CHANGED, {}};
const TestBroadcast kRowsChanged = {UI_MSG_TOURNAMENT_ROWS_CHANGED, {}};

TEST_F(TournamentTest, ABatchAppearsWholeAtItsEnd) {
    // Outside a batch an added tournament is announced at once.
    Push(Tournament(5, 2, 1, 0, 100));
    EXPECT_EQ(std::vector<TestBroadcast>{kChanged}, Take());
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 5, 1, 1, u"Old Guard"));
    Take();

    Push(TournamentMsgEmpty{TOURNAMENT_MSG_BATCH_BEGIN});
    Push(Tournament(7, 2, 1, 0, 100));
    Push(Tournament(9, 2, 1, 0, 100));
    // The replace has to find 9 among the tournaments of the running batch, since the set the
    // readers see does not hold it yet.
    TournamentMsgRecord replaced = Tournament(9, 2, 3, 0, 100);
    replaced.id = TOURNAMENT_MSG_REPLACE;
    Push(replaced);
    EXPECT_EQ(std::vector<TestBroadcast>{}, Take()) << "nothing is announced during a batch";
    EXPECT_NE(nullptr, MissionCliGetTournament(5)) << "the readers keep the old set";
    EXPECT_EQ(nullptr, MissionCliGetTournament(7));
    EXPECT_EQ(1u, MissionCliGetTournamentCount());

    Push(TournamentMsgEmpty{TOURNAMENT_MSG_BATCH_END});
    // The end of the batch swaps the sets: 5 was not in the batch and goes, 7 and 9 appear
    // together, and 9 has the state 3 of its replacement. The rows are announced before the
    // tournaments.
    EXPECT_EQ((std::vector<TestBroadcast>{kRowsChanged, kChanged}), Take());
    EXPECT_EQ(nullptr, MissionCliGetTournament(5));
    ASSERT_NE(nullptr, MissionCliGetTournament(9));
    EXPECT_EQ(3u, MissionCliGetTournament(9)->tournamentState);
    EXPECT_EQ(2u, MissionCliGetTournamentCount());
    EXPECT_EQ(0u, MissionCliGetPartyRowCount()) << "a batch starts the rows anew";
    // The walk starts at 0 and moves the index on by itself until it answers null.
    uint32_t index = 0;
    std::vector<uint32_t> ids;
    while (const MissionCliTournament* const tournament = MissionCliNextTournament(&index))
        ids.push_back(tournament->tournamentId);
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), ids);

    // Removal outside a batch announces the set alone.
    Push(TournamentMsgId{TOURNAMENT_MSG_REMOVE, 7});
    EXPECT_EQ(std::vector<TestBroadcast>{kChanged}, Take());
    EXPECT_EQ(nullptr, MissionCliGetTournament(7));
    EXPECT_EQ(1u, MissionCliGetTournamentCount());
    EXPECT_TRUE(m_session->IsConnected());
}

TEST_F(TournamentTest, PartyRowsFollowTheServer) {
    Push(Tournament(4, 2, 1, 0, 100));
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 4, 2, 1, u"First"));
    // No tournament 6 has been added, and the row is accepted all the same: rows do not depend on
    // the tournament being known.
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 6, 1, 1, u"Other"));
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 4, 3, 1,
             u"A party name far longer than the thirty-one units a row keeps"));
    Take();
    // Two rows name tournament 4, with the types 2 and 3; the lookup answers the first of them.
    EXPECT_EQ(2u, MissionCliGetPartyTournamentType(4));
    EXPECT_EQ(std::u16string(u"A party name far longer than th"),
              std::u16string(MissionCliGetPartyRow(2)->partyName));

    // Type 0 removes exactly one row: the first, the last moving into its place.
    Push(TournamentMsgRowRemove{TOURNAMENT_MSG_ROW_REMOVE, 4, 0});
    // The rows were 4, 6, 4. The first goes and the last takes its place, which leaves 4 with type
    // 3 and then 6. Code that keeps a row's index across a removal would find another row there.
    EXPECT_EQ(std::vector<TestBroadcast>{kRowsChanged}, Take());
    ASSERT_EQ(2u, MissionCliGetPartyRowCount());
    EXPECT_EQ(3u, MissionCliGetPartyTournamentType(4));
    // A type no row has removes nothing and says nothing.
    Push(TournamentMsgRowRemove{TOURNAMENT_MSG_ROW_REMOVE, 6, 9});
    EXPECT_EQ(std::vector<TestBroadcast>{}, Take());
    EXPECT_EQ(2u, MissionCliGetPartyRowCount());

    // An update finds its row by the tournament and replaces the type, so the lookup goes from 3
    // to 8.
    Push(Row(TOURNAMENT_MSG_ROW_UPDATE, 4, 8, 6, u"Renamed"));
    EXPECT_EQ(std::vector<TestBroadcast>{kRowsChanged}, Take());
    EXPECT_EQ(8u, MissionCliGetPartyTournamentType(4));
    Push(Row(TOURNAMENT_MSG_ROW_UPDATE, 77, 8, 6, u"Nobody"));
    EXPECT_EQ(std::vector<TestBroadcast>{}, Take()) << "no row of that tournament";

    // Clearing a tournament's groups takes its first row too.
    Push(TournamentMsgId{TOURNAMENT_MSG_CLEAR_GROUPS, 4});
    // The row's removal has no broadcast of its own here: just the change of the tournaments is
    // told.
    EXPECT_EQ(std::vector<TestBroadcast>{kChanged}, Take());
    EXPECT_EQ(0u, MissionCliGetPartyTournamentType(4));
    // What is left is the row of tournament 6.
    EXPECT_EQ(1u, MissionCliGetPartyRowCount());
}

// One entry of a group. The client keeps it pending until a group message arrives and says where
// it belongs.
TournamentMsgGroupEntry Entry(uint32_t number, const char16_t name[], const char16_t tag[], uint32_t value) {
    TournamentMsgGroupEntry entry = {};
    entry.id = TOURNAMENT_MSG_GROUP_ENTRY;
    entry.number = number;
    StrCopy(entry.name, name, TOURNAMENT_MSG_NAME_CHARS);
    StrCopy(entry.tag, tag, TOURNAMENT_MSG_TAG_CHARS);
    entry.value = value;
    // These values differ from one another, so that a field copied from its neighbour shows in the
    // test below.
    entry.b[0] = 1;
    entry.b[3] = 4;
    entry.h1 = 0x1111;
    entry.h2 = 0x2222;
    entry.c[1] = 6;
    entry.h3 = 0x3333;
    entry.h4 = 0x4444;
    entry.w[0] = 0xA;
    entry.w[2] = 0xC;
    entry.b5 = 9;
    return entry;
}

TEST_F(TournamentTest, GroupsTakeThePendingEntriesInArrivalOrder) {
    Push(Tournament(3, 2, 1, 0, 100));
    Take();
    // The name and the tag are both too long, and the value is 0xFFFF; the second entry has short
    // texts and a small value, for comparison.
    Push(Entry(10, u"The First Company of a Name Too Long to Keep", u"ABCDE", 0xFFFF));
    Push(Entry(11, u"Second", u"XY", 5));
    // Tournament 3, group index 2. The broadcast carries the same two numbers and not the entries,
    // which a listener has to fetch.
    Push(TournamentMsgGroup{TOURNAMENT_MSG_GROUP, 3, 2, 0x42});
    EXPECT_EQ(std::vector<TestBroadcast>({{UI_MSG_TOURNAMENT_GROUP_CHANGED, TestBroadcastWords({3, 2})}}),
              Take());
    ASSERT_EQ(2u, MissionCliGetTournamentPartyCount(3, 2));
    EXPECT_EQ(0u, MissionCliGetTournamentPartyCount(3, 1)) << "the slots before it stay empty";
    const MissionCliTournamentEntry* const first = MissionCliGetTournamentParty(3, 2, 0);
    const MissionCliTournamentEntry* const second = MissionCliGetTournamentParty(3, 2, 1);
    // Two entries have the indexes 0 and 1; the index equal to the count gives null.
    EXPECT_EQ(nullptr, MissionCliGetTournamentParty(3, 2, 2));
    EXPECT_EQ(std::u16string(u"The First Company of a Name Too"), std::u16string(first->entryName));
    EXPECT_EQ(std::u16string(u"ABCD"), std::u16string(first->entryTag));
    // 0xFFFF is not kept as 65535 but becomes the full 32-bit value, while the 5 of the second
    // entry stays 5.
    EXPECT_EQ(0xFFFFFFFFu, first->entryValue);
    EXPECT_EQ(5u, second->entryValue);
    // Positions count from 1 in the order of arrival; the numbers 10 and 11 that the entries were
    // sent with do not show here.
    EXPECT_EQ(1u, first->position);
    EXPECT_EQ(2u, second->position);
    EXPECT_EQ(0x2222, first->h2);
    EXPECT_EQ(0x1111, first->h1);
    EXPECT_EQ(0x4444, first->h4);
    EXPECT_EQ(0x3333, first->h3);
    EXPECT_EQ(4, first->b[3]);
    EXPECT_EQ(6, first->c[1]);
    EXPECT_EQ(0xCu, first->w[2]);
    EXPECT_EQ(9, first->b5);

    // A new arrival replaces the group's entries; one for an unknown
    // tournament drops what was pending.
    Push(Entry(12, u"Lost", u"L", 1));
    // A group for an unknown tournament is not refused: it is silent, and the connection goes on.
    // It still uses up the pending entry 12.
    Push(TournamentMsgGroup{TOURNAMENT_MSG_GROUP, 99, 0, 0});
    EXPECT_EQ(std::vector<TestBroadcast>{}, Take());
    Push(TournamentMsgGroup{TOURNAMENT_MSG_GROUP, 3, 2, 0x43});
    // This group message came with nothing pending, so it empties the group. Had entry 12 survived
    // the message before, the count would be 1.
    EXPECT_EQ(0u, MissionCliGetTournamentPartyCount(3, 2));
}

TEST_F(TournamentTest, GroupRequestsArePaced) {
    Push(Tournament(3, 2, 1, 0, 100));
    // The arrival sets the group's time and gives it the value 0x42, which a later request sends
    // back.
    Push(TournamentMsgGroup{TOURNAMENT_MSG_GROUP, 3, 0, 0x42});
    const auto request = [](uint32_t group, uint32_t value) {
        return Bytes(MissionMsgTournamentGroup{MISSION_MSG_REQUEST_TOURNAMENT_GROUP, 3, group, value});
    };
    MissionCliRequestTournamentGroup(3, 0);  // just arrived
    MissionCliRequestTournamentGroup(77, 0); // no such tournament
    // This one is asked at once, with the value 0, as there is no earlier answer to refer to.
    MissionCliRequestTournamentGroup(3, 5);  // a group not yet known
    TimeAdvance(2500);
    // 2.5 s after the arrival the group may be asked for again, with its value 0x42.
    MissionCliRequestTournamentGroup(3, 0);
    MissionCliRequestTournamentGroup(3, 0); // within 2 s of the last request
    // One millisecond more than a minute since the last request.
    TimeAdvance(60001);
    MissionCliRequestTournamentGroup(3, 0); // older than a minute: asked as new
    // Three of the six calls reach the server: the unknown group 5, then group 0 with its value,
    // then group 0 with 0 in place of the value once it has grown too old.
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{request(5, 0), request(0, 0x42), request(0, 0)}),
              TakeRequests());
}

TEST_F(TournamentTest, APartyModeChangeForgetsTheTournaments) {
    // Mode 0 is the one the client starts with, so this changes nothing.
    Push(PartyMsgMode{PARTY_MSG_MODE, 0, 0, {}});
    EXPECT_EQ(std::vector<TestBroadcast>{}, Take()) << "an unchanged mode keeps everything";

    Push(Tournament(3, 2, 1, 0, 100));
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 3, 1, 1, u"Ours"));
    Push(Entry(1, u"Them", u"TH", 9));
    Push(TournamentMsgGroup{TOURNAMENT_MSG_GROUP, 3, 0, 0x42});
    ASSERT_EQ(1u, MissionCliGetTournamentPartyCount(3, 0));
    Take();
    Push(PartyMsgMode{PARTY_MSG_MODE, 3, 0, {}});
    // The new mode drops the tournaments, their groups and the rows in one go, and tells of the
    // rows first, as at the end of a batch.
    EXPECT_EQ((std::vector<TestBroadcast>{kRowsChanged, kChanged}), Take());
    EXPECT_EQ(0u, MissionCliGetTournamentCount());
    EXPECT_EQ(0u, MissionCliGetPartyRowCount());
    EXPECT_EQ(nullptr, MissionCliGetTournamentParty(3, 0, 0));
    // The mode does change here, from 3 back to 0, but with both sets already empty there is no
    // broadcast.
    Push(PartyMsgMode{PARTY_MSG_MODE, 0, 0, {}});
    EXPECT_EQ(std::vector<TestBroadcast>{}, Take()) << "nothing left to announce";

    // A batch under way goes on into an empty set and still ends.
    Push(TournamentMsgEmpty{TOURNAMENT_MSG_BATCH_BEGIN});
    Push(Tournament(5, 2, 1, 0, 100));
    // Empties the batch as gathered so far, so 5 is lost, but the batch itself stays open. Were it
    // ended here, the batch end below would be refused and the connection closed.
    Push(PartyMsgMode{PARTY_MSG_MODE, 3, 0, {}});
    Push(Tournament(6, 2, 1, 0, 100));
    Push(TournamentMsgEmpty{TOURNAMENT_MSG_BATCH_END});
    EXPECT_EQ(nullptr, MissionCliGetTournament(5));
    EXPECT_NE(nullptr, MissionCliGetTournament(6));
    EXPECT_EQ(1u, MissionCliGetTournamentCount());
    EXPECT_TRUE(m_session->IsConnected());
}

// Notices depend on the map the player is on, so these tests begin on an arena, a map of region
// type 4.
class TournamentNoticeTest : public TournamentTest {
protected:
    void SetUp() override {
        TournamentTest::SetUp();
        const uint32_t arena = FindMap(4);
        // MISSIONS means that no such map was found, and it must not go on as a map number.
        ASSERT_LT(arena, MISSIONS);
        IMissionCliSetDistrict(arena, 0, 1);
    }
};

TEST_F(TournamentNoticeTest, TheNearestEventIsAnnounced) {
    // The status text for state 3 with the numbers 3 and 7 that Tournament puts into its records.
    // It is part of the expected notice for a running tournament.
    const char16_t* const status = ConstTournamentFormatStatus(3, 3, 7);
    const std::u16string registered = TextEncodeParams(59884, TEXT_PARAM_CODED1, TextEncode(1001), 0);
    const std::u16string running =
        TextEncodeParams(59901, TEXT_PARAM_CODED1, TextEncode(1002), TEXT_PARAM_CODED2, status,
                         TEXT_PARAM_NUMBER1, 3, TEXT_PARAM_NUMBER2, 7, 0);
    // Tournament 1 starts in 500 s; tournament 2's event passed 100 s ago.
    Push(Tournament(1, 1, 1, 0, 500));
    EXPECT_EQ(std::vector<Notice>{}, TakeNotices()) << "no party row yet";
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 1, 1, 1, u"Ours"));
    // The row completes what a notice needs. It names tournament 1 and the 500 s left until its
    // event.
    EXPECT_EQ(std::vector<Notice>({{registered, 4, 1, 500}}), TakeNotices());
    Push(Tournament(2, 1, 3, 600, 500));
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 2, 1, 4, u"Ours"));
    // Tournament 2 arrives without a row, so 1 is announced once more. Its row then makes it the
    // nearest: 500 less 600 would be 100 s in the past, which counts as 0 and comes before 500.
    EXPECT_EQ(std::vector<Notice>({{registered, 4, 1, 500}, {running, 4, 2, 0}}), TakeNotices())
        << "a passed event gives 0 s and wins";

    // A row state without a next match, and a tournament for the other kind
    // of map, are passed over; with nothing left the notice goes.
    Push(Row(TOURNAMENT_MSG_ROW_UPDATE, 2, 1, 2, u"Ours"));
    // Row state 2 takes tournament 2 out of the choice, and tournament 1 is announced again.
    EXPECT_EQ(std::vector<Notice>({{registered, 4, 1, 500}}), TakeNotices());
    // The same tournament with kind 0 in place of 1, which no longer fits an arena.
    TournamentMsgRecord other = Tournament(1, 0, 1, 0, 500);
    other.id = TOURNAMENT_MSG_REPLACE;
    Push(other);
    // An empty notice is broadcast once to clear the old one. The row's removal below finds
    // nothing shown and stays silent.
    EXPECT_EQ(std::vector<Notice>({{u"", 0, 0, 0}}), TakeNotices());
    Push(TournamentMsgRowRemove{TOURNAMENT_MSG_ROW_REMOVE, 1, 0});
    EXPECT_EQ(std::vector<Notice>{}, TakeNotices()) << "a removed notice is not removed again";
}

TEST_F(TournamentNoticeTest, AStartedTournamentNamesTheNextMatch) {
    const char16_t* const status = ConstTournamentFormatStatus(2, 3, 7);
    const std::u16string noParty =
        TextEncodeParams(61782, TEXT_PARAM_NUMBER1, 3, TEXT_PARAM_NUMBER2, 7, TEXT_PARAM_CODED1,
                         TextEncode(1001), TEXT_PARAM_LITERAL2, u"Ours", TEXT_PARAM_CODED3, status, 0);
    // State 2, with 10 of the 70 seconds gone, leaves 60 s. Both notices below show that time.
    Push(Tournament(1, 1, 2, 10, 70));
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 1, 1, 1, u"Ours"));
    EXPECT_EQ(std::vector<Notice>({{TextEncode(63053), 4, 1, 60}}), TakeNotices());
    // The tournament stays as it is and just the row's state goes from 1 to 7. That alone changes
    // the text and turns the notice's kind from 4 to 5.
    Push(Row(TOURNAMENT_MSG_ROW_UPDATE, 1, 1, 7, u"Ours"));
    EXPECT_EQ(std::vector<Notice>({{noParty, 5, 1, 60}}), TakeNotices())
        << "the player has no tournament party";
}

TEST_F(TournamentNoticeTest, NothingIsAnnouncedOutsideTheArenas) {
    const uint32_t town = FindMap(2);
    ASSERT_LT(town, MISSIONS);
    // Replaces the arena set in SetUp. The tournament and the row that follow are those that give
    // a notice at the start of TheNearestEventIsAnnounced, so the map is what makes the
    // difference.
    IMissionCliSetDistrict(town, 0, 1);
    Push(Tournament(1, 1, 1, 0, 500));
    Push(Row(TOURNAMENT_MSG_ROW_ADD, 1, 1, 1, u"Ours"));
    EXPECT_EQ(std::vector<Notice>{}, TakeNotices());
}

// Contradictions close the connection with one line and change nothing.
TEST_F(TournamentTest, ContradictionsAreRefused) {
    // A tournament that must survive the refusals; it is looked up again at the end, after the
    // last connection has closed.
    Push(Tournament(5, 2, 1, 0, 100));
    struct Case {
        const char* line;
        std::vector<uint8_t> before; // sent first, accepted
        std::vector<uint8_t> record;
    };
    // A replace needs a tournament that is there, and 6 is not.
    TournamentMsgRecord replace = Tournament(6, 2, 1, 0, 100);
    replace.id = TOURNAMENT_MSG_REPLACE;
    // The lines are matched with the message number and the condition, so a record refused for
    // another reason than the one meant fails its case. The two limits are tested with the lowest
    // value that is too large.
    const Case kCases[] = {
        {"Msg: message 367 refused: IsBatching(); reading stops",
         {},
         Bytes(TournamentMsgEmpty{TOURNAMENT_MSG_BATCH_END})},
        {"Msg: message 366 refused: !IsBatching(); reading stops",
         Bytes(TournamentMsgEmpty{TOURNAMENT_MSG_BATCH_BEGIN}),
         Bytes(TournamentMsgEmpty{TOURNAMENT_MSG_BATCH_BEGIN})},
        {"Msg: message 369 refused: tourn; reading stops",
         {},
         Bytes(TournamentMsgId{TOURNAMENT_MSG_REMOVE, 6})},
        {"Msg: message 370 refused: tourn; reading stops",
         {},
         Bytes(TournamentMsgId{TOURNAMENT_MSG_CLEAR_GROUPS, 6})},
        {"Msg: message 371 refused: tourn; reading stops", {}, Bytes(replace)},
        {"Msg: message 368 refused: a tournament id within its limit; reading stops",
         {},
         Bytes(Tournament(TOURNAMENT_IDS_MAX, 2, 1, 0, 100))},
        {"Msg: message 376 refused: a group index within its limit; reading stops",
         {},
         Bytes(TournamentMsgGroup{TOURNAMENT_MSG_GROUP, 5, TOURNAMENT_GROUPS_MAX, 0})},
    };
    // The fixture's own connection goes first. Each case then opens its own, because a refusal
    // closes the connection it came over.
    m_session.reset();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        CTestGameSession session;
        ASSERT_TRUE(session.IsConnected());
        if (!c.before.empty())
            session.Push((uint32_t)c.before.size(), c.before.data());
        // Shows that the preparing record was accepted, so that the closing seen later comes from
        // the tested one.
        ASSERT_FALSE(session.IsClosed());
        // Taken after the preparing record: the batch begun there is part of the state that the
        // refused second begin must leave alone.
        const uint64_t before = IMissionCliGetStateDigest();
        CTestLogCapture log;
        session.Push((uint32_t)c.record.size(), c.record.data());
        // The record is read while the session runs, so the test runs it until the refusal has
        // closed it.
        ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
        EXPECT_EQ(before, IMissionCliGetStateDigest());
        // One refusal in all, and the next check finds the expected line. Together they rule out a
        // second refusal after the first.
        EXPECT_EQ(1u, log.CountLines("refused")) << log.Text();
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
    }
    EXPECT_NE(nullptr, MissionCliGetTournament(5));
}

} // namespace
