// The fake file server against a minimal client of the wire: the real
// socket, the link in its client role, the packet reader. It shows that the
// kit speaks the format and that each scripted fault shows on the wire as
// the client engine will meet it.
#include <gtest/gtest.h>

#include "net/filecli/fcproto.h"
#include "net/filecli/filecli.h"
#include "net/msg/msglink.h"
#include "net/msg/msgsocket.h"

#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/exe/exearchive.h"
#include "tests/support/testfileserver.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// One object as it came: BEGIN's size, the data, and how it ended.
struct CObject {
    // For a MISSING answer only this and the missing flag are filled; announced stays 0 and data
    // empty.
    FcObject object = {};
    // The limit the data is held to: DATA may not go past it, and END is accepted only when data
    // has exactly this size.
    uint32_t announced = 0;
    std::string data;
    bool ended = false;   // END came
    bool missing = false; // MISSING came
};

// A client with no thread of its own: bytes move only while Update runs, which the two waiting
// methods call in a loop. Connect comes first, then any number of Get or Send calls, then a wait.
// Answers collect in objects in the order they arrive, so a test finds an answer by the position
// of its request. The object is tied to one connection; a test that needs another one makes
// another client.
class CMiniClient {
public:
    // The reader is set up for the server's side, since what it parses here is what the server
    // sends.
    explicit CMiniClient(const NetAddr& addr) : m_socket(MsgSocketConnect(addr)) {
        FcReaderInit(&m_reader, FC_SIDE_SERVER);
        FcWriterInit(&m_writer);
    }
    // The link was opened on the socket's transport, so it is released before the socket is
    // destroyed. If Connect never reached the link there is nothing to release.
    ~CMiniClient() {
        if (m_opened)
            MsgLinkRelease(&m_link);
        MsgSocketDestroy(m_socket);
    }

    // Returns once the hello is written, without waiting for the answer. Requests can therefore
    // follow at once, and a server that refuses the hello still gives true here; the refusal shows
    // later in reply and in the closed link.
    bool Connect() {
        if (!TestWaitUntil([this] { return MsgSocketUpdate(m_socket) != MSG_SOCKET_STATE_CONNECTING; }, 30))
            return false;
        if (MsgSocketGetState(m_socket) != MSG_SOCKET_STATE_CONNECTED)
            return false;
        // The link needs a connected socket, so this comes only after the state check above;
        // m_opened then lets Update and the destructor touch m_link.
        MsgLinkOpenClient(&m_link, MsgSocketGetTransport(m_socket), "FileClient");
        m_opened = true;
        uint8_t hello[FC_HELLO_BYTES];
        FcHelloEncode({FC_PROTOCOL_VERSION, 1}, hello);
        Send(FC_MSG_HELLO, hello, sizeof(hello));
        return MsgLinkCanWrite(&m_link);
    }
    // The kind is sent as given, without a check, so a test can also ask for one the server does
    // not accept.
    void Get(uint32_t kind, uint32_t fileId, uint8_t stream = 0) {
        uint8_t payload[FC_OBJECT_BYTES];
        FcObjectEncode({kind, fileId, stream}, payload);
        Send(FC_MSG_GET, payload, sizeof(payload));
    }
    // Takes any type and payload, including a message a client has no business sending. The hello
    // and the GET requests go through here too, so one writer frames everything this client sends.
    void Send(uint16_t type, const void* payload, uint32_t bytes) {
        TArray<uint8_t> out;
        FcWriterAdd(&m_writer, type, payload, bytes, &out);
        MsgLinkWrite(&m_link, out.Data(), out.Count());
    }
    // Reads until count objects ended (or went missing), the link closed or
    // the reader failed.
    bool WaitForObjects(size_t count, int seconds = 30) {
        // The wait also stops on a close or a failure, so its own result does not mean success;
        // the second look at Finished decides that. With one object begun and then overrun,
        // m_failed ends the wait early, Finished is 0, and WaitForObjects(1) gives false without
        // using up its time.
        return TestWaitUntil(
                   [&] {
                       Update();
                       return Finished() >= count || Closed() || m_failed;
                   },
                   seconds) &&
               Finished() >= count;
    }
    // Reads until the link closes.
    bool WaitForClose(int seconds = 30) {
        // Data that arrives before the close is still handled, so what the server sent last can be
        // checked afterwards.
        return TestWaitUntil(
            [&] {
                Update();
                return Closed();
            },
            seconds);
    }
    void Update() {
        // The socket is driven first, then the link on top of it, which hands what it received to
        // OnBytes. A closed link is left alone, while the socket goes on being updated.
        MsgSocketUpdate(m_socket);
        if (m_opened && MsgLinkGetState(&m_link) != MSG_LINK_STATE_CLOSED)
            MsgLinkUpdate(&m_link, OnBytes, this);
    }
    bool Closed() const { return MsgLinkGetState(&m_link) == MSG_LINK_STATE_CLOSED; }
    // Counts over the whole connection, not since the last wait: after waiting for 2 objects, the
    // next one needs a count of 3. Each object adds one at most, as the flags are joined before
    // the sum.
    size_t Finished() const {
        size_t count = 0;
        for (const CObject& object : objects)
            count += object.ended || object.missing;
        return count;
    }

