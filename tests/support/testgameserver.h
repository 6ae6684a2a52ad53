// The fake game server on the loopback (over testmsgnet.h): it reads the
// connect record, answers it, echoes pings and records every message each
// connection received. It speaks the game channel's mirror: whatever the
// modules linked into the binary registered on the client's side (their send
// ids are what it receives, their receive ids what it may push), so a test
// pushes any module's record and reads back any request exactly as packed.
// Pumped on the test's thread.
#pragma once

#include "tests/support/testmsgnet.h"

#include <cstdint>
#include <functional>
#include <vector>

struct MsgConn;

// A game message of the tests' own: the client sends sequence numbers, the
// server can push them back.
constexpr uint32_t TEST_GAME_MSG_SEQ = 0x7F00;  // client -> server {u32 seq}
constexpr uint32_t TEST_GAME_MSG_PUSH = 0x7F01; // server -> client {u32 seq}
struct TestGameSeq {
    uint32_t id;
    uint32_t seq;
};

// Queues a sequence message on the client's game connection.
void TestGameSendSeq(MsgConn* conn, uint32_t seq);
// The pushes the client's game connection received, in order.
std::vector<uint32_t>& TestGamePushesSeen();
// Called with each push the client receives, inside its handler (null: none).
std::function<void(uint32_t seq)>& TestGamePushHook();

class CTestGameServer {
public:
    CTestGameServer();

    NetAddr Addr() const { return m_net.Addr(); }
    CTestMsgNetServer& Net() { return m_net; }
    void Pump() { m_net.Pump(); }

    // How each new connection is answered.
    uint32_t answerResult = 0;
    uint32_t answerVersion;
    bool answer = true;      // false: the record is never answered
    bool answerPings = true; // false: pings go unanswered

    // The connect records received, one per connection that sent one.
    std::vector<std::vector<uint8_t>> records;
    // The sequence numbers each connection received.
    std::vector<std::vector<uint32_t>> seqs;
    // Pings received in all.
    uint32_t pings = 0;

    // Every record each connection received (pings included), in order,
    // each as many bytes as its descriptor's record.
    std::vector<std::vector<std::vector<uint8_t>>> messages;
    // The records of one message id a connection received.
    std::vector<std::vector<uint8_t>> Received(size_t connection, uint32_t id) const;

    void Push(size_t connection, uint32_t seq);
    // Pushes a record of any message the client registered for receiving.
    void PushRecord(size_t connection, uint32_t bytes, const void* record);

private:
    void OnAccept(CTestMsgNetConn& conn);
    CTestMsgNetServer m_net;
};
