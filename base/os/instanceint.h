// The single-instance guard: what only the platform layer and its tests use.
#pragma once

#include "base/os/instance.h"

// Waits between two tries; the default sleeps. Tests replace it to drive the
// wait without time passing. Returns the previous procedure.
using OsPrevInstanceWaitProc = void (*)(unsigned ms);
OsPrevInstanceWaitProc IOsSetPrevInstanceWaitProc(OsPrevInstanceWaitProc proc);
