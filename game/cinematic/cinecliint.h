// The cinematic client's record and what only the module uses.
#pragma once

#include "game/cinematic/cinecli.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct CCineScript;

struct CineCliContext {
    AgentId agent = 0;
    // Loaded by the last chunk of a script, or by a start without data;
    // null between cinematics.
    CCineScript* script = nullptr;
    // The chunks of the script still being received.
    TArray<uint8_t> buffer{256};
};

CineCliContext* ICineCliGetContext();
