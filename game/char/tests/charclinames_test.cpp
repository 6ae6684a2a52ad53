// Names, relayed texts and values, players and monster classes, the agents'
// own values, the agent list, the coded lines and the single values,
// scripted against the fake game server; and the refusals of their messages.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/chardata.h"
#include "game/char/tests/charclirefused.h"

#include "game/comm/commcli.h"
#include "game/download/dlseam.h"
#include "game/download/download.h"
#include "game/friend/friend.h"
#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testdownload.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Broadcasts = std::vector<TestBroadcast>;
using Calls = std::vector<TestAgentCall>;

// These ids tie the helpers to the expected payloads. IPlayers makes player 3 the local one with
// agent 12 and leaves player 4 without an agent. Agent 40 belongs to neither player, so it stands
// for some other agent in the world.
constexpr PlayerId kPlayer = 3;
constexpr PlayerId kOther = 4;
constexpr AgentId kControlled = 12;
constexpr AgentId kAgent = 40;
// It has to differ from KS_AGENTDEF_CHAR, because the refusal of 173 for an agent that is no
// character is shown with an agent of this definition.
constexpr uint32_t kOtherDef = 5;
constexpr uint32_t kChannel = 2;
// TextEncode of this id gives a valid coded text, so it serves both as a monster class's name and
// as the pattern of the server's line.
constexpr uint32_t kText = 1103;
// The bit is 1 << 3. Message 88 sends flags 0x800 and the player's stored flags are then expected
// to be 0x800 | 8 = 0x808.
constexpr uint32_t kFlagsBit3 = 8;

// Payloads are compared as raw words, so a float has to enter the expectation as its bit pattern
// and not as a converted number: 1.5f gives 0x3FC00000, while a plain cast would give 1. The
// memcpy reads the bits without breaking the aliasing rules.
uint32_t IBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Copies the text, so the result outlives the buffer it came from. A null pointer becomes "<null>"
// and an empty text stays empty, which lets the row for a notice without a title tell a null title
// from an empty one.
std::u16string IStr(const char16_t* text) {
    return text ? std::u16string(text, StrLen(text)) : std::u16string(u"<null>");
}

// A payload as the spy keeps it: the words, then each text with its length.
Bytes IPack(std::initializer_list<uint32_t> words, std::initializer_list<std::u16string> texts = {}) {
    // The copiers and the expected broadcasts both go through this one layout, so the two can only
    // match when words, text count, lengths and characters agree. For example {40} with "Tor"
    // becomes the word 40, the length 3 and six bytes of characters.
    Bytes bytes = TestBroadcastWords(words);
    for (const std::u16string& text : texts) {
        // The length counts characters, not bytes, and no terminator is stored. Without it the
        // texts "ab", "c" and "a", "bc" would pack to the same bytes and a wrong split would go
        // unnoticed.
        const uint32_t length = (uint32_t)text.size();
        const uint8_t* const first = reinterpret_cast<const uint8_t*>(&length);
        bytes.insert(bytes.end(), first, first + sizeof(length));
        const uint8_t* const chars = reinterpret_cast<const uint8_t*>(text.data());
        bytes.insert(bytes.end(), chars, chars + text.size() * sizeof(char16_t));
    }
    return bytes;
}

// The names the server gives a player, as the screens show them.
std::u16string ICodedName(const char16_t name[]) {
    // The parameter list of TextEncodeParams ends with the 0. IStr takes its copy at once, so
    // callers hold a string of their own.
    return IStr(TextEncodeParams(2729, TEXT_PARAM_LITERAL1, name, 0));
}

// The line of the server: text 1103 naming two players.
std::u16string ILine() {
    // Here the players are still ids. A line finished by 93 to 96 is expected with these ids
    // replaced by names, as INamedLine builds it, while 128 is expected to show this form
    // unchanged.
    return IStr(TextEncodeParams(kText, TEXT_PARAM_PLAYER1, kPlayer, TEXT_PARAM_PLAYER2, kOther, 0));
}

// The same with the players named and, when given, a speaker's text after.
std::u16string INamedLine(uint32_t speakerText = 0) {
    // The two names must match the ones IPlayers pushes for players 3 and 4, in that order. They
    // are held in strings so that both c_str() pointers stay good through the encoding call below.
    const std::u16string first = ICodedName(u"Ansel Brook");
    const std::u16string second = ICodedName(u"Mira Quell");
    const char16_t* const named =
        TextEncodeParams(kText, TEXT_PARAM_CODED1, first.c_str(), TEXT_PARAM_CODED2, second.c_str(), 0);
    // Text id 0 means no speaker, and the line is then returned without anything joined to it.
    // Otherwise the speaker's text follows the named line, as 93 is expected to do.
    return IStr(speakerText ? TextConcat(named, speakerText) : named);
}

// The message id is a parameter because 92 and 127 share this record and differ only in the buffer
// they fill.
CharMsgTextPiece IPiece(uint32_t id, const std::u16string& piece) {
    CharMsgTextPiece record = {id, {}};
    // The capacity includes the terminator, so a piece can bring at most CHAR_TEXT_PIECE_CHARS - 1
    // characters. The refusal cases use exactly that length.
    StrCopy(record.piece, piece.c_str(), CHAR_TEXT_PIECE_CHARS);
    return record;
}
CharMsgPlayerName IPlayerName(PlayerId player, const char16_t name[]) {
    CharMsgPlayerName record = {CHAR_MSG_PLAYER_NAME, player, {}};
    StrCopy(record.name, name, CHAR_NAME_WIRE_CHARS);
    return record;
}
// The primary profession is fixed at 4 inside the appearance word, and the secondary profession 2
// travels in a field of its own. The row for 88 expects both back from the player's data and from
// the call to the view.
CharMsgPlayerJoined IPlayerJoined(PlayerId player, AgentId agent, uint32_t sex, const char16_t name[]) {
    // Both fields are encoded into their own bits and joined by OR, so the handler has to decode
    // the sex and the profession out of one word.
    const uint32_t appearance = CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, 4) |
                                CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, sex);
    // The record is filled by position, so its initialisers have to follow the order of the
    // declared fields. The empty braces zero the name before it is copied in.
    CharMsgPlayerJoined record = {CHAR_MSG_PLAYER_JOINED, player, agent, appearance, 2, 0x800, 99, {}};
    StrCopy(record.name, name, CHAR_NAME_WIRE_CHARS);
    return record;
}
CharMsgAgentName IAgentName(AgentId agent, const char16_t name[]) {
    CharMsgAgentName record = {CHAR_MSG_AGENT_NAME, agent, {}};
    StrCopy(record.name, name, CHAR_NAME_WIRE_CHARS);
    return record;
}
CharMsgAcctNameData IAcctNameData(const char16_t name[]) {
    // Six different values make a swapped or dropped one visible in the broadcast, where they are
    // expected in the same order.
    CharMsgAcctNameData record = {CHAR_MSG_ACCT_NAME_DATA, {}, {1, 2, 3, 4, 5, 6}};
    StrCopy(record.name, name, CHAR_NAME_WIRE_CHARS);
    return record;
}

