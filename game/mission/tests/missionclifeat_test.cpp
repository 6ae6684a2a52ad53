// Feat lists, named values and the collected text over the real game
// connection to the fake game server: what each message keeps and
// announces, the minute the feat lists are kept for, the map change, and
// the limits a server cannot pass.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missionclifeat.h"
#include "game/mission/missionclifeatint.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missionclinotice.h"
#include "game/mission/missioncliseam.h"

#include "net/msg/msg.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

MissionCliContext* Context() {
    return IMissionCliGetContext();
}

// Copies all sizeof(record) bytes, padding and unused array tails included. Two records therefore
// compare equal only when every byte matches, so a record meant for comparison has to start
// zeroed.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(first, first + sizeof(record));
}

// Builds one feat line with fixed values: 7 in value and 0xA0B0C0D0 in value2, which the first
// test reads back. The parameters are copied without a check of their number, so a caller must
// pass no more than the record has slots for.
MissionMsgFeatLine FeatLine(uint32_t group, uint32_t item, uint32_t lineIndex, const char16_t text[],
                            std::vector<const char16_t*> params = {}) {
    // Zeroed first because the record travels whole: unused parameters and the tail of each text
    // then go out as zeros.
    MissionMsgFeatLine record = {};
    record.id = MISSION_MSG_FEAT_LINE;
    record.group = group;
    record.value = 7;
    record.item = item;
    record.lineIndex = lineIndex;
    record.value2 = 0xA0B0C0D0;
    StrCopy(record.text, text, MISSION_FEAT_TEXT_CHARS);
    record.paramCount = (uint32_t)params.size();
    for (uint32_t i = 0; i < record.paramCount; ++i)
        StrCopy(record.params[i], params[i], MISSION_NAME_CHARS);
    return record;
}

// Serves both messages that carry a name and a number. The id alone decides which table the client
// files the value in, so the same name can be sent to either.
MissionMsgNamedValue NamedValue(uint32_t id, const char16_t name[], uint32_t value) {
    MissionMsgNamedValue record = {id, {}, value};
    StrCopy(record.name, name, MISSION_NAMED_VALUE_CHARS);
    return record;
}

MissionMsgText TextPiece(const char16_t text[]) {
    MissionMsgText record = {MISSION_MSG_TEXT_APPEND, {}};
    StrCopy(record.text, text, MISSION_TEXT_CHARS);
    return record;
}

// A feat line as the interface reads it: its texts, or "<none>" for no line.
std::vector<std::u16string> LineTexts(uint32_t group, uint32_t item, uint32_t lineIndex) {
    const MissionCliFeatLine* const line = MissionCliGetFeatList(group, item, lineIndex);
    // A missing line becomes a value of its own, so a test compares one list of texts whether or
    // not it expects a line to be there.
    if (!line)
        return {u"<none>"};
    // The text comes first and the parameters after it, unformatted: the client hands out u"Slay
    // {s1}" as it was sent and leaves the placeholder to its reader.
    std::vector<std::u16string> texts = {line->text};
    for (uint32_t i = 0; i < line->paramCount; ++i)
        texts.push_back(line->params[i]);
    // The slots past paramCount must be null pointers, not empty strings. Every lookup made
    // through this helper checks that as well.
    for (uint32_t i = line->paramCount; i < MISSION_FEAT_PARAMS; ++i)
        EXPECT_EQ(nullptr, line->params[i]) << i;
    return texts;
}

// A copy of the notice message that outlives the broadcast. hasText records only whether a text
// pointer was given, and the defaulted comparison takes duration exactly, which works for a value
// such as -1.0f.
struct Notice {
    std::u16string title;
    bool hasText;
    uint32_t value;
    float duration;
    uint32_t color;
    bool operator==(const Notice& other) const = default;
};
// gtest finds this through the type's namespace and prints notices with it when an expectation
// fails. The title is narrowed character by character, so only ASCII titles print faithfully.
std::ostream& operator<<(std::ostream& out, const Notice& notice) {
    return out << std::string(notice.title.begin(), notice.title.end()) << " " << notice.hasText << " "
               << notice.value << " " << notice.duration << " " << std::hex << notice.color;
}

