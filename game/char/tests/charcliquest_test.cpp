// The quest log, scripted against the fake game server: what the frames hear
// of each quest message and what the log holds after it, the queries the
// quest windows read it through, and the refusals of its messages.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/tests/charclirefused.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Heard = std::vector<TestBroadcast>;

// The marker expected of a quest that has no place: both coordinates at positive infinity, the
// other two words zero. Infinity compares equal to itself, so Held can test it with ==; with NaN
// in its place those comparisons would fail.
constexpr CharCliQuestMarker kNone = {INFINITY, INFINITY, 0, 0};

// Builds message 72. Only x, y and plane of the marker go into the record, so the markers in these
// tests keep word4 at 0 to match what the log holds afterwards. The name is copied within
// CHAR_QUEST_TEXT_CHARS and the other texts stay empty.
CharMsgQuestAdd IAdd(uint32_t quest, CharCliQuestMarker at, uint32_t map, uint32_t flags,
                     const char16_t name[] = u"", uint32_t value = 0) {
    CharMsgQuestAdd record = {CHAR_MSG_QUEST_ADD, quest, at.x, at.y, at.plane, map, flags, {}, {}, {}, value};
    StrCopy(record.name, name, CHAR_QUEST_TEXT_CHARS);
    return record;
}

// Builds message 79, which carries neither marker nor map. That is why the steps below expect
// kNone and CHAR_QUEST_MAP_NONE after it, even for a quest that had a marker before.
CharMsgQuestUpdate IUpdate(uint32_t quest, uint32_t flags, const char16_t name[] = u"",
                           const char16_t text2[] = u"", const char16_t text3[] = u"", uint32_t value = 0) {
    CharMsgQuestUpdate record = {CHAR_MSG_QUEST_UPDATE, quest, flags, {}, {}, {}, value};
    StrCopy(record.name, name, CHAR_QUEST_TEXT_CHARS);
    StrCopy(record.text2, text2, CHAR_QUEST_TEXT_CHARS);
    StrCopy(record.text3, text3, CHAR_QUEST_TEXT_CHARS);
    return record;
}

CharMsgQuestDesc IDesc(uint32_t quest, const char16_t description[], const char16_t description2[]) {
    CharMsgQuestDesc record = {CHAR_MSG_QUEST_DESC, quest, {}, {}};
    StrCopy(record.description, description, CHAR_QUEST_DESC_CHARS);
    StrCopy(record.description2, description2, CHAR_QUEST_DESC_CHARS);
    return record;
}

CharMsgQuestDesc2 IDesc2(uint32_t quest, const char16_t description2[]) {
    CharMsgQuestDesc2 record = {CHAR_MSG_QUEST_DESC_2, quest, {}};
    StrCopy(record.description2, description2, CHAR_QUEST_DESC_CHARS);
    return record;
}

// Messages 76, 80 and 82 share this one layout, so the id passed in decides what the client does
// with the same fields.
CharMsgQuestMarker IMarker(uint32_t id, uint32_t quest, CharCliQuestMarker at, uint32_t map) {
    return {id, quest, at.x, at.y, at.plane, map};
}

// Takes the raw bytes of the whole struct, so a notice matches only if every word is the same, the
// marker's word4 included, and floats are compared by their bits.
TestBroadcast INotice(uint32_t msgId, uint32_t quest, CharCliQuestMarker marker, uint32_t map,
                      uint32_t flags) {
    const CharCliQuestNotice notice = {quest, marker, map, flags};
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(&notice);
    return {msgId, std::vector<uint8_t>(bytes, bytes + sizeof(notice))};
}

TestBroadcast IRemoved(uint32_t quest) {
    return {UI_MSG_QUEST_REMOVED, TestBroadcastWords({quest})};
}

