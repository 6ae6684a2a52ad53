/*
 * Plays the login server against the game client library inside one process. A connection arrives
 * either through the link hook, over an in-memory pipe, or through a TCP listener, and both put a
 * fresh Session in m_session, which replaces the one before. The pump methods step the client and
 * the server side in turn and send the hello with the session's nonce; incoming requests all reach
 * OnClientMessage, which records them and answers through Send as the test's switches tell it. The
 * constructor sets process-wide hooks and the destructor clears them, so only one server may live
 * at a time.
 */
#include "tests/support/testauthserver.h"

#include "engine/event/evtapi.h"

#include "net/gamelib/gcseam.h"
#include "tests/support/testmsgnet.h"
#include "tests/support/testsupport.h"

#include "base/crypt/cptapi.h"
#include "base/os/entropy.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// A key pair of the test server alone, made by tools/gcauthkey.py --private.
// RSA-2048, public exponent 65537; big-endian.
constexpr uint8_t s_testKeyModulus[256] = {
    0xc3, 0x0e, 0x08, 0x1c, 0x9c, 0x79, 0x64, 0xd5, 0xd5, 0x60, 0xac, 0xad, 0x9b, 0x8b, 0x27, 0x80,
    0x58, 0xd9, 0xac, 0xcc, 0xce, 0x3a, 0xc4, 0x0e, 0xc2, 0xff, 0x14, 0xdf, 0xfb, 0x96, 0x2b, 0x18,
    0x90, 0x82, 0x7d, 0xd6, 0xb8, 0x46, 0x12, 0xc9, 0xb3, 0xdc, 0x77, 0x52, 0xea, 0x7c, 0x78, 0xd4,
    0xe7, 0x06, 0x53, 0x83, 0xd1, 0x40, 0xa6, 0x09, 0x2d, 0x9c, 0x3c, 0xa3, 0x61, 0x5a, 0xbb, 0xdb,
    0x2e, 0xb1, 0x25, 0x24, 0xbf, 0x30, 0x74, 0x03, 0xc1, 0xd8, 0xc1, 0xb1, 0xf7, 0x86, 0x11, 0x00,
    0x93, 0x46, 0xa1, 0xb8, 0x73, 0xe0, 0x0a, 0xed, 0x87, 0x0d, 0x33, 0x44, 0x70, 0x81, 0xb6, 0xba,
    0x8b, 0x32, 0x83, 0x48, 0x17, 0x53, 0xfc, 0x23, 0x07, 0xd2, 0xe7, 0xa5, 0xfe, 0x5d, 0x22, 0x67,
    0x45, 0xc7, 0x27, 0xa4, 0xf7, 0x86, 0xf8, 0x59, 0xa7, 0x5a, 0x9a, 0xbe, 0x02, 0x80, 0x93, 0x20,
    0x2c, 0xef, 0x23, 0x4a, 0xa7, 0xb2, 0xdd, 0x0c, 0x95, 0xe4, 0xba, 0xdf, 0x64, 0x3b, 0x7f, 0x83,
    0x65, 0x7c, 0xbd, 0x40, 0x43, 0x85, 0xf6, 0xcd, 0x7e, 0x9a, 0x8c, 0x44, 0x71, 0x1e, 0x91, 0xac,
    0x14, 0x21, 0x62, 0xcd, 0x41, 0x7e, 0x73, 0xaa, 0xa6, 0x68, 0xec, 0xe1, 0xe2, 0xf8, 0x63, 0xe8,
    0x9c, 0x84, 0xd5, 0xab, 0x55, 0x6c, 0x37, 0x2f, 0xc2, 0x77, 0xb3, 0x1c, 0xb3, 0xe8, 0x80, 0xdf,
    0xd5, 0xb4, 0xe3, 0xcb, 0x2d, 0x1f, 0xf7, 0xc8, 0xc3, 0x1b, 0xa5, 0x03, 0xe1, 0x2d, 0x13, 0x68,
    0x14, 0xe2, 0xbd, 0xab, 0xbc, 0xa6, 0xa5, 0xa0, 0xa9, 0x11, 0x49, 0xc9, 0x7e, 0x56, 0x98, 0xdc,
    0xbd, 0xe6, 0x0b, 0x9c, 0x4e, 0xc0, 0x15, 0xe0, 0x19, 0xb1, 0xcf, 0xf2, 0x9f, 0xe8, 0xf0, 0xa0,
    0x92, 0xd6, 0x55, 0xbe, 0xa3, 0xf2, 0x1c, 0xdc, 0x5f, 0x54, 0xd8, 0x42, 0x9c, 0xa7, 0x11, 0x83,
};
constexpr uint8_t s_testKeyExponent[3] = {
    0x01,
    0x00,
    0x01,
};
// Read when OnLogin and DecryptSecrets undo the client's encryption; TestAuthWriteKeyFile leaves
// it out of the file it writes.
constexpr uint8_t s_testKeyPrivateExponent[256] = {
    0x77, 0x1a, 0x90, 0x55, 0x78, 0x2e, 0xa0, 0x25, 0xfa, 0x5f, 0x47, 0xd1, 0xd2, 0x92, 0xcc, 0x12,
    0x11, 0x2f, 0x09, 0xd7, 0x1d, 0x6e, 0xc0, 0xdd, 0x0a, 0xb0, 0xdb, 0xbc, 0x51, 0x51, 0xc7, 0x0a,
    0xfe, 0xe2, 0xcf, 0x98, 0x57, 0x79, 0x62, 0x6b, 0x8b, 0xca, 0x69, 0x8a, 0x55, 0xe8, 0x9f, 0x97,
    0xd1, 0x62, 0x09, 0x89, 0x0a, 0x33, 0x61, 0xaf, 0x65, 0x0c, 0x6b, 0xf2, 0x8f, 0xb5, 0xe9, 0xd3,
    0xd2, 0xd5, 0x14, 0x8b, 0x35, 0xbb, 0x8e, 0x7b, 0xe4, 0xd8, 0x48, 0x9e, 0x35, 0x38, 0xc6, 0x15,
    0x05, 0xd9, 0x31, 0x53, 0x02, 0x5e, 0xa2, 0x0d, 0x9c, 0x53, 0xb1, 0x24, 0x6f, 0x56, 0xa5, 0x8f,
    0x8f, 0x03, 0xcf, 0x2a, 0x2c, 0x24, 0x7a, 0x67, 0xa1, 0x95, 0x65, 0x21, 0xf5, 0x0a, 0x45, 0xc1,
    0xad, 0xd8, 0x08, 0x1b, 0x31, 0x92, 0x56, 0xff, 0xd7, 0xb2, 0xf9, 0x9e, 0x60, 0xc4, 0xc6, 0x10,
    0xe2, 0xf7, 0x3b, 0x4b, 0x30, 0xeb, 0x27, 0x73, 0x94, 0xf3, 0x65, 0xa2, 0x2d, 0x89, 0xc5, 0x48,
    0x76, 0x6b, 0xde, 0xdf, 0x5f, 0xf7, 0x5d, 0x91, 0x1f, 0x85, 0xe0, 0xc4, 0x19, 0x44, 0x53, 0x4c,
    0xcf, 0xde, 0xc7, 0xbb, 0xcb, 0x51, 0xdb, 0xe9, 0xa6, 0x4b, 0xdc, 0xc0, 0x7c, 0x31, 0x0c, 0x34,
    0x07, 0xf7, 0x6c, 0xe1, 0x60, 0x10, 0xd4, 0x1f, 0x48, 0x6b, 0x80, 0x0b, 0xcf, 0x17, 0x5d, 0x4e,
    0xc4, 0xf4, 0x37, 0x14, 0xb3, 0xed, 0xf4, 0x46, 0xa8, 0x99, 0xc9, 0x43, 0x9a, 0x39, 0xb9, 0xbf,
    0x36, 0x92, 0xf9, 0x1b, 0x8e, 0xc1, 0xf1, 0xfb, 0x07, 0x03, 0x47, 0x6f, 0x34, 0x67, 0x7c, 0x78,
    0x46, 0xf1, 0x40, 0x8c, 0xe9, 0x61, 0x7a, 0xfe, 0xcb, 0x27, 0x6d, 0x78, 0x83, 0x12, 0x86, 0x4a,
    0xd1, 0x23, 0xc4, 0x77, 0xbd, 0x4f, 0xcf, 0x38, 0x6e, 0x9a, 0xe6, 0x44, 0x2d, 0xba, 0x84, 0x81,
};

