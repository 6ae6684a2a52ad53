// Frame fonts and text styles: the fonts registered at start by font set,
// UI scale step and font index, the cache of fonts made from them for the
// current set and step, and the text styles that name a font index.

#include "engine/frame/frfontint.h"
#include "engine/frame/frsysint.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

namespace {

// Font indices and text styles are small numbers the program chooses; the
// bounds keep a stray value from growing the tables to gigabytes.
constexpr uint32_t FONT_INDEX_LIMIT = 256;
constexpr uint32_t FONT_SET_LIMIT = 64;
constexpr uint32_t SCALE_STEP_LIMIT = 64;
constexpr uint32_t TEXT_STYLE_LIMIT = 4096;

// A registered font. Unregistered slots that growth made are all zero.
struct FontData {
    uint32_t flags = 0;
    Coord2u extents = {0, 0};
    uint32_t fileCount = 0;
    uint32_t firstName = 0;  // offset in the name pool of the first of fileCount names
    uint32_t firstRange = 0; // index in the range array of the first of fileCount ranges
};

// The fonts of one set and step, by font index.
struct FontArray {
    TArray<FontData> fonts;
};

// The steps of one font set.
struct FontSet {
    ~FontSet() {
        for (FontArray* array : steps)
            delete array;
    }
    TArray<FontArray*> steps;
};

uint32_t s_fontSet;

// The fonts made for the current set and step, by font index.
struct CacheEntry {
    HGrFont font = nullptr;
    uint32_t flags = 0;
    uint32_t cellHeight = 0; // pixels
};

struct StyleEntry {
    uint32_t fontIndex = 0;
    uint32_t flags = 0;
    uint32_t color = 0xFFFFFFFF;
    char16_t* tagName = nullptr;
};

// The registry, the cache and the styles live for the program's run: the
// tables stay reachable to its end rather than being torn down under
// whatever still refers to them at exit.
struct FontState {
    TArray<FontSet*> fontSets;
    TArray<char16_t> namePool;
    TArray<FrameFontRange> ranges;
    TArray<CacheEntry> cache;
    TArray<StyleEntry> styles;
};

FontState& State() {
    static FontState* const s_state = new FontState;
    return *s_state;
}

uint32_t AlphaOf(uint32_t color) {
    return color >> 24;
}

HGrFont Duplicate(HGrFont font) {
    return (HGrFont)HandleDuplicate((HHandle)font);
}

// The fonts of (set, step): a set the registry lacks, or one without steps,
// falls back to set 0; the step is clamped to the set's steps.
const FontArray* FindFontArray(uint32_t set, int step) {
    if (!State().fontSets.Count())
        return nullptr;
    const FontSet* fontSet = set < State().fontSets.Count() ? State().fontSets[set] : nullptr;
    if (!fontSet || !fontSet->steps.Count())
        fontSet = State().fontSets[0];
    if (!fontSet || !fontSet->steps.Count())
        return nullptr;
    const uint32_t last = fontSet->steps.Count() - 1;
    const uint32_t index = step < 0 ? 0 : Min((uint32_t)step, last);
    return fontSet->steps[index];
}

// The first font's line height in pixels, 0 when there is none.
uint32_t FirstHeight(const FontArray* array) {
    return array && array->fonts.Count() ? array->fonts[0].extents.y : 0;
}

void FillFromRecord(CacheEntry* entry, const FontData& data) {
    entry->flags = data.flags;
    if (!data.fileCount) {
        entry->font = GrFontCreateDefault();
        entry->cellHeight = data.extents.y;
        return;
    }
    entry->font = GrFontCreate(false, data.extents);
    const char16_t* name = State().namePool.Data() + data.firstName;
    for (uint32_t file = 0; file < data.fileCount; ++file) {
        const FrameFontRange& range = State().ranges[data.firstRange + file];
        if (*name)
            GrFontAddRange(entry->font, range.first & 0xFFFF, (range.last & 0xFFFF) + 1, name);
        name += StrLen(name) + 1;
    }
    Coord2u cell;
    entry->cellHeight = GrFontGetCellSize(&cell, entry->font)->y;
}

void FillDefault(CacheEntry* entry) {
    entry->font = GrFontCreateDefault();
    entry->flags = 0;
    entry->cellHeight = FRAME_FONT_DEFAULT_HEIGHT;
}

// The cache entry of the registered font that answers for fontIndex: the
// index itself or the nearest registered one below it.
uint32_t ResolveIndex(uint32_t fontIndex) {
    const FontArray* const array = FindFontArray(s_fontSet, IFrameGetUiScaleStep());
    const uint32_t count = array ? array->fonts.Count() : 0;
    uint32_t idx = count ? Min(fontIndex, count - 1) : 0;
    while (idx && !array->fonts[idx].extents.y)
        --idx;
    if (State().cache[idx].font)
        return idx;
    // No registered font at all, or none at or below the index (a table
    // whose font 0 was never registered): the built-in font stands in.
    if (!count || !array->fonts[idx].extents.y) {
        if (count)
            LogPrint(2, u"Frame: no font registered at or below font index %u; using the built-in font",
                     fontIndex);
        FillDefault(&State().cache[idx]);
    } else {
        FillFromRecord(&State().cache[idx], array->fonts[idx]);
    }
    return idx;
}

void FreeStyles() {
    for (StyleEntry& entry : State().styles)
        delete[] entry.tagName;
    State().styles.Clear();
}

} // namespace

