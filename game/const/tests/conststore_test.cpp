// The store, the account's feature and promotion texts, the guild's
// pictures and services, the billing forms' countries and states and the
// neutral team tokens.

#include "game/const/conststore.h"
#include "game/const/constskill.h"

#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compares the lookups for store entries, account texts, guild pictures and services, billing
// countries and states, and team tokens with values written out in the tests. Whole tables are
// walked where a rule covers each row, and chosen inputs are used where a function maps or falls
// back. Indexes just past a table and far beyond it pin down the fallback, which is a default
// record for guild pictures and null for countries and states. The tests share no state of their
// own, so they can run in any order.
TEST(ConstStore, TheCategoryRunsHoldEveryEntryOnce) {
    std::set<uint32_t> seen;
    // The two runs add up to 100 entries, which the final comparison ties to CONST_STORE_ENTRIES.
    const uint32_t sizes[] = {36, 64};
    for (uint32_t run = 0; run < 2; ++run) {
        const ConstStoreCategory& category = *ConstStoreGetCategory(run);
        // An inverted run would turn the size below into a huge unsigned number, so the test stops
        // here instead of going on.
        ASSERT_LE(category.first, category.last);
        EXPECT_EQ(sizes[run], (uint32_t)(category.last - category.first + 1)) << run;
        // The last pointer is inclusive: it points at the final entry, not past it. Hence the <=
        // here and the + 1 in the size above.
        for (const ConstStoreData* const* entry = category.first; entry <= category.last; ++entry) {
            EXPECT_EQ(run, (*entry)->category);
            EXPECT_EQ(*entry, ConstStoreGet((*entry)->id));
            // The set spans both runs, so an id that appears once in each of them fails as well.
            EXPECT_TRUE(seen.insert((*entry)->id).second) << (*entry)->id;
        }
    }
    // The runs follow each other in one list.
    EXPECT_EQ(ConstStoreGetCategory(0)->last + 1, ConstStoreGetCategory(1)->first);
    EXPECT_EQ(CONST_STORE_ENTRIES, seen.size());
}

TEST(ConstStore, EveryEntryKeepsTheTablesRules) {
    for (uint32_t entry = 0; entry < CONST_STORE_ENTRIES; ++entry) {
        const ConstStoreData& data = *ConstStoreGet(entry);
        // An entry's id is its own index, which lets the category test look entries up by the id
        // they carry.
        EXPECT_EQ(entry, data.id);
        EXPECT_LE(data.variant, 6u);
        EXPECT_LE(data.value5, 3u);
        // CONST_TEXT_NONE is itself allowed, because an entry may lack a text; anything above it
        // is not a text id.
        EXPECT_LE(data.nameText, CONST_TEXT_NONE);
        EXPECT_LE(data.text2, CONST_TEXT_NONE);
        EXPECT_LE(data.text3, CONST_TEXT_NONE);
    }
}

