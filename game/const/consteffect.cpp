// The effect, aura, glow and marker tables, feats, streak classes, music
// selections, the download manifests, the licence agreements and the
// credits.

#include "game/const/consteffect.h"
#include "game/const/constint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"

namespace {

// Holds constant tables for effects, auras, glows, markers, feats, streaks, music, manifests,
// agreements and credits, and hands out pointers to their rows. Some tables are included data; the
// auras, markers and manifests are computed at compile time from a base file id and an index. The
// agreements are the exception: their paths are built at run time, on the first call to
// ConstEulaGet, and kept for the rest of the program. Credits are walked with a cursor held by the
// caller, which relies on the lines being sorted by category.
constexpr TConstRow<ConstEffectData> s_effectFilled[] = {
#include "game/const/constdata_effect.inc"
};

// A row with its own index and zeros elsewhere, given to the table fill below alongside the rows
// that have data.
constexpr ConstEffectData MakeEmptyEffect(uint32_t index) {
    return ConstEffectData{index, 0, 0, 0};
}

constexpr TConstTable<ConstEffectData, CONST_EFFECTS> s_effectTable =
    IConstTableFill<ConstEffectData, CONST_EFFECTS>(s_effectFilled, MakeEmptyEffect);
constexpr const ConstEffectData (&s_effect)[CONST_EFFECTS] = s_effectTable.rows;

// The auras' and markers' models lie in blocks of files of their own.
constexpr uint32_t AURA_FILE_BASE = 0x7E0000;
constexpr uint32_t AURA_WORD = 1;
// Lies 0x100 above the auras' base, so the two blocks stay apart as long as there are at most 256
// auras.
constexpr uint32_t NPC_BANG_FILE_BASE = 0x7E0100;

// Wraps an array in a struct because a function cannot return a bare array; the constexpr builders
// below depend on it.
template <class T, uint32_t N>
struct Table {
    T rows[N];
};

// Aura files follow the index: aura 5 gets file 0x7E0005.
constexpr Table<ConstAuraData, CONST_AURAS> BuildAuras() {
    Table<ConstAuraData, CONST_AURAS> table = {};
    for (uint32_t index = 0; index < CONST_AURAS; ++index)
        table.rows[index] = {index, AURA_FILE_BASE + index, AURA_WORD};
    return table;
}

constexpr Table<ConstNpcBangData, CONST_NPC_BANGS> BuildNpcBangs() {
    Table<ConstNpcBangData, CONST_NPC_BANGS> table = {};
    for (uint32_t index = 0; index < CONST_NPC_BANGS; ++index) {
        // Each marker takes three files in a row, so marker 2 starts at 0x7E0106 and ends at
        // 0x7E0108. A change to the number of files per marker must change the factor 3 as well.
        const uint32_t first = NPC_BANG_FILE_BASE + 3 * index;
        table.rows[index] = {index, {first, first + 1, first + 2}};
    }
    return table;
}

constexpr Table<ConstAuraData, CONST_AURAS> s_auraTable = BuildAuras();
constexpr const ConstAuraData (&s_aura)[CONST_AURAS] = s_auraTable.rows;
constexpr Table<ConstNpcBangData, CONST_NPC_BANGS> s_npcBangTable = BuildNpcBangs();
constexpr const ConstNpcBangData (&s_npcBang)[CONST_NPC_BANGS] = s_npcBangTable.rows;

constexpr ConstGlowData s_glow[] = {
#include "game/const/constdata_glow.inc"
};
static_assert(arrsize(s_glow) == CONST_GLOWS);

constexpr ConstFeatData s_featData[] = {
#include "game/const/constdata_feat.inc"
};
static_assert(arrsize(s_featData) == CONST_FEATS);

constexpr ConstStreakClass s_streakClass[] = {
#include "game/const/constdata_streak.inc"
};
static_assert(arrsize(s_streakClass) == CONST_STREAK_CLASSES);

// Private to this code: ConstMusicGetSelection gives out the two values, not the row.
struct ConstMusicSelection {
    uint32_t mode;
    uint32_t music;
};

constexpr ConstMusicSelection s_music[] = {
#include "game/const/constdata_music.inc"
};
static_assert(arrsize(s_music) == CONST_MUSIC_SELECTIONS);

// The download manifests: the files each start-up download fetches, in
// blocks of file ids of their own.
constexpr uint32_t MANIFEST_FILES_0 = 4711;
constexpr uint32_t MANIFEST_FILES_1 = 3659;
constexpr uint32_t MANIFEST_FILES_2 = 109;
constexpr uint32_t MANIFEST_TOTAL = 381387;
constexpr uint32_t MANIFEST_FILE_BASE = 0x800000;
// The room for one manifest, 8192 ids. It must stay at least as large as the longest list, now
// 4711, or the ids of neighbouring manifests would overlap.
constexpr uint32_t MANIFEST_FILE_STRIDE = 0x2000;

template <uint32_t N>
struct ManifestList {
    uint32_t files[N];
};

// Fills a list with consecutive ids from the manifest's own block: manifest 0 starts at 0x800000,
// 1 at 0x802000 and 2 at 0x804000. The length is a template argument because it sets the size of
// the returned array.
template <uint32_t N>
constexpr ManifestList<N> BuildManifest(uint32_t manifest) {
    ManifestList<N> list = {};
    for (uint32_t index = 0; index < N; ++index)
        list.files[index] = MANIFEST_FILE_BASE + manifest * MANIFEST_FILE_STRIDE + index;
    return list;
}

constexpr ManifestList<MANIFEST_FILES_0> s_manifest0 = BuildManifest<MANIFEST_FILES_0>(0);
constexpr ManifestList<MANIFEST_FILES_1> s_manifest1 = BuildManifest<MANIFEST_FILES_1>(1);
constexpr ManifestList<MANIFEST_FILES_2> s_manifest2 = BuildManifest<MANIFEST_FILES_2>(2);

// What is known of an agreement at compile time. fileId is the file of language 0; the other
// languages take the ids right after it.
struct ConstEulaSource {
    uint32_t territory;
    uint32_t version;
    uint32_t fileId;
};

constexpr ConstEulaSource s_eulaSource[] = {
#include "game/const/constdata_eula.inc"
};
static_assert(arrsize(s_eulaSource) == CONST_EULAS);

// The agreements' paths are made by the file layer, which owns their
// encoding, on first use.
struct EulaTable {
    // The path buffers live beside the rows because the rows point into them.
    char16_t paths[CONST_EULAS][CONST_EULA_LANGUAGES][FILE_ID_PATH_CHARS];
    ConstEulaData rows[CONST_EULAS];
};

const EulaTable& GetEulaTable() {
    // The initialiser of a local static runs once, even if several threads arrive together, and
    // also works when another static initialiser calls in early.
    static const EulaTable* const table = [] {
        // Static as well, so the table is filled in place and never copied. A copy would carry
        // pointers into the buffers of the table it was copied from.
        static EulaTable built = {};
        for (uint32_t index = 0; index < CONST_EULAS; ++index) {
            const ConstEulaSource& source = s_eulaSource[index];
            built.rows[index].territory = source.territory;
            built.rows[index].version = source.version;
            for (uint32_t language = 0; language < CONST_EULA_LANGUAGES; ++language) {
                // Language n of an agreement uses fileId + n, so an agreement's files must have
                // consecutive ids in the order of the languages.
                FileMakeIdPath(built.paths[index][language], FILE_ID_PATH_CHARS, source.fileId + language);
                built.rows[index].paths[language] = built.paths[index][language];
            }
        }
        return &built;
    }();
    return *table;
}

constexpr ConstCreditsData s_credits[] = {
#include "game/const/constdata_credits.inc"
};
static_assert(arrsize(s_credits) == CONST_CREDITS);

// The binary search and the enumeration both need this order; unsorted lines would be passed over
// without notice. Equal neighbours are allowed, since a category usually spans several lines.
constexpr bool CheckCreditsSorted() {
    for (uint32_t index = 1; index < CONST_CREDITS; ++index) {
        if (s_credits[index].category < s_credits[index - 1].category)
            return false;
    }
    return true;
}
static_assert(CheckCreditsSorted(), "the credits are sorted by category");

// The first line whose category is not below the one asked for.
uint32_t FindFirstCredit(uint32_t category) {
    // Searches the half-open range from lo to hi. The answer is CONST_CREDITS when all categories
    // are lower, so a caller must check it before using it as an index.
    uint32_t lo = 0;
    uint32_t hi = CONST_CREDITS;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s_credits[mid].category < category)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

const ConstEffectData* ConstEffectGet(uint32_t index) {
    ASSERT(index < arrsize(s_effect));
    // The row belongs to a constant table, so the pointer stays valid for the whole program and
    // must not be freed; the other row getters work the same way.
    return &s_effect[index];
}

const ConstAuraData* ConstAuraGet(uint32_t index) {
    ASSERT(index < arrsize(s_aura));
    return &s_aura[index];
}

const ConstGlowData* ConstGlowGet(uint32_t index) {
    ASSERT(index < arrsize(s_glow));
    return &s_glow[index];
}

const ConstNpcBangData* ConstNpcBangGet(uint32_t index) {
    ASSERT(index < arrsize(s_npcBang));
    return &s_npcBang[index];
}

const ConstFeatData* ConstFeatGetData(uint32_t index) {
    ASSERT(index < arrsize(s_featData));
    return &s_featData[index];
}

const ConstStreakClass* ConstStreakGetClass(uint32_t index) {
    ASSERT(index < arrsize(s_streakClass));
    return &s_streakClass[index];
}

// Gives the list and its length together, because the three lists differ in length and the pointer
// alone does not tell where one ends. Manifest ids are 0 to 2.
const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count) {
    ASSERT(count);
    switch (manifest) {
    case 0:
        *count = MANIFEST_FILES_0;
        return s_manifest0.files;
    case 1:
        *count = MANIFEST_FILES_1;
        return s_manifest1.files;
    case 2:
        *count = MANIFEST_FILES_2;
        return s_manifest2.files;
    default:
        ASSERT_SWITCH_DEFAULT(manifest);
    }
}

