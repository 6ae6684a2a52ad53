// The fixture the game-state modules' tests share: a property context, the
// broadcast spy on the module's broadcasts and a game session to the fake
// game server, made in that order and ended in the reverse one. A test's
// fixture derives from it, makes what it needs in its SetUp (OpenGame,
// adjusting the spy, then ConnectGame) and reads back through the members.
// Also the check that a module's messages are registered with the records'
// sizes.
#pragma once

#include "tests/support/testbroadcast.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testprop.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// Which clock the fixture's time runs on: the system's, or the context's,
// which moves only with TimeAdvance.
enum class TestGameClock { SYSTEM, CONTEXT };

// Public, as the case tables' steps reach them through the fixture.
class CTestGameFixture : public testing::Test {
public:
    // The property context, then the spy on the broadcasts of the table
    // (broadcast number -> payload bytes).
    void OpenGame(std::map<uint32_t, uint32_t> broadcasts, TestGameClock clock = TestGameClock::SYSTEM);
    // The session; a session that does not connect fails the test.
    void ConnectGame();
    // The session, the spy and the context, in that order, those made; the
    // system's clock again before the context goes.
    void CloseGame();
    // CloseGame, then the run-time's teardown. A fixture with more to end
    // overrides it and calls the two itself.
    void TearDown() override;

    // Pushes the record and steps until the client has handled it.
    template <class T>
    void Push(const T& record) {
        m_session->Push(record);
    }
    // The same for a record held as its bytes (a case table's).
    void PushBytes(const std::vector<uint8_t>& bytes) {
        m_session->Push((uint32_t)bytes.size(), bytes.data());
    }
    // Every request the server received since the last take.
    std::vector<std::vector<uint8_t>> TakeSent() { return m_session->TakeReceived(); }
    // The broadcasts heard since the last take.
    std::vector<TestBroadcast> Take() { return m_spy->Take(); }

    std::optional<CTestPropScope> m_scope;
    std::optional<CTestBroadcastSpy> m_spy;
    std::optional<CTestGameSession> m_session;

private:
    bool m_contextClock = false;
};

// A message of the game channel and the bytes of its module's record.
struct TestRecordSize {
    uint32_t id;
    size_t bytes;
};

// Each message the client receives (or sends) has its entry in the game
// channel, and its descriptor makes a record of the module's size.
void TestExpectRecvSizes(const TestRecordSize sizes[], size_t count);
void TestExpectSendSizes(const TestRecordSize sizes[], size_t count);
template <size_t N>
void TestExpectRecvSizes(const TestRecordSize (&sizes)[N]) {
    TestExpectRecvSizes(sizes, N);
}
template <size_t N>
void TestExpectSendSizes(const TestRecordSize (&sizes)[N]) {
    TestExpectSendSizes(sizes, N);
}
