// Inside the authentication client: the connection and the transactions.
//
// One connection to the authentication server at a time. A transaction is
// started on the owner's thread; when no connection is open one is made, and
// transactions wait until the server's greeting before their request goes
// out. Each transaction ends exactly once (IGcAuthFinish): with the reply
// that closes it, a cancel (code 1), the connection's loss (code 8), or its
// time limit running out (code 8). Ending posts its notice and deletes it.
//
// Reply handlers of the channel (IGcAuthDispatchReply) find the transaction
// by the id every reply carries and hand it the record; a reply whose
// transaction has already ended is dropped with a log line.
#pragma once

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"
#include "net/gamelib/gcseam.h"

#include <cstdint>

class CGcTransaction {
public:
    CGcTransaction(uint32_t kind, uint32_t netEvent) : m_kind(kind), m_netEvent(netEvent) {}
    virtual ~CGcTransaction() = default;
    CGcTransaction(const CGcTransaction&) = delete;
    CGcTransaction& operator=(const CGcTransaction&) = delete;

    // Sends the request (IGcAuthSend) once the connection is greeted; the
    // answer is GC_RESULT_OK, or the code the transaction ends with at once.
    virtual uint32_t Send() = 0;
    // A reply with this transaction's id. True when it ends the transaction,
    // with *code; false while more is to come.
    virtual bool OnReply(uint32_t msgId, const void* record, uint32_t* code) = 0;
    // Posts the end's notice; the default posts {code} as the net event.
    virtual void Complete(uint32_t code);
    // Whether the request needs the login to stand (all but the login itself).
    virtual bool NeedsLogin() const { return true; }

    uint32_t Kind() const { return m_kind; }
    uint32_t NetEvent() const { return m_netEvent; }
    uint32_t TransId() const { return m_transId; }
    bool IsSent() const { return m_sent; }

private:
    friend void IGcAuthStart(CGcTransaction* trans);
    friend void IGcAuthSendPending();
    friend void IGcAuthCheckTimeouts();
    const uint32_t m_kind;
    const uint32_t m_netEvent;
    uint32_t m_transId = 0;
    uint32_t m_startMs = 0;
    bool m_sent = false;
};

// The account as the login reply gave it, and what the client changed since.
struct GcAuthAccount {
    bool loggedIn;
    char16_t accountName[GC_ACCOUNT_NAME_CHARS];
    uint32_t accountId;
    uint64_t access;
    uint64_t features;
    uint64_t effectiveAccess;
    uint64_t effectiveFeatures;
    int32_t homeRegion;
    int32_t region;
    uint32_t paidRenamesUsed;
    uint8_t loginIds[GC_AUTH_LOGIN_IDS_BYTES];
    char16_t currentCharacter[GC_NAME_CHARS];
    uint32_t featureCount;
    GcAuthFeature featureList[GC_FEATURES_MAX];
    uint32_t characterCount;
    CharacterInfo characters[GC_CHARACTERS_MAX];
};

// Takes the transaction over and starts it (connecting when needed).
void IGcAuthStart(CGcTransaction* trans);
// Ends it: posts its notice with code, unlinks and deletes it.
void IGcAuthFinish(CGcTransaction* trans, uint32_t code);
CGcTransaction* IGcAuthFind(uint32_t transId);
// Sends a record over the greeted connection; false when there is none.
bool IGcAuthSend(uint32_t bytes, const void* record);
// The receive handler of every transaction reply (record: GcAuthHeader first).
bool IGcAuthDispatchReply(const void* message, void* param);
// The channel the client registers its receive entries in.
constexpr uint32_t GC_AUTH_PROTOCOL = MSG_PROTOCOL_AUTH;

GcAuthAccount* IGcAuthGetAccount();
// The greeting's nonce; false before it came.
bool IGcAuthGetNonce(uint8_t nonce[GC_AUTH_NONCE_BYTES]);
// Encrypts plaintext to the server's key with RSA-OAEP into out (room for
// GC_AUTH_CREDENTIALS_MAX bytes); false when the key cannot take it.
bool IGcAuthEncrypt(const uint8_t plain[], uint32_t plainBytes, uint8_t out[], uint32_t* outBytes);
// Appends a secret as u8 byte count and UTF-8 bytes to a credential buffer
// of capacity bytes at *used; false when it does not fit or is not valid text.
bool IGcAuthPackSecret(uint8_t buffer[], uint32_t capacity, uint32_t* used, const char16_t text[]);

// The link the program uses: a TCP socket.
CGcLink* IGcAuthOpenSocketLink(const NetAddr& addr, void* param);

// Cancels all, closes, forgets the account (GcLogout, and the end of tests).
void IGcAuthShutdown();
