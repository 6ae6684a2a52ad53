// The gadget client's record and what only the module uses.
#pragma once

#include "game/gadget/gadgetcli.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct GadgetCliContext {
    TArray<GadgetCliClass> classes{16};
    // The team whose texture was last left as it was, so it is logged once.
    uint32_t loggedTeam = 0;
    bool loggedTeamValid = false;
};

GadgetCliContext* IGadgetCliGetContext();
// The class record of the index (below GADGET_CLASSES_MAX), the array grown
// with empty records up to it.
GadgetCliClass* IGadgetCliGrowClasses(uint32_t classIndex);
// The gadget object of the agent, or null when the agent is unknown or no
// gadget.
GadgetCliObject* IGadgetCliFind(AgentId agent);
// Replaces the owned name by a copy of text, unless text is empty.
void IGadgetCliReplaceName(char16_t** name, const char16_t text[]);
// The pieces of the text being relayed: one buffer for the process,
// terminated while it holds any.
const TArray<char16_t>& IGadgetCliTextBuffer();