class MissionCliFeatTest : public CTestGameFixture {
protected:
    void SetUp() override {
        // The feat message is given 8, the size of its two words, group and item. The other two
        // are given 0, since their payload holds pointers and the callback below copies what the
        // tests need.
        OpenGame(std::map<uint32_t, uint32_t>{{UI_MSG_FEATS_RECEIVED, 8},
                                              {UI_MSG_SCREEN_NOTICE, 0},
                                              {UI_MSG_MISSION_TEXT, 0}},
                 TestGameClock::CONTEXT);
        // Runs during each broadcast and turns the message's strings into owned ones, in order of
        // arrival. The lists are never emptied, so a test sees everything since SetUp.
        m_spy->onBroadcast = [this](uint32_t msgId, const void* msg) {
            if (msgId == UI_MSG_SCREEN_NOTICE) {
                const MissionUiScreenNotice& notice = *static_cast<const MissionUiScreenNotice*>(msg);
                // ASSERT leaves only this callback, not the test. A null title is reported as a
                // failure and the notice is not recorded, which also keeps the string below from
                // being built from null.
                ASSERT_NE(nullptr, notice.title);
                m_notices.push_back(
                    {notice.title, notice.text != nullptr, notice.value, notice.duration, notice.color});
            } else if (msgId == UI_MSG_MISSION_TEXT) {
                m_texts.push_back(static_cast<const MissionUiText*>(msg)->text);
            }
        };
    }

    std::vector<Notice> m_notices;
    std::vector<std::u16string> m_texts;
};

TEST(MissionCliFeatTable, EachRecordHasItsDescriptorsSize) {
    // Messages that share a struct are listed one by one, because each has its own descriptor: a
    // change to MissionMsgNamedValue has to suit both the named and the config value message.
    const TestRecordSize kSizes[] = {
        {MISSION_MSG_TEXT_SHOW, sizeof(MissionMsgValue)},
        {MISSION_MSG_TEXT_VIEW, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_NAMED_VALUE, sizeof(MissionMsgNamedValue)},
        {MISSION_MSG_NAMED_TEXT, sizeof(MissionMsgNamedText)},
        {MISSION_MSG_CONFIG_VALUE, sizeof(MissionMsgNamedValue)},
        {MISSION_MSG_TEAM_NOTICE, sizeof(MissionMsgTeamNotice)},
        {MISSION_MSG_FEAT_LINE, sizeof(MissionMsgFeatLine)},
        {MISSION_MSG_FEATS_DONE, sizeof(MissionMsgFeatsDone)},
        {MISSION_MSG_TEXT_APPEND, sizeof(MissionMsgText)},
    };
    TestExpectRecvSizes(kSizes);
}