CharMsgAcctName IAcctName(const char16_t name[]) {
    CharMsgAcctName record = {CHAR_MSG_ACCT_NAME, {}};
    StrCopy(record.name, name, CHAR_NAME_WIRE_CHARS);
    return record;
}
CharMsgRelayedText IRelayedText(const char16_t text[]) {
    CharMsgRelayedText record = {CHAR_MSG_RELAYED_TEXT, {}};
    StrCopy(record.text, text, CHAR_RELAYED_TEXT_CHARS);
    return record;
}
CharMsgScreenNotice INotice(const char16_t title[], const char16_t text[]) {
    // The value 3 and the colour come back unchanged in the broadcast. The record brings no
    // duration, so the -1.0f expected there has to come from the handler.
    CharMsgScreenNotice record = {CHAR_MSG_SCREEN_NOTICE, {}, {}, 3, 0xFF00FF00};
    StrCopy(record.title, title, CHAR_NOTICE_TITLE_CHARS);
    StrCopy(record.text, text, CHAR_NOTICE_TEXT_CHARS);
    return record;
}
CharMsgMonsterClass IMonsterClass(uint32_t index, const char16_t name[]) {
    // The numbers run on without a repeat so that each one shows where it lands. The stored class
    // data is expected as 10 to 14, then 15, then a 0 that the message does not supply, then 16.
    CharMsgMonsterClass record = {CHAR_MSG_MONSTER_CLASS, index, {10, 11, 12, 13, 14}, 15, 16, {}};
    StrCopy(record.name, name, CHAR_MONSTER_NAME_CHARS);
    return record;
}
CharMsgAgentLine IAgentLine(AgentId agent, const char16_t tag[]) {
    CharMsgAgentLine record = {CHAR_MSG_AGENT_LINE, agent, kChannel, {}};
    StrCopy(record.tag, tag, CHAR_LINE_TAG_CHARS);
    return record;
}
CharMsgNamedLine INamedLineRecord(const char16_t name[], const char16_t tag[]) {
    CharMsgNamedLine record = {CHAR_MSG_NAMED_LINE, kChannel, {}, {}};
    StrCopy(record.name, name, CHAR_NAME_WIRE_CHARS);
    StrCopy(record.tag, tag, CHAR_NAMED_LINE_TAG_CHARS);
    return record;
}

// The copiers of the payloads that point at texts.
Bytes ICopyAcctName(const void* msg) {
    // The texts are read while the broadcast is running, since the payload holds only pointers to
    // them. A later rename therefore cannot change what the spy has recorded.
    const CharCliAcctNameData& data = *static_cast<const CharCliAcctNameData*>(msg);
    const uint32_t* const v = data.values;
    return IPack({v[0], v[1], v[2], v[3], v[4], v[5], data.value}, {IStr(data.name)});
}
Bytes ICopyChat(const void* msg) {
    const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
    return IPack({line.channel}, {IStr(line.codedText)});
}
Bytes ICopyAgentLine(const void* msg) {
    const CharCliAgentLine& line = *static_cast<const CharCliAgentLine*>(msg);
    // The zero field is packed as well, so the rows also pin that it is sent as 0.
    return IPack({line.channel, line.agent, line.zero}, {IStr(line.codedText), IStr(line.tag)});
}
Bytes ICopyNamedLine(const void* msg) {
    const CharCliNamedLine& line = *static_cast<const CharCliNamedLine*>(msg);
    return IPack({line.channel}, {IStr(line.codedText), IStr(line.name), IStr(line.tag)});
}
Bytes ICopyPlayerLine(const void* msg) {
    const CharCliPlayerLine& line = *static_cast<const CharCliPlayerLine*>(msg);
    return IPack({line.channel, line.player}, {IStr(line.codedText)});
}
Bytes ICopyFacing(const void* msg) {
    const CharCliFacingText& payload = *static_cast<const CharCliFacingText*>(msg);
    // The leading field is compared too; the row for 127 and 128 expects it to be 1.
    return IPack({payload.one, payload.agent}, {IStr(payload.codedText)});
}
Bytes ICopyNotice(const void* msg) {
    const CharCliScreenNotice& notice = *static_cast<const CharCliScreenNotice*>(msg);
    // The duration goes in as bits because the other words are integers and IPack takes only
    // words.
    return IPack({notice.value, IBits(notice.duration), notice.color},
                 {IStr(notice.title), IStr(notice.text)});
}
Bytes ICopyAgentName(const void* msg) {
    const CharCliAgentNameChanged& payload = *static_cast<const CharCliAgentNameChanged*>(msg);
    return IPack({payload.agent}, {IStr(payload.name)});
}

// An empty factory is enough for the definition kOtherDef: the tests need agents that exist and
// are not characters, and never look for an object behind them.
void IDefFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc*, void**) {}

// The user ignores the character of that name: the friend list hears it
// from the authentication server.
void IIgnore(const char16_t name[]) {
    // Both names are filled with the same text, so the rows do not depend on which of the two the
    // friend list compares with a speaker's name.
    GcFriendNotice notice = {0, FRIEND_CATEGORY_IGNORED, {7}, {}, {}};
    StrCopy(notice.characterName, name, GC_NAME_CHARS);
    StrCopy(notice.friendName, name, GC_NAME_CHARS);
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(&notice);
    // The notice is handed over as a copy of its raw bytes, as it would arrive from the network,
    // and goes straight into the friend list's event handler.
    TestDeliverNotice({GC_NET_EVENT_FRIEND, 0, 0, Bytes(bytes, bytes + sizeof(notice))}, FriendOnNetEvent);
}

