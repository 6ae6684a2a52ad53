// Sound keys and the volume conversions that every other part of the layer
// builds on.

#include <gtest/gtest.h>

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"

namespace {

// The key's digits in base 23, counted by hand: d0 + 23 x (d1 + 23 x ...).
constexpr uint32_t KeyOf(std::initializer_list<uint32_t> digits) {
    uint32_t value = 0;
    uint32_t scale = 1;
    for (const uint32_t digit : digits) {
        value += digit * scale;
        scale *= 23;
    }
    return 0x30000000u + value;
}

} // namespace

TEST(SndKey, NamesGiveTheirKeys) {
    struct Case {
        const char* name;
        uint32_t key;
    };
    static const Case kCases[] = {
        {"default", 0xD2FA8D3F},
        {"", 0x30000000},
        {"a", 0x30000000},
        {"b", 0x30000001},
        // An upper-case letter or a digit counts digit 0 and radix 1: the
        // letters after it take its place.
        {"Ab", 0x30000001},
        {"1b", 0x30000001},
        {"ab", KeyOf({0, 1})},
        {"ba", KeyOf({1, 0})},
        {"abc", KeyOf({0, 1, 2})},
        // The alphabet has 23 digits: 'z' is the last of them.
        {"z", KeyOf({21})},
        {"y", KeyOf({22})},
        {"w", KeyOf({20})},
        {"u", KeyOf({19})},
        {"t", KeyOf({18})},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.key, SndKey(test.name)) << test.name;
}

TEST(SndKey, SharedDigitsGiveEqualKeys) {
    static const char* const kPairs[][2] = {
        {"j", "k"},
        {"q", "v"},
        {"x", "z"},
        {"jumper", "kumper"},
        {"vase", "qase"},
        {"xyz", "zyx"},
        // Only the first seven letters count.
        {"abcdefgh", "abcdefg"},
        {"abcdefgz", "abcdefg"},
    };
    for (const auto& pair : kPairs)
        EXPECT_EQ(SndKey(pair[0]), SndKey(pair[1])) << pair[0] << " " << pair[1];
    EXPECT_NE(SndKey("abcdefg"), SndKey("abcdefh"));
}

TEST(SndVolume, LinearToMillibels) {
    struct Case {
        float volume;
        int32_t mB;
    };
    static const Case kCases[] = {
        // 0.1f lies just below a tenth: truncation takes it to -1999.
        {1.0f, 0},      {0.8f, -193},      {0.5f, -602},     {0.1f, -1999},
        {0.01f, -4000}, {0.0099f, -10000}, {0.005f, -10000}, {0.0f, -10000},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.mB, SndVolumeToMb(test.volume)) << test.volume;
}

TEST(SndVolumeDeathTest, OutsideZeroToOneIsAnAssertion) {
    EXPECT_DEATH(SndVolumeToMb(-0.1f), "volume >= 0.0f");
    EXPECT_DEATH(SndVolumeToMb(1.5f), "volume <= 1.0f");
}

TEST(SndVolume, TypeVolumesReadBack) {
    // Every type starts at 0.8.
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        EXPECT_NEAR(0.8f, SndGetVolume(type), 0.001f);
    SndSetVolume(SND_TYPE_EFFECTS, 0.005f);
    EXPECT_EQ(0.0f, SndGetVolume(SND_TYPE_EFFECTS));
    SndSetVolume(SND_TYPE_MUSIC, 2.0f);
    EXPECT_EQ(1.0f, SndGetVolume(SND_TYPE_MUSIC));
    SndSetVolume(SND_TYPE_DIALOG, -1.0f);
    EXPECT_EQ(0.0f, SndGetVolume(SND_TYPE_DIALOG));
    SndSetVolume(SND_TYPE_INTERFACE, 0.5f);
    EXPECT_NEAR(0.5f, SndGetVolume(SND_TYPE_INTERFACE), 0.001f);
    EXPECT_DEATH(SndSetVolume(SND_NUM_TYPES, 0.5f), "\\(unsigned\\)type < std::size\\(s_volume\\)");
}
