// The authentication client's connection and transaction framework.
//
// Rules that keep it sound:
// - A transaction ends exactly once, through IGcAuthFinish, which unlinks it
//   before its notice is queued; whatever ends it later finds nothing.
// - Notices are queued (gcserviceint.h), so nothing this file calls from
//   inside a connection's reading can reach back and destroy the connection.
// - A request goes out only after the server's greeting; a transaction that
//   waits for it is bounded by the connect time limit, a sent one by the
//   reply time limit. The server may never keep a transaction alive.
// - Every record from the server is checked before anything is kept: the
//   decoder bounds strings and counts by the descriptors, the handlers the
//   values that the descriptors cannot (summary sizes, list lengths).
#include "net/gamelib/gcacctint.h"
#include "net/gamelib/gcauthint.h"
#include "net/gamelib/gcint.h"
#include "net/gamelib/gcserviceint.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "net/msg/msgconn.h"

#include <cstring>

namespace {

constexpr uint32_t GC_AUTH_CONNECT_TIMEOUT_MS = 20000;
constexpr uint32_t GC_AUTH_REPLY_TIMEOUT_MS = 30000;
constexpr uint16_t GC_AUTH_DEFAULT_PORT = 6112;

struct GcAuthState {
    GcAuthLinkProc linkProc = IGcAuthOpenSocketLink;
    void* linkParam;
    uint32_t connectTimeoutMs = GC_AUTH_CONNECT_TIMEOUT_MS;
    uint32_t replyTimeoutMs = GC_AUTH_REPLY_TIMEOUT_MS;
    NetAddr serverAddr;
    bool serverAddrSet;
    // A host name to look up at each connect; empty: serverAddr.
    char16_t serverHost[ADDR_HOST_BYTES];
    bool lookingUp;

    CGcLink* link;
    MsgConn* conn;
    uint32_t connectStartMs;
    bool greeted;
    int32_t territory = -1;
    uint8_t nonce[GC_AUTH_NONCE_BYTES];