// What the log holds of a quest, as the windows and the compass see it.
struct Held {
    uint32_t quest;
    uint32_t flags;
    std::u16string name;
    CharCliQuestMarker marker;
    uint32_t map;
    // Exact float comparison is enough here: the coordinates are carried through the messages
    // unchanged, not computed.
    bool operator==(const Held& other) const {
        return quest == other.quest && flags == other.flags && name == other.name &&
               marker.x == other.marker.x && marker.y == other.marker.y &&
               marker.plane == other.marker.plane && marker.word4 == other.marker.word4 && map == other.map;
    }
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Held. The
// name is shown by its length because a narrow stream cannot print a char16_t string.
void PrintTo(const Held& held, std::ostream* out) {
    *out << "{" << held.quest << ", flags " << held.flags << ", name of " << held.name.size() << ", at "
         << held.marker.x << " " << held.marker.y << " " << held.marker.plane << " " << held.marker.word4
         << ", map " << held.map << "}";
}

// Reads the log from both sides: id, flags and name through the public queries, marker and map
// from the record itself. The name is copied into a string, so the result stays valid when a later
// message changes the log.
std::vector<Held> ILog() {
    std::vector<Held> log;
    uint32_t cursor = 0;
    for (uint32_t quest = CharCliQuestEnum(&cursor); quest != CHAR_QUEST_NONE;
         quest = CharCliQuestEnum(&cursor)) {
        CharCliQuestText text = {};
        CharCliQuestGetText(quest, &text);
        const CharCliQuest* const record = ICharCliQuestFind(ICharCliGetContext(), quest);
        log.push_back({quest, text.flags, text.name, record->marker, record->map});
    }
    return log;
}

class CharCliQuestTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame({
            {UI_MSG_QUEST_ADDED, sizeof(CharCliQuestNotice)},
            {UI_MSG_QUEST_DESC_FILLED, sizeof(CharCliQuestNotice)},
            {UI_MSG_QUEST_MARKER_MOVED, sizeof(CharCliQuestNotice)},
            {UI_MSG_QUEST_MARKER_CHANGED, sizeof(CharCliQuestNotice)},
            {UI_MSG_QUEST_MARKER_SET, sizeof(CharCliQuestNotice)},
            {UI_MSG_QUEST_REMOVED, 4},
            {UI_MSG_QUEST_ENTRIES, 0},
            {UI_MSG_QUEST_ACTIVE_CLEARED, 0},
        });
        // The spy was given size 0 for this message, as a flat copy would keep a pointer to
        // entries that are gone. This copier writes words instead: one entry becomes six of them,
        // the reserved word, the count, then the entry's four.
        m_spy->CopyWith(UI_MSG_QUEST_ENTRIES, [](const void* msg) {
            // The entries live for the broadcast only: the count and each
            // entry's words.
            const CharCliQuestEntries& entries = *static_cast<const CharCliQuestEntries*>(msg);
            std::vector<uint8_t> bytes = TestBroadcastWords({entries.reserved, entries.count});
            for (uint32_t i = 0; i < entries.count; ++i) {
                const CharCliQuestEntry& e = entries.entries[i];
                // The order is kind, a, c, b, so a relay of 1, 2, 3 appears in the expectations as
                // 1, 3, 2.
                const std::vector<uint8_t> words = TestBroadcastWords({e.kind, e.a, e.c, e.b});
                bytes.insert(bytes.end(), words.begin(), words.end());
            }
            // The extra byte makes the copy nine bytes long, which no expected list of whole words
            // can equal.
            if (!entries.count && entries.entries)
                bytes.push_back(0xEE); // an empty list must not point anywhere
            return bytes;
        });
        ConnectGame();
    }
};

