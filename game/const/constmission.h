// The maps (missions, outposts and explorable areas) with their chapters
// and worlds, the world map's tile files, titles, heroes, the observer's
// and tournaments' small vocabularies, and the weekly event rotations.
//
// Map ids run 0 to MISSIONS - 1; MISSIONS is no map. Every accessor asserts
// its index; the tile accessors answer NULL for worlds without tiles.
#pragma once

#include "game/const/constskill.h"

#include <cstdint>

constexpr uint32_t MISSIONS = 877;
constexpr uint32_t WORLDS = 9;
// The worlds that own map lists; two maps belong to no world and say 9.
constexpr uint32_t CONST_MAP_WORLDS = 6;
constexpr uint32_t CONST_MAP_WORLD_NONE = 9;
constexpr uint32_t HEROES = 38;
// Maps of these flags restrict chat and refuse limited and restricted skills.
constexpr uint32_t CONST_MAP_FLAG_RESTRICTED = 0x40000;
// Chapter 5 maps are the mission client's special kind.
constexpr uint32_t CONST_MAP_CHAPTER_SPECIAL = 5;
constexpr uint32_t CONST_WORLD_CHUNK_SIZE = 512;

struct ConstMissionClientData {
    uint32_t chapter = 0;
    uint32_t world = 0;
    uint32_t region = 0;
    uint32_t regionType = 0;
    uint32_t flags = 0;
    uint32_t loadingImageFileId = 0;
    uint32_t value6 = 1;
    uint32_t partySize = 1;
    uint32_t partySizeMin = 1;
    uint32_t partySize2 = 1;
    uint32_t value10 = 0;
    uint32_t value11 = 4;
    uint32_t levelMin = 1;
    uint32_t levelMax = 20;
    uint32_t value14 = 1440;
    uint32_t linkedMap = MISSIONS;
    uint32_t mapX = 0;
    uint32_t mapY = 0;
    uint32_t rectA[4] = {};
    uint32_t rectB[4] = {};
    uint32_t iconFileId = 0;
    uint32_t value27 = 0;
    uint32_t value28 = 0;
    uint32_t nameText = CONST_TEXT_NONE;
    uint32_t descriptionText = CONST_TEXT_NONE;
};

struct ConstMissionChapterData {
    uint32_t firstMap;
    uint32_t map2;
    uint32_t map3;
    uint32_t worldCount;
    const uint32_t* worlds;
};

struct ConstWorldData {
    uint32_t value0;
    uint32_t chunkCX;
    uint32_t chunkCY;
    uint32_t parchmentCX;
    uint32_t parchmentCY;
    uint32_t chunkSize;
    uint32_t satelliteCX;
    uint32_t satelliteCY;
    uint32_t rect[4]; // left, top, right, bottom
};

struct ConstWorldTile {
    uint32_t x;
    uint32_t y;
};

struct ConstTitleData {
    uint32_t id;
    uint32_t nameText;
};

struct ConstHeroData {
    uint32_t id;
    uint32_t price; // compared with the character's money before a hero is taken
    uint32_t modelFileId;
    uint32_t nameText;
    uint32_t text2;
    uint32_t descriptionText;
};

const ConstMissionClientData* ConstMissionGetClientData(uint32_t map);
const ConstMissionChapterData* ConstMissionGetChapterData(uint32_t chapter);
const uint32_t* ConstMissionGetWorldMissions(uint32_t world, uint32_t* count);
const ConstWorldData* ConstWorldGetData(uint32_t world);
// The file id of a tile of the world map's three layers, row by row.
const uint32_t* ConstWorldMapGetChunkFile(int world, ConstWorldTile chunk);
const uint32_t* ConstWorldMapGetParchmentFile(int world, ConstWorldTile chunk);
const uint32_t* ConstWorldMapGetSatelliteFile(int world, ConstWorldTile chunk);
const ConstTitleData* ConstTitleGetClientData(uint32_t title);
const ConstHeroData* ConstHeroGetClientData(uint32_t hero);

uint32_t ConstObserveGetCategoryName(uint32_t category);
// CONST_TEXT_NONE for any match type without a text.
uint32_t ConstObserveGetTypeText(uint32_t matchType);
uint32_t ConstTournamentGetTicketName(uint32_t ticketType);
// The coded status line of a tournament in `state`, with its two numbers.
const char16_t* ConstTournamentFormatStatus(uint32_t state, uint32_t number1, uint32_t number2);

// Maps whose skills a sealed deck decides (A) or where every skill is
// available (B), instead of the account's chapters and professions.
bool ConstMapSkipsProfessionCheckA(uint32_t map);
bool ConstMapSkipsProfessionCheckB(uint32_t map);

// This week's entries of the two rotations; weeks start on Mondays at
// 15:00 UTC.
uint32_t ConstEventGetWeeklyPrimary();
uint32_t ConstEventGetWeeklySecondary();
