// The collected lists, the event, text and value lists, the mission entries,
// the map state bits and markers, the minimap drawings, the NPC dialogs and
// the relayed notices, scripted against the fake game server; their queries
// and the refusals of their messages.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/tests/charclirefused.h"

#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testworld.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;
using Seen = std::vector<TestBroadcast>;

// Copies the representation instead of converting the number, so a float can sit in a word list
// and is compared bit for bit: 1.0f becomes 0x3F800000, not 1. Both the dialog copier and the
// expected payloads go through it, so a scale that rounds differently in the last bit fails the
// comparison.
uint32_t IBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Lays the words out in the machine's own byte order, four bytes each, so {9, 0} gives eight
// bytes. A payload copied raw from a flat struct of 32-bit fields has the same form, which lets
// one expected list mix raw payloads with flattened ones.
std::vector<uint8_t> IBytes(const Words& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// A text as its units, after its length.
void IAddText(Words* words, const char16_t* text) {
    // A null text becomes the single word 0xFFFFFFFF, while an empty one becomes the length 0. The
    // two stay distinct in a comparison, and a null is not read as a string.
    if (!text) {
        words->push_back(0xFFFFFFFF);
        return;
    }
    // The length goes in front because texts stand in the middle of a payload. Without it the
    // units could run into the values behind them unnoticed. u"Ab" gives 2, 'A', 'b', with no
    // terminator.
    words->push_back(StrLen(text));
    for (const char16_t* unit = text; *unit; ++unit)
        words->push_back(*unit);
}

// The count precedes the values for the same reason as with texts: two neighbouring lists {1, 2}
// and {3} flatten to 2, 1, 2, 1, 3 and cannot be mistaken for {1} and {2, 3}. A count of 0 adds
// just the 0.
void IAddValues(Words* words, uint32_t count, const uint32_t* values) {
    words->push_back(count);
    words->insert(words->end(), values, values + count);
}

// N is the capacity of the message's value array and has to match the record the message id stands
// for. The caller must pass at most N values, since the copy does not check; the places behind
// them stay 0 and the count tells the receiver how many are meant.
template <uint32_t N>
CharMsgCounted<N> ICounted(uint32_t id, const Words& values) {
    CharMsgCounted<N> record = {id, (uint32_t)values.size(), {}};
    std::copy(values.begin(), values.end(), record.values);
    return record;
}

// N is the text capacity of the message in UTF-16 units and also bounds the copy. The record is
// zeroed first, so the units behind a short text are 0 instead of stack contents.
template <uint32_t N>
CharMsgValueText<N> IValueText(uint32_t id, uint32_t value, const char16_t text[]) {
    CharMsgValueText<N> record = {id, value, {}};
    StrCopy(record.text, text, N);
    return record;
}

// Fixture for the tests that push server messages and compare the broadcasts they cause. The spy
// records each watched broadcast as an id and a byte vector, and Take hands over what has gathered
// since the last call. The tests therefore check the order and number of broadcasts as well as
// their contents, and a message that should do nothing shows up as a missing entry.
class CharCliListTest : public CTestGameFixture {
public:
    void SetUp() override {
        m_scope.emplace();
        // The dialog state is reset before and after each test, so an agent or a new-dialog flag
        // left by one test does not reach the next one's broadcasts.
        ICharCliDialogResetForTest();
        // The number beside each id is the payload size in bytes that the spy copies: 0 for a
        // broadcast without payload, 4, 8 or 12 for flat structs of words. The entries with 1 are
        // the ones whose payload holds pointers or varies in length; each of them gets its own
        // copier in ICopiers, which replaces the raw copy. A new entry with 1 needs a copier too,
        // or its contents are not compared.
        m_spy.emplace(std::map<uint32_t, uint32_t>{
            {UI_MSG_COLLECTED_LIST, 1},     {UI_MSG_COLLECTED_LISTS, 1},     {UI_MSG_COLLECTED_SWAPPED, 1},
            {UI_MSG_COLLECTED_BOTH, 1},     {UI_MSG_EVENT_LIST, 1},          {UI_MSG_TEXT_LIST_ADDED, 1},
            {UI_MSG_TEXT_LIST_CLEARED, 0},  {UI_MSG_MISSION_ENTRY_ADDED, 1}, {UI_MSG_MISSION_ENTRY_DONE, 4},
            {UI_MSG_MISSION_ENTRY_TEXT, 4}, {UI_MSG_VALUE_LIST_SET, 8},      {UI_MSG_PROMOTION_WARNING, 12},
            {UI_MSG_MAP_STATE_CHANGED, 0},  {UI_MSG_MAP_STATE_C_SET, 8},     {UI_MSG_MAP_MARKER_CHANGED, 0},
            {UI_MSG_MINIMAP_DRAWING, 1},    {UI_MSG_MINIMAP_POINT, 12},      {UI_MSG_NPC_DIALOG, 1},
            {UI_MSG_TRANSACTION_DONE, 8},   {UI_MSG_TRANSACTION_FAILED, 4},  {UI_MSG_TRANSACTION_VALUES, 12},
            {UI_MSG_PLAYER_CHAR_RESET, 0},  {UI_MSG_NOTICE_SCALED, 8},       {UI_MSG_NOTICE_ENTRY, 1},
            {UI_MSG_HERO_OFFER, 1},         {UI_MSG_SERVER_HINT, 1},         {UI_MSG_NOTICE_VALUE, 4},
            {UI_MSG_NOTICE_TEXT, 1},        {UI_MSG_NOTICE_SKILL, 12},       {UI_MSG_NOTICE_KIND_0, 12},
            {UI_MSG_NOTICE_KIND_1, 4},      {UI_MSG_NOTICE_KIND_2, 8},       {UI_MSG_NOTICE_KIND_3, 0},
            {UI_MSG_NOTICE_KIND_3 + 2, 0},  {UI_MSG_NOTICE_FLAGS, 1},        {UI_MSG_NOTICE_TWO_TEXTS, 1},
            {UI_MSG_NOTICE_AGENT_TEXT, 1},  {UI_MSG_NOTICE_TEXTS, 1},        {UI_MSG_NOTICE_PLAIN, 0},
            {UI_MSG_NOTICE_PAIR, 8},
        });
        // The copiers are in place before the session is opened, so no broadcast caused by a
        // pushed message can be recorded without them.
        ICopiers();
        ConnectGame();
    }
    void TearDown() override {
        CloseGame();
        ICharCliDialogResetForTest();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    // The payloads with pointers, flattened to words while they live.
    void ICopiers() {
        // The payloads point into lists and texts that belong to the sender, and a list is emptied
        // once it is delivered. Each copier therefore reads through the pointers during the
        // broadcast; keeping the pointers until Take would compare memory that has since changed.
        CTestBroadcastSpy& spy = *m_spy;
        spy.CopyWith(UI_MSG_COLLECTED_LIST, [](const void* msg) {
            const auto& p = *static_cast<const CharCliListDelivery*>(msg);
            Words w = {p.a};
            IAddValues(&w, p.count, p.values);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_COLLECTED_LISTS, [](const void* msg) {
            const auto& p = *static_cast<const CharCliListsDelivery*>(msg);
            Words w = {p.a};
            // One count covers both lists here, which is why the message behind this broadcast is
            // refused when the lists differ in length.
            IAddValues(&w, p.count, p.values0);
            IAddValues(&w, p.count, p.values1);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_COLLECTED_SWAPPED, [](const void* msg) {
            const auto& p = *static_cast<const CharCliListsSwapped*>(msg);
            Words w;
            // List 1 is written before list 0, so the expected words for this broadcast name list
            // 1 first.
            IAddValues(&w, p.count1, p.values1);
            IAddValues(&w, p.count0, p.values0);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_COLLECTED_BOTH, [](const void* msg) {
            const auto& p = *static_cast<const CharCliListsBoth*>(msg);
            Words w = {p.a};
            IAddValues(&w, p.count0, p.values0);
            IAddValues(&w, p.count1, p.values1);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_EVENT_LIST, [](const void* msg) {
            const auto& p = *static_cast<const CharCliEventDelivery*>(msg);
            Words w;
            IAddText(&w, p.text);
            w.push_back(p.count);
            // Each entry adds four words, and the value that came with the text follows after the
            // last one. Two entries with the text u"Ab" make 3 + 1 + 8 + 1 = 13 words.
            for (uint32_t i = 0; i < p.count; ++i)
                w.insert(w.end(), {p.entries[i].a, p.entries[i].b, p.entries[i].c, p.entries[i].d});
            w.push_back(p.a);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_TEXT_LIST_ADDED, [](const void* msg) {
            const auto& p = *static_cast<const CharCliTextAdded*>(msg);
            Words w;
            IAddText(&w, p.text);
            w.push_back(p.value);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_MISSION_ENTRY_ADDED, [](const void* msg) {
            const auto& p = *static_cast<const CharCliMissionEntryAdded*>(msg);
            Words w = {p.id};
            IAddText(&w, p.text);
            w.push_back(p.value);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_MINIMAP_DRAWING, [](const void* msg) {
            const auto& p = *static_cast<const CharCliMinimapDrawing*>(msg);
            Words w = {p.a, p.b, p.count};
            for (uint32_t i = 0; i < p.count; ++i)
                w.insert(w.end(), {(uint32_t)p.knots[i].x, (uint32_t)p.knots[i].y});
            return IBytes(w);
        });
        // Dialog records share a head and differ behind it by kind. The copier captures the
        // fixture and looks at m_dialogTail when a broadcast arrives, so a test can install its
        // tail after SetUp. Without one only the four head words are recorded.
        spy.CopyWith(UI_MSG_NPC_DIALOG, [this](const void* msg) {
            // The head, then the rest as the kind's record lays it out.
            const auto& head = *static_cast<const CharCliDialogHead*>(msg);
            Words w = {head.kind, head.agent, head.value, head.newDialog};
            if (m_dialogTail)
                m_dialogTail(msg, &w);
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_NOTICE_ENTRY, [](const void* msg) {
            const auto& p = *static_cast<const CharCliNotice*>(msg);
            Words w = {p.zero, p.count};
            // A notice may come without an entry. Its flattened form then ends after two words, so
            // a null entry differs from an entry full of zeros.
            if (p.entry)
                w.insert(w.end(), {p.entry->four, p.entry->a, p.entry->b, p.entry->c});
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_NOTICE_FLAGS, [](const void* msg) {
            const auto& p = *static_cast<const CharCliNoticeFlags*>(msg);
            Words w = {p.zero, p.count, p.flags2, p.flags1};
            if (p.entry)
                w.insert(w.end(), {p.entry->four, p.entry->a, p.entry->b, p.entry->c});
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_HERO_OFFER, [](const void* msg) {
            const auto& p = *static_cast<const CharCliHeroOffer*>(msg);
            Words w = {p.a, p.count};
            for (uint32_t i = 0; i < p.count; ++i) {
                // Nine words for each hero, in the order of the record. A payload of two heroes is
                // 2 + 2 * 9 = 20 words long.
                const CharCliHeroData& r = p.records[i];
                w.insert(w.end(), {r.hero, r.agent, r.level, r.b, r.c, r.d, r.e, r.f, r.flags});
            }
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_SERVER_HINT, [](const void* msg) {
            const auto& p = *static_cast<const CharCliHint*>(msg);
            Words w = {p.id};
            IAddText(&w, p.text);
            w.insert(w.end(), {p.value, p.durationMs, p.value2});
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_NOTICE_TEXT, [](const void* msg) {
            const auto& p = *static_cast<const CharCliTextNotice*>(msg);
            Words w = {p.a};
            IAddText(&w, p.text);
            w.insert(w.end(), {p.b, p.c});
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_NOTICE_TWO_TEXTS, [](const void* msg) {
            const auto& p = *static_cast<const CharCliTwoTexts*>(msg);
            Words w = {p.a};
            IAddText(&w, p.text1);
            IAddText(&w, p.text2);
            w.insert(w.end(), {p.zero, p.b});
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_NOTICE_AGENT_TEXT, [](const void* msg) {
            const auto& p = *static_cast<const CharCliAgentText*>(msg);
            Words w = {p.a};
            IAddText(&w, p.text);
            w.insert(w.end(), {p.zero1, p.zero2});
            return IBytes(w);
        });
        spy.CopyWith(UI_MSG_NOTICE_TEXTS, [](const void* msg) {
            const auto& p = *static_cast<const CharCliTextsNotice*>(msg);
            Words w = {p.a};
            IAddText(&w, p.text1);
            w.push_back(p.b);
            IAddText(&w, p.text2);
            w.push_back(p.c);
            return IBytes(w);
        });
    }

    Seen Take() { return m_spy->Take(); }
    // Expects the pushed message to be refused with the given line and to broadcast nothing.
    // Broadcasts still waiting from earlier pushes would count as well, so a test calls Take
    // before it comes here. The session is then dropped and a new one opened, so that the test can
    // go on pushing. Lists in the client context are not reset by this function; a test that needs
    // them empty does that itself.
    void ExpectRefused(const std::function<void()>& push, const std::string& line) {
        ExpectCharCliRefused(*m_session, push, line);
        EXPECT_EQ(Seen{}, Take());
        m_session.reset();
        ConnectGame();
    }

    // Appends the words behind a dialog's head, chosen by the dialog's kind. Left empty by the
    // tests that send no dialogs.
    std::function<void(const void* msg, Words* words)> m_dialogTail;
};

// Pieces gather in two lists until a deliver message sends them out and empties what it sent. The
// test goes through delivery of empty lists, the routing of pieces, the event list, which works
// the same way with entries of four values, and the limits of all three.
TEST_F(CharCliListTest, CollectedListsAreDeliveredWholeAndEmptied) {
    // Empty lists deliver count 0.
    Push(CharMsgValue{CHAR_MSG_DELIVER_LIST, 9});
    Push(CharMsgValue{CHAR_MSG_DELIVER_LISTS, 8});
    Push(CharMsgEmpty{CHAR_MSG_DELIVER_SWAPPED});
    Push(CharMsgValue{CHAR_MSG_DELIVER_BOTH, 7});
    const Seen empty = {
        {UI_MSG_COLLECTED_LIST, IBytes({9, 0})},
        {UI_MSG_COLLECTED_LISTS, IBytes({8, 0, 0})},
        {UI_MSG_COLLECTED_SWAPPED, IBytes({0, 0})},
        {UI_MSG_COLLECTED_BOTH, IBytes({7, 0, 0})},
    };
    EXPECT_EQ(empty, Take());

    // The pieces of each list, in order: 131 and 214 into list 0, 215 and
    // 248 into list 1, 223 into list 1 for list 2 and list 0 otherwise.
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {1, 2}));
    Push(ICounted<8>(CHAR_MSG_COLLECT_8, {3}));
    Push(ICounted<4>(CHAR_MSG_COLLECT_1_4, {10, 11}));
    Push(ICounted<16>(CHAR_MSG_COLLECT_1_16, {12}));
    Push(CharMsgCollectInto{CHAR_MSG_COLLECT_INTO, 2, 1, {13}});
    Push(CharMsgCollectInto{CHAR_MSG_COLLECT_INTO, 1, 1, {4}});
    EXPECT_EQ(Seen{}, Take()) << "pieces are collected silently";
    Push(CharMsgValue{CHAR_MSG_DELIVER_LISTS, 5});
    // One value in each list shows that the delivery before emptied both: leftovers of the earlier
    // four would appear in the next broadcast.
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {1}));
    Push(ICounted<4>(CHAR_MSG_COLLECT_1_4, {2}));
    Push(CharMsgEmpty{CHAR_MSG_DELIVER_SWAPPED});
    // One value against two: this delivery carries a count for each list and accepts different
    // lengths, unlike DELIVER_LISTS.
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {6}));
    Push(ICounted<4>(CHAR_MSG_COLLECT_1_4, {7, 8}));
    Push(CharMsgValue{CHAR_MSG_DELIVER_BOTH, 4});
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {9}));
    Push(ICounted<4>(CHAR_MSG_COLLECT_1_4, {9}));
    Push(CharMsgValue{CHAR_MSG_DELIVER_LIST, 3});
    const Seen delivered = {
        {UI_MSG_COLLECTED_LISTS, IBytes({5, 4, 1, 2, 3, 4, 4, 10, 11, 12, 13})},
        {UI_MSG_COLLECTED_SWAPPED, IBytes({1, 2, 1, 1})},
        {UI_MSG_COLLECTED_BOTH, IBytes({4, 1, 6, 2, 7, 8})},
        {UI_MSG_COLLECTED_LIST, IBytes({3, 1, 9})},
    };
    EXPECT_EQ(delivered, Take());
    EXPECT_EQ(0u, ICharCliGetContext()->accumIntList[0].Count());
    EXPECT_EQ(1u, ICharCliGetContext()->accumIntList[1].Count()) << "132 delivers list 0 alone";

    // The event list: entries in order, delivered with the text.
    Push(CharMsgValues4{CHAR_MSG_EVENT_LIST_ADD, {1, 2, 3, 4}});
    Push(CharMsgValues4{CHAR_MSG_EVENT_LIST_ADD, {5, 6, 7, 0xFFFFFFFF}});
    Push(IValueText<CHAR_LIST_TEXT_CHARS>(CHAR_MSG_EVENT_LIST_DELIVER, 9, u"Ab"));
    // The second delivery finds the entries gone and still broadcasts, with text length 0, count 0
    // and its own value 8.
    Push(IValueText<CHAR_LIST_TEXT_CHARS>(CHAR_MSG_EVENT_LIST_DELIVER, 8, u""));
    const Seen events = {
        {UI_MSG_EVENT_LIST, IBytes({2, 'A', 'b', 2, 1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFF, 9})},
        {UI_MSG_EVENT_LIST, IBytes({0, 0, 8})},
    };
    EXPECT_EQ(events, Take());

    // Counts that do not agree, and lists beyond their limits.
    Push(CharMsgValue{CHAR_MSG_DELIVER_LIST, 0});
    Take();
    ExpectRefused(
        [&] {
            Push(CharMsgValue{CHAR_MSG_DELIVER_LISTS, 0});
        },
        "refused: context->accumIntList[0].Count() == context->accumIntList[1].Count()");
    CharCliContext* const context = ICharCliGetContext();
    // The list is filled directly to one below its limit. The first push brings it to exactly the
    // limit and is accepted; the second would exceed it by one and is refused. The condition uses
    // <= because it looks at the count with the new values included.
    context->accumIntList[0].SetCount(CHAR_COLLECTED_VALUES_MAX - 1);
    context->accumIntList[0].Zero(0, CHAR_COLLECTED_VALUES_MAX - 1);
    Push(ICounted<8>(CHAR_MSG_COLLECT_8, {1}));
    ExpectRefused([&] { Push(ICounted<8>(CHAR_MSG_COLLECT_8, {1})); },
                  "refused: accumIntList.Count() <= CHAR_COLLECTED_VALUES_MAX");
    // A full event list refuses the next entry. Its condition is a strict <, since it looks at the
    // count before the entry is added.
    context->eventList.SetCount(CHAR_EVENT_LIST_MAX);
    context->eventList.Zero(0, CHAR_EVENT_LIST_MAX);
    ExpectRefused(
        [&] {
            Push(CharMsgValues4{CHAR_MSG_EVENT_LIST_ADD, {1, 2, 3, 4}});
        },
        "refused: eventList.Count() < CHAR_EVENT_LIST_MAX");
    // The reset empties the lists in place: the pointer taken earlier still leads to the current
    // context.
    CharCliContextReset();
    EXPECT_EQ(0u, context->accumIntList[0].Count());
    EXPECT_EQ(0u, context->eventList.Count());
}

// The text list keeps its order of arrival, while the mission entries are kept by id. Messages
// about an id that is already present, or not present at all, change nothing and broadcast
// nothing, so nine messages lead to the six broadcasts expected below.
TEST_F(CharCliListTest, TextListAndMissionEntries) {
    CharMsgTextValue text = {CHAR_MSG_TEXT_LIST_ADD, {}, 5};
    StrCopy(text.text, u"First", CHAR_LIST_TEXT_CHARS);
    Push(text);
    text.value = 6;
    StrCopy(text.text, u"Second", CHAR_LIST_TEXT_CHARS);
    Push(text);
    uint32_t cursor = 0;
    CharCliTextPair pair;
    ASSERT_TRUE(CharCliEnumTextList(&cursor, &pair));
    EXPECT_EQ(std::u16string(u"First"), pair.text);
    EXPECT_EQ(5u, pair.value);
    ASSERT_TRUE(CharCliEnumTextList(&cursor, &pair));
    EXPECT_EQ(6u, pair.value);
    // The end is reported by false and also clears the pair's text, so a caller that keeps the
    // pair does not hold on to the last text.
    EXPECT_FALSE(CharCliEnumTextList(&cursor, &pair));
    EXPECT_EQ(nullptr, pair.text);

    const auto entry = [&](uint32_t id, uint32_t value, const char16_t* name) {
        CharMsgMissionEntryAdd record = {CHAR_MSG_MISSION_ENTRY_ADD, id, value, {}};
        StrCopy(record.text, name, CHAR_LIST_TEXT_CHARS);
        Push(record);
    };
    entry(30, 1, u"Thirty");
    entry(10, 1, u"Ten");
    entry(30, 3, u"Again"); // present: nothing
    Push(CharMsgValue{CHAR_MSG_MISSION_ENTRY_DONE, 10});
    Push(CharMsgValue{CHAR_MSG_MISSION_ENTRY_DONE, 11}); // unknown: nothing
    Push(IValueText<CHAR_LIST_TEXT_CHARS>(CHAR_MSG_MISSION_ENTRY_TEXT, 30, u"Renamed"));
    Push(IValueText<CHAR_LIST_TEXT_CHARS>(CHAR_MSG_MISSION_ENTRY_TEXT, 31, u"Nobody"));
    cursor = 0;
    // Entry 30 was added first, but the enumeration goes by ascending id. 0xFFFFFFFF marks the end
    // and therefore cannot serve as an entry's id here.
    EXPECT_EQ(10u, CharCliMissionEntryEnum(&cursor));
    EXPECT_EQ(30u, CharCliMissionEntryEnum(&cursor));
    EXPECT_EQ(0xFFFFFFFFu, CharCliMissionEntryEnum(&cursor));
    CharCliMissionEntry out;
    CharCliMissionEntryGet(10, &out);
    EXPECT_EQ(1u | 2u, out.value) << "done sets bit 1";
    CharCliMissionEntryGet(30, &out);
    EXPECT_EQ(std::u16string(u"Renamed"), out.text);
    // Still the 1 of the first add. The repeated add with 3 did not overwrite it, and the new text
    // leaves the value alone.
    EXPECT_EQ(1u, out.value);
    // Asking for an unknown id is a programming error that ends the process, not a lookup that may
    // fail. The death test runs the call in a child process, so the state here is untouched.
    EXPECT_DEATH(CharCliMissionEntryGet(11, &out), "ptr");

    const Seen seen = {
        {UI_MSG_TEXT_LIST_ADDED, IBytes({5, 'F', 'i', 'r', 's', 't', 5})},
        {UI_MSG_TEXT_LIST_ADDED, IBytes({6, 'S', 'e', 'c', 'o', 'n', 'd', 6})},
        {UI_MSG_MISSION_ENTRY_ADDED, IBytes({30, 6, 'T', 'h', 'i', 'r', 't', 'y', 1})},
        {UI_MSG_MISSION_ENTRY_ADDED, IBytes({10, 3, 'T', 'e', 'n', 1})},
        {UI_MSG_MISSION_ENTRY_DONE, IBytes({10})},
        {UI_MSG_MISSION_ENTRY_TEXT, IBytes({30})},
    };
    EXPECT_EQ(seen, Take());

    // The player's character starts anew: both lists go.
    Push(CharMsgEmpty{CHAR_MSG_PLAYER_RESET});
    cursor = 0;
    EXPECT_FALSE(CharCliEnumTextList(&cursor, &pair));
    EXPECT_EQ(0xFFFFFFFFu, CharCliMissionEntryEnum(&cursor));
    EXPECT_EQ((Seen{{UI_MSG_PLAYER_CHAR_RESET, {}}}), Take());
    // The record still holds u"Second" and 6. Adding it again gives the clear message something to
    // remove; on a list already emptied by the reset the check would prove nothing.
    Push(text);
    Push(CharMsgEmpty{CHAR_MSG_TEXT_LIST_CLEAR});
    cursor = 0;
    EXPECT_FALSE(CharCliEnumTextList(&cursor, &pair));
    Take();

    // Fills the list by calling the registered handler directly instead of going through the
    // session. The same record is added every time, which works because the list does not look for
    // duplicates. Only the message beyond the limit is sent through the session, where a refusal
    // can be observed.
    const MsgRecvEntry* const add =
        MsgChannelGetRecv(MsgChannelFind(MSG_PROTOCOL_GAME, nullptr), CHAR_MSG_TEXT_LIST_ADD);
    for (uint32_t i = 0; i < CHAR_TEXT_LIST_MAX; ++i)
        ASSERT_TRUE(add->dispatch(&text, nullptr));
    // Drops the broadcasts of the filling, since ExpectRefused demands that none are waiting.
    Take();
    ExpectRefused([&] { Push(text); }, "refused: textList.Count() < CHAR_TEXT_LIST_MAX");
}

// A key reported twice has two pairs holding the second value; the agent's
// forgetting removes the first only.
TEST_F(CharCliListTest, TheValueListKeepsEveryReport) {
    Push(CharMsgAgentValue{CHAR_MSG_VALUE_LIST_SET, 7, 1});
    Push(CharMsgAgentValue{CHAR_MSG_VALUE_LIST_SET, 8, 5});
    Push(CharMsgAgentValue{CHAR_MSG_VALUE_LIST_SET, 7, 2});
    // The second report for 7 did two things: it wrote 2 into the existing first pair and appended
    // a third pair. The list is now 7:2, 8:5, 7:2.
    EXPECT_EQ(2u, CharCliEffectFindValue(7));
    // An unknown key reads as 0, the same as a key whose value is 0.
    EXPECT_EQ(0u, CharCliEffectFindValue(9));
    const TArray<CharCliValuePair>& list = ICharCliGetContext()->valueList;
    ASSERT_EQ(3u, list.Count());
    EXPECT_EQ(2u, list[0].value);
    // Only the pair at index 0 goes, and the last pair moves into the gap, leaving 7:2, 8:5. The
    // key 7 can still be found afterwards, and the order of the list is not kept.
    ICharCliValueListRemoveAgent(7);
    ASSERT_EQ(2u, list.Count());
    EXPECT_EQ(7u, list[0].key) << "the last pair takes the first's place";
    EXPECT_EQ(8u, list[1].key);
    EXPECT_EQ(2u, CharCliEffectFindValue(7));
    Push(CharMsgEmpty{CHAR_MSG_PROMOTION_WARNING});
    const Seen seen = {
        {UI_MSG_VALUE_LIST_SET, IBytes({7, 1})},
        {UI_MSG_VALUE_LIST_SET, IBytes({8, 5})},
        {UI_MSG_VALUE_LIST_SET, IBytes({7, 2})},
        {UI_MSG_PROMOTION_WARNING, IBytes({0, 0, 1})},
    };
    EXPECT_EQ(seen, Take());
    // The limit counts pairs, not distinct keys, since each report appends one.
    ICharCliGetContext()->valueList.SetCount(CHAR_VALUE_LIST_MAX);
    ICharCliGetContext()->valueList.Zero(0, CHAR_VALUE_LIST_MAX);
    ExpectRefused(
        [&] {
            Push(CharMsgAgentValue{CHAR_MSG_VALUE_LIST_SET, 7, 1});
        },
        "refused: valueList.Count() < CHAR_VALUE_LIST_MAX");
}

// The map state is five bit arrays, in the order B1, B2, A1, A2, C. A state query joins a pair
// into one number: the first array of the pair adds 2 and the second adds 1, so 3 means both bits
// are set. The test sets whole arrays, then single indices by flags.
TEST_F(CharCliListTest, MapStateBitsFollowTheServerAndSurviveTheMap) {
    CharMsgMapState state = {CHAR_MSG_MAP_STATE, {}};
    const Words counts = {1, 2, 3, 1, 1};
    for (uint32_t i = 0; i < CHAR_MAP_STATE_ARRAYS; ++i) {
        state.arrays[i].count = counts[i];
        // Array i gets bit i, so each array is recognised by a different index: bit 0 is in B1,
        // bit 1 in B2, bit 2 in A1, bit 3 in A2 and bit 4 in C. A mix-up of two arrays would show
        // in the queries below.
        state.arrays[i].words[0] = 1u << i;
    }
    // Bit 2 of word 1 is index 32 + 2 = 34. It keeps A1 at two words, while the third word sent
    // for it is 0 and is dropped.
    state.arrays[2].words[1] = 0x4;
    Push(state);
    EXPECT_EQ(1u, CharCliGetMapBitsB1().WordCount());
    EXPECT_EQ(1u, CharCliGetMapBitsB2().WordCount()) << "trailing zero words dropped";
    EXPECT_EQ(2u, CharCliGetMapBitsA1().WordCount());
    EXPECT_TRUE(CharCliGetMapBitsA1().BitTest(34));
    EXPECT_TRUE(CharCliGetMapBitsC().BitTest(4));
    EXPECT_EQ(2u, CharCliMapGetStateA(2));
    EXPECT_EQ(1u, CharCliMapGetStateA(3));
    EXPECT_EQ(2u, CharCliMapGetStateA(34)) << "beyond A2: its bit reads 0";
    EXPECT_EQ(2u, CharCliMapGetStateB(0));
    EXPECT_EQ(1u, CharCliMapGetStateB(1));

    // Flags 7 sets both of the A pair; flags 4 clears both and leaves B.
    Push(CharMsgValues2{CHAR_MSG_MAP_STATE_ONE, {100, 7}});
    EXPECT_EQ(3u, CharCliMapGetStateA(100));
    Push(CharMsgValues2{CHAR_MSG_MAP_STATE_ONE, {100, 4}});
    EXPECT_EQ(0u, CharCliMapGetStateA(100));
    EXPECT_EQ(2u, CharCliGetMapBitsA1().WordCount()) << "the cleared words are dropped again";
    Push(CharMsgValues2{CHAR_MSG_MAP_STATE_ONE, {0, 4}});
    EXPECT_EQ(2u, CharCliMapGetStateB(0));
    EXPECT_EQ(0u, CharCliMapGetStateA(0));
    // Without flag 4 the message is for the B pair. Flags 2 sets the second bit and clears the
    // first, so the state of index 0 goes from 2 to 1.
    Push(CharMsgValues2{CHAR_MSG_MAP_STATE_ONE, {0, 2}});
    EXPECT_EQ(1u, CharCliMapGetStateB(0));
    Push(CharMsgValues2{CHAR_MSG_MAP_STATE_ONE, {0xFFFF, 3}});
    EXPECT_EQ(3u, CharCliMapGetStateB(0xFFFF));
    Push(CharMsgValues2{CHAR_MSG_MAP_STATE_C, {40, 9}});
    EXPECT_TRUE(CharCliGetMapBitsC().BitTest(40));
    // One change for the whole state and one for each of the five single messages. That includes
    // {0, 4}, which clears bits that were already 0: the broadcast does not depend on a real
    // difference.
    const Seen seen = {{UI_MSG_MAP_STATE_CHANGED, {}},           {UI_MSG_MAP_STATE_CHANGED, {}},
                       {UI_MSG_MAP_STATE_CHANGED, {}},           {UI_MSG_MAP_STATE_CHANGED, {}},
                       {UI_MSG_MAP_STATE_CHANGED, {}},           {UI_MSG_MAP_STATE_CHANGED, {}},
                       {UI_MSG_MAP_STATE_C_SET, IBytes({40, 9})}};
    EXPECT_EQ(seen, Take());
    CharCliContextReset();
    EXPECT_EQ(3u, CharCliMapGetStateB(0xFFFF)) << "the map state is the account's";
}

// Markers live in slots indexed by their id, with slot 0 kept free as the sign of no marker. The
// test covers replacing, changing single fields, removing, the id limit and the packed coordinates
// of the minimap messages.
TEST_F(CharCliListTest, MarkersAndMinimapDrawings) {
    const auto marker = [&](uint32_t id, const char16_t* text) {
        CharMsgMarkerSet record = {CHAR_MSG_MARKER_SET, id, 1.5f, -2.5f, 3, 4, 5, 6, {}};
        StrCopy(record.text, text, CHAR_MARKER_TEXT_CHARS);
        Push(record);
    };
    marker(5, u"Gate");
    marker(2, u"Well");
    marker(5, u"Tower"); // replaces
    Push(CharMsgValues2{CHAR_MSG_MARKER_A, {2, 9}});
    Push(CharMsgValues2{CHAR_MSG_MARKER_C, {5, 10}});
    // A free slot, slot 0 and one beyond the array: ignored silently.
    Push(CharMsgValues2{CHAR_MSG_MARKER_A, {3, 9}});
    Push(CharMsgValues2{CHAR_MSG_MARKER_C, {0, 9}});
    Push(CharMsgValue{CHAR_MSG_MARKER_REMOVE, 99});
    Push(CharMsgValue{CHAR_MSG_MARKER_REMOVE, 2});
    Push(CharMsgValue{CHAR_MSG_MARKER_REMOVE, 2});
    // Six broadcasts: three sets, the two field changes that met a marker, and the first removal
    // of 2. The second removal finds the slot free and stays silent.
    const Seen seen = {
        {UI_MSG_MAP_MARKER_CHANGED, {}}, {UI_MSG_MAP_MARKER_CHANGED, {}}, {UI_MSG_MAP_MARKER_CHANGED, {}},
        {UI_MSG_MAP_MARKER_CHANGED, {}}, {UI_MSG_MAP_MARKER_CHANGED, {}}, {UI_MSG_MAP_MARKER_CHANGED, {}},
    };
    EXPECT_EQ(seen, Take());
    CharCliMarker out;
    uint32_t cursor = 0;
    // The enumeration passes over the free slots and finds 5 first, with the text of the later
    // set. Its a is still the 4 it was set with, and its c is the 10 sent afterwards.
    ASSERT_TRUE(CharCliMarkerEnum(&cursor, &out));
    EXPECT_EQ(5u, out.marker);
    EXPECT_EQ(std::u16string(u"Tower"), out.text);
    EXPECT_EQ(1.5f, out.x);
    EXPECT_EQ(-2.5f, out.y);
    EXPECT_EQ(3u, out.plane);
    EXPECT_EQ(4u, out.a);
    EXPECT_EQ(10u, out.c);
    EXPECT_FALSE(CharCliMarkerEnum(&cursor, &out));
    EXPECT_TRUE(CharCliMarkerGet(5, &out));
    EXPECT_FALSE(CharCliMarkerGet(2, &out));
    EXPECT_FALSE(CharCliMarkerGet(0, &out)) << "slot 0 is never a marker";
    // A failed query clears the marker id in the output, so the values of the earlier successful
    // one are not taken for a result.
    EXPECT_EQ(0u, out.marker);
    EXPECT_FALSE(CharCliMarkerGet(500, &out));
    // The limit is exclusive: an id equal to it is refused, and the one below it is stored.
    ExpectRefused([&] { marker(CHAR_MARKER_ID_LIMIT, u"Far"); }, "refused: marker < CHAR_MARKER_ID_LIMIT");
    marker(CHAR_MARKER_ID_LIMIT - 1, u"Edge");
    EXPECT_TRUE(CharCliMarkerGet(CHAR_MARKER_ID_LIMIT - 1, &out));
    Take();

    // Knots and points in signed halves, x low.
    Push(CharMsgMinimapDrawing{CHAR_MSG_MINIMAP_DRAWING, 1, 2, 2, {0xFFFF0001, 0x7FFF8000}});
    Push(CharMsgValues2{CHAR_MSG_MINIMAP_POINT, {0x0003FFFE, 7}});
    const Seen drawings = {
        {UI_MSG_MINIMAP_DRAWING, IBytes({1, 2, 2, 1, (uint32_t)-1, (uint32_t)-32768, 0x7FFF})},
        {UI_MSG_MINIMAP_POINT, IBytes({(uint32_t)-2, 3, 7})},
    };
    EXPECT_EQ(drawings, Take());
    // Markers belong to the context and go with it, unlike the map state bits.
    CharCliContextReset();
    cursor = 0;
    EXPECT_FALSE(CharCliMarkerEnum(&cursor, &out));
}

// A start message names the agent without a broadcast; the dialog messages after it each carry
// that agent in their head. The new-dialog flag is 1 in the first broadcast after the start and 0
// from then on. Several kinds take their values from collected list 0, so the pieces must be
// pushed before the dialog message that uses them.
TEST_F(CharCliListTest, DialogsCarryTheirAgentAndTheNewDialogFlagOnce) {
    const auto values = [](const uint32_t* first, uint32_t count, Words* w) { IAddValues(w, count, first); };
    // Every dialog broadcast's tail by its kind, as the test sends them.
    m_dialogTail = [&](const void* msg, Words* w) {
        const uint32_t kind = static_cast<const CharCliDialogHead*>(msg)->kind;
        // The kind decides which record the pointer really leads to, so a case must match the
        // struct the sender uses for that kind. Kinds without a case, such as 0, have nothing
        // behind the head.
        switch (kind) {
        case 1: {
            const auto& p = *static_cast<const CharCliDialogText*>(msg);
            w->push_back(IBits(p.scale));
            values(p.values, p.count, w);
            IAddText(w, p.text);
            w->push_back(p.first);
            break;
        }
        case 2: {
            const auto& p = *static_cast<const CharCliDialogValues*>(msg);
            values(p.values, p.count, w);
            break;
        }
        case 3:
        case 13: {
            const auto& p = *static_cast<const CharCliDialogPair*>(msg);
            w->insert(w->end(), {p.a, p.b});
            break;
        }
        case 4:
            w->push_back(static_cast<const CharCliDialogOne*>(msg)->a);
            break;
        case 5: {
            const auto& p = *static_cast<const CharCliDialogScale*>(msg);
            w->push_back(IBits(p.f));
            values(p.values, p.count, w);
            break;
        }
        case 10: {
            const auto& p = *static_cast<const CharCliDialogPairs*>(msg);
            w->push_back(p.count);
            for (uint32_t i = 0; i < p.count; ++i)
                w->insert(w->end(), {p.pairs[i].value, p.pairs[i].flag});
            break;
        }
        case 12: {
            const auto& p = *static_cast<const CharCliDialogTriple*>(msg);
            w->insert(w->end(), {p.a, p.b, p.c});
            break;
        }
        default:
            break;
        }
    };
    Push(CharMsgValue{CHAR_MSG_DIALOG_START, 44});
    EXPECT_EQ(Seen{}, Take());
    EXPECT_EQ(44u, CharCliDialogGetAgent());
    // Kind 11 is swallowed by both messages. Since neither broadcasts, the new-dialog flag is
    // still there for the first value dialog, which reports 1, while the second reports 0.
    Push(CharMsgValues4{CHAR_MSG_DIALOG_TRIPLE, {11, 1, 2, 3}}); // nothing, the flag stays
    Push(CharMsgValue{CHAR_MSG_DIALOG_PAIRS, 11});               // nothing
    Push(CharMsgValues2{CHAR_MSG_DIALOG_VALUE, {0, 77}});
    Push(CharMsgValues2{CHAR_MSG_DIALOG_VALUE, {0, 78}});
    // The text dialog splits list 0: the first value, 100, is delivered as a field of its own, and
    // the remaining 101 and 102 form the value list. Its scale is 1.0.
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {100, 101, 102}));
    Push(IValueText<CHAR_DIALOG_TEXT_CHARS>(CHAR_MSG_DIALOG_TEXT, 1, u"Hi"));
    Push(CharMsgDialogValues{CHAR_MSG_DIALOG_VALUES, 2, 9, 2, {5, 6}});
    Push(CharMsgValues3{CHAR_MSG_DIALOG_PAIR, {3, 7, 8}});
    Push(CharMsgValues2{CHAR_MSG_DIALOG_ONE, {4, 200}});
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {1}));
    Push(CharMsgValues2{CHAR_MSG_DIALOG_SCALE, {5, IBits(0.5f)}});
    // The top bit of each value is a flag and is cut off the value: 0x80000005 becomes value 5
    // with flag 1, and 6 stays 6 with flag 0.
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {0x80000005, 6}));
    Push(CharMsgValue{CHAR_MSG_DIALOG_PAIRS, 10});
    Push(CharMsgValues4{CHAR_MSG_DIALOG_TRIPLE, {12, 1, 2, 3}});
    // Kind 13 is broadcast as a pair, so the third value, 6, does not appear in the expected
    // payload.
    Push(CharMsgValues4{CHAR_MSG_DIALOG_TRIPLE, {13, 4, 5, 6}});
    Push(CharMsgValues2{CHAR_MSG_TRANSACTION_DONE, {2, 300}});
    Push(CharMsgValue{CHAR_MSG_TRANSACTION_FAILED, 3});
    // The broadcast has three words for the two sent: a fixed 15 goes in front of 8 and 9.
    Push(CharMsgValues2{CHAR_MSG_TRANSACTION_VALUES, {8, 9}});
    const Seen seen = {
        {UI_MSG_NPC_DIALOG, IBytes({0, 44, 77, 1})},
        {UI_MSG_NPC_DIALOG, IBytes({0, 44, 78, 0})},
        {UI_MSG_NPC_DIALOG, IBytes({1, 44, 0, 0, IBits(1.0f), 2, 101, 102, 2, 'H', 'i', 100})},
        {UI_MSG_NPC_DIALOG, IBytes({2, 44, 9, 0, 2, 5, 6})},
        {UI_MSG_NPC_DIALOG, IBytes({3, 44, 0, 0, 7, 8})},
        {UI_MSG_NPC_DIALOG, IBytes({4, 44, 0, 0, 200})},
        {UI_MSG_NPC_DIALOG, IBytes({5, 44, 0, 0, IBits(0.5f), 1, 1})},
        {UI_MSG_NPC_DIALOG, IBytes({10, 44, 0, 0, 2, 5, 1, 6, 0})},
        {UI_MSG_NPC_DIALOG, IBytes({12, 44, 0, 0, 1, 2, 3})},
        {UI_MSG_NPC_DIALOG, IBytes({13, 44, 0, 0, 4, 5})},
        {UI_MSG_TRANSACTION_DONE, IBytes({2, 300})},
        {UI_MSG_TRANSACTION_FAILED, IBytes({3})},
        {UI_MSG_TRANSACTION_VALUES, IBytes({15, 8, 9})},
    };
    EXPECT_EQ(seen, Take());
    EXPECT_EQ(0u, ICharCliGetContext()->accumIntList[0].Count()) << "202 empties list 0 for every kind";

    // 202 of kind 11 empties list 0 without a word; 196 needs a value.
    Push(ICounted<16>(CHAR_MSG_COLLECT_16, {1}));
    Push(CharMsgValue{CHAR_MSG_DIALOG_PAIRS, 11});
    EXPECT_EQ(Seen{}, Take());
    EXPECT_EQ(0u, ICharCliGetContext()->accumIntList[0].Count());
    // The text dialog needs a first value to split off. List 0 is empty after the message above,
    // so the text alone is refused.
    ExpectRefused([&] { Push(IValueText<CHAR_DIALOG_TEXT_CHARS>(CHAR_MSG_DIALOG_TEXT, 1, u"Hi")); },
                  "refused: context->accumIntList[0].Count() >= 1");

    // The controlled character turns to the dialog's agent.
    ICharCliMonsterClassGrow(ICharCliGetContext(), 1);
    CTestWorld::Get().CreateAgent(50, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1);
    CTestWorld::Get().CreateAgent(51, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1);
    CTestWorld::Get().SetPosition(51, {{0.0f, 5.0f}, 0, 0});
    ICharCliGetContext()->playerControlledChar = static_cast<CCharCliChar*>(CTestWorld::Get().GetObject(50));
    // Drops the calls recorded while the agents were set up, so that the turn is the only one left
    // to compare.
    CTestWorld::Get().TakeCalls();
    Push(CharMsgValue{CHAR_MSG_DIALOG_START, 51});
    // Agent 51 stands at (0, 5), so the direction is atan2f(5, 0), a quarter turn from the x axis.
    const std::vector<TestAgentCall> turned = {{"AgentRotate", 50, {atan2f(5.0f, 0.0f), CHAR_TURN_RATE, 0}}};
    EXPECT_EQ(turned, CTestWorld::Get().TakeCalls());
    ICharCliGetContext()->playerControlledChar = nullptr;
}

// The relayed rows: what each message broadcasts.
TEST_F(CharCliListTest, NoticesAreRelayedAsTheyCame) {
    // Skill 33 is marked and 34 is not, so the two skill notices below end in 1 and 0.
    ICharCliGetContext()->skillBitsA.SetBit(33);
    // The 12 is broadcast as 2.4, a fifth of it, and behind the 99 instead of in front.
    Push(CharMsgValues2{CHAR_MSG_NOTICE_SCALED, {12, 99}});
    // The entry holds a fixed 4, then the values as 1, 3, 2: the last two change places. With all
    // three at 0 the notice has no entry.
    Push(CharMsgValues3{CHAR_MSG_NOTICE_ENTRY, {1, 2, 3}});
    Push(CharMsgValues3{CHAR_MSG_NOTICE_ENTRY, {0, 0, 0}});
    CharMsgHeroOffer offer = {CHAR_MSG_HERO_OFFER, 7, 2, {}};
    // The five values of a hero spread over nine fields: 3, 4, 5, 6 become hero, b, d and e, the
    // level is 20, and the closing 1 turns into flags 2. The second hero's 0 gives flags 0.
    offer.heroes[0] = {3, 4, 5, 6, 1};
    offer.heroes[1] = {8, 9, 10, 11, 0};
    Push(offer);
    // The id has every bit below bit 28 set and is accepted, so the client bit lies above those.
    // The 5 and 6 come out as they are, and the duration is 4500 ms.
    CharMsgHint hint = {CHAR_MSG_HINT, 0x0FFFFFFF, {}, 4, 5, 6};
    StrCopy(hint.data, u"Go", 8);
    Push(hint);
    Push(CharMsgValue{CHAR_MSG_NOTICE_VALUE, 42});
    CharMsgNoticeText text = {CHAR_MSG_NOTICE_TEXT, 1, {}, 2, 3};
    StrCopy(text.text, u"T", CHAR_LIST_TEXT_CHARS);
    Push(text);
    Push(CharMsgValues2{CHAR_MSG_NOTICE_SKILL, {9, 33}});
    Push(CharMsgValues2{CHAR_MSG_NOTICE_SKILL, {9, 34}});
    // The second value selects the broadcast. Kind 0 splits the 3 into its bits 1 and 2, kind 1
    // passes on the 4 alone and kind 2 both numbers. From kind 3 on the recorded broadcasts are
    // without payload, and the seven messages leave five records.
    for (uint32_t kind = 0; kind < 7; ++kind)
        Push(CharMsgValues3{CHAR_MSG_NOTICE_KIND, {4, kind, 3}});
    // The two flag words are cut to 1 and 2, losing their upper 0xF0, and come out with the second
    // one first. In the next message the 6 alone does not make an entry, as the values around it
    // are 0.
    Push(CharMsgValues5{CHAR_MSG_NOTICE_FLAGS, {0xF1, 0xF2, 5, 6, 7}});
    Push(CharMsgValues5{CHAR_MSG_NOTICE_FLAGS, {1, 2, 0, 6, 0}});
    CharMsgNoticeTwoTexts two = {CHAR_MSG_NOTICE_TWO_TEXTS, 8, {}, 9, {}};
    StrCopy(two.text1, u"A", 32);
    StrCopy(two.text2, u"B", CHAR_DIALOG_TEXT_CHARS);
    Push(two);
    Push(IValueText<CHAR_DIALOG_TEXT_CHARS>(CHAR_MSG_NOTICE_AGENT_TEXT, 12, u"C"));
    CharMsgNoticeTexts texts = {CHAR_MSG_NOTICE_TEXTS, 1, 2, 3, {}, {}};
    StrCopy(texts.text1, u"D", CHAR_LIST_TEXT_CHARS);
    StrCopy(texts.text2, u"E", CHAR_LIST_TEXT_CHARS);
    Push(texts);
    Push(CharMsgEmpty{CHAR_MSG_NOTICE_PLAIN});
    Push(CharMsgValues2{CHAR_MSG_NOTICE_PAIR, {5, 6}});
    const Seen seen = {
        {UI_MSG_NOTICE_SCALED, IBytes({99, IBits(2.4f)})},
        {UI_MSG_NOTICE_ENTRY, IBytes({0, 1, 4, 1, 3, 2})},
        {UI_MSG_NOTICE_ENTRY, IBytes({0, 0})},
        {UI_MSG_HERO_OFFER, IBytes({7, 2, 3, 0, 20, 4, 0, 5, 6, 0, 2, 8, 0, 20, 9, 0, 10, 11, 0, 0})},
        {UI_MSG_SERVER_HINT, IBytes({0x0FFFFFFF, 2, 'G', 'o', 5, 4500, 6})},
        {UI_MSG_NOTICE_VALUE, IBytes({42})},
        {UI_MSG_NOTICE_TEXT, IBytes({1, 1, 'T', 2, 3})},
        {UI_MSG_NOTICE_SKILL, IBytes({33, 9, 1})},
        {UI_MSG_NOTICE_SKILL, IBytes({34, 9, 0})},
        {UI_MSG_NOTICE_KIND_0, IBytes({4, 1, 2})},
        {UI_MSG_NOTICE_KIND_1, IBytes({4})},
        {UI_MSG_NOTICE_KIND_2, IBytes({4, 3})},
        {UI_MSG_NOTICE_KIND_3, {}},
        {UI_MSG_NOTICE_KIND_3 + 2, {}},
        {UI_MSG_NOTICE_FLAGS, IBytes({0, 1, 2, 1, 4, 5, 7, 6})},
        {UI_MSG_NOTICE_FLAGS, IBytes({0, 0, 2, 1})},
        {UI_MSG_NOTICE_TWO_TEXTS, IBytes({8, 1, 'A', 1, 'B', 0, 9})},
        {UI_MSG_NOTICE_AGENT_TEXT, IBytes({12, 1, 'C', 0, 0})},
        {UI_MSG_NOTICE_TEXTS, IBytes({1, 1, 'D', 2, 1, 'E', 3})},
        {UI_MSG_NOTICE_PLAIN, {}},
        {UI_MSG_NOTICE_PAIR, IBytes({5, 6})},
    };
    EXPECT_EQ(seen, Take());
    hint.hint = CHAR_HINT_ID_BIT_CLIENT | 1;
    ExpectRefused([&] { Push(hint); }, "refused: !(hintId & UiMsgHint::HINT_ID_BIT_CLIENT)");
}

// Every id of the agent event, view, list, dialog and notice messages is
// received, and the pairs the server sends alike share one handler.
TEST(CharCliListTable, HoldsItsIdsAndThePairsShareTheirHandlers) {
    // The tables are read from the registered channel without the fixture, as no message is sent.
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    std::vector<uint32_t> ids = {53,  71,  106, 107, 108, 109, 110, 119, 121, 122, 125, 183,
                                 191, 211, 212, 214, 215, 223, 224, 239, 240, 246, 248};
    for (uint32_t id = 129; id <= 136; ++id)
        ids.push_back(id);
    for (uint32_t id = 140; id <= 152; ++id)
        ids.push_back(id);
    for (uint32_t id = 156; id <= 170; ++id)
        ids.push_back(id);
    for (uint32_t id = 184; id <= 188; ++id)
        ids.push_back(id);
    for (uint32_t id = 194; id <= 205; ++id)
        ids.push_back(id);
    // The single ids are 23 and the five ranges add 8 + 13 + 15 + 5 + 12, together 76. A message
    // added to one of the three tables changes the left side and fails here until its id is listed
    // too.
    EXPECT_EQ(CHAR_RECV_EVENT_MSGS + CHAR_RECV_VIEW_MSGS + CHAR_RECV_LIST_MSGS, ids.size());
    for (const uint32_t id : ids)
        EXPECT_NE(nullptr, MsgChannelGetRecv(channel, id)) << id;
    struct Pair {
        uint32_t first;
        uint32_t second;
    };
    // Each pair must reach the very same function, not just one with the same effect. The first
    // two pairs fill collected list 0 and list 1.
    static const Pair kPairs[] = {{131, 214}, {215, 248}, {158, 159}, {161, 162}};
    for (const Pair& pair : kPairs) {
        const MsgRecvEntry* const first = MsgChannelGetRecv(channel, pair.first);
        const MsgRecvEntry* const second = MsgChannelGetRecv(channel, pair.second);
        // Stops the test when an entry is missing, since the next line reads through both
        // pointers.
        ASSERT_TRUE(first && second) << pair.first;
        EXPECT_EQ(first->dispatch, second->dispatch) << pair.first << " and " << pair.second;
    }
}

} // namespace