// ---------------------------------------------------------------------------
// Registration.

void FrameFontRegister(uint32_t fontSet, uint32_t scaleStep, uint32_t fontIndex, uint32_t flags,
                       const Coord2u& extents, uint32_t fileCount, const char16_t* const filenames[],
                       const FrameFontRange charRanges[]) {
    ASSERTMSG(extents.y, "extents.y");
    ASSERTMSG(!fileCount || filenames, "!fileCount || filenames");
    ASSERTMSG(!fileCount || charRanges, "!fileCount || charRange");
    ASSERT(fontSet < FONT_SET_LIMIT && scaleStep < SCALE_STEP_LIMIT && fontIndex < FONT_INDEX_LIMIT);
    while (State().fontSets.Count() <= fontSet)
        State().fontSets.Add(new FontSet);
    FontSet* const set = State().fontSets[fontSet];
    while (set->steps.Count() <= scaleStep)
        set->steps.Add(new FontArray);
    TArray<FontData>& fonts = set->steps[scaleStep]->fonts;
    if (fonts.Count() <= fontIndex)
        fonts.SetCount(fontIndex + 1);
    FontData* const data = &fonts[fontIndex];
    // What an index resolves to may change with the new font.
    IFrameFontCacheEmpty();
    ASSERTMSG(data->fileCount == 0 && data->extents.y == 0, "data->fileCount == 0");

    data->flags = flags;
    data->extents = extents;
    data->fileCount = fileCount;
    data->firstName = State().namePool.Count();
    data->firstRange = State().ranges.Count();
    for (uint32_t file = 0; file < fileCount; ++file) {
        const char16_t* const name = filenames[file] ? filenames[file] : u"";
        State().namePool.AddRange(name, StrLen(name) + 1);
        State().ranges.Add(charRanges[file]);
    }
}

void IFrameFontReset() {
    IFrameFontCacheEmpty();
    for (FontSet* set : State().fontSets)
        delete set;
    State().fontSets.Clear();
    State().namePool.Clear();
    State().ranges.Clear();
    s_fontSet = 0;
    FreeStyles();
}

// ---------------------------------------------------------------------------
// The cache.

void IFrameFontSetFontSet(uint32_t fontSet) {
    s_fontSet = fontSet;
    IFrameFontCacheEmpty();
}

void IFrameFontSetScaleStep(int) {
    // The step itself is the start's (IFrameGetUiScaleStep).
    IFrameFontCacheEmpty();
}

uint32_t IFrameFontGetFontSet() {
    return s_fontSet;
}

