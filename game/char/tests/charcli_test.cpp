// The character client's record and its messages: the module pattern every
// game-state module follows, over the real game connection to the fake game
// server.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"

#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cstring>
#include <string>

namespace {

CharMsgControlledName INameRecord(const char16_t name[]) {
    CharMsgControlledName record = {CHAR_MSG_CONTROLLED_NAME, {}};
    StrCopy(record.name, name, CHAR_CONTROLLED_NAME_CHARS);
    return record;
}

// Fills every member through the handlers, as a server would.
void IFill() {
    static const uint32_t kWords[] = {0x5, 0, 0x80000000};
    CharMsgQuestDoneBits bits = {CHAR_MSG_QUEST_DONE_BITS, 3, {}};
    memcpy(bits.words, kWords, sizeof(kWords));
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    const auto handle = [&](const auto& record) {
        ASSERT_TRUE(MsgChannelGetRecv(channel, record.id)->dispatch(&record, nullptr));
    };
    handle(bits);
    handle(CharMsgValue{CHAR_MSG_CLIENT_FLAGS, CHAR_CLIENT_FLAG_SYNTH});
    handle(CharMsgValue{CHAR_MSG_REPORTED_VALUE_A, 11});
    handle(CharMsgValue{CHAR_MSG_REPORTED_VALUE_B, 12});
    handle(INameRecord(u"Ilsa Marrow"));
}

class CharCliTest : public testing::Test {
protected:
    void TearDown() override { ExeTeardown(); }
};

TEST_F(CharCliTest, EachContextHasItsOwnRecordInSlot11) {
    EXPECT_EQ(nullptr, PropGet(PROP_SLOT_CHAR)) << "a thread without a context has no record";
    CTestPropScope first;
    CharCliContext* const firstRecord = ICharCliGetContext();
    IFill();
    {
        CTestPropScope second;
        EXPECT_NE(firstRecord, ICharCliGetContext());
        EXPECT_EQ(0u, CharCliGetClientFlags());
        EXPECT_EQ(nullptr, CharCliGetControlledName());
        EXPECT_EQ(0u, CharCliGetQuestDoneWordCount());
    }
    EXPECT_EQ(firstRecord, ICharCliGetContext());
    EXPECT_EQ(CHAR_CLIENT_FLAG_SYNTH, CharCliGetClientFlags());
    EXPECT_EQ(std::u16string(u"Ilsa Marrow"), CharCliGetControlledName());
    // A context made without create functions leaves the slot empty.
    CTestPropScope bare(PROP_CONTEXT_NO_CREATE);
    EXPECT_EQ(nullptr, PropGet(PROP_SLOT_CHAR));
}

TEST_F(CharCliTest, TheResetClearsTheMapAndKeepsTheAccount) {
    CTestPropScope scope;
    const uint64_t created = ICharCliGetStateDigest();
    CharCliContextReset();
    EXPECT_EQ(created, ICharCliGetStateDigest()) << "a reset after creation changes nothing";

    IFill();
    CharCliContextReset();
    const uint64_t once = ICharCliGetStateDigest();
    CharCliContextReset();
    EXPECT_EQ(once, ICharCliGetStateDigest()) << "twice is once";
    EXPECT_NE(created, once) << "the quest done bits survive";
    EXPECT_TRUE(CharCliIsQuestDone(0));
    EXPECT_TRUE(CharCliIsQuestDone(2));
    EXPECT_TRUE(CharCliIsQuestDone(95));
    EXPECT_FALSE(CharCliIsQuestDone(1));
    EXPECT_EQ(0u, CharCliGetClientFlags());
    EXPECT_EQ(0u, CharCliGetReportedValueA());
    EXPECT_EQ(0u, CharCliGetReportedValueB());
    EXPECT_EQ(nullptr, CharCliGetControlledName());
}

TEST_F(CharCliTest, DestroyTakesNull) {
    CharCliContextDestroy(nullptr);
}

// Each row a record pushed by the server over the loopback and what the
// client holds after its handler ran.
TEST_F(CharCliTest, PushedRecordsReachTheirHandlers) {
    CTestPropScope scope;
    CTestBroadcastSpy spy({{UI_MSG_QUEST_REMOVED, 4}});
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());