// One quest's life and another's, message by message: what the frames hear,
// which quest is active, and what the log holds after each.
TEST_F(CharCliQuestTest, EachMessageAsTheFramesHearIt) {
    const CharCliQuestMarker at20 = {1.5f, -2.0f, 3, 0};
    const CharCliQuestMarker at10 = {5.0f, 6.0f, 1, 0};
    const CharCliQuestMarker set10 = {7.0f, 8.0f, 2, 0};
    const CharCliQuestMarker moved20 = {1.0f, 1.0f, 0, 0};
    const CharCliQuestMarker moved10 = {9.0f, 9.5f, 0, 0};
    const CharCliQuestMarker changed20 = {3.0f, 3.0f, 1, 0};
    // Each step starts from the state the one before it left, and log is the entire log after the
    // step in id order. Moving or adding a step therefore changes the expectations of those that
    // follow.
    struct Step {
        const char* title;
        std::function<void()> push;
        Heard heard;
        uint32_t active;
        std::vector<Held> log;
    };
    // Quest 10's flags show the rules: 79 sets 0x4, 72 announces 0x8 but the log keeps 0x4, the
    // next 79 replaces it with 0x10, and 76 adds 0x2 to make 0x12. Quest 20 goes from 0x30 to 0x31
    // when 75 arrives, and a later 79 with 0x40 leaves 0x41, since the described bit outlives the
    // replacement.
    const Step steps[] = {
        {"72 gives a quest and makes it active",
         [&] { Push(IAdd(20, at20, 101, 0x30, u"Ada")); },
         {INotice(UI_MSG_QUEST_ADDED, 20, at20, 101, 0x30)},
         20,
         {{20, 0x30, u"Ada", at20, 101}}},
        {"79 gives one without a marker; the active quest stays",
         [&] { Push(IUpdate(10, 0x4, u"Bo")); },
         {INotice(UI_MSG_QUEST_ADDED, 10, kNone, CHAR_QUEST_MAP_NONE, 0x4)},
         20,
         {{10, 0x4, u"Bo", kNone, 877}, {20, 0x30, u"Ada", at20, 101}}},
        {"72 of a held quest keeps its flags, moves its marker, makes it active",
         [&] { Push(IAdd(10, at10, 102, 0x8, u"Bo 2")); },
         {INotice(UI_MSG_QUEST_ADDED, 10, at10, 102, 0x8)},
         10,
         {{10, 0x4, u"Bo 2", at10, 102}, {20, 0x30, u"Ada", at20, 101}}},
        {"79 of a held quest replaces its flags and ends its marker",
         [&] { Push(IUpdate(10, 0x10, u"Bo 3")); },
         {INotice(UI_MSG_QUEST_ADDED, 10, kNone, 877, 0x10)},
         10,
         {{10, 0x10, u"Bo 3", kNone, 877}, {20, 0x30, u"Ada", at20, 101}}},
        {"75 fills the descriptions",
         [&] { Push(IDesc(20, u"Find the well.", u"It is dry.")); },
         {INotice(UI_MSG_QUEST_DESC_FILLED, 20, at20, 101, 0x31)},
         10,
         {{10, 0x10, u"Bo 3", kNone, 877}, {20, 0x31, u"Ada", at20, 101}}},
        {"83 replaces the second description of a described quest",
         [&] { Push(IDesc2(20, u"It is full again.")); },
         {INotice(UI_MSG_QUEST_DESC_FILLED, 20, at20, 101, 0x31)},
         10,
         {{10, 0x10, u"Bo 3", kNone, 877}, {20, 0x31, u"Ada", at20, 101}}},
        {"83 of a quest without descriptions is ignored",
         [&] { Push(IDesc2(10, u"Nothing.")); },
         {},
         10,
         {{10, 0x10, u"Bo 3", kNone, 877}, {20, 0x31, u"Ada", at20, 101}}},
        {"79 of a described quest keeps it described",
         [&] { Push(IUpdate(20, 0x40, u"Ada")); },
         {INotice(UI_MSG_QUEST_ADDED, 20, kNone, 877, 0x41)},
         10,
         {{10, 0x10, u"Bo 3", kNone, 877}, {20, 0x41, u"Ada", kNone, 877}}},
        {"76 places a marker",
         [&] { Push(IMarker(CHAR_MSG_QUEST_MARKER_SET, 10, set10, 103)); },
         {INotice(UI_MSG_QUEST_MARKER_SET, 10, set10, 103, 0x12)},
         10,
         {{10, 0x12, u"Bo 3", set10, 103}, {20, 0x41, u"Ada", kNone, 877}}},
        {"80 moves the marker of a quest not active unheard",
         [&] { Push(IMarker(CHAR_MSG_QUEST_MARKER_MOVE, 20, moved20, 104)); },
         {},
         10,
         {{10, 0x12, u"Bo 3", set10, 103}, {20, 0x41, u"Ada", moved20, 104}}},
        {"80 moves the active quest's marker",
         [&] { Push(IMarker(CHAR_MSG_QUEST_MARKER_MOVE, 10, moved10, 105)); },
         {INotice(UI_MSG_QUEST_MARKER_MOVED, 10, moved10, 105, 0x12)},
         10,
         {{10, 0x12, u"Bo 3", moved10, 105}, {20, 0x41, u"Ada", moved20, 104}}},
        {"82 moves the marker and makes the quest active",
         [&] { Push(IMarker(CHAR_MSG_QUEST_MARKER_CHANGE, 20, changed20, 106)); },
         {INotice(UI_MSG_QUEST_MARKER_CHANGED, 20, changed20, 106, 0x41)},
         20,
         {{10, 0x12, u"Bo 3", moved10, 105}, {20, 0x41, u"Ada", changed20, 106}}},
        {"81 removes the active quest, and none is active",
         [&] {
             // The notice of a removal carries just the id. No other quest takes over as the
             // active one, although 10 is still in the log.
             Push(CharMsgValue{CHAR_MSG_QUEST_REMOVE, 20});
         },
         {IRemoved(20)},
         0,
         {{10, 0x12, u"Bo 3", moved10, 105}}},
        {"81 of a quest the log does not hold is heard all the same",
         [&] {
             Push(CharMsgValue{CHAR_MSG_QUEST_REMOVE, 99});
         },
         {IRemoved(99)},
         0,
         {{10, 0x12, u"Bo 3", moved10, 105}}},
        {"73 marks the quest done and removes it",
         [&] {
             // What the frames hear is the same as for 81. The difference is the done bit, which
             // is checked after the loop.
             Push(CharMsgValue{CHAR_MSG_QUEST_DONE, 10});
         },
         {IRemoved(10)},
         0,
         {}},
    };
    // The broadcasts are taken right after the push, so heard covers this step alone.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        step.push();
        EXPECT_EQ(step.heard, Take());
        EXPECT_EQ(step.active, ICharCliGetContext()->activeQuest);
        EXPECT_EQ(step.log, ILog());
    }
    // Both quests have left the log, 10 by message 73 and 20 by 81, and just the first of them
    // counts as done.
    EXPECT_TRUE(CharCliIsQuestDone(10));
    EXPECT_FALSE(CharCliIsQuestDone(20));
    // A refused message would have closed the connection, so this also shows that the ignored 83
    // and the removal of quest 99 were accepted.
    EXPECT_TRUE(m_session->IsConnected());
}

