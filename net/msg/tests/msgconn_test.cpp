#include <gtest/gtest.h>

#include "net/msg/msgcodec.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgint.h"
#include "net/msg/tests/msgtesttables.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgserver.h"

#include "base/crypt/cptapi.h"
#include "base/rtl/core/bytes.h"
#include "base/services/bignum.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes IExport(const CBigNum& value) {
    uint32_t bytes = 0;
    const uint8_t* const data = static_cast<const uint8_t*>(value.GetData(&bytes));
    Bytes out(MSG_KEY_BYTES, 0);
    std::copy(data, data + bytes, out.begin());
    return out;
}

bool IEquals(const CBigNum& value, const Bytes& bytes) {
    return IExport(value) == bytes;
}

// Miller-Rabin with one base; n odd, n - 1 = d * 2^r with d odd.
bool IIsStrongProbablePrime(const CBigNum& n, uint32_t base) {
    Bytes minusOne = IExport(n);
    minusOne[0] &= 0xFE;
    const CBigNum nMinusOne(MSG_KEY_BYTES, minusOne.data());
    CBigNum d;
    d.Set(nMinusOne);
    uint32_t r = 0;
    while (!(d[0] & 1)) {
        d.ShiftRight(d, 1);
        ++r;
    }
    CBigNum x;
    x.PowMod(CBigNum(base), d, n);
    if (IEquals(x, Bytes(IExport(CBigNum(1u)))) || !x.Compare(nMinusOne))
        return true;
    for (uint32_t i = 1; i < r; ++i) {
        CBigNum square;
        square.Mul(x, x);
        CBigNum::DivMod(square, n, &x, nullptr);
        if (!x.Compare(nMinusOne))
            return true;
    }
    return false;
}

bool IIsProbablePrime(const CBigNum& n) {
    static const uint32_t kBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};
    for (const uint32_t base : kBases)
        if (!IIsStrongProbablePrime(n, base))
            return false;
    return true;
}

// A session over the test channel with the test server record, recording
// what each side's handlers see.
struct CSession {
    CSession() : scope(), session(TestMsgGetChannel(), &clientSeen, &serverSeen) {}
    CTestMsgServerRecordScope scope;
    TestMsgRecorder clientSeen;
    TestMsgRecorder serverSeen;
    CTestMsgSession session;
};

Bytes IStringRecord(const char16_t* text, uint32_t value) {
    EXPECT_LT(std::char_traits<char16_t>::length(text), std::size(TestMsgString{}.s));
    return TestMsgRecord<TestMsgString>([&](TestMsgString& r) {
        r.id = TEST_MSG_STRING;
        for (uint32_t i = 0; text[i]; ++i)
            r.s[i] = text[i];
        r.v = value;
    });
}

Bytes ICountedRecord(uint32_t n, uint32_t tail) {
    return TestMsgRecord<TestMsgCounted>([&](TestMsgCounted& r) {
        r.id = TEST_MSG_COUNTED;
        r.n = n;
        for (uint32_t i = 0; i < n; ++i)
            r.e[i] = 0x01010101u * (i + 1);
        r.tail = tail;
    });
}

std::vector<Bytes> IScript() {
    std::vector<Bytes> records;
    for (uint32_t i = 0; i < 40; ++i) {
        records.push_back(IStringRecord(u"kestrel", i));
        records.push_back(ICountedRecord(i % 5, 0xBEEF + i));
    }
    return records;
}

void ISend(MsgConn* mc, const std::vector<Bytes>& records, uint32_t flags) {
    for (const Bytes& record : records)
        MsgConnSendEx(mc, (uint32_t)record.size(), record.data(), flags);
}

bool IContains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

} // namespace

TEST(MsgKey, DefaultPrimeIsASafePrimeOfOurOwn) {
    const MsgServerRecord& record = *MsgGetDefaultServerRecord();
    const CBigNum p(MSG_KEY_BYTES, record.prime);
    ASSERT_EQ(16u, p.Count());
    EXPECT_TRUE(p[15] & 0x80000000u);
    // p = 7 mod 8: 2 is a square, so it generates the subgroup of prime order q.
    EXPECT_EQ(7u, p[0] & 7);
    EXPECT_EQ(2u, record.generator);
    CBigNum q;
    q.ShiftRight(p, 1);
    EXPECT_TRUE(IIsProbablePrime(q));
    EXPECT_TRUE(IIsProbablePrime(p));
    // The public value lies in that subgroup: Y^q = 1.
    CBigNum power;
    power.PowMod(CBigNum(MSG_KEY_BYTES, record.publicValue), q, p);
    EXPECT_EQ(0, power.Compare(CBigNum(1u)));
    EXPECT_EQ(nullptr, IMsgKeyCheckRecord(record));
    // The test of the test: a composite and the prime's neighbour fail.
    Bytes other(record.prime, record.prime + MSG_KEY_BYTES);
    other[0] ^= 2;
    EXPECT_FALSE(IIsProbablePrime(CBigNum(MSG_KEY_BYTES, other.data())));
}