uint32_t ConstManifestGetTotal() {
    // A constant of its own, not the sum of the list lengths, which is 4711 + 3659 + 109 = 8479.
    // Changing a list does not change it.
    return MANIFEST_TOTAL;
}

const ConstEulaData* ConstEulaGet(uint32_t index) {
    const ConstEulaData(&s_eula)[CONST_EULAS] = GetEulaTable().rows;
    ASSERT(index < arrsize(s_eula));
    // Agreements are looked up by territory, so the source rows must stand in territory order from
    // 0; this catches a row out of place.
    ASSERT(s_eula[index].territory == index);
    return &s_eula[index];
}

// Start with a cursor of 0 and call again with the same category until the answer is null. With
// categories 0, 0, 1, asking for 1 finds position 2, returns that line and leaves the cursor at 3,
// and the next call returns null.
const ConstCreditsData* ConstCreditsEnumCategory(uint32_t category, uint32_t* cursor) {
    ASSERT(cursor);
    // The first line's position is 0, so a cursor of 0 always means start.
    if (*cursor == 0)
        *cursor = FindFirstCredit(category);
    // The end test comes first, since the cursor may equal CONST_CREDITS and must not be used as
    // an index then. It also covers a category without lines, where the search stops at a line of
    // a higher category.
    if (*cursor >= CONST_CREDITS || s_credits[*cursor].category != category)
        return nullptr;
    // The cursor moves past the returned line, so it is nonzero from here on and the next call
    // does not search again.
    return &s_credits[(*cursor)++];
}