    bool helloReply = false;
    FcHelloReply reply = {};
    std::vector<CObject> objects;
    // The first failure only: the reader's own error when the framing is bad, FC_ERROR_RECORD when
    // Handle refuses a packet that was read well.
    FcError error = FC_ERROR_NONE;
    bool overrun = false; // more data than BEGIN announced

private:
    // The bytes come in pieces that need not match packets: one piece may hold several, or only
    // part of one. Each feed reports how much it used, and the loop goes on with the rest;
    // m_reader carries an unfinished packet over to the next call.
    static bool OnBytes(void* param, const uint8_t data[], uint32_t bytes) {
        CMiniClient* const client = static_cast<CMiniClient*>(param);
        while (bytes) {
            uint32_t used = 0;
            FcPacket packet;
            const FcReadStatus status = FcReaderFeed(&client->m_reader, data, bytes, &used, &packet);
            data += used;
            bytes -= used;
            // The packet is handled before the next feed, and Handle copies the payload it wants
            // to keep.
            if (status == FC_READ_PACKET && !client->Handle(packet))
                client->Fail(FC_ERROR_RECORD);
            if (status == FC_READ_ERROR)
                client->Fail(FcReaderGetError(&client->m_reader));
            // The first failure closes the link and drops the rest of the piece, so no later
            // packet can change the objects a test looks at.
            if (client->m_failed) {
                MsgLinkClose(&client->m_link);
                return false;
            }
        }
        return true;
    }
    void Fail(FcError why) {
        if (!m_failed)
            error = why;
        m_failed = true;
    }
    // False means the server broke the order or the sizes, and OnBytes turns that into a failure.
    // Objects do not interleave on a connection: DATA and END carry no use of an id here and apply
    // to the last object begun.
    bool Handle(const FcPacket& packet) {
        switch (packet.type) {
        case FC_MSG_HELLO_REPLY:
            helloReply = true;
            // Only the decoding is judged. A reply with a status other than OK is still a good
            // packet, and the test reads the status from reply.
            return FcHelloReplyDecode(packet, &reply) == FC_ERROR_NONE;
        case FC_MSG_BEGIN: {
            FcBegin begin;
            if (FcBeginDecode(packet, &begin) != FC_ERROR_NONE)
                return false;
            objects.push_back({begin.object, begin.bytes, {}, false, false});
            return true;
        }
        case FC_MSG_DATA:
            if (objects.empty() || objects.back().ended)
                return false;
            objects.back().data.append(reinterpret_cast<const char*>(packet.payload), packet.bytes);
            // Checked after the append, so the surplus stays in data for a look. Reaching the
            // announced size exactly is fine; one byte more is an overrun.
            if (objects.back().data.size() > objects.back().announced) {
                overrun = true;
                return false;
            }
            return true;
        case FC_MSG_END:
            // An END that comes early is refused as well: with 100 bytes announced and 99 received
            // the object never counts as ended.
            if (objects.empty() || objects.back().data.size() != objects.back().announced)
                return false;
            objects.back().ended = true;
            return true;
        case FC_MSG_MISSING: {
            CObject missing;
            // The object is added even if its id does not decode, but then with missing false, so
            // Finished does not count it and the packet is refused.
            missing.missing = FcObjectDecode(packet, &missing.object) == FC_ERROR_NONE;
            objects.push_back(missing);
            return missing.missing;
        }
        default:
            return false;
        }
    }

