// The party client as scripted exchanges with the fake game server over the
// real game connection: the requests as the server receives them, the
// server's messages, the broadcasts the party screens hear and the state
// read back through the queries.
#include <gtest/gtest.h>

#include "game/party/partycli.h"
#include "game/party/partycliint.h"
#include "game/party/partycliseam.h"

#include "game/comm/commcli.h"
#include "game/mission/missionclimsg.h"

#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the characters without their terminator, two bytes each, so "go" adds four bytes. A null
// text adds nothing and so looks like an empty one; a copier that must tell the two apart goes
// through IText first.
void IAppendText(Bytes* bytes, const char16_t* text) {
    if (!text)
        return;
    bytes->insert(bytes->end(), reinterpret_cast<const uint8_t*>(text),
                  reinterpret_cast<const uint8_t*>(text + StrLen(text)));
}

// For payloads that begin with their text. Null and empty text both give an empty vector.
Bytes ITextBytes(const char16_t* text) {
    Bytes bytes;
    IAppendText(&bytes, text);
    return bytes;
}

// Makes a comparison by content: two char16_t pointers given to EXPECT_EQ would compare addresses.
// Null becomes the visible "(null)", so a missing text differs from an empty one.
std::u16string IText(const char16_t* text) {
    return text ? std::u16string(text, StrLen(text)) : std::u16string(u"(null)");
}

// Expects a broadcast without payload, which fits the messages listed with size 0 in kBroadcasts.
TestBroadcast IPlain(uint32_t msgId) {
    return {msgId, {}};
}
// Expects a payload made only of 32-bit words, in the order of the message's fields. These
// messages need no copier in SetUp, since they hold no pointers.
TestBroadcast IWords(uint32_t msgId, std::initializer_list<uint32_t> words) {
    return {msgId, TestBroadcastWords(words)};
}
// The code broadcasts: the code, then the coded text's characters.
TestBroadcast ICode(uint32_t msgId, uint32_t code, const char16_t* text) {
    // The byte order must match the PartyCliCodeMsg copier in SetUp: four bytes of code, then the
    // text with neither length nor terminator.
    Bytes bytes = TestRecordBytes(code);
    IAppendText(&bytes, text);
    return {msgId, bytes};
}
// Mirrors the PARTY_START_RESULT copier: code, notice, text. Swapping two of them here or there
// breaks the comparisons although the client is unchanged.
TestBroadcast IStart(uint32_t code, uint32_t notice, const char16_t* text) {
    Bytes bytes = TestRecordBytes(code);
    TestAppendRecord(&bytes, notice);
    IAppendText(&bytes, text);
    return {UI_MSG_PARTY_START_RESULT, bytes};
}
// The channel is fixed, so a party line posted to another chat channel fails the comparison as
// well.
TestBroadcast IChat(const char16_t* coded) {
    Bytes bytes = TestRecordBytes(PARTY_CHAT_CHANNEL);
    IAppendText(&bytes, coded);
    return {UI_MSG_CHAT_MESSAGE, bytes};
}
// The entry broadcasts: the party reference, then the entry's record.
template <class T>
TestBroadcast IEntry(uint32_t msgId, uint32_t ref, const T& entry) {
    // T must be the same record type that SetUp names for this message in ICopyEntry, because the
    // two byte strings are compared whole, including the fields a test does not care about.
    Bytes bytes = TestRecordBytes(ref);
    TestAppendRecord(&bytes, entry);
    return {msgId, bytes};
}

// Maps a broadcast to the size of its payload in bytes, so {party, value} is 8 and a bare signal
// is 0. An entry given as sizeof of a message struct also has a copier in SetUp, as those structs
// carry pointers whose addresses would say nothing in a comparison. A new message with a pointer
// needs both.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_PARTY_JOINED, 8},
    {UI_MSG_PARTY_PLAYER_VALUE, 12},
    {UI_MSG_TOURNAMENT_ROWS_CHANGED, 0},
    {UI_MSG_PARTY_ENTER_REFUSED, sizeof(PartyCliCodeMsg)},
    {UI_MSG_PARTY_ENTERED, 4},
    {UI_MSG_PARTY_REQUEST_REFUSED, sizeof(PartyCliCodeMsg)},
    {UI_MSG_PARTY_OPTION, 4},
    {UI_MSG_PARTY_HENCHMAN_ADDED, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_HENCHMAN_REMOVED, 8},
    {UI_MSG_PARTY_HENCHMEN_CLEARED, 4},
    {UI_MSG_PARTY_HERO_ADDED, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_HERO_REMOVED, 16},
    {UI_MSG_PARTY_INVITE_IN_ADDED, 4},
    {UI_MSG_PARTY_INVITE_OUT_ADDED, 4},
    {UI_MSG_PARTY_LEADER_CHANGED, 0},
    {UI_MSG_PARTY_PLAYER_ADDED, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_PLAYER_FLAG0_ON, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_PLAYER_FLAG2_OFF, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_PLAYER_FLAG0_OFF, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_PLAYER_FLAG2_ON, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_PLAYER_REMOVED, 8},
    {UI_MSG_PARTY_PLAYER_FLAG1_CHANGED, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_MEMBERSHIP_LOCK, 4},
    {UI_MSG_PARTY_VIEW_FLAG, 0},
    {UI_MSG_PARTY_READY_REFUSED, sizeof(PartyCliCodeMsg)},
    {UI_MSG_PARTY_NOTICE, sizeof(PartyCliNoticeMsg)},
    {UI_MSG_PARTY_ENTER_LIST, sizeof(PartyCliEnterListMsg)},
    {UI_MSG_PARTY_REDIRECT_OFFERED, 0},
    {UI_MSG_PARTY_MODE, sizeof(PartyCliModeMsg)},
    {UI_MSG_PARTY_INVITE_REMOVED, 8},
    {UI_MSG_PARTY_VALUE, 8},
    {UI_MSG_PARTY_START_RESULT, sizeof(PartyCliStartMsg)},
    {UI_MSG_PARTY_TEAM_AGENT_ADDED, sizeof(PartyCliEntryMsg)},
    {UI_MSG_PARTY_TEAM_AGENT_REMOVED, 8},
    {UI_MSG_PARTY_NOTICE_TEXT, sizeof(PartyCliNoticeTextMsg)},
    {UI_MSG_MISSION_DIALOG, sizeof(MissionUiDialog)},
    {UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)},
};