// One context with its session, spy, world and download client.
class CNamesScript {
public:
    // The property scope and the session already exist when this body runs, because their member
    // initialisers come first. The body adds the download client, the spy with its copiers, the
    // second agent definition and an empty friend table.
    CNamesScript() {
        m_client = new CTestDownloadClient;
        IDownloadSetClient(m_client);
        // The number beside a message is its payload's size in bytes, for instance 12 for three
        // words. Messages with 0 have no flat payload to copy and each needs a copier below, so a
        // new message that points at texts has to be added in both places.
        m_spy.emplace(std::map<uint32_t, uint32_t>{
            {UI_MSG_AGENT_CHANGED, 0},
            {UI_MSG_AGENT_NAME_CHANGED, 0},
            {UI_MSG_RELAYED_TEXT, 0},
            {UI_MSG_SCREEN_NOTICE, 0},
            {UI_MSG_ACCT_NAME_DATA_ADDED, 0},
            {UI_MSG_ACCT_NAME_CHANGED, 0},
            {UI_MSG_ACCT_NAME_VALUES_CHANGED, 0},
            {UI_MSG_FORMATION_CHANGED, 4},
            {UI_MSG_AGENT_LIST_ADDED, 4},
            {UI_MSG_AGENT_LIST_REMOVED, 4},
            {UI_MSG_PLAYER_EXTRA_CHANGED, 8},
            {UI_MSG_RELAYED_PAIR, 8},
            {UI_MSG_RELAYED_TRIPLE, 12},
            {UI_MSG_RELAYED_POINT, 24},
            {UI_MSG_MAP_POSITION, 16},
            {UI_MSG_CHAT_MESSAGE, 0},
            {UI_MSG_AGENT_CHAT_MESSAGE, 0},
            {UI_MSG_NAMED_CHAT_MESSAGE, 0},
            {UI_MSG_PLAYER_CHAT_MESSAGE, 0},
            {UI_MSG_FACING_TEXT, 0},
        });
        // The agent id travels in the pointer itself, so this copier converts the pointer to a
        // number and must not read through it.
        m_spy->CopyWith(UI_MSG_AGENT_CHANGED,
                        [](const void* msg) { return IPack({(uint32_t)(uintptr_t)msg}); });
        // The payload is the text itself and not a structure that points at one.
        m_spy->CopyWith(UI_MSG_RELAYED_TEXT,
                        [](const void* msg) { return IPack({}, {IStr(static_cast<const char16_t*>(msg))}); });
        for (const uint32_t msg :
             {UI_MSG_ACCT_NAME_DATA_ADDED, UI_MSG_ACCT_NAME_CHANGED, UI_MSG_ACCT_NAME_VALUES_CHANGED})
            m_spy->CopyWith(msg, ICopyAcctName);
        m_spy->CopyWith(UI_MSG_SCREEN_NOTICE, ICopyNotice);
        m_spy->CopyWith(UI_MSG_AGENT_NAME_CHANGED, ICopyAgentName);
        m_spy->CopyWith(UI_MSG_CHAT_MESSAGE, ICopyChat);
        m_spy->CopyWith(UI_MSG_AGENT_CHAT_MESSAGE, ICopyAgentLine);
        m_spy->CopyWith(UI_MSG_NAMED_CHAT_MESSAGE, ICopyNamedLine);
        m_spy->CopyWith(UI_MSG_PLAYER_CHAT_MESSAGE, ICopyPlayerLine);
        m_spy->CopyWith(UI_MSG_FACING_TEXT, ICopyFacing);
        // The definition has to be registered before a row creates an agent with it.
        AgentRegisterDef(kOtherDef, IDefFactory);
        // The table is emptied at both ends of a script, so that a name ignored by one row, such
        // as "Tor", cannot silence the same speaker in the next.
        FriendTableClear();
    }
    // Takes things down roughly against the order of their making: the spy goes before the
    // session, the download client is unset after that, and the property scope they were built in
    // goes last of them. The explicit resets are needed because the client has to be unset between
    // two of the members.
    ~CNamesScript() {
        FriendTableClear();
        // Coded texts that a row needs later are held as std::u16string copies, so giving the
        // temporary buffers back does not touch the expectations.
        TextReleaseTempBuffers();
        m_spy.reset();
        m_session.reset();
        IDownloadSetClient(nullptr);
        m_scope.reset();
        IMissionCliResetForTest();
    }

    template <class T>
    void Push(const T& record) {
        m_session->Push(record);
    }
    static CTestWorld& World() { return CTestWorld::Get(); }
    // The cast is unchecked, so the agent must have been created with KS_AGENTDEF_CHAR; agents of
    // kOtherDef must not be passed here.
    static CCharCliChar* IChar(AgentId agent) { return static_cast<CCharCliChar*>(World().GetObject(agent)); }
    // The local player 3 (of the sex) controls agent 12; player 4 is another.
    void IPlayers(uint32_t localSex = 1) {
        // The local player's id is set in two places, the character context and the mission
        // client. Set only one and the two clients would disagree about who is local.
        ICharCliGetContext()->localPlayerId = kPlayer;
        IMissionCliSetPlayerId(kPlayer);
        // Pushing these records makes calls to the view as well. IRun drops them when the players
        // are part of a row's preparation, so the rows need not list them.
        Push(IPlayerJoined(kPlayer, kControlled, localSex, u"Ansel Brook"));
        Push(IPlayerJoined(kOther, 0, 0, u"Mira Quell"));
    }
    // The line in two pieces, cut inside.
    void IPieces(uint32_t id = CHAR_MSG_TEXT_PIECE) {
        // The cut after three characters falls inside the coded text, so the line is whole only if
        // the second piece is joined directly to the first, with no terminator or other character
        // between them.
        const std::u16string line = ILine();
        Push(IPiece(id, line.substr(0, 3)));
        Push(IPiece(id, line.substr(3)));
    }
    // What reached the file client: the service holds the files nothing
    // waits for until the client is idle.
    std::vector<TestDownloadQueueCall> IQueued() {
        // The client stays idle after the first call. The list it returns is never emptied here,
        // so calls add up over the life of the script: the map change test sees 1 file before the
        // reset and 2 after the file is asked for again.
        m_client->idle = true;
        IDownloadStep();
        return m_client->queued;
    }

    // The order of these members matters, since they are built from top to bottom: the session is
    // opened inside the property scope, and the spy stays empty until the constructor fills it.
    std::optional<CTestPropScope> m_scope{std::in_place};
    std::optional<CTestGameSession> m_session{std::in_place};
    std::optional<CTestBroadcastSpy> m_spy;
    CTestDownloadClient* m_client = nullptr;
};

class CharCliNamesTest : public testing::Test {
protected:
    // IRun and the loops tear down after each script too, so this call often comes second and
    // covers tests that end without one of their own.
    void TearDown() override { ExeTeardown(); }
};

// One scripted exchange: what to set up, what to send, and what must come out of it. The
// broadcasts and agent calls are the complete expected lists in order, so an extra one fails the
// row just as a missing one does.
struct Row {
    const char* title;
    // It has to hold something callable, since IRun calls it without a test; INone stands for no
    // preparation. The check below may be null, because IRun looks before calling it.
    std::function<void(CNamesScript&)> before;
    std::function<void(CNamesScript&)> push;
    Broadcasts broadcasts;
    Calls calls;
    std::function<void(CNamesScript&)> check;
    bool invalidLine = false; // logs that the server's coded line is not valid
};

void INone(CNamesScript&) {}

template <class T>
std::function<void(CNamesScript&)> IPush(T record) {
    // The record is captured by value. The rows are built first and run later, when the temporary
    // that was passed in is long gone.
    return [record](CNamesScript& s) { s.Push(record); };
}

template <class T, class U>
std::function<void(CNamesScript&)> IPush(T first, U second) {
    // The order is part of the test: the list of agents, for example, is added to by the first
    // record and taken from by the second.
    return [first, second](CNamesScript& s) {
        s.Push(first);
        s.Push(second);
    };
}

