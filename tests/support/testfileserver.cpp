#include "tests/support/testfileserver.h"

#include "base/os/core/err.h"
#include "base/rtl/exe/exearchive.h"
#include "net/filecli/filecli.h"
#include "net/msg/msglink.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The largest batch of packets written at once.
constexpr size_t FLUSH_BYTES = 256 * 1024;
// Waits for the client, in seconds: generous for a loaded machine, and cut
// short by the listener's stop.
constexpr int WAIT_SECONDS = 60;

} // namespace

// One connection: the transport under the server's link, and the packets.
class CTestFileServer::CConn : public IMsgTransport {
public:
    CConn(CTestFileServer& server, CTestNetPeer& peer) : m_server(server), m_peer(peer) {
        MsgLinkOpenServer(&m_link, this, "FileServer", TestMsgGetServerRecord(), TestMsgGetServerPrivate());
        FcReaderInit(&m_reader, FC_SIDE_CLIENT);
        FcWriterInit(&m_writer);
    }
    ~CConn() override { MsgLinkRelease(&m_link); }

    void Run();
    // The owner's bytes written to the link so far.
    std::string TakeSent() { return std::move(m_sent); }

    bool Write(const uint8_t data[], uint32_t bytes) override {
        return m_peer.Send(std::string(reinterpret_cast<const char*>(data), bytes), WAIT_SECONDS);
    }
    uint32_t Read(uint8_t data[], uint32_t bytes) override {
        if (m_head == m_in.size()) {
            m_in = m_peer.ReadAvailable();
            m_head = 0;
        }
        const uint32_t out = (uint32_t)std::min<size_t>(bytes, m_in.size() - m_head);
        memcpy(data, m_in.data() + m_head, out);
        m_head += out;
        return out;
    }
    bool IsClosed() override { return m_head == m_in.size() && (m_peer.Ended() || m_peer.WasReset()); }

private:
    struct CPacket {
        uint16_t type;
        std::string payload;
    };

    static bool OnBytes(void* param, const uint8_t data[], uint32_t bytes);
    // Waits for the client's next bytes; false when none will come.
    bool WaitForInput();
    bool Handle(const CPacket& packet);
    bool HandleHello(const CPacket& packet);
    bool HandleGet(const CPacket& packet);
    bool SendObject(const FcObject& object, std::string bytes);
    void AddPacket(uint16_t type, const void* payload, uint32_t bytes);
    bool Flush();
    // Ends this side's stream in order and waits for the client's end.
    void EndInOrder();

    CTestFileServer& m_server;
    CTestNetPeer& m_peer;
    MsgLink m_link;
    FcReader m_reader;
    FcWriter m_writer;
    std::string m_in;
    size_t m_head = 0;
    std::vector<CPacket> m_packets;
    bool m_readFailed = false;
    bool m_hello = false;
    bool m_ended = false; // this side ended the connection
    TArray<uint8_t> m_out;
    std::string m_sent; // the owner's bytes written to the link
};

bool CTestFileServer::CConn::OnBytes(void* param, const uint8_t data[], uint32_t bytes) {
    CConn* const conn = static_cast<CConn*>(param);
    while (bytes) {
        uint32_t used = 0;
        FcPacket packet;
        const FcReadStatus status = FcReaderFeed(&conn->m_reader, data, bytes, &used, &packet);
        data += used;
        bytes -= used;
        if (status == FC_READ_ERROR) {
            conn->m_readFailed = true;
            return false;
        }
        if (status == FC_READ_PACKET)
            conn->m_packets.push_back(
                {packet.type, std::string(reinterpret_cast<const char*>(packet.payload), packet.bytes)});
    }
    return true;
}

bool CTestFileServer::CConn::WaitForInput() {
    if (m_head < m_in.size())
        return true;
    const std::string first = m_peer.Read(1, 1);
    if (first.empty())
        return false;
    m_in = first + m_peer.ReadAvailable();
    m_head = 0;
    return true;
}