TEST(MsgKey, BothSidesAgreeAndEachDirectionHasItsOwnKey) {
    const MsgServerRecord& record = TestMsgGetServerRecord();
    const CBigNum serverPrivate(MSG_KEY_BYTES, TestMsgGetServerPrivate());
    CBigNum clientPrivate;
    ASSERT_TRUE(IMsgKeyCreatePrivate(&clientPrivate));
    EXPECT_GE(clientPrivate.Count(), 14u); // 512 random bits rarely have 64 high zero bits
    uint8_t clientPublic[MSG_KEY_BYTES];
    IMsgKeyGetPublic(record, clientPrivate, clientPublic);

    uint8_t clientSecret[MSG_KEY_BYTES], serverSecret[MSG_KEY_BYTES];
    ASSERT_TRUE(IMsgKeyAgree(record, clientPrivate, record.publicValue, clientSecret));
    ASSERT_TRUE(IMsgKeyAgree(record, serverPrivate, clientPublic, serverSecret));
    EXPECT_EQ(0, memcmp(clientSecret, serverSecret, MSG_KEY_BYTES));

    uint8_t up[I_MSG_DERIVED_KEY_BYTES], down[I_MSG_DERIVED_KEY_BYTES], again[I_MSG_DERIVED_KEY_BYTES];
    IMsgKeyDerive(clientSecret, MSG_DIRECTION_TO_SERVER, up);
    IMsgKeyDerive(clientSecret, MSG_DIRECTION_TO_CLIENT, down);
    IMsgKeyDerive(serverSecret, MSG_DIRECTION_TO_SERVER, again);
    EXPECT_NE(0, memcmp(up, down, sizeof(up)));
    EXPECT_EQ(0, memcmp(up, again, sizeof(up)));

    // Two openings never share a private value.
    CBigNum second;
    ASSERT_TRUE(IMsgKeyCreatePrivate(&second));
    EXPECT_NE(0, second.Compare(clientPrivate));
}