TEST(ConstStore, OnlyRegionsOfKindTwoChooseAVariantByLanguage) {
    struct Case {
        uint32_t regionKind, language, variant;
    };
    // Under region kind 2, languages 2, 3, 4 and 5 give variants 3, 5, 4 and 6, and the other
    // languages tried give 2. Any other kind gives 1 whatever the language, so {1, 3} yields 1
    // where {2, 3} yields 5.
    const Case cases[] = {
        {2, 0, 2}, {2, 1, 2},  {2, 2, 3}, {2, 3, 5}, {2, 4, 4}, {2, 5, 6},          {2, 6, 2},
        {2, 7, 2}, {2, 10, 2}, {1, 3, 1}, {0, 2, 1}, {3, 5, 1}, {0xFFFFFFFF, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.variant, ConstStoreGetLanguageVariant(c.regionKind, c.language))
            << c.regionKind << " " << c.language;
}

TEST(ConstAccount, FeaturesAndPromotionsHaveTheGamesTexts) {
    for (uint32_t feature = 0; feature < ACCOUNT_FEATURES; ++feature) {
        // Features without a case below must answer CONST_TEXT_NONE, so a text added to another
        // feature fails here until it gets its own case.
        uint32_t expected = CONST_TEXT_NONE;
        switch (feature) {
        case 1:
            expected = 2073;
            break;
        case 2:
        case 44:
            expected = 2074;
            break;
        case 3:
        case 45:
            expected = 2075;
            break;
        case 4:
            expected = 2077;
            break;
        case 5:
            expected = 2076;
            break;
        case 36:
            expected = 78987;
            break;
        }
        EXPECT_EQ(expected, ConstAccountGetFeatureName(feature)) << feature;
    }
    for (uint32_t code = 0; code < 120; ++code) {
        SCOPED_TRACE(code);
        // Codes 79 to 97 share one kind text, while the title and body single out code 78 alone.
        // Codes 0 and 98 both get the general text 81955.
        EXPECT_EQ(code == 78                 ? 82404u
                  : code >= 79 && code <= 97 ? 82405u
                                             : 81955u,
                  ConstAccountGetPromotionKindText(code));
        EXPECT_EQ(code == 78 ? 82799u : 81953u, ConstAccountGetPromotionTitleText(code));
        EXPECT_EQ(code == 78 ? 82800u : 81954u, ConstAccountGetPromotionBodyText(code));
        const uint32_t images[] = {345011, 344388, 359267, 359265};
        // Only the first four codes of that range have an image: code 81 reads images[2], 359267.
        // The range test comes first, so the array is never indexed outside its four elements.
        EXPECT_EQ(code >= 79 && code <= 82 ? images[code - 79] : 0u, ConstAccountGetPromotionImage(code));
    }
    for (uint32_t promotion = 0; promotion < ACCOUNT_PROMOTIONS; ++promotion) {
        // The answers for code 0 are the promotion's own name and button, the baseline for the
        // rest. Code 80 leaves both alone, 79 replaces both with fixed texts, and 81 and 82 each
        // put a fixed text on the button.
        const uint32_t name = ConstAccountGetPromotionName(promotion, 0);
        const uint32_t button = ConstAccountGetPromotionButtonText(promotion, 0);
        EXPECT_LE(name, CONST_TEXT_NONE);
        EXPECT_LE(button, CONST_TEXT_NONE);
        EXPECT_EQ(name, ConstAccountGetPromotionName(promotion, 80));
        EXPECT_EQ(82764u, ConstAccountGetPromotionName(promotion, 79));
        EXPECT_EQ(82766u, ConstAccountGetPromotionButtonText(promotion, 79));
        EXPECT_EQ(button, ConstAccountGetPromotionButtonText(promotion, 80));
        EXPECT_EQ(88083u, ConstAccountGetPromotionButtonText(promotion, 81));
        EXPECT_EQ(88082u, ConstAccountGetPromotionButtonText(promotion, 82));
    }
}

TEST(ConstGuild, PicturesPastTheTablesAreTheDefaults) {
    EXPECT_EQ(174u, ConstGuildGetEmblemCount());
    EXPECT_EQ(172u, ConstGuildGetValidEmblemCount());
    EXPECT_EQ(9u, ConstGuildGetTabardStyleCount());
    EXPECT_EQ(32u, ConstGuildGetTabardPatternCount());
    std::set<const ConstGuildEmblem*> emblems;
    for (uint32_t index = 0; index < 174; ++index)
        emblems.insert(ConstGuildGetEmblem(index));
    // A set of 174 different addresses shows that no index inside the table already falls back to
    // a shared record.
    EXPECT_EQ(174u, emblems.size());
    // Index 174 is the first past the table. Its default is a separate record, so it must not be
    // among the addresses collected above.
    const ConstGuildEmblem* const emblemDefault = ConstGuildGetEmblem(174);
    EXPECT_EQ(0u, emblems.count(emblemDefault));
    EXPECT_EQ(emblemDefault, ConstGuildGetEmblem(0xFFFFFFFF));
    // Tabard styles differ from emblems and patterns here: an index past the end gives style 0
    // itself, not a record of its own.
    EXPECT_EQ(ConstGuildGetTabardStyle(0), ConstGuildGetTabardStyle(9));
    EXPECT_EQ(ConstGuildGetTabardStyle(0), ConstGuildGetTabardStyle(0xFFFFFFFF));
    EXPECT_NE(ConstGuildGetTabardStyle(0), ConstGuildGetTabardStyle(8));
    std::set<const ConstGuildTabardPattern*> patterns;
    for (uint32_t index = 0; index < 32; ++index)
        patterns.insert(ConstGuildGetTabardPattern(index));
    EXPECT_EQ(32u, patterns.size());
    EXPECT_EQ(0u, patterns.count(ConstGuildGetTabardPattern(32)));
    EXPECT_EQ(ConstGuildGetTabardPattern(32), ConstGuildGetTabardPattern(1000));
}

TEST(ConstGuild, ServicesCostTheGamesPrices) {
    const uint32_t prices[] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                               100000, 10000, 25000,  10000, 10000,  10000,  10000};
    for (uint32_t service = 0; service < GUILD_SERVICES; ++service) {
        // Both outputs start at 1, which is neither a price nor the expected second value, so an
        // output the call leaves unwritten is caught.
        uint32_t value = 1;
        uint32_t second = 1;
        EXPECT_EQ(prices[service], ConstGuildGetService(service, &value, &second));
        EXPECT_EQ(prices[service], value);
        EXPECT_EQ(0u, second);
    }
}

