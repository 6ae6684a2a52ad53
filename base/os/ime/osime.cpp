// Input methods: no input method is served yet.

#include "base/os/ime/osime.h"

#include "base/os/err.h"

bool OsImeGetMessage (SDL_Event* event, bool* eaten) {
    *eaten = false;
    return SDL_PollEvent(event) != 0;
}

uint32_t OsImeFilterMessage (const SDL_Event&) {
    return 0;
}

bool OsImeTranslateMessage (const OsInputRecord&, OsInputMsg* osMsg) {
    ASSERT(osMsg);
    return false;
}

bool OsImeTranslatePrivate (const OsInputRecord&, OsInputMsg* osMsg) {
    ASSERT(osMsg);
    return false;
}

void OsImeOnSetFocus () {}

void OsImeOnKillFocus () {}

void OsImeStoreText (const char16_t[], uint32_t) {}

void OsImeStoreTextRect (int32_t, int32_t, int32_t, int32_t) {}

void OsImeStoreSelection (uint32_t, uint32_t, uint32_t) {}

void OsImePageDown () {}

void OsImePageUp () {}
