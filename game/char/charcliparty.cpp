// The character client's messages that the party client keeps: the party
// value of a player, and the team agents of the agent team list.
#include "game/char/charcliint.h"

#include "game/mission/missioncli.h"
#include "game/mission/missionteam.h"
#include "game/party/partycli.h"

#include "net/msg/msg.h"

#include "base/rtl/core/memprim.h"

namespace {

constexpr uint32_t CHAR_MSG_PARTY_PLAYER_VALUE = 52;

struct CharMsgPartyPlayerValue {
    uint32_t id;
    uint32_t playerId;
    uint32_t value;
};

bool IOnPartyPlayerValue(const void* message, void*) {
    const CharMsgPartyPlayerValue& r =
        MsgRecord<CharMsgPartyPlayerValue>(message, CHAR_MSG_PARTY_PLAYER_VALUE);
    PartyCliSetPlayerValue(r.playerId, r.value);
    return true;
}

const MsgField kPartyPlayerValue[] = {CHAR_MSG_PARTY_PLAYER_VALUE, MSG_FIELD_INT16, MSG_FIELD_U32};

const MsgRecvEntry kRecv[] = {
    {kPartyPlayerValue, (uint32_t)arrsize(kPartyPlayerValue), IOnPartyPlayerValue},
};

[[maybe_unused]] const bool s_tableRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

void ICharCliTellTeamParties(AgentId agent, uint32_t teamKey, bool joined) {
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return;
    // Several teams may share the key: each party hears of it.
    for (uint32_t skip = 0;; ++skip) {
        const uint32_t partyId = MissionCliFindTeam(teamKey, skip);
        if (!partyId)
            return;
        if (joined)
            PartyCliAddTeamAgent(partyId, agent);
        else
            PartyCliRemoveTeamAgent(partyId, agent);
    }
}
