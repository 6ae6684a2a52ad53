// The fake server kit over TCP: a server on 127.0.0.1 that accepts the
// program's real sockets and speaks a channel's messages through the
// program's own message connection in its server role (keyed by the test
// server record, testmsgserver.h).
//
// The server runs on the test's thread: Pump accepts the clients that
// connected, reads what each sent, hands every decoded message to the
// connection's onMessage and writes what was sent. A test pumps it in the
// same condition wait that drives the client, so nothing races and nothing
// sleeps. Each connection can be made to misbehave: hold (read and answer
// nothing, a slow or stalled server), split its writes into given sizes,
// damage a byte of its outgoing stream, close or reset at any step.
//
// The server's channel is registered by the test with the client's tables
// swapped (its receive entries are the client's send descriptors, with
// TestMsgNetDispatch as handler).
#pragma once

#include "net/msg/msgconn.h"
#include "tests/support/testnet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTestMsgNetServer;

class CTestMsgNetConn : public IMsgTransport {
public:
    CTestMsgNetConn(std::unique_ptr<CTestNetPeer> peer, unsigned index);
    ~CTestMsgNetConn() override;

    // Called for every decoded message (the record as msg.h lays it out) and
    // for the client's opening record when the server expects one; its answer
    // accepts the record.
    std::function<void(CTestMsgNetConn& conn, const void* record)> onMessage;
    std::function<bool(CTestMsgNetConn& conn, const uint8_t data[], uint32_t bytes)> onOpening;

    unsigned Index() const { return m_index; }
    MsgConn* Conn() { return m_conn; }
    bool IsOpen() const;
    // The client's stream ended or the connection was closed or reset here.
    bool Ended() const { return m_ended; }

    // Queues the record and writes it out.
    void Send(uint32_t bytes, const void* record);
    // Writes enciphered bytes as they stand (an opening record's answer).
    void SendRaw(const void* data, uint32_t bytes);

    // Faults.
    void Hold(bool hold) { m_held = hold; }
    // Each write goes out as separate sends of these sizes, cycling.
    void SetSendSizes(std::vector<uint32_t> sizes) { m_sendSizes = std::move(sizes); }
    // The byte at this offset of the outgoing stream goes out XORed with mask.
    void CorruptAt(uint64_t offset, uint8_t mask);
    void Close();
    void Reset();

    // Bytes read from / written to the client so far.
    uint64_t BytesRead() const { return m_bytesRead; }
    uint64_t BytesWritten() const { return m_bytesWritten; }

    // The transport under the server's connection.
    bool Write(const uint8_t data[], uint32_t bytes) override;
    uint32_t Read(uint8_t data[], uint32_t bytes) override;
    bool IsClosed() override;

private:
    friend class CTestMsgNetServer;
    void Pump();
    static bool OnOpening(const uint8_t data[], uint32_t bytes, void* param);

    std::unique_ptr<CTestNetPeer> m_peer;
    unsigned m_index;
    MsgConn* m_conn = nullptr;
    std::string m_in;
    size_t m_inHead = 0;
    bool m_ended = false;
    bool m_held = false;
    std::vector<uint32_t> m_sendSizes;
    size_t m_nextSize = 0;
    uint64_t m_corruptOffset = UINT64_MAX;
    uint8_t m_corruptMask = 0;
    uint64_t m_bytesRead = 0;
    uint64_t m_bytesWritten = 0;
};

class CTestMsgNetServer {
public:
    // openingBytes: the size of the opening record the clients send first (0: none).
    explicit CTestMsgNetServer(const MsgChannel* channel, uint32_t openingBytes = 0);
    ~CTestMsgNetServer();
    CTestMsgNetServer(const CTestMsgNetServer&) = delete;
    CTestMsgNetServer& operator=(const CTestMsgNetServer&) = delete;

    NetAddr Addr() const { return m_listener.Addr(); }
    CTestNetListener& Listener() { return m_listener; }

    // Called for each accepted connection before it reads anything: set its
    // handlers and faults here.
    std::function<void(CTestMsgNetConn& conn)> onAccept;

    // Accepts, reads, handles and writes what is ready; never waits.
    void Pump();
    // The connections accepted so far, in order.
    size_t Count() const { return m_conns.size(); }
    CTestMsgNetConn& Conn(size_t index) { return *m_conns.at(index); }

private:
    friend class CTestMsgNetConn;
    const MsgChannel* m_channel;
    uint32_t m_openingBytes;
    CTestNetListener m_listener;
    std::vector<std::unique_ptr<CTestMsgNetConn>> m_conns;
};

// The receive handler of the server's tables: the message goes to the
// connection's onMessage.
bool TestMsgNetDispatch(const void* message, void* param);
