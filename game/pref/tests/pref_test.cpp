// Preferences: placeholder replaced below.
#include <gtest/gtest.h>

#include "game/pref/pref.h"

TEST(Pref, Defaults) {
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_MOUSE_WALK), 1u);
}