// Only the address matters: it is the key the pipe channel is registered under. s_netChannelKey
// does the same for TCP, and being separate objects the two never share an address.
const uint8_t s_serverChannelKey = 0;
CTestAuthServer* s_server;

bool IOnClientMessage(const void* message, void* param) {
    return static_cast<CTestAuthServer*>(param)->OnClientMessage(message);
}

const uint8_t s_netChannelKey = 0;

// The server's channel: the client's tables swapped. Over the pipe its
// handler gets the server; over TCP the kit's dispatch gets the connection.
const MsgChannel* IRegisterServerChannel(const void* key, MsgHandler handler) {
    // One row for each transport, chosen by the key's address: row 0 for the pipe, row 1 for TCP.
    // The two registrations differ in their handler, so they must not write to the same entries.
    static MsgRecvEntry s_entries[2][8];
    MsgRecvEntry* const entries = s_entries[key == &s_netChannelKey];
    for (uint32_t i = 0; i < g_gcAuthClientMsgCount; ++i)
        entries[i] = {g_gcAuthClientMsgs[i].desc, g_gcAuthClientMsgs[i].count, handler};
    MsgChannelRegister(MSG_PROTOCOL_AUTH, key, g_gcAuthServerMsgs, g_gcAuthServerMsgCount, entries,
                       g_gcAuthClientMsgCount);
    // The account, friend and store messages.
    static MsgRecvEntry s_acctEntries[2][32];
    MsgRecvEntry* const acctEntries = s_acctEntries[key == &s_netChannelKey];
    // Stops the process before the loop could write past the row of 32 entries when the account
    // table grows; raise the array size and this limit together.
    if (g_gcAcctClientMsgCount > 32)
        abort();
    for (uint32_t i = 0; i < g_gcAcctClientMsgCount; ++i)
        acctEntries[i] = {g_gcAcctClientMsgs[i].desc, g_gcAcctClientMsgs[i].count, handler};
    MsgChannelRegister(MSG_PROTOCOL_AUTH, key, g_gcAcctServerMsgs, g_gcAcctServerMsgCount, acctEntries,
                       g_gcAcctClientMsgCount);
    return MsgChannelFind(MSG_PROTOCOL_AUTH, key);
}

