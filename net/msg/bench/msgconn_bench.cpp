// Megabytes per second through an enciphered connection beside raw RC4 over
// the same bytes: 8 KB messages sent by the fake server and decoded by the
// client (encode, encipher, the in-memory pipe, decipher, decode) against
// the cipher alone; and the same over a real socket on the loopback (the
// server's sends, the socket thread, the socket's buffer and its lock).

#include <benchmark/benchmark.h>

#include "base/crypt/cptapi.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgsocket.h"
#include "tests/support/testmsgnet.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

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