TEST(MsgKey, PeerValuesOutsideTheRangeAreRefused) {
    const MsgServerRecord& record = TestMsgGetServerRecord();
    const CBigNum serverPrivate(MSG_KEY_BYTES, TestMsgGetServerPrivate());
    Bytes primeMinusOne(record.prime, record.prime + MSG_KEY_BYTES);
    primeMinusOne[0] &= 0xFE;
    Bytes primePlusOne(record.prime, record.prime + MSG_KEY_BYTES);
    primePlusOne[0] += 2; // the prime's low byte is 0xD7: no carry
    struct Case {
        const char* name;
        Bytes value;
    };
    const Case kCases[] = {
        {"zero", Bytes(MSG_KEY_BYTES, 0)}, {"one", IExport(CBigNum(1u))},
        {"prime - 1", primeMinusOne},      {"prime", Bytes(record.prime, record.prime + MSG_KEY_BYTES)},
        {"prime + 2", primePlusOne},       {"all ones", Bytes(MSG_KEY_BYTES, 0xFF)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        uint8_t secret[MSG_KEY_BYTES];
        EXPECT_FALSE(IMsgKeyAgree(record, serverPrivate, c.value.data(), secret));
        EXPECT_EQ(1u, log.CountLines("MsgConn: the peer's public value is out of range"));
    }
}

TEST(MsgConn, BothSidesOpenAndTheKeyRecordIsAsDocumented) {
    CSession s;
    EXPECT_EQ(MSG_CONN_STATE_CONFIRM, MsgConnGetState(s.session.client));
    EXPECT_EQ(MSG_CONN_STATE_KEY_WAIT, MsgConnGetState(s.session.server));
    s.session.Pump();
    EXPECT_EQ(MSG_CONN_STATE_OPEN, MsgConnGetState(s.session.client));
    EXPECT_EQ(MSG_CONN_STATE_OPEN, MsgConnGetState(s.session.server));
    const Bytes& up = s.session.pipe.toServer.GetHistory();
    const uint32_t confirmRecord = MSG_LINK_RECORD_OVERHEAD + MSG_KEY_CONFIRM_BYTES;
    ASSERT_EQ(MSG_KEY_RECORD_BYTES + confirmRecord, up.size());
    EXPECT_EQ(Bytes({1, 0, 64, 0}), Bytes(up.begin(), up.begin() + 4));
    // The client's confirmation went out enciphered, a record of its own;
    // the server's too.
    EXPECT_EQ(confirmRecord, s.session.pipe.toClient.GetHistory().size());
    const auto confirm = up.begin() + MSG_KEY_RECORD_BYTES;
    EXPECT_EQ(Bytes({4, 0}), Bytes(confirm, confirm + 2));
    EXPECT_NE(Bytes({0x4B, 0x43, 0x43, 0x4B}), Bytes(confirm + 2, confirm + 6));
}

// Messages go both ways through the cipher, every read of either stream
// split by the script, and each decodes exactly once.
TEST(MsgConn, MessagesSplitAcrossAnyReadsDecodeOnce) {
    const std::vector<uint32_t> kSplits[] = {{}, {1}, {2, 3}, {7, 1, 64}, {1460}, {4095, 1}};
    const std::vector<Bytes> script = IScript();
    for (const std::vector<uint32_t>& split : kSplits) {
        SCOPED_TRACE(::testing::PrintToString(split));
        CSession s;
        s.session.pipe.toServer.SetReadSizes(split);
        s.session.pipe.toClient.SetReadSizes(split);
        // The client's first messages leave before the server has answered.
        ISend(s.session.client, script, 0);
        s.session.Pump();
        ISend(s.session.server, script, 0);
        s.session.Pump();
        EXPECT_EQ(script, s.serverSeen.records);
        EXPECT_EQ(script, s.clientSeen.records);
        EXPECT_EQ(MSG_CONN_STATE_OPEN, MsgConnGetState(s.session.client));
        EXPECT_EQ(MSG_CONN_STATE_OPEN, MsgConnGetState(s.session.server));
    }
}

TEST(MsgConn, WireBytesAreEnciphered) {
    CSession s;
    s.session.Pump();
    const Bytes record = IStringRecord(u"kestrel", 7);
    for (int i = 0; i < 50; ++i)
        MsgConnSend(s.session.server, (uint32_t)record.size(), record.data());
    s.session.Pump();
    EXPECT_EQ(50u, s.clientSeen.records.size());
    const Bytes& wire = s.session.pipe.toClient.GetHistory();
    // "kes" as UTF-16 would show in plain text.
    EXPECT_FALSE(IContains(wire, {'k', 0, 'e', 0, 's', 0}));
    // And the same message never enciphers the same way twice: the server's
    // messages are records from offset 22 on, after the confirmation's.
    const size_t bytes = 2 + 2 + 2 * 7 + 4;
    const size_t first = 22 + 2;
    const size_t second = first + bytes + MSG_LINK_RECORD_OVERHEAD;
    EXPECT_NE(Bytes(wire.begin() + first, wire.begin() + first + bytes),
              Bytes(wire.begin() + second, wire.begin() + second + bytes));
}

// The wire as the module header documents it, read with keys the test makes
// from the server's private value: records of a length, contents enciphered
// by RC4 under the fold of the shared value and the direction byte (its
// first MSG_CIPHER_DISCARD bytes dropped) and a MAC under HMAC-SHA-256 keyed
// apart; the confirmation, then the messages (the client's ids flagged, the
// server's plain).
TEST(MsgConn, WireIsTheDocumentedStream) {
    CSession s;
    const Bytes record = IStringRecord(u"hi", 5);
    MsgConnSend(s.session.client, (uint32_t)record.size(), record.data());
    s.session.Pump();
    MsgConnSend(s.session.server, (uint32_t)record.size(), record.data());
    s.session.Pump();
    const Bytes& up = s.session.pipe.toServer.GetHistory();
    const Bytes& down = s.session.pipe.toClient.GetHistory();
    uint8_t secret[MSG_KEY_BYTES];
    const CBigNum serverPrivate(MSG_KEY_BYTES, TestMsgGetServerPrivate());
    ASSERT_TRUE(IMsgKeyAgree(TestMsgGetServerRecord(), serverPrivate, up.data() + 4, secret));

    // The records' contents, each record's MAC checked; the record lengths too.
    const auto read = [&](uint8_t direction, const uint8_t* data, size_t bytes,
                          std::vector<size_t>* lengths) {
        Bytes material(secret, secret + MSG_KEY_BYTES);
        material.push_back(direction);
        TArray<uint8_t> key;
        CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, (uint32_t)material.size(), material.data(), &key);
        const HCryptKey handle = CryptKeyCreate(CRYPT_ALGORITHM_RC4, key.Count(), key.Data());
        TArray<uint8_t> out;
        const Bytes zeros(MSG_CIPHER_DISCARD, 0);
        CryptKeyProcess(handle, &out, MSG_CIPHER_DISCARD, zeros.data());

        CryptHmacKey fromSecret;
        CryptHmacKeyInit(&fromSecret, MSG_KEY_BYTES, secret);
        const std::string label = std::string("Kestrune link MAC") + (char)direction;
        uint8_t macKeyBytes[CRYPT_HMAC_BYTES];
        const size_t labelBytes = label.size();
        const void* const labelData = label.data();
        CryptHmacBuffers(fromSecret, macKeyBytes, 1, &labelBytes, &labelData);
        CryptHmacKey macKey;
        CryptHmacKeyInit(&macKey, sizeof(macKeyBytes), macKeyBytes);

        Bytes plain;
        uint64_t sequence = 0;
        for (size_t at = 0; at < bytes; ++sequence) {
            const uint32_t n = ByteLoadLe16(data + at);
            EXPECT_LE(at + 2 + n + MSG_LINK_MAC_BYTES, bytes);
            uint8_t sequenceBytes[8];
            ByteStoreLe64(sequenceBytes, sequence);
            const size_t parts[] = {8, 2 + (size_t)n};
            const void* const partData[] = {sequenceBytes, data + at};
            uint8_t mac[CRYPT_HMAC_BYTES];
            CryptHmacBuffers(macKey, mac, 2, parts, partData);
            EXPECT_EQ(0, memcmp(mac, data + at + 2 + n, MSG_LINK_MAC_BYTES)) << sequence;
            CryptKeyProcess(handle, &out, n, data + at + 2);
            plain.insert(plain.end(), out.Data(), out.Data() + n);
            lengths->push_back(n);
            at += 2 + n + MSG_LINK_MAC_BYTES;
        }
        HandleClose((HHandle)handle);
        return plain;
    };
    std::vector<size_t> upLengths;
    std::vector<size_t> downLengths;
    const Bytes plainUp = read(MSG_DIRECTION_TO_SERVER, up.data() + MSG_KEY_RECORD_BYTES,
                               up.size() - MSG_KEY_RECORD_BYTES, &upLengths);
    const Bytes plainDown = read(MSG_DIRECTION_TO_CLIENT, down.data(), down.size(), &downLengths);
    const Bytes text = {2, 0, 'h', 0, 'i', 0, 5, 0, 0, 0};
    Bytes expectUp = {0x4B, 0x43, 0x43, 0x4B, 5, 0x80};
    expectUp.insert(expectUp.end(), text.begin(), text.end());
    Bytes expectDown = {0x4B, 0x53, 0x43, 0x4B, 5, 0};
    expectDown.insert(expectDown.end(), text.begin(), text.end());
    EXPECT_EQ(expectUp, plainUp);
    EXPECT_EQ(expectDown, plainDown);
    // The confirmation is a record of its own.
    EXPECT_EQ((std::vector<size_t>{4, 12}), upLengths);
    EXPECT_EQ((std::vector<size_t>{4, 12}), downLengths);
}

