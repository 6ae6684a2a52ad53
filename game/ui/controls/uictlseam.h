// The game controls' seam: what their tests replace beneath them. The
// program never calls these.
#pragma once

#include "engine/event/evtapi.h"

#include <cstdint>

// How the hide-interface toggle registers its input handlers; the frame
// tests run without an event context, so they take the handlers themselves
// and call them as the event system would, ahead of the frames' input.
struct IUiCtlEventCalls {
    void (*registerHandler)(uint32_t id, EventHandler handler, int32_t priority);
    void (*unregisterHandler)(uint32_t id, EventHandler handler);
};
// Null restores the event system's calls.
void IUiCtlSetEventCalls(const IUiCtlEventCalls* calls);