void IRun(const Row& row) {
    SCOPED_TRACE(row.title);
    {
        // The script lives in an inner block so that its destructor has finished before
        // ExeTeardown runs below.
        CNamesScript s;
        ASSERT_TRUE(s.m_session->IsConnected());
        row.before(s);
        // Whatever the preparation broadcast or called is taken and thrown away here, so that the
        // comparison below sees only the effects of the pushed records.
        s.m_spy->Take();
        CNamesScript::World().TakeCalls();
        // The capture starts after the preparation for the same reason: only lines logged by the
        // push are counted.
        CTestLogCapture log;
        row.push(s);
        EXPECT_EQ(row.broadcasts, s.m_spy->Take());
        EXPECT_EQ(row.calls, CNamesScript::World().TakeCalls());
        // The count must be exact. A row that does not expect an invalid line fails when one is
        // logged, and a row that expects it fails when it is logged twice.
        EXPECT_EQ(row.invalidLine ? 1u : 0u, log.CountLines("Invalid coded string received from server"))
            << log.Text();
        if (row.check)
            row.check(s);
        // The rows are exchanges the client accepts, so the connection has to stay open even where
        // a line is not valid or a monster's name is dropped; only a contradiction closes it.
        EXPECT_FALSE(s.m_session->IsClosed());
    }
    ExeTeardown();
}

uint32_t IOverride(AgentId agent) {
    return CNamesScript::IChar(agent)->m_classOverride;
}

// Class 1 is described before the agent of that class is created. Class 7, to which the rows
// switch the agent, is left undescribed on purpose of the check that its level reads 0.
void IMonsterAgent(CNamesScript& s) {
    s.Push(IMonsterClass(1, TextEncode(kText)));
    CNamesScript::World().CreateAgent(50, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1);
}

// Leaves both players named and the first buffer holding a whole line, so that the next record of
// 93 to 96 can finish and show it.
void ILineOf(CNamesScript& s) {
    s.IPlayers();
    s.IPieces();
}

// Writes the team entry straight into the context instead of sending a message. The rows for 154
// need it, since a new name is broadcast for an agent found in this list and otherwise only
// stored.
void IInTeamList(AgentId agent) {
    ICharCliGetContext()->agentTeams.Add({agent, 1, 0});
}

