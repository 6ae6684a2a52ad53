// Colour records, guild and team colours, hair and skin sets, and dyes: the
// stated values exactly, the conversions against references worked out here
// in double precision, and the dye mixing on dyes found in the tables.

#include "game/const/constcolor.h"
#include "game/const/constskill.h"
#include "game/const/tests/consttest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Compares bytes and not numbers, so it is stricter than ==: 0.0f and -0.0f differ here. It suits
// results that must come out identical, while ExpectAdjust is for those that may be off by
// rounding.
bool SameBits(const ColorAdjust& a, const ColorAdjust& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

void ExpectAdjust(const ColorAdjust& got, float brightness, float contrast, float hue, float saturation,
                  float value) {
    // EXPECT_FLOAT_EQ allows a difference of four units in the last place, which leaves room for
    // an expected value worked out in another order.
    EXPECT_FLOAT_EQ(got.brightness, brightness);
    EXPECT_FLOAT_EQ(got.contrast, contrast);
    EXPECT_FLOAT_EQ(got.hue, hue);
    EXPECT_FLOAT_EQ(got.saturation, saturation);
    EXPECT_FLOAT_EQ(got.value, value);
}

// Brightness runs in a straight line from the colour's low end at step 0 to its high end at step
// 15. Colour 3 goes from -0.1 to 0.7. Colour 15 starts at -0.2 and spans 0.8, so its step 5 is
// -0.2 + 5 / 15 * 0.8, about 0.067.
TEST(ConstColorTest, GuildColoursInterpolateTheirBrightnessRange) {
    ColorAdjust top;
    ConstColorGuildGet({3, 15}, &top);
    ExpectAdjust(top, 0.7f, 1.0f, 0.96f, 1.0f, 0.5f);
    ColorAdjust bottom;
    ConstColorGuildGet({3, 0}, &bottom);
    EXPECT_EQ(bottom.brightness, -0.1f);
    ColorAdjust packed;
    // The packed byte has the colour in its high four bits and the step in its low four: 0x3F is
    // colour 3 at step 15, the same as {3, 15} above.
    ConstColorGuildGetPacked(0x3F, &packed);
    EXPECT_TRUE(SameBits(packed, top));
    // Every id and step goes through the packed byte and back.
    for (uint32_t id = 0; id < COLOR_COUNT_GUILD; ++id) {
        for (uint32_t step = 0; step < COLOR_COUNT_GUILD_BRIGHTNESS; ++step) {
            const uint8_t byte = ConstColorGuildPack({id, step});
            // A round trip alone would also pass if packing and unpacking both swapped the two
            // halves; comparing the byte itself fixes the layout.
            EXPECT_EQ(byte, id << 4 | step);
            const ConstColorGuild back = ConstColorGuildUnpack(byte);
            EXPECT_EQ(back.colorId, id);
            EXPECT_EQ(back.brightness, step);
        }
    }
    ColorAdjust grey;
    ConstColorGuildGet({15, 5}, &grey);
    ExpectAdjust(grey, -0.2f + 5.0f / 15.0f * 0.8f, 1.0f, 0.0f, 0.0f, 1.0f);
}

TEST(ConstColorTest, TeamColoursAreTheStatedOnesAndHighIdsActAsSeven) {
    struct Row {
        uint32_t argb;
        uint32_t alt;
        uint32_t name;
        ColorAdjust adjust;
    };
    const Row rows[] = {
        {0xFF0000FF, 0xFF99CCFF, 2174, {0, 1, 3.89f, 0.59f, 1}},
        {0xFFFF0000, 0xFFFF9999, 2175, {0, 1, 0, 1.01f, 1}},
        {0xFFFFFF00, 0xFFFFFF99, 2176, {0, 1, 1.05f, 1.18f, 1.08f}},
        {0xFF00FFFF, 0xFF99FFFF, 2177, {0, 1, 3.0f, 0.73f, 1}},
        {0xFFFF00FF, 0xFFFF99FF, 2178, {0, 1, 4.68f, 0.66f, 1.09f}},
        {0xFF00FF00, 0xFF99FF99, 2179, {0, 1, 1.89f, 0.73f, 1}},
        {0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
    };
    // The ids run on past the last team to check the clamp: 9 acts as 7 and is compared with
    // rows[6]. Ids start at 1, hence the subtraction.
    for (uint32_t id = 1; id <= 12; ++id) {
        SCOPED_TRACE(id);
        const Row& row = rows[std::min(id, COLOR_TEAM_LAST) - 1];
        uint32_t argb = 0;
        ConstColorGetTeamColor(&argb, id);
        EXPECT_EQ(argb, row.argb);
        ConstColorGetTeamColorAlt(&argb, id);
        EXPECT_EQ(argb, row.alt);
        EXPECT_EQ(ConstColorGetTeamColorName(id), row.name);
        EXPECT_TRUE(SameBits(*ConstColorGetTeamColorInfo(id), row.adjust));
    }
}

// The five bytes are brightness, contrast, hue, saturation and value, in that order. Brightness is
// (b - 128) / 255, contrast and saturation are b * 4 / 256, hue is b * 2 pi / 256 and value is b *
// 2 / 256. The record 128, 64, 0, 64, 128 thus decodes to 0, 1, 0, 1, 1, the adjustment that
// changes nothing.
TEST(ConstColorTest, RecordsDecodeByTheirScales) {
    ColorAdjust identity;
    ConstColorDecode({{128, 64, 0, 64, 128}}, &identity);
    EXPECT_TRUE(SameBits(identity, ColorAdjust{0, 1, 0, 1, 1}));
    ColorAdjust full;
    // The highest byte stays just under the round figures: hue ends 1/256 of a turn short of the
    // full circle, and contrast and saturation end at about 3.98 and not 4.
    ConstColorDecode({{255, 255, 255, 255, 255}}, &full);
    ExpectAdjust(full, 127.0f / 255.0f, 255.0f * 4.0f / 256.0f, 255.0f * 2.0f * 3.1415927f / 256.0f,
                 255.0f * 4.0f / 256.0f, 255.0f * 2.0f / 256.0f);
    ColorAdjust none;
    ConstColorDecode({{0, 0, 0, 0, 0}}, &none);
    EXPECT_TRUE(SameBits(none, ColorAdjust{-128.0f / 255.0f, 0, 0, 0, 0}));
}

TEST(ConstColorTest, RotationBytesCountHundredthsOfATurn) {
    struct Case {
        uint8_t angle;
        uint8_t scale;
        float expectAngle;
        float expectScale;
    };
    // Both bytes are signed. A negative angle has 100 added once: 0xFF is -1 and becomes 99, 0x9C
    // is -100 and becomes 0, and 0x80 is -128 and stays negative at -28. A scale is 1 plus
    // hundredths: 0x0A gives 1.1, 0xF6 is -10 and gives 0.9, and 0x80 gives -0.28.
    const Case cases[] = {
        {0xFF, 0x0A, 99 * 0.06283186f, 1.1f},
        {0x9C, 0xF6, 0.0f, 0.9f},
        {0x01, 0x00, 0.06283186f, 1.0f},
        {0x80, 0x80, -28 * 0.06283186f, 1.0f - 1.28f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ConstColorRotScale out;
        ConstColorDecodeRotScale(c.angle, c.scale, c.scale, &out);
        // Compared exactly, so the decoder has to multiply a whole number of hundredths by this
        // same constant; another route to the angle could differ in the last bit.
        EXPECT_EQ(out.angle, c.expectAngle);
        EXPECT_FLOAT_EQ(out.scaleX, c.expectScale);
        EXPECT_EQ(out.scaleY, out.scaleX);
    }
}

// Hue, saturation and lightness to RGB as the textbook gives it, in double.
void ReferenceHslToRgb(double h, double s, double l, double rgb[3]) {
    // Without saturation p and q would both equal the lightness, so the hue has no say and the
    // result is grey.
    if (s == 0) {
        rgb[0] = rgb[1] = rgb[2] = l;
        return;
    }
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    // Red, green and blue read one curve a third of a turn apart. With h 0, s 1 and l 0.5, q is 1
    // and p is 0: red is read at 1/3 and gets q, while green at 0 and blue at 2/3 get p, which
    // makes pure red.
    const double offsets[3] = {1.0 / 3, 0, -1.0 / 3};
    for (int i = 0; i < 3; ++i) {
        // One correction is enough, as h lies between 0 and 1 and an offset is at most a third
        // either way.
        double t = h + offsets[i];
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        double v = p;
        if (t < 1.0 / 6)
            v = p + (q - p) * 6 * t;
        else if (t < 0.5)
            v = q;
        else if (t < 2.0 / 3)
            v = p + (q - p) * (2.0 / 3 - t) * 6;
        rgb[i] = std::clamp(v, 0.0, 1.0);
    }
}

void ExpectRgbNearReference(const ConstColorRecord& record) {
    uint8_t bgr[3];
    ConstColorToRgb(record, bgr);
    double rgb[3];
    // The hue byte is divided by 255, so 0 and 255 are the same hue here, whereas ConstColorDecode
    // divides by 256. Saturation is full from 64 on, and the value byte covers lightness 0.25 to
    // 0.75, which leaves out black and white. The brightness and contrast bytes do not enter the
    // reference.
    ReferenceHslToRgb(record.b[2] / 255.0, std::min(record.b[3] / 64.0, 1.0), record.b[4] / 510.0 + 0.25,
                      rgb);
    for (int channel = 0; channel < 3; ++channel) {
        const double expected = std::clamp(std::round(rgb[channel] * 255), 0.0, 255.0);
        // ConstColorToRgb writes blue first, so red, channel 0, is found at bgr[2]. The tolerance
        // of one step allows for rounding that differs from double precision.
        EXPECT_LE(std::fabs(bgr[2 - channel] - expected), 1.0)
            << "record " << int(record.b[2]) << "," << int(record.b[3]) << "," << int(record.b[4])
            << " channel " << channel;
    }
}

TEST(ConstColorTest, RgbOfEveryTableRecordIsWithinOneOfTheReference) {
    for (uint32_t dye = 0; dye < ITEM_COLORS; ++dye) {
        for (uint32_t material = 0; material < ITEM_MATERIALS; ++material)
            ExpectRgbNearReference(*ConstItemGetMaterialColor(dye, material));
    }
    for (uint32_t race = 0; race < CHAR_APPEARANCE_RACES; ++race) {
        for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
            for (uint32_t sex = 0; sex < 2; ++sex) {
                uint32_t count = 0;
                const ConstColorRecord* hair = ConstColorHairGetSet(race, sex, profession, &count);
                for (uint32_t i = 0; i < count; ++i)
                    ExpectRgbNearReference(hair[i]);
                const ConstColorRecord* skin = ConstColorSkinGetSet(race, sex, profession, &count);
                for (uint32_t i = 0; i < count; ++i)
                    ExpectRgbNearReference(skin[i]);
            }
        }
    }
    // Hues round the wheel at full saturation and every lightness step.
    for (uint32_t hue = 0; hue < 256; hue += 5) {
        // Steps of 5 and 15 both divide 255, so the loops reach 0 and 255 exactly: 52 hues times
        // 18 values make 936 records.
        for (uint32_t value = 0; value < 256; value += 15)
            ExpectRgbNearReference({{128, 64, (uint8_t)hue, 64, (uint8_t)value}});
    }
}

TEST(ConstColorTest, HairSetsAreLaidOutPerRaceAndProfession) {
    // The columns are professions 0 to 10. Column 0 is empty except in race 3, where its two
    // colours are all that the race has.
    const uint32_t counts[CHAR_APPEARANCE_RACES][CHAR_PROFESSIONS] = {
        {0, 8, 7, 5, 11, 8, 10, 0, 0, 0, 0},
        {0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0},
        {0, 16, 16, 16, 16, 16, 16, 0, 0, 16, 16},
        {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    uint32_t hairTotal = 0;
    uint32_t skinTotal = 0;
    uint32_t count = 0;
    // These two pointers are the origin for the flag indices below. Subtracting them from a later
    // set gives a valid index as long as the sets of one sex lie in a single array.
    const ConstColorRecord* base = ConstColorHairGetSet(0, 0, 1, &count);
    const ConstColorRecord* baseSkin = ConstColorSkinGetSet(0, 0, 1, &count);
    for (uint32_t race = 0; race < CHAR_APPEARANCE_RACES; ++race) {
        for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
            SCOPED_TRACE(race * 100 + profession);
            const ConstColorRecord* female = ConstColorHairGetSet(race, 0, profession, &count);
            EXPECT_EQ(count, counts[race][profession]);
            uint32_t otherCount = 0;
            const ConstColorRecord* male = ConstColorHairGetSet(race, 1, profession, &otherCount);
            EXPECT_EQ(otherCount, count);
            // This has to come before the skin call below, which writes its own number into the
            // same count.
            hairTotal += count;
            // The sets of both sexes share their indices and the first
            // colour of each set is one creation offers.
            if (count) {
                const uint32_t first = (uint32_t)(female - base);
                EXPECT_EQ(*ConstColorHairGetFlags(first) & 1, 1u);
                EXPECT_NE(male, female);
            }
            const ConstColorRecord* skin = ConstColorSkinGetSet(race, 0, profession, &count);
            skinTotal += count;
            if (count) {
                EXPECT_EQ(*ConstColorSkinGetFlags((uint32_t)(skin - baseSkin)) & 1, 1u);
            }
        }
    }
    // The rows above add up to 49, 64, 128 and 2, so COLOR_HAIR_COLORS has to be 243. It counts
    // one sex, and a new hair colour changes the row and the constant together.
    EXPECT_EQ(hairTotal, COLOR_HAIR_COLORS);
    EXPECT_EQ(skinTotal, COLOR_SKIN_COLORS);
}

TEST(ConstColorTest, ColourChoicesAreTheStatedDyes) {
    // Choice 0 is dye 9, choices 1 to 7 are dyes 2 to 8, and 8, 9 and a number far out of range
    // give 0.
    const uint32_t expected[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (uint32_t choice = 0; choice < 10; ++choice)
        EXPECT_EQ(ConstItemColorGetChoice(choice), expected[choice]) << choice;
    EXPECT_EQ(ConstItemColorGetChoice(0xFFFFFFFF), 0u);
}

// A dye word holds a dye in each group of four bits, so 0x32 is dyes 3 and 2.
ColorAdjust Mix(uint32_t word, uint32_t material) {
    ColorAdjust result;
    ConstItemColorMixDyes(word, material, &result);
    return result;
}

TEST(ConstColorTest, DyeWordsMixTheirDyes) {
    for (uint32_t material : {0u, 1u, 7u, 49u}) {
        SCOPED_TRACE(material);
        // A zero nibble between dyes is skipped, as are the no-dye nibbles.
        EXPECT_TRUE(SameBits(Mix(0x32, material), Mix(0x302, material)));
        // The order of the dyes has no effect, down to the last bit. In 0xE3F2 the digits E and F
        // are no dyes, which again leaves 3 and 2.
        EXPECT_TRUE(SameBits(Mix(0x32, material), Mix(0x23, material)));
        EXPECT_TRUE(SameBits(Mix(0x32, material), Mix(0xE3F2, material)));
        // One dye alone is its record; the same dye twice averages to its own
        // colour but gains the contrast mixing adds.
        for (uint32_t dye = 1; dye < ITEM_COLORS; ++dye) {
            const ConstColorRecord& record = *ConstItemGetMaterialColor(dye, material);
            ColorAdjust alone;
            ConstColorDecode(record, &alone);
            EXPECT_TRUE(SameBits(Mix(dye, material), alone));
            const ColorAdjust twice = Mix(dye << 4 | dye, material);
            EXPECT_EQ(twice.brightness, alone.brightness);
            // Mixing adds 10 to the contrast byte, and the cast keeps the sum to eight bits: 64
            // becomes 74 and gives 1.15625, while 250 would wrap round to 4.
            EXPECT_EQ(twice.contrast, (float)(uint8_t)(record.b[1] + 10) * 4.0f / 256.0f);
        }
    }
    // Materials past the table are read as material 1.
    for (uint32_t word : {0x5u, 0x32u, 0x4321u})
        EXPECT_TRUE(SameBits(Mix(word, 50), Mix(word, 1))) << word;
    EXPECT_TRUE(SameBits(Mix(0x32, 0xFFFFFFFF), Mix(0x32, 1)));
}

TEST(ConstColorTest, AWordWithoutADyeKeepsTheTexture) {
    // With no dye among the digits there is nothing to average, and the mix gives the adjustment
    // that changes nothing.
    const ColorAdjust identity = {0, 1, 0, 1, 1};
    for (uint32_t word : {0xEu, 0xFu, 0xE0u, 0xFEFu, 0xF0F0E0u})
        EXPECT_TRUE(SameBits(Mix(word, 3), identity)) << std::hex << word;
}

TEST(ConstColorTest, ColourWordsReadAsDyesOrBitFields) {
    ColorAdjust fields;
    ConstItemColorGet(ITEM_COLOR_FIELDS_DEFAULT, 0, 0, &fields);
    // Saturation is a field of steps from 0 to 31 that spans 0 to 2.214. The default word has step
    // 14, about 0.9999, so its saturation is close to 1 without being 1.
    ExpectAdjust(fields, 0.0f, 1.0f, 0.0f, 14.0f * (2.214f / 31.0f), 1.0f);
    ConstItemColorGet(0, 0, 0, &fields);
    ExpectAdjust(fields, -0.25f, 0.5f, 0.0f, 0.0f, 1.0f);
    ConstItemColorGet(0xFFFF, 0, 0, &fields);
    ExpectAdjust(fields, 0.0f, 1.25f, 6.2831855f, 2.214f, 1.3f);
    ColorAdjust dyed;
    // The flag decides how a word is read: with ITEM_FLAG_DYED, 0x32 is a pair of dyes on material
    // 4 and not a set of bit fields.
    ConstItemColorGet(0x32, ITEM_FLAG_DYED, 4, &dyed);
    EXPECT_TRUE(SameBits(dyed, Mix(0x32, 4)));

    struct Case {
        uint32_t word;
        uint32_t flags;
        bool isDefault;
    };
    // The default word depends on the flag: 57400 without it and 0 with it. Other flags have no
    // say, which the last two cases show.
    const Case cases[] = {
        {57400, 0, true},
        {0, ITEM_FLAG_DYED, true},
        {57400, ITEM_FLAG_DYED, false},
        {0, 0, false},
        {57401, 0, false},
        {0x3, ITEM_FLAG_DYED, false},
        {57400, ~ITEM_FLAG_DYED, true},
        {0, ITEM_FLAG_DYED | 0x1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstItemColorIsDefault(c.word, c.flags), c.isDefault) << c.word << " " << c.flags;
}

TEST(ConstColorTest, DyesHaveNamesAndOnlyTheUndyedNoneHasNone) {
    // Text 100298 stands for the undyed state, so a dye that shared it could not be told from no
    // dye by its name.
    EXPECT_EQ(ConstItemGetColor(ITEM_COLOR_IDENTITY), 100298u);
    for (uint32_t dye = 1; dye < ITEM_COLORS; ++dye)
        EXPECT_NE(ConstItemGetColor(dye), 100298u) << dye;
}

} // namespace
