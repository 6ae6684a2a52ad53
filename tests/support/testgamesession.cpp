/*
 * Joins the client's real game connection to a fake server on one thread and steps both by hand,
 * so that a test can push records and read requests in a known order. Run is the pump the other
 * waits go through. Push and TakeReceived send a rising number behind the data of interest and
 * wait until the far end reports it. The notice callback keeps the connected and closed state, and
 * a close ends these waits early.
 */
#include "tests/support/testgamesession.h"

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "net/msg/msgconn.h"

#include "base/rtl/core/bytes.h"
#include "tests/support/testsupport.h"

#include <utility>

CTestGameSession::CTestGameSession() {
    // This list outlives a session while markers restart at 1, so a leftover last entry could end
    // a new session's first Push too early.
    TestGamePushesSeen().clear();
    // Set before connecting, so that the result of the connection reaches INotice.
    GcSetNoticeProc(INotice, this);
    const NetAddr addr = m_server.Addr();
    GcGameConnect(7, 42, &addr, 0xA1B2C3D4, 99, 1);
    Run([&] { return m_connected || IsClosed(); });
}

CTestGameSession::~CTestGameSession() {
    GcLogout();
    GcUpdate();
    // Cleared only after the logout's update, and before the object that param points to is gone.
    GcSetNoticeProc(nullptr, nullptr);
}

void CTestGameSession::INotice(uint32_t netEvent, uint32_t, uint32_t, const void* data, uint32_t bytes,
                               void* param) {
    CTestGameSession* const session = static_cast<CTestGameSession*>(param);
    // Both events handled below begin with a 32-bit word; shorter data is dropped before the load.
    if (bytes < 4)
        return;
    const uint32_t first = ByteLoadLe32(static_cast<const uint8_t*>(data));
    if (netEvent == GC_NET_EVENT_GAME_CONNECT)
        session->m_connected = first == GC_RESULT_OK;
    if (netEvent == GC_NET_EVENT_GAME_CLOSED) {
        session->m_connected = false;
        session->m_closedReason = first;
    }
}

bool CTestGameSession::Run(const std::function<bool()>& condition) {
    return TestWaitUntil([&] {
        GcUpdate();
        m_server.Pump();
        return condition();
    });
}

void CTestGameSession::Push(uint32_t bytes, const void* record) {
    // Messages are handled in order: the client's seeing a marker pushed
    // behind the record shows that the record was handled.
    m_server.PushRecord(0, bytes, record);
    const uint32_t marker = ++m_markers;
    m_server.Push(0, marker);
    Run([&] {
        const std::vector<uint32_t>& seen = TestGamePushesSeen();
        return IsClosed() || (!seen.empty() && seen.back() == marker);
    });
}

std::vector<std::vector<uint8_t>> CTestGameSession::WaitReceived(uint32_t id, size_t count) {
    Run([&] { return IsClosed() || m_server.Received(0, id).size() >= count; });
    return m_server.Received(0, id);
}

std::vector<std::vector<uint8_t>> CTestGameSession::TakeReceived() {
    const uint32_t sequence = ++m_sequence;
    TestGameSendSeq(GcGetGameConn(), sequence);
    Run([&] {
        const std::vector<uint32_t>& seen = m_server.seqs.at(0);
        return IsClosed() || (!seen.empty() && seen.back() == sequence);
    });
    std::vector<std::vector<uint8_t>> taken;
    const std::vector<std::vector<uint8_t>>& received = m_server.messages.at(0);
    // m_taken is a position in the server's whole log and carries over between calls. Skipped
    // records advance it too, so they are not looked at again.
    for (; m_taken < received.size(); ++m_taken) {
        const uint32_t id = ByteLoadLe32(received[m_taken].data());
        if (id != GC_GAME_MSG_PING && id != TEST_GAME_MSG_SEQ)
            taken.push_back(received[m_taken]);
    }
    return taken;
}

std::vector<std::vector<uint8_t>> CTestGameSession::TakeReceived(uint32_t firstId, uint32_t lastId) {
    std::vector<std::vector<uint8_t>> taken;
    for (std::vector<uint8_t>& record : TakeReceived()) {
        const uint32_t id = ByteLoadLe32(record.data());
        if (id >= firstId && id <= lastId)
            taken.push_back(std::move(record));
    }
    return taken;
}
