// The current language of each use, as the preferences hold it.

#include "game/ui/ui.h"

#include "game/pref/pref.h"

#include "base/os/core/err.h"

uint32_t UiLanguageGetCurrent(uint32_t use) {
    ASSERTMSG(use == UI_LANGUAGE_TEXT || use == UI_LANGUAGE_AUDIO, "use < LANGUAGE_USES");
    if (use == UI_LANGUAGE_AUDIO && !PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
        return (uint32_t)PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    return (uint32_t)PrefGetValue(PREF_VALUE_LANGUAGE);
}