// Drives the party client from both ends. The IPush helpers play the server, and PartyCli calls
// play the screens. Take returns the broadcasts heard since the last call and TakeSent the records
// that reached the server, so a test empties both after its setup and then compares exact lists,
// order included. State is read back through the queries or, where no query shows it, through
// IPartyCliGetState.
class PartyCliTest : public CTestGameFixture {
protected:
    void SetUp() override {
        // OpenGame comes first because the copiers below are registered on m_spy. ConnectGame
        // comes last, so that they are in place before the connection can cause a broadcast.
        OpenGame(kBroadcasts);
        for (const uint32_t msgId :
             {UI_MSG_PARTY_ENTER_REFUSED, UI_MSG_PARTY_REQUEST_REFUSED, UI_MSG_PARTY_READY_REFUSED}) {
            // The three refusals share one struct and so one copier. It follows the text pointer
            // while the broadcast is running and stores the characters, which leaves the recorded
            // bytes independent of how long the text lives.
            m_spy->CopyWith(msgId, [](const void* msg) {
                const PartyCliCodeMsg& code = *static_cast<const PartyCliCodeMsg*>(msg);
                Bytes bytes = TestRecordBytes(code.code);
                IAppendText(&bytes, code.text);
                return bytes;
            });
        }
        // Flattens to code, notice, text, the layout IStart builds.
        m_spy->CopyWith(UI_MSG_PARTY_START_RESULT, [](const void* msg) {
            const PartyCliStartMsg& start = *static_cast<const PartyCliStartMsg*>(msg);
            Bytes bytes = TestRecordBytes(start.code);
            TestAppendRecord(&bytes, start.notice);
            IAppendText(&bytes, start.text);
            return bytes;
        });
        // Keeps the channel and the coded text, the layout IChat builds. Other fields of the chat
        // message are not compared.
        m_spy->CopyWith(UI_MSG_CHAT_MESSAGE, [](const void* msg) {
            const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
            Bytes bytes = TestRecordBytes(line.channel);
            IAppendText(&bytes, line.codedText);
            return bytes;
        });
        // The entry pointer carries no type, so the message id alone decides how it is read. A
        // message listed under the wrong type would have its bytes read as another record without
        // any error.
        ICopyEntry<PartyCliPlayer>({UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_FLAG0_ON,
                                    UI_MSG_PARTY_PLAYER_FLAG2_OFF, UI_MSG_PARTY_PLAYER_FLAG0_OFF,
                                    UI_MSG_PARTY_PLAYER_FLAG2_ON, UI_MSG_PARTY_PLAYER_FLAG1_CHANGED});
        ICopyEntry<PartyCliHenchman>({UI_MSG_PARTY_HENCHMAN_ADDED});
        ICopyEntry<PartyCliHero>({UI_MSG_PARTY_HERO_ADDED});
        ICopyEntry<AgentId>({UI_MSG_PARTY_TEAM_AGENT_ADDED});
        // Unlike the other copiers this one passes the text through IText, so a null text is
        // recorded as "(null)". The end of a mode is expected to carry exactly that, and an empty
        // text would not match.
        m_spy->CopyWith(UI_MSG_PARTY_MODE, [](const void* msg) {
            const PartyCliModeMsg& mode = *static_cast<const PartyCliModeMsg*>(msg);
            Bytes bytes = TestRecordBytes(mode.active);
            TestAppendRecord(&bytes, mode.flag);
            const std::u16string text = IText(mode.text);
            IAppendText(&bytes, text.c_str());
            return bytes;
        });
        // Here the text comes first and the two words follow it. Expected bytes have to be built
        // in this order, as the mode test does.
        m_spy->CopyWith(UI_MSG_PARTY_NOTICE, [](const void* msg) {
            const PartyCliNoticeMsg& notice = *static_cast<const PartyCliNoticeMsg*>(msg);
            Bytes bytes = ITextBytes(notice.text);
            TestAppendRecord(&bytes, notice.flag);
            TestAppendRecord(&bytes, notice.value);
            return bytes;
        });
        m_spy->CopyWith(UI_MSG_PARTY_NOTICE_TEXT, [](const void* msg) {
            const PartyCliNoticeTextMsg& notice = *static_cast<const PartyCliNoticeTextMsg*>(msg);
            Bytes bytes = TestRecordBytes(notice.index);
            IAppendText(&bytes, notice.text);
            return bytes;
        });
        // The message points at two lists, which are flattened one after the other: two ids and
        // one triple become five words, 20 bytes. No counts are stored, so the split between the
        // lists is not itself visible in the result.
        m_spy->CopyWith(UI_MSG_PARTY_ENTER_LIST, [](const void* msg) {
            const PartyCliEnterListMsg& list = *static_cast<const PartyCliEnterListMsg*>(msg);
            Bytes bytes;
            for (const uint32_t id : *list.ids)
                TestAppendRecord(&bytes, id);
            for (const PartyCliEnterTriple& triple : *list.triples)
                TestAppendRecord(&bytes, triple);
            return bytes;
        });
        // Only the dialog's text is recorded; its other fields can change without failing a test
        // here.
        m_spy->CopyWith(UI_MSG_MISSION_DIALOG, [](const void* msg) {
            return ITextBytes(static_cast<const MissionUiDialog*>(msg)->text);
        });
        ConnectGame();
    }
    // Runs after a failed assertion too, so one failing test does not leave its game or its
    // temporary texts to the next.
    void TearDown() override {
        CloseGame();
        TextReleaseTempBuffers();
        ExeTeardown();
    }

    // Registers one copier for each listed message: the party reference, then a byte copy of the T
    // behind the entry pointer. The copy is taken during the broadcast, so later changes to the
    // entry do not reach the recorded bytes. In the flag messages this is what keeps the
    // successive states of one player apart.
    template <class T>
    void ICopyEntry(std::initializer_list<uint32_t> msgIds) {
        for (const uint32_t msgId : msgIds) {
            m_spy->CopyWith(msgId, [](const void* msg) {
                const PartyCliEntryMsg& entry = *static_cast<const PartyCliEntryMsg*>(msg);
                Bytes bytes = TestRecordBytes(entry.partyRef);
                TestAppendRecord(&bytes, *static_cast<const T*>(entry.entry));
                return bytes;
            });
        }
    }

    // The message id is the first word of every record, so one helper serves all messages of the
    // same shape.
    void IPushEmpty(uint32_t id) { Push(PartyMsgEmpty{id}); }
    void IPushValue(uint32_t id, uint32_t value) { Push(PartyMsgValue{id, value}); }
    void IPushPair(uint32_t id, uint32_t first, uint32_t second) { Push(PartyMsgPair{id, first, second}); }
    // The trailing 9 is a fixed value that comes back as the last field of the PartyCliHero
    // expected in the member test; change both together.
    void IPushHero(uint32_t partyId, uint32_t owner, uint32_t agent, uint32_t heroId) {
        Push(PartyMsgHero{PARTY_MSG_HERO_ADD, partyId, owner, agent, heroId, 9});
    }
    // The name is an array and is filled after the braces have zeroed it. The name "Hired" and the
    // values 1 and 2 reappear in the PartyCliHenchman the member test expects.
    void IPushHenchman(uint32_t partyId, uint32_t agent) {
        PartyMsgHenchman record = {PARTY_MSG_HENCHMAN_ADD, partyId, agent, {}, 1, 2};
        StrCopy(record.name, u"Hired", PARTY_NAME_CHARS);
        Push(record);
    }
    // The id chooses between the announced and the quiet add; both use the same record. The index
    // is the battle's place in the table, so it also decides how far the table grows.
    void IPushBattle(uint32_t id, uint32_t index, uint32_t kind) {
        PartyMsgBattle record = {id, index, kind, {}, 5, 6, 0};
        StrCopy(record.name, u"Arena", PARTY_BATTLE_NAME_CHARS);
        Push(record);
    }
    // The party built by 465, the players, 466.
    void IBuild(uint32_t partyId, std::initializer_list<uint32_t> players) {
        // Players may only be added to a party that exists, so BUILD_BEGIN has to come first. The
        // players are added with no flags, and their order here is their order in the party. The
        // build leaves no broadcasts behind.
        IPushValue(PARTY_MSG_BUILD_BEGIN, partyId);
        for (const uint32_t player : players)
            Push(PartyMsgTriple{PARTY_MSG_PLAYER_ADD, partyId, player, 0});
        IPushValue(PARTY_MSG_BUILD_END, partyId);
    }
    // The player's own party 3 of the players, led or not.
    void IJoin(bool leader, std::initializer_list<uint32_t> players = {1, 2}) {
        // The party is built before JOINED names it, since joining an unknown party is refused.
        // The final Take drops the broadcasts of the join and any that were still waiting, so a
        // test that wants those has to take them before calling this.
        IBuild(3, players);
        IPushPair(PARTY_MSG_JOINED, 3, leader ? 1 : 0);
        Take();
    }
};

