// Colours as the game stores them: not RGB values but adjustments of a
// texture (brightness, contrast, hue rotation, saturation, value), kept as
// 5-byte colour records or packed words. The guild, team, hair, skin and dye
// colours, the conversions between the forms and the mixing of up to four
// dyes into one colour.
#pragma once

#include <cstdint>

// The form the graphics layer's texture adjustment takes; the identity is
// {0, 1, 0, 1, 1}.
struct ColorAdjust {
    float brightness;
    float contrast;
    float hue; // radians
    float saturation;
    float value;
};

// b0-b4: brightness, contrast, hue, saturation and value.
struct ConstColorRecord {
    uint8_t b[5];
};

struct ConstColorRotScale {
    float angle;
    float scaleX;
    float scaleY;
};

struct ConstColorGuild {
    uint32_t colorId;
    uint32_t brightness;
};

constexpr uint32_t COLOR_COUNT_GUILD = 16;
constexpr uint32_t COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr uint32_t COLOR_TEAM_LAST = 7;
constexpr uint32_t CHAR_APPEARANCE_RACES = 4;
constexpr uint32_t COLOR_HAIR_COLORS = 243;
constexpr uint32_t COLOR_SKIN_COLORS = 161;

constexpr uint32_t ITEM_COLORS = 14;
constexpr uint32_t ITEM_MATERIALS = 50;
constexpr uint32_t ITEM_COLOR_IDENTITY = 0;
constexpr uint32_t ITEM_COLOR_CHOICES = 8;
// The item flag that makes a colour word a word of dye ids.
constexpr uint32_t ITEM_FLAG_DYED = 0x20000000;
// The bit-field word that changes nothing.
constexpr uint32_t ITEM_COLOR_FIELDS_DEFAULT = 57400;

void ConstColorDecode(const ConstColorRecord& record, ColorAdjust* result);
// The signed angle byte counts hundredths of a turn (negative ones from the
// far end); a scale byte adds signed hundredths to 1.
void ConstColorDecodeRotScale(uint8_t angle, uint8_t scaleX, uint8_t scaleY, ConstColorRotScale* result);
// Blue, green, red, in that order.
void ConstColorToRgb(const ConstColorRecord& record, uint8_t rgb[3]);

void ConstColorGuildGet(const ConstColorGuild& color, ColorAdjust* result);
void ConstColorGuildGetPacked(uint32_t packed, ColorAdjust* result);
uint8_t ConstColorGuildPack(const ConstColorGuild& color);
ConstColorGuild ConstColorGuildUnpack(uint32_t packed);

// Team colours 1-7; higher ids act as 7.
void ConstColorGetTeamColor(uint32_t* argb, uint32_t colorId);
void ConstColorGetTeamColorAlt(uint32_t* argb, uint32_t colorId);
uint32_t ConstColorGetTeamColorName(uint32_t colorId);
const ColorAdjust* ConstColorGetTeamColorInfo(uint32_t colorId);

// A race's and profession's colour choices for one sex; count 0 where the
// pair has none.
const ConstColorRecord* ConstColorHairGetSet(uint32_t race, uint32_t sex, uint32_t profession,
                                             uint32_t* count);
const ConstColorRecord* ConstColorSkinGetSet(uint32_t race, uint32_t sex, uint32_t profession,
                                             uint32_t* count);
// Flag 1 marks the colours character creation offers. The index counts from
// the first colour of all sets.
const uint32_t* ConstColorHairGetFlags(uint32_t index);
const uint32_t* ConstColorSkinGetFlags(uint32_t index);

const ConstColorRecord* ConstItemGetMaterialColor(uint32_t color, uint32_t material);
// The dye colour's name.
uint32_t ConstItemGetColor(uint32_t color);
// The dye colours offered for dyeing, choice 0-7; 0 for any other choice.
uint32_t ConstItemColorGetChoice(uint32_t choice);
// Up to four dye ids, lowest nibble first, mixed on a material; materials of
// 50 and more act as material 1.
void ConstItemColorMixDyes(uint32_t packed, uint32_t material, ColorAdjust* result);
// A colour word: dye ids when the item flags hold ITEM_FLAG_DYED, else five
// bit fields.
void ConstItemColorGet(uint32_t word, uint32_t itemFlags, uint32_t material, ColorAdjust* result);
bool ConstItemColorIsDefault(uint32_t word, uint32_t itemFlags);