TEST(MsgConn, HeldBytesArriveLaterAndDecodeOnce) {
    CSession s;
    s.session.pipe.toClient.Hold(true);
    const std::vector<Bytes> script = IScript();
    ISend(s.session.client, script, 0);
    s.session.Pump();
    ISend(s.session.server, script, 0);
    s.session.Pump();
    EXPECT_EQ(MSG_CONN_STATE_CONFIRM, MsgConnGetState(s.session.client));
    EXPECT_TRUE(s.clientSeen.records.empty());
    EXPECT_EQ(script, s.serverSeen.records);
    s.session.pipe.toClient.Hold(false);
    s.session.Pump();
    EXPECT_EQ(script, s.clientSeen.records);
}

// Each damage stops the side that reads it, with its log line; nothing
// damaged reaches a handler. A flipped byte inside a message used to reach
// the handler whenever the decoder could not tell it from a good one (a
// character of a text); now no record is used before its MAC checks.
TEST(MsgConn, DamagedBytesCloseTheConnection) {
    struct Case {
        const char* name;
        bool toServer;
        uint64_t offset;
        uint8_t mask; // 0: the byte is dropped
        const char* line;
        bool serverCloses;
        bool clientCloses;
    };
    // Offsets towards the server: key record 0-67, the confirmation's record
    // 68-89 (length 68-69, contents 70-73, MAC 74-89), then the messages'
    // record (its contents from 92). Towards the client: the confirmation's
    // record 0-21, then the messages' (contents from 24).
    const Case kCases[] = {
        {"key record version", true, 0, 0x02, "MsgConn: key record of version 3 with 64 value bytes refused",
         true, false},
        {"key record length", true, 2, 0x01, "MsgConn: key record of version 1 with 65 value bytes refused",
         true, false},
        {"client's public value", true, 30, 0x10, "MsgConn: the server's keys do not match its peer's", true,
         true},
        {"client's confirmation", true, 71, 0x04, "MsgConn: the server's keys do not match its peer's", true,
         false},
        {"server's confirmation", false, 3, 0x80, "MsgConn: the client's keys do not match its peer's", false,
         true},
        {"dropped confirmation byte", false, 1, 0, "MsgConn: the client's keys do not match its peer's",
         false, true},
        {"message id towards the server", true, 93, 0x40,
         "MsgConn: the server got a record that fails its check; closing", true, false},
        {"message id towards the client", false, 25, 0x40,
         "MsgConn: the client got a record that fails its check; closing", false, true},
        {"string length towards the client", false, 26, 0x08,
         "MsgConn: the client got a record that fails its check; closing", false, true},
        {"a character of the text towards the client", false, 28, 0x01,
         "MsgConn: the client got a record that fails its check; closing", false, true},
        {"record length towards the client", false, 22, 0x02,
         "MsgConn: the client got a record that fails its check; closing", false, true},
        {"record length out of range", false, 23, 0x80,
         "MsgConn: the client got a record that has a length out of range; closing", false, true},
        {"MAC towards the server", true, 90 + 2 + 24, 0x01,
         "MsgConn: the server got a record that fails its check; closing", true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        CSession s;
        CTestByteStream& stream = c.toServer ? s.session.pipe.toServer : s.session.pipe.toClient;
        if (c.mask)
            stream.Corrupt(c.offset, c.mask);
        else
            stream.Drop(c.offset, 1);
        const Bytes record = IStringRecord(u"abc", 9);
        MsgConnSend(s.session.client, (uint32_t)record.size(), record.data());
        s.session.Pump();
        MsgConnSend(s.session.server, (uint32_t)record.size(), record.data());
        s.session.Pump();
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        EXPECT_EQ(c.serverCloses, MsgConnGetState(s.session.server) == MSG_CONN_STATE_CLOSED);
        EXPECT_EQ(c.clientCloses, MsgConnGetState(s.session.client) == MSG_CONN_STATE_CLOSED);
        if (c.serverCloses) {
            EXPECT_TRUE(s.serverSeen.records.empty());
        }
        if (c.clientCloses) {
            EXPECT_TRUE(s.clientSeen.records.empty());
        }
    }
}

// A client whose key record carries a value out of range is refused by the
// server before any key is made.
TEST(MsgConn, ServerRefusesAClientValueOutOfRange) {
    const MsgServerRecord& record = TestMsgGetServerRecord();
    const Bytes kValues[] = {Bytes(MSG_KEY_BYTES, 0), IExport(CBigNum(1u)),
                             Bytes(record.prime, record.prime + MSG_KEY_BYTES)};
    for (const Bytes& value : kValues) {
        CTestLogCapture log;
        CTestMsgPipe pipe;
        TestMsgRecorder seen;
        MsgConn* const server = MsgConnCreateServer(TestMsgGetChannel(), &pipe.serverEnd, &seen, record,
                                                    TestMsgGetServerPrivate());
        Bytes keyRecord = {1, 0, 64, 0};
        keyRecord.insert(keyRecord.end(), value.begin(), value.end());
        pipe.clientEnd.Write(keyRecord.data(), (uint32_t)keyRecord.size());
        EXPECT_FALSE(MsgConnUpdate(server));
        EXPECT_EQ(1u, log.CountLines("MsgConn: the peer's public value is out of range"));
        EXPECT_EQ(0u, pipe.toClient.GetWritten());
        MsgConnDestroy(server);
    }
}

TEST(MsgConn, UnusableServerRecordLeavesTheClientClosed) {
    MsgServerRecord bad = TestMsgGetServerRecord();
    memset(bad.publicValue, 0, sizeof(bad.publicValue));
    bad.publicValue[0] = 1;
    CTestMsgServerRecordScope scope(bad);
    CTestLogCapture log;
    CTestMsgPipe pipe;
    TestMsgRecorder seen;
    MsgConn* const client = MsgConnCreate(TestMsgGetChannel(), &pipe.clientEnd, &seen);
    EXPECT_EQ(MSG_CONN_STATE_CLOSED, MsgConnGetState(client));
    EXPECT_EQ(1u,
              log.CountLines("MsgConn: the server record is not usable: the public value is out of range"));
    const Bytes record = IStringRecord(u"abc", 9);
    MsgConnSend(client, (uint32_t)record.size(), record.data());
    MsgConnFlush(client);
    EXPECT_EQ(0u, pipe.toServer.GetWritten());
    MsgConnDestroy(client);
}

TEST(MsgConn, NothingIsSentBeforeTheKeys) {
    CTestMsgPipe pipe;
    TestMsgRecorder seen;
    MsgConn* const server = MsgConnCreateServer(TestMsgGetChannel(), &pipe.serverEnd, &seen,
                                                TestMsgGetServerRecord(), TestMsgGetServerPrivate());
    const Bytes record = IStringRecord(u"abc", 9);
    MsgConnSend(server, (uint32_t)record.size(), record.data());
    MsgConnSendRaw(server, record.data(), (uint32_t)record.size());
    MsgConnFlush(server);
    EXPECT_EQ(0u, pipe.toClient.GetWritten());
    MsgConnDestroy(server);
}

TEST(MsgConn, PeerCloseAndFailedWritesCloseTheConnection) {
    {
        CTestLogCapture log;
        CSession s;
        s.session.Pump();
        s.session.pipe.toClient.Close();
        EXPECT_FALSE(MsgConnUpdate(s.session.client));
        EXPECT_EQ(1u, log.CountLines("MsgConn: the client's peer closed the connection"));
    }
    {
        CTestLogCapture log;
        CSession s;
        s.session.Pump();
        s.session.pipe.clientEnd.FailWrites();
        const Bytes record = IStringRecord(u"abc", 9);
        MsgConnSend(s.session.client, (uint32_t)record.size(), record.data());
        MsgConnFlush(s.session.client);
        EXPECT_EQ(MSG_CONN_STATE_CLOSED, MsgConnGetState(s.session.client));
        EXPECT_EQ(1u, log.CountLines("MsgConn: the client cannot write; closing"));
    }
    {
        // The key record itself cannot go out: the client stays closed.
        CTestMsgServerRecordScope scope;
        CTestLogCapture log;
        CTestMsgPipe pipe;
        pipe.clientEnd.FailWrites();
        TestMsgRecorder seen;
        MsgConn* const client = MsgConnCreate(TestMsgGetChannel(), &pipe.clientEnd, &seen);
        EXPECT_EQ(MSG_CONN_STATE_CLOSED, MsgConnGetState(client));
        EXPECT_EQ(1u, log.CountLines("MsgConn: the client cannot write; closing"));
        MsgConnDestroy(client);
    }
}

// The shared value and the keys made from it are gone from the connection
// once the streams are keyed, and no log line shows them.
TEST(MsgConn, SecretsAreWipedAndNeverLogged) {
    CTestLogCapture log;
    CSession s;
    s.session.Pump();
    ASSERT_EQ(MSG_CONN_STATE_OPEN, MsgConnGetState(s.session.client));
    // The test knows the server's private value, so it can make the secret.
    const Bytes& up = s.session.pipe.toServer.GetHistory();
    uint8_t secret[MSG_KEY_BYTES];
    const CBigNum serverPrivate(MSG_KEY_BYTES, TestMsgGetServerPrivate());
    ASSERT_TRUE(IMsgKeyAgree(TestMsgGetServerRecord(), serverPrivate, up.data() + 4, secret));
    uint8_t up20[I_MSG_DERIVED_KEY_BYTES], down20[I_MSG_DERIVED_KEY_BYTES];
    IMsgKeyDerive(secret, MSG_DIRECTION_TO_SERVER, up20);
    IMsgKeyDerive(secret, MSG_DIRECTION_TO_CLIENT, down20);

    for (const MsgConn* mc : {s.session.client, s.session.server}) {
        const uint8_t* const begin = reinterpret_cast<const uint8_t*>(mc);
        const Bytes memory(begin, begin + IMsgConnGetBytes());
        EXPECT_FALSE(IContains(memory, Bytes(secret, secret + 16)));
        EXPECT_FALSE(IContains(memory, Bytes(up20, up20 + 16)));
        EXPECT_FALSE(IContains(memory, Bytes(down20, down20 + 16)));
        EXPECT_FALSE(IContains(memory, Bytes(TestMsgGetServerPrivate(), TestMsgGetServerPrivate() + 16)));
    }
    // Every 4 bytes of the secret, as raw bytes and as hex, in no log line.
    const std::string text = log.Text();
    for (uint32_t i = 0; i + 4 <= MSG_KEY_BYTES; i += 4) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%02x%02x%02x%02x", secret[i], secret[i + 1], secret[i + 2],
                 secret[i + 3]);
        EXPECT_EQ(std::string::npos, text.find(hex));
        EXPECT_EQ(std::string::npos, text.find(std::string(secret + i, secret + i + 4)));
    }
}

