// The fake server kit: message connections in memory. A pipe joins a client
// end and a server end through two byte streams whose delivery a test
// scripts (reads split into given sizes, bytes held back, dropped or
// damaged at given stream offsets). The server side is the program's own
// message connection in its server role, keyed by a test server record
// whose private value the kit knows.
#pragma once

#include "net/msg/msgconn.h"

#include <cstdint>
#include <cstddef>
#include <vector>

// One direction of a pipe. Offsets count the bytes written into it.
class CTestByteStream {
public:
    void Push(const uint8_t data[], uint32_t bytes);
    // Up to bytes deliverable bytes: none while held, at most the next read
    // size of the script, dropped bytes skipped.
    uint32_t Pop(uint8_t data[], uint32_t bytes);

    // Each read delivers at most the next of these sizes, cycling; empty: no limit.
    void SetReadSizes(std::vector<uint32_t> sizes);
    // Held bytes wait until the stream is released.
    void Hold(bool hold);
    // The bytes at offsets [first, first + count) never arrive.
    void Drop(uint64_t first, uint64_t count);
    // The byte at offset arrives XORed with mask.
    void Corrupt(uint64_t offset, uint8_t mask);
    // The writer closed: the reader sees it once every byte is read.
    void Close();

    bool IsDrained() const;
    bool IsClosed() const { return m_closed; }
    uint64_t GetWritten() const { return m_written; }
    // Every byte written, as written (unless the stream keeps none).
    const std::vector<uint8_t>& GetHistory() const { return m_history; }
    void KeepHistory(bool keep) { m_keepHistory = keep; }
    uint32_t GetReads() const { return m_reads; }

private:
    struct Fault {
        uint64_t first;
        uint64_t count;
        uint8_t mask; // 0: dropped
    };

    std::vector<uint8_t> m_bytes;
    size_t m_head = 0; // the next unread byte of m_bytes
    std::vector<uint8_t> m_history;
    uint64_t m_written = 0;
    uint64_t m_readOffset = 0; // stream offset of m_bytes[m_head]
    std::vector<uint32_t> m_readSizes;
    size_t m_nextSize = 0;
    std::vector<Fault> m_faults;
    uint32_t m_reads = 0;
    bool m_held = false;
    bool m_keepHistory = true;
    bool m_closed = false;
};

// One end of a pipe, as a connection's transport.
class CTestTransport : public IMsgTransport {
public:
    CTestTransport(CTestByteStream* in, CTestByteStream* out) : m_in(in), m_out(out) {}
    bool Write(const uint8_t data[], uint32_t bytes) override;
    uint32_t Read(uint8_t data[], uint32_t bytes) override;
    bool IsClosed() override;
    // Writes fail from now on.
    void FailWrites() { m_failWrites = true; }

private:
    CTestByteStream* m_in;
    CTestByteStream* m_out;
    bool m_failWrites = false;
};

struct CTestMsgPipe {
    CTestByteStream toServer;
    CTestByteStream toClient;
    CTestTransport clientEnd{&toClient, &toServer};
    CTestTransport serverEnd{&toServer, &toClient};
};

// The test server record: the default record's prime and generator with a
// public value made from TestMsgGetServerPrivate.
const MsgServerRecord& TestMsgGetServerRecord();
const uint8_t* TestMsgGetServerPrivate();

// Makes the test server record the setting while it lives.
class CTestMsgServerRecordScope {
public:
    CTestMsgServerRecordScope() { MsgSetServerRecord(&TestMsgGetServerRecord()); }
    explicit CTestMsgServerRecordScope(const MsgServerRecord& record) { MsgSetServerRecord(&record); }
    ~CTestMsgServerRecordScope() { MsgSetServerRecord(nullptr); }
    CTestMsgServerRecordScope(const CTestMsgServerRecordScope&) = delete;
    CTestMsgServerRecordScope& operator=(const CTestMsgServerRecordScope&) = delete;
};

// A client and the fake server over one pipe, both on the given channel
// (whose handlers get clientParam and serverParam). The client opens with
// the current server record setting.
class CTestMsgSession {
public:
    CTestMsgSession(const MsgChannel* channel, void* clientParam, void* serverParam);
    ~CTestMsgSession();
    CTestMsgSession(const CTestMsgSession&) = delete;
    CTestMsgSession& operator=(const CTestMsgSession&) = delete;

    // Runs both sides until neither reads anything more; the number of rounds.
    uint32_t Pump(uint32_t maxRounds = 10000);

    CTestMsgPipe pipe;
    MsgConn* client = nullptr;
    MsgConn* server = nullptr;
};
