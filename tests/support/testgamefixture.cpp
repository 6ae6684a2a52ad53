#include "tests/support/testgamefixture.h"

#include "net/msg/msg.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"

#include <utility>

void CTestGameFixture::OpenGame(std::map<uint32_t, uint32_t> broadcasts, TestGameClock clock) {
    m_scope.emplace();
    // The mode is the process's: set once the context whose clock it reads
    // is current.
    if (clock == TestGameClock::CONTEXT) {
        TimeUseContextClock();
        m_contextClock = true;
    }
    m_spy.emplace(std::move(broadcasts));
}

void CTestGameFixture::ConnectGame() {
    m_session.emplace();
    ASSERT_TRUE(m_session->IsConnected());
}

void CTestGameFixture::CloseGame() {
    m_session.reset();
    m_spy.reset();
    if (m_contextClock) {
        TimeUseSystemClock();
        m_contextClock = false;
    }
    m_scope.reset();
}

void CTestGameFixture::TearDown() {
    CloseGame();
    ExeTeardown();
}

namespace {

// The entry of each message through the channel's lookup of its direction.
template <class TEntry>
void IExpectSizes(const TEntry* (*getEntry)(const MsgChannel*, uint32_t), const TestRecordSize sizes[],
                  size_t count) {
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    ASSERT_NE(nullptr, channel);
    for (size_t i = 0; i < count; ++i) {
        const TEntry* const entry = getEntry(channel, sizes[i].id);
        ASSERT_NE(nullptr, entry) << sizes[i].id;
        EXPECT_EQ(sizes[i].bytes, MsgDescGetRecordBytes(entry->desc, entry->count)) << sizes[i].id;
    }
}

} // namespace

void TestExpectRecvSizes(const TestRecordSize sizes[], size_t count) {
    IExpectSizes(MsgChannelGetRecv, sizes, count);
}

void TestExpectSendSizes(const TestRecordSize sizes[], size_t count) {
    IExpectSizes(MsgChannelGetSend, sizes, count);
}