const MsgChannel* IServerChannel() {
    // Registered on the first call and kept for the process, so servers made one after another in
    // the same run share the channel and do not register it again.
    static const MsgChannel* const s_channel = IRegisterServerChannel(&s_serverChannelKey, IOnClientMessage);
    return s_channel;
}

const MsgChannel* INetServerChannel() {
    static const MsgChannel* const s_channel = IRegisterServerChannel(&s_netChannelKey, TestMsgNetDispatch);
    return s_channel;
}

void IRecordNotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes,
                   void* param) {
    // The payload is copied, so a test can look at the notice long after this callback has
    // returned.
    const uint8_t* const begin = static_cast<const uint8_t*>(data);
    static_cast<CTestAuthServer*>(param)->notices.push_back(
        {netEvent, kind, value, std::vector<uint8_t>(begin, begin + bytes)});
}

std::u16string IFromUtf8(const uint8_t* data, uint32_t bytes) {
    const std::string text((const char*)data, bytes);
    return TestWiden(text);
}

void ICopyName(char16_t* dst, const std::u16string& src, uint32_t chars) {
    StrCopy(dst, src.c_str(), chars);
}

} // namespace

// The state of one client connection. Over the pipe, server is set and owned and net stays null;
// over TCP, net points at a connection this struct does not own, and server stays null. Code that
// handles both transports tells them apart by these two pointers.
struct CTestAuthServer::Session {
    CTestMsgPipe pipe;
    MsgConn* server = nullptr;
    CTestMsgNetConn* net = nullptr; // over TCP, instead of the pipe
    // Drawn at random for each connection, sent in the hello and expected at the head of every
    // encrypted block, so a block made for an earlier connection does not match.
    uint8_t nonce[GC_AUTH_NONCE_BYTES] = {};
    bool greeted = false;
    bool dropped = false;
    ~Session() {
        // The connection was created on pipe.serverEnd. This body runs before the members are
        // destroyed, so the pipe is still there while the connection goes.
        if (server)
            MsgConnDestroy(server);
    }
};

