// The store's entries and its category index, the account's feature and
// promotion texts, and the guild's emblems, tabards and services.

#include "game/const/conststore.h"
#include "game/const/constint.h"
#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

// Answers lookups for the store, the account texts and the guild pictures from tables fixed at
// compile time. The category index is the one structure computed at run time:
// IConstStoreIndexBuild lists the entries and sorts them by category, BuildStoreIndex divides that
// list into runs, and GetStoreIndex keeps the result for later calls. The promotion functions pick
// text numbers by offer code, and those that also take a promotion fall back to its record. No
// table here changes once built. Compile-time checks tie the included data to the header's counts,
// so the two have to be edited together.
constexpr ConstStoreData s_store[] = {
#include "game/const/constdata_store.inc"
};
static_assert(arrsize(s_store) == CONST_STORE_ENTRIES);

// ConstStoreGet finds an entry by position alone, so each id has to equal its row. If rows 4 and 5
// were swapped, the loop would stop at index 4 and the build would fail.
constexpr bool CheckStoreIds() {
    for (uint32_t index = 0; index < CONST_STORE_ENTRIES; ++index) {
        if (s_store[index].id != index)
            return false;
    }
    return true;
}
static_assert(CheckStoreIds(), "every store entry holds its own id");

// Entries of one category compare as 0, so their order within a run is whatever the sort leaves.
// Working in int lets 0 against 1 give -1 instead of wrapping.
int CompareCategory(const ConstStoreData* a, const ConstStoreData* b) {
    return (int)a->category - (int)b->category;
}

// The entries sorted by category and the runs of each category in that
// list, numbered from 0 in sorted order.
struct StoreIndex {
    const ConstStoreData* sorted[CONST_STORE_ENTRIES];
    ConstStoreCategory runs[CONST_STORE_CATEGORIES];
    uint32_t runCount;
};

// One pass over the sorted list: a change of category opens a run, and each entry extends the run
// that is open. Sorted categories 0, 0, 1 give run 0 for positions 0 to 1 and run 1 for position
// 2.
StoreIndex BuildStoreIndex() {
    StoreIndex index = {};
    IConstStoreIndexBuild(index.sorted);
    for (uint32_t position = 0; position < CONST_STORE_ENTRIES; ++position) {
        // Position 0 is tested first because it has no predecessor to compare with.
        const bool starts =
            position == 0 || index.sorted[position]->category != index.sorted[position - 1]->category;
        if (starts) {
            // Stops a third distinct category from writing past `runs`.
            ASSERT(index.runCount < CONST_STORE_CATEGORIES);
            index.runs[index.runCount++].first = &index.sorted[position];
        }
        // Position 0 always opens a run, so runCount is at least 1 here and the subtraction can't
        // wrap.
        index.runs[index.runCount - 1].last = &index.sorted[position];
    }
    return index;
}

// Built from the constant records alone, on first use; the reference below
// makes that use happen before the program starts, and a static initialiser
// elsewhere that reads the store earlier still finds the index built.
const StoreIndex& GetStoreIndex() {
    // A function-local static is initialised once, even if several threads make the first call
    // together.
    static const StoreIndex index = BuildStoreIndex();
    return index;
}

const StoreIndex& s_storeIndex = GetStoreIndex();

// Regions of kind 2 show each language its own variant.
constexpr uint32_t STORE_REGION_KIND_VARIANTS = 2;

struct ConstPromotionData {
    uint32_t nameText;
    // Handed out by ConstAccountGetPromotionType.
    uint32_t value;
    uint32_t buttonText;
};

constexpr ConstPromotionData s_promotion[] = {
#include "game/const/constdata_promotion.inc"
};
static_assert(arrsize(s_promotion) == ACCOUNT_PROMOTIONS);

struct FeatureName {
    uint32_t feature;
    uint32_t text;
};

// A sparse list in no particular order, searched from the front. Features may share a text, as 2
// and 44 share 2074.
constexpr FeatureName s_featureNames[] = {{1, 2073},  {2, 2074}, {44, 2074}, {3, 2075},
                                          {45, 2075}, {4, 2077}, {5, 2076},  {36, 78987}};

// The offers that have texts, numbers and buttons of their own.
constexpr uint32_t OFFER_FIRST_OWN = 78;
// Both ends belong to the range, and the first is also the code that s_offerImage counts from.
constexpr uint32_t OFFER_RANGE_FIRST = 79;
constexpr uint32_t OFFER_RANGE_LAST = 97;
// Pictures for offers 79 to 82 in order; a fifth number would give offer 83 a picture.
constexpr uint32_t s_offerImage[] = {345011, 344388, 359267, 359265};

// The guild's pictures: each kind in a block of files of its own, and a
// default for any index past the table.
constexpr uint32_t GUILD_EMBLEM_FILE_BASE = 0x7D0000;
constexpr uint32_t GUILD_TABARD_STYLE_FILE_BASE = 0x7D0400;
constexpr uint32_t GUILD_TABARD_PATTERN_FILE_BASE = 0x7D0800;
// The blocks lie 0x400 files apart, so this offset names the last file of a block. A table that
// grew that far would collide with its own default.
constexpr uint32_t GUILD_DEFAULT_FILE_OFFSET = 0x3FF;