// The done bits of 73 are the server's until it sends them all (74).
TEST_F(CharCliQuestTest, ADoneBitSurvivesOnlyIfTheReplacementHasIt) {
    // The two ids lie in different 32-bit words, 5 in the first and 40 in the second at bit 8, so
    // the replacement has to reach beyond the first word to clear 40.
    Push(CharMsgValue{CHAR_MSG_QUEST_DONE, 5});
    Push(CharMsgValue{CHAR_MSG_QUEST_DONE, 40});
    EXPECT_TRUE(CharCliGetQuestDoneBits().BitTest(40));
    Push(CharMsgQuestDoneBits{CHAR_MSG_QUEST_DONE_BITS, 2, {1u << 5, 0}});
    const CBitArray& bits = CharCliGetQuestDoneBits();
    EXPECT_TRUE(bits.BitTest(5));
    EXPECT_FALSE(bits.BitTest(40));
    EXPECT_EQ(1u, bits.WordCount()) << "the trailing zero word is dropped";
    // Neither quest was ever in the log, yet both removals are heard; the replacement of the bits
    // adds no broadcast to them.
    EXPECT_EQ((Heard{IRemoved(5), IRemoved(40)}), Take());
}

// 77 keeps nothing: the frames get its values as one entry, or none.
TEST_F(CharCliQuestTest, RelayedValuesAreOneEntryOrNone) {
    // The digest taken here and again at the end shows that the relays leave the client's state as
    // it was.
    const uint64_t before = ICharCliGetStateDigest();
    // Three cases: values present, all three zero, and one nonzero among zeros. Only the all-zero
    // relay gives an empty list; the single 9 is enough to make an entry.
    Push(CharMsgQuestRelay{CHAR_MSG_QUEST_RELAY, 1, 2, 3});
    Push(CharMsgQuestRelay{CHAR_MSG_QUEST_RELAY, 0, 0, 0});
    Push(CharMsgQuestRelay{CHAR_MSG_QUEST_RELAY, 0, 0, 9});
    const Heard heard = {
        {UI_MSG_QUEST_ENTRIES, TestBroadcastWords({0, 1, CHAR_QUEST_ENTRY_KIND, 1, 3, 2})},
        {UI_MSG_QUEST_ENTRIES, TestBroadcastWords({0, 0})},
        {UI_MSG_QUEST_ENTRIES, TestBroadcastWords({0, 1, CHAR_QUEST_ENTRY_KIND, 0, 9, 0})},
    };
    EXPECT_EQ(heard, Take());
    EXPECT_EQ(before, ICharCliGetStateDigest());
}

