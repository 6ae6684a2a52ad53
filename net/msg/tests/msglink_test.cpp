#include <gtest/gtest.h>

#include "net/msg/msglink.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgserver.h"

#include "base/rtl/core/bytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A client and a server link over one in-memory pipe, keyed by the test
// server record, each with the name its log lines carry.
struct CLinkPair {
    CLinkPair() {
        MsgLinkOpenClient(&client, &pipe.clientEnd, "FileClient");
        MsgLinkOpenServer(&server, &pipe.serverEnd, "FileServer", TestMsgGetServerRecord(),
                          TestMsgGetServerPrivate());
    }
    ~CLinkPair() {
        MsgLinkRelease(&client);
        MsgLinkRelease(&server);
    }
    // Runs both sides until neither reads anything more.
    void Pump() {
        for (int round = 0; round < 100; ++round) {
            MsgLinkUpdate(&server, Collect, &serverGot);
            MsgLinkUpdate(&client, Collect, &clientGot);
            if (pipe.toServer.IsDrained() && pipe.toClient.IsDrained())
                return;
        }
    }
    static bool Collect(void* param, const uint8_t data[], uint32_t bytes) {
        static_cast<std::string*>(param)->append(reinterpret_cast<const char*>(data), bytes);
        return true;
    }

    CTestMsgServerRecordScope scope;
    CTestMsgPipe pipe;
    MsgLink client;
    MsgLink server;
    std::string clientGot;
    std::string serverGot;
};

std::string IPattern(size_t bytes) {
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        text[i] = (char)(i * 13 + i / 256);
    return text;
}

} // namespace

// The owner's bytes cross both ways after the confirmations, enciphered on
// the wire, whatever the reads' sizes; bytes the client sends at once wait
// for the server's agreement.
TEST(MsgLink, OwnerBytesCrossBothWaysEnciphered) {
    CLinkPair pair;
    EXPECT_EQ(MSG_LINK_STATE_CONFIRM, MsgLinkGetState(&pair.client));
    EXPECT_EQ(MSG_LINK_STATE_KEY_WAIT, MsgLinkGetState(&pair.server));
    EXPECT_FALSE(MsgLinkCanWrite(&pair.server));
    const std::string up = IPattern(10000);
    MsgLinkWrite(&pair.client, up.data(), (uint32_t)up.size());
    pair.pipe.toServer.SetReadSizes({1, 67, 5000});
    pair.Pump();
    EXPECT_EQ(MSG_LINK_STATE_OPEN, MsgLinkGetState(&pair.client));
    EXPECT_EQ(MSG_LINK_STATE_OPEN, MsgLinkGetState(&pair.server));
    EXPECT_EQ(up, pair.serverGot);

    const std::string down = IPattern(3 * MSG_LINK_READ_BYTES + 5);
    MsgLinkWrite(&pair.server, down.data(), (uint32_t)down.size());
    pair.Pump();
    EXPECT_EQ(down, pair.clientGot);
    // Neither text appears on the wire.
    const Bytes& wire = pair.pipe.toClient.GetHistory();
    EXPECT_EQ(std::string::npos, std::string(wire.begin(), wire.end()).find(down.substr(100, 32)));
    const Bytes& wireUp = pair.pipe.toServer.GetHistory();
    EXPECT_EQ(std::string::npos, std::string(wireUp.begin(), wireUp.end()).find(up.substr(100, 32)));
}

// An owner may read a bounded amount at a time, or stop the read from its
// procedure; a record reaches it whole, and what it did not take waits in
// the link or the transport.
TEST(MsgLink, AnOwnerReadsAsMuchAsItChooses) {
    CLinkPair pair;
    pair.Pump();
    const std::string down = IPattern(10 * MSG_LINK_READ_BYTES);
    for (size_t at = 0; at < down.size(); at += MSG_LINK_READ_BYTES)
        MsgLinkWrite(&pair.server, down.data() + at, MSG_LINK_READ_BYTES);
    // Two reads hold the first record whole and the second in part.
    EXPECT_TRUE(MsgLinkUpdate(&pair.client, CLinkPair::Collect, &pair.clientGot, 2 * MSG_LINK_READ_BYTES));
    EXPECT_EQ(MSG_LINK_READ_BYTES, pair.clientGot.size());

    struct CStopper {
        int calls = 0;
        static bool Proc(void* param, const uint8_t[], uint32_t) {
            ++static_cast<CStopper*>(param)->calls;
            return false;
        }
    } stopper;
    EXPECT_TRUE(MsgLinkUpdate(&pair.client, CStopper::Proc, &stopper));
    EXPECT_EQ(1, stopper.calls);
    EXPECT_EQ(MSG_LINK_STATE_OPEN, MsgLinkGetState(&pair.client));
    EXPECT_TRUE(MsgLinkUpdate(&pair.client, CLinkPair::Collect, &pair.clientGot));
    EXPECT_EQ(down.size() - MSG_LINK_READ_BYTES, pair.clientGot.size());
    EXPECT_EQ(down.substr(2 * MSG_LINK_READ_BYTES), pair.clientGot.substr(MSG_LINK_READ_BYTES));

    // A write longer than a record is split, and arrives whole.
    const std::string big = IPattern(3 * MSG_LINK_RECORD_MAX + 7);
    pair.clientGot.clear();
    MsgLinkWrite(&pair.server, big.data(), (uint32_t)big.size());
    pair.Pump();
    EXPECT_EQ(big, pair.clientGot);
}

