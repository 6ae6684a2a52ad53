// A game session for the tests of the game-state modules: the fake game
// server on the loopback, speaking the game channel's mirror, and the
// program's real game connection (GcGameConnect) to it. A test pushes any
// module's record (it reaches the module's handler through the real decoder
// and thunk) and reads back every request as the server received it.
// Everything runs on the test's thread: Run steps the client and the server
// until a condition holds.
#pragma once

#include "tests/support/testgameserver.h"
#include "tests/support/testmsgserver.h"

#include <cstdint>
#include <functional>
#include <vector>

class CTestGameSession {
public:
    // Connects and waits until the connection is open.
    CTestGameSession();
    // Logs out, which ends the connection.
    ~CTestGameSession();
    CTestGameSession(const CTestGameSession&) = delete;
    CTestGameSession& operator=(const CTestGameSession&) = delete;

    CTestGameServer& Server() { return m_server; }
    bool IsConnected() const { return m_connected; }

    bool Run(const std::function<bool()>& condition);
    // Pushes the record and steps until the client has handled it (or the
    // connection closed).
    void Push(uint32_t bytes, const void* record);
    template <class T>
    void Push(const T& record) {
        Push(sizeof(record), &record);
    }
    // Steps until the server holds count records of the id; those records.
    std::vector<std::vector<uint8_t>> WaitReceived(uint32_t id, size_t count = 1);
    // Every record the server received since the last take, in order, the
    // pings and sequence numbers left out. The client sends a sequence
    // number behind whatever it queued: the server's seeing it shows that
    // nothing else is on its way.
    std::vector<std::vector<uint8_t>> TakeReceived();
    // The records TakeReceived takes whose ids lie in firstId .. lastId: the
    // requests of one module; the others taken with them are dropped.
    std::vector<std::vector<uint8_t>> TakeReceived(uint32_t firstId, uint32_t lastId);

    // Net event 31 came: the connection closed; its reason.
    bool IsClosed() const { return m_closedReason != 0; }
    uint32_t ClosedReason() const { return m_closedReason; }

private:
    static void INotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes,
                        void* param);

    CTestMsgServerRecordScope m_record;
    CTestGameServer m_server;
    bool m_connected = false;
    uint32_t m_closedReason = 0;
    uint32_t m_markers = 0;
    uint32_t m_sequence = 0;
    size_t m_taken = 0;
};