// A handler that refuses its message stops the connection; what followed it
// in the same read reaches no handler.
TEST(MsgConn, HandlerRefusalClosesTheConnection) {
    CTestLogCapture log;
    CSession s;
    s.session.Pump();
    const uint32_t refused[] = {TEST_MSG_REFUSED, 1};
    const Bytes after = IStringRecord(u"abc", 9);
    MsgConnSend(s.session.server, sizeof(refused), refused);
    MsgConnSend(s.session.server, (uint32_t)after.size(), after.data());
    s.session.Pump();
    EXPECT_EQ(MSG_CONN_STATE_CLOSED, MsgConnGetState(s.session.client));
    EXPECT_EQ(1, s.clientSeen.refused);
    EXPECT_TRUE(s.clientSeen.records.empty());
    EXPECT_EQ(1u, log.CountLines("Msg: message 11 refused by its handler"));
}

namespace {

struct CPreambleSeen {
    Bytes bytes;
    int calls = 0;
    bool answer = true;
};

bool IPreambleProc(const uint8_t data[], uint32_t bytes, void* param) {
    CPreambleSeen* const seen = static_cast<CPreambleSeen*>(param);
    seen->bytes.assign(data, data + bytes);
    ++seen->calls;
    return seen->answer;
}

} // namespace

