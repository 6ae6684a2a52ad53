// The current language of each use, as the preferences hold it, and the
// languages the player may choose.

#include "game/ui/ui.h"

#include "game/const/consttext.h"
#include "game/lang/lang.h"
#include "game/pref/pref.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/file.h"

namespace {

// The languages with texts of their own; the rest of the text system's
// slots are never chosen.
constexpr uint32_t LANGUAGES = 11;

void CheckUse(uint32_t use) {
    ASSERTMSG(use == UI_LANGUAGE_TEXT || use == UI_LANGUAGE_AUDIO, "use < LANGUAGE_USES");
}

// The language's strings must be in the archive before the interface may
// switch to them: a language without them would show only placeholders.
bool HasStrings(uint32_t language) {
    if (!ConstTextHasFiles(language) || !FileHasDefaultArchive())
        return false;
    const char16_t* const* const paths = ConstTextGetFileIds(language);
    return paths && paths[0] && *paths[0] && FileExistsIdPath(nullptr, paths[0]);
}

uint32_t RefusalOf(uint32_t language, uint32_t use) {
    if (use == UI_LANGUAGE_AUDIO)
        return language < LANGUAGES && LangIsValid(language) ? 0u : (uint32_t)UI_LANGUAGE_REFUSED_NO_VOICE;
    if (language >= LANGUAGES || !LangIsValid(language))
        return UI_LANGUAGE_REFUSED_REGION;
    return HasStrings(language) ? 0u : (uint32_t)UI_LANGUAGE_REFUSED_NO_STRINGS;
}

} // namespace

uint32_t UiLanguageGetCurrent(uint32_t use) {
    CheckUse(use);
    if (use == UI_LANGUAGE_AUDIO && !PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
        return (uint32_t)PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    return (uint32_t)PrefGetValue(PREF_VALUE_LANGUAGE);
}

bool UiLanguageIsAllowed(uint32_t language, uint32_t use, uint32_t* reason) {
    CheckUse(use);
    const uint32_t refusal = RefusalOf(language, use);
    if (reason)
        *reason = refusal;
    return refusal == 0;
}

bool UiLanguageSet(uint32_t language, uint32_t use, uint32_t* reason) {
    if (!UiLanguageIsAllowed(language, use, reason)) {
        LogPrintA(1, "Ui: language %u refused for %s", language, use == UI_LANGUAGE_TEXT ? "text" : "audio");
        return false;
    }
    if (use == UI_LANGUAGE_TEXT) {
        TextSetLanguage(language);
        PrefSetValue(PREF_VALUE_LANGUAGE, (int32_t)language);
    } else {
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, (int32_t)language);
    }
    return true;
}
