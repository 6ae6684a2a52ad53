/*
 * Tells which district languages a territory runs and which territories a home can reach. The
 * language request searches the same list that the list query hands out, so the two cannot
 * disagree; the reach test works from the territory numbers alone.
 */
#include "net/services/district.h"

#include "base/rtl/core/memprim.h"

namespace {

constexpr int32_t TERRITORY_EUROPE = 2;

const uint32_t s_europeLanguages[] = {0, 2, 3, 4, 5, 9, 10};
// Holds 0 like the European list, so the fallback language is one that the territory runs.
const uint32_t s_singleLanguage[] = {0};

bool IsTerritory(int32_t territory) {
    return territory >= 0 && territory < TERRITORIES;
}

// The mainland Chinese territories run apart from everything else.
bool IsSealed(int32_t territory) {
    return territory == 5 || territory == 6;
}

} // namespace

unsigned DistrictGetLanguageList(int32_t territory, const uint32_t** languages) {
    const bool europe = territory == TERRITORY_EUROPE;
    if (languages)
        *languages = europe ? s_europeLanguages : s_singleLanguage;
    return europe ? (unsigned)arrsize(s_europeLanguages) : (unsigned)arrsize(s_singleLanguage);
}

uint32_t DistrictGetRegionLanguage(int32_t territory, uint32_t language) {
    const uint32_t* languages = nullptr;
    const unsigned count = DistrictGetLanguageList(territory, &languages);
    for (unsigned i = 0; i < count; ++i) {
        if (languages[i] == language)
            return language;
    }
    return 0;
}

bool DistrictIsLanguageMatch(int32_t homeTerritory, int32_t territory) {
    // Must come before the range check, since -2 lies outside 0 .. 6 and would be refused there.
    if (territory == TERRITORY_INTERNATIONAL)
        return !IsSealed(homeTerritory);
    if (!IsTerritory(territory) || !IsTerritory(homeTerritory))
        return false;
    if (IsSealed(homeTerritory) || IsSealed(territory))
        return homeTerritory == territory;
    return true;
}
