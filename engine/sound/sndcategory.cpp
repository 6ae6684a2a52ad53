// Sound categories and the category file.
//
// The file comes from outside: every value goes through the profile
// reader's bounded getters, a name too long for a key is skipped with its
// section, and nothing in the file sizes a buffer here.

#include "engine/sound/sndcategory.h"

#include "engine/sound/sndlayer.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Counts for categories made on demand when no category file was read.
constexpr int32_t NO_FILE_MIN_SOUNDS = 4;
constexpr int32_t NO_FILE_LIMIT = 8;
constexpr int32_t NO_FILE_MAX_SOUNDS = 12;

HASH_DECLARE(CSndCategory, m_hashLink) s_categories;
bool s_soloActive = false;
bool s_noCategoryFile = true;

struct CategoryKeyDefault {
    const char16_t* key;
    int32_t value;
};

void IUpdateLimit(CSndCategory* category) {
    if ((s_soloActive && !category->IsSolo()) || category->IsMuted()) {
        category->m_limit = 0;
        return;
    }
    // In double: the counts come from a file and may be any integers.
    const double span = (double)category->m_maxSounds - (double)category->m_minSounds;
    const double exact = std::round(category->m_minSounds + span * SndGetCategoryScale());
    const int64_t limit = (int64_t)std::clamp(exact, (double)INT32_MIN, (double)INT32_MAX);
    // Steps of one are ignored: a load that hovers on a boundary would
    // otherwise start and cull a sound every frame.
    if (std::llabs(limit - category->m_limit) > 1)
        category->m_limit = (int32_t)limit;
}

// The 8-bit form of a name of at most seven characters, zero-padded; a
// character outside ASCII has no letter's digit and becomes '?'.
void INarrowName(const char16_t name[], char dst[SND_CATEGORY_NAME_CHARS + 1]) {
    for (uint32_t i = 0; i <= SND_CATEGORY_NAME_CHARS; ++i)
        dst[i] = 0;
    for (uint32_t i = 0; i < SND_CATEGORY_NAME_CHARS && name[i]; ++i)
        dst[i] = name[i] < 0x80 ? (char)name[i] : '?';
}

void ILoadSection(HProfile profile, const char16_t section[]) {
    if (StrLen(section) > SND_CATEGORY_NAME_CHARS) {
        LogPrintA(2, "Sound: Category name '%S' is longer than seven characters", section);
        return;
    }
    char name[SND_CATEGORY_NAME_CHARS + 1];
    INarrowName(section, name);
    CSndCategory* const category = SndCategoryFindOrCreate(SndKey(name));
    category->m_volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
    category->m_effects = ProfileGetInt(profile, section, u"Effects", SND_MB_SILENT, 0);
    category->m_minSounds = ProfileGetInt(profile, section, u"MinSounds", 4, 0);
    category->m_maxSounds = ProfileGetInt(profile, section, u"MaxSounds", 8, 0);
    category->m_limit = category->m_maxSounds;
    category->m_soundType = ProfileGetInt(profile, section, u"SoundType", 0, 0);
    category->m_3dMode = ProfileGetInt(profile, section, u"3DMode", 0, 0);
    category->m_solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
    category->m_mute = ProfileGetInt(profile, section, u"Mute", 0, 0);
    if (category->m_solo)
        s_soloActive = true;
    StrCopyA(category->m_name, name, sizeof(category->m_name));
    IUpdateLimit(category);
}

} // namespace

void CSndCategory::RemovePlaying() {
    ASSERT(m_playing > 0);
    --m_playing;
}

CSndCategory* SndCategoryFind(uint32_t key) {
    return s_categories.Find(HashDword(key), [key](const CSndCategory& c) { return c.m_key == key; });
}

CSndCategory* SndCategoryFindOrCreate(uint32_t key) {
    if (CSndCategory* const found = SndCategoryFind(key))
        return found;
    CSndCategory* const category = new CSndCategory;
    category->m_key = key;
    if (s_noCategoryFile) {
        category->m_minSounds = NO_FILE_MIN_SOUNDS;
        category->m_limit = NO_FILE_LIMIT;
        category->m_maxSounds = NO_FILE_MAX_SOUNDS;
    }
    s_categories.Insert(category, HashDword(key));
    return category;
}

CSndCategory* SndCategoryGet(uint32_t key) {
    if (CSndCategory* const found = SndCategoryFind(key))
        return found;
    return SndCategoryFindOrCreate(SND_KEY_DEFAULT_CATEGORY);
}

uint32_t SndGetMusicCategory() {
    return SND_MUSIC_CATEGORY;
}

void SndCategoriesLoadProfile(HProfile profile) {
    const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* const section = ProfileSectionEnumNext(sections))
        ILoadSection(profile, section);
    HandleClose((HHandle)sections);
}

void SndLoadCategories(const char16_t path[]) {
    s_noCategoryFile = false;
    if (!path || !path[0]) {
        s_noCategoryFile = true;
        return;
    }
    const HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        if (const FileId fileId = ExtractArchiveFileId(path, nullptr))
            LogPrintA(2, "Sound: Failed to load category init file %#08x", fileId);
        else
            LogPrintA(2, "Sound: Failed to load category init file %S", path);
        s_noCategoryFile = true;
        HandleClose((HHandle)profile);
        return;
    }
    SndCategoriesLoadProfile(profile);
    HandleClose((HHandle)profile);
}

void SndCategoriesUpdateLimits() {
    for (CSndCategory* category = s_categories.Head(); category; category = s_categories.Next(category))
        IUpdateLimit(category);
}

void SndCategoriesDestroy() {
    while (CSndCategory* const category = s_categories.Head()) {
        s_categories.Remove(category);
        delete category;
    }
    s_soloActive = false;
}
