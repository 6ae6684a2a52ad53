// The skill bars of the agents, as far as the requests read them.
#include "game/char/charcliint.h"

// No agent's skill bar is kept yet: every agent is without one.
bool ICharCliSkillBarGetHotKey(AgentId, uint32_t, uint32_t* skill, uint32_t* copy) {
    *skill = 0;
    *copy = 0;
    return false;
}
