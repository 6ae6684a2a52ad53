// Districts: which district languages a territory runs and which
// territories a player's home territory may travel to.
//
// Territories: 0 America, 1 Korea, 2 Europe, 3 Taiwan, 4 Japan, 5 and 6 the
// two mainland Chinese territories, which are sealed off from every other
// territory and from each other, and TERRITORY_INTERNATIONAL, the shared
// districts of all the others. District languages: 0 English, 2 French,
// 3 German, 4 Italian, 5 Spanish, 9 Polish, 10 Russian; only Europe splits
// its districts by language, every other territory runs language 0 alone.
#pragma once

#include <cstdint>

constexpr int32_t TERRITORY_INTERNATIONAL = -2;
constexpr int32_t TERRITORIES = 7; // 0 .. 6; also the "none" value of a district record

// The district languages of the territory: the count, with the list in
// *languages (static storage; languages may be null).
unsigned DistrictGetLanguageList(int32_t territory, const uint32_t** languages);

// The district language a player asking for language in territory lands in:
// the language itself where the territory runs it, else 0.
uint32_t DistrictGetRegionLanguage(int32_t territory, uint32_t language);

// Whether districts of territory are reachable from homeTerritory. Homes
// 0 .. 4 reach 0 .. 4 and the international districts; 5 and 6 reach only
// themselves. A home outside 0 .. 6 reaches the international districts
// alone, and a territory outside 0 .. 6 and TERRITORY_INTERNATIONAL is
// reachable from nowhere.
bool DistrictIsLanguageMatch(int32_t homeTerritory, int32_t territory);