namespace {

// The client's end of a pipe session. It holds a plain pointer to the session, which the server
// may replace at any new connect, so the link reports itself closed as soon as its session is no
// longer the current one.
class CTestAuthLink : public CGcLink {
public:
    CTestAuthLink(CTestAuthServer* server, CTestAuthServer::Session* session, bool down)
        : m_server(server), m_session(session), m_down(down) {}
    GcLinkState Update() override {
        // The order counts: the pointer is compared with the current session before it is
        // followed, because a replaced session has already been destroyed. A link made while the
        // server is down has no session and stops at the first test.
        if (m_down || m_server->m_session.get() != m_session || m_session->dropped)
            return GC_LINK_CLOSED;
        return GC_LINK_OPEN;
    }
    IMsgTransport* Transport() override { return &m_session->pipe.clientEnd; }

private:
    CTestAuthServer* m_server;
    CTestAuthServer::Session* m_session;
    bool m_down;
};

CGcLink* IOpenLink(const NetAddr&, void* param) {
    CTestAuthServer* const server = static_cast<CTestAuthServer*>(param);
    // Refused attempts count too, so a test can see the client retry against a server that is
    // down.
    ++server->connects;
    if (server->down)
        return new CTestAuthLink(server, nullptr, true);
    // Assigning the new session destroys the old one, and links still pointing at that one turn
    // closed at their next Update.
    server->m_session = std::make_unique<CTestAuthServer::Session>();
    server->m_session->server =
        MsgConnCreateServer(IServerChannel(), &server->m_session->pipe.serverEnd, server,
                            TestMsgGetServerRecord(), TestMsgGetServerPrivate());
    OsGetRandomBytes(server->m_session->nonce, GC_AUTH_NONCE_BYTES);
    return new CTestAuthLink(server, server->m_session.get(), false);
}

} // namespace

const TestAuthKey& TestAuthGetKey() {
    static const TestAuthKey s_key = {s_testKeyModulus,         sizeof(s_testKeyModulus),
                                      s_testKeyExponent,        sizeof(s_testKeyExponent),
                                      s_testKeyPrivateExponent, sizeof(s_testKeyPrivateExponent)};
    return s_key;
}

bool TestAuthWriteKeyFile(const std::string& path) {
    const TestAuthKey& key = TestAuthGetKey();
    // Only the modulus and the public exponent go into the encoded key.
    const CryptRsaKey publicKey = {key.modulus, key.modulusBytes, key.publicExponent,
                                   key.publicExponentBytes};
    TArray<uint8_t> bytes;
    CryptRsaPublicKeyEncode(publicKey, &bytes);
    return TestWriteFile(path, std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count()));
}

CTestAuthServer::CTestAuthServer(TestAuthTransport transport) {
    s_server = this;
    MsgSetServerRecord(&TestMsgGetServerRecord());
    if (transport == TEST_AUTH_TCP) {
        m_net = std::make_unique<CTestMsgNetServer>(INetServerChannel());
        // A new TCP connection replaces the session as IOpenLink does for the pipe. No hello is
        // sent from here; PumpOnce greets on a later step.
        m_net->onAccept = [this](CTestMsgNetConn& conn) {
            ++connects;
            m_session = std::make_unique<Session>();
            m_session->net = &conn;
            OsGetRandomBytes(m_session->nonce, GC_AUTH_NONCE_BYTES);
            conn.onMessage = [this](CTestMsgNetConn&, const void* record) { OnClientMessage(record); };
        };
        const NetAddr addr = m_net->Addr();
        GcSetAuthServerAddr(&addr);
        IGcAuthSetLinkProc(nullptr, nullptr);
    } else {
        IGcAuthSetLinkProc(IOpenLink, this);
    }
    const TestAuthKey& key = TestAuthGetKey();
    GcSetAuthServerKey(key.modulus, key.modulusBytes, key.publicExponent, key.publicExponentBytes);
    GcSetNoticeProc(IRecordNotice, this);
    m_guidPath = TestGetTempDir() + "/gcauth-machine-id";
    IGcAuthSetMachineGuidPath(TestWiden(m_guidPath).c_str());
    // Tests fill in the rest of this template; OnMapServer sends a copy of it.
    mapReply.id = GC_AUTH_SMSG_MAP_SERVER_REPLY;
}