// Every message has its entry, and every record its descriptor's size.
TEST(PartyCliTables, EveryMessageHasItsEntryAndRecordSize) {
    // The ids are written as numbers so that a renumbered constant cannot carry the test along
    // with it. The jump from 473 to 481 leaves out 474 to 480, the party search's messages, which
    // have records of their own.
    const TestRecordSize kRecv[] = {
        {433, sizeof(PartyMsgPair)},   {434, sizeof(PartyMsgBattle)},    {435, sizeof(PartyMsgEmpty)},
        {436, sizeof(PartyMsgBattle)}, {437, sizeof(PartyMsgEmpty)},     {438, sizeof(PartyMsgValue)},
        {439, sizeof(PartyMsgValue)},  {440, sizeof(PartyMsgEmpty)},     {441, sizeof(PartyMsgEmpty)},
        {442, sizeof(PartyMsgNotice)}, {443, sizeof(PartyMsgValue)},     {444, sizeof(PartyMsgValue)},
        {445, sizeof(PartyMsgValue)},  {446, sizeof(PartyMsgHenchman)},  {447, sizeof(PartyMsgPair)},
        {448, sizeof(PartyMsgValue)},  {449, sizeof(PartyMsgHero)},      {450, sizeof(PartyMsgHeroRemove)},
        {451, sizeof(PartyMsgValue)},  {452, sizeof(PartyMsgValue)},     {453, sizeof(PartyMsgValue)},
        {454, sizeof(PartyMsgValue)},  {455, sizeof(PartyMsgValue)},     {456, sizeof(PartyMsgValue)},
        {457, sizeof(PartyMsgValue)},  {458, sizeof(PartyMsgTriple)},    {459, sizeof(PartyMsgPair)},
        {460, sizeof(PartyMsgPair)},   {461, sizeof(PartyMsgPair)},      {462, sizeof(PartyMsgPair)},
        {463, sizeof(PartyMsgPair)},   {464, sizeof(PartyMsgTriple)},    {465, sizeof(PartyMsgValue)},
        {466, sizeof(PartyMsgValue)},  {467, sizeof(PartyMsgText)},      {468, sizeof(PartyMsgEmpty)},
        {469, sizeof(PartyMsgValue)},  {470, sizeof(PartyMsgEnterList)}, {471, sizeof(PartyMsgEmpty)},
        {472, sizeof(PartyMsgMode)},   {473, sizeof(PartyMsgPair)},      {481, sizeof(PartyMsgValue)},
        {482, sizeof(PartyMsgText)},   {483, sizeof(PartyMsgValue)},     {484, sizeof(PartyMsgValue)},
    };
    TestExpectRecvSizes(kRecv);
    // The client's direction. Here 168 to 172 are left out, again the party search's.
    const TestRecordSize kSend[] = {
        {150, sizeof(PartyMsgEmpty)},      {151, sizeof(PartyMsgEmpty)},    {152, sizeof(PartyMsgEmpty)},
        {153, sizeof(PartyMsgValue)},      {154, sizeof(PartyMsgValue)},    {155, sizeof(PartyMsgValue)},
        {156, sizeof(PartyMsgValue)},      {157, sizeof(PartyMsgValue)},    {158, sizeof(PartyMsgValue)},
        {159, sizeof(PartyMsgName)},       {160, sizeof(PartyMsgEmpty)},    {161, sizeof(PartyMsgEmpty)},
        {162, sizeof(PartyMsgBattleJoin)}, {163, sizeof(PartyMsgValue)},    {164, sizeof(PartyMsgSearchMap)},
        {165, sizeof(PartyMsgEmpty)},      {166, sizeof(PartyMsgValue)},    {167, sizeof(PartyMsgValue)},
        {173, sizeof(PartyMsgValue)},      {174, sizeof(PartyMsgPosition)}, {175, sizeof(PartyMsgCommand)},
        {176, sizeof(PartyMsgValue)},
    };
    TestExpectSendSizes(kSend);
}

TEST_F(PartyCliTest, ResultTextsFollowTheirCodes) {
    // The text that the codes without one of their own share.
    const char16_t* const generic = TextEncode(PARTY_TEXT_GENERIC);
    // 80 is the code for an allowed request and still yields a text, and 200 shows that a code far
    // above the others gets the generic text too.
    for (const uint32_t code : {2u, 33u, 40u, 41u, 42u, 80u, 200u})
        EXPECT_EQ(IText(generic), IText(IPartyCliResultText(code))) << code;
    // 0 and 79 have texts of their own, so neither is taken for "no result".
    EXPECT_EQ(IText(TextEncode(59896)), IText(IPartyCliResultText(0)));
    EXPECT_EQ(IText(TextEncode(89156)), IText(IPartyCliResultText(79)));
    // No map: the levels and sizes are zero.
    EXPECT_EQ(IText(TextEncodeParams(2601, TEXT_PARAM_NUMBER1, 0, TEXT_PARAM_NUMBER2, 0, TEXT_PARAM_NONE)),
              IText(IPartyCliResultText(46)));
    // Code 68 fills in one number where 46 takes two. Without a map it is zero as well.
    EXPECT_EQ(IText(TextEncodeParams(57809, TEXT_PARAM_NUMBER1, 0, TEXT_PARAM_NONE)),
              IText(IPartyCliResultText(68)));
    // The parameter of this text is itself an encoded text, nested through TEXT_PARAM_CODED1 and
    // not given as a number.
    EXPECT_EQ(IText(TextEncodeParams(82876, TEXT_PARAM_CODED1, TextEncode(82779), TEXT_PARAM_NONE)),
              IText(IPartyCliResultText(70)));
}

