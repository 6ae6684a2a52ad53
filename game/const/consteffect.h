// What the agent presentation and the start-up download read: the visual
// effect, aura, glow and NPC-marker tables, feats, streak classes, music
// selections, the download manifests, each territory's licence agreement
// and the credits.
#pragma once

#include "game/const/constskill.h"

#include <cstdint>

constexpr uint32_t CONST_AURAS = 44;
constexpr uint32_t CONST_GLOWS = 11;
constexpr uint32_t CONST_NPC_BANGS = 8;
constexpr uint32_t CONST_FEATS = 13;
constexpr uint32_t CONST_STREAK_CLASSES = 12;
constexpr uint32_t CONST_MANIFESTS = 3;
constexpr uint32_t CONST_EULAS = 7;
constexpr uint32_t CONST_EULA_LANGUAGES = 11;
constexpr uint32_t CONST_CREDITS = 209;
constexpr uint32_t CONST_MUSIC_SELECTIONS = 23;

struct ConstEffectData {
    uint32_t id;
    uint32_t fileId;    // the effect's model
    uint32_t fileIdAlt; // used instead for a home territory of kind 5 or 6; 0 none
    uint32_t value3;
};

struct ConstAuraData {
    uint32_t id;
    uint32_t fileId;
    uint32_t value2;
};

struct ConstGlowData {
    uint32_t id;
    uint32_t colour;
};

struct ConstNpcBangData {
    uint32_t id;
    uint32_t fileId[3];
};

struct ConstFeatData {
    uint32_t id;
    uint32_t value1;
    uint32_t nameText;
    uint32_t value3; // 10, 50 or 100
};

struct ConstStreakClass {
    uint32_t value[4];
};

struct ConstEulaData {
    uint32_t territory;
    uint32_t version;                            // shown again when the account accepted another
    const char16_t* paths[CONST_EULA_LANGUAGES]; // file-id paths of the text, by language
};

struct ConstCreditsData {
    uint32_t category; // 2, 3 or 4
    uint32_t text[4];
};

const ConstEffectData* ConstEffectGet(uint32_t effect);
const ConstAuraData* ConstAuraGet(uint32_t aura);
const ConstGlowData* ConstGlowGet(uint32_t glow);
const ConstNpcBangData* ConstNpcBangGet(uint32_t marker);
const ConstFeatData* ConstFeatGetData(uint32_t feat);
const ConstStreakClass* ConstStreakGetClass(uint32_t streakClass);

// A manifest's list of archive file ids, with its length.
const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count);
// The number the start-up download's progress counts to.
uint32_t ConstManifestGetTotal();

const ConstEulaData* ConstEulaGet(uint32_t territory);

// The credits of one category in order: *cursor 0 starts; NULL ends.
const ConstCreditsData* ConstCreditsEnumCategory(uint32_t category, uint32_t* cursor);

void ConstMusicGetSelection(uint32_t index, uint32_t* mode, uint32_t* music);