// The feat board asks, the server answers line by line and closes the list;
// asking again within the minute is answered at once, after it the server
// is asked again.
TEST_F(MissionCliFeatTest, AFeatListIsAskedForOnceAMinute) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    const auto announced =
        std::vector<TestBroadcast>{{UI_MSG_FEATS_RECEIVED, TestBroadcastWords({0x1234, 9})}};
    // Takes the feat requests out of what the server received, so each call returns only those
    // sent since the last one.
    const auto requests = [&session] {
        return session.TakeReceived(MISSION_MSG_REQUEST_FEATS, MISSION_MSG_REQUEST_FEATS);
    };
    const auto request = Bytes(MissionMsgRequestFeats{MISSION_MSG_REQUEST_FEATS, 0x1234, 9});
    TimeAdvance(5000);

    // Nothing is held yet, so the request goes to the server and no broadcast follows; the
    // interface hears of the list only when the server closes it.
    MissionCliRequestFeats(0x1234, 9);
    EXPECT_EQ(std::vector<std::vector<uint8_t>>{request}, requests());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());

    session.Push(FeatLine(0x1234, 9, 2, u"Slay {s1}", {u"the Wyrm", u"twice"}));
    session.Push(FeatLine(0x1234, 9, 0, u"First"));
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take()) << "nothing shows before the list is closed";
    session.Push(MissionMsgFeatsDone{MISSION_MSG_FEATS_DONE, 0x1234, 9});
    EXPECT_EQ(announced, m_spy->Take());

    EXPECT_EQ((std::vector<std::u16string>{u"First"}), LineTexts(0x1234, 9, 0));
    EXPECT_EQ((std::vector<std::u16string>{u"<none>"}), LineTexts(0x1234, 9, 1)) << "a skipped number";
    EXPECT_EQ((std::vector<std::u16string>{u"Slay {s1}", u"the Wyrm", u"twice"}), LineTexts(0x1234, 9, 2));
    EXPECT_EQ((std::vector<std::u16string>{u"<none>"}), LineTexts(0x1234, 9, 3));
    EXPECT_EQ((std::vector<std::u16string>{u"<none>"}), LineTexts(0x1234, 8, 0)) << "another item";
    // The lookup returns the stored line itself, so its numbers can be checked too: group, item
    // and index are the key, while value and value2 are carried along unchanged.
    const MissionCliFeatLine* const line = MissionCliGetFeatList(0x1234, 9, 2);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(0x1234u, line->group);
    EXPECT_EQ(7u, line->value);
    EXPECT_EQ(9u, line->item);
    EXPECT_EQ(2u, line->lineIndex);
    EXPECT_EQ(0xA0B0C0D0u, line->value2);

    // The clock has not moved since the request, so 59,999 ms later the list is still good and is
    // announced again without the server. Request and close fall at the same reading, so either
    // could start the minute here.
    TimeAdvance(59999);
    MissionCliRequestFeats(0x1234, 9);
    EXPECT_EQ(announced, m_spy->Take());
    // The same group with another item is another list. That exactly one request is found here
    // also proves that the call for item 9 just above sent nothing.
    MissionCliRequestFeats(0x1234, 8);
    EXPECT_EQ(std::vector<std::vector<uint8_t>>{Bytes(
                  MissionMsgRequestFeats{MISSION_MSG_REQUEST_FEATS, 0x1234, 8})},
              requests())
        << "only the list held is answered at once";

    // The one millisecond completes 60,000, and at exactly a minute the list counts as old: the
    // request goes out and nothing is announced at once.
    TimeAdvance(1);
    MissionCliRequestFeats(0x1234, 9);
    EXPECT_EQ(std::vector<std::vector<uint8_t>>{request}, requests());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_TRUE(session.IsConnected());
}

// Follows one list through its states: lines gather until the close, the close announces them, and
// whatever comes next for that list, a line or another close, starts it again from empty.
TEST_F(MissionCliFeatTest, AListSentAgainStartsEmpty) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    TimeAdvance(1000);
    const auto announced = std::vector<TestBroadcast>{{UI_MSG_FEATS_RECEIVED, TestBroadcastWords({3, 1})}};
    session.Push(FeatLine(3, 1, 0, u"Old zero", {u"a"}));
    session.Push(FeatLine(3, 1, 1, u"Old one"));
    session.Push(FeatLine(3, 1, 1, u"New one")); // the same number before the close replaces
    session.Push(MissionMsgFeatsDone{MISSION_MSG_FEATS_DONE, 3, 1});
    EXPECT_EQ(announced, m_spy->Take());
    EXPECT_EQ((std::vector<std::u16string>{u"New one"}), LineTexts(3, 1, 1));

    // Sent again: the first new line drops every old one.
    session.Push(FeatLine(3, 1, 1, u"Again one"));
    // These lookups come before the second close. A stored line can be read at once, and only the
    // broadcast waits for the end of the list.
    EXPECT_EQ((std::vector<std::u16string>{u"<none>"}), LineTexts(3, 1, 0));
    EXPECT_EQ((std::vector<std::u16string>{u"Again one"}), LineTexts(3, 1, 1));
    session.Push(MissionMsgFeatsDone{MISSION_MSG_FEATS_DONE, 3, 1});
    EXPECT_EQ(announced, m_spy->Take());

    // Closed again without lines: announced, and empty.
    session.Push(MissionMsgFeatsDone{MISSION_MSG_FEATS_DONE, 3, 1});
    EXPECT_EQ(announced, m_spy->Take());
    EXPECT_EQ((std::vector<std::u16string>{u"<none>"}), LineTexts(3, 1, 1));
    // lineCount runs over all lists together, so 0 shows that the emptied list gave its lines back
    // to the shared limit.
    EXPECT_EQ(0u, Context()->feats->lineCount);

    // A list never begun is not closed.
    const uint64_t before = IMissionCliGetStateDigest();
    // No line was ever received for group 3, item 2, so there is nothing to close. An empty list
    // is announced only if the client already knows it, as with item 1 above.
    session.Push(MissionMsgFeatsDone{MISSION_MSG_FEATS_DONE, 3, 2});
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_EQ(before, IMissionCliGetStateDigest());

    // The map change lets the lists go: the next request asks the server.
    MissionCliContextReset(Context());
    EXPECT_EQ(0u, Context()->feats->listCount);
    MissionCliRequestFeats(3, 1);
    EXPECT_EQ(1u, session.TakeReceived(MISSION_MSG_REQUEST_FEATS, MISSION_MSG_REQUEST_FEATS).size());
    EXPECT_TRUE(session.IsConnected());
}