    MsgSocket* m_socket;
    MsgLink m_link;
    // Set once m_link has been opened; before that m_link holds nothing to update or release.
    bool m_opened = false;
    FcReader m_reader;
    FcWriter m_writer;
    bool m_failed = false;
};

class FcServerTest : public testing::Test {
protected:
    // Runs after the test body's locals, servers and clients included, are gone, but before
    // m_record is destroyed with the fixture.
    void TearDown() override { ExeTeardown(); }
    CTestMsgServerRecordScope m_record;
};

// The same size and seed give the same bytes each time. The first term alone would repeat every
// 256 bytes; the shifted index changes the pattern every 512, so a block served from the wrong
// place shows. With seed 1, byte 0 is 1 while byte 512 is 1 ^ 1 = 0.
std::string IContent(size_t bytes, uint32_t seed) {
    std::string content(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        content[i] = (char)((i * 131 + seed) ^ (i >> 9));
    return content;
}

} // namespace

// The whole exchange: hello, the manifest, files (stored as given, or made
// from contents by the archive's rule), a missing one and the program, each
// answered in the order asked; the manifest describes exactly what came.
TEST_F(FcServerTest, TheFakeServerServesTheManifestFilesAndTheProgram) {
    CTestFileServer server;
    // Three full lengths of FC_DATA_MAX and a partial one, so the object cannot pass as a single
    // full piece.
    const std::string big = IContent(3 * FC_DATA_MAX + 123, 1);
    server.SetFile(20, 0, big);
    // Equal bytes pack well, so this file is stored in another form than given; the size trailer
    // found in its entry below shows it.
    server.SetFile(20, 1, std::string(10000, 'a'), FC_ENTRY_LOADING);
    server.SetStored(21, 0, "stored as it is", 0);
    server.SetProgram("program image bytes");

    CMiniClient client(server.Addr());
    ASSERT_TRUE(client.Connect());
    // All six requests go out before any answer is read. The indexes used below follow from this
    // order: 0 is the manifest, 1 to 3 are the files that exist, 4 is the missing one and 5 the
    // program.
    client.Get(FC_KIND_MANIFEST, 0);
    client.Get(FC_KIND_FILE, 20, 0);
    client.Get(FC_KIND_FILE, 20, 1);
    client.Get(FC_KIND_FILE, 21, 0);
    client.Get(FC_KIND_FILE, 99, 0);
    client.Get(FC_KIND_PROGRAM, 0);
    ASSERT_TRUE(client.WaitForObjects(6));
    EXPECT_TRUE(client.helloReply);
    EXPECT_EQ(FC_STATUS_OK, client.reply.status);

    // The manifest comes signed by the test release key, the program image too.
    FcSignedManifest parts;
    ASSERT_EQ(FC_ERROR_NONE,
              FcSignedManifestSplit(reinterpret_cast<const uint8_t*>(client.objects[0].data.data()),
                                    (uint32_t)client.objects[0].data.size(), &parts));
    // The signature covers signedBytes, while the decoding below is given manifestBytes; the two
    // counts are not interchangeable.
    EXPECT_TRUE(FileCliCheckSignature(parts.manifest, parts.signedBytes, parts.signature,
                                      parts.signatureBytes, "manifest"));
    const std::string& image = client.objects[5].data;
    // The program's signature travels with the manifest, not with the image, so both objects are
    // needed for this check.
    EXPECT_TRUE(FileCliCheckSignature(image.data(), (uint32_t)image.size(), parts.programSignature,
                                      parts.programSignatureBytes, "program image"));
    FcManifest manifest;
    ASSERT_EQ(FC_ERROR_NONE, FcManifestDecode(parts.manifest, parts.manifestBytes, &manifest));
    // One entry for each file set above. The missing file has none, and the program is described
    // by fields of the manifest itself.
    ASSERT_EQ(3u, manifest.entries.Count());
    EXPECT_EQ(FC_ENTRY_LOADING, FcManifestFind(manifest, 20, 1)->flags);
    EXPECT_EQ(EXE_ARCHIVE_SIZE_TRAILER_BYTES, FcManifestFind(manifest, 20, 1)->extraBytes);
    for (size_t i = 1; i <= 3; ++i) {
        const CObject& got = client.objects[i];
        SCOPED_TRACE(got.object.fileId);
        ASSERT_TRUE(got.ended);
        const FcManifestEntry* const entry = FcManifestFind(manifest, got.object.fileId, got.object.stream);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(FC_CHECK_OK, FcCheckStored(*entry, got.data.data(), (uint32_t)got.data.size()));
        // The entry proves that the manifest fits the bytes; this proves that they are the
        // server's bytes. The comparison is with the stored form, since file 20 stream 1 does not
        // travel as the text it was made from.
        EXPECT_EQ(server.GetStored(got.object.fileId, got.object.stream), got.data);
    }
    EXPECT_EQ("stored as it is", client.objects[3].data);
    EXPECT_TRUE(client.objects[4].missing);
    EXPECT_EQ(99u, client.objects[4].object.fileId);
    EXPECT_EQ("program image bytes", client.objects[5].data);
    EXPECT_EQ(strlen("program image bytes"), manifest.programBytes);
    EXPECT_TRUE(
        FcSha256Matches(client.objects[5].data.data(), manifest.programBytes, manifest.programSha256));

    EXPECT_EQ(1u, server.GetCount(TestFileManifest()));
    EXPECT_EQ(1u, server.GetCount(20, 1));
    EXPECT_EQ(1u, server.GetCount(99));
    // Three files served and the missing one: a request counts even when there is nothing to
    // serve. The manifest and the program are not among the four.
    EXPECT_EQ(4u, server.FileGetCount());
    EXPECT_EQ(1u, server.Hellos());
    EXPECT_EQ(0u, server.ProtocolErrors());
}