CTestAuthServer::~CTestAuthServer() {
    // Whatever the logout ends is no test's business any more.
    GcSetNoticeProc(nullptr, nullptr);
    // The logout comes while the session still exists, since the client's link hands out a
    // transport that lies inside the session's pipe. Notices it leaves queued are then delivered
    // with no receiver set, so they do not turn up in the next test.
    GcLogout();
    IGcDeliverNotices();
    IGcAuthSetLinkProc(nullptr, nullptr);
    GcSetAuthServerAddr(nullptr);
    IGcAuthSetTimeouts(0, 0);
    IGcAuthSetMachineGuidPath(nullptr);
    GcSetAuthServerKey(nullptr, 0, nullptr, 0);
    MsgSetServerRecord(nullptr);
    m_session.reset();
    m_net.reset();
    s_server = nullptr;
}

// Registers an account with a single character, logs in and pumps until the exchange is quiet. It
// relies on Pump and so needs the pipe transport. The result is false when a switch such as hold,
// silent or failCode keeps the login from succeeding.
bool CTestAuthServer::LogIn(const char16_t* accountName, const char16_t* characterName) {
    TestAuthAccount account;
    account.name = accountName;
    account.password = u"correct horse";
    account.currentCharacter = characterName;
    CharacterInfo character = {};
    StrCopy(character.characterName, characterName, GC_NAME_CHARS);
    account.characters = {character};
    AddAccount(account);
    GcPortalLogin(accountName, account.password.c_str(), nullptr);
    Pump();
    return GcIsLoggedIn();
}

// Steps both ends of the pipe until nothing moves, or until maxRounds is used up, which is not
// reported. It is for the pipe only, because it drives session->server, which is null over TCP;
// PumpOnce and PumpUntil serve that transport.
void CTestAuthServer::Pump(uint32_t maxRounds) {
    for (uint32_t round = 0; round < maxRounds; ++round) {
        Session* const session = m_session.get();
        const uint64_t before =
            session ? session->pipe.toServer.GetWritten() + session->pipe.toClient.GetWritten() : 0;
        const size_t noticesBefore = notices.size();
        GcUpdate();
        // GcUpdate may have opened a new link and destroyed the session read above, so the old
        // pointer is compared before it is used. A new session gets its first server step in the
        // next round.
        if (session && m_session.get() == session && !session->dropped) {
            MsgConnUpdate(session->server);
            // The hello can only go out once the key exchange is over and while the connection is
            // not closed.
            if (MsgConnGetState(session->server) != MSG_CONN_STATE_KEY_WAIT &&
                MsgConnGetState(session->server) != MSG_CONN_STATE_CLOSED)
                Greet();
            MsgConnFlush(session->server);
        }
        Session* const after = m_session.get();
        const uint64_t moved =
            after ? after->pipe.toServer.GetWritten() + after->pipe.toClient.GetWritten() : 0;
        // Quiet means the same session as before, no byte written in either direction, no new
        // notice and nothing left unread in the pipe. Round 0 never ends the loop, so the client
        // gets at least two updates when maxRounds allows. With no session and no notices, both
        // totals are 0 and the loop ends in round 1.
        if (round && after == session && moved == before && notices.size() == noticesBefore &&
            (!after || (after->pipe.toServer.IsDrained() && after->pipe.toClient.IsDrained())))
            return;
    }
}

// Called on every pump step but sends once per session. While silent is set, greeted stays false,
// so clearing silent later lets the next step send the hello after all. The caller makes sure
// there is a session.
void CTestAuthServer::Greet() {
    if (m_session->greeted || silent)
        return;
    m_session->greeted = true;
    GcAuthMsgHello hello{GC_AUTH_SMSG_HELLO, territory, {}};
    memcpy(hello.nonce, m_session->nonce, sizeof(hello.nonce));
    Send(&hello, sizeof(hello));
}

// The listener's port in host byte order, or 0 over the pipe, which has none.
uint16_t CTestAuthServer::Port() const {
    if (!m_net)
        return 0;
    const NetAddr addr = m_net->Addr();
    return NetToHostShortField(&addr);
}