    session.Push(CharMsgValue{CHAR_MSG_CLIENT_FLAGS, 0x12345678});
    EXPECT_EQ(0x12345678u, CharCliGetClientFlags());
    session.Push(CharMsgValue{CHAR_MSG_REPORTED_VALUE_A, 0xFFFFFFFF});
    EXPECT_EQ(0xFFFFFFFFu, CharCliGetReportedValueA());
    session.Push(CharMsgValue{CHAR_MSG_REPORTED_VALUE_B, 7});
    EXPECT_EQ(7u, CharCliGetReportedValueB());

    session.Push(INameRecord(u"Corvin"));
    EXPECT_EQ(std::u16string(u"Corvin"), CharCliGetControlledName());
    // A longer name replaces it whole; the longest the wire carries fits.
    const std::u16string longest(CHAR_CONTROLLED_NAME_CHARS - 1, u'w');
    session.Push(INameRecord(longest.c_str()));
    EXPECT_EQ(longest, CharCliGetControlledName());

    // Words replace the done bits; trailing zero words are dropped.
    CharMsgQuestDoneBits bits = {CHAR_MSG_QUEST_DONE_BITS, 4, {0x2, 0x1, 0, 0}};
    session.Push(bits);
    EXPECT_TRUE(CharCliIsQuestDone(1));
    EXPECT_TRUE(CharCliIsQuestDone(32));
    EXPECT_EQ(2u, CharCliGetQuestDoneWordCount());
    // A quest done sets its bit; the quest it names need not be known.
    EXPECT_EQ(std::vector<TestBroadcast>{}, spy.Take()) << "values and names are announced by nobody";
    session.Push(CharMsgValue{CHAR_MSG_QUEST_DONE, CHAR_QUEST_ID_LIMIT - 1});
    EXPECT_TRUE(CharCliIsQuestDone(CHAR_QUEST_ID_LIMIT - 1));
    EXPECT_TRUE(CharCliIsQuestDone(32)) << "the other bits stay";
    // The quest leaves the log whether or not the client held it.
    const std::vector<TestBroadcast> removed = {
        {UI_MSG_QUEST_REMOVED, TestBroadcastWords({CHAR_QUEST_ID_LIMIT - 1})}};
    EXPECT_EQ(removed, spy.Take());
    bits.count = 0;
    session.Push(bits);
    EXPECT_EQ(0u, CharCliGetQuestDoneWordCount());
    EXPECT_EQ(std::vector<TestBroadcast>{}, spy.Take());
    EXPECT_TRUE(session.IsConnected());
}

// A message meant for the controlled character reaches its view; for any
// other agent it is ignored, and the connection reads on.
TEST_F(CharCliTest, AnIgnoredMessageKeepsTheConnection) {
    CTestPropScope scope;
    ICharCliPlayerGrow(ICharCliGetContext(), 3)->agent = 12;
    IMissionCliSetPlayerId(3);
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    const uint64_t before = ICharCliGetStateDigest();
    session.Push(CharMsgControlledEffect{CHAR_MSG_CONTROLLED_EFFECT, 12, 40, 7});
    session.Push(CharMsgControlledEffect{CHAR_MSG_CONTROLLED_EFFECT, 13, 41, 8});
    IMissionCliSetPlayerId(0);
    session.Push(CharMsgControlledEffect{CHAR_MSG_CONTROLLED_EFFECT, 0, 42, 9});
    const std::vector<TestAgentCall> calls = {{"AvCharEffect03", 40, {7}}};
    EXPECT_EQ(calls, CTestWorld::Get().TakeCalls());
    EXPECT_EQ(before, ICharCliGetStateDigest());
    EXPECT_TRUE(session.IsConnected());
    IMissionCliResetForTest();
}