void IFrameFontCacheEmpty() {
    for (CacheEntry& entry : State().cache) {
        if (entry.font)
            HandleClose((HHandle)entry.font);
    }
    State().cache.Clear();
}

uint32_t IFrameFontCacheCount() {
    uint32_t count = 0;
    for (const CacheEntry& entry : State().cache)
        count += entry.font != nullptr;
    return count;
}

IFrameFont IFrameFontGet(uint32_t fontIndex) {
    ASSERT(fontIndex < FONT_INDEX_LIMIT);
    if (State().cache.Count() <= fontIndex)
        State().cache.SetCount(fontIndex + 1);
    CacheEntry* entry = &State().cache[fontIndex];
    if (!entry->font) {
        const uint32_t idx = ResolveIndex(fontIndex);
        entry = &State().cache[fontIndex];
        if (idx != fontIndex) {
            // The borrowing entry takes the lower font and its height, not its flags.
            entry->font = Duplicate(State().cache[idx].font);
            entry->cellHeight = State().cache[idx].cellHeight;
            entry->flags = 0;
        }
    }
    return {Duplicate(entry->font), FrameGetPixelSize() * (float)entry->cellHeight, entry->flags};
}

float IFrameFontScale() {
    const int step = IFrameGetUiScaleStep();
    if (step < 0) {
        ASSERTMSG(step > -10, "s_curScale > -10");
        return 1.0f + 0.1f * (float)step;
    }
    const FontArray* const base = FindFontArray(0, 0);
    const FontArray* const current = FindFontArray(s_fontSet, step);
    if (!base || !current || base == current)
        return 1.0f;
    const uint32_t baseHeight = FirstHeight(base);
    const uint32_t currentHeight = FirstHeight(current);
    // A zero ratio would make frame units infinitely large.
    if (!baseHeight || !currentHeight)
        return 1.0f;
    return (float)currentHeight / (float)baseHeight;
}

float FrameGetFontScale() {
    return IFrameFontScale();
}

// ---------------------------------------------------------------------------
// Text styles.

void FrameTextStyleDefine(uint32_t style, uint32_t fontIndex, uint32_t flags, uint32_t color,
                          const char16_t tagName[]) {
    ASSERTMSG(AlphaOf(color) != 0, "color.a != 0");
    ASSERT(style < TEXT_STYLE_LIMIT && fontIndex < FONT_INDEX_LIMIT);
    if (State().styles.Count() <= style)
        State().styles.SetCount(style + 1);
    StyleEntry& entry = State().styles[style];
    delete[] entry.tagName;
    entry.tagName = nullptr;
    if (tagName) {
        const unsigned chars = StrLen(tagName) + 1;
        entry.tagName = new char16_t[chars];
        StrCopy(entry.tagName, tagName, chars);
    }
    entry.fontIndex = fontIndex;
    entry.flags = flags;
    entry.color = color;
}

int FrameTextStyleFind(const char16_t tagName[]) {
    ASSERTMSG(tagName, "textMlFontTag");
    for (uint32_t style = 0; style < State().styles.Count(); ++style) {
        if (State().styles[style].tagName && !StrCmpI(State().styles[style].tagName, tagName))
            return (int)style;
    }
    return -1;
}

IFrameTextStyle IFrameTextStyleGet(uint32_t style) {
    if (!State().styles.Count())
        return {0, 0, 0xFFFFFFFF};
    uint32_t index = Min(style, State().styles.Count() - 1);
    while (index && !AlphaOf(State().styles[index].color))
        --index;
    const StyleEntry& entry = State().styles[index];
    ASSERTMSG(AlphaOf(entry.color) != 0, "s_styleData[style].color.a != 0");
    return {entry.fontIndex, entry.flags, entry.color};
}

float FrameGetTextStyleHeight(uint32_t style) {
    ASSERTMSG(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    const IFrameFont font = IFrameFontGet(IFrameTextStyleGet(style).fontIndex);
    HandleClose((HHandle)font.font);
    return font.height;
}
