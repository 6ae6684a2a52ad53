// The current language of each use follows the language preferences.

#include <gtest/gtest.h>

#include "game/ui/ui.h"

#include "game/pref/pref.h"

namespace {

TEST(UiLanguage, TextAndAudioFollowTheirPreferences) {
    PrefInitialize();
    PrefSetValue(PREF_VALUE_LANGUAGE, 3);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 5);
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 0);
    EXPECT_EQ(3u, UiLanguageGetCurrent(UI_LANGUAGE_TEXT));
    EXPECT_EQ(5u, UiLanguageGetCurrent(UI_LANGUAGE_AUDIO));
    // Tied to the text, the audio speaks the text's language.
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    EXPECT_EQ(3u, UiLanguageGetCurrent(UI_LANGUAGE_AUDIO));
    PrefSetValue(PREF_VALUE_LANGUAGE, 8);
    EXPECT_EQ(8u, UiLanguageGetCurrent(UI_LANGUAGE_AUDIO));
    EXPECT_EQ(8u, UiLanguageGetCurrent(UI_LANGUAGE_TEXT));
    EXPECT_DEATH(UiLanguageGetCurrent(2), "use < LANGUAGE_USES");
    PrefShutdown();
}

} // namespace