// The request gates, each case on a fresh party: leader, entered, pending
// bits and mode set through the server's messages.
TEST_F(PartyCliTest, GatedRequestsAnswerWithTheirCodes) {
    enum Request { ENTER, LEAVE, BATTLE0, BATTLE1, SEARCH, REDIRECT };
    // One gate check: the state to set up, the request to make and the code it must end with.
    struct Case {
        const char* title;
        Request request;
        bool leader;
        bool entered;
        bool pending; // a ready request pending
        bool mode;
        uint32_t code; // 80: sent
    };
    // The rows also fix which check wins when several fail. A member entering while already
    // entered gets 42, not 55, so the entered state is tested before the lead. A pending request
    // wins over both: "battle pending" has no leader, is outside and is in a mode, yet answers 2.
    // Reordering the checks in the client shows up in these rows.
    const Case kCases[] = {
        {"enter by the leader", ENTER, true, false, false, false, 80},
        {"enter by a member", ENTER, false, false, false, false, 55},
        {"enter by a member while entered", ENTER, false, true, false, false, 42},
        {"enter with a request pending", ENTER, true, true, true, false, 2},
        {"leave while out", LEAVE, true, false, false, false, 42},
        {"leave while entered", LEAVE, true, true, false, false, 80},
        {"leave by a member", LEAVE, false, true, false, false, 55},
        {"battle 0", BATTLE0, true, true, false, false, 42},
        {"battle 1", BATTLE1, true, true, false, false, 80},
        {"battle by a member", BATTLE1, false, true, false, false, 55},
        {"battle outside", BATTLE1, true, false, false, false, 42},
        {"battle in a mode", BATTLE1, true, true, false, true, 42},
        {"battle pending", BATTLE1, false, false, true, true, 2},
        {"search", SEARCH, true, false, false, false, 80},
        {"search by a member", SEARCH, false, false, false, false, 55},
        {"search in a mode", SEARCH, true, false, false, true, 42},
        {"search pending", SEARCH, true, false, true, true, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // Drops the party of the case before. A request that was sent leaves its pending bit set,
        // and carried over, that bit could answer the next case instead of the state it describes.
        PartyCliLeaveOnMapChange();
        IJoin(c.leader);
        // The two battles differ only in their index, so the different answers to BATTLE0 (42) and
        // BATTLE1 (80) come from the index and not from a missing battle. The quiet add keeps the
        // setup free of row broadcasts.
        IPushBattle(PARTY_MSG_BATTLE_ADD_QUIET, 0, 1);
        IPushBattle(PARTY_MSG_BATTLE_ADD_QUIET, 1, 1);
        if (c.entered)
            IPushEmpty(PARTY_MSG_ENTERED);
        if (c.mode)
            Push(PartyMsgMode{PARTY_MSG_MODE, 1, 0, {}});
        // Set directly in the state, so that the gate is tested alone, without the record that
        // PartyCliSetReady would send.
        if (c.pending)
            IPartyCliGetState()->m_flags |= PARTY_FLAG_READY_PENDING;
        // Entering and the mode have just broadcast. Emptying both lists here lets the checks
        // below count what the request itself caused.
        Take();
        TakeSent();
        // The requests fall into two families. Battles and the search answer through
        // PARTY_START_RESULT and raise the start bit; entering and leaving answer through the chat
        // and PARTY_REQUEST_REFUSED and raise the enter bit.
        const bool start = c.request != ENTER && c.request != LEAVE;
        switch (c.request) {
        case ENTER:
            PartyCliEnterGame();
            break;
        case LEAVE:
            PartyCliLeaveGame();
            break;
        case BATTLE0:
            PartyCliBattleJoin(0, u"go");
            break;
        case BATTLE1:
            PartyCliBattleJoin(1, u"go");
            break;
        case SEARCH:
            PartyCliSearchRequest(4);
            break;
        case REDIRECT:
            break;
        }
        const std::vector<Bytes> sent = TakeSent();
        const std::vector<TestBroadcast> heard = Take();
        // An allowed request sends exactly one record and stays silent on the client. Its pending
        // bit remains until the server answers, and leaving raises the same bit as entering.
        if (c.code == PARTY_RESULT_ALLOWED) {
            EXPECT_EQ(1u, sent.size());
            EXPECT_TRUE(heard.empty());
            EXPECT_NE(0u, IPartyCliGetState()->m_flags &
                              (start ? PARTY_FLAG_START_PENDING : PARTY_FLAG_ENTER_PENDING));
            continue;
        }
        // A refusal is decided on the client: the server hears nothing.
        EXPECT_TRUE(sent.empty());
        const char16_t* const text = IPartyCliResultText(c.code);
        if (start) {
            // The notice 8 is one past the last valid index: the server may name 7, while 8 is
            // refused in ContradictionsAreRefused. It marks a result that has no notice.
            EXPECT_EQ((std::vector<TestBroadcast>{IStart(c.code, 8, text)}), heard);
            // A refused start must leave the bit clear, or the next request would be answered with
            // 2.
            EXPECT_EQ(0u, IPartyCliGetState()->m_flags & PARTY_FLAG_START_PENDING);
        } else {
            // The chat line comes before the broadcast, and both carry the same text.
            EXPECT_EQ(
                (std::vector<TestBroadcast>{IChat(text), ICode(UI_MSG_PARTY_REQUEST_REFUSED, c.code, text)}),
                heard);
        }
    }
}

// Without an offer, or with a redirect already on its way, the call returns silently. It does not
// answer with a code as the gated requests do, which is why the last line expects no broadcast
// either.
TEST_F(PartyCliTest, TheRedirectNeedsTheOfferTheLeadAndNothingPending) {
    IJoin(true);
    PartyCliRedirect();
    EXPECT_TRUE(TakeSent().empty()) << "not offered";
    IPushEmpty(PARTY_MSG_REDIRECT_OFFERED);
    EXPECT_EQ((std::vector<TestBroadcast>{IPlain(UI_MSG_PARTY_REDIRECT_OFFERED)}), Take());
    PartyCliRedirect();
    EXPECT_EQ((std::vector<Bytes>{TestRecordBytes(PartyMsgEmpty{PARTY_MSG_REDIRECT})}), TakeSent());
    // The same call as the one that was just sent. The offer still stands, so the pending bit left
    // by the first call is what stops it.
    PartyCliRedirect();
    EXPECT_TRUE(TakeSent().empty()) << "pending";
    EXPECT_TRUE(Take().empty());
}

// The exact records of every request the server receives.
TEST_F(PartyCliTest, RequestsSendTheirRecords) {
    // The parties and their invitations come first: joining and responding name party 8 from the
    // incoming list, cancelling names party 9 from the outgoing one. The player then leads a party
    // of two, which inviting, kicking and leaving require.
    IBuild(8, {30});
    IPushValue(PARTY_MSG_INVITE_IN_ADD, 8);
    IBuild(9, {40});
    IPushValue(PARTY_MSG_INVITE_OUT_ADD, 9);
    IJoin(true);
    // From here on nothing is taken until the end, so the final comparison also fixes the order in
    // which the records arrive.
    TakeSent();
    PartyCliRequestByte(1);
    PartyCliJoin(8);
    PartyCliCancelInvite(9);
    PartyCliRespondJoin(8);
    PartyCliInviteByAgent(70);
    PartyCliInviteByPlayer(71);
    PartyCliInviteByName(u"A name longer than nineteen");
    PartyCliLeave();
    PartyCliSetReady();
    Push(PartyMsgMode{PARTY_MSG_MODE, 0, 0, {}}); // the ready request answered
    PartyCliRemoveHenchman(72);
    PartyCliKickPlayer(73);
    PartyCliSetHeroBehavior(2);
    const uint8_t block[PARTY_TRAVEL_BLOCK_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    PartyCliSendPosition(block, 5);
    PartyCliSendCommand(300, 1, 2, 3, 4);
    PartyCliSendByte(6);
    PartyCliCancelEnter();
    PartyCliSearchRequestFormation(120, 77, 1);
    // The expected name is cut by the same StrCopy with the same limit as the record's field. The
    // braces zero the array first, which matters because whole records are compared, including the
    // characters behind the terminator.
    PartyMsgName name = {PARTY_MSG_INVITE_NAME, {}};
    StrCopy(name.name, u"A name longer than nineteen", PARTY_NAME_CHARS);
    PartyMsgPosition position = {PARTY_MSG_POSITION, {}, 5};
    memcpy(position.block, block, sizeof(block));
    const std::vector<Bytes> kSent = {
        TestRecordBytes(PartyMsgValue{PARTY_MSG_REQUEST_BYTE, 1}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_JOIN, 8}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_CANCEL_INVITE, 9}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_RESPOND_JOIN, 8}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_INVITE_AGENT, 70}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_INVITE_PLAYER, 71}),
        TestRecordBytes(name),
        TestRecordBytes(PartyMsgEmpty{PARTY_MSG_LEAVE}),
        TestRecordBytes(PartyMsgEmpty{PARTY_MSG_READY}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_REMOVE_HENCHMAN, 72}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_KICK, 73}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_HERO_BEHAVIOR, 2}),
        TestRecordBytes(position),
        TestRecordBytes(PartyMsgCommand{PARTY_MSG_COMMAND, 300, 1, 2, 3, 4}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_BYTE, 6}),
        TestRecordBytes(PartyMsgEmpty{PARTY_MSG_CANCEL_ENTER}),
        TestRecordBytes(PartyMsgSearchMap{PARTY_MSG_SEARCH_MAP, 120, 77, 1}),
    };
    EXPECT_EQ(kSent, TakeSent());
    EXPECT_TRUE(PartyCliGetFlagQuest());
}