// An opening record goes between the confirmation and the first message,
// whole and once however the reads split it; messages sent right behind it
// still decode; a refused record closes the connection before any message.
TEST(MsgConn, AnOpeningRecordComesWholeBeforeTheMessages) {
    const std::vector<uint32_t> kSplits[] = {{}, {1}, {5, 3}, {70}};
    const std::vector<Bytes> script = IScript();
    Bytes opening(64);
    for (size_t i = 0; i < opening.size(); ++i)
        opening[i] = (uint8_t)(i * 11 + 3);
    for (const bool accept : {true, false}) {
        for (const std::vector<uint32_t>& split : kSplits) {
            SCOPED_TRACE(::testing::PrintToString(split) + (accept ? " accepted" : " refused"));
            CSession s;
            CPreambleSeen seen;
            seen.answer = accept;
            MsgConnExpectPreamble(s.session.server, (uint32_t)opening.size(), IPreambleProc, &seen);
            s.session.pipe.toServer.SetReadSizes(split);
            MsgConnSendRaw(s.session.client, opening.data(), (uint32_t)opening.size());
            ISend(s.session.client, script, 0);
            s.session.Pump();
            EXPECT_EQ(1, seen.calls);
            EXPECT_EQ(opening, seen.bytes);
            EXPECT_EQ(accept ? script : std::vector<Bytes>(), s.serverSeen.records);
            EXPECT_EQ(accept ? MSG_CONN_STATE_OPEN : MSG_CONN_STATE_CLOSED,
                      MsgConnGetState(s.session.server));
        }
    }
}
