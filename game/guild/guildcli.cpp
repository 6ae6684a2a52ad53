// The guild client holds nothing yet: no guild message reaches it, so there
// is no guild to connect with, forget or reset.
#include "game/guild/guildcli.h"

#include "game/mission/missioncli.h"

namespace {

[[maybe_unused]] const bool s_resetRegistered = [] {
    MissionCliRegisterResetStep(MISSION_RESET_GUILD, GuildCliReset);
    return true;
}();

} // namespace

uint32_t GuildCliGetConnectValue() {
    return 0;
}

void GuildCliRefresh() {}

void GuildCliClearGuild() {}

void GuildCliReset() {}