    uint32_t nextTransId;
    TArray<CGcTransaction*> pending;
    GcAuthAccount account;
};

GcAuthState s_auth;

// The host lookup under way. Its answer comes on the lookup thread; the
// owner's thread takes it at its next update. An answer for an abandoned
// lookup (an older generation) is dropped.
struct GcAuthLookup {
    CCritSect lock;
    uint32_t generation;
    bool done;
    bool found;
    NetAddr addr;
};

GcAuthLookup s_lookup;

void IOnLookedUp(void* param, const char16_t[], unsigned count, const NetAddr addresses[]) {
    CCritSectLock lock(s_lookup.lock);
    if ((uint32_t)(uintptr_t)param != s_lookup.generation)
        return;
    s_lookup.done = true;
    s_lookup.found = count > 0;
    if (count)
        s_lookup.addr = addresses[0];
}

void IStartLookup() {
    uint32_t generation;
    {
        CCritSectLock lock(s_lookup.lock);
        generation = ++s_lookup.generation;
        s_lookup.done = false;
        s_lookup.found = false;
    }
    s_auth.lookingUp = true;
    AddrLookupHost(nullptr, IOnLookedUp, s_auth.serverHost, GC_AUTH_DEFAULT_PORT,
                   (void*)(uintptr_t)generation);
}

// Forgets the lookup under way; its answer, when it comes, is dropped.
void IAbandonLookup() {
    if (!s_auth.lookingUp)
        return;
    s_auth.lookingUp = false;
    CCritSectLock lock(s_lookup.lock);
    ++s_lookup.generation;
}

// Whether the lookup has answered: *found and *addr then say how.
bool ITakeLookup(bool* found, NetAddr* addr) {
    CCritSectLock lock(s_lookup.lock);
    if (!s_lookup.done)
        return false;
    *found = s_lookup.found;
    *addr = s_lookup.addr;
    return true;
}

bool IOnHello(const void* message, void* param);

const MsgRecvEntry* IClientRecvEntries() {
    static MsgRecvEntry s_entries[8];
    ASSERT(g_gcAuthServerMsgCount <= 8);
    for (uint32_t i = 0; i < g_gcAuthServerMsgCount; ++i) {
        const MsgSendEntry& entry = g_gcAuthServerMsgs[i];
        const bool hello = entry.desc[0] == GC_AUTH_SMSG_HELLO;
        s_entries[i] = {entry.desc, entry.count, hello ? IOnHello : IGcAuthDispatchReply};
    }
    return s_entries;
}

void IGcAuthCancelService(uint32_t kind);
void IGcAuthUpdate();

struct CRegister {
    CRegister() {
        MsgChannelRegister(GC_AUTH_PROTOCOL, nullptr, g_gcAuthClientMsgs, g_gcAuthClientMsgCount,
                           IClientRecvEntries(), g_gcAuthServerMsgCount);
        IGcRegisterService({IGcAuthUpdate, IGcAuthCancelService, IGcAuthShutdown});
    }
} s_register;

const NetAddr& IServerAddr() {
    if (!s_auth.serverAddrSet) {
        // A server on this machine until the configuration names the real one.
        AddrFromString(&s_auth.serverAddr, u"127.0.0.1", GC_AUTH_DEFAULT_PORT);
        s_auth.serverAddrSet = true;
    }
    return s_auth.serverAddr;
}

void ICloseConnection() {
    IAbandonLookup();
    if (s_auth.conn)
        MsgConnDestroy(s_auth.conn);
    delete s_auth.link;
    s_auth.conn = nullptr;
    s_auth.link = nullptr;
    s_auth.greeted = false;
    s_auth.account.loggedIn = false;
    MemWipe(s_auth.nonce, sizeof(s_auth.nonce));
}

// Ends every pending transaction with code (those of kind, or all for 0).
// Oldest first, so that their notices keep the order of the requests.
void IFinishAll(uint32_t code, uint32_t kind) {
    for (uint32_t i = 0; i < s_auth.pending.Count();) {
        CGcTransaction* const trans = s_auth.pending[i];
        if (kind && trans->Kind() != kind)
            ++i;
        else
            IGcAuthFinish(trans, code); // unlinks it: index i is the next one
    }
}

void IConnectionLost(const char reason[]) {
    const bool greeted = s_auth.greeted;
    LogPrintA(1, "GcAuth: connection %s", reason);
    ICloseConnection();
    IFinishAll(greeted ? GC_RESULT_DISCONNECTED : GC_RESULT_NO_SERVER, 0);
}

void IOpenLink(const NetAddr& addr) {
    s_auth.link = s_auth.linkProc ? s_auth.linkProc(addr, s_auth.linkParam) : nullptr;
    if (!s_auth.link)
        LogPrintA(1, "GcAuth: no connection can be made to the server");
}

// A server named by a host name is looked up at every connect, so that a
// change of its addresses reaches the next one; the connect time limit
// covers the lookup.
void IConnect() {
    if (s_auth.link || s_auth.lookingUp)
        return;
    s_auth.connectStartMs = TimeGetMs();
    if (s_auth.serverHost[0])
        IStartLookup();
    else
        IOpenLink(IServerAddr());
}

// False while the lookup still runs.
bool IUpdateLookup() {
    bool found = false;
    NetAddr addr;
    if (!ITakeLookup(&found, &addr)) {
        if (TimeGetMs() - s_auth.connectStartMs >= s_auth.connectTimeoutMs)
            IConnectionLost("timed out looking up the server's name");
        return false;
    }
    s_auth.lookingUp = false;
    if (!found) {
        LogPrint(1, u"GcAuth: the server's name %s was not found", s_auth.serverHost);
        return true; // no link: the connection could not be made
    }
    s_auth.serverAddr = addr;
    s_auth.serverAddrSet = true;
    IOpenLink(addr);
    return true;
}

void IUpdateConnection() {
    if (s_auth.lookingUp && !IUpdateLookup())
        return;
    if (!s_auth.link) {
        if (s_auth.pending.Count())
            IConnectionLost("could not be made");
        return;
    }
    const GcLinkState state = s_auth.link->Update();
    if (state == GC_LINK_CLOSED) {
        IConnectionLost(s_auth.conn ? "closed" : "failed");
        return;
    }
    if (state == GC_LINK_OPEN && !s_auth.conn)
        s_auth.conn =
            MsgConnCreate(MsgChannelFind(GC_AUTH_PROTOCOL, nullptr), s_auth.link->Transport(), nullptr);
    if (s_auth.conn && !MsgConnUpdate(s_auth.conn)) {
        IConnectionLost("closed by the server or refused its data");
        return;
    }
    if (!s_auth.greeted && TimeGetMs() - s_auth.connectStartMs >= s_auth.connectTimeoutMs) {
        IConnectionLost("timed out");
        return;
    }
    if (s_auth.conn)
        MsgConnFlush(s_auth.conn);
}

} // namespace