void CTestFileServer::CConn::Run() {
    while (!m_ended && !m_server.IsStopping()) {
        if (!WaitForInput()) {
            if (m_peer.Ended() || m_peer.WasReset())
                break;
            continue; // nothing within a second: look at the stop again
        }
        const bool open = MsgLinkUpdate(&m_link, OnBytes, this);
        std::vector<CPacket> packets;
        packets.swap(m_packets);
        for (const CPacket& packet : packets) {
            if (!Handle(packet) || m_ended)
                break;
        }
        if (!m_ended && !Flush())
            break;
        if (m_readFailed && !m_ended) {
            {
                std::lock_guard<std::mutex> guard(m_server.m_lock);
                ++m_server.m_protocolErrors;
            }
            EndInOrder();
        }
        if (!open)
            break;
    }
}

bool CTestFileServer::CConn::Handle(const CPacket& packet) {
    if (!m_hello)
        return HandleHello(packet);
    if (packet.type == FC_MSG_GET)
        return HandleGet(packet);
    // A second HELLO: the client broke the order.
    m_readFailed = true;
    return false;
}

bool CTestFileServer::CConn::HandleHello(const CPacket& packet) {
    const FcPacket view = {0, packet.type, (uint32_t)packet.payload.size(),
                           reinterpret_cast<const uint8_t*>(packet.payload.data())};
    FcHello hello;
    if (FcHelloDecode(view, &hello) != FC_ERROR_NONE) {
        m_readFailed = true;
        return false;
    }
    m_hello = true;
    FcHelloReply reply = {FC_PROTOCOL_VERSION, FC_STATUS_OK};
    {
        std::lock_guard<std::mutex> guard(m_server.m_lock);
        ++m_server.m_hellos;
        reply.status = m_server.m_helloStatus;
    }
    if (hello.version != FC_PROTOCOL_VERSION)
        reply.status = FC_STATUS_VERSION;
    uint8_t payload[FC_HELLO_REPLY_BYTES];
    FcHelloReplyEncode(reply, payload);
    AddPacket(FC_MSG_HELLO_REPLY, payload, sizeof(payload));
    if (reply.status == FC_STATUS_OK)
        return true;
    Flush();
    EndInOrder();
    return false;
}

bool CTestFileServer::CConn::HandleGet(const CPacket& packet) {
    const FcPacket view = {0, packet.type, (uint32_t)packet.payload.size(),
                           reinterpret_cast<const uint8_t*>(packet.payload.data())};
    FcObject object;
    if (FcObjectDecode(view, &object) != FC_ERROR_NONE) {
        m_readFailed = true;
        return false;
    }
    std::string bytes;
    if (!m_server.TakeObject({object.kind, object.fileId, object.stream}, &bytes)) {
        uint8_t payload[FC_OBJECT_BYTES];
        FcObjectEncode(object, payload);
        AddPacket(FC_MSG_MISSING, payload, sizeof(payload));
        return true;
    }
    return SendObject(object, std::move(bytes));
}