void ConstMusicGetSelection(uint32_t index, uint32_t* mode, uint32_t* music) {
    // Callers pass the selections they know; the check keeps a stray one
    // from reading past the table.
    ASSERT(index < arrsize(s_music));
    ASSERT(mode);
    ASSERT(music);
    *mode = s_music[index].mode;
    *music = s_music[index].music;
}

void IConstEffectListBytes(ConstTableByteList* list) {
    // The entries pair the size of the table as it is with the row count times the row size.
    IConstTableBytesAdd(list, "s_effect", sizeof(s_effectTable), CONST_EFFECTS * sizeof(ConstEffectData));
    IConstTableBytesAdd(list, "s_aura", sizeof(s_auraTable), CONST_AURAS * sizeof(ConstAuraData));
    IConstTableBytesAdd(list, "s_glow", sizeof(s_glow), CONST_GLOWS * sizeof(ConstGlowData));
    IConstTableBytesAdd(list, "s_npcBang", sizeof(s_npcBangTable),
                        CONST_NPC_BANGS * sizeof(ConstNpcBangData));
    IConstTableBytesAdd(list, "s_featData", sizeof(s_featData), CONST_FEATS * sizeof(ConstFeatData));
    IConstTableBytesAdd(list, "s_streakClass", sizeof(s_streakClass),
                        CONST_STREAK_CLASSES * sizeof(ConstStreakClass));
    IConstTableBytesAdd(list, "s_music", sizeof(s_music),
                        CONST_MUSIC_SELECTIONS * sizeof(ConstMusicSelection));
    IConstTableBytesAdd(list, "manifests", sizeof(s_manifest0) + sizeof(s_manifest1) + sizeof(s_manifest2),
                        (MANIFEST_FILES_0 + MANIFEST_FILES_1 + MANIFEST_FILES_2) * sizeof(uint32_t));
    // Counts the agreements' source records; the paths and rows built at run time are not part of
    // this figure.
    IConstTableBytesAdd(list, "s_eula", sizeof(s_eulaSource), CONST_EULAS * sizeof(ConstEulaSource));
    IConstTableBytesAdd(list, "s_credits", sizeof(s_credits), CONST_CREDITS * sizeof(ConstCreditsData));
}
