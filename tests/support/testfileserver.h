// The fake file server: the file server's protocol (net/filecli/fcproto.h)
// on 127.0.0.1 at a port the system chose, over the program's own link
// (msglink.h) in its server role, keyed by the test server record
// (testmsgserver.h: TestMsgGetServerRecord; a client needs it as its
// server record setting, e.g. CTestMsgServerRecordScope or a file from
// TestFileWriteServerRecord).
//
// It serves files given as contents (stored by the archive's storing rule)
// or as stored bytes, and a program image; the manifest is built from them
// whenever a client asks. A listening thread accepts connections and serves
// each on a thread of its own, so a stalled connection never blocks the
// next. Every call of the test is safe from any thread.
//
// Faults are scripted per object (kind, file id, stream) and fire on that
// many of the object's next sends (times), then the object is served
// normally again:
//   drop     after N bytes of the object's data the server ends its stream
//            (in order: the client reads those N bytes, then the end)
//   reset    the same, but the connection is reset (in-flight bytes lost)
//   stall    after N bytes of the object's data the server sends nothing
//            until the gate opens (the connection is then served on)
//   drip     after N bytes of the object's data the server sends one byte
//            at a time, each when the test's drip allows it
//   overrun  the server sends N bytes more than BEGIN announced, before END
//   corrupt  the byte at offset N of the object's data goes out flipped
//   sequence the BEGIN packet carries a wrong sequence number
// A stall's gate belongs to the test and must outlive the server; the
// destructor ends every wait of the server without opening it.
#pragma once

#include "base/os/exe/exeaddr.h"
#include "net/filecli/fcproto.h"
#include "tests/support/testnet.h"
#include "tests/support/testrsa.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

struct TestFileObject {
    uint32_t kind = FC_KIND_FILE;
    uint32_t fileId = 0;
    uint8_t stream = 0;
    bool operator<(const TestFileObject& other) const {
        return std::tie(kind, fileId, stream) < std::tie(other.kind, other.fileId, other.stream);
    }
};
inline TestFileObject TestFileId(uint32_t fileId, uint8_t stream = 0) {
    return {FC_KIND_FILE, fileId, stream};
}
inline TestFileObject TestFileManifest() {
    return {FC_KIND_MANIFEST, 0, 0};
}
inline TestFileObject TestFileProgram() {
    return {FC_KIND_PROGRAM, 0, 0};
}

enum TestFileFaultKind : uint32_t {
    TEST_FILE_FAULT_DROP,
    TEST_FILE_FAULT_RESET,
    TEST_FILE_FAULT_STALL,
    TEST_FILE_FAULT_OVERRUN,
    TEST_FILE_FAULT_CORRUPT,
    TEST_FILE_FAULT_SEQUENCE,
    TEST_FILE_FAULT_DRIP,
};

// The pace of a drip: the test allows bytes, the server sends them one at a
// time. It belongs to the test and must outlive the server.
class CTestFileDrip {
public:
    void Allow(unsigned bytes);
    // Bytes sent so far; WaitSent waits until at least count went out (false
    // when they did not within seconds).
    unsigned Sent();
    bool WaitSent(unsigned count, int seconds = 10);
    // The server's side: waits (up to a second) for a byte it may send.
    bool TakeOne();
    void MarkSent();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    unsigned m_allowed = 0;
    unsigned m_taken = 0;
    unsigned m_sent = 0;
};

struct TestFileFault {
    TestFileFaultKind kind;
    // drop, reset, stall: after this many data bytes; corrupt: this byte;
    // overrun: this many bytes more (at least 1, at most FC_DATA_MAX)
    uint32_t offset = 0;
    unsigned times = 1;            // on this many sends of the object
    CTestNetGate* gate = nullptr;  // stall: opened by the test
    CTestFileDrip* drip = nullptr; // drip: paced by the test
};

class CTestFileServer {
public:
    // Starts listening and accepting at once.
    CTestFileServer();
    ~CTestFileServer();
    CTestFileServer(const CTestFileServer&) = delete;
    CTestFileServer& operator=(const CTestFileServer&) = delete;

    NetAddr Addr() const;
    uint16_t Port() const;
    // "127.0.0.1:<port>", as the program's file-server setting takes it.
    std::string HostText() const;

    // Adds or replaces a file. Contents are stored by the archive's rule;
    // stored bytes are served as given (extraBytes 0 or the trailer's 8, not
    // checked, so a test can offer a broken one).
    void SetFile(uint32_t fileId, uint8_t stream, const std::string& content,
                 uint8_t flags = FC_ENTRY_REQUIRED);
    void SetStored(uint32_t fileId, uint8_t stream, const std::string& stored, uint32_t extraBytes,
                   uint8_t flags = FC_ENTRY_REQUIRED);
    void RemoveFile(uint32_t fileId, uint8_t stream = 0);
    // Serves these bytes instead of the file's stored form while the manifest
    // still describes the stored form (a server whose copy went bad).
    void SetServedBytes(uint32_t fileId, uint8_t stream, const std::string& bytes);
    // The stored form and manifest entry of a file; empty / false when absent.
    std::string GetStored(uint32_t fileId, uint8_t stream = 0);
    bool GetEntry(uint32_t fileId, uint8_t stream, FcManifestEntry* entry);
    // The program image offered (empty: none).
    void SetProgram(const std::string& image);
    // The signed manifest of the current files, as it is served.
    std::string ManifestBytes();
    // The manifest and the image are signed with the test release key
    // (TestRsaGetReleaseKey), which clients trust while a server lives;
    // another key here (null: none, an unsigned manifest) makes what a
    // client must refuse. The program signature may be given as it is sent.
    void SetSigningKey(const TestRsaKeyPair* key);
    void SetProgramSignature(const std::string& signature);
    // Serves these bytes as the manifest instead (empty: back to the built one).
    void SetManifestOverride(const std::string& bytes);
    // A HELLO_REPLY status other than FC_STATUS_OK.
    void SetHelloStatus(uint32_t status);

