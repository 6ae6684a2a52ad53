// Message boxes: what only the platform layer and its tests use.
#pragma once

#include "base/os/osmsgbox.h"

// Shows the boxes instead of the window system (null restores it); tests
// answer them without a display.
using IOsMessageBoxProc = unsigned (*)(HOsWindow owner, const char text[], const char caption[],
                                       uint32_t flags);
void IOsMessageBoxSetProc (IOsMessageBoxProc proc);