// One step over TCP; m_net must exist. The session is checked after the network step, since that
// step may accept a connection and create it.
void CTestAuthServer::PumpOnce() {
    GcUpdate();
    m_net->Pump();
    if (m_session && m_session->net && !m_session->dropped && m_session->net->IsOpen())
        Greet();
}

bool CTestAuthServer::PumpUntil(const std::function<bool()>& condition, int seconds) {
    return TestWaitUntil(
        [&] {
            PumpOnce();
            return condition();
        },
        seconds);
}

// Does nothing without a session or after a drop, so the request handlers can answer without
// checking. Over the pipe the record may wait in the connection until it is flushed, which Pump
// does at the end of each server step.
void CTestAuthServer::Send(const void* record, uint32_t bytes) {
    if (!m_session || m_session->dropped)
        return;
    if (m_session->net)
        m_session->net->Send(bytes, record);
    else if (m_session->server)
        MsgConnSend(m_session->server, bytes, record);
}

// For records a test sends on its own, outside a request: the pipe connection is flushed at once
// and does not wait for the next Pump. Over TCP there is no server connection to flush.
void CTestAuthServer::Push(const void* record, uint32_t bytes) {
    Send(record, bytes);
    if (m_session && m_session->server)
        MsgConnFlush(m_session->server);
}

// Works over the pipe only; over TCP session->server is null and the call does nothing.
void CTestAuthServer::PushRaw(const void* data, uint32_t bytes) {
    if (m_session && m_session->server && !m_session->dropped)
        MsgConnSendRaw(m_session->server, data, bytes);
}

void CTestAuthServer::Drop() {
    if (!m_session)
        return;
    // The session is only marked, not destroyed: OnClientMessage can call this while the session's
    // own connection is still dispatching the message. Keeping it also leaves ClientBytes readable
    // after the drop.
    m_session->dropped = true;
    if (m_session->net)
        m_session->net->Reset();
}

// What the client wrote during the current session, empty over TCP because the pipe is unused
// there. The reference lasts only until the next connect replaces the session; the static vector
// gives something to refer to when there is none.
const std::vector<uint8_t>& CTestAuthServer::ClientBytes() const {
    static const std::vector<uint8_t> s_none;
    return m_session ? m_session->pipe.toServer.GetHistory() : s_none;
}

std::vector<TestGcNotice> CTestAuthServer::NoticesOf(uint32_t netEvent) const {
    std::vector<TestGcNotice> out;
    for (const TestGcNotice& notice : notices)
        if (notice.netEvent == netEvent)
            out.push_back(notice);
    return out;
}

bool CTestAuthServer::OnClientMessage(const void* message) {
    const uint32_t id = *static_cast<const uint32_t*>(message) & ~MSG_ID_FLAG_CLIENT;
    // Recorded before any switch is looked at, so dropped, failed and held requests show up here
    // as well.
    requestIds.push_back(id);
    if (dropOnRequest && id == dropOnRequest) {
        Drop();
        return false;
    }
    // Answers every request but a logout with the failure, under the request's own transaction id.
    // Such a login or map request never reaches its handler, so it is missing from logins and
    // mapRequests.
    if (failCode && id != GC_AUTH_CMSG_LOGOUT) {
        const GcAuthMsgRequestFailed failed{GC_AUTH_SMSG_REQUEST_FAILED,
                                            static_cast<const GcAuthHeader*>(message)->transId, *failCode};
        Send(&failed, sizeof(failed));
        return true;
    }
    switch (id) {
    case GC_AUTH_CMSG_LOGIN:
        OnLogin(*static_cast<const GcAuthMsgLogin*>(message));
        return true;
    case GC_AUTH_CMSG_LOGOUT:
        ++logouts;
        return true;
    case GC_AUTH_CMSG_MAP_SERVER: {
        // The plain request is copied over the start of a zeroed travel request, so one handler
        // serves both and the additional travel fields read as zero. The id is copied along, so
        // entries in mapRequests can still be told apart.
        GcAuthMsgMapServerTravel travel{};
        memcpy(&travel, message, sizeof(GcAuthMsgMapServer));
        OnMapServer(travel);
        return true;
    }
    case GC_AUTH_CMSG_MAP_SERVER_TRAVEL:
        OnMapServer(*static_cast<const GcAuthMsgMapServerTravel*>(message));
        return true;
    default:
        if (onRequest && !hold)
            onRequest(message);
        return true;
    }
}