TEST_F(CharCliTest, AContradictionIsRefusedWithOneLineAndTheConnectionCloses) {
    CTestPropScope scope;
    IFill();
    const uint64_t before = ICharCliGetStateDigest();
    CTestLogCapture log;
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    session.Push(CharMsgValue{CHAR_MSG_QUEST_DONE, CHAR_QUEST_ID_LIMIT});
    ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
    EXPECT_EQ(GC_GAME_CLOSED_DAMAGED, session.ClosedReason());
    EXPECT_EQ(nullptr, GcGetGameConn());
    EXPECT_EQ(before, ICharCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("refused"));
    EXPECT_EQ(1u, log.CountLines("Msg: message 73 refused: quest < CHAR_QUEST_ID_LIMIT; reading stops"))
        << log.Text();
}

TEST_F(CharCliTest, RequestsReachTheServerAsPacked) {
    CTestPropScope scope;
    CTestGameSession session;
    ASSERT_TRUE(session.IsConnected());
    CharCliHeroSetTarget(0x01020304, 0xA0B0C0D0);
    CharCliHeroClearTarget(77);
    const CharMsgHeroSetTarget setTarget = {CHAR_MSG_HERO_SET_TARGET, 0x01020304, 0xA0B0C0D0};
    const CharMsgHeroClearTarget clearTarget = {CHAR_MSG_HERO_CLEAR_TARGET, 77};
    const auto set = session.WaitReceived(CHAR_MSG_HERO_SET_TARGET);
    const auto clear = session.WaitReceived(CHAR_MSG_HERO_CLEAR_TARGET);
    ASSERT_EQ(1u, set.size());
    ASSERT_EQ(1u, clear.size());
    const uint8_t* const setBytes = reinterpret_cast<const uint8_t*>(&setTarget);
    const uint8_t* const clearBytes = reinterpret_cast<const uint8_t*>(&clearTarget);
    EXPECT_EQ(std::vector<uint8_t>(setBytes, setBytes + sizeof(setTarget)), set[0]);
    EXPECT_EQ(std::vector<uint8_t>(clearBytes, clearBytes + sizeof(clearTarget)), clear[0]);
}

TEST_F(CharCliTest, ARequestNeedsAGameConnection) {
    EXPECT_DEATH(CharCliHeroClearTarget(1), "mc");
}

} // namespace

namespace {

// The harness itself, on handlers planted in a channel of their own: it must
// catch a handler that changes state before refusing, and one that refuses
// without saying why, and pass one that refuses as it should.
uint32_t s_planted;

uint64_t IPlantedDigest() {
    return s_planted;
}

bool IPlantedChangesFirst(const void* message, void*) {
    ++s_planted;
    MSG_HANDLER_REFUSE(message, "changed first");
}

bool IPlantedSilent(const void*, void*) {
    return false;
}

bool IPlantedSound(const void* message, void*) {
    if (static_cast<const CharMsgValue*>(message)->value & 1)
        MSG_HANDLER_REFUSE(message, "odd");
    ++s_planted;
    return true;
}

TEST(CharCliFuzzHarness, CatchesAHandlerThatChangesStateBeforeRefusing) {
    static const int s_key = 0;
    static const MsgField kChangesFirst[] = {1, MSG_FIELD_U32};
    static const MsgField kSilent[] = {2, MSG_FIELD_U32};
    static const MsgField kSound[] = {3, MSG_FIELD_U32};
    static const MsgRecvEntry kRecv[] = {
        {kChangesFirst, 2, IPlantedChangesFirst}, {kSilent, 2, IPlantedSilent}, {kSound, 2, IPlantedSound}};
    MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, nullptr, 0, kRecv, arrsize(kRecv));
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);

    struct Case {
        uint32_t id;
        const char* failure; // null: the checks hold
    };
    static const Case kCases[] = {
        {1, "refused after changing the state"}, {2, "refused without its one line of reason"}, {3, nullptr}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> data(4096);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (uint8_t)(i * 37 + 11);
        CTestFuzzInput input(data.data(), data.size());
        const TestMsgFuzzResult result = TestMsgFuzzRun(channel, {c.id}, IPlantedDigest, input);
        if (c.failure) {
            EXPECT_NE(std::string::npos, result.failure.find(c.failure)) << result.failure;
        } else {
            EXPECT_EQ("", result.failure);
            EXPECT_GT(result.refused, 0u);
            EXPECT_GT(result.handled, result.refused);
        }
    }
}

} // namespace