// Named values are kept under their UTF-8 names, each table on its own, and
// outlive the map.
TEST_F(MissionCliFeatTest, NamedValuesAreKeptByTheirNarrowName) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    // The longest name the record can carry, with every character taking two bytes in UTF-8. The
    // narrow name is thus twice as long in bytes as the wide one in characters, and the client
    // must keep it whole.
    std::u16string longName(MISSION_NAMED_VALUE_CHARS - 1, u'\u00E9');
    session.Push(NamedValue(MISSION_MSG_CONFIG_VALUE, u"MaxRank", 12));
    session.Push(NamedValue(MISSION_MSG_CONFIG_VALUE, u"Gr\u00FC\u00DFe", 0xFFFFFFFF));
    session.Push(NamedValue(MISSION_MSG_CONFIG_VALUE, longName.c_str(), 5));
    session.Push(NamedValue(MISSION_MSG_NAMED_VALUE, u"Other", 40));
    session.Push(NamedValue(MISSION_MSG_CONFIG_VALUE, u"MaxRank", 13)); // a known name changes its value
    // Uses the name u"Other" a second time, now for a text. The number 40 and the greeting must
    // stand side by side, since each table has its own names.
    MissionMsgNamedText text = {MISSION_MSG_NAMED_TEXT, {}, {}};
    StrCopy(text.name, u"Other", MISSION_NAMED_VALUE_CHARS);
    StrCopy(text.text, u"A greeting", MISSION_NAMED_TEXT_CHARS);
    session.Push(text);
    EXPECT_TRUE(session.IsConnected());

    MissionCliContextReset(Context());
    // Spells the long name out in UTF-8 by hand, independent of the client's conversion. It has to
    // live as long as the table below, which keeps a pointer to its characters.
    const std::string longNarrow = [&] {
        std::string narrow;
        for (size_t i = 0; i < longName.size(); ++i)
            narrow += "\xC3\xA9";
        return narrow;
    }();
    // expected is 77 wherever the name is unknown, because 77 is the default that the loop passes
    // to the lookup.
    struct Case {
        const char* name;
        uint32_t expected;
    };
    // The second name is split into two literals because a hex escape takes in every hex digit
    // that follows: joined, the last letter would become part of the escape.
    const Case kCases[] = {
        {"MaxRank", 13},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         0xFFFFFFFF},
        {longNarrow.c_str(), 5},
        {"maxrank", 77}, // names keep their case
        {"Other", 77},   // a value of the other table of numbers
        {"MaxRan", 77},
        {"", 77},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, MissionCliGetConfigValue(c.name, 77)) << c.name;
    const MissionCliFeats& feats = *Context()->feats;
    EXPECT_EQ(1u, feats.namedCount[MISSION_NAMED_NUMBERS]);
    // Four config values were sent, but the second u"MaxRank" changed the first one's value, so
    // three names remain.
    EXPECT_EQ(3u, feats.namedCount[MISSION_NAMED_CONFIG]);
    ASSERT_EQ(1u, feats.namedCount[MISSION_NAMED_TEXTS]);
    EXPECT_EQ(std::u16string(u"A greeting"), feats.named[MISSION_NAMED_TEXTS].Head()->text);
    EXPECT_EQ(40u, feats.named[MISSION_NAMED_NUMBERS].Head()->value);
}

