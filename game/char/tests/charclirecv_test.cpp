// The character client's receive table as the game channel holds it: the ids
// the server may send it, and the ids that reach one handler between them.
#include <gtest/gtest.h>

#include "net/msg/msg.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// The character messages lie in this block of ids; the channel's other
// modules keep outside it, so whatever is registered here is the character
// client's.
constexpr uint32_t kFirstId = 40;
constexpr uint32_t kLastId = 260;

// Every id the server may send the character client: 48 to 252 but for the
// three it never sends (78, 84, 126).
std::set<uint32_t> IExpectedIds() {
    std::set<uint32_t> ids;
    for (uint32_t id = 48; id <= 252; ++id) {
        if (id != 78 && id != 84 && id != 126)
            ids.insert(id);
    }
    return ids;
}

// Pairs of messages of one layout and one meaning, read by one handler.
struct SharedPair {
    uint32_t first;
    uint32_t second;
};
const SharedPair kSharedPairs[] = {
    {114, 115}, {131, 214}, {158, 159}, {161, 162}, {215, 248}, {225, 226},
};

TEST(CharCliRecvTable, HoldsExactlyTheServersCharacterMessages) {
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    ASSERT_NE(nullptr, channel);

    std::set<uint32_t> registered;
    for (uint32_t id = kFirstId; id <= kLastId; ++id) {
        const MsgRecvEntry* const entry = MsgChannelGetRecv(channel, id);
        if (entry == nullptr)
            continue;
        registered.insert(id);
        EXPECT_NE(nullptr, entry->dispatch) << "message " << id << " has no handler";
        EXPECT_EQ(id, entry->desc[0]) << "message " << id << " is described under another id";
    }
    const std::set<uint32_t> expected = IExpectedIds();
    ASSERT_EQ(202u, expected.size());

    for (const uint32_t id : expected)
        EXPECT_TRUE(registered.count(id) != 0) << "message " << id << " is not received";
    for (const uint32_t id : registered)
        EXPECT_TRUE(expected.count(id) != 0) << "message " << id << " is received but not expected";
    EXPECT_EQ(expected.size(), registered.size());
}

TEST(CharCliRecvTable, OnlyTheSharedPairsReachOneHandler) {
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    ASSERT_NE(nullptr, channel);

    std::set<std::pair<uint32_t, uint32_t>> pairs;
    for (const SharedPair& pair : kSharedPairs)
        pairs.insert({pair.first, pair.second});

    // Group the registered ids by their handler: every group is one id, or
    // exactly one of the pairs.
    std::map<MsgHandler, std::vector<uint32_t>> byHandler;
    for (const uint32_t id : IExpectedIds()) {
        const MsgRecvEntry* const entry = MsgChannelGetRecv(channel, id);
        if (entry != nullptr)
            byHandler[entry->dispatch].push_back(id);
    }
    for (const auto& [handler, ids] : byHandler) {
        if (ids.size() == 1)
            continue;
        const bool isPair = ids.size() == 2 && pairs.count({ids[0], ids[1]}) != 0;
        EXPECT_TRUE(isPair) << "messages " << ids[0] << " and " << ids[1]
                            << (ids.size() > 2 ? " and more" : "") << " share a handler";
    }
    for (const SharedPair& pair : kSharedPairs) {
        const MsgRecvEntry* const first = MsgChannelGetRecv(channel, pair.first);
        const MsgRecvEntry* const second = MsgChannelGetRecv(channel, pair.second);
        ASSERT_NE(nullptr, first) << "message " << pair.first;
        ASSERT_NE(nullptr, second) << "message " << pair.second;
        EXPECT_EQ(first->dispatch, second->dispatch) << "messages " << pair.first << " and " << pair.second;
    }
}

} // namespace
