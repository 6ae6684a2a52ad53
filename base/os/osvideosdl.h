// Starting SDL's video where a window system is named.
//
// Left to itself, SDL tries its drivers in turn and takes the first that
// starts: when the named window system does not take the connection at
// once, it falls back without a word to its off-screen driver, and every
// window of the program then exists where nobody sees it. An X server drops
// the clients that connect while it resets, and it resets each time its last
// client leaves, so a program started just after another client of the same
// server closed can meet exactly that. Here only the named window systems'
// drivers are tried, and a refused connection is tried again for a while
// before the start fails. A driver the user chose (SDL_VIDEODRIVER) still
// decides. Only base/os and the graphics driver include this header.
#pragma once

#include <cstdint>

// How long a refused connection is tried again before the start fails: an
// X server's reset takes far less even on a busy machine.
constexpr uint32_t OS_VIDEO_RETRY_MS = 4000;

// Whether a window system is named (DISPLAY or WAYLAND_DISPLAY).
bool OsVideoHasDisplay();

// SDL_InitSubSystem of SDL_INIT_VIDEO and the other subsystems in flags
// (SDL_INIT_*), its count kept as SDL keeps it: true when it started, else
// SDL's error says why. Without a named window system SDL chooses as it
// would. refusals, when given, receives how many tries the window system
// refused.
bool OsVideoStart(uint32_t flags, uint32_t* refusals = nullptr);