bool CTestFileServer::CConn::SendObject(const FcObject& object, std::string bytes) {
    const std::vector<TestFileFault> faults =
        m_server.TakeFaults({object.kind, object.fileId, object.stream});
    uint32_t stopAt = UINT32_MAX; // a drop or reset
    TestFileFaultKind stopKind = TEST_FILE_FAULT_DROP;
    uint32_t stallAt = UINT32_MAX;
    CTestNetGate* gate = nullptr;
    uint32_t dripAt = UINT32_MAX;
    CTestFileDrip* drip = nullptr;
    uint32_t overrun = 0;
    bool badSequence = false;
    for (const TestFileFault& fault : faults) {
        switch (fault.kind) {
        case TEST_FILE_FAULT_DROP:
        case TEST_FILE_FAULT_RESET:
            stopAt = std::min<uint32_t>(fault.offset, (uint32_t)bytes.size());
            stopKind = fault.kind;
            break;
        case TEST_FILE_FAULT_STALL:
            stallAt = std::min<uint32_t>(fault.offset, (uint32_t)bytes.size());
            gate = fault.gate;
            break;
        case TEST_FILE_FAULT_OVERRUN:
            overrun = std::max<uint32_t>(fault.offset, 1);
            break;
        case TEST_FILE_FAULT_CORRUPT:
            if (fault.offset < bytes.size())
                bytes[fault.offset] = (char)(bytes[fault.offset] ^ 0x5A);
            break;
        case TEST_FILE_FAULT_SEQUENCE:
            badSequence = true;
            break;
        case TEST_FILE_FAULT_DRIP:
            dripAt = std::min<uint32_t>(fault.offset, (uint32_t)bytes.size());
            drip = fault.drip;
            break;
        }
    }

    FcBegin begin = {object, (uint32_t)bytes.size()};
    uint8_t payload[FC_BEGIN_BYTES];
    FcBeginEncode(begin, payload);
    if (badSequence) {
        // Out of the count: the client must refuse it and whatever follows.
        ++m_writer.m_nextSequence;
        AddPacket(FC_MSG_BEGIN, payload, sizeof(payload));
        Flush();
        EndInOrder();
        return false;
    }
    AddPacket(FC_MSG_BEGIN, payload, sizeof(payload));

    uint32_t offset = 0;
    const uint32_t size = (uint32_t)bytes.size();
    for (;;) {
        if (offset == stopAt) {
            Flush();
            if (stopKind == TEST_FILE_FAULT_RESET) {
                m_peer.Reset();
                m_ended = true;
            } else {
                EndInOrder();
            }
            return false;
        }
        if (offset == stallAt && gate) {
            if (!Flush())
                return false;
            while (!gate->Wait(1)) {
                if (m_server.IsStopping())
                    return false;
            }
            gate = nullptr;
        }
        if (offset == size)
            break;
        if (drip && offset >= dripAt) {
            if (!Flush())
                return false;
            while (!drip->TakeOne()) {
                if (m_server.IsStopping())
                    return false;
            }
            AddPacket(FC_MSG_DATA, bytes.data() + offset, 1);
            ++offset;
            {
                std::lock_guard<std::mutex> guard(m_server.m_lock);
                ++m_server.m_dataBytes;
            }
            if (!Flush())
                return false;
            drip->MarkSent();
            continue;
        }
        uint32_t chunk = std::min(FC_DATA_MAX, size - offset);
        for (const uint32_t at : {stopAt, stallAt, dripAt}) {
            if (at > offset && at < offset + chunk)
                chunk = at - offset;
        }
        AddPacket(FC_MSG_DATA, bytes.data() + offset, chunk);
        offset += chunk;
        {
            std::lock_guard<std::mutex> guard(m_server.m_lock);
            m_server.m_dataBytes += chunk;
        }
        if (m_out.Count() >= FLUSH_BYTES && !Flush())
            return false;
    }
    if (overrun) {
        const std::string extra(std::min(overrun, FC_DATA_MAX), 'x');
        AddPacket(FC_MSG_DATA, extra.data(), (uint32_t)extra.size());
    }
    AddPacket(FC_MSG_END, nullptr, 0);
    return true;
}

void CTestFileServer::CConn::AddPacket(uint16_t type, const void* payload, uint32_t bytes) {
    FcWriterAdd(&m_writer, type, payload, bytes, &m_out);
}

bool CTestFileServer::CConn::Flush() {
    if (m_out.Count()) {
        MsgLinkWrite(&m_link, m_out.Data(), m_out.Count());
        m_sent.append(reinterpret_cast<const char*>(m_out.Data()), m_out.Count());
    }
    m_out.Clear();
    return MsgLinkGetState(&m_link) != MSG_LINK_STATE_CLOSED;
}

void CTestFileServer::CConn::EndInOrder() {
    m_ended = true;
    m_peer.ShutdownSend();
    m_peer.WaitForEnd(nullptr, WAIT_SECONDS);
}

// ---------------------------------------------------------------------------

CTestFileServer::CTestFileServer() {
    // Servers may nest: each puts back the setting it found.
    m_previousKey = FileCliGetReleaseKey();
    const CryptRsaKey trusted = TestRsaGetReleaseKey().Public();
    FileCliSetReleaseKey(&trusted);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CTestFileServer::~CTestFileServer() {
    FileCliSetReleaseKey(&m_previousKey);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_listener.Stop();
    m_acceptThread.join();
    // The accepting thread has ended: nothing adds to the list any more.
    for (std::thread& thread : m_threads)
        thread.join();
}

bool CTestFileServer::IsStopping() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stopping;
}

void CTestFileServer::AcceptLoop() {
    while (!IsStopping()) {
        std::unique_ptr<CTestNetPeer> peer = m_listener.Accept(1);
        if (!peer)
            continue;
        std::lock_guard<std::mutex> guard(m_lock);
        const unsigned index = m_connections++;
        m_threads.emplace_back(
            [this, raw = peer.release(), index] { Serve(std::unique_ptr<CTestNetPeer>(raw), index); });
    }
}