// A member may not invite, remove or kick, and a player alone has no party to leave. These calls
// are dropped without a code, a chat line or a record.
TEST_F(PartyCliTest, LeaderOnlyRequestsAndALonePlayerSendNothing) {
    IJoin(false, {1});
    PartyCliInviteByAgent(70);
    PartyCliInviteByPlayer(71);
    PartyCliInviteByName(u"Someone");
    PartyCliRemoveHenchman(72);
    PartyCliKickPlayer(73);
    PartyCliLeave();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Take().empty());
    // With one hero the party no longer counts as a lone player, so the same call that was dropped
    // above is now sent. Leaving does not ask for the lead.
    IPushHero(3, 1, 50, 2);
    PartyCliLeave();
    EXPECT_EQ((std::vector<Bytes>{TestRecordBytes(PartyMsgEmpty{PARTY_MSG_LEAVE})}), TakeSent())
        << "a hero counts";
}

// While the client holds an enter list, cancelling does not reach the server: the list is
// broadcast again with the same contents. Without a list the same call sends
// PARTY_MSG_CANCEL_ENTER, as the record test shows.
TEST_F(PartyCliTest, TheEnterListAnswersTheCancelLocally) {
    IJoin(true);
    // The record has room for more entries than it uses; the counts say how many are valid, and
    // the expected bytes show that the zeroed rest is not passed on.
    PartyMsgEnterList list = {};
    list.id = PARTY_MSG_ENTER_LIST;
    list.idCount = 2;
    list.ids[0] = 11;
    list.ids[1] = 12;
    list.tripleCount = 1;
    list.triples[0] = {{7, 8, 9}};
    Push(list);
    Bytes expected;
    for (const uint32_t word : {11u, 12u, 7u, 8u, 9u})
        TestAppendRecord(&expected, word);
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_PARTY_ENTER_LIST, expected}}), Take());
    PartyCliCancelEnter();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_PARTY_ENTER_LIST, expected}}), Take());
    // A map change drops the own party, and the id then reads 0.
    PartyCliLeaveOnMapChange();
    EXPECT_EQ(0u, PartyCliGetPartyId());
}

// The table is indexed by the battle's own index, so it can have gaps: after adding 2 alone, 1
// reads as null. An announced add tells the screens at once, while quiet adds wait for one
// PARTY_MSG_BATTLES_CHANGED, which lets many rows arrive with a single broadcast.
TEST_F(PartyCliTest, BattlesFillTheirTableAndAnnounceByMessage) {
    IJoin(true);
    IPushBattle(PARTY_MSG_BATTLE_ADD, 2, 6);
    EXPECT_TRUE(Take().empty()) << "kind 6 is added quietly";
    ASSERT_NE(nullptr, PartyCliGetBattle(2));
    EXPECT_EQ(nullptr, PartyCliGetBattle(1));
    IPushBattle(PARTY_MSG_BATTLE_ADD, 1, 1);
    EXPECT_EQ((std::vector<TestBroadcast>{IPlain(UI_MSG_TOURNAMENT_ROWS_CHANGED)}), Take());
    IPushBattle(PARTY_MSG_BATTLE_ADD_QUIET, 3, 1);
    EXPECT_TRUE(Take().empty());
    IPushEmpty(PARTY_MSG_BATTLES_CHANGED);
    EXPECT_EQ((std::vector<TestBroadcast>{IPlain(UI_MSG_TOURNAMENT_ROWS_CHANGED)}), Take());
    // Visible: the ones without a tournament key.
    uint32_t cursor = 0;
    // The battles were added in the order 2, 1, 3 and come back as 1, 2, 3: the cursor walks the
    // table, not the order of arrival. It starts at 0, skips empty places and ends with null.
    std::vector<uint32_t> visible;
    while (const PartyCliBattle* battle = PartyCliFindBattle(&cursor))
        visible.push_back(battle->index);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), visible);

    // Removing clears the place but keeps the others where they are, so the indices remain valid.
    IPushValue(PARTY_MSG_BATTLE_REMOVE, 2);
    EXPECT_EQ(nullptr, PartyCliGetBattle(2));
    // The highest index decides the size of the table: 19 makes it 20 long although only a few
    // places are filled.
    IPushBattle(PARTY_MSG_BATTLE_ADD, 19, 1);
    Take();
    // A table of 20 drops even a battle that would replace one.
    IPushBattle(PARTY_MSG_BATTLE_ADD, 1, 4);
    EXPECT_TRUE(Take().empty());
    // Still the kind of the first add, 1, and not the 4 just sent.
    EXPECT_EQ(1u, PartyCliGetBattle(1)->kind);
    IPushEmpty(PARTY_MSG_BATTLES_CLEAR);
    EXPECT_EQ(nullptr, PartyCliGetBattle(1));
    EXPECT_EQ((std::vector<TestBroadcast>{IPlain(UI_MSG_TOURNAMENT_ROWS_CHANGED)}), Take());
}

// Checks the slot order of a party built out of order, then what a second build of the same party
// replaces and what it keeps.
TEST_F(PartyCliTest, ABuiltPartyFillsItsSlotsPlayersFirst) {
    IPushValue(PARTY_MSG_BUILD_BEGIN, 3);
    Push(PartyMsgTriple{PARTY_MSG_PLAYER_ADD, 3, 20, 0x7});
    Push(PartyMsgTriple{PARTY_MSG_PLAYER_ADD, 3, 10, 0});
    // The hero of player 10 arrives before that of player 20, the reverse of the players. The
    // slots must follow the players, so the order of arrival cannot produce the expected result by
    // accident.
    IPushHero(3, 10, 101, 4);
    IPushHero(3, 20, 100, 5);
    IPushHero(3, 99, 102, 6); // its owner is no player of the party
    IPushHenchman(3, 90);
    IPushValue(PARTY_MSG_BUILD_END, 3);
    EXPECT_TRUE(Take().empty()) << "a party being built is not announced";
    // The screens hear of the party only now, in one step, when it is complete.
    IPushPair(PARTY_MSG_JOINED, 3, 1);
    EXPECT_EQ((std::vector<TestBroadcast>{IWords(UI_MSG_PARTY_JOINED, {3, 1}),
                                          IPlain(UI_MSG_PARTY_LEADER_CHANGED)}),
              Take());
    EXPECT_EQ(3u, PartyCliGetPartyId());
    EXPECT_TRUE(PartyCliIsLeader());
    EXPECT_EQ(0x3u, PartyCliGetPlayer(PARTY_OWN, 0)->flags) << "bits 0 and 1 only";
    // Player 20 was added first and is index 0 for PartyCliGetPlayer, yet this query answers 1.
    // The two numbers are not interchangeable.
    EXPECT_EQ(1u, PartyCliGetPlayerEntry(PARTY_OWN, 20));
    // The hero without an owner in the party is counted here although it gets no slot below, so
    // this count may exceed the heroes that the slots show.
    EXPECT_EQ(3u, PartyCliGetHeroCount(3));
    // A call by the client and not a server message. It names the party as 3, but the broadcast
    // carries 0, the reference that stands for the own party.
    PartyCliAddTeamAgent(3, 80);
    EXPECT_EQ((std::vector<TestBroadcast>{IEntry(UI_MSG_PARTY_TEAM_AGENT_ADDED, 0, AgentId{80})}), Take());
    PartyCliAddTeamAgent(3, 80);
    EXPECT_TRUE(Take().empty()) << "listed once";

    struct Slot {
        uint32_t kind;
        uint32_t id;
    };
    // Kind 0 is a player and kind 1 any agent. Each player is followed by the heroes they own: 20
    // with 100, then 10 with 101. The henchman 90 and the team agent 80 come after all players.
    // Hero 102 is missing because its owner 99 is not in the party.
    const Slot kSlots[] = {{0, 20}, {1, 100}, {0, 10}, {1, 101}, {1, 90}, {1, 80}};
    for (uint32_t i = 0; i < arrsize(kSlots); ++i) {
        const PartyCliSlot* const slot = PartyCliGetSlot(PARTY_OWN, i);
        ASSERT_NE(nullptr, slot) << i;
        EXPECT_EQ(i, slot->index);
        EXPECT_EQ(kSlots[i].kind, slot->kind) << i;
        EXPECT_EQ(kSlots[i].id, slot->id) << i;
    }
    EXPECT_EQ(nullptr, PartyCliGetSlot(PARTY_OWN, arrsize(kSlots)));
    EXPECT_EQ(nullptr, PartyCliFindSlotAgent(PARTY_OWN, 102)) << "the ownerless hero";
    // The own party can be named by its id or by PARTY_OWN; both reach the same slots.
    EXPECT_EQ(3u, PartyCliFindSlotAgent(3, 101)->index);
    // This lookup takes a player id and the one above an agent id. Since the two kinds of id could
    // be equal, neither finds the other's slots: 100 is a hero's agent and gives null here.
    EXPECT_EQ(2u, PartyCliFindSlotAgentEx(PARTY_OWN, 10)->index);
    EXPECT_EQ(nullptr, PartyCliFindSlotAgentEx(PARTY_OWN, 100)) << "agents and players apart";

    // Rebuilt: players, henchmen and heroes replaced; team agents, value and
    // the invitation stay.
    IPushPair(PARTY_MSG_VALUE, 3, 4);
    IPushValue(PARTY_MSG_INVITE_IN_ADD, 3);
    Take();
    // The second build has a single player, 30, and no agents, so whatever else is found
    // afterwards was kept from before.
    IBuild(3, {30});
    EXPECT_EQ(1u, PartyCliGetPlayerCount(PARTY_OWN));
    EXPECT_EQ(0u, PartyCliGetHeroCount(PARTY_OWN));
    EXPECT_EQ(0u, PartyCliGetHenchmanCount(PARTY_OWN));
    EXPECT_EQ(1u, PartyCliGetTeamAgentCount(PARTY_OWN));
    EXPECT_EQ(4u, PartyCliGetPartyValue(PARTY_OWN));
    TArray<uint32_t> invites;
    PartyCliEnumInvitesIn(&invites);
    ASSERT_EQ(1u, invites.Count());
    EXPECT_EQ(3u, invites[0]);
    // Player 30 holds slot 0 and the kept team agent moves up from slot 5 to slot 1. Slot indices
    // are not stable across a build.
    EXPECT_EQ(1u, PartyCliFindSlotAgent(PARTY_OWN, 80)->index);
    PartyCliRemoveTeamAgent(3, 80);
    EXPECT_EQ(nullptr, PartyCliFindSlotAgent(PARTY_OWN, 80));
}