// 430 collects, 377 shows it as a notice coloured by success, 378 as the
// mission's text; both let it go.
TEST_F(MissionCliFeatTest, CollectedTextIsShownOnceAndLetGo) {
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    // The pieces are joined with nothing between them, so u"The gate " brings its own space and
    // the empty piece adds nothing: the result is u"The gate holds."
    session.Push(TextPiece(u"The gate "));
    session.Push(TextPiece(u""));
    session.Push(TextPiece(u"holds."));
    session.Push(MissionMsgValue{MISSION_MSG_TEXT_SHOW, 1});
    // The text went with the first notice. Showing again still gives a notice, with an empty title
    // and, for the value 0, the other colour.
    session.Push(MissionMsgValue{MISSION_MSG_TEXT_SHOW, 0});
    session.Push(TextPiece(u"Report"));
    session.Push(MissionMsgEmpty{MISSION_MSG_TEXT_VIEW});
    session.Push(MissionMsgEmpty{MISSION_MSG_TEXT_VIEW});
    const std::vector<Notice> notices = {
        {u"The gate holds.", false, 0, -1.0f, 0xFF00FF00},
        {u"", false, 0, -1.0f, 0xFFFF0000},
    };
    EXPECT_EQ(notices, m_notices);
    EXPECT_EQ((std::vector<std::u16string>{u"Report", u""}), m_texts);
    // Two shows and two views make four broadcasts. An empty collected text is announced like any
    // other.
    EXPECT_EQ(4u, m_spy->Take().size());
    EXPECT_EQ(0u, Context()->feats->text.Count());
    EXPECT_TRUE(session.IsConnected());
}

// Values beyond the limits close the connection with one line and change
// nothing.
TEST_F(MissionCliFeatTest, MessagesPastTheLimitsAreRefused) {
    // The longest text one piece can carry beside its terminator.
    std::u16string longPiece(MISSION_TEXT_CHARS - 1, u'x');
    // line is the log line expected for the refusal, and record is the message, in bytes, that
    // goes one step past the limit fill has reached.
    struct Case {
        const char* line;
        std::function<void()> fill; // brings the record to its limit through the handlers
        std::vector<uint8_t> record;
    };
    // Calls the handler directly, without a connection, so filling costs no traffic. ASSERT leaves
    // only this lambda, but the failure still counts against the test.
    const auto handle = [](MsgHandler handler, const auto& record) {
        ASSERT_TRUE(handler(&record, nullptr));
    };
    const Case kCases[] = {
        {"Msg: message 401 refused: feat lists within their limit; reading stops",
         [&] {
             for (uint32_t list = 0; list < MISSION_FEAT_LISTS_MAX; ++list)
                 handle(IMissionCliOnFeatLine, FeatLine(list, 0, 0, u"x"));
         },
         Bytes(FeatLine(0xFFFF, 0, 0, u"one list too many"))},
        {"Msg: message 401 refused: feat lines within their limit; reading stops",
         [&] {
             for (uint32_t line = 0; line < MISSION_FEAT_LINES_MAX; ++line)
                 handle(IMissionCliOnFeatLine, FeatLine(line / 256, 0, line % 256, u"x"));
         },
         Bytes(FeatLine(0xFFFF, 0, 0, u"one line too many"))},
        {"Msg: message 386 refused: named values within their limit; reading stops",
         [&] {
             // Each name is a single character counted up from u'A'. The names must differ, since
             // a known name would change its value and take no new place.
             for (uint32_t i = 0; i < MISSION_NAMED_VALUES_MAX; ++i)
                 handle(
                     IMissionCliOnNamedValue,
                     NamedValue(MISSION_MSG_NAMED_VALUE, std::u16string(1, (char16_t)(u'A' + i)).c_str(), i));
         },
         Bytes(NamedValue(MISSION_MSG_NAMED_VALUE, u"one too many", 1))},
        {"Msg: message 388 refused: named values within their limit; reading stops",
         [&] {
             for (uint32_t i = 0; i < MISSION_NAMED_VALUES_MAX; ++i)
                 handle(IMissionCliOnNamedValue,
                        NamedValue(MISSION_MSG_CONFIG_VALUE, std::u16string(1, (char16_t)(u'A' + i)).c_str(),
                                   i));
         },
         Bytes(NamedValue(MISSION_MSG_CONFIG_VALUE, u"one too many", 1))},
        {"Msg: message 430 refused: the collected text within its limit; reading stops",
         [&] {
             // 4095 characters leave room for the terminator alone.
             const uint32_t pieces = (MISSION_COLLECTED_TEXT_CHARS - 1) / (MISSION_TEXT_CHARS - 1);
             // Full pieces first, then one with the remainder: quotient times piece length plus
             // remainder gives exactly the limit less one, whatever the two constants are.
             for (uint32_t i = 0; i < pieces; ++i)
                 handle(IMissionCliOnTextAppend, TextPiece(longPiece.c_str()));
             const std::u16string rest((MISSION_COLLECTED_TEXT_CHARS - 1) % (MISSION_TEXT_CHARS - 1), u'y');
             handle(IMissionCliOnTextAppend, TextPiece(rest.c_str()));
             ASSERT_EQ(MISSION_COLLECTED_TEXT_CHARS - 1, Context()->feats->text.Count());
         },
         Bytes(TextPiece(u"z"))},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        CTestPropScope scope;
        c.fill();
        // Taken after the filling and before the message, so an equal digest later means that the
        // refused message alone left no trace.
        const uint64_t before = IMissionCliGetStateDigest();
        CTestLogCapture log;
        CTestGameSession session;
        ASSERT_TRUE(session.IsConnected());
        session.Push((uint32_t)c.record.size(), c.record.data());
        // The refusal closes the connection from the client's side, so the session has to run
        // until the server sees it closed before state and log are compared.
        ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
        EXPECT_EQ(before, IMissionCliGetStateDigest());
        // The first count allows one refusal of any kind, the second requires it to be the
        // expected one. Together they rule out a further refusal for another reason.
        EXPECT_EQ(1u, log.CountLines("refused")) << log.Text();
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    }
}