// A function can't return a bare array, so the compile-time builders return it wrapped in this
// struct.
template <class T, uint32_t N>
struct GuildTable {
    T rows[N];
};

constexpr GuildTable<ConstGuildEmblem, CONST_GUILD_EMBLEMS> BuildEmblems() {
    GuildTable<ConstGuildEmblem, CONST_GUILD_EMBLEMS> table = {};
    for (uint32_t index = 0; index < CONST_GUILD_EMBLEMS; ++index)
        table.rows[index].fileId = GUILD_EMBLEM_FILE_BASE + index;
    return table;
}

constexpr GuildTable<ConstGuildTabardStyle, CONST_GUILD_TABARD_STYLES> BuildTabardStyles() {
    GuildTable<ConstGuildTabardStyle, CONST_GUILD_TABARD_STYLES> table = {};
    for (uint32_t index = 0; index < CONST_GUILD_TABARD_STYLES; ++index) {
        // Each style takes two consecutive files: style 3 gets 0x7D0406 and 0x7D0407.
        table.rows[index].fileId[0] = GUILD_TABARD_STYLE_FILE_BASE + 2 * index;
        table.rows[index].fileId[1] = GUILD_TABARD_STYLE_FILE_BASE + 2 * index + 1;
    }
    return table;
}

constexpr GuildTable<ConstGuildTabardPattern, CONST_GUILD_TABARD_PATTERNS> BuildTabardPatterns() {
    GuildTable<ConstGuildTabardPattern, CONST_GUILD_TABARD_PATTERNS> table = {};
    for (uint32_t index = 0; index < CONST_GUILD_TABARD_PATTERNS; ++index)
        table.rows[index].fileId = GUILD_TABARD_PATTERN_FILE_BASE + index;
    return table;
}

constexpr GuildTable<ConstGuildEmblem, CONST_GUILD_EMBLEMS> s_emblems = BuildEmblems();
constexpr GuildTable<ConstGuildTabardStyle, CONST_GUILD_TABARD_STYLES> s_tabardStyles = BuildTabardStyles();
constexpr GuildTable<ConstGuildTabardPattern, CONST_GUILD_TABARD_PATTERNS> s_tabardPatterns =
    BuildTabardPatterns();
constexpr ConstGuildEmblem s_emblemDefault = {GUILD_EMBLEM_FILE_BASE + GUILD_DEFAULT_FILE_OFFSET};
constexpr ConstGuildTabardPattern s_tabardPatternDefault = {GUILD_TABARD_PATTERN_FILE_BASE +
                                                            GUILD_DEFAULT_FILE_OFFSET};

constexpr uint32_t s_guildService[] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                       100000, 10000, 25000,  10000, 10000,  10000,  10000};
static_assert(arrsize(s_guildService) == GUILD_SERVICES);

} // namespace

// The caller provides room for CONST_STORE_ENTRIES pointers. They are filled in id order first,
// since the sort only rearranges what is already there.
void IConstStoreIndexBuild(const ConstStoreData* index[]) {
    for (uint32_t entry = 0; entry < CONST_STORE_ENTRIES; ++entry)
        index[entry] = &s_store[entry];
    IConstQuickSort(index, CONST_STORE_ENTRIES, CompareCategory);
}

const ConstStoreData* ConstStoreGet(uint32_t index) {
    ASSERT(index < arrsize(s_store));
    return &s_store[index];
}

// `category` counts runs in sorted order and isn't matched against the entries' own category
// value. If every entry were of category 1, run 0 would hold them and asking for 1 would assert.
const ConstStoreCategory* ConstStoreGetCategory(uint32_t category) {
    const StoreIndex& index = GetStoreIndex();
    const uint32_t& s_categories = index.runCount;
    ASSERT(category < s_categories);
    return &index.runs[category];
}

// Regions of other kinds get variant 1 whatever the language. In kind 2, language 3 gives 5, and a
// language without a case gives 2.
uint32_t ConstStoreGetLanguageVariant(uint32_t regionKind, uint32_t language) {
    if (regionKind != STORE_REGION_KIND_VARIANTS)
        return 1;
    switch (language) {
    case 2:
        return 3;
    case 3:
        return 5;
    case 4:
        return 4;
    case 5:
        return 6;
    default:
        return 2;
    }
}

// A feature in range but not listed, such as 6, gets CONST_TEXT_NONE.
uint32_t ConstAccountGetFeatureName(uint32_t accountFeature) {
    ASSERT(accountFeature < ACCOUNT_FEATURES);
    for (const FeatureName& name : s_featureNames) {
        if (name.feature == accountFeature)
            return name.text;
    }
    return CONST_TEXT_NONE;
}

uint32_t ConstAccountGetPromotionType(uint32_t promotion) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    return s_promotion[promotion].value;
}

// Offer 79 replaces the name of whichever promotion is passed, yet the promotion must still be in
// range.
uint32_t ConstAccountGetPromotionName(uint32_t promotion, uint32_t offerCode) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    return offerCode == 79 ? 82764 : s_promotion[promotion].nameText;
}

