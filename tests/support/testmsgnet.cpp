/*
 * Runs the server role of message connections over accepted TCP sockets, all on the thread that
 * calls the server's Pump. Each pump turns waiting sockets into connections, then moves each one's
 * received bytes into a buffer that the message connection draws on through Read. Outgoing bytes
 * come back through Write, which applies the scripted damage and splitting before the socket send.
 * After an end on either side writes fail, but buffered input can still be read.
 */
#include "tests/support/testmsgnet.h"

#include "tests/support/testmsgserver.h"

#include <algorithm>
#include <cstring>

CTestMsgNetConn::CTestMsgNetConn(std::unique_ptr<CTestNetPeer> peer, unsigned index)
    : m_peer(std::move(peer)), m_index(index) {}

CTestMsgNetConn::~CTestMsgNetConn() {
    // This object is the connection's transport, so the connection goes first, while the peer and
    // the buffers still exist.
    MsgConnDestroy(m_conn);
}

bool CTestMsgNetConn::IsOpen() const {
    return m_conn && !m_ended && MsgConnGetState(m_conn) == MSG_CONN_STATE_OPEN;
}

void CTestMsgNetConn::Send(uint32_t bytes, const void* record) {
    MsgConnSend(m_conn, bytes, record);
    MsgConnFlush(m_conn);
}

void CTestMsgNetConn::SendRaw(const void* data, uint32_t bytes) {
    MsgConnSendRaw(m_conn, data, bytes);
}

void CTestMsgNetConn::CorruptAt(uint64_t offset, uint8_t mask) {
    m_corruptOffset = offset;
    m_corruptMask = mask;
}

void CTestMsgNetConn::Close() {
    m_peer->Close();
    m_ended = true;
}

void CTestMsgNetConn::Reset() {
    m_peer->Reset();
    m_ended = true;
}

bool CTestMsgNetConn::Write(const uint8_t data[], uint32_t bytes) {
    if (m_ended)
        return false;
    std::string out((const char*)data, bytes);
    // Testing the lower bound first keeps the subtraction from wrapping. With 100 bytes already
    // written and a write of 20, offset 105 damages out[5], while offset 120 falls to the next
    // write.
    if (m_corruptOffset >= m_bytesWritten && m_corruptOffset - m_bytesWritten < bytes)
        out[m_corruptOffset - m_bytesWritten] ^= (char)m_corruptMask;
    m_bytesWritten += bytes;
    size_t done = 0;
    while (done < out.size()) {
        size_t chunk = out.size() - done;
        if (!m_sendSizes.empty()) {
            // The cycle carries over between writes: with sizes 3 and 5, a write of 10 goes out as
            // 3, 5, 2 and the next one starts with 5.
            chunk = std::min<size_t>(chunk, m_sendSizes[m_nextSize]);
            m_nextSize = (m_nextSize + 1) % m_sendSizes.size();
        }
        if (!m_peer->Send(out.substr(done, chunk)))
            return false;
        done += chunk;
    }
    return true;
}

uint32_t CTestMsgNetConn::Read(uint8_t data[], uint32_t bytes) {
    const uint32_t take = (uint32_t)std::min<size_t>(bytes, m_in.size() - m_inHead);
    memcpy(data, m_in.data() + m_inHead, take);
    m_inHead += take;
    if (m_inHead == m_in.size()) {
        m_in.clear();
        m_inHead = 0;
    }
    return take;
}

bool CTestMsgNetConn::IsClosed() {
    // Reporting the end only after the buffer is empty lets messages that arrived just before it
    // still be decoded.
    return m_ended && m_inHead == m_in.size();
}

bool CTestMsgNetConn::OnOpening(const uint8_t data[], uint32_t bytes, void* param) {
    CTestMsgNetConn* const conn = static_cast<CTestMsgNetConn*>(param);
    return !conn->onOpening || conn->onOpening(*conn, data, bytes);
}

void CTestMsgNetConn::Pump() {
    if (m_held || !m_conn)
        return;
    if (!m_ended) {
        const std::string got = m_peer->ReadAvailable();
        m_bytesRead += got.size();
        m_in += got;
        // The flags are current only after the read above, which is what discovers the end.
        if (m_peer->Ended() || m_peer->WasReset())
            m_ended = true;
    }
    MsgConnUpdate(m_conn);
    // A handler run by the update may have closed the connection, so the flag is tested again.
    if (!m_ended)
        MsgConnFlush(m_conn);
}

CTestMsgNetServer::CTestMsgNetServer(const MsgChannel* channel, uint32_t openingBytes)
    : m_channel(channel), m_openingBytes(openingBytes) {}

CTestMsgNetServer::~CTestMsgNetServer() {
    m_listener.Stop();
    m_conns.clear();
}

void CTestMsgNetServer::Pump() {
    while (std::unique_ptr<CTestNetPeer> peer = m_listener.Accept(0)) {
        auto conn = std::make_unique<CTestMsgNetConn>(std::move(peer), (unsigned)m_conns.size());
        CTestMsgNetConn* const raw = conn.get();
        m_conns.push_back(std::move(conn));
        // Runs before the message connection exists, so Conn() is still null in the callback.
        if (onAccept)
            onAccept(*raw);
        raw->m_conn =
            MsgConnCreateServer(m_channel, raw, raw, TestMsgGetServerRecord(), TestMsgGetServerPrivate());
        if (m_openingBytes)
            MsgConnExpectPreamble(raw->m_conn, m_openingBytes, CTestMsgNetConn::OnOpening, raw);
    }
    for (size_t i = 0; i < m_conns.size(); ++i)
        m_conns[i]->Pump();
}

bool TestMsgNetDispatch(const void* message, void* param) {
    CTestMsgNetConn* const conn = static_cast<CTestMsgNetConn*>(param);
    if (conn->onMessage)
        conn->onMessage(*conn, message);
    return true;
}
