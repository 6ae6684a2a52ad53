// The game-state machine's travel step: in a game the party's travel
// messages carry the travel to the game server, outside one the mission
// client asks the authentication server for a map server instead.
#include "game/ui/ui.h"

#include "game/mission/missioncli.h"
#include "game/party/partycli.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

// A map loaded and a player in it: an observer has no say in the travel.
bool IIsInGame() {
    return MissionCliGetMap() != MISSION_MAPS && !MissionCliIsObserver();
}

void ISendInGame(const UiTravel& travel, uint32_t value) {
    switch (travel.kind) {
    case UI_TRAVEL_BLOCK: {
        uint8_t block[PARTY_TRAVEL_BLOCK_BYTES];
        for (uint32_t i = 0; i < UI_TRAVEL_WORDS; ++i)
            ByteStoreLe32(block + 4 * i, travel.travelData[i]);
        PartyCliSendPosition(block, value);
        break;
    }
    case UI_TRAVEL_REDIRECT:
        PartyCliSendCommand(travel.mapId, (uint32_t)travel.region, (uint32_t)travel.district,
                            (uint32_t)travel.language, value);
        break;
    case UI_TRAVEL_DEFAULT:
        PartyCliSendByte(value);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(travel.kind);
    }
}

void IRequestMap(const UiTravel& travel, uint32_t value) {
    switch (travel.kind) {
    case UI_TRAVEL_BLOCK:
        MissionCliRequestMap(value, travel.travelData);
        break;
    case UI_TRAVEL_REDIRECT:
        MissionCliRedirect(value, travel.mapId, travel.region, travel.district, travel.language);
        break;
    case UI_TRAVEL_DEFAULT:
        MissionCliRequestDefaultMap(value);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(travel.kind);
    }
}

} // namespace

void UiGameTravel(const UiTravel& travel, uint32_t value) {
    if (IIsInGame())
        ISendInGame(travel, value);
    else
        IRequestMap(travel, value);
}
