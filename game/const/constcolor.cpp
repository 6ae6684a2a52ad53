// The colour tables and conversions. Every conversion is single-precision
// arithmetic in the order written here, so that GCC and Clang give the same
// bits (the build keeps floating-point contraction off).

#include "game/const/constcolor.h"
#include "game/const/constint.h"
#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/color.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/memprim.h"

namespace {

// Turns the stored forms of colour (5-byte records, packed guild bytes, team ids, words of bit
// fields or dye ids) into the float adjustments of ColorAdjust. The tables are constant; results
// go to the caller's memory or come back as pointers into the tables. ConstItemColorGet is the
// entry for an item's colour word: its flags choose between unpacking bit fields and mixing dyes.
// Mixing takes the material's records through RGB, averages them, packs the average into a new
// record and ends in ConstColorDecode, the same step a single dye takes directly.
struct ConstColorSet {
    uint32_t first;
    uint32_t count;
};

#include "game/const/constdata_color.inc"

// The outer dimension of both colour arrays is the sex; the inner one holds the colours of all
// races and professions in one run, which the info tables cut into sets.
static_assert(arrsize(s_colorHair[0]) == COLOR_HAIR_COLORS);
static_assert(arrsize(s_colorSkin[0]) == COLOR_SKIN_COLORS);
static_assert(arrsize(s_colorInfoHair) == CHAR_APPEARANCE_RACES);
static_assert(arrsize(s_itemColorName) == ITEM_COLORS);

constexpr float COLOR_PI = 3.1415927f;
// One hundredth of a full turn in radians, 2 * pi / 100.
constexpr float COLOR_ANGLE_STEP = 0.06283186f;

// One guild colour. Contrast, hue, saturation and value are fixed per colour, while low and high
// are the ends between which the guild's brightness step moves the brightness.
struct GuildColor {
    float contrast;
    float hue;
    float saturation;
    float value;
    float low;
    float high;
};

constexpr GuildColor s_guildColor[] = {
    {1.0f, 0.0f, 1.0f, 1.0f, -0.4f, 0.4f},   {1.0f, 0.6f, 1.0f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.73f, 0.8f, 0.7f, -0.15f, 0.3f}, {1.0f, 0.96f, 1.0f, 0.5f, -0.1f, 0.7f},
    {1.0f, 1.41f, 1.0f, 0.2f, -1.0f, 0.1f},  {1.0f, 1.8f, 0.6f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.9f, 1.0f, 1.0f, 0.1f, 0.5f},    {1.0f, 2.78f, 0.8f, 0.8f, -0.1f, 0.35f},
    {1.0f, 4.16f, 1.0f, 1.0f, -0.3f, 0.3f},  {1.0f, 3.84f, 0.9f, 0.8f, -0.5f, 0.0f},
    {1.0f, 3.42f, 1.0f, 1.0f, -0.1f, 0.6f},  {1.0f, 5.32f, 0.8f, 0.4f, -0.3f, 0.3f},
    {1.0f, 4.83f, 0.8f, 0.69f, -0.1f, 0.5f}, {1.0f, 5.55f, 1.0f, 0.15f, -0.4f, 0.7f},
    {1.0f, 5.9f, 0.8f, 0.6f, -0.05f, 0.5f},  {1.0f, 0.0f, 0.0f, 1.0f, -0.2f, 0.6f},
};
static_assert(arrsize(s_guildColor) == COLOR_COUNT_GUILD);

struct TeamColor {
    uint32_t argb;
    uint32_t argbAlt;
    uint32_t nameText;
    ColorAdjust adjust;
};

// Team colour 0 is no team; its row stands only to keep the ids as indices.
constexpr TeamColor s_teamColor[] = {
    {0, 0, 0, {0, 1, 0, 1, 1}},
    {0xFF0000FF, 0xFF99CCFF, 2174, {0, 1, 3.89f, 0.59f, 1}},
    {0xFFFF0000, 0xFFFF9999, 2175, {0, 1, 0, 1.01f, 1}},
    {0xFFFFFF00, 0xFFFFFF99, 2176, {0, 1, 1.05f, 1.18f, 1.08f}},
    {0xFF00FFFF, 0xFF99FFFF, 2177, {0, 1, 3.0f, 0.73f, 1}},
    {0xFFFF00FF, 0xFFFF99FF, 2178, {0, 1, 4.68f, 0.66f, 1.09f}},
    {0xFF00FF00, 0xFF99FF99, 2179, {0, 1, 1.89f, 0.73f, 1}},
    {0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
};
// Ids 0 to 7 index the rows directly, so the table needs one row more than the last id.
static_assert(arrsize(s_teamColor) == COLOR_TEAM_LAST + 1);

// The dye id for each choice, in the order offered: choice 0 is dye 9, choice 1 is dye 2 and
// choice 7 is dye 8.
constexpr uint32_t s_itemColorChoice[] = {9, 2, 3, 4, 5, 6, 7, 8};
static_assert(arrsize(s_itemColorChoice) == ITEM_COLOR_CHOICES);

// A bit field of the item colour word mapped linearly onto its range.
struct ColorField {
    uint32_t bits;
    uint32_t shift;
    float low;
    float high;
    float factor;
    float inverse;
};

constexpr ColorField IColorFieldMake(uint32_t bits, uint32_t shift, float low, float high) {
    // The highest value the field can hold, so that all bits set lands on the high end: 2 bits
    // give 3 steps, 5 bits give 31.
    const float steps = (float)((1u << bits) - 1);
    const float factor = (high - low) / steps;
    return {bits, shift, low, high, factor, 1.0f / factor};
}

// Brightness, contrast, hue, saturation, value. The factors are worked out
// once here rather than at every conversion.
constexpr ColorField s_colorField[] = {
    IColorFieldMake(2, 14, -0.25f, 0.0f),    IColorFieldMake(2, 12, 0.5f, 1.25f),
    IColorFieldMake(5, 7, 0.0f, 6.2831855f), IColorFieldMake(5, 2, 0.0f, 2.214f),
    IColorFieldMake(2, 0, 1.0f, 1.3f),
};

constexpr ColorAdjust COLOR_ADJUST_IDENTITY = {0, 1, 0, 1, 1};

// Clamps before narrowing, since a bare cast would wrap: 256 would become 0 instead of 255.
uint8_t IColorClampByte(int value) {
    if (value < 0)
        return 0;
    if (value > 255)
        return 255;
    return (uint8_t)value;
}

const ConstColorRecord*
IConstColorGetSet(const ConstColorSet (&info)[CHAR_APPEARANCE_RACES][CHAR_PROFESSIONS],
                  const ConstColorRecord* colors, uint32_t race, uint32_t profession, uint32_t* count) {
    ASSERTMSG(race < arrsize(info), "race < arrsize(s_colorInfo)");
    ASSERTMSG(profession < arrsize(info[0]), "profession < arrsize(s_colorInfo[0])");
    ASSERT(count);
    // A set is a run inside the flat colour array. The returned pointer is the start of that run
    // even when the count is 0, so a caller must look at the count before reading through it.
    const ConstColorSet& set = info[race][profession];
    *count = set.count;
    return colors + set.first;
}

uint32_t ITeamIndex(uint32_t colorId) {
    // Id 0 means no team and is refused here, which keeps the all-zero first row from being handed
    // out. Id 9, for example, reads as 7.
    ASSERT(colorId);
    return colorId > COLOR_TEAM_LAST ? COLOR_TEAM_LAST : colorId;
}

} // namespace

void ConstColorDecode(const ConstColorRecord& record, ColorAdjust* result) {
    ASSERT(result);
    // Each byte has its own scale, and brightness is centred on 128. The bytes 128, 64, 0, 64, 128
    // decode to 0, 1, 0, 1, 1, the identity. Contrast and saturation reach just under 4, value
    // just under 2 and hue just under a full turn.
    result->brightness = (float)((int)record.b[0] - 128) / 255.0f;
    result->contrast = (float)record.b[1] * 4.0f / 256.0f;
    result->hue = (float)record.b[2] * 2.0f * COLOR_PI / 256.0f;
    result->saturation = (float)record.b[3] * 4.0f / 256.0f;
    result->value = (float)record.b[4] * 2.0f / 256.0f;
}

void ConstColorDecodeRotScale(uint8_t angle, uint8_t scaleX, uint8_t scaleY, ConstColorRotScale* result) {
    ASSERT(result);
    // The byte is read as signed, and a negative count is moved up by 100 to the same direction
    // counted forwards: byte 231 is -25, becomes 75, and gives three quarters of a turn.
    int8_t turns = (int8_t)angle;
    if (turns < 0)
        turns = (int8_t)(uint8_t)(turns + 100);
    result->angle = (float)turns * COLOR_ANGLE_STEP;
    // Scale bytes are signed as well: 50 gives 1.5, and 206, read as -50, gives 0.5.
    result->scaleX = 1.0f + (float)(int8_t)scaleX * 0.01f;
    result->scaleY = 1.0f + (float)(int8_t)scaleY * 0.01f;
}

// Treats the record as a hue, saturation and lightness colour, leaving out its brightness and
// contrast bytes; the dye mixer averages those two separately.
void ConstColorToRgb(const ConstColorRecord& record, uint8_t rgb[3]) {
    ASSERT(rgb);
    const float hue = (float)record.b[2] / 255.0f;
    // 64 is the byte ConstColorDecode reads as saturation 1, so it counts as full here and larger
    // bytes are cut to 1.
    float saturation = (float)record.b[3] / 64.0f;
    if (saturation > 1.0f)
        saturation = 1.0f;
    // Squeezes the value byte into the middle of the lightness range: 0 gives 0.25 and 255 gives
    // 0.75, so no record turns fully black or white.
    const float lightness = (float)record.b[4] / 510.0f + 0.25f;
    float red;
    float green;
    float blue;
    ColorHslToRgb(hue, saturation, lightness, &red, &green, &blue);
    rgb[0] = IColorClampByte(MathRoundInt(blue * 255.0f));
    rgb[1] = IColorClampByte(MathRoundInt(green * 255.0f));
    rgb[2] = IColorClampByte(MathRoundInt(red * 255.0f));
}

void ConstColorGuildGet(const ConstColorGuild& color, ColorAdjust* result) {
    ASSERT(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    ASSERT(color.colorId < COLOR_COUNT_GUILD);
    ASSERT(result);
    const GuildColor& row = s_guildColor[color.colorId];
    // The brightness step runs from 0 to 15, so dividing by 15 makes the last step reach the high
    // end exactly. Colour 0 goes from -0.4 at step 0 to 0.4 at step 15.
    const float step = (float)color.brightness / 15.0f;
    result->brightness = row.low + step * (row.high - row.low);
    result->contrast = row.contrast;
    result->hue = row.hue;
    result->saturation = row.saturation;
    result->value = row.value;
}

void ConstColorGuildGetPacked(uint32_t packed, ColorAdjust* result) {
    ConstColorGuildGet(ConstColorGuildUnpack(packed), result);
}

uint8_t ConstColorGuildPack(const ConstColorGuild& color) {
    ASSERT(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    ASSERT(color.colorId < COLOR_COUNT_GUILD);
    // The colour takes the high nibble and the brightness the low one: colour 5 at brightness 3
    // packs to 0x53. Both asserts are needed, because a larger brightness would spill into the
    // colour bits.
    return (uint8_t)(color.colorId << 4 | color.brightness);
}

ConstColorGuild ConstColorGuildUnpack(uint32_t packed) {
    // With the word below 256 both halves stay below 16, which is what ConstColorGuildGet asserts.
    ASSERT(packed < 256);
    return {packed >> 4, packed & 0xF};
}

void ConstColorGetTeamColor(uint32_t* argb, uint32_t colorId) {
    const uint32_t index = ITeamIndex(colorId);
    ASSERT(argb);
    *argb = s_teamColor[index].argb;
}

void ConstColorGetTeamColorAlt(uint32_t* argb, uint32_t colorId) {
    const uint32_t index = ITeamIndex(colorId);
    ASSERT(argb);
    *argb = s_teamColor[index].argbAlt;
}

uint32_t ConstColorGetTeamColorName(uint32_t colorId) {
    return s_teamColor[ITeamIndex(colorId)].nameText;
}

const ColorAdjust* ConstColorGetTeamColorInfo(uint32_t colorId) {
    return &s_teamColor[ITeamIndex(colorId)].adjust;
}

const ConstColorRecord* ConstColorHairGetSet(uint32_t race, uint32_t sex, uint32_t profession,
                                             uint32_t* count) {
    // Any nonzero sex selects the second array. The same info table serves both sexes, so a race
    // and profession have the same run of positions in each.
    return IConstColorGetSet(s_colorInfoHair, s_colorHair[sex ? 1 : 0], race, profession, count);
}

const ConstColorRecord* ConstColorSkinGetSet(uint32_t race, uint32_t sex, uint32_t profession,
                                             uint32_t* count) {
    return IConstColorGetSet(s_colorInfoSkin, s_colorSkin[sex ? 1 : 0], race, profession, count);
}

const uint32_t* ConstColorHairGetFlags(uint32_t index) {
    ASSERTMSG(index < arrsize(s_flagsHair), "index < arrsize(s_flags)");
    return &s_flagsHair[index];
}

const uint32_t* ConstColorSkinGetFlags(uint32_t index) {
    ASSERTMSG(index < arrsize(s_flagsSkin), "index < arrsize(s_flags)");
    return &s_flagsSkin[index];
}

const ConstColorRecord* ConstItemGetMaterialColor(uint32_t color, uint32_t material) {
    ASSERT(color < ITEM_COLORS);
    ASSERT(material < ITEM_MATERIALS);
    // The table is laid out by material first, then by dye, the reverse of the parameter order.
    return &s_itemMaterialColor[material][color];
}

uint32_t ConstItemGetColor(uint32_t color) {
    ASSERT(color < ITEM_COLORS);
    return s_itemColorName[color];
}

uint32_t ConstItemColorGetChoice(uint32_t choice) {
    // An unknown choice is answered with 0 rather than asserted; 0 is also ITEM_COLOR_IDENTITY,
    // the id that names no dye.
    return choice < arrsize(s_itemColorChoice) ? s_itemColorChoice[choice] : 0;
}

void ConstItemColorMixDyes(uint32_t packed, uint32_t material, ColorAdjust* result) {
    // A word of 0 is not accepted here, and ConstItemColorGet passes a dyed item's word on
    // unchanged. ConstItemColorIsDefault answers true for that word, so a caller can sort it out
    // beforehand.
    ASSERT(packed != ITEM_COLOR_IDENTITY);
    ASSERTMSG(result, "shift");
    if (material >= ITEM_MATERIALS)
        material = 1;
    // A lone dye in the lowest nibble decodes straight from its record. Going through the mixer
    // would change it, because that path rounds through RGB and raises contrast and saturation.
    if (packed <= 0xF) {
        if (packed < ITEM_COLORS)
            ConstColorDecode(*ConstItemGetMaterialColor(packed, material), result);
        else
            *result = COLOR_ADJUST_IDENTITY;
        return;
    }
    uint8_t colors[4][3];
    uint32_t colorCount = 0;
    uint32_t sumBrightness = 0;
    uint32_t sumContrast = 0;
    // Nibbles 14 and 15 name no dye, whether alone or beside others.
    for (uint32_t rest = packed; rest; rest >>= 4) {
        const uint32_t dye = rest & 0xF;
        // Zero nibbles are empty places and may lie between dyes: 0x0203 yields dye 3, then dye 2,
        // and counts two.
        if (dye == ITEM_COLOR_IDENTITY || dye >= ITEM_COLORS)
            continue;
        // The word has room for eight nibbles but the array for four colours, so a fifth dye must
        // stop here, before the write below.
        ASSERT(colorCount < arrsize(colors));
        const ConstColorRecord& record = *ConstItemGetMaterialColor(dye, material);
        ConstColorToRgb(record, colors[colorCount]);
        // Brightness and contrast have no place in an RGB colour, so their bytes are summed apart
        // and averaged after the loop.
        sumBrightness += record.b[0];
        sumContrast += record.b[1];
        ++colorCount;
    }
    // A word that names no dye leaves nothing to average: it keeps the
    // texture as it is rather than divide by no dyes.
    if (!colorCount) {
        *result = COLOR_ADJUST_IDENTITY;
        return;
    }
    uint8_t average[3];
    ColorAverageRgb(colorCount, &colors[0][0], average);
    float hue;
    float saturation;
    float lightness;
    // The averaged bytes are still in blue, green, red order, so red is read from index 2 and blue
    // from index 0.
    ColorRgbToHsl((float)average[2] / 255.0f, (float)average[1] / 255.0f, (float)average[0] / 255.0f, &hue,
                  &saturation, &lightness);
    ConstColorRecord mixed;
    // Integer division drops the fraction: dyes with brightness bytes 130 and 125 average to 127.
    mixed.b[0] = (uint8_t)(sumBrightness / colorCount);
    // 10 stands for the 9.6 that mixing loses in contrast.
    mixed.b[1] = (uint8_t)(10 + sumContrast / colorCount);
    mixed.b[2] = IColorClampByte(MathRoundInt(hue * 255.0f));
    // Saturation is lifted by 0.1 and scaled by about 64 for full, the scale ConstColorDecode
    // expects. Full saturation becomes byte 70, which decodes to about 1.09.
    mixed.b[3] = IColorClampByte(MathRoundInt((saturation + 0.1f) * 255.0f * 0.25f));
    // Decoding doubles the value byte's share, so a medium lightness of 0.5 comes out as a value
    // of about 1.
    mixed.b[4] = IColorClampByte(MathRoundInt(lightness * 255.0f));
    ConstColorDecode(mixed, result);
}

void ConstItemColorGet(uint32_t word, uint32_t itemFlags, uint32_t material, ColorAdjust* result) {
    // The same word means different things under the two forms, so the flags must be those of the
    // item the word came from. The material matters for dyes alone.
    if (itemFlags & ITEM_FLAG_DYED) {
        ConstItemColorMixDyes(word, material, result);
        return;
    }
    ASSERT(result);
    float values[arrsize(s_colorField)];
    for (uint32_t i = 0; i < arrsize(s_colorField); ++i) {
        const ColorField& f = s_colorField[i];
        // The default word 57400 holds 3, 2, 0, 14 and 0 in the five fields. That gives brightness
        // 0, contrast 1, hue 0, saturation 14 * 2.214 / 31, very nearly 1, and value 1.
        const uint32_t bitsValue = (word >> f.shift) & ((1u << f.bits) - 1);
        values[i] = (float)bitsValue * f.factor + f.low;
    }
    *result = {values[0], values[1], values[2], values[3], values[4]};
}

bool ConstItemColorIsDefault(uint32_t word, uint32_t itemFlags) {
    // The two forms have different neutral words: 0 for dyes and 57400 for bit fields.
    if (itemFlags & ITEM_FLAG_DYED)
        return word == ITEM_COLOR_IDENTITY;
    return word == ITEM_COLOR_FIELDS_DEFAULT;
}

void IConstColorListBytes(ConstTableByteList* list) {
    // The hair and skin entries each add up the colours, the info table that cuts them into sets
    // and the flags.
    IConstTableBytesAdd(list, "s_colorHair",
                        sizeof(s_colorHair) + sizeof(s_colorInfoHair) + sizeof(s_flagsHair),
                        sizeof(s_colorHair) + sizeof(s_colorInfoHair) + sizeof(s_flagsHair));
    IConstTableBytesAdd(list, "s_colorSkin",
                        sizeof(s_colorSkin) + sizeof(s_colorInfoSkin) + sizeof(s_flagsSkin),
                        sizeof(s_colorSkin) + sizeof(s_colorInfoSkin) + sizeof(s_flagsSkin));
    IConstTableBytesAdd(list, "s_itemMaterialColor", sizeof(s_itemMaterialColor) + sizeof(s_itemColorName),
                        sizeof(s_itemMaterialColor) + sizeof(s_itemColorName));
}