void CTestFileServer::Serve(std::unique_ptr<CTestNetPeer> peer, unsigned index) {
    CConn conn(*this, *peer);
    conn.Run();
    std::lock_guard<std::mutex> guard(m_lock);
    m_sentPlain[index] = conn.TakeSent();
}

std::string CTestFileServer::SentPlain(unsigned index) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_sentPlain.find(index);
    return found == m_sentPlain.end() ? std::string() : found->second;
}

NetAddr CTestFileServer::Addr() const {
    return m_listener.Addr();
}

uint16_t CTestFileServer::Port() const {
    return m_listener.Port();
}

std::string CTestFileServer::HostText() const {
    return "127.0.0.1:" + std::to_string(Port());
}

void CTestFileServer::SetFile(uint32_t fileId, uint8_t stream, const std::string& content, uint8_t flags) {
    std::string stored(content.size(), '\0');
    uint32_t extraBytes = 0;
    const uint32_t bytes =
        ExeArchiveStoreContent(stored.data(), content.data(), (uint32_t)content.size(), &extraBytes);
    stored.resize(bytes);
    SetStored(fileId, stream, stored, extraBytes, flags);
}

void CTestFileServer::SetStored(uint32_t fileId, uint8_t stream, const std::string& stored,
                                uint32_t extraBytes, uint8_t flags) {
    CFile file;
    file.stored = stored;
    FcManifestEntryMake(fileId, stream, flags, stored.data(), (uint32_t)stored.size(), extraBytes,
                        &file.entry);
    std::lock_guard<std::mutex> guard(m_lock);
    m_files[{fileId, stream}] = std::move(file);
}

void CTestFileServer::RemoveFile(uint32_t fileId, uint8_t stream) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_files.erase({fileId, stream});
}

void CTestFileServer::SetServedBytes(uint32_t fileId, uint8_t stream, const std::string& bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_files.find({fileId, stream});
    if (found == m_files.end())
        return;
    found->second.served = bytes;
    found->second.hasServed = true;
}

std::string CTestFileServer::GetStored(uint32_t fileId, uint8_t stream) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_files.find({fileId, stream});
    return found == m_files.end() ? std::string() : found->second.stored;
}

bool CTestFileServer::GetEntry(uint32_t fileId, uint8_t stream, FcManifestEntry* entry) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_files.find({fileId, stream});
    if (found == m_files.end())
        return false;
    *entry = found->second.entry;
    return true;
}

void CTestFileServer::SetProgram(const std::string& image) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_program = image;
}

std::string CTestFileServer::BuildManifest() {
    FcManifest manifest;
    manifest.programBytes = (uint32_t)m_program.size();
    if (!m_program.empty())
        CryptHash(CRYPT_ALGORITHM_SHA256, manifest.programSha256, m_program.size(), m_program.data());
    for (const auto& [key, file] : m_files)
        manifest.entries.Add(file.entry);
    TArray<uint8_t> bytes;
    // The map is in (file id, stream) order already; a test's broken stored
    // form (extra bytes not 0 or 8) makes no manifest at all.
    if (!FcManifestEncode(manifest, &bytes))
        return std::string();
    std::string from(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
    from += m_hasProgramSignature ? "given:" + m_programSignature : std::string();
    from +=
        m_signingKey ? std::string(m_signingKey->modulus.begin(), m_signingKey->modulus.end()) : "unsigned";
    if (from == m_signedFrom)
        return m_signed;
    std::vector<uint8_t> programSignature;
    if (m_hasProgramSignature)
        programSignature.assign(m_programSignature.begin(), m_programSignature.end());
    else if (m_signingKey && !m_program.empty())
        programSignature = TestRsaSign(*m_signingKey, m_program.data(), m_program.size());
    m_signedFrom = from;
    // Signed as the release tool signs; unsigned, with empty signatures.
    if (m_signingKey) {
        m_signed = RelSignManifest(*m_signingKey,
                                   std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count()),
                                   programSignature);
        ASSERT(!m_signed.empty());
        return m_signed;
    }
    FcSignedManifestAddProgramSignature(&bytes, programSignature.data(), (uint32_t)programSignature.size());
    FcSignedManifestAddSignature(&bytes, nullptr, 0);
    m_signed.assign(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
    return m_signed;
}

void CTestFileServer::SetSigningKey(const TestRsaKeyPair* key) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signingKey = key;
}

