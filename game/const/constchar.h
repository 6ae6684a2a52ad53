// The character vocabulary: professions with their names and chapters, and
// the texts of conditions, damage types, factions, character kinds and
// mission medals. Every accessor answers a string id and asserts its index.
#pragma once

#include "game/const/constskill.h"

#include <cstdint>

constexpr uint32_t CHAR_CONDITIONS = 9;
constexpr uint32_t CHAR_DAMAGES = 14;
constexpr uint32_t CHAR_FACTIONS = 4;
constexpr uint32_t CHAR_KINDS = 12;
constexpr uint32_t CHAR_MISSION_MEDALS = 4;
constexpr uint32_t CHAR_MISSION_MEDAL_NONE = 0;
constexpr uint32_t CHAR_COMMANDERS = 8;

uint32_t ConstCharGetProfessionName(uint32_t profession);
uint32_t ConstCharGetProfessionAbbrev(uint32_t profession);
uint32_t ConstCharGetProfessionInfoText(uint32_t profession);
uint32_t ConstCharGetProfessionChapter(uint32_t profession);
uint32_t ConstCharGetConditionText(uint32_t condition);
// The damage type's name as composed item names use it.
uint32_t ConstCharGetDamageNameText(uint32_t damage);
// The damage type as item descriptions name it.
uint32_t ConstCharGetDamageText(uint32_t damage);
uint32_t ConstCharGetFactionText(uint32_t faction);
uint32_t ConstCharGetKindText(uint32_t kind);
uint32_t ConstCharGetKindSlayingText(uint32_t kind);
uint32_t ConstCharGetMissionMedalText(uint32_t missionMedal);
// The image of a commander slot 0-7.
uint32_t ConstCharGetCommanderImage(uint32_t id);