// Someone on the path who holds no key flips bits of what the server sends
// after the keys were confirmed (a stream cipher lets the flip through to the
// plain text), drops, replays or reorders records: the client closes with one
// line, and nothing of the damaged record or any after it reaches the owner.
TEST(MsgLink, ADamagedRecordClosesTheLinkBeforeAnythingIsUsed) {
    // The server's confirmation takes offsets 0-21; then a record of 12
    // bytes (22-23 length, 24-35 contents, 36-51 MAC) and another like it.
    constexpr uint64_t FIRST = MSG_LINK_RECORD_OVERHEAD + MSG_KEY_CONFIRM_BYTES;
    constexpr uint64_t RECORD = MSG_LINK_RECORD_OVERHEAD + 12;
    enum Kind { FLIP, DROP, REPLAY, SWAP };
    struct Case {
        const char* name;
        Kind kind;
        uint64_t offset;
        uint8_t mask;
        const char* got; // what the owner has when the link closes
        const char* line;
    };
    const Case kCases[] = {
        {"a flipped content byte", FLIP, FIRST + 2 + 5, 0x01, "",
         "FileClient: the client got a record that fails its check; closing"},
        {"a flipped byte of the second record", FLIP, FIRST + RECORD + 2, 0x40, "pay 100 gold",
         "FileClient: the client got a record that fails its check; closing"},
        {"a flipped MAC byte", FLIP, FIRST + 2 + 12 + 3, 0x80, "",
         "FileClient: the client got a record that fails its check; closing"},
        {"a length made shorter", FLIP, FIRST, 0x04, "",
         "FileClient: the client got a record that fails its check; closing"},
        {"a length out of range", FLIP, FIRST + 1, 0xF0, "",
         "FileClient: the client got a record that has a length out of range; closing"},
        {"a dropped byte", DROP, FIRST + 4, 0, "",
         "FileClient: the client got a record that fails its check; closing"},
        {"the first record again", REPLAY, 0, 0, "pay 100 gold",
         "FileClient: the client got a record that fails its check; closing"},
        {"the records swapped", SWAP, 0, 0, "",
         "FileClient: the client got a record that fails its check; closing"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        CLinkPair pair;
        pair.Pump();
        ASSERT_EQ(MSG_LINK_STATE_OPEN, MsgLinkGetState(&pair.client));
        pair.pipe.toClient.Hold(true);
        if (c.kind == FLIP)
            pair.pipe.toClient.Corrupt(c.offset, c.mask);
        if (c.kind == DROP)
            pair.pipe.toClient.Drop(c.offset, 1);
        MsgLinkWrite(&pair.server, "pay 100 gold", 12);
        MsgLinkWrite(&pair.server, "pay 999 gold", 12);
        const Bytes& wire = pair.pipe.toClient.GetHistory();
        ASSERT_EQ(FIRST + 2 * RECORD, wire.size());
        if (c.kind == REPLAY || c.kind == SWAP) {
            // The sent records never arrive; what the path makes of them does.
            const Bytes first(wire.begin() + FIRST, wire.begin() + FIRST + RECORD);
            const Bytes second(wire.begin() + FIRST + RECORD, wire.end());
            pair.pipe.toClient.Drop(FIRST, 2 * RECORD);
            pair.pipe.toClient.Push((c.kind == SWAP ? second : first).data(), (uint32_t)RECORD);
            pair.pipe.toClient.Push(first.data(), (uint32_t)RECORD);
        }
        pair.pipe.toClient.Hold(false);
        pair.Pump();
        EXPECT_EQ(MSG_LINK_STATE_CLOSED, MsgLinkGetState(&pair.client));
        EXPECT_EQ(std::string(c.got), pair.clientGot);
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        EXPECT_EQ(1u, log.CountLines("FileClient:")) << log.Text();
    }
}

// Failures close with a log line in the owner's name; a closed link writes
// nothing more.
TEST(MsgLink, FailuresCloseWithTheOwnersName) {
    {
        CTestLogCapture log;
        CLinkPair pair;
        // The server's confirmation is the first thing it sends.
        pair.pipe.toClient.Corrupt(2, 0x10);
        pair.Pump();
        EXPECT_EQ(MSG_LINK_STATE_CLOSED, MsgLinkGetState(&pair.client));
        EXPECT_EQ(1u, log.CountLines("FileClient: the client's keys do not match its peer's; closing"));
    }
    {
        CTestLogCapture log;
        CLinkPair pair;
        pair.Pump();
        pair.pipe.toClient.Close();
        EXPECT_FALSE(MsgLinkUpdate(&pair.client, CLinkPair::Collect, &pair.clientGot));
        EXPECT_EQ(1u, log.CountLines("FileClient: the client's peer closed the connection"));
        const uint64_t written = pair.pipe.toServer.GetWritten();
        MsgLinkWrite(&pair.client, "late", 4);
        EXPECT_EQ(written, pair.pipe.toServer.GetWritten());
    }
    {
        CTestLogCapture log;
        CLinkPair pair;
        pair.pipe.serverEnd.FailWrites();
        pair.Pump();
        EXPECT_EQ(MSG_LINK_STATE_CLOSED, MsgLinkGetState(&pair.server));
        EXPECT_EQ(1u, log.CountLines("FileServer: the server cannot write; closing"));
    }
    {
        // A client value of 1 would make the key known.
        CTestLogCapture log;
        CTestMsgPipe pipe;
        MsgLink server;
        MsgLinkOpenServer(&server, &pipe.serverEnd, "FileServer", TestMsgGetServerRecord(),
                          TestMsgGetServerPrivate());
        uint8_t record[MSG_KEY_RECORD_BYTES] = {};
        ByteStoreLe16(record, MSG_KEY_RECORD_VERSION);
        ByteStoreLe16(record + 2, MSG_KEY_BYTES);
        record[4] = 1;
        pipe.toServer.Push(record, sizeof(record));
        std::string got;
        EXPECT_FALSE(MsgLinkUpdate(&server, CLinkPair::Collect, &got));
        EXPECT_EQ(1u, log.CountLines("FileServer: the peer's public value is out of range"));
        EXPECT_EQ(0u, pipe.toClient.GetWritten());
        MsgLinkRelease(&server);
    }
    {
        // The owner closes without a line of the link's own.
        CTestLogCapture log;
        CLinkPair pair;
        pair.Pump();
        MsgLinkClose(&pair.client);
        EXPECT_FALSE(MsgLinkUpdate(&pair.client, CLinkPair::Collect, &pair.clientGot));
        EXPECT_EQ(0u, log.CountLines("FileClient"));
    }
}

// The record's file form reads back exactly; a file of another size or a
// record that could not key a link is refused and leaves the output alone.
TEST(MsgLink, TheServerRecordFileIsCheckedBeforeUse) {
    const MsgServerRecord& good = TestMsgGetServerRecord();
    uint8_t bytes[MSG_SERVER_RECORD_FILE_BYTES];
    MsgServerRecordEncode(good, bytes);
    EXPECT_EQ(0, memcmp(bytes, good.prime, MSG_KEY_BYTES));
    EXPECT_EQ(good.generator, ByteLoadLe32(bytes + MSG_KEY_BYTES));
    EXPECT_EQ(0, memcmp(bytes + MSG_KEY_BYTES + 4, good.publicValue, MSG_KEY_BYTES));
    MsgServerRecord record = {};
    ASSERT_TRUE(MsgServerRecordDecode(bytes, sizeof(bytes), &record));
    EXPECT_EQ(0, memcmp(&record, &good, sizeof(record)));

    struct Case {
        const char* name;
        uint32_t bytes;
        uint32_t offset; // of a 4-byte value to replace
        uint32_t value;
        const char* line;
    };
    const uint32_t generatorAt = MSG_KEY_BYTES;
    const uint32_t publicAt = MSG_KEY_BYTES + 4;
    static const Case kCases[] = {
        {"short", MSG_SERVER_RECORD_FILE_BYTES - 1, 0, 0,
         "Msg: a server record of 131 bytes refused; it has 132"},
        {"long", MSG_SERVER_RECORD_FILE_BYTES + 1, 0, 0,
         "Msg: a server record of 133 bytes refused; it has 132"},
        {"even prime", MSG_SERVER_RECORD_FILE_BYTES, 0, 0x11223344,
         "Msg: the server record is not usable: the prime is not an odd number of 512 bits"},
        {"generator 1", MSG_SERVER_RECORD_FILE_BYTES, generatorAt, 1,
         "Msg: the server record is not usable: the generator is out of range"},
        {"public value 1", MSG_SERVER_RECORD_FILE_BYTES, publicAt, 1,
         "Msg: the server record is not usable: the public value is out of range"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        Bytes file(bytes, bytes + sizeof(bytes));
        file.resize(c.bytes);
        if (c.value) {
            ByteStoreLe32(file.data() + c.offset, c.value);
            if (c.offset == publicAt)
                std::fill(file.begin() + publicAt + 4, file.end(), 0);
        }
        MsgServerRecord out;
        memset(&out, 0x77, sizeof(out));
        EXPECT_FALSE(MsgServerRecordDecode(file.data(), (uint32_t)file.size(), &out));
        EXPECT_EQ(1u, log.CountLines(c.line));
        EXPECT_EQ(0x77, out.prime[0]);
    }
}