// The account's name data, relayed texts and values, players, monster
// classes and the agents' own values.
TEST_F(CharCliNamesTest, NamesRelaysPlayersAndAgentsFollowTheServer) {
    // A negative and a fractional value show that the relayed words keep their bits; a conversion
    // to an integer on the way would change both.
    const float a = 1.5f;
    const float b = -2.0f;
    // Kept as a string of its own because the rows use it across several scripts, and each script
    // releases the temporary text buffers at its end.
    const std::u16string className = IStr(TextEncode(kText));
    // The numbers in the titles are message ids, so 48 is CHAR_MSG_ACCT_NAME_DATA. Each row gets a
    // new script, hence a row such as 49 has to push the 48 it depends on in its preparation.
    const Row kRows[] = {
        {"48 makes the account's name data", INone, IPush(IAcctNameData(u"Ansel")),
         {{UI_MSG_ACCT_NAME_DATA_ADDED, IPack({1, 2, 3, 4, 5, 6, 0}, {u"Ansel"})}}, {},
         [](CNamesScript&) { EXPECT_EQ(u"Ansel", IStr(CharCliGetAccountNameData()->name)); }},
        {"49 renames it", IPush(IAcctNameData(u"Ansel")), IPush(IAcctName(u"Corvin")),
         {{UI_MSG_ACCT_NAME_CHANGED, IPack({1, 2, 3, 4, 5, 6, 0}, {u"Corvin"})}}, {}, nullptr},
        {"50 gives it new values", IPush(IAcctNameData(u"Ansel")),
         IPush(CharMsgAcctNameValues{CHAR_MSG_ACCT_NAME_VALUES, {9, 8, 7, 6, 5, 4}}),
         {{UI_MSG_ACCT_NAME_VALUES_CHANGED, IPack({9, 8, 7, 6, 5, 4, 0}, {u"Ansel"})}}, {}, nullptr},
        {"51 relays a text", INone, IPush(IRelayedText(u"Well met")),
         {{UI_MSG_RELAYED_TEXT, IPack({}, {u"Well met"})}}, {}, nullptr},
        {"60 relays a notice without a title", INone, IPush(INotice(u"", u"The gate opens")),
         {{UI_MSG_SCREEN_NOTICE, IPack({3, IBits(-1.0f), 0xFF00FF00}, {u"<null>", u"The gate opens"})}},
         {}, nullptr},
        {"60 with both texts", INone, IPush(INotice(u"Gate", u"Opens")),
         {{UI_MSG_SCREEN_NOTICE, IPack({3, IBits(-1.0f), 0xFF00FF00}, {u"Gate", u"Opens"})}}, {}, nullptr},
        {"68 relays a pair", INone, IPush(CharMsgValues2{CHAR_MSG_RELAYED_PAIR, {IBits(a), IBits(b)}}),
         {{UI_MSG_RELAYED_PAIR, IPack({IBits(a), IBits(b)})}}, {}, nullptr},
        {"69 relays three values", INone,
         IPush(CharMsgValues3{CHAR_MSG_RELAYED_TRIPLE, {IBits(a), IBits(b), 7}}),
         {{UI_MSG_RELAYED_TRIPLE, IPack({IBits(a), IBits(b), 7})}}, {}, nullptr},
        {"70 relays a point", INone,
         IPush(CharMsgRelayedPoint{CHAR_MSG_RELAYED_POINT, IBits(a), IBits(b), 3.0f, 4.0f, 2}),
         {{UI_MSG_RELAYED_POINT, IPack({IBits(a), IBits(b), IBits(3.0f), IBits(4.0f), 2, 0})}}, {}, nullptr},
        {"85 describes a monster class", INone, IPush(IMonsterClass(4, className.c_str())), {}, {},
         [className](CNamesScript&) {
             const CharCliMonsterClass& monster = ICharCliGetContext()->monsterClasses[4];
             // The seventh field is 0 because the message carries no value for it. The comparison
             // below is of raw memory, so it covers the structure from end to end.
             const CharClassData expected = {10, 11, 12, 13, 14, 15, 0, 16};
             EXPECT_EQ(0, memcmp(&expected, &monster.data, sizeof(expected)));
             EXPECT_EQ(className, IStr(monster.name));
         }},
        {"85 keeps no name that is not a coded text", INone, IPush(IMonsterClass(4, u"Ogre")), {}, {},
         [](CNamesScript&) { EXPECT_EQ(nullptr, ICharCliGetContext()->monsterClasses[4].name); }, true},
        {"86 gives a class its composite parts", INone,
         IPush(CharMsgMonsterComposite{CHAR_MSG_MONSTER_COMPOSITE, 4, 3, {7, 8, 9}}), {}, {},
         [](CNamesScript&) {
             const CharCliMonsterClass& monster = ICharCliGetContext()->monsterClasses[4];
             EXPECT_EQ(3u, monster.compositeCount);
             EXPECT_EQ(9u, monster.composite[2]);
         }},
        {"87 names a player", INone, IPush(IPlayerName(kPlayer, u"Ansel Brook")), {}, {},
         [](CNamesScript&) {
             // One message feeds two names: the account name is kept as the plain text that came
             // in, and the character's name is the same text wrapped as a coded literal for the
             // screens.
             EXPECT_EQ(u"Ansel Brook", IStr(CharCliPlayerGetAccountName(kPlayer)));
             EXPECT_EQ(ICodedName(u"Ansel Brook"), IStr(CharCliPlayerGetCharName(kPlayer)));
             EXPECT_EQ(0u, CharCliPlayerGetAgent(kPlayer));
         }},
        {"88 sets flag bit 3 and tells the view both professions", INone,
         IPush(IPlayerJoined(kPlayer, kControlled, 1, u"Ansel Brook")), {},
         {{"AvCharSetProfessions", kControlled, {4, 2}}},
         [](CNamesScript&) {
             const CharClassData& data = ICharCliGetContext()->players[kPlayer].data;
             // The server's own flag must survive next to the added bit: 0x800 | 8 = 0x808.
             EXPECT_EQ(0x800u | kFlagsBit3, data.charFlags);
             EXPECT_EQ(4u, data.primaryProfession);
             EXPECT_EQ(2u, data.secondaryProfession);
             EXPECT_EQ(kControlled, CharCliPlayerGetAgent(kPlayer));
             EXPECT_EQ(ICodedName(u"Ansel Brook"), IStr(CharCliPlayerGetCharName(kPlayer)));
         }},
        {"88 without an agent tells the view nothing", INone, IPush(IPlayerJoined(kOther, 0, 0, u"Mira")), {},
         {}, nullptr},
        {"89 removes the player's agent as 61 does",
         IPush(IPlayerJoined(kPlayer, kControlled, 1, u"Ansel Brook"),
               CharMsgValue{CHAR_MSG_AGENT_LIST_ADD, kControlled}),
         IPush(CharMsgValue{CHAR_MSG_PLAYER_LEFT, kPlayer}),
         {{UI_MSG_AGENT_LIST_REMOVED, IPack({kControlled})}}, {{"AvAgentStateReset", kControlled, {}}},
         [](CNamesScript&) {
             EXPECT_EQ(0u, CharCliPlayerGetAgent(kPlayer));
             EXPECT_EQ(nullptr, CharCliPlayerGetAccountName(kPlayer));
             // The enumeration starts at cursor 0 and returns agent 0 when nothing is left, so a
             // first result of 0 means an empty list.
             uint32_t cursor = 0;
             EXPECT_EQ(0u, CharCliEnumAgentList(&cursor));
         }},
        {"61 forgets the agent's team and record and takes it from the list",
         [](CNamesScript& s) {
             // The agent is given a team entry, a place in the agent list and a name, so that the
             // checks after 61 show each of them being cleared.
             IInTeamList(kAgent);
             s.Push(CharMsgValue{CHAR_MSG_AGENT_LIST_ADD, kAgent});
             s.Push(IAgentName(kAgent, u"Tor"));
         },
         IPush(CharMsgValue{CHAR_MSG_AGENT_REMOVED, kAgent}), {{UI_MSG_AGENT_LIST_REMOVED, IPack({kAgent})}},
         {{"AvAgentStateReset", kAgent, {}}},
         [](CNamesScript&) {
             EXPECT_FALSE(CharCliAgentIsKnown(kAgent));
             EXPECT_EQ(nullptr, ICharCliGetContext()->agentRecs[kAgent].name);
             // The records are indexed by agent id, so storing agent 40 makes 41 of them. Removal
             // empties record 40 and leaves the array its length.
             EXPECT_EQ(kAgent + 1, ICharCliGetContext()->agentRecs.Count()) << "the records keep their count";
         }},
        {"a second 61 tells only the view",
         IPush(CharMsgValue{CHAR_MSG_AGENT_LIST_ADD, kAgent}, CharMsgValue{CHAR_MSG_AGENT_REMOVED, kAgent}),
         IPush(CharMsgValue{CHAR_MSG_AGENT_REMOVED, kAgent}), {}, {{"AvAgentStateReset", kAgent, {}}},
         nullptr},
        {"153 overrides an agent's class flags", INone,
         IPush(CharMsgAgentValue{CHAR_MSG_AGENT_FLAGS_OVERRIDE, kAgent, 0x01000010}), {}, {},
         [](CNamesScript&) { EXPECT_EQ(0x01000010u, ICharCliGetContext()->agentRecs[kAgent].flagsOverride); }},
        {"154 names an agent of the team list",
         [](CNamesScript&) { IInTeamList(kAgent); }, IPush(IAgentName(kAgent, u"Tor")),
         {{UI_MSG_AGENT_NAME_CHANGED, IPack({kAgent}, {u"Tor"})}}, {},
         [](CNamesScript&) { EXPECT_EQ(u"Tor", IStr(CharCliAgentGetName(kAgent))); }},
        {"154 with the stored name broadcasts nothing",
         [](CNamesScript& s) {
             // The team entry is needed here: without it the second name would be silent anyway
             // and the row would say nothing about the comparison with the stored one.
             IInTeamList(kAgent);
             s.Push(IAgentName(kAgent, u"Tor"));
         },
         IPush(IAgentName(kAgent, u"Tor")), {}, {}, nullptr},
        {"154 for an agent outside the team list stores it silently", INone, IPush(IAgentName(kAgent, u"Tor")),
         {}, {}, [](CNamesScript&) { EXPECT_EQ(u"Tor", IStr(ICharCliGetContext()->agentRecs[kAgent].name)); }},
        {"173 shows a character as another class", IMonsterAgent,
         IPush(CharMsgAgentValue{CHAR_MSG_AGENT_CLASS_OVERRIDE, 50, 7}), {},
         {{"AvCharSetScale", 50, {CHAR_CLASS_MONSTER_BASE + 7}}},
         [](CNamesScript&) {
             // The stored override is the full class id, with the monster base added to the 7 of
             // the message. That is also the value the view is given.
             EXPECT_EQ(CHAR_CLASS_MONSTER_BASE + 7, IOverride(50));
             // The override's class stands empty until the server describes it.
             EXPECT_EQ(0u, CharCliCharacterGetClassData(50)->level);
         }},
        {"173 with class 0 gives the character its own model back",
         [](CNamesScript& s) {
             IMonsterAgent(s);
             s.Push(CharMsgAgentValue{CHAR_MSG_AGENT_CLASS_OVERRIDE, 50, 7});
         },
         IPush(CharMsgAgentValue{CHAR_MSG_AGENT_CLASS_OVERRIDE, 50, 0}), {}, {{"AvCharSetComposite", 50, {}}},
         [](CNamesScript&) { EXPECT_EQ(0u, IOverride(50)); }},
        {"189 broadcasts for the controlled agent", [](CNamesScript& s) { s.IPlayers(); },
         IPush(CharMsgValue{CHAR_MSG_AGENT_APPEARANCE, kControlled}),
         {{UI_MSG_AGENT_CHANGED, IPack({kControlled})}}, {{"AvCharApplyAppearance", kControlled, {0}}}, nullptr},
        {"189 for another agent only rebuilds its view", [](CNamesScript& s) { s.IPlayers(); },
         IPush(CharMsgValue{CHAR_MSG_AGENT_APPEARANCE, kAgent}), {}, {{"AvCharApplyAppearance", kAgent, {0}}},
         nullptr},
        {"189 for no agent does nothing", INone, IPush(CharMsgValue{CHAR_MSG_AGENT_APPEARANCE, 0}), {}, {},
         nullptr},
        {"243 gives a player its extra value", INone, IPush(CharMsgPlayerPair{CHAR_MSG_PLAYER_EXTRA, kPlayer, 77}),
         {{UI_MSG_PLAYER_EXTRA_CHANGED, IPack({kPlayer, 77})}}, {},
         [](CNamesScript&) { EXPECT_EQ(77u, CharCliPlayerGetExtra(kPlayer)); }},
        {"247 makes every table forget the agent",
         IPush(CharMsgProfessions{CHAR_MSG_PROFESSIONS, kAgent, 3, 4, 0}),
         IPush(CharMsgValue{CHAR_MSG_AGENT_FORGOTTEN, kAgent}), {}, {},
         [](CNamesScript&) { EXPECT_EQ(nullptr, ICharCliProfessionFind(ICharCliGetContext(), kAgent)); }},
    };
    for (const Row& row : kRows)
        IRun(row);
}

