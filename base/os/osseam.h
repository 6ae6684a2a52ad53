// The platform layer's seams: what the tests of every module put in place of
// the window system's message boxes, of starting another program and of the
// input records pumped so far. The program never calls these.
#pragma once

#include "base/os/osmsgbox.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Message boxes (osmsgbox.cpp)

// Shows the boxes instead of the window system (null restores it); tests
// answer them without a display.
using IOsMessageBoxProc = unsigned (*)(HOsWindow owner, const char text[], const char caption[],
                                       uint32_t flags);
void IOsMessageBoxSetProc(IOsMessageBoxProc proc);

// ---------------------------------------------------------------------------
// Starting the updated program (osupdate.cpp)

// Starts a program in place of this process: path (UTF-8, as the system
// takes it) with the argument array argv (argv[0] is the path, a null entry
// ends it). The default calls execv and returns only on failure; a test's
// procedure records what would be started and may return true. Answers the
// previous procedure.
using OsPatchLaunchProc = bool (*)(const char path[], const char* const argv[]);
OsPatchLaunchProc IOsPatchSetLaunchProc(OsPatchLaunchProc proc);

// ---------------------------------------------------------------------------
// Input records (osinput.cpp)

// Empties the queue (freeing the blocks of its records) and forgets the held
// buttons, the mouse lock, the repeat of the last key and the held chord keys.
void IOsInputReset();

// ---------------------------------------------------------------------------
// Sound output (ossoundsdl.cpp)

// Marks the open output as gone, as an unplugged device does, so that its
// owner's handling of the loss can be tested without taking a device away.
void IOsSoundSetRemoved();
