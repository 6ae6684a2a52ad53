// A roster of 500 members taking 10,000 member updates (online values, then
// the update applied by name), against one insertion into a name index of
// the same size per update: what the update costs beyond the lookup it
// cannot do without.
#include <benchmark/benchmark.h>

#include "game/guild/guildcli.h"

#include "net/msg/msg.h"
#include "tests/support/testprop.h"

#include "base/rtl/core/hash.h"
#include "base/rtl/core/str.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t MEMBERS = 500;
constexpr uint32_t UPDATES = 10000;

// Roster entries and updates both get their names here, so equal indexes give equal names, which
// the apply by name relies on.
void IName(uint32_t index, char16_t (&name)[GUILD_NAME_CHARS]) {
    char text[GUILD_NAME_CHARS];
    snprintf(text, sizeof(text), "Member %u", index);
    for (uint32_t i = 0; i < GUILD_NAME_CHARS; ++i)
        name[i] = (char16_t)(uint8_t)text[i];
}

// Each record starts with its id, which picks the receive entry; the handler gets the struct
// directly, so no wire decoding is timed.
void IDispatch(const MsgChannel* channel, const void* record) {
    const uint32_t id = *static_cast<const uint32_t*>(record);
    MsgChannelGetRecv(channel, id)->dispatch(record, nullptr);
}

void BM_GuildRosterUpdates(benchmark::State& state) {
    const CTestPropScope scope;
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    std::vector<GuildMsgMemberName> names(MEMBERS);
    for (uint32_t i = 0; i < MEMBERS; ++i) {
        GuildMsgMember member = {};
        member.id = GUILD_MSG_MEMBER_ADD;
        IName(i, member.name);
        member.rank = i % GUILD_RANKS;
        IDispatch(channel, &member);
        // Built ahead of the timed loop, so that formatting names is not measured.
        names[i].id = GUILD_MSG_UPDATE_APPLY;
        IName(i, names[i].name);
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < UPDATES; ++i) {
            // The online message carries no name, so it goes before the apply that names its
            // member.
            const GuildMsgOnline online = {GUILD_MSG_UPDATE_ONLINE, i, i & 1};
            IDispatch(channel, &online);
            // 7 shares no factor with 500, so any 500 updates in a row reach each member once: 0,
            // 7, 14, and at i = 72 member 4.
            IDispatch(channel, &names[(i * 7) % MEMBERS]);
        }
    }
    // Members take slots from 1 in order: the last update's member.
    const GuildCliMember* const last = GuildCliGetMemberBySlot(1 + (UPDATES - 1) * 7 % MEMBERS);
    // The last i is 9999: 69993 % 500 is 493, so slot 494 must hold 9999.
    if (!last || last->lastOnline != UPDATES - 1)
        state.SkipWithError("the updates did not apply");
    state.SetItemsProcessed((int64_t)state.iterations() * UPDATES);
}
BENCHMARK(BM_GuildRosterUpdates)->Unit(benchmark::kMillisecond);

struct Node {
    char16_t name[GUILD_NAME_CHARS];
    THashLink hashLink;
};

void BM_GuildNameIndexInsert(benchmark::State& state) {
    std::vector<Node> nodes(MEMBERS);
    // Declared after the nodes, so it is destroyed before the links it uses.
    HASH_DECLARE(Node, hashLink) index;
    for (uint32_t i = 0; i < MEMBERS; ++i) {
        IName(i, nodes[i].name);
        index.Insert(&nodes[i], StrHash(nodes[i].name));
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < UPDATES; ++i) {
            Node& node = nodes[(i * 7) % MEMBERS];
            // Each node was already inserted by the fill above; the name is hashed again every
            // time, so hashing is part of the measured cost.
            index.Insert(&node, StrHash(node.name));
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * UPDATES);
}
BENCHMARK(BM_GuildNameIndexInsert)->Unit(benchmark::kMillisecond);

} // namespace
