// What the tests of the modules above the agent view read while it is not
// built: every call the stand-in gets, by its name, with the agent and the
// further arguments in order. The program never calls these.
#pragma once

#include <cstdint>

using IAvCallProc = void (*)(void* param, const char call[], uint32_t agent, const uint32_t values[],
                             uint32_t count);
// Null, as in the program: calls go unobserved.
void IAvSetCallProc(IAvCallProc proc, void* param);
// Calls that carry a float report every argument as a double (words as
// their values); null as in the program.
using IAvCallProcF = void (*)(void* param, const char call[], uint32_t agent, const double values[],
                              uint32_t count);
void IAvSetCallProcF(IAvCallProcF proc, void* param);
// The target AvGetManualTarget answers (0 at first).
void IAvSetManualTarget(uint32_t agent);

// Whether the stand-in has actions queued, as a test asks: while it has,
// action callbacks wait for IAvRunQueuedActions, which runs them in order
// (and those they queue) and clears the queue. False at first: callbacks run
// at once, as in the program while nothing is queued.
void IAvSetActionsQueued(bool queued);
void IAvRunQueuedActions();

// The view of an agent as the cinematic calls see it: its position and its
// model height. Agents without one have no view. Clear forgets them all.
struct Coord3f;
void IAvSetCineView(uint32_t agent, const Coord3f& position, float modelValue);
void IAvClearCineViews();
