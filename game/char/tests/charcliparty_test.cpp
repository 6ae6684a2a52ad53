// The character client's messages that reach the party client.
#include <gtest/gtest.h>

#include "game/party/partycli.h"
#include "game/party/partycliseam.h"

#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "tests/support/testprop.h"

#include "base/os/exe/exeapi.h"

namespace {

// Sends two value records through receive entry 52 of the game channel, as the network would, and
// reads them back from the party client by position. The inner block ends the property scope
// before the text buffers and the platform are torn down.
struct PartyValueRecord {
    uint32_t id;
    uint32_t playerId;
    uint32_t value;
};

TEST(CharCliPartyTest, APlayersPartyValueReachesTheValueStack) {
    {
        const CTestPropScope scope;
        IPartyCliAddSlot(PARTY_SLOT_PLAYER, 5);
        IPartyCliAddSlot(PARTY_SLOT_PLAYER, 6);
        const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
        const MsgRecvEntry* const entry = MsgChannelGetRecv(channel, 52);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(sizeof(PartyValueRecord), MsgDescGetRecordBytes(entry->desc, entry->count));
        // Player 6's record goes first, yet holder 0 is player 5 and holder 1 has the 9: slot
        // order counts, not arrival.
        for (const PartyValueRecord& record : {PartyValueRecord{52, 6, 9}, PartyValueRecord{52, 5, 4}})
            ASSERT_TRUE(entry->dispatch(&record, nullptr));
        ASSERT_NE(nullptr, PartyCliGetValueHolder(0));
        EXPECT_EQ(5u, PartyCliGetValueHolder(0)->playerId);
        EXPECT_EQ(9u, PartyCliGetValueHolder(1)->value);
    }
    TextReleaseTempBuffers();
    ExeTeardown();
}

} // namespace
