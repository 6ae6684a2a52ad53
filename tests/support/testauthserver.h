// The fake authentication server: the program's authentication client talks
// to it through the client's link seam, over an in-memory pipe of the fake
// server kit (testmsgserver.h), keyed by the test server record. It speaks the
// protocol of net/gamelib/gcauthmsg.h: greets with a nonce, decrypts the
// credentials with the test key's private half, checks them against its
// accounts, answers with the character list and the account's data, answers
// map-server requests, and pushes whatever a test gives it.
//
// A test drives both sides with Pump: the client's GcUpdate and the server's
// reading, until no more bytes move. Nothing waits for time.
//
// Over TCP (TEST_AUTH_TCP) the client keeps its real socket link and the
// server listens on the loopback through the kit of testmsgnet.h; a test
// pumps both with PumpUntil, which waits for a condition, never for time.
#pragma once

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"
#include "tests/support/testmsgserver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EventHdr;

struct TestAuthAccount {
    std::u16string name;
    std::u16string password;
    uint32_t accountId = 4;
    uint64_t access = 0;
    uint64_t features = 0;
    int32_t homeRegion = 0;
    int32_t region = 0;
    std::u16string currentCharacter;
    std::vector<GcAuthFeature> featureList;
    std::vector<CharacterInfo> characters;
    uint32_t emailStatus = 0;
    uint32_t paidRenamesUsed = 0;
    uint8_t loginIds[GC_AUTH_LOGIN_IDS_BYTES] = {};
};

// A notice as the client's notice procedure got it.
struct TestGcNotice {
    uint32_t netEvent;
    uint32_t kind;
    uint32_t value;
    std::vector<uint8_t> data;

    template <class T>
    T As() const {
        T record{};
        if (data.size() == sizeof(T))
            memcpy(&record, data.data(), sizeof(T));
        return record;
    }
};

// Hands the notice to an EVENT_POSTED handler as the interactive context
// would after the program's notice procedure (game/net/cli) posted it: the
// posted record {net event, kind, value} and the payload.
using TestEventHandler = void (*)(const EventHdr& hdr, const void* data);
void TestDeliverNotice(const TestGcNotice& notice, TestEventHandler handler);

// The public and private halves of the test server's key (big-endian).
struct TestAuthKey {
    const uint8_t* modulus;
    uint32_t modulusBytes;
    const uint8_t* publicExponent;
    uint32_t publicExponentBytes;
    const uint8_t* privateExponent;
    uint32_t privateExponentBytes;
};
const TestAuthKey& TestAuthGetKey();
// Writes the key's public half as the program's -authkey file
// (CryptRsaPublicKeyEncode).
bool TestAuthWriteKeyFile(const std::string& path);

class CTestMsgNetServer;

enum TestAuthTransport {
    TEST_AUTH_PIPE,
    TEST_AUTH_TCP,
};

class CTestAuthServer {
public:
    // Installs itself as the client's link, its key as the client's key
    // setting, a notice recorder and a machine-id file in the temp folder;
    // the destructor logs the client out and takes all of it back.
    explicit CTestAuthServer(TestAuthTransport transport = TEST_AUTH_PIPE);
    ~CTestAuthServer();
    CTestAuthServer(const CTestAuthServer&) = delete;
    CTestAuthServer& operator=(const CTestAuthServer&) = delete;

    void AddAccount(const TestAuthAccount& account) { m_accounts.push_back(account); }
    // Adds an account (password "correct horse") holding one character of
    // that name, made the current one, and logs the client in to it: the
    // opening of the tests of the modules that talk to the server once
    // logged in. False when the login failed.
    bool LogIn(const char16_t* accountName, const char16_t* characterName);

    // Runs the client's updates and the server until nothing more moves.
    void Pump(uint32_t maxRounds = 200);
    // TCP: one round of both sides; PumpUntil repeats it until the condition
    // holds (false when it did not within seconds).
    void PumpOnce();
    bool PumpUntil(const std::function<bool()>& condition, int seconds = 10);

    // Script. Down: connects fail. Silent: connects open but the server never
    // greets. Hold: requests are recorded but not answered. DropOn: the
    // connection is reset when a request of that id arrives (0: never).
    bool down = false;
    bool silent = false;
    bool hold = false;
    uint32_t dropOnRequest = 0;
    // Set: every request is answered by REQUEST_FAILED with this code.
    std::optional<uint32_t> failCode;
    int32_t territory = 2;
    // The map server's answer.
    GcAuthMsgMapServerReply mapReply = {};

    // False: logins are recorded without decrypting the credentials (the
    // fuzz target's runs, where the private key's work would dominate).
    bool decrypt = true;
    // True: a login whose credentials the test key cannot read is the first
    // account's. The real program encrypts them to its built-in key, whose
    // private half no test holds; its logins are known by their credential
    // block alone (the standalone server, ks_testauthserverd).
    bool acceptUnreadable = false;

    // TCP: the port the server listens on.
    uint16_t Port() const;

    // Message bytes as they stand, enciphered by the server's stream.
    void PushRaw(const void* data, uint32_t bytes);
    // Sends a record (id first) to the connected client.
    void Push(const void* record, uint32_t bytes);
    template <class T>
    void Push(const T& record) {
        Push(&record, sizeof(T));
    }
    // Called with every request the server itself does not answer (the
    // account, friend, chat and store messages) unless it holds; it answers
    // with Push.
    std::function<void(const void* record)> onRequest;
    // The secrets of a request's credential block (encrypted as the login's
    // are), in order; empty when the block does not decrypt.
    std::vector<std::u16string> DecryptSecrets(uint32_t bytes, const uint8_t data[],
                                               bool* nonceMatched) const;

    // Resets the connection now, as a dropped network would.
    void Drop();

    // What the server saw.
    struct Login {
        std::u16string name;
        std::u16string password;
        bool nonceMatched;
        uint32_t credentialBytes;
        std::u16string characterName;
        uint8_t machineGuid[GC_GUID_BYTES];
    };
    std::vector<Login> logins;
    std::vector<GcAuthMsgMapServerTravel> mapRequests; // travel data zero for the plain request
    std::vector<uint32_t> requestIds;                  // every client message's id
    uint32_t connects = 0;
    uint32_t logouts = 0;
    // Every byte the client sent on the current connection, as written.
    const std::vector<uint8_t>& ClientBytes() const;

    // Every notice the client posted, oldest first.
    std::vector<TestGcNotice> notices;
    std::vector<TestGcNotice> NoticesOf(uint32_t netEvent) const;

    // Internals, public for the link and the handlers.
    struct Session;
    std::unique_ptr<Session> m_session;
    bool OnClientMessage(const void* message);

private:
    void OnLogin(const GcAuthMsgLogin& msg);
    void OnMapServer(const GcAuthMsgMapServerTravel& msg);
    void Send(const void* record, uint32_t bytes);

    void Greet();

    std::vector<TestAuthAccount> m_accounts;
    std::unique_ptr<CTestMsgNetServer> m_net;
    std::string m_guidPath;
};