// One sequence of states: the quests pushed early are the ones the later checks read, so the order
// of the blocks matters.
TEST_F(CharCliQuestTest, TheQueriesOfTheQuestWindows) {
    // Nothing active yet.
    uint32_t quest = 7;
    CharCliQuestMarker marker = {};
    uint32_t map = 0;
    // The outs are written even when the answer is false: quest starts at 7 and map at 0, and both
    // must come back changed.
    EXPECT_FALSE(CharCliQuestGetActive(&quest, &marker, &map));
    EXPECT_EQ(0u, quest);
    EXPECT_TRUE(std::isinf(marker.x) && std::isinf(marker.y));
    EXPECT_EQ(CHAR_QUEST_MAP_NONE, map);

    // Enumeration in id order, whatever the order of arrival.
    Push(IUpdate(30, 0, u"C", u"c2", u"c3", 3));
    Push(IUpdate(10, 0, u"A", u"a2", u"a3", 1));
    // Of these quests, 20 is the one that arrives by message 72, which makes it active. The checks
    // of the active quest further down rely on that and on the marker and map given here.
    Push(IAdd(20, {4.0f, 5.0f, 6, 0}, 55, 0, u"B", 2));
    uint32_t cursor = 0;
    std::vector<uint32_t> ids;
    for (uint32_t id = CharCliQuestEnum(&cursor); id != CHAR_QUEST_NONE; id = CharCliQuestEnum(&cursor))
        ids.push_back(id);
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 30}), ids);
    EXPECT_EQ(CHAR_QUEST_NONE, CharCliQuestEnum(&cursor)) << "done stays done";

    // Texts; the mission info only once the descriptions came.
    CharCliQuestText text = {};
    CharCliQuestGetText(10, &text);
    EXPECT_EQ(std::u16string(u"A"), text.name);
    EXPECT_EQ(std::u16string(u"a2"), text.text2);
    CharCliQuestMissionInfo info = {};
    // Quest 10 is held but not described, which is an ordinary false. Asking for a quest the log
    // does not hold is an assertion instead, as the death test below shows.
    EXPECT_FALSE(CharCliQuestGetMissionInfo(10, &info));
    Push(IDesc(10, u"Go north.", u""));
    // ASSERT rather than EXPECT, because the texts of info are read next and are filled in only on
    // success.
    ASSERT_TRUE(CharCliQuestGetMissionInfo(10, &info));
    EXPECT_EQ(std::u16string(u"Go north."), info.description);
    EXPECT_EQ(std::u16string(u""), info.description2) << "an empty text reads as empty";
    EXPECT_EQ(std::u16string(u"a3"), info.text3);
    EXPECT_EQ(1u, info.value);

    // A text the server left empty, or the log holds none of, reads as "".
    Push(IUpdate(40, 0));
    CharCliQuestGetText(40, &text);
    EXPECT_EQ(std::u16string(u""), text.name);
    EXPECT_EQ(std::u16string(u""), text.text2);
    // Empties the name in the log's own record, a state reached here without a message. The
    // pointer is used unchecked because 20 was added above.
    ICharCliQuestFind(ICharCliGetContext(), 20)->name[0] = 0;
    CharCliQuestGetText(20, &text);
    EXPECT_EQ(std::u16string(u""), text.name);

    // The active quest: 20 since its 72, and none once cleared.
    EXPECT_TRUE(CharCliQuestGetActive(&quest, &marker, &map));
    EXPECT_EQ(20u, quest);
    EXPECT_EQ(4.0f, marker.x);
    EXPECT_EQ(5.0f, marker.y);
    EXPECT_EQ(6u, marker.plane);
    EXPECT_EQ(55u, map);
    EXPECT_TRUE(CharCliQuestGetActive(nullptr, nullptr, nullptr)) << "each out may be left out";
    CharCliQuestClearActive();
    // The three outs still hold quest 20's values from the call before, so these checks prove that
    // a false answer overwrites them: 20 becomes 0, plane 6 becomes 0 and map 55 becomes
    // CHAR_QUEST_MAP_NONE.
    EXPECT_FALSE(CharCliQuestGetActive(&quest, &marker, &map));
    EXPECT_EQ(0u, quest);
    EXPECT_TRUE(std::isinf(marker.x) && marker.x > 0 && std::isinf(marker.y) && marker.y > 0);
    EXPECT_EQ(0u, marker.plane);
    EXPECT_EQ(CHAR_QUEST_MAP_NONE, map);
}