// Sends the member messages one after another and compares the whole list of broadcasts, so a
// missing, doubled or reordered one fails. Party 7 shows that foreign parties are announced under
// their id, while the own party is announced as 0 whether the message said 0 or 3.
TEST_F(PartyCliTest, MemberMessagesChangeTheirPartyAndAnnounceIt) {
    IJoin(true, {1, 2});
    IBuild(7, {5});
    IPushHenchman(7, 90);
    PartyCliHenchman henchman = {90, {}, 1, 2};
    StrCopy(henchman.name, u"Hired", PARTY_NAME_CHARS);
    EXPECT_EQ((std::vector<TestBroadcast>{IEntry(UI_MSG_PARTY_HENCHMAN_ADDED, 7, henchman)}), Take());
    // A henchman already listed, or one for a party the client does not know, is ignored and the
    // connection stays open. A player for an unknown party, in contrast, is refused.
    IPushHenchman(7, 90);
    IPushHenchman(8, 91);
    EXPECT_TRUE(Take().empty()) << "twice, or an unknown party";
    IPushPair(PARTY_MSG_HENCHMAN_REMOVE, 7, 90);
    IPushValue(PARTY_MSG_HENCHMEN_CLEAR, 0);
    IPushHero(0, 1, 60, 0);
    IPushHero(0, 1, 61, 3);
    // The hero added with hero id 0 is removed without a broadcast: the expected list has a
    // removal for agent 61 alone, although both additions were announced.
    Push(PartyMsgHeroRemove{PARTY_MSG_HERO_REMOVE, 0, 1, 60});
    Push(PartyMsgHeroRemove{PARTY_MSG_HERO_REMOVE, 0, 1, 61});
    // Player 2 starts with flags 0 and passes through 0x1, 0x5, 0x7, 0x6 and 0x2. Each message
    // changes its own bit and must leave the others as they are.
    IPushPair(PARTY_MSG_PLAYER_FLAG0_ON, 0, 2);
    IPushPair(PARTY_MSG_PLAYER_FLAG2_ON, 3, 2);
    Push(PartyMsgTriple{PARTY_MSG_PLAYER_FLAG1, 3, 2, 1});
    IPushPair(PARTY_MSG_PLAYER_FLAG0_OFF, 3, 2);
    IPushPair(PARTY_MSG_PLAYER_FLAG2_OFF, 3, 2);
    IPushPair(PARTY_MSG_PLAYER_REMOVE, 3, 1);
    IPushValue(PARTY_MSG_LEADER, 0);
    IPushValue(PARTY_MSG_OPTION, 1);
    IPushEmpty(PARTY_MSG_VIEW_FLAG);
    IPushPair(PARTY_MSG_VALUE, 7, 3);
    const std::vector<TestBroadcast> kHeard = {
        IWords(UI_MSG_PARTY_HENCHMAN_REMOVED, {7, 90}),
        IWords(UI_MSG_PARTY_HENCHMEN_CLEARED, {0}),
        IEntry(UI_MSG_PARTY_HERO_ADDED, 0, PartyCliHero{60, 1, 0, {0, 0}, 9}),
        IEntry(UI_MSG_PARTY_HERO_ADDED, 0, PartyCliHero{61, 1, 3, {0, 0}, 9}),
        IWords(UI_MSG_PARTY_HERO_REMOVED, {0, 61, 1, 3}),
        IEntry(UI_MSG_PARTY_PLAYER_FLAG0_ON, 0, PartyCliPlayer{2, 0, 0x1}),
        IEntry(UI_MSG_PARTY_PLAYER_FLAG2_ON, 0, PartyCliPlayer{2, 0, 0x5}),
        IEntry(UI_MSG_PARTY_PLAYER_FLAG1_CHANGED, 0, PartyCliPlayer{2, 0, 0x7}),
        IEntry(UI_MSG_PARTY_PLAYER_FLAG0_OFF, 0, PartyCliPlayer{2, 0, 0x6}),
        IEntry(UI_MSG_PARTY_PLAYER_FLAG2_OFF, 0, PartyCliPlayer{2, 0, 0x2}),
        IWords(UI_MSG_PARTY_PLAYER_REMOVED, {0, 1}),
        IPlain(UI_MSG_PARTY_LEADER_CHANGED),
        IWords(UI_MSG_PARTY_OPTION, {1}),
        IPlain(UI_MSG_PARTY_VIEW_FLAG),
        IWords(UI_MSG_PARTY_VALUE, {7, 3}),
    };
    EXPECT_EQ(kHeard, Take());
    // PARTY_MSG_LEADER with 0 took the lead away again; the broadcast itself carries no value, so
    // listeners have to ask.
    EXPECT_FALSE(PartyCliIsLeader());
    EXPECT_TRUE(PartyCliGetFlagView());
    EXPECT_EQ(3u, PartyCliGetPartyValue(7));
}

