// Sound categories: every sound belongs to one, which adds its volume and
// room send, gives sounds of type 0 a type, and above all caps how many of
// its sounds play at once. The cap floats between the category's minimum
// and maximum with the category scale of the layer: the busier the output,
// the fewer sounds each category plays.
//
// Categories come from the category file, a profile read once at start-up:
// one section per category named by up to seven lower-case letters, with
// the integer keys Volume (mB, 0), Effects (mB, -10000), MinSounds (4),
// MaxSounds (8), SoundType (0), 3DMode (0), Solo (0) and Mute (0). A
// category that the file does not define is made empty when asked for
// (limit 0: its sounds never start), except without any category file,
// where it plays 4 to 12 sounds. A sound of an unknown category falls back
// to the default category ("default").
#pragma once

#include "base/rtl/core/hash.h"
#include "base/services/profile.h"

#include <cstdint>

// The category of music streams.
constexpr uint32_t SND_MUSIC_CATEGORY = 0x300A2B5B;
// The longest category name.
constexpr uint32_t SND_CATEGORY_NAME_CHARS = 7;

class CSndCategory {
public:
    int32_t GetVolume() const { return m_volume; }
    int32_t GetEffects() const { return m_effects; }
    int32_t GetLimit() const { return m_limit; }
    int32_t GetNumPlaying() const { return m_playing; }
    void AddPlaying() { ++m_playing; }
    void RemovePlaying();
    uint32_t GetSoundType() const { return (uint32_t)m_soundType; }
    int32_t Get3dMode() const { return m_3dMode; }
    bool IsSolo() const { return m_solo != 0; }
    bool IsMuted() const { return m_mute != 0; }
    const char* GetName() const { return m_name; }
    uint32_t GetKey() const { return m_key; }
    int32_t GetMinSounds() const { return m_minSounds; }
    int32_t GetMaxSounds() const { return m_maxSounds; }

    uint32_t m_key = 0;
    THashLink m_hashLink;
    int32_t m_volume = 0;
    int32_t m_effects = 0;
    int32_t m_playing = 0;
    int32_t m_maxSounds = 0;
    int32_t m_limit = 0;
    int32_t m_minSounds = 0;
    int32_t m_soundType = 0;
    int32_t m_3dMode = 0;
    int32_t m_solo = 0;
    int32_t m_mute = 0;
    char m_name[SND_CATEGORY_NAME_CHARS + 1] = {};
};

// Finds by key, or makes an empty category under it.
CSndCategory* SndCategoryFindOrCreate(uint32_t key);
// Finds by key; an unknown key gives the default category.
CSndCategory* SndCategoryGet(uint32_t key);
// Null when no category has the key.
CSndCategory* SndCategoryFind(uint32_t key);
uint32_t SndGetMusicCategory();
// Reads the categories of a loaded profile (a category file's content).
void SndCategoriesLoadProfile(HProfile profile);
// Recomputes every limit from the category scale.
void SndCategoriesUpdateLimits();
void SndCategoriesDestroy();
