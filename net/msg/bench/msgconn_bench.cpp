// Megabytes per second through an enciphered connection beside raw RC4 over
// the same bytes: 8 KB messages sent by the fake server and decoded by the
// client (encode, encipher and MAC, the in-memory pipe, check and decipher,
// decode: both sides' work, so at best half of what raw RC4 moves) against
// the cipher alone; each side of the link apart (BM_LinkSend: encipher, MAC
// and frame a record; BM_LinkReceive: read, check, decipher and hand it
// over), which is what one end of a real connection does; and the same over
// a real socket on the loopback (the server's sends, the socket thread, the
// socket's buffer and its lock). Medians of interleaved runs:
//
//   cmake --preset bench && cmake --build --preset bench --target ks_net_bench
//   build/bench/net/msg/ks_net_bench --benchmark_filter='Link|Raw|ConnectionBlocks$' \
//       --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
//       --benchmark_report_aggregates_only=true
//
// RESULTS

#include <benchmark/benchmark.h>

#include "base/crypt/cptapi.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgconn.h"
#include "net/msg/msglink.h"
#include "net/msg/msgsocket.h"
#include "tests/support/testmsgnet.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

enum : uint32_t { BENCH_MSG_BLOCK = 51 };

struct BenchBlock {
    uint32_t id;
    uint8_t bytes[8000];
};

const MsgField kBlock[] = {BENCH_MSG_BLOCK, MsgFieldBlock(8000)};

bool ICount(const void*, void* param) {
    ++*static_cast<uint64_t*>(param);
    return true;
}

