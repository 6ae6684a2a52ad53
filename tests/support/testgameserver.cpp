#include "tests/support/testgameserver.h"

#include "net/gamelib/gcgame.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/rtl/core/bytes.h"

#include <cstring>

namespace {

std::vector<uint32_t> s_pushes;
std::function<void(uint32_t)> s_pushHook;

bool IOnPush(const void* message, void*) {
    const uint32_t seq = static_cast<const TestGameSeq*>(message)->seq;
    s_pushes.push_back(seq);
    if (s_pushHook)
        s_pushHook(seq);
    return true;
}

const MsgField kSeq[] = {TEST_GAME_MSG_SEQ, MSG_FIELD_U32};
const MsgField kPush[] = {TEST_GAME_MSG_PUSH, MSG_FIELD_U32};

// The client's side of the tests' messages, in the game channel.
const bool s_clientRegistered = [] {
    static const MsgSendEntry kSend[] = {{kSeq, 2}};
    static const MsgRecvEntry kRecv[] = {{kPush, 2, IOnPush}};
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, 1, kRecv, 1);
    return true;
}();

// The server's side of the game channel: the client's tables mirrored (its
// send ids are what the server receives and the reverse), built from what
// every module registered, so the server can push any module's record and
// read back every request. Built once, after the static initialisers.
const MsgChannel* IServerChannel() {
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        const MsgChannel* const client = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
        static std::vector<MsgSendEntry> s_send;
        static std::vector<MsgRecvEntry> s_recv;
        for (uint32_t id = 0; client && id < MSG_IDS; ++id) {
            if (const MsgSendEntry* const entry = MsgChannelGetSend(client, id))
                s_recv.push_back({entry->desc, entry->count, TestMsgNetDispatch});
            if (const MsgRecvEntry* const entry = MsgChannelGetRecv(client, id))
                s_send.push_back({entry->desc, entry->count});
        }
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, s_send.data(), (uint32_t)s_send.size(), s_recv.data(),
                           (uint32_t)s_recv.size());
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

} // namespace

void TestGameSendSeq(MsgConn* conn, uint32_t seq) {
    const TestGameSeq record = {TEST_GAME_MSG_SEQ, seq};
    MsgConnSend(conn, sizeof(record), &record);
}

std::vector<uint32_t>& TestGamePushesSeen() {
    return s_pushes;
}

std::function<void(uint32_t)>& TestGamePushHook() {
    return s_pushHook;
}

CTestGameServer::CTestGameServer()
    : answerVersion(GC_GAME_CONNECT_VERSION), m_net(IServerChannel(), GC_GAME_CONNECT_BYTES) {
    m_net.onAccept = [this](CTestMsgNetConn& conn) { OnAccept(conn); };
}

void CTestGameServer::OnAccept(CTestMsgNetConn& conn) {
    seqs.emplace_back();
    conn.onOpening = [this](CTestMsgNetConn& c, const uint8_t data[], uint32_t bytes) {
        records.emplace_back(data, data + bytes);
        if (answer) {
            uint8_t reply[GC_GAME_ANSWER_BYTES];
            ByteStoreLe32(reply, answerVersion);
            ByteStoreLe32(reply + 4, answerResult);
            c.SendRaw(reply, sizeof(reply));
        }
        return true;
    };
    messages.emplace_back();
    conn.onMessage = [this](CTestMsgNetConn& c, const void* record) {
        const TestGameSeq* const message = static_cast<const TestGameSeq*>(record);
        const MsgSendEntry* const entry =
            MsgChannelGetSend(MsgChannelFind(MSG_PROTOCOL_GAME, nullptr), message->id);
        const uint8_t* const bytes = static_cast<const uint8_t*>(record);
        messages.at(c.Index()).emplace_back(bytes, bytes + MsgDescGetRecordBytes(entry->desc, entry->count));
        if (message->id == GC_GAME_MSG_PING) {
            ++pings;
            if (answerPings)
                c.Send(sizeof(*message), message); // the pong echoes the clock
            return;
        }
        if (message->id == TEST_GAME_MSG_SEQ)
            seqs.at(c.Index()).push_back(message->seq);
    };
}

void CTestGameServer::Push(size_t connection, uint32_t seq) {
    const TestGameSeq record = {TEST_GAME_MSG_PUSH, seq};
    m_net.Conn(connection).Send(sizeof(record), &record);
}

void CTestGameServer::PushRecord(size_t connection, uint32_t bytes, const void* record) {
    m_net.Conn(connection).Send(bytes, record);
}

std::vector<std::vector<uint8_t>> CTestGameServer::Received(size_t connection, uint32_t id) const {
    std::vector<std::vector<uint8_t>> found;
    for (const std::vector<uint8_t>& record : messages.at(connection))
        if (ByteLoadLe32(record.data()) == id)
            found.push_back(record);
    return found;
}