// A replaced file is served in its new form, with a new entry, on the next
// connection; a removed one goes missing.
TEST_F(FcServerTest, AReplacedFileIsServedAnewAndARemovedOneGoesMissing) {
    CTestFileServer server;
    server.SetFile(5, 0, "first version");
    FcManifestEntry before;
    // Taken before the replacement, so the two checksums can be compared.
    ASSERT_TRUE(server.GetEntry(5, 0, &before));
    server.SetFile(5, 0, "second version, longer");
    server.SetFile(6, 0, "to go");
    server.RemoveFile(6, 0);
    FcManifestEntry after;
    ASSERT_TRUE(server.GetEntry(5, 0, &after));
    EXPECT_NE(before.crc, after.crc);
    EXPECT_FALSE(server.GetEntry(6, 0, &after));

    CMiniClient client(server.Addr());
    ASSERT_TRUE(client.Connect());
    client.Get(FC_KIND_FILE, 5);
    client.Get(FC_KIND_FILE, 6);
    ASSERT_TRUE(client.WaitForObjects(2));
    // So short a text is stored just as given, which is why it can be compared directly here.
    EXPECT_EQ("second version, longer", client.objects[0].data);
    EXPECT_TRUE(client.objects[1].missing);
}

// Each fault shows on the wire as the client engine will meet it, fires the
// number of times it was given, and leaves the object served well after.
TEST_F(FcServerTest, ScriptedFaultsShowOnTheWireAndThenPass) {
    const std::string content = IContent(2 * FC_DATA_MAX + 500, 7);
    struct Case {
        const char* name;
        TestFileFaultKind kind;
        uint32_t offset;
    };
    // Each offset must lie inside the content. The corrupt case reads byte 70000 of 2 *
    // FC_DATA_MAX + 500 bytes, so FC_DATA_MAX has to be at least 34751. The first drop falls just
    // past one full FC_DATA_MAX.
    static const Case kCases[] = {
        {"drop", TEST_FILE_FAULT_DROP, FC_DATA_MAX + 3}, {"drop before any data", TEST_FILE_FAULT_DROP, 0},
        {"reset", TEST_FILE_FAULT_RESET, 1000},          {"corrupt", TEST_FILE_FAULT_CORRUPT, 70000},
        {"overrun", TEST_FILE_FAULT_OVERRUN, 17},        {"sequence", TEST_FILE_FAULT_SEQUENCE, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        // A new server for each case, so the faults and the request counts start from nothing.
        CTestFileServer server;
        // Stored as given, without the archive's rule, so an offset on the wire is the same offset
        // in content.
        server.SetStored(8, 3, content, 0);
        FcManifestEntry entry;
        ASSERT_TRUE(server.GetEntry(8, 3, &entry));
        // The 1 is how often the fault fires. The gate is null because only a stall waits for one.
        server.AddFault(TestFileId(8, 3), {c.kind, c.offset, 1, nullptr});
        {
            CMiniClient client(server.Addr());
            ASSERT_TRUE(client.Connect());
            client.Get(FC_KIND_FILE, 8, 3);
            switch (c.kind) {
            case TEST_FILE_FAULT_DROP:
                ASSERT_TRUE(client.WaitForClose());
                // BEGIN comes even when the drop is at offset 0; the object is then there with no
                // data.
                ASSERT_EQ(1u, client.objects.size());
                EXPECT_EQ(c.offset, client.objects[0].data.size());
                EXPECT_FALSE(client.objects[0].ended);
                EXPECT_EQ(content.substr(0, c.offset), client.objects[0].data);
                break;
            case TEST_FILE_FAULT_RESET:
                ASSERT_TRUE(client.WaitForClose());
                // A reset may throw away bytes that had arrived but were not yet read, BEGIN among
                // them. Only upper limits can be checked, unlike for the drop, where everything up
                // to the offset arrives.
                EXPECT_LE(client.objects.size(), 1u);
                if (!client.objects.empty()) {
                    EXPECT_FALSE(client.objects[0].ended);
                    EXPECT_LE(client.objects[0].data.size(), c.offset);
                }
                break;
            case TEST_FILE_FAULT_CORRUPT:
                // The object ends normally and has the right size; one changed byte is all that is
                // wrong, so only the checksum tells.
                ASSERT_TRUE(client.WaitForObjects(1));
                ASSERT_EQ(content.size(), client.objects[0].data.size());
                EXPECT_EQ((char)(content[c.offset] ^ 0x5A), client.objects[0].data[c.offset]);
                EXPECT_EQ(FC_CHECK_CRC,
                          FcCheckStored(entry, client.objects[0].data.data(), entry.storedBytes));
                break;
            case TEST_FILE_FAULT_OVERRUN:
                // The wait gives false because Handle refuses the surplus data before any END can
                // count.
                EXPECT_FALSE(client.WaitForObjects(1));
                EXPECT_TRUE(client.overrun);
                break;
            case TEST_FILE_FAULT_SEQUENCE:
                EXPECT_FALSE(client.WaitForObjects(1));
                EXPECT_EQ(FC_ERROR_SEQUENCE, client.error);
                // The reader refuses the packet itself, so Handle never sees a BEGIN and no object
                // is added.
                EXPECT_TRUE(client.objects.empty());
                break;
            // Neither kind is in the table above. A row added for one without checks of its own
            // fails here instead of passing unnoticed.
            case TEST_FILE_FAULT_STALL:
            case TEST_FILE_FAULT_DRIP:
                FAIL();
            }
        }
        // Fired once: the next connection gets the file whole.
        CMiniClient again(server.Addr());
        ASSERT_TRUE(again.Connect());
        again.Get(FC_KIND_FILE, 8, 3);
        ASSERT_TRUE(again.WaitForObjects(1));
        EXPECT_EQ(FC_CHECK_OK,
                  FcCheckStored(entry, again.objects[0].data.data(), (uint32_t)again.objects[0].data.size()));
        // The request that met the fault and the one just served.
        EXPECT_EQ(2u, server.GetCount(8, 3));
    }
}

// A stalled object sends nothing past its offset until the gate opens;
// meanwhile another connection is served.
TEST_F(FcServerTest, AStallHoldsItsConnectionUntilTheGateOpens) {
    CTestFileServer server;
    const std::string content = IContent(100000, 3);
    server.SetStored(9, 0, content, 0);
    server.SetFile(10, 0, "other");
    CTestNetGate gate;
    server.AddFault(TestFileId(9), {TEST_FILE_FAULT_STALL, 40000, 1, &gate});

    CMiniClient stalled(server.Addr());
    ASSERT_TRUE(stalled.Connect());
    stalled.Get(FC_KIND_FILE, 9);
    // WaitForObjects would not do here, as the object cannot finish while the gate is shut; the
    // loop looks for the exact point where the data stops.
    ASSERT_TRUE(TestWaitUntil([&] {
        stalled.Update();
        return !stalled.objects.empty() && stalled.objects[0].data.size() == 40000;
    }));

    CMiniClient other(server.Addr());
    ASSERT_TRUE(other.Connect());
    other.Get(FC_KIND_FILE, 10);
    ASSERT_TRUE(other.WaitForObjects(1));
    EXPECT_EQ(server.GetStored(10), other.objects[0].data);

    // The stalled client was not updated while the other was served. This reads whatever came in
    // the meantime, without which the next line would only look at old data.
    stalled.Update();
    EXPECT_EQ(40000u, stalled.objects[0].data.size());
    gate.Open();
    // The other 60000 bytes come on the same connection, with no new request.
    ASSERT_TRUE(stalled.WaitForObjects(1));
    EXPECT_EQ(content, stalled.objects[0].data);
}

// A server that answers hello with another status ends the connection after
// its answer; a client that breaks the format is counted and dropped.
TEST_F(FcServerTest, HelloStatusAndClientErrorsEndTheConnection) {
    {
        CTestFileServer server;
        server.SetHelloStatus(FC_STATUS_BUSY);
        CMiniClient client(server.Addr());
        // Holds even for a busy server, since Connect does not wait for the reply; the wait for
        // the close reads it.
        ASSERT_TRUE(client.Connect());
        ASSERT_TRUE(client.WaitForClose());
        EXPECT_TRUE(client.helloReply);
        EXPECT_EQ(FC_STATUS_BUSY, client.reply.status);
    }
    {
        CTestFileServer server;
        CMiniClient client(server.Addr());
        ASSERT_TRUE(client.Connect());
        // The hello has already gone out, so the one error counted is for this message, which only
        // a server sends.
        client.Send(FC_MSG_DATA, "x", 1);
        ASSERT_TRUE(client.WaitForClose());
        EXPECT_EQ(1u, server.ProtocolErrors());
    }
    {
        CTestFileServer server;
        CMiniClient client(server.Addr());
        ASSERT_TRUE(client.Connect());
        // The packet is well formed, and it is the kind 7 inside it that the server refuses.
        client.Get(7, 1);
        ASSERT_TRUE(client.WaitForClose());
        EXPECT_EQ(1u, server.ProtocolErrors());
    }
}

// The server record as a file: what the program reads back is the record
// the fake server is keyed with.
TEST_F(FcServerTest, TheServerRecordFileReadsBackAsTheTestRecord) {
    const std::string path = TestTempPath("server.record");
    ASSERT_TRUE(TestFileWriteServerRecord(path));
    const std::string bytes = TestReadFile(path);
    // The size is checked before decoding: the file holds one record and nothing after it.
    ASSERT_EQ(MSG_SERVER_RECORD_FILE_BYTES, bytes.size());
    MsgServerRecord record = {};
    ASSERT_TRUE(MsgServerRecordDecode(reinterpret_cast<const uint8_t*>(bytes.data()), (uint32_t)bytes.size(),
                                      &record));
    EXPECT_EQ(0, memcmp(&record, &TestMsgGetServerRecord(), sizeof(record)));
}

// The fake server in a process of its own, as the program's test may start
// it: it prints its port, writes the record a client needs and serves the
// files of its command line.
TEST_F(FcServerTest, TheServerProcessServesItsCommandLine) {
    const std::string file = TestTempPath("served.bin");
    const std::string record = TestTempPath("process.record");
    // The file has to exist before the process starts, as its path is on the command line.
    ASSERT_TRUE(TestWriteFile(file, IContent(5000, 4)));
    CTestProgram process(KS_TESTFILESERVERD_PATH);
    // "12.1" names file 12, stream 1, the pair asked for below.
    ASSERT_TRUE(process.Start({"-file", "12.1", file, "-serverrecord", record}));
    std::string out;
    ASSERT_TRUE(TestWaitUntil(
        [&] {
            out = process.ReadStdout();
            // Part of the line may be read first, so the port is taken only once the line end is
            // there; otherwise its last digits could be missing.
            return out.find('\n') != std::string::npos;
        },
        30));
    ASSERT_EQ(0u, out.find("port "));
    // "port " takes five characters. For "port 4711" the line end is at 9, so four characters from
    // position 5 give "4711".
    const std::string port = out.substr(5, out.find('\n') - 5);
    const std::u16string text = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
    NetAddr addr;
    ASSERT_TRUE(AddrFromString(&addr, text.c_str(), 0));
    // Read only after the port line has appeared, so the process must have written the record
    // before it prints.
    const std::string recordBytes = TestReadFile(record);
    MsgServerRecord written = {};
    ASSERT_TRUE(MsgServerRecordDecode(reinterpret_cast<const uint8_t*>(recordBytes.data()),
                                      (uint32_t)recordBytes.size(), &written));
    EXPECT_EQ(0, memcmp(&written, &TestMsgGetServerRecord(), sizeof(written)));

    CMiniClient client(addr);
    ASSERT_TRUE(client.Connect());
    client.Get(FC_KIND_MANIFEST, 0);
    client.Get(FC_KIND_FILE, 12, 1);
    ASSERT_TRUE(client.WaitForObjects(2));
    FcSignedManifest parts;
    ASSERT_EQ(FC_ERROR_NONE,
              FcSignedManifestSplit(reinterpret_cast<const uint8_t*>(client.objects[0].data.data()),
                                    (uint32_t)client.objects[0].data.size(), &parts));
    FcManifest manifest;
    ASSERT_EQ(FC_ERROR_NONE, FcManifestDecode(parts.manifest, parts.manifestBytes, &manifest));
    const FcManifestEntry* const entry = FcManifestFind(manifest, 12, 1);
    ASSERT_NE(nullptr, entry);
    // The command line gives no flags; the process marks the file as required by itself.
    EXPECT_EQ(FC_ENTRY_REQUIRED, entry->flags);
    // The server's stored bytes are out of reach in another process, so the manifest entry is the
    // measure here.
    EXPECT_EQ(FC_CHECK_OK,
              FcCheckStored(*entry, client.objects[1].data.data(), (uint32_t)client.objects[1].data.size()));
    process.Terminate();
    // The process was ended from outside, so its exit code says little; any value but -1 will do.
    EXPECT_NE(-1, process.WaitExit());
}