    void AddFault(const TestFileObject& object, const TestFileFault& fault);
    void ClearFaults();

    // GETs received for an object, over every connection.
    unsigned GetCount(const TestFileObject& object);
    unsigned GetCount(uint32_t fileId, uint8_t stream = 0) { return GetCount(TestFileId(fileId, stream)); }
    // Every GET of a file (kind FC_KIND_FILE) together.
    unsigned FileGetCount();
    void ResetCounts();
    // Connections accepted / whose key agreement and HELLO completed.
    unsigned Connections();
    unsigned Hellos();
    // Connections the server closed for a protocol error of the client.
    unsigned ProtocolErrors();
    // Bytes of object data sent, over every connection.
    uint64_t DataBytesSent();
    // The owner's bytes the server sent on its index-th connection (from 0)
    // once that connection has ended, in order: what any client asking the
    // same receives, so what an attacker who asks as a client knows of
    // another's stream. Empty for a connection not ended yet.
    std::string SentPlain(unsigned index);

private:
    struct CFile {
        std::string stored;
        FcManifestEntry entry;
        std::string served; // replaces stored on the wire when hasServed
        bool hasServed = false;
    };
    struct CFaultState {
        TestFileFault fault;
        unsigned left;
    };
    class CConn;
    friend class CConn;

    void AcceptLoop();
    void Serve(std::unique_ptr<CTestNetPeer> peer, unsigned index);
    // The bytes to serve for an object (counting the GET); false when absent.
    bool TakeObject(const TestFileObject& object, std::string* bytes);
    // The faults that fire on this send of the object.
    std::vector<TestFileFault> TakeFaults(const TestFileObject& object);
    std::string BuildManifest();
    bool IsStopping();

    CTestNetListener m_listener;
    std::mutex m_lock;
    std::map<std::pair<uint32_t, uint8_t>, CFile> m_files;
    std::string m_program;
    std::string m_manifestOverride;
    const TestRsaKeyPair* m_signingKey = &TestRsaGetReleaseKey();
    CryptRsaKey m_previousKey; // the clients' setting before this server
    bool m_hasProgramSignature = false;
    std::string m_programSignature;
    // The last manifest signed, and what it was made of: signing is slow.
    std::string m_signedFrom;
    std::string m_signed;
    uint32_t m_helloStatus = FC_STATUS_OK;
    std::multimap<TestFileObject, CFaultState> m_faults;
    std::map<TestFileObject, unsigned> m_gets;
    unsigned m_connections = 0;
    unsigned m_hellos = 0;
    unsigned m_protocolErrors = 0;
    uint64_t m_dataBytes = 0;
    std::map<unsigned, std::string> m_sentPlain;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

// Someone on the path between a client and a file server who holds no key:
// a relay that passes every byte on and, in the server's records, XORs
// chosen ciphertext bytes. Under a stream cipher that flips the same plain
// bits, so where the attacker knows the plain text (it asked the server the
// same as a client: CTestFileServer::SentPlain) it makes it read as it
// wants. It reads only what is in the clear: each record's length word,
// which tells where the enciphered bytes of the owner's stream are (the
// first record, the key confirmation, is not the owner's).
class CTestFileProxy {
public:
    // Relays each connection it accepts to 127.0.0.1:upstreamPort.
    explicit CTestFileProxy(uint16_t upstreamPort);
    ~CTestFileProxy();
    CTestFileProxy(const CTestFileProxy&) = delete;
    CTestFileProxy& operator=(const CTestFileProxy&) = delete;

    // "127.0.0.1:<port>", as the program's file-server setting takes it.
    std::string HostText() const;
    // On connections accepted from now on: the owner's bytes the server
    // sends from offset on, which the attacker knows to be known, are to
    // read wanted (as long as known).
    void AddEdit(uint64_t offset, const std::string& known, const std::string& wanted);
    unsigned Connections();
    // Ciphertext bytes changed, over every connection.
    uint64_t FlippedBytes();

private:
    struct CEdit {
        uint64_t offset;
        std::string delta; // known XOR wanted
    };
    class CRelay;

    void AcceptLoop();
    void Relay(int clientFd);
    bool IsStopping();

    uint16_t m_upstreamPort;
    CTestNetListener m_listener;
    std::mutex m_lock;
    std::vector<CEdit> m_edits;
    unsigned m_connections = 0;
    uint64_t m_flipped = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

// Writes the test server record in its file form (MsgServerRecordEncode);
// false when the file cannot be written.
bool TestFileWriteServerRecord(const std::string& path);
// Writes the public half of the test release key the server signs with, as
// the program's -releasekey file (CryptRsaPublicKeyEncode).
bool TestFileWriteReleaseKey(const std::string& path);