// At the limits themselves: a line replacing another, a known name and text
// up to the last character are still taken.
TEST_F(MissionCliFeatTest, MessagesAtTheLimitsAreTaken) {
    // Fills the feat lines to their limit, with 256 in each list, so that the messages below
    // arrive when no new line would fit.
    for (uint32_t line = 0; line < MISSION_FEAT_LINES_MAX; ++line) {
        const MissionMsgFeatLine record = FeatLine(line / 256, 0, line % 256, u"x");
        ASSERT_TRUE(IMissionCliOnFeatLine(&record, nullptr));
    }
    for (uint32_t i = 0; i < MISSION_NAMED_VALUES_MAX; ++i) {
        const MissionMsgNamedValue record =
            NamedValue(MISSION_MSG_NAMED_VALUE, std::u16string(1, (char16_t)(u'A' + i)).c_str(), i);
        ASSERT_TRUE(IMissionCliOnNamedValue(&record, nullptr));
    }
    CTestLogCapture log;
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    session.Push(FeatLine(0, 0, 255, u"replaced"));
    session.Push(MissionMsgFeatsDone{MISSION_MSG_FEATS_DONE, 1, 0});
    session.Push(FeatLine(1, 0, 0, u"after the close")); // list 1's 256 lines go first
    session.Push(NamedValue(MISSION_MSG_NAMED_VALUE, u"A", 99));
    EXPECT_EQ((std::vector<std::u16string>{u"replaced"}), LineTexts(0, 0, 255));
    EXPECT_EQ((std::vector<std::u16string>{u"after the close"}), LineTexts(1, 0, 0));
    // List 1 gave up 256 lines and took one: the limit - 256 + 1 is the limit - 255. Adding before
    // dropping would have run into the limit.
    EXPECT_EQ(MISSION_FEAT_LINES_MAX - 255, Context()->feats->lineCount);
    EXPECT_TRUE(session.IsConnected());
    EXPECT_EQ(0u, log.CountLines("refused")) << log.Text();
}

} // namespace
