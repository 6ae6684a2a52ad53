/*
 * Carries bytes between a client and a server in memory through two one-way streams, and supplies
 * the key pair for the server end. A transport's write pushes onto the stream that the other end
 * reads; holds, size limits and faults act only on delivery, so the history keeps the bytes
 * undamaged. A session joins both connections to one pipe and pumps them until a round delivers
 * nothing.
 */
#include "tests/support/testmsgserver.h"

#include "base/services/bignum.h"

#include <algorithm>
#include <cstring>

void CTestByteStream::Push(const uint8_t data[], uint32_t bytes) {
    // Read bytes leave the buffer in bulk, not one by one.
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        m_head = 0;
    } else if (m_head > (1u << 16) && m_head * 2 > m_bytes.size()) {
        // Reached only when the read part exceeds both 64 KiB and half the buffer, so fewer bytes
        // move than are removed: a head of 70000 is cut from 130000 bytes but not from 200000.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + (std::ptrdiff_t)m_head);
        m_head = 0;
    }
    m_bytes.insert(m_bytes.end(), data, data + bytes);
    if (m_keepHistory)
        m_history.insert(m_history.end(), data, data + bytes);
    m_written += bytes;
}

uint32_t CTestByteStream::Pop(uint8_t data[], uint32_t bytes) {
    if (m_held)
        return 0;
    uint32_t limit = bytes;
    if (!m_readSizes.empty()) {
        limit = std::min(limit, m_readSizes[m_nextSize]);
        // The script advances on an empty read too, as long as the stream is not held.
        m_nextSize = (m_nextSize + 1) % m_readSizes.size();
    }
    if (m_faults.empty()) {
        const uint32_t out = (uint32_t)std::min<size_t>(limit, m_bytes.size() - m_head);
        if (!out)
            return 0;
        memcpy(data, m_bytes.data() + m_head, out);
        m_head += out;
        m_readOffset += out;
        ++m_reads;
        return out;
    }
    uint32_t out = 0;
    // Dropped bytes do not count towards the limit: with offsets 2 to 4 dropped, a read of 4 from
    // the start returns the bytes at 0, 1, 5 and 6.
    while (out < limit && m_head < m_bytes.size()) {
        const uint64_t offset = m_readOffset++;
        uint8_t byte = m_bytes[m_head++];
        bool dropped = false;
        for (const Fault& fault : m_faults) {
            // Subtracting after the lower bound check avoids forming first + count, which could
            // overflow for a huge count.
            if (offset < fault.first || offset - fault.first >= fault.count)
                continue;
            if (!fault.mask)
                dropped = true;
            byte ^= fault.mask;
        }
        if (!dropped)
            data[out++] = byte;
    }
    // Only reads that deliver something count, which is how the session's Pump recognises an idle
    // round.
    if (out)
        ++m_reads;
    return out;
}

void CTestByteStream::SetReadSizes(std::vector<uint32_t> sizes) {
    m_readSizes = std::move(sizes);
    m_nextSize = 0;
}

void CTestByteStream::Hold(bool hold) {
    m_held = hold;
}

void CTestByteStream::Drop(uint64_t first, uint64_t count) {
    m_faults.push_back({first, count, 0});
}

void CTestByteStream::Corrupt(uint64_t offset, uint8_t mask) {
    m_faults.push_back({offset, 1, mask});
}

void CTestByteStream::Close() {
    m_closed = true;
}

bool CTestByteStream::IsDrained() const {
    return m_head == m_bytes.size();
}

bool CTestTransport::Write(const uint8_t data[], uint32_t bytes) {
    if (m_failWrites || m_out->IsClosed())
        return false;
    m_out->Push(data, bytes);
    return true;
}

uint32_t CTestTransport::Read(uint8_t data[], uint32_t bytes) {
    return m_in->Pop(data, bytes);
}

bool CTestTransport::IsClosed() {
    return m_in->IsClosed() && m_in->IsDrained();
}

const uint8_t* TestMsgGetServerPrivate() {
    static const auto s_private = [] {
        std::vector<uint8_t> bytes(MSG_KEY_BYTES);
        for (uint32_t i = 0; i < MSG_KEY_BYTES; ++i)
            bytes[i] = (uint8_t)(0x5A ^ (i * 37 + 11));
        // Below the prime: its top byte is above 0x80.
        bytes[MSG_KEY_BYTES - 1] = 0x3C;
        return bytes;
    }();
    return s_private.data();
}

const MsgServerRecord& TestMsgGetServerRecord() {
    static const MsgServerRecord s_record = [] {
        MsgServerRecord record = *MsgGetDefaultServerRecord();
        const CBigNum prime(MSG_KEY_BYTES, record.prime);
        const CBigNum generator(record.generator);
        const CBigNum exponent(MSG_KEY_BYTES, TestMsgGetServerPrivate());
        CBigNum value;
        // The public value is the generator raised to the private value, modulo the prime.
        value.PowMod(generator, exponent, prime);
        uint32_t bytes = 0;
        const void* const data = value.GetData(&bytes);
        // The result may be shorter than the key. Numbers are stored low byte first, so the
        // cleared tail supplies its high zeros.
        memset(record.publicValue, 0, MSG_KEY_BYTES);
        memcpy(record.publicValue, data, bytes);
        return record;
    }();
    return s_record;
}

CTestMsgSession::CTestMsgSession(const MsgChannel* channel, void* clientParam, void* serverParam) {
    client = MsgConnCreate(channel, &pipe.clientEnd, clientParam);
    server = MsgConnCreateServer(channel, &pipe.serverEnd, serverParam, TestMsgGetServerRecord(),
                                 TestMsgGetServerPrivate());
}

CTestMsgSession::~CTestMsgSession() {
    // Both connections point at transports inside pipe, which is destroyed after this body.
    MsgConnDestroy(client);
    MsgConnDestroy(server);
}

uint32_t CTestMsgSession::Pump(uint32_t maxRounds) {
    uint32_t rounds = 0;
    while (rounds < maxRounds) {
        const uint64_t before = pipe.toServer.GetReads() + pipe.toClient.GetReads();
        MsgConnFlush(client);
        MsgConnFlush(server);
        MsgConnUpdate(server);
        MsgConnUpdate(client);
        ++rounds;
        // The idle round is counted as well, so a pair with nothing to exchange returns 1. Held
        // bytes also look idle.
        if (pipe.toServer.GetReads() + pipe.toClient.GetReads() == before)
            break;
    }
    return rounds;
}