// The coded lines, and the single values.
TEST_F(CharCliNamesTest, CodedLinesAndSingleValuesFollowTheServer) {
    // Sets the scene for turning: the controlled agent must exist as a character, while the agent
    // it faces may be of another definition. The position given is the target's only.
    const auto facing = [](CNamesScript& s) {
        s.IPlayers();
        CNamesScript::World().CreateAgent(kControlled, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + kPlayer);
        CNamesScript::World().CreateAgent(kAgent, kOtherDef, 0);
        CNamesScript::World().SetPosition(kAgent, {{10.0f, 10.0f}, 0, 0});
    };
    // The angle is that of the offset from the controlled agent to the target. With the offset
    // (10, 10) it is atan2(10, 10), an eighth of a full turn or about 0.785 radians.
    const Calls turn = {{"AgentRotate", kControlled, {std::atan2(10.0f, 10.0f), CHAR_TURN_RATE, 0}}};
    // A line arrives in two steps: pieces gather in a buffer, then a closing message says how to
    // show it and empties the buffer. The rows cover each closing message, and also the cases
    // where nothing is shown, because text left behind would run into the next line.
    const Row kRows[] = {
        {"92 collects the pieces of a line",
         INone,
         [](CNamesScript& s) { s.IPieces(); },
         {},
         {},
         [](CNamesScript&) { EXPECT_EQ(ILine(), IStr(ICharCliGetContext()->textBuffer.Data())); }},
        {"two 92 then 93 show one line, named and told by the speaker's sex",
         ILineOf,
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE, kPlayer, kChannel}),
         {{UI_MSG_CHAT_MESSAGE, IPack({kChannel}, {INamedLine(CHAR_TEXT_SPEAKER_SEX1)})}},
         {},
         [](CNamesScript&) { EXPECT_EQ(0u, ICharCliGetContext()->textBuffer.Count()); }},
        {"93 of a speaker of sex 0",
         ILineOf,
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE, kOther, kChannel}),
         {{UI_MSG_CHAT_MESSAGE, IPack({kChannel}, {INamedLine(CHAR_TEXT_SPEAKER_SEX0)})}},
         {},
         nullptr},
        {"93 without a player speaks as the local player",
         ILineOf,
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE, 0, kChannel}),
         {{UI_MSG_CHAT_MESSAGE, IPack({kChannel}, {INamedLine(CHAR_TEXT_SPEAKER_SEX1)})}},
         {},
         nullptr},
        {"93 without a player or a local player adds no speaker's text",
         [](CNamesScript& s) {
             ILineOf(s);
             // The local player is unset only after the line and the names are in place, so the
             // names still resolve and only the speaker's text is missing.
             ICharCliGetContext()->localPlayerId = 0;
         },
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE, 0, kChannel}),
         {{UI_MSG_CHAT_MESSAGE, IPack({kChannel}, {INamedLine()})}},
         {},
         nullptr},
        {"93 from an ignored player empties the buffer and shows nothing",
         [](CNamesScript& s) {
             // The line is already gathered when its speaker is ignored, so the row shows that the
             // closing message still empties the buffer although nothing is broadcast.
             ILineOf(s);
             IIgnore(u"Mira Quell");
         },
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE, kOther, kChannel}),
         {},
         {},
         [](CNamesScript&) { EXPECT_EQ(0u, ICharCliGetContext()->textBuffer.Count()); }},
        {"93 of a line that is not valid logs it and empties the buffer",
         [](CNamesScript& s) {
             s.IPlayers();
             // These words are ordinary characters and not a coded text, which is found out when
             // 93 closes the line and not when the piece arrives.
             s.Push(IPiece(CHAR_MSG_TEXT_PIECE, u"plain words"));
         },
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE, kPlayer, kChannel}),
         {},
         {},
         [](CNamesScript&) { EXPECT_EQ(0u, ICharCliGetContext()->textBuffer.Count()); },
         true},
        {"93 with an empty buffer is a line that is not valid",
         [](CNamesScript& s) { s.IPlayers(); },
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE, kPlayer, kChannel}),
         {},
         {},
         nullptr,
         true},
        {"94 shows an agent's line with its tag",
         ILineOf,
         IPush(IAgentLine(kAgent, u"[NPC]")),
         {{UI_MSG_AGENT_CHAT_MESSAGE, IPack({kChannel, kAgent, 0}, {INamedLine(), u"[NPC]"})}},
         {},
         [](CNamesScript&) { EXPECT_EQ(0u, ICharCliGetContext()->textBuffer.Count()); }},
        {"95 shows a named line",
         ILineOf,
         IPush(INamedLineRecord(u"Tor", u"GLD")),
         {{UI_MSG_NAMED_CHAT_MESSAGE, IPack({kChannel}, {INamedLine(), u"Tor", u"GLD"})}},
         {},
         nullptr},
        {"95 of an ignored name shows nothing",
         [](CNamesScript& s) {
             ILineOf(s);
             IIgnore(u"Tor");
         },
         IPush(INamedLineRecord(u"Tor", u"GLD")),
         {},
         {},
         [](CNamesScript&) { EXPECT_EQ(0u, ICharCliGetContext()->textBuffer.Count()); }},
        {"96 shows a player's line without a speaker's text",
         ILineOf,
         IPush(CharMsgPlayerLine{CHAR_MSG_PLAYER_LINE_PLAIN, kOther, kChannel}),
         {{UI_MSG_PLAYER_CHAT_MESSAGE, IPack({kChannel, kOther}, {INamedLine()})}},
         {},
         nullptr},
        {"127 then 128 turn the controlled character and show the second buffer's line",
         [facing](CNamesScript& s) {
             facing(s);
             // The pieces go to the second buffer under the other message id. It is shown as it
             // came, with the players as ids.
             s.IPieces(CHAR_MSG_TEXT_PIECE_2);
         },
         IPush(CharMsgValue{CHAR_MSG_FACING_TEXT, kAgent}),
         {{UI_MSG_FACING_TEXT, IPack({1, kAgent}, {ILine()})}},
         turn,
         [](CNamesScript&) { EXPECT_EQ(0u, ICharCliGetContext()->textBuffer2.Count()); }},
        {"128 with an empty buffer turns and shows nothing",
         facing,
         IPush(CharMsgValue{CHAR_MSG_FACING_TEXT, kAgent}),
         {},
         turn,
         nullptr,
         true},
        {"102 sets the map position",
         INone,
         IPush(CharMsgPoint{CHAR_MSG_MAP_POSITION, 5.0f, 6.0f, 1}),
         {{UI_MSG_MAP_POSITION, IPack({IBits(5.0f), IBits(6.0f), 1, 0})}},
         {},
         [](CNamesScript&) {
             AgentPoint position;
             CharCliGetMapPosition(&position);
             EXPECT_EQ(6.0f, position.position.y);
             EXPECT_EQ(1u, position.plane);
         }},
        {"105 twice queues the file once",
         INone,
         IPush(CharMsgValue{CHAR_MSG_FILE_REQUEST, 0x3001}, CharMsgValue{CHAR_MSG_FILE_REQUEST, 0x3001}),
         {},
         {},
         [](CNamesScript& s) {
             // One queue call with one file is expected for two requests, with the flag that lets
             // the service hold the file back; IQueued makes the client idle first so that the
             // call comes through.
             const std::vector<TestDownloadQueueCall> expected = {{{0x3001}, DOWNLOAD_FLAG_NO_WAIT}};
             EXPECT_EQ(expected, s.IQueued());
         }},
        {"111 sets the formation value",
         INone,
         IPush(CharMsgValue{CHAR_MSG_FORMATION, 2}),
         {{UI_MSG_FORMATION_CHANGED, IPack({2})}},
         {},
         [](CNamesScript&) { EXPECT_EQ(2u, CharCliGetFormationValue()); }},
        {"112 twice adds the agent once, in order",
         IPush(CharMsgValue{CHAR_MSG_AGENT_LIST_ADD, kAgent}),
         IPush(CharMsgValue{CHAR_MSG_AGENT_LIST_ADD, kAgent}, CharMsgValue{CHAR_MSG_AGENT_LIST_ADD, 30}),
         {{UI_MSG_AGENT_LIST_ADDED, IPack({30})}},
         {},
         [](CNamesScript&) {
             uint32_t cursor = 0;
             // Agent 30 was added after 40 and still comes first, so the list is kept in order of
             // id and not of arrival.
             EXPECT_EQ(30u, CharCliEnumAgentList(&cursor));
             EXPECT_EQ(kAgent, CharCliEnumAgentList(&cursor));
             EXPECT_EQ(0u, CharCliEnumAgentList(&cursor));
         }},
        {"123 and 124 report two values",
         INone,
         IPush(CharMsgValue{CHAR_MSG_REPORTED_VALUE_A, 5}, CharMsgValue{CHAR_MSG_REPORTED_VALUE_B, 6}),
         {},
         {},
         [](CNamesScript&) {
             EXPECT_EQ(5u, CharCliGetReportedValueA());
             EXPECT_EQ(6u, CharCliGetReportedValueB());
         }},
    };
    for (const Row& row : kRows)
        IRun(row);
}

