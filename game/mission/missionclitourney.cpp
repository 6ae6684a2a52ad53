// The tournament data the mission client forgets when the party's mode
// changes: the tournaments keep nothing that the mode ends yet.
#include "game/mission/missioncli.h"

void MissionCliClearTournamentData() {}