// The decrypted block is the nonce, a length byte and the name, then a length byte and the
// password, both in UTF-8. The attempt is recorded in logins whatever comes of it; fields that
// could not be read stay empty.
void CTestAuthServer::OnLogin(const GcAuthMsgLogin& msg) {
    const TestAuthKey& key = TestAuthGetKey();
    const CryptRsaKey privateKey{key.modulus, key.modulusBytes, key.privateExponent,
                                 key.privateExponentBytes};
    TArray<uint8_t> plain;
    Login login{};
    login.credentialBytes = msg.credentialBytes;
    login.characterName = msg.characterName;
    memcpy(login.machineGuid, msg.machineGuid, GC_GUID_BYTES);
    uint32_t code = GC_RESULT_BAD_LOGIN;
    // The 2 stands for the two length bytes, which are there even when both texts are empty.
    if (decrypt &&
        CryptRsaOaepDecrypt(privateKey, 0, nullptr, msg.credentialBytes, msg.credentials, &plain) &&
        plain.Count() >= GC_AUTH_NONCE_BYTES + 2) {
        const uint8_t* p = plain.Data();
        const uint8_t* const end = p + plain.Count();
        login.nonceMatched = !memcmp(p, m_session->nonce, GC_AUTH_NONCE_BYTES);
        p += GC_AUTH_NONCE_BYTES;
        const uint32_t nameBytes = *p++;
        // Strictly greater, because the password's length byte must follow the name. After the
        // nonce, 02 'a' 'b' 03 'x' 'y' 'z' leaves 6 bytes here, more than 2; past the name and the
        // second length byte 3 remain, which equals the password length.
        if (end - p > nameBytes) {
            login.name = IFromUtf8(p, nameBytes);
            p += nameBytes;
            const uint32_t passwordBytes = *p++;
            // The password has to end exactly where the block ends. With a byte too many or too
            // few it stays empty, while the name is kept.
            if (end - p == passwordBytes)
                login.password = IFromUtf8(p, passwordBytes);
        }
    }
    logins.push_back(login);
    if (hold)
        return;
    const TestAuthAccount* account = nullptr;
    for (const TestAuthAccount& candidate : m_accounts) {
        if (candidate.name == login.name) {
            account = &candidate;
            break;
        }
    }
    // An unknown name, a stale nonce and a wrong password all leave the one code set at the top,
    // GC_RESULT_BAD_LOGIN.
    if (account && login.nonceMatched && account->password == login.password)
        code = GC_RESULT_OK;
    // Lets a login through when no name could be read, for example with decrypt off: the first
    // account stands in, provided the client sent any credentials at all.
    if (!account && acceptUnreadable && login.name.empty() && !m_accounts.empty() && msg.credentialBytes) {
        account = &m_accounts[0];
        code = GC_RESULT_OK;
    }

    GcAuthMsgLoginReply reply{};
    reply.id = GC_AUTH_SMSG_LOGIN_REPLY;
    reply.transId = msg.transId;
    reply.code = code;
    if (code == GC_RESULT_OK) {
        // Both ways to GC_RESULT_OK set account, so it is not null here. The characters go out
        // before the reply and under the same transaction id, so the reply closes the list.
        for (const CharacterInfo& info : account->characters) {
            GcAuthMsgCharacter entry{};
            entry.id = GC_AUTH_SMSG_CHARACTER;
            entry.transId = msg.transId;
            entry.hidden = info.hidden;
            entry.summaryBytes = info.summaryBytes;
            memcpy(entry.guid, info.guid, GC_GUID_BYTES);
            StrCopy(entry.characterName, info.characterName, GC_NAME_CHARS);
            memcpy(entry.summary, info.summary, GC_CHARACTER_SUMMARY_BYTES);
            entry.status = info.status;
            Send(&entry, sizeof(entry));
        }
        reply.accountId = account->accountId;
        ICopyName(reply.accountName, account->name, GC_ACCOUNT_NAME_CHARS);
        // 64-bit masks travel as two words: 0x0000000100000002 becomes low 2 and high 1.
        reply.accessLow = (uint32_t)account->access;
        reply.accessHigh = (uint32_t)(account->access >> 32);
        reply.featuresLow = (uint32_t)account->features;
        reply.featuresHigh = (uint32_t)(account->features >> 32);
        reply.homeRegion = account->homeRegion;
        reply.region = account->region;
        reply.emailStatus = account->emailStatus;
        reply.paidRenamesUsed = account->paidRenamesUsed;
        memcpy(reply.loginIds, account->loginIds, sizeof(reply.loginIds));
        ICopyName(reply.currentCharacter, account->currentCharacter, GC_NAME_CHARS);
        reply.featureCount = (uint32_t)account->featureList.size();
        for (uint32_t i = 0; i < reply.featureCount; ++i)
            reply.features[i] = account->featureList[i];
    }
    // A refusal is sent as well, with only the id, the transaction id and the code filled in.
    Send(&reply, sizeof(reply));
}