const MsgChannel* IChannel() {
    static const int s_key = 0;
    static const MsgChannel* const s_channel = [] {
        static const MsgSendEntry send[] = {{kBlock, 2}};
        static const MsgRecvEntry recv[] = {{kBlock, 2, ICount}};
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, send, 1, recv, 1);
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

void BM_ConnectionBlocks(benchmark::State& state) {
    CTestMsgServerRecordScope scope;
    uint64_t clientSeen = 0, serverSeen = 0;
    CTestMsgSession session(IChannel(), &clientSeen, &serverSeen);
    session.Pump();
    session.pipe.toClient.KeepHistory(false);
    auto record = std::make_unique<BenchBlock>();
    record->id = BENCH_MSG_BLOCK;
    for (uint32_t i = 0; i < sizeof(record->bytes); ++i)
        record->bytes[i] = (uint8_t)(i * 7);
    for (auto _ : state) {
        MsgConnSendEx(session.server, sizeof(BenchBlock), record.get(), MSG_SEND_FLAG_PLAIN_ID);
        MsgConnFlush(session.server);
        MsgConnUpdate(session.client);
    }
    if (clientSeen != (uint64_t)state.iterations())
        state.SkipWithError("messages lost");
    state.SetBytesProcessed(state.iterations() * (int64_t)(2 + sizeof(record->bytes)));
}
BENCHMARK(BM_ConnectionBlocks);

void BM_ConnectionBlocksLoopback(benchmark::State& state) {
    CTestMsgServerRecordScope scope;
    CTestMsgNetServer server(IChannel());
    MsgSocket* const socket = MsgSocketConnect(server.Addr());
    if (!TestWaitUntil([&] {
            server.Pump();
            return MsgSocketUpdate(socket) != MSG_SOCKET_STATE_CONNECTING;
        })) {
        state.SkipWithError("no connection");
        MsgSocketDestroy(socket);
        return;
    }
    uint64_t clientSeen = 0;
    MsgConn* const client = MsgConnCreate(IChannel(), MsgSocketGetTransport(socket), &clientSeen);
    TestWaitUntil([&] {
        server.Pump();
        MsgConnUpdate(client);
        return server.Count() == 1 && server.Conn(0).IsOpen() &&
               MsgConnGetState(client) == MSG_CONN_STATE_OPEN;
    });
    auto record = std::make_unique<BenchBlock>();
    record->id = BENCH_MSG_BLOCK;
    for (uint32_t i = 0; i < sizeof(record->bytes); ++i)
        record->bytes[i] = (uint8_t)(i * 7);
    for (auto _ : state) {
        server.Conn(0).Send(sizeof(BenchBlock), record.get());
        MsgConnUpdate(client);
    }
    const uint64_t sent = (uint64_t)state.iterations();
    if (!TestWaitUntil([&] { return !MsgConnUpdate(client) || clientSeen == sent; }) || clientSeen != sent)
        state.SkipWithError("messages lost");
    state.SetBytesProcessed(state.iterations() * (int64_t)(2 + sizeof(record->bytes)));
    MsgConnDestroy(client);
    MsgSocketDestroy(socket);
}
BENCHMARK(BM_ConnectionBlocksLoopback);

// The link alone, each side apart: what one side does per record (the
// cipher, the MAC, the record's framing and its copies) beside raw RC4 over
// the same bytes. Each link's transport writes into one byte queue in memory
// and reads from the other.
struct BenchQueue {
    std::vector<uint8_t> bytes;
    size_t head = 0;
    bool keep = true; // false: writes are counted and dropped
};

class CBenchEnd : public IMsgTransport {
public:
    CBenchEnd(BenchQueue* out, BenchQueue* in) : m_out(out), m_in(in) {}
    bool Write(const uint8_t data[], uint32_t bytes) override {
        if (m_out->keep)
            m_out->bytes.insert(m_out->bytes.end(), data, data + bytes);
        return true;
    }
    uint32_t Read(uint8_t data[], uint32_t bytes) override {
        const uint32_t out = (uint32_t)std::min<size_t>(bytes, m_in->bytes.size() - m_in->head);
        memcpy(data, m_in->bytes.data() + m_in->head, out);
        m_in->head += out;
        if (m_in->head == m_in->bytes.size()) {
            m_in->bytes.clear();
            m_in->head = 0;
        }
        return out;
    }
    bool IsClosed() override { return false; }

private:
    BenchQueue* m_out;
    BenchQueue* m_in;
};

bool ICountBytes(void* param, const uint8_t[], uint32_t bytes) {
    *static_cast<uint64_t*>(param) += bytes;
    return true;
}

// A client and a server link that have agreed on their keys.
struct BenchLinks {
    CTestMsgServerRecordScope scope;
    BenchQueue toServer;
    BenchQueue toClient;
    CBenchEnd clientEnd{&toServer, &toClient};
    CBenchEnd serverEnd{&toClient, &toServer};
    MsgLink client;
    MsgLink server;
    uint64_t received = 0;

    BenchLinks() {
        MsgLinkOpenServer(&server, &serverEnd, "BenchServer", TestMsgGetServerRecord(),
                          TestMsgGetServerPrivate());
        MsgLinkOpenClient(&client, &clientEnd, "BenchClient");
        MsgLinkUpdate(&server, ICountBytes, &received);
        MsgLinkUpdate(&client, ICountBytes, &received);
        MsgLinkUpdate(&server, ICountBytes, &received);
    }
    ~BenchLinks() {
        MsgLinkRelease(&client);
        MsgLinkRelease(&server);
    }
    bool IsOpen() const {
        return MsgLinkGetState(&client) == MSG_LINK_STATE_OPEN &&
               MsgLinkGetState(&server) == MSG_LINK_STATE_OPEN;
    }
};

// One message's bytes, as the connection benchmarks send them.
constexpr uint32_t BENCH_RECORD_BYTES = 2 + 8000;

// The sending side: encipher, MAC and frame one message's bytes.
void BM_LinkSend(benchmark::State& state) {
    BenchLinks links;
    links.toClient.keep = false;
    const std::vector<uint8_t> message(BENCH_RECORD_BYTES, 0x5A);
    for (auto _ : state)
        MsgLinkWrite(&links.server, message.data(), (uint32_t)message.size());
    if (!links.IsOpen())
        state.SkipWithError("the link closed");
    state.SetBytesProcessed(state.iterations() * (int64_t)BENCH_RECORD_BYTES);
}
BENCHMARK(BM_LinkSend);

// The receiving side: read, check the MAC, decipher and hand over. The
// server makes each batch of records outside the timing.
void BM_LinkReceive(benchmark::State& state) {
    BenchLinks links;
    const std::vector<uint8_t> message(BENCH_RECORD_BYTES, 0x5A);
    constexpr unsigned BATCH = 64;
    links.received = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (unsigned i = 0; i < BATCH; ++i)
            MsgLinkWrite(&links.server, message.data(), (uint32_t)message.size());
        state.ResumeTiming();
        MsgLinkUpdate(&links.client, ICountBytes, &links.received);
    }
    if (!links.IsOpen() || links.received != (uint64_t)state.iterations() * BATCH * BENCH_RECORD_BYTES)
        state.SkipWithError("bytes lost");
    state.SetBytesProcessed(state.iterations() * (int64_t)BATCH * BENCH_RECORD_BYTES);
}
BENCHMARK(BM_LinkReceive);

void BM_RawRc4(benchmark::State& state) {
    const uint8_t key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const HCryptKey handle = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(key), key);
    std::vector<uint8_t> data(2 + 8000, 0x5A);
    TArray<uint8_t> out;
    for (auto _ : state) {
        CryptKeyProcess(handle, &out, (uint32_t)data.size(), data.data());
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
    HandleClose((HHandle)handle);
}
BENCHMARK(BM_RawRc4);

void BM_KeyAgreement(benchmark::State& state) {
    CTestMsgServerRecordScope scope;
    uint64_t seen = 0;
    for (auto _ : state) {
        CTestMsgSession session(IChannel(), &seen, &seen);
        session.Pump();
    }
}
BENCHMARK(BM_KeyAgreement);

} // namespace