// Joins the codes with single spaces, so one string comparison checks content, order and count
// together. A null code ends the walk with NULL in the text, which makes the comparison fail and
// shows where. Narrowing each character is enough because the expected codes are plain ASCII.
std::string Codes(const char16_t* (*get)(uint32_t), uint32_t count) {
    std::string codes;
    for (uint32_t index = 0; index < count; ++index) {
        const char16_t* const code = get(index);
        if (!code)
            return codes + " NULL";
        codes += index ? " " : "";
        for (const char16_t* c = code; *c; ++c)
            codes += (char)*c;
    }
    return codes;
}

TEST(ConstCountry, TheBillingFormsListsAreTheGames) {
    // Position matters, since some codes occur twice: AU, SV, SK, PF, LC and AN each stand at two
    // indexes. A code therefore does not identify a single row.
    EXPECT_EQ("AF AL DZ AD AR AU AT BY BE BA BR BG CA CL CN CO CR HR CY CZ DK EC EG SV EE FO FI FR DE GI GR "
              "GL HK HU "
              "IS IN ID IE IL IT JP JO KP KR LV LB LI LT LU MK MY MT MX MD MC MA NL NZ NO PK PE PH PL PT PR "
              "RO RU SM "
              "SA RS SG SK SI ZA ES SE CH TW TH TR UM UA AE GB US VA VE ME AO AG AM AW AZ BS BH BD BB BZ BJ "
              "BM BO BW "
              "BN BF BI KH CM CV KY TD CG CU DJ DM DO ET FK FJ GF PF GA GM GH GD GP GT GN GY HT AN HN IR IQ "
              "CI JM KZ "
              "KE KW KG LA LS LY MO MG MW MV MQ MR MU YT MN MZ MM NA NP AN NC NI NE NG OM PA PG PY QA RW LC "
              "SV SN SC "
              "SK SO LK KN LC VC SD SR PF TJ TZ AU TG TO TT TN TM TV UG UY UZ VU VN YE ZM ZW",
              Codes(ConstCountryGetCode, CONST_COUNTRIES));
    EXPECT_EQ("AL AK AS AZ AR CA CZ CO CT DE DC FL GA GU HI ID IL IN IA KS KY LA ME MP MD MA MI MN MS MO MT "
              "NE NV NH "
              "NJ NM NY NC ND OH OK OR PA PR RI SC SD TN TX UT VT VI VA WA WV WI WY AE AA AP Ot",
              Codes(ConstStateGetCode, CONST_STATES));
    // The list above holds 196 codes, at indexes 0 to 195, so 196 is the first that must give
    // null. For the states below it is 61.
    for (const uint32_t index : {196u, 197u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(nullptr, ConstCountryGetCode(index));
        EXPECT_EQ(nullptr, ConstCountryGetName(index));
    }
    for (const uint32_t index : {61u, 62u, 0xFFFFFFFFu}) {
        EXPECT_EQ(nullptr, ConstStateGetCode(index));
        EXPECT_EQ(nullptr, ConstStateGetName(index));
    }
    // Every name is a coded string the text system takes.
    for (uint32_t index = 0; index < CONST_COUNTRIES; ++index)
        EXPECT_TRUE(TextValidateCoded(ConstCountryGetName(index))) << index;
    for (uint32_t index = 0; index < CONST_STATES; ++index)
        EXPECT_TRUE(TextValidateCoded(ConstStateGetName(index))) << index;
    TextReleaseTempBuffers();
}

TEST(ConstTeam, OnlyTheTwoNeutralTokensAreNeutral) {
    EXPECT_TRUE(ConstTeamTokenIsNeutral(0x6E6F6E63));
    EXPECT_TRUE(ConstTeamTokenIsNeutral(0x6E6F6E6E));
    // The near misses differ from the first token by one in the last byte, or hold its bytes in
    // reverse order, so a range check or a byte-order mix-up would fail.
    for (const uint32_t token : {0u, 0x6E6F6E62u, 0x6E6F6E64u, 0x636E6F6Eu, 0xFFFFFFFFu})
        EXPECT_FALSE(ConstTeamTokenIsNeutral(token)) << token;
}

} // namespace