void CTestAuthServer::OnMapServer(const GcAuthMsgMapServerTravel& msg) {
    mapRequests.push_back(msg);
    if (hold)
        return;
    // A copy, so the template keeps what the test put there. The id is set again in case a test
    // has assigned a whole new record to mapReply.
    GcAuthMsgMapServerReply reply = mapReply;
    reply.id = GC_AUTH_SMSG_MAP_SERVER_REPLY;
    reply.transId = msg.transId;
    Send(&reply, sizeof(reply));
}

// Reads a block made of the nonce and then any number of texts, each behind a length byte. After
// the nonce, 01 'a' 00 gives "a" and an empty text. A session must exist and nonceMatched must not
// be null, as it is written in every case.
std::vector<std::u16string> CTestAuthServer::DecryptSecrets(uint32_t bytes, const uint8_t data[],
                                                            bool* nonceMatched) const {
    const TestAuthKey& key = TestAuthGetKey();
    const CryptRsaKey privateKey{key.modulus, key.modulusBytes, key.privateExponent,
                                 key.privateExponentBytes};
    TArray<uint8_t> plain;
    std::vector<std::u16string> secrets;
    *nonceMatched = false;
    if (!CryptRsaOaepDecrypt(privateKey, 0, nullptr, bytes, data, &plain) ||
        plain.Count() < GC_AUTH_NONCE_BYTES)
        return secrets;
    *nonceMatched = !memcmp(plain.Data(), m_session->nonce, GC_AUTH_NONCE_BYTES);
    const uint8_t* p = plain.Data() + GC_AUTH_NONCE_BYTES;
    const uint8_t* const end = plain.Data() + plain.Count();
    while (p < end) {
        const uint32_t length = *p++;
        // A text cut short discards the whole list: 05 'a' 'b' has 2 bytes left where 5 are
        // announced. nonceMatched keeps its value, so a good nonce with an empty list can mean a
        // malformed block.
        if ((uint32_t)(end - p) < length)
            return {};
        secrets.push_back(IFromUtf8(p, length));
        p += length;
    }
    return secrets;
}

// Hands a recorded notice to an event handler in the form of a posted event: the EventPostedData,
// three header words, then the payload. The buffer is local, so the handler must not keep the
// pointer.
void TestDeliverNotice(const TestGcNotice& notice, TestEventHandler handler) {
    // The record's size takes in the three header words: a payload of 5 bytes gives 17.
    const uint32_t recordBytes = 3 * sizeof(uint32_t) + (uint32_t)notice.data.size();
    const EventPostedData posted = {notice.netEvent, notice.kind, recordBytes};
    const uint32_t header[3] = {notice.netEvent, notice.kind, notice.value};
    // Words, so that the payload is as aligned as the event queue keeps it.
    std::vector<uint32_t> words((sizeof(posted) + recordBytes + 3) / 4);
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(words.data());
    memcpy(bytes, &posted, sizeof(posted));
    memcpy(bytes + sizeof(posted), header, sizeof(header));
    if (!notice.data.empty())
        memcpy(bytes + sizeof(posted) + sizeof(header), notice.data.data(), notice.data.size());
    uint32_t stop = 0;
    // The size given here is exact; the rounding up to whole words affects only the buffer.
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)sizeof(posted) + recordBytes, &stop, nullptr};
    handler(hdr, words.data());
}