// A party is in at most one invitation list and has to leave it before it can enter another. Party
// 5 therefore goes out first and comes in later, and party 6 the other way round.
TEST_F(PartyCliTest, InvitationListsHoldEachPartyOnce) {
    IJoin(true);
    IBuild(5, {50});
    IBuild(6, {60});
    IPushValue(PARTY_MSG_INVITE_OUT_ADD, 5);
    IPushValue(PARTY_MSG_INVITE_IN_ADD, 6);
    // The query looks through the players of the parties in the outgoing list. Player 60 belongs
    // to a party that invites us, which does not count.
    EXPECT_TRUE(PartyCliIsPlayerInvited(50));
    EXPECT_FALSE(PartyCliIsPlayerInvited(60));
    IPushValue(PARTY_MSG_INVITE_OUT_DROP, 5);
    IPushValue(PARTY_MSG_INVITE_IN_DROP, 6);
    IPushValue(PARTY_MSG_INVITE_IN_ADD, 5);
    IPushValue(PARTY_MSG_INVITE_IN_REMOVE, 5);
    IPushValue(PARTY_MSG_INVITE_OUT_ADD, 6);
    IPushValue(PARTY_MSG_INVITE_OUT_REMOVE, 6);
    // The second word of a removal tells how the invitation ended: 0 incoming removed, 1 outgoing
    // removed, 2 incoming dropped, 3 outgoing dropped.
    const std::vector<TestBroadcast> kHeard = {
        IWords(UI_MSG_PARTY_INVITE_OUT_ADDED, {5}),  IWords(UI_MSG_PARTY_INVITE_IN_ADDED, {6}),
        IWords(UI_MSG_PARTY_INVITE_REMOVED, {5, 3}), IWords(UI_MSG_PARTY_INVITE_REMOVED, {6, 2}),
        IWords(UI_MSG_PARTY_INVITE_IN_ADDED, {5}),   IWords(UI_MSG_PARTY_INVITE_REMOVED, {5, 0}),
        IWords(UI_MSG_PARTY_INVITE_OUT_ADDED, {6}),  IWords(UI_MSG_PARTY_INVITE_REMOVED, {6, 1}),
    };
    EXPECT_EQ(kHeard, Take());
    TArray<uint32_t> invites;
    PartyCliEnumInvitesOut(&invites);
    PartyCliEnumInvitesIn(&invites);
    EXPECT_EQ(0u, invites.Count());
}

// Players with a value other than zero form a stack, newest first. Setting a value puts its player
// on top, even one already listed, and zero takes the player out.
TEST_F(PartyCliTest, TheValueStackAnnouncesTheNewestHolder) {
    IJoin(true, {1, 2, 3});
    PartyCliSetPlayerValue(9, 5);
    EXPECT_TRUE(Take().empty()) << "not a player of the party";
    PartyCliSetPlayerValue(1, 5);
    PartyCliSetPlayerValue(2, 6);
    PartyCliSetPlayerValue(3, 7);
    PartyCliSetPlayerValue(1, 8); // moves to the newest
    // After 1, 2, 3 and 1 again the order is 1, 3, 2. Past the last holder the query gives null.
    EXPECT_EQ(1u, PartyCliGetValueHolder(0)->playerId);
    EXPECT_EQ(3u, PartyCliGetValueHolder(1)->playerId);
    EXPECT_EQ(2u, PartyCliGetValueHolder(2)->playerId);
    EXPECT_EQ(nullptr, PartyCliGetValueHolder(3));
    PartyCliSetPlayerValue(1, 0); // the newest: the next is announced
    PartyCliSetPlayerValue(2, 0); // an older one
    // The third word tells why: 0 for a value just set, 1 when the newest was cleared and the next
    // takes over, here player 3 with 7, and 2 when an older one was cleared, which carries no
    // player and no value.
    const std::vector<TestBroadcast> kHeard = {
        IWords(UI_MSG_PARTY_PLAYER_VALUE, {1, 5, 0}), IWords(UI_MSG_PARTY_PLAYER_VALUE, {2, 6, 0}),
        IWords(UI_MSG_PARTY_PLAYER_VALUE, {3, 7, 0}), IWords(UI_MSG_PARTY_PLAYER_VALUE, {1, 8, 0}),
        IWords(UI_MSG_PARTY_PLAYER_VALUE, {3, 7, 1}), IWords(UI_MSG_PARTY_PLAYER_VALUE, {0, 0, 2}),
    };
    EXPECT_EQ(kHeard, Take());
    // A player leaving moves the others' places in the stack with it.
    IPushPair(PARTY_MSG_PLAYER_REMOVE, 3, 1);
    // Asserted first, because the next line reads through the pointer.
    ASSERT_NE(nullptr, PartyCliGetValueHolder(0));
    // Removing player 1 shifts the remaining players in the party's list. The stack must still
    // lead to player 3; a stale position would lead to another player or past the end.
    EXPECT_EQ(3u, PartyCliGetValueHolder(0)->playerId);
}

// Being in the game and being in a mode hold the lock independently. The count runs 1 on entering,
// 2 with the mode, 2 on the change of mode, 1 on leaving the game and 0 when the mode ends. The
// lock is broadcast only at the steps from 0 to 1 and from 1 to 0.
TEST_F(PartyCliTest, TheMembershipLockCountsItsHolders) {
    IJoin(true);
    IPushEmpty(PARTY_MSG_ENTERED);
    EXPECT_EQ((std::vector<TestBroadcast>{IWords(UI_MSG_PARTY_MEMBERSHIP_LOCK, {1}),
                                          IWords(UI_MSG_PARTY_ENTERED, {1})}),
              Take());
    // The mode takes the second hold, so the lists below contain no lock broadcast. Its text goes
    // out twice, with the mode and again as a notice.
    PartyMsgMode mode = {PARTY_MSG_MODE, 3, 1, {}};
    StrCopy(mode.text, u"Round one", PARTY_NOTICE_CHARS);
    Push(mode);
    Bytes modeBytes = TestRecordBytes(1u);
    TestAppendRecord(&modeBytes, 1u);
    IAppendText(&modeBytes, u"Round one");
    Bytes notice = ITextBytes(u"Round one");
    TestAppendRecord(&notice, 1u);
    TestAppendRecord(&notice, 0u);
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_PARTY_MODE, modeBytes}, {UI_MSG_PARTY_NOTICE, notice}}),
              Take());
    EXPECT_TRUE(PartyCliIsInTournament());
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    // Going from mode 3 to mode 2 must not take another hold. If it did, the single release at
    // mode 0 would leave the membership locked for good.
    Push(PartyMsgMode{PARTY_MSG_MODE, 2, 0, {}});
    EXPECT_TRUE(Take().empty()) << "between two modes";
    IPushEmpty(PARTY_MSG_LEFT_GAME);
    EXPECT_EQ((std::vector<TestBroadcast>{IPlain(UI_MSG_TOURNAMENT_ROWS_CHANGED),
                                          IWords(UI_MSG_PARTY_ENTERED, {0})}),
              Take());
    // The game's hold is gone but the mode still has its own.
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    Push(PartyMsgMode{PARTY_MSG_MODE, 0, 0, {}});
    // The ended mode sends inactive, no flag and a null text, which the copier records as
    // "(null)".
    Bytes off = TestRecordBytes(0u);
    TestAppendRecord(&off, 0u);
    IAppendText(&off, u"(null)");
    EXPECT_EQ(
        (std::vector<TestBroadcast>{{UI_MSG_PARTY_MODE, off}, IWords(UI_MSG_PARTY_MEMBERSHIP_LOCK, {0})}),
        Take());
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_FALSE(PartyCliIsModeActive());
}