void CTestFileServer::SetProgramSignature(const std::string& signature) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hasProgramSignature = true;
    m_programSignature = signature;
}

std::string CTestFileServer::ManifestBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_manifestOverride.empty() ? BuildManifest() : m_manifestOverride;
}

void CTestFileServer::SetManifestOverride(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_manifestOverride = bytes;
}

void CTestFileServer::SetHelloStatus(uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_helloStatus = status;
}

void CTestFileServer::AddFault(const TestFileObject& object, const TestFileFault& fault) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.insert({object, {fault, fault.times}});
}

void CTestFileServer::ClearFaults() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.clear();
}

bool CTestFileServer::TakeObject(const TestFileObject& object, std::string* bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_gets[object];
    switch (object.kind) {
    case FC_KIND_MANIFEST:
        *bytes = m_manifestOverride.empty() ? BuildManifest() : m_manifestOverride;
        return true;
    case FC_KIND_PROGRAM:
        *bytes = m_program;
        return !m_program.empty();
    default: {
        const auto found = m_files.find({object.fileId, object.stream});
        if (found == m_files.end())
            return false;
        *bytes = found->second.hasServed ? found->second.served : found->second.stored;
        return true;
    }
    }
}

std::vector<TestFileFault> CTestFileServer::TakeFaults(const TestFileObject& object) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<TestFileFault> fired;
    const auto [first, last] = m_faults.equal_range(object);
    for (auto it = first; it != last; ++it) {
        if (!it->second.left)
            continue;
        --it->second.left;
        fired.push_back(it->second.fault);
    }
    return fired;
}

unsigned CTestFileServer::GetCount(const TestFileObject& object) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_gets.find(object);
    return found == m_gets.end() ? 0 : found->second;
}

unsigned CTestFileServer::FileGetCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    unsigned count = 0;
    for (const auto& [object, gets] : m_gets) {
        if (object.kind == FC_KIND_FILE)
            count += gets;
    }
    return count;
}

void CTestFileServer::ResetCounts() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_gets.clear();
    m_connections = 0;
    m_hellos = 0;
    m_protocolErrors = 0;
    m_dataBytes = 0;
    m_sentPlain.clear();
}

unsigned CTestFileServer::Connections() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections;
}

unsigned CTestFileServer::Hellos() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hellos;
}

unsigned CTestFileServer::ProtocolErrors() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_protocolErrors;
}

uint64_t CTestFileServer::DataBytesSent() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dataBytes;
}

bool TestFileWriteReleaseKey(const std::string& path) {
    TArray<uint8_t> bytes;
    CryptRsaPublicKeyEncode(TestRsaGetReleaseKey().Public(), &bytes);
    return TestWriteFile(path, std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count()));
}

bool TestFileWriteServerRecord(const std::string& path) {
    uint8_t bytes[MSG_SERVER_RECORD_FILE_BYTES];
    MsgServerRecordEncode(TestMsgGetServerRecord(), bytes);
    return TestWriteFile(path, std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes)));
}

void CTestFileDrip::Allow(unsigned bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_allowed += bytes;
    m_changed.notify_all();
}

unsigned CTestFileDrip::Sent() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
}

bool CTestFileDrip::WaitSent(unsigned count, int seconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(seconds), [&] { return m_sent >= count; });
}

bool CTestFileDrip::TakeOne() {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::seconds(1), [&] { return m_taken < m_allowed; }))
        return false;
    ++m_taken;
    return true;
}

void CTestFileDrip::MarkSent() {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_sent;
    m_changed.notify_all();
}

// ---------------------------------------------------------------------------
// The proxy

// The server's side of one relayed connection, record by record, as anyone
// on the path can follow it: u16 n in the clear, n enciphered bytes, the MAC.
class CTestFileProxy::CRelay {
public:
    explicit CRelay(std::vector<CEdit> edits) : m_edits(std::move(edits)) {}