// The log and the active quest belong to the map; the done bits to the
// account.
TEST_F(CharCliQuestTest, TheMapChangeEmptiesTheLogAndKeepsTheDoneBits) {
    // Sets up everything the reset has to deal with: a described quest that is also active, and a
    // done bit for a quest the log does not hold.
    Push(IAdd(3, {1, 2, 0, 0}, 7, 0, u"Q"));
    Push(IDesc(3, u"one", u"two"));
    Push(CharMsgValue{CHAR_MSG_QUEST_DONE, 9});
    CharCliContextReset();
    const uint64_t once = ICharCliGetStateDigest();
    // The second reset must find nothing left to change, so the digest after it equals the one
    // after the first.
    CharCliContextReset();
    EXPECT_EQ(once, ICharCliGetStateDigest());
    EXPECT_EQ(std::vector<Held>{}, ILog());
    EXPECT_EQ(0u, ICharCliGetContext()->activeQuest);
    EXPECT_TRUE(CharCliIsQuestDone(9));
}

// The log is empty here, so quest 4 is not in it. EXPECT_DEATH runs its statement in a child
// process, which lets the second query start from an undisturbed state.
TEST(CharCliQuestDeathTest, TheQueriesNameAQuestOfTheLog) {
    CTestPropScope scope;
    CharCliQuestText text = {};
    CharCliQuestMissionInfo info = {};
    EXPECT_DEATH(CharCliQuestGetText(4, &text), "Assertion: ptr");
    EXPECT_DEATH(CharCliQuestGetMissionInfo(4, &info), "Assertion: ptr");
}

// A contradiction closes the connection with one line and changes nothing.
TEST(CharCliQuestRefusal, EachContradictionIsRefusedAndChangesNothing) {
    // push takes the session as an argument because the loop makes a new one for each case, long
    // after this table is built.
    struct Case {
        const char* title;
        std::function<void(CTestGameSession&)> push;
        const char* reason;
    };
    // The record is captured by value: the temporaries in the table below are gone by the time the
    // returned function runs.
    const auto push = [](auto record) { return [record](CTestGameSession& s) { s.Push(record); }; };
    const CharCliQuestMarker at = {1, 2, 0, 0};
    // Quest 5 is held when a case runs and 6 is not, so the descriptions' flag is tried on both an
    // existing and a new quest. The 0x11 of the second contains bit 0x1, the one message 75 sets
    // in the log.
    const Case kCases[] = {
        {"75 of a quest not held", push(IDesc(6, u"a", u"b")), "refused: ptr;"},
        {"83 of a quest not held", push(IDesc2(6, u"a")), "refused: ptr;"},
        {"76 of a quest not held", push(IMarker(CHAR_MSG_QUEST_MARKER_SET, 6, at, 1)), "refused: ptr;"},
        {"80 of a quest not held", push(IMarker(CHAR_MSG_QUEST_MARKER_MOVE, 6, at, 1)), "refused: ptr;"},
        {"82 of a quest not held", push(IMarker(CHAR_MSG_QUEST_MARKER_CHANGE, 6, at, 1)), "refused: ptr;"},
        {"79 with the descriptions' flag", push(IUpdate(5, CHAR_CHALLENGE_FLAG_DESC_FILLED)),
         "!(flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)"},
        {"79 of a new quest with the descriptions' flag", push(IUpdate(6, 0x11)),
         "!(flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)"},
        {"72 beyond the quest ids", push(IAdd(CHAR_QUEST_ID_LIMIT, at, 1, 0)), "quest < CHAR_QUEST_ID_LIMIT"},
        {"79 beyond the quest ids", push(IUpdate(CHAR_QUEST_ID_LIMIT, 0)), "quest < CHAR_QUEST_ID_LIMIT"},
        {"73 beyond the quest ids", push(CharMsgValue{CHAR_MSG_QUEST_DONE, 0xFFFFFFFF}),
         "quest < CHAR_QUEST_ID_LIMIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        {
            // A refusal closes the connection, so a case cannot reuse the last one's session. The
            // block ends the lives of session and scope before ExeTeardown runs.
            CTestPropScope scope;
            CTestGameSession session;
            ASSERT_TRUE(session.IsConnected());
            // Gives the log a held quest and an active one. Against an empty state, the unchanged
            // digest would say little.
            session.Push(IUpdate(5, 0x2, u"held"));
            session.Push(IAdd(7, at, 3, 0, u"active"));
            // Makes sure the setup itself was accepted; otherwise its refusal could be taken for
            // the one under test.
            ASSERT_FALSE(session.IsClosed());
            ExpectCharCliRefused(
                session, [&] { c.push(session); }, c.reason);
        }
        ExeTeardown();
    }
}

} // namespace