// Follows the server's answers to the texts they produce. The refusals post a chat line first; the
// start results, notices and dialog do not.
TEST_F(PartyCliTest, ServerAnswersPostTheirTexts) {
    IJoin(true);
    PartyCliEnterGame();
    IPushValue(PARTY_MSG_ENTER_REFUSED, 3);
    const char16_t* const text3 = IPartyCliResultText(3);
    EXPECT_EQ((std::vector<TestBroadcast>{IChat(text3), ICode(UI_MSG_PARTY_ENTER_REFUSED, 3, text3)}),
              Take());
    // The answer to a request releases its pending bit. If it stayed set, later requests would be
    // turned away with code 2.
    EXPECT_EQ(0u, IPartyCliGetState()->m_flags & PARTY_FLAGS_PENDING);
    IPushValue(PARTY_MSG_REQUEST_REFUSED, 5);
    IPushValue(PARTY_MSG_READY_REFUSED, 6);
    // The same number 7 means two things here. In START_RESULT it is a result code and comes out
    // as code 7 with notice 8, none. In START_NOTICE it is a notice index and comes out as code 80
    // with notice 7.
    IPushValue(PARTY_MSG_START_RESULT, 7);
    IPushValue(PARTY_MSG_START_NOTICE, 7);
    IPushValue(PARTY_MSG_NOTICE_TEXT, 1);
    // One record serves twice, since both messages have the same shape and differ only in the id.
    // The start text is shown as an allowed start, while the dialog text goes to the mission
    // dialog.
    PartyMsgText text = {PARTY_MSG_START_TEXT, {}};
    StrCopy(text.text, u"Off you go", PARTY_NOTICE_CHARS);
    Push(text);
    text.id = PARTY_MSG_DIALOG_TEXT;
    Push(text);
    Bytes noticeText = TestRecordBytes(1u);
    IAppendText(&noticeText, TextEncode(2620));
    const std::vector<TestBroadcast> kHeard = {
        IChat(IPartyCliResultText(5)),
        ICode(UI_MSG_PARTY_REQUEST_REFUSED, 5, IPartyCliResultText(5)),
        IChat(IPartyCliResultText(6)),
        ICode(UI_MSG_PARTY_READY_REFUSED, 6, IPartyCliResultText(6)),
        IStart(7, 8, IPartyCliResultText(7)),
        IStart(80, 7, TextEncode(51804)),
        {UI_MSG_PARTY_NOTICE_TEXT, noticeText},
        IStart(80, 8, u"Off you go"),
        {UI_MSG_MISSION_DIALOG, ITextBytes(u"Off you go")},
    };
    EXPECT_EQ(kHeard, Take());
}

// A contradiction closes the connection with one log line and changes
// nothing.
TEST_F(PartyCliTest, ContradictionsAreRefused) {
    // The reason is the text of the failed check as the log prints it, so rewording a check in the
    // client means changing it here too.
    struct Case {
        const char* reason;
        Bytes record;
    };
    // The rows rely on the state built below: own party 3 with player 1 alone, party 5 already
    // invited, no battles and no hold on the membership lock. Party 9 and player 9 do not exist.
    // Limits are probed at the first value outside, such as PARTY_IDS_MAX itself and notice 8.
    const std::vector<Case> kCases = {
        {"party", TestRecordBytes(PartyMsgTriple{PARTY_MSG_PLAYER_ADD, 9, 1, 0})},
        {"party", TestRecordBytes(PartyMsgPair{PARTY_MSG_PLAYER_FLAG2_OFF, 9, 1})},
        {"player != term", TestRecordBytes(PartyMsgPair{PARTY_MSG_PLAYER_FLAG2_ON, 3, 9})},
        {"found", TestRecordBytes(PartyMsgPair{PARTY_MSG_PLAYER_FLAG0_ON, 3, 9})},
        {"found", TestRecordBytes(PartyMsgPair{PARTY_MSG_PLAYER_FLAG0_OFF, 3, 9})},
        {"found", TestRecordBytes(PartyMsgPair{PARTY_MSG_PLAYER_REMOVE, 3, 9})},
        {"player != term", TestRecordBytes(PartyMsgTriple{PARTY_MSG_PLAYER_FLAG1, 3, 9, 1})},
        {"party", TestRecordBytes(PartyMsgTriple{PARTY_MSG_PLAYER_FLAG1, 9, 1, 1})},
        {"party", TestRecordBytes(PartyMsgValue{PARTY_MSG_INVITE_IN_ADD, 9})},
        {"!party->link.IsLinked()", TestRecordBytes(PartyMsgValue{PARTY_MSG_INVITE_OUT_ADD, 5})},
        {"party->link.IsLinked()", TestRecordBytes(PartyMsgValue{PARTY_MSG_INVITE_OUT_REMOVE, 3})},
        {"party->link.IsLinked()", TestRecordBytes(PartyMsgValue{PARTY_MSG_INVITE_IN_REMOVE, 5})},
        {"m_partyBuilding", TestRecordBytes(PartyMsgValue{PARTY_MSG_BUILD_END, 3})},
        {"partyId < PARTY_IDS_MAX", TestRecordBytes(PartyMsgValue{PARTY_MSG_BUILD_BEGIN, PARTY_IDS_MAX})},
        {"index < m_count", TestRecordBytes(PartyMsgValue{PARTY_MSG_BATTLE_REMOVE, 1})},
        {"m_partyClient", TestRecordBytes(PartyMsgPair{PARTY_MSG_JOINED, 9, 1})},
        {"m_membershipLockRefCount > 0", TestRecordBytes(PartyMsgEmpty{PARTY_MSG_LEFT_GAME})},
        {"index < PARTY_NOTICES", TestRecordBytes(PartyMsgValue{PARTY_MSG_START_NOTICE, 8})},
        {"index < PARTY_NOTICES", TestRecordBytes(PartyMsgValue{PARTY_MSG_NOTICE_TEXT, 255})},
    };
    IJoin(true, {1});
    IBuild(5, {50});
    IPushValue(PARTY_MSG_INVITE_OUT_ADD, 5);
    Take();
    for (const Case& c : kCases) {
        uint32_t id = 0;
        // The id leads the record. It is copied out only to name the failing case.
        memcpy(&id, c.record.data(), sizeof(id));
        // The refused record closed the session, so each case needs a new one. The parties were
        // set up once, before the loop, and must still be there, as refusals like "found" can only
        // arise in a known party.
        m_session.reset();
        // A fatal failure inside a helper only leaves that helper. The macro passes it on and ends
        // the test before a record is pushed into a connection that was never made.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        // Created after connecting and anew for each case, so the count below starts at zero and
        // leaves out what the connection logged.
        CTestLogCapture log;
        // Taken right before the record, so a refusal that had already changed part of the state
        // before failing its check is noticed.
        const uint64_t before = IPartyCliGetStateDigest();
        PushBytes(c.record);
        EXPECT_TRUE(m_session->IsClosed()) << id;
        EXPECT_EQ(before, IPartyCliGetStateDigest()) << id;
        EXPECT_EQ(1u, log.CountLines(std::string("refused: ") + c.reason)) << id;
        EXPECT_TRUE(Take().empty()) << id;
    }
}

// Only one party can be under construction at a time, and only that one can be ended.
TEST_F(PartyCliTest, BuildsOutOfOrderAreRefused) {
    // Left open on purpose. The first record below begins a build while this one is running, the
    // second ends a party other than the one being built.
    IPushValue(PARTY_MSG_BUILD_BEGIN, 4);
    for (const Bytes& record : {TestRecordBytes(PartyMsgValue{PARTY_MSG_BUILD_BEGIN, 4}),
                                TestRecordBytes(PartyMsgValue{PARTY_MSG_BUILD_END, 5})}) {
        CTestLogCapture log;
        const uint64_t before = IPartyCliGetStateDigest();
        PushBytes(record);
        EXPECT_TRUE(m_session->IsClosed());
        EXPECT_EQ(before, IPartyCliGetStateDigest());
        // Any reason will do here, but it must be logged exactly once.
        EXPECT_EQ(1u, log.CountLines("refused: "));
        m_session.reset();
        // The refusal closed the old session, so the next record needs a new one, and the last
        // round leaves one in place for TearDown.
        m_session.emplace();
    }
}

} // namespace
