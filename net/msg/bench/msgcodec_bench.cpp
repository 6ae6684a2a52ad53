// Messages per second through the codec: a small agent movement message and
// an 8 KB list of words, encoded into wire bytes and decoded from a stream
// of them fed as the socket would (one segment per read).

#include <benchmark/benchmark.h>

#include "net/msg/msgcodec.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Each id appears twice, as the first entry of its field table and as the first word of its
// record, and the two must agree.
enum : uint32_t { BENCH_MSG_MOVE = 41, BENCH_MSG_LIST = 42, BENCH_MSG_TEXT = 43 };

struct BenchMove {
    uint32_t id;
    uint32_t agent;
    float x, y;
    uint32_t plane, currentPlane;
};
// 4 + 4 + 2046 * 4 = 8192 bytes, the 8 KB message. The 2046 is repeated in kList and IList, so
// change them together.
struct BenchList {
    uint32_t id;
    uint32_t count;
    uint32_t words[2046];
};
struct BenchText {
    uint32_t id;
    uint32_t channel;
    char16_t text[122];
};

// The id is an entry too, and one MSG_FIELD_POINT covers both x and y, so the six members of
// BenchMove take five entries.
const MsgField kMove[] = {BENCH_MSG_MOVE, MSG_FIELD_INT32, MSG_FIELD_POINT, MSG_FIELD_INT16, MSG_FIELD_INT16};
const MsgField kList[] = {BENCH_MSG_LIST, MsgFieldCount16(2046), MsgFieldArray(2, 2046)};
const MsgField kText[] = {BENCH_MSG_TEXT, MSG_FIELD_INT8, MsgFieldWstr(122)};

// param is the counter whose address IDecodeBench gives MsgDecoderInit.
bool ICount(const void*, void* param) {
    ++*static_cast<uint64_t*>(param);
    return true;
}

const MsgChannel* IChannel() {
    static const int s_key = 0;
    // The static initializer registers the channel once, on the first call; the address of s_key
    // identifies it in both the registration and the lookup.
    static const MsgChannel* const s_channel = [] {
        static const MsgSendEntry send[] = {{kMove, 5}, {kList, 3}, {kText, 3}};
        static const MsgRecvEntry recv[] = {{kMove, 5, ICount}, {kList, 3, ICount}, {kText, 3, ICount}};
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, send, 3, recv, 3);
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

template <class Record>
std::unique_ptr<Record> IRecord(uint32_t id) {
    auto record = std::make_unique<Record>();
    memset(record.get(), 0, sizeof(Record));
    record->id = id;
    return record;
}

std::unique_ptr<BenchMove> IMove() {
    auto move = IRecord<BenchMove>(BENCH_MSG_MOVE);
    *move = {BENCH_MSG_MOVE, 0x1234, 100.5f, -20.25f, 1, 0};
    return move;
}
std::unique_ptr<BenchList> IList() {
    auto list = IRecord<BenchList>(BENCH_MSG_LIST);
    list->count = 2046;
    // Unsigned arithmetic wraps, which spreads the values over all 32 bits: i = 2 gives
    // 1013904226.
    for (uint32_t i = 0; i < 2046; ++i)
        list->words[i] = i * 2654435761u;
    return list;
}
std::unique_ptr<BenchText> IText() {
    auto text = IRecord<BenchText>(BENCH_MSG_TEXT);
    // Units 100 to 121 stay zero from IRecord, which terminates the string.
    for (int i = 0; i < 100; ++i)
        text->text[i] = (char16_t)('a' + i % 26);
    return text;
}

template <class Record>
void IEncodeBench(benchmark::State& state, const Record& record) {
    std::vector<uint8_t> wire(MSG_MAX_BUFFER_SIZE);
    uint32_t bytes = 0;
    for (auto _ : state) {
        // Every pass overwrites the same buffer; the last size returned stands for all passes in
        // the byte total.
        bytes = MsgEncode(IChannel(), sizeof(Record), &record, 0, wire.data(), (uint32_t)wire.size());
        benchmark::DoNotOptimize(wire.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Decodes a stream of copies of one message, in reads of one segment.
template <class Record>
void IDecodeBench(benchmark::State& state, const Record& record, uint32_t copies) {
    std::vector<uint8_t> wire(MSG_MAX_BUFFER_SIZE);
    // The arguments are evaluated before the resize, so the encoder gets the full buffer and wire
    // is then cut to the message's length.
    wire.resize(MsgEncode(IChannel(), sizeof(Record), &record, MSG_SEND_FLAG_PLAIN_ID, wire.data(),
                          (uint32_t)wire.size()));
    // The copies lie back to back, so a message may straddle two reads. The stream ends on a
    // message boundary, which lets one decoder take it again in every iteration.
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < copies; ++i)
        stream.insert(stream.end(), wire.begin(), wire.end());
    auto decoder = std::make_unique<MsgDecoder>();
    uint64_t handled = 0;
    MsgDecoderInit(decoder.get(), IChannel(), &handled);
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += MSG_SEND_BUFFER_SIZE)
            MsgDecoderFeed(decoder.get(), stream.data() + at,
                           std::min<size_t>(MSG_SEND_BUFFER_SIZE, stream.size() - at));
    }
    // Three iterations of 1000 copies must count 3000; a decoder that stopped early would
    // otherwise show a false speed.
    if (handled != (uint64_t)state.iterations() * copies)
        state.SkipWithError("messages lost");
    state.SetItemsProcessed(state.iterations() * copies);
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_MsgEncodeSmall(benchmark::State& state) {
    // The temporary record lives until the call returns, so the reference holds for the whole run.
    IEncodeBench(state, *IMove());
}
void BM_MsgEncodeText(benchmark::State& state) {
    IEncodeBench(state, *IText());
}
void BM_MsgEncode8K(benchmark::State& state) {
    IEncodeBench(state, *IList());
}
void BM_MsgDecodeSmall(benchmark::State& state) {
    IDecodeBench(state, *IMove(), 1000);
}
void BM_MsgDecodeText(benchmark::State& state) {
    IDecodeBench(state, *IText(), 100);
}
void BM_MsgDecode8K(benchmark::State& state) {
    // Fewer copies for the larger message keep one iteration short; rates count messages, not
    // iterations.
    IDecodeBench(state, *IList(), 4);
}

} // namespace

// Any subset can run alone, since whichever benchmark comes first sets up the channel through
// IChannel.
BENCHMARK(BM_MsgEncodeSmall);
BENCHMARK(BM_MsgEncodeText);
BENCHMARK(BM_MsgEncode8K);
BENCHMARK(BM_MsgDecodeSmall);
BENCHMARK(BM_MsgDecodeText);
BENCHMARK(BM_MsgDecode8K);