    // Changes the bytes (the next ones from the server) in place; the
    // ciphertext bytes changed.
    uint64_t Edit(char* data, size_t bytes) {
        uint64_t flipped = 0;
        for (size_t k = 0; k < bytes; ++k) {
            const uint8_t byte = (uint8_t)data[k];
            if (m_headerHave < 2) {
                m_header[m_headerHave++] = byte;
                if (m_headerHave == 2)
                    m_left = (uint32_t)(m_header[0] | m_header[1] << 8) + MSG_LINK_MAC_BYTES;
                continue;
            }
            if (m_left > MSG_LINK_MAC_BYTES && m_record > 0) {
                uint8_t delta = 0;
                for (const CEdit& edit : m_edits)
                    if (m_plain >= edit.offset && m_plain - edit.offset < edit.delta.size())
                        delta = (uint8_t)edit.delta[m_plain - edit.offset];
                if (delta) {
                    data[k] = (char)(byte ^ delta);
                    ++flipped;
                }
                ++m_plain;
            }
            if (--m_left == 0) {
                m_headerHave = 0;
                ++m_record;
            }
        }
        return flipped;
    }

private:
    std::vector<CEdit> m_edits;
    uint8_t m_header[2] = {};
    unsigned m_headerHave = 0;
    uint32_t m_left = 0;   // bytes of the record still to come, its MAC included
    uint64_t m_record = 0; // records so far; 0 is the confirmation
    uint64_t m_plain = 0;  // the owner's bytes so far
};

CTestFileProxy::CTestFileProxy(uint16_t upstreamPort) : m_upstreamPort(upstreamPort) {
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CTestFileProxy::~CTestFileProxy() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_listener.Stop();
    m_acceptThread.join();
    for (std::thread& thread : m_threads)
        thread.join();
}

std::string CTestFileProxy::HostText() const {
    return "127.0.0.1:" + std::to_string(m_listener.Port());
}

void CTestFileProxy::AddEdit(uint64_t offset, const std::string& known, const std::string& wanted) {
    ASSERT(known.size() == wanted.size());
    CEdit edit{offset, known};
    for (size_t i = 0; i < known.size(); ++i)
        edit.delta[i] = (char)(known[i] ^ wanted[i]);
    std::lock_guard<std::mutex> guard(m_lock);
    m_edits.push_back(std::move(edit));
}

unsigned CTestFileProxy::Connections() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections;
}

uint64_t CTestFileProxy::FlippedBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_flipped;
}

bool CTestFileProxy::IsStopping() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stopping;
}

void CTestFileProxy::AcceptLoop() {
    while (!IsStopping()) {
        std::unique_ptr<CTestNetPeer> peer = m_listener.Accept(1);
        if (!peer)
            continue;
        // The relay reads and writes the socket itself; the peer object
        // gives it up.
        const int fd = dup(peer->Fd());
        peer.reset();
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_connections;
        m_threads.emplace_back([this, fd] { Relay(fd); });
    }
}

namespace {

// Sends all bytes; false when the socket failed.
bool IProxySend(int fd, const char* data, size_t bytes) {
    while (bytes) {
        const ssize_t sent = send(fd, data, bytes, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        bytes -= (size_t)sent;
    }
    return true;
}

} // namespace

void CTestFileProxy::Relay(int clientFd) {
    std::vector<CEdit> edits;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        edits = m_edits;
    }
    CRelay relay(std::move(edits));
    const int serverFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_upstreamPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open[2] = {serverFd >= 0 && !connect(serverFd, (const sockaddr*)&addr, sizeof(addr)), true};
    // [0] reads the server and writes the client, [1] the other way.
    const int from[2] = {serverFd, clientFd};
    const int to[2] = {clientFd, serverFd};
    if (!open[0])
        open[1] = false;
    std::vector<char> buffer(65536);
    while ((open[0] || open[1]) && !IsStopping()) {
        pollfd fds[2] = {{from[0], (short)(open[0] ? POLLIN : 0), 0},
                         {from[1], (short)(open[1] ? POLLIN : 0), 0}};
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int side = 0; side < 2; ++side) {
            if (!open[side] || !fds[side].revents)
                continue;
            const ssize_t got = recv(from[side], buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                // An end or a reset goes on to the other side as an end.
                open[side] = false;
                shutdown(to[side], SHUT_WR);
                continue;
            }
            if (side == 0) {
                const uint64_t flipped = relay.Edit(buffer.data(), (size_t)got);
                std::lock_guard<std::mutex> guard(m_lock);
                m_flipped += flipped;
            }
            if (!IProxySend(to[side], buffer.data(), (size_t)got)) {
                open[0] = open[1] = false;
            }
        }
    }
    if (serverFd >= 0)
        close(serverFd);
    close(clientFd);
}
