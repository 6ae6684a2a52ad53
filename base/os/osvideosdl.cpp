#include "base/os/osvideosdl.h"

#include <SDL.h>

#include <cstdlib>

namespace {

// The first pause after a refusal; each further one doubles, up to the last.
constexpr uint32_t FIRST_PAUSE_MS = 10;
constexpr uint32_t LAST_PAUSE_MS = 500;

bool IIsSet(const char name[]) {
    const char* const value = getenv(name);
    return value && *value;
}

// The drivers of the named window systems, in SDL's own order of
// preference; null when none is named.
const char* INamedDrivers() {
    const bool x11 = IIsSet("DISPLAY");
    const bool wayland = IIsSet("WAYLAND_DISPLAY");
    if (x11 && wayland)
        return "x11,wayland";
    if (x11)
        return "x11";
    return wayland ? "wayland" : nullptr;
}

} // namespace

bool OsVideoHasDisplay() {
    return INamedDrivers() != nullptr;
}

bool OsVideoStart(uint32_t flags, uint32_t* refusals) {
    flags |= SDL_INIT_VIDEO;
    if (refusals)
        *refusals = 0;
    const char* const drivers = INamedDrivers();
    // Running video takes no driver choice; the user's choice is final.
    if (!drivers || SDL_WasInit(SDL_INIT_VIDEO) || IIsSet("SDL_VIDEODRIVER"))
        return !SDL_InitSubSystem(flags);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    const uint64_t start = SDL_GetTicks64();
    uint32_t pause = FIRST_PAUSE_MS;
    while (SDL_InitSubSystem(flags)) {
        if (refusals)
            ++*refusals;
        if (SDL_GetTicks64() - start >= OS_VIDEO_RETRY_MS)
            return false;
        SDL_Delay(pause);
        pause = pause * 2 < LAST_PAUSE_MS ? pause * 2 : LAST_PAUSE_MS;
    }
    return true;
}