// Offers 79, 81 and 82 have buttons of their own; 80 takes the promotion's button although it has
// a picture.
uint32_t ConstAccountGetPromotionButtonText(uint32_t promotion, uint32_t offerCode) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    switch (offerCode) {
    case 79:
        return 82766;
    case 81:
        return 88083;
    case 82:
        return 88082;
    default:
        return s_promotion[promotion].buttonText;
    }
}

uint32_t ConstAccountGetPromotionKindText(uint32_t offerCode) {
    if (offerCode == OFFER_FIRST_OWN)
        return 82404;
    if (offerCode >= OFFER_RANGE_FIRST && offerCode <= OFFER_RANGE_LAST)
        return 82405;
    return 81955;
}

// Tests the same offer code as the body text below, so title and body change together. Offers 79
// to 97 keep the general pair.
uint32_t ConstAccountGetPromotionTitleText(uint32_t offerCode) {
    return offerCode == OFFER_FIRST_OWN ? 82799 : 81953;
}

uint32_t ConstAccountGetPromotionBodyText(uint32_t offerCode) {
    return offerCode == OFFER_FIRST_OWN ? 82800 : 81954;
}

uint32_t ConstAccountGetPromotionImage(uint32_t offerCode) {
    // Codes below 79 wrap to huge slots and fail the same bound as codes that are too high: 78
    // gives 0xFFFFFFFF and so 0, while 80 gives slot 1 and 344388.
    const uint32_t slot = offerCode - OFFER_RANGE_FIRST;
    return slot < arrsize(s_offerImage) ? s_offerImage[slot] : 0;
}

uint32_t ConstGuildGetEmblemCount() {
    return CONST_GUILD_EMBLEMS;
}

// 174 less 2 leaves 172, so a guild may choose indexes 0 to 171. ConstGuildGetEmblem still answers
// 172 and 173 with their own records.
uint32_t ConstGuildGetValidEmblemCount() {
    return ConstGuildGetEmblemCount() - CONST_GUILD_EMBLEMS_RESERVED;
}

const ConstGuildEmblem* ConstGuildGetEmblem(uint32_t index) {
    return index < CONST_GUILD_EMBLEMS ? &s_emblems.rows[index] : &s_emblemDefault;
}

// Unlike emblems and patterns, styles have no default record: an index past the table gets style
// 0.
const ConstGuildTabardStyle* ConstGuildGetTabardStyle(uint32_t index) {
    return &s_tabardStyles.rows[index < CONST_GUILD_TABARD_STYLES ? index : 0];
}

const ConstGuildTabardPattern* ConstGuildGetTabardPattern(uint32_t index) {
    return index < CONST_GUILD_TABARD_PATTERNS ? &s_tabardPatterns.rows[index] : &s_tabardPatternDefault;
}

uint32_t ConstGuildGetTabardStyleCount() {
    return CONST_GUILD_TABARD_STYLES;
}

uint32_t ConstGuildGetTabardPatternCount() {
    return CONST_GUILD_TABARD_PATTERNS;
}

// The price is both stored and returned, and neither pointer may be null. Service 2 gives 100000.
uint32_t ConstGuildGetService(uint32_t service, uint32_t* value, uint32_t* secondValue) {
    ASSERT(service < GUILD_SERVICES);
    ASSERT(value);
    ASSERT(secondValue);
    *value = s_guildService[service];
    *secondValue = 0;
    return *value;
}

bool ConstTeamTokenIsNeutral(uint32_t token) {
    return token == CONST_TEAM_TOKEN_NEUTRAL_A || token == CONST_TEAM_TOKEN_NEUTRAL_B;
}

// Reports each table's real size beside the size worked out from its counts. The index's first
// figure also includes runCount, which the second leaves out; the added ones in the guild sum are
// the emblem and pattern defaults.
void IConstStoreListBytes(ConstTableByteList* list) {
    IConstTableBytesAdd(list, "s_store", sizeof(s_store), CONST_STORE_ENTRIES * sizeof(ConstStoreData));
    IConstTableBytesAdd(list, "s_categories", sizeof(StoreIndex),
                        CONST_STORE_ENTRIES * sizeof(void*) +
                            CONST_STORE_CATEGORIES * sizeof(ConstStoreCategory));
    IConstTableBytesAdd(list, "s_promotion", sizeof(s_promotion),
                        ACCOUNT_PROMOTIONS * sizeof(ConstPromotionData));
    IConstTableBytesAdd(list, "guild pictures",
                        sizeof(s_emblems) + sizeof(s_tabardStyles) + sizeof(s_tabardPatterns) +
                            sizeof(s_emblemDefault) + sizeof(s_tabardPatternDefault),
                        (CONST_GUILD_EMBLEMS + 1) * sizeof(ConstGuildEmblem) +
                            CONST_GUILD_TABARD_STYLES * sizeof(ConstGuildTabardStyle) +
                            (CONST_GUILD_TABARD_PATTERNS + 1) * sizeof(ConstGuildTabardPattern));
}
