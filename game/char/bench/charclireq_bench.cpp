// Requests packed and queued on the game connection per second, against
// encoding the same records alone (the bound the requests work under): a
// mix of eight requests, gated and not, with strings and counted arrays.
#include <benchmark/benchmark.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "base/rtl/core/str.h"
#include "net/msg/msgcodec.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cstring>
#include <vector>

namespace {

// One side calls the client's request functions over a test connection; the other encodes prebuilt
// records of the same requests. IRequests and IRecords are a pair: the same eight kinds, in the
// same order, with the same arguments for a given round. A change to one needs the same change in
// the other, or the two rates stop being comparable. The encoding side builds its records before
// the timing starts and needs no connection.
constexpr uint32_t ROUNDS = 128;
constexpr uint32_t KINDS = 8;
constexpr uint32_t REQUESTS = ROUNDS * KINDS;

const uint32_t kGive[] = {0x41, 0x42, 0x43};
const uint32_t kRecv[] = {0x51};
const CharCliKnot kKnots[] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
const char16_t kName[] = u"Wardens of the Ashen Gate";

void IRequests(uint32_t round) {
    CharCliSendUseItemOnAgent(12, round);
    CharCliRequestInteract(40 + round);
    CharCliSendPath(round, 4, kKnots);
    // The counts 3 and 1 are the lengths of kGive and kRecv and have to follow them if the arrays
    // change.
    CharCliSendTraderTransaction(CHAR_TRANSACTION_BUY, 1, round, 3, kGive, 2, 1, kRecv);
    CharCliSendGuildRegister(round, kName, u"WAG");
    CharCliHeroSetAiMode(30, round % CHAR_AI_MODES);
    CharCliSendVote(kName, round % CHAR_VOTES);
    CharCliSendMoveToAgent(50 + round);
}

// The records the requests above pack, built alike.
struct Packed {
    std::vector<uint8_t> bytes;
};

template <class T>
Packed IPacked(const T& record) {
    // Copies the record's raw bytes, so T has to be trivially copyable with its strings and arrays
    // held inline; a pointer member would be copied as a mere address.
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(&record);
    return {std::vector<uint8_t>(first, first + sizeof(record))};
}

std::vector<Packed> IRecords(uint32_t round) {
    CharMsgPath path = {CHAR_MSG_PATH, round, 4, {}};
    // x fills the low half and y the high half: the knot 3, 4 becomes 0x00040003.
    for (uint32_t i = 0; i < 4; ++i)
        path.knotData[i] = (uint32_t)kKnots[i].x | (uint32_t)kKnots[i].y << 16;
    // The empty braces zero both item arrays, so the slots past the copied items stay 0.
    CharMsgTraderTransaction trader = {
        CHAR_MSG_TRADER_TRANSACTION, CHAR_TRANSACTION_BUY, 1, round, 3, {}, 2, 1, {}};
    memcpy(trader.giveItems, kGive, sizeof(kGive));
    memcpy(trader.recvItems, kRecv, sizeof(kRecv));
    CharMsgGuildRegister guild = {CHAR_MSG_GUILD_REGISTER, round, {}, {}};
    StrCopy(guild.name, kName, CHAR_GUILD_NAME_CHARS);
    StrCopy(guild.tag, u"WAG", CHAR_GUILD_TAG_CHARS);
    CharMsgVote vote = {CHAR_MSG_VOTE, {}, round % CHAR_VOTES};
    StrCopy(vote.text, kName, CHAR_VOTE_TEXT_CHARS);
    // The last record carries a second value, 1, which the matching call in IRequests does not
    // pass.
    return {
        IPacked(CharMsgValues2{CHAR_MSG_USE_ITEM_ON_AGENT, {12, round}}),
        IPacked(CharMsgValue{CHAR_MSG_INTERACT, 40 + round}),
        IPacked(path),
        IPacked(trader),
        IPacked(guild),
        IPacked(CharMsgValues2{CHAR_MSG_HERO_SET_AI_MODE, {30, round % CHAR_AI_MODES}}),
        IPacked(vote),
        IPacked(CharMsgValues2{CHAR_MSG_MOVE_TO_AGENT, {50 + round, 1}}),
    };
}

void BM_CharCliRequests(benchmark::State& state) {
    const CTestPropScope scope;
    CTestGameSession session;
    if (!session.IsConnected()) {
        state.SkipWithError("no game connection");
        return;
    }
    // A living controlled character on a game map: every gate holds.
    ICharCliGetContext()->localPlayerId = 3;
    // The record of player 3 is grown before the agent of the matching player class is created;
    // that agent, 12, is also the one the first request names.
    ICharCliPlayerGrow(ICharCliGetContext(), 3);
    CTestWorld::Get().CreateAgent(12, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + 3);
    IMissionCliSetMap(MISSION_MAP_GAME);
    // A reference, so the wait and the clear below act on the server's own inbox.
    std::vector<std::vector<uint8_t>>& received = session.Server().messages.at(0);
    for (auto _ : state) {
        for (uint32_t round = 0; round < ROUNDS; ++round)
            IRequests(round);
        // The server drains the socket outside the timing, so that a full
        // socket never holds the client back.
        state.PauseTiming();
        // Waits for all 1,024 messages of the pass, so the count is met only if each request gets
        // through its gate.
        session.Run([&] { return received.size() >= REQUESTS; });
        // Without this the next wait would be met at once by the old messages.
        received.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
    IMissionCliResetForTest();
}
BENCHMARK(BM_CharCliRequests);

void BM_CharCliEncodeOnly(benchmark::State& state) {
    const CTestPropScope scope;
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    std::vector<Packed> records;
    for (uint32_t round = 0; round < ROUNDS; ++round) {
        const std::vector<Packed> packed = IRecords(round);
        records.insert(records.end(), packed.begin(), packed.end());
    }
    // Each encode overwrites this one buffer; passing it to DoNotOptimize keeps the compiler from
    // dropping the writes.
    uint8_t out[MSG_MAX_BUFFER_SIZE];
    for (auto _ : state) {
        for (const Packed& record : records) {
            const uint32_t bytes =
                MsgEncode(channel, (uint32_t)record.bytes.size(), record.bytes.data(), 0, out, sizeof(out));
            benchmark::DoNotOptimize(bytes);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * REQUESTS);
}
BENCHMARK(BM_CharCliEncodeOnly);

} // namespace