// The map change forgets the map's names, lines and values, and a second
// reset changes nothing.
TEST_F(CharCliNamesTest, TheMapChangeForgetsThem) {
    {
        // Everything reset below is first given a value other than its empty one; otherwise the
        // checks after the reset would pass even if it did nothing.
        CNamesScript s;
        s.Push(IAcctNameData(u"Ansel"));
        ILineOf(s);
        s.IPieces(CHAR_MSG_TEXT_PIECE_2);
        s.Push(CharMsgPoint{CHAR_MSG_MAP_POSITION, 5.0f, 6.0f, 1});
        s.Push(CharMsgValue{CHAR_MSG_FILE_REQUEST, 0x3001});
        // Also flushes the first request out of the service, so that the count after the reset can
        // grow by the second one alone.
        ASSERT_EQ(1u, s.IQueued().size());
        s.Push(CharMsgValue{CHAR_MSG_FORMATION, 2});
        s.Push(CharMsgValue{CHAR_MSG_AGENT_LIST_ADD, kAgent});
        CharCliContextReset();
        // The digest stands for the whole character state. Taking it after the first reset and
        // comparing it after the second shows that resetting an already empty context is harmless.
        const uint64_t once = ICharCliGetStateDigest();
        CharCliContextReset();
        EXPECT_EQ(once, ICharCliGetStateDigest());
        EXPECT_EQ(nullptr, CharCliGetAccountNameData());
        EXPECT_EQ(0u, ICharCliGetContext()->textBuffer.Count());
        EXPECT_EQ(0u, ICharCliGetContext()->textBuffer2.Count());
        AgentPoint position;
        CharCliGetMapPosition(&position);
        EXPECT_EQ(AGENT_INVALID_POSITION, position.position);
        EXPECT_EQ(0u, CharCliGetFormationValue());
        uint32_t cursor = 0;
        EXPECT_EQ(0u, CharCliEnumAgentList(&cursor));
        // The files are asked for again on the next map.
        s.Push(CharMsgValue{CHAR_MSG_FILE_REQUEST, 0x3001});
        // The calls add up, so 2 means that the file was queued a second time. Had the reset kept
        // the list of requested files, the repeat would have been dropped and the count would
        // still be 1.
        EXPECT_EQ(2u, s.IQueued().size());
        EXPECT_TRUE(s.m_session->IsConnected());
    }
    ExeTeardown();
}