void IGcAuthCheckTimeouts() {
    const uint32_t now = TimeGetMs();
    for (uint32_t i = 0; i < s_auth.pending.Count();) {
        CGcTransaction* const trans = s_auth.pending[i];
        if (!trans->m_sent || now - trans->m_startMs < s_auth.replyTimeoutMs) {
            ++i;
            continue;
        }
        LogPrintA(1, "GcAuth: transaction %u of kind %u got no reply in time", trans->TransId(),
                  trans->Kind());
        IGcAuthFinish(trans, GC_RESULT_DISCONNECTED);
    }
}

void IGcAuthSendPending() {
    if (!s_auth.greeted)
        return;
    for (uint32_t i = 0; i < s_auth.pending.Count();) {
        CGcTransaction* const trans = s_auth.pending[i];
        if (trans->m_sent) {
            ++i;
            continue;
        }
        trans->m_sent = true;
        trans->m_startMs = TimeGetMs(); // the reply's time counts from the request
        const uint32_t code = trans->Send();
        if (code != GC_RESULT_OK)
            IGcAuthFinish(trans, code); // unlinks it: the same index is the next one
        else
            ++i;
    }
    if (s_auth.conn)
        MsgConnFlush(s_auth.conn);
}

namespace {

bool IOnHello(const void* message, void*) {
    const GcAuthMsgHello& hello = *static_cast<const GcAuthMsgHello*>(message);
    if (s_auth.greeted)
        MSG_HANDLER_REFUSE(message, "a second greeting");
    s_auth.greeted = true;
    s_auth.territory = hello.territory;
    memcpy(s_auth.nonce, hello.nonce, sizeof(s_auth.nonce));
    const uint32_t territory = (uint32_t)hello.territory;
    IGcPostNotice(GC_NET_EVENT_TERRITORY, 0, territory, &territory, sizeof(territory));
    IGcAuthSendPending();
    return true;
}

void IGcAuthUpdate() {
    IUpdateConnection();
    IGcAuthSendPending();
    IGcAuthCheckTimeouts();
}

void IGcAuthCancelService(uint32_t kind) {
    IFinishAll(GC_RESULT_CANCELLED, kind);
    // A login cancelled before the server greeted leaves nothing to wait for.
    if (kind == GC_KIND_LOGIN && !s_auth.greeted && (s_auth.link || s_auth.lookingUp) &&
        !s_auth.pending.Count())
        ICloseConnection();
}

} // namespace

void CGcTransaction::Complete(uint32_t code) {
    const GcResult result{code};
    IGcPostNotice(m_netEvent, m_kind, code, &result, sizeof(result));
}

void IGcAuthStart(CGcTransaction* trans) {
    ASSERT(trans);
    if (!++s_auth.nextTransId)
        ++s_auth.nextTransId;
    trans->m_transId = s_auth.nextTransId;
    trans->m_startMs = TimeGetMs();
    s_auth.pending.Add(trans);
    if (trans->NeedsLogin() && !s_auth.account.loggedIn) {
        IGcAuthFinish(trans, GC_RESULT_NOT_LOGGED_IN);
        return;
    }
    IConnect();
    IGcAuthSendPending();
}

void IGcAuthFinish(CGcTransaction* trans, uint32_t code) {
    for (uint32_t i = 0; i < s_auth.pending.Count(); ++i) {
        if (s_auth.pending[i] != trans)
            continue;
        s_auth.pending.RemoveAt(i);
        trans->Complete(code);
        delete trans;
        return;
    }
    FATAL("GcAuth: finishing a transaction that is not pending");
}

CGcTransaction* IGcAuthFind(uint32_t transId) {
    for (uint32_t i = 0; i < s_auth.pending.Count(); ++i)
        if (s_auth.pending[i]->TransId() == transId)
            return s_auth.pending[i];
    return nullptr;
}

bool IGcAuthSend(uint32_t bytes, const void* record) {
    if (!s_auth.greeted || !s_auth.conn)
        return false;
    MsgConnSend(s_auth.conn, bytes, record);
    return true;
}

