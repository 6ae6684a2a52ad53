/*
 * Checks lookups by territory number: the languages a territory offers, the language chosen for a
 * request, and which territories a home can reach. Numbers outside the valid range are tested
 * beside the valid ones, because they must get a fallback answer.
 */
#include <gtest/gtest.h>

#include "net/services/district.h"

#include <vector>

namespace {

std::vector<uint32_t> Languages(int32_t territory) {
    const uint32_t* languages = nullptr;
    const unsigned count = DistrictGetLanguageList(territory, &languages);
    // The output pointer may be null when just the count is wanted, and both calls must agree.
    EXPECT_EQ(count, DistrictGetLanguageList(territory, nullptr));
    return std::vector<uint32_t>(languages, languages + count);
}

} // namespace

TEST(District, LanguagesByTerritory) {
    const std::vector<uint32_t> europe = {0, 2, 3, 4, 5, 9, 10};
    const std::vector<uint32_t> single = {0};
    EXPECT_EQ(europe, Languages(2));
    for (const int32_t territory : {TERRITORY_INTERNATIONAL, 0, 1, 3, 4, 5, 6, TERRITORIES, -1})
        EXPECT_EQ(single, Languages(territory)) << territory;

    struct Case {
        int32_t territory;
        uint32_t language;
        uint32_t district;
    };
    // A listed language comes back unchanged and an unlisted one becomes 0: territory 2 lists 9
    // but not 8.
    static const Case kCases[] = {
        {2, 0, 0}, {2, 2, 2}, {2, 3, 3}, {2, 4, 4},  {2, 5, 5},  {2, 9, 9},  {2, 10, 10}, {2, 1, 0},
        {2, 6, 0}, {2, 7, 0}, {2, 8, 0}, {2, 11, 0}, {2, 18, 0}, {0, 2, 0},  {1, 1, 0},   {3, 6, 0},
        {4, 8, 0}, {5, 7, 0}, {6, 7, 0}, {0, 0, 0},  {-2, 0, 0}, {-2, 3, 0}, {7, 3, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.district, DistrictGetRegionLanguage(c.territory, c.language))
            << c.territory << " " << c.language;
}

TEST(District, ReachableTerritories) {
    static const int32_t kTerritories[] = {TERRITORY_INTERNATIONAL, 0, 1, 2, 3, 4, 5, 6, 7, -1};
    struct Case {
        int32_t home;
        const char* reach; // one digit per territory of kTerritories
    };
    // Homes 0 to 4 reach each other and the international territory. Homes 5 and 6 reach just
    // themselves: row 5 has its 1 at index 6, where kTerritories holds 5.
    static const Case kCases[] = {
        {0, "1111110000"}, {1, "1111110000"},  {2, "1111110000"}, {3, "1111110000"},
        {4, "1111110000"}, {5, "0000001000"},  {6, "0000000100"}, {TERRITORY_INTERNATIONAL, "1000000000"},
        {7, "1000000000"}, {-1, "1000000000"},
    };
    for (const Case& c : kCases) {
        for (size_t t = 0; t < sizeof(kTerritories) / sizeof(kTerritories[0]); ++t) {
            EXPECT_EQ(c.reach[t] == '1', DistrictIsLanguageMatch(c.home, kTerritories[t]))
                << "home " << c.home << " territory " << kTerritories[t];
        }
    }
}