// A contradiction closes the connection with one line and changes nothing.
TEST_F(CharCliNamesTest, EachContradictionIsRefusedAndChangesNothing) {
    struct Case {
        const char* title;
        std::function<void(CNamesScript&)> before;
        std::function<void(CNamesScript&)> push;
        const char* reason;
    };
    // Returns a preparation for the buffer of the given message id, so that 92 and 127 are tried
    // against the same limit.
    const auto nearlyFull = [](uint32_t id) {
        return [id](CNamesScript& s) {
            const std::u16string piece(CHAR_TEXT_PIECE_CHARS - 1, u'\x100');
            // Stops while the buffer is still accepted but has no room for one more full piece.
            // With pieces of 9 and a limit of 30, say, it sends 9, 18 and 27 characters, and the
            // next piece would reach 36.
            for (uint32_t used = 0; used + piece.size() < CHAR_TEXT_BUFFER_CHARS;
                 used += (uint32_t)piece.size())
                s.Push(IPiece(id, piece));
        };
    };
    const std::u16string piece(CHAR_TEXT_PIECE_CHARS - 1, u'\x100');
    // The values beyond a limit are the limit itself, the first one that has to be refused, so a
    // check that allowed one too many would fail here.
    const Case kCases[] = {
        {"48 twice", IPush(IAcctNameData(u"Ansel")), IPush(IAcctNameData(u"Corvin")),
         "!context->acctNameData"},
        {"49 before 48", INone, IPush(IAcctName(u"Corvin")), "context->acctNameData"},
        {"50 before 48", INone, IPush(CharMsgAcctNameValues{CHAR_MSG_ACCT_NAME_VALUES, {1}}),
         "context->acctNameData"},
        {"85 beyond the classes", INone, IPush(IMonsterClass(CHAR_MONSTER_CLASS_LIMIT, u"")),
         "index < CHAR_MONSTER_CLASS_LIMIT"},
        {"86 beyond the classes", INone,
         IPush(CharMsgMonsterComposite{CHAR_MSG_MONSTER_COMPOSITE, CHAR_MONSTER_CLASS_LIMIT, 1, {7}}),
         "index < CHAR_MONSTER_CLASS_LIMIT"},
        {"87 of a class id", INone, IPush(IPlayerName(CHAR_CLASS_PLAYER_BASE + 1, u"Ansel")),
         "playerId < CHAR_PLAYER_ID_LIMIT"},
        {"88 beyond the players", INone, IPush(IPlayerJoined(CHAR_PLAYER_ID_LIMIT, 12, 0, u"Ansel")),
         "playerId < CHAR_PLAYER_ID_LIMIT"},
        {"89 beyond the players", INone, IPush(CharMsgValue{CHAR_MSG_PLAYER_LEFT, CHAR_PLAYER_ID_LIMIT}),
         "playerId < CHAR_PLAYER_ID_LIMIT"},
        {"92 beyond the line's limit", nearlyFull(CHAR_MSG_TEXT_PIECE),
         IPush(IPiece(CHAR_MSG_TEXT_PIECE, piece)), "coded text below CHAR_TEXT_BUFFER_CHARS"},
        {"127 beyond the line's limit", nearlyFull(CHAR_MSG_TEXT_PIECE_2),
         IPush(IPiece(CHAR_MSG_TEXT_PIECE_2, piece)), "coded text below CHAR_TEXT_BUFFER_CHARS"},
        {"105 beyond the files' limit",
         [](CNamesScript&) {
             // The list is filled directly with the ids 0 to CHAR_REQUESTED_FILES_MAX - 1. The id
             // then requested is a new one, so the limit decides and not the rule that drops
             // repeated files.
             for (uint32_t file = 0; file < CHAR_REQUESTED_FILES_MAX; ++file)
                 ICharCliGetContext()->requestedFiles.Add(file);
         },
         IPush(CharMsgValue{CHAR_MSG_FILE_REQUEST, CHAR_REQUESTED_FILES_MAX}),
         "requestedFiles.Count() < CHAR_REQUESTED_FILES_MAX"},
        {"153 beyond the agents", INone,
         IPush(CharMsgAgentValue{CHAR_MSG_AGENT_FLAGS_OVERRIDE, CHAR_AGENT_ID_LIMIT, 1}),
         "agent < CHAR_AGENT_ID_LIMIT"},
        {"154 beyond the agents", INone, IPush(IAgentName(CHAR_AGENT_ID_LIMIT, u"Tor")),
         "agent < CHAR_AGENT_ID_LIMIT"},
        {"173 of an unknown agent", INone, IPush(CharMsgAgentValue{CHAR_MSG_AGENT_CLASS_OVERRIDE, 60, 1}),
         "result"},
        {"173 of an agent that is no character",
         [](CNamesScript&) { CNamesScript::World().CreateAgent(60, kOtherDef, 0); },
         IPush(CharMsgAgentValue{CHAR_MSG_AGENT_CLASS_OVERRIDE, 60, 1}), "targetDef == KS_AGENTDEF_CHAR"},
        {"173 beyond the classes", IMonsterAgent,
         IPush(CharMsgAgentValue{CHAR_MSG_AGENT_CLASS_OVERRIDE, 50, CHAR_MONSTER_CLASS_LIMIT}),
         "classIndex < CHAR_MONSTER_CLASS_LIMIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        {
            CNamesScript s;
            ASSERT_TRUE(s.m_session->IsConnected());
            c.before(s);
            // The preparation must be accepted in full. If it closed the connection itself, the
            // refusal found below would belong to the wrong message.
            ASSERT_FALSE(s.m_session->IsClosed());
            ExpectCharCliRefused(
                *s.m_session, [&] { c.push(s); }, c.reason);
        }
        ExeTeardown();
    }
}

// What the decoder already stops is refused by the handlers as well: the
// class bits of a player id that a wider field could carry, and more
// composite parts than a class holds.
TEST_F(CharCliNamesTest, TheHandlersKeepTheirOwnChecks) {
    // There is no session here: the records go straight to the handlers, and the scope alone
    // provides the context they work on.
    CTestPropScope scope;
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    // A valid line with its terminator is put in the buffer, so that an empty or invalid line
    // cannot be the cause of the refusal, and a handler that emptied the buffer before checking
    // would change the digest.
    ICharCliGetContext()->textBuffer.AddRange(TextEncode(kText), StrLen(TextEncode(kText)) + 1);
    struct Case {
        uint32_t id;
        std::vector<uint32_t> record;
        // The log is searched for this text, so it has to follow the wording of the handler's
        // condition when that is changed.
        const char* reason;
    };
    // The player ids carry class base bits, which no plain player id has, and the composite record
    // claims one part more than the maximum.
    const Case kCases[] = {
        {CHAR_MSG_PLAYER_LINE,
         {CHAR_MSG_PLAYER_LINE, CHAR_CLASS_PLAYER_BASE + 1, 1},
         "!(playerId & CHAR_CLASS_BASE_MASK)"},
        {CHAR_MSG_PLAYER_LINE_PLAIN,
         {CHAR_MSG_PLAYER_LINE_PLAIN, CHAR_CLASS_MONSTER_BASE, 1},
         "!(playerId & CHAR_CLASS_BASE_MASK)"},
        {CHAR_MSG_MONSTER_COMPOSITE,
         {CHAR_MSG_MONSTER_COMPOSITE, 1, MONSTER_COMPOSITE_MAX_DWORDS + 1, 0, 0, 0, 0, 0, 0, 0, 0},
         "message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        const uint64_t before = ICharCliGetStateDigest();
        CTestLogCapture log;
        // The record is passed as decoded words, which skips the decoder and its limits; false is
        // the handler's answer to a record it refuses.
        EXPECT_FALSE(MsgChannelGetRecv(channel, c.id)->dispatch(c.record.data(), nullptr));
        EXPECT_EQ(before, ICharCliGetStateDigest());
        EXPECT_EQ(1u, log.CountLines(c.reason)) << log.Text();
    }
}

// Guards the registration itself. The ids are written as numbers, so a changed constant or a
// handler that is no longer registered shows up here; 90, 91 and 174 appear in no row title above.
TEST_F(CharCliNamesTest, EveryMessageHasItsHandler) {
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    for (const uint32_t id :
         {48, 49, 50, 51,  60,  61,  68,  69,  70,  85,  86,  87,  88,  89,  90,  91,  92,  93,
          94, 95, 96, 102, 105, 111, 112, 123, 124, 127, 128, 153, 154, 173, 174, 189, 243, 247}) {
        const MsgRecvEntry* const entry = MsgChannelGetRecv(channel, id);
        ASSERT_NE(nullptr, entry) << id;
        // The first word of a message's description is its id. Comparing it catches an entry that
        // sits in the slot of another message.
        EXPECT_EQ(id, entry->desc[0]);
    }
}

} // namespace