bool IGcAuthDispatchReply(const void* message, void*) {
    const GcAuthHeader& header = *static_cast<const GcAuthHeader*>(message);
    CGcTransaction* const trans = IGcAuthFind(header.transId);
    if (!trans || !trans->IsSent()) {
        // Late replies of cancelled or timed-out requests land here.
        LogPrintA(1, "GcAuth: reply %u for no pending transaction %u dropped", header.id, header.transId);
        return true;
    }
    uint32_t code = GC_RESULT_OK;
    if (trans->OnReply(header.id, message, &code))
        IGcAuthFinish(trans, code);
    return true;
}

GcAuthAccount* IGcAuthGetAccount() {
    return &s_auth.account;
}

bool IGcAuthGetNonce(uint8_t nonce[GC_AUTH_NONCE_BYTES]) {
    if (!s_auth.greeted)
        return false;
    memcpy(nonce, s_auth.nonce, GC_AUTH_NONCE_BYTES);
    return true;
}

void IGcAuthShutdown() {
    IFinishAll(GC_RESULT_CANCELLED, 0);
    if (s_auth.conn && s_auth.greeted) {
        const GcAuthMsgLogout logout{GC_AUTH_CMSG_LOGOUT};
        MsgConnSend(s_auth.conn, sizeof(logout), &logout);
        MsgConnFlush(s_auth.conn);
    }
    ICloseConnection();
    IGcSetLoginIds(nullptr);
    // No transaction outlives its connection, so ids may start again.
    s_auth.nextTransId = 0;
    s_auth.territory = -1;
    memset(&s_auth.account, 0, sizeof(s_auth.account));
    IGcFriendReset();
}

void IGcAuthSetLinkProc(GcAuthLinkProc proc, void* param) {
    s_auth.linkProc = proc ? proc : IGcAuthOpenSocketLink;
    s_auth.linkParam = param;
}

void IGcAuthSetTimeouts(uint32_t connectMs, uint32_t replyMs) {
    s_auth.connectTimeoutMs = connectMs ? connectMs : GC_AUTH_CONNECT_TIMEOUT_MS;
    s_auth.replyTimeoutMs = replyMs ? replyMs : GC_AUTH_REPLY_TIMEOUT_MS;
}

// ---------------------------------------------------------------------------
// Public

void GcSetAuthServerAddr(const NetAddr* addr) {
    s_auth.serverHost[0] = 0;
    s_auth.serverAddrSet = addr != nullptr;
    if (addr)
        s_auth.serverAddr = *addr;
}

bool GcSetAuthServerHost(const char16_t host[]) {
    if (!host || !*host) {
        GcSetAuthServerAddr(nullptr);
        return true;
    }
    // A dotted address needs no lookup.
    NetAddr addr;
    if (AddrFromString(&addr, host, GC_AUTH_DEFAULT_PORT)) {
        GcSetAuthServerAddr(&addr);
        return true;
    }
    if (StrLen(host) >= ADDR_HOST_BYTES) {
        LogPrintA(2, "GcAuth: a server name of more than %u characters is refused", ADDR_HOST_BYTES - 1);
        return false;
    }
    StrCopy(s_auth.serverHost, host, ADDR_HOST_BYTES);
    s_auth.serverAddrSet = false;
    return true;
}

void GcGetAuthServerAddr(NetAddr* addr) {
    *addr = IServerAddr();
}

void GcGetAuthServerName(char16_t dst[], unsigned dstChars) {
    ASSERT(dst && dstChars);
    if (s_auth.serverHost[0]) {
        StrCopy(dst, s_auth.serverHost, dstChars);
        return;
    }
    const NetAddr addr = IServerAddr();
    AddrToString(&addr, dst, dstChars, ADDR_FORMAT_ADDRESS_PORT);
}

int GcCheckAuthConnection() {
    if (s_auth.greeted)
        return 0;
    IConnect();
    return s_auth.link || s_auth.lookingUp ? -1 : (int)GC_RESULT_NO_SERVER;
}

int GcGetServerStatus(int32_t* value) {
    if (value)
        *value = s_auth.territory;
    return s_auth.territory;
}

bool GcIsLoggedIn() {
    return s_auth.greeted && s_auth.account.loggedIn && s_auth.account.currentCharacter[0];
}
