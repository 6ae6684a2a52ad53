// Fonts: the handles, ranges and their files, glyph lookup through the
// two-range cache, the font update, unloading and the end-of-frame step.
//
// Font files come from outside: every record is checked while the file is
// indexed (FontGlyphRecordLength refuses a record that runs past the end,
// has another run type or a span longer than its glyph), and a file with
// more records than its range has characters is refused too. A refused
// file makes its range fail as a file that cannot be opened does, so no
// glyph of it is ever drawn from data that were not checked.

#include "engine/gr/fnt/fntrender.h"
#include "engine/gr/fnt/grfontint.h"
#include "engine/gr/grdevice.h"

#include "engine/gr/grint.h"

#include "base/rtl/core/clock.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

constexpr uint32_t FONT_KEY = HandleMakeKey("grfo");

// The devices draw the frame's text and age the colour ramps through these.
const GrDeviceTextHooks s_textHooks = {GrFontBuildModel, FontAgeRamps};
[[maybe_unused]] const bool s_textHooksSet = (GrDeviceSetTextHooks(&s_textHooks), true);
constexpr uint32_t CHAR_SPACE = 32;
// No record of a glyph of at most 128 x 128 pixels comes near this: a file
// larger than this per character of its range is refused unread.
constexpr uint64_t MAX_RECORD_BYTES = 65536;

// Characters whose glyphs are kerned by their ink profile: the Latin
// letters and the accented letters of Latin-1 and Latin Extended-A.
bool IsKernedLetter(uint32_t ch) {
    return (ch >= 65 && ch <= 90) || (ch >= 97 && ch <= 122) || (ch >= 192 && ch <= 383);
}

uint32_t s_nextSerial;
uint32_t s_frameTime;
TArray<CIGrFont*> s_fonts{8};

CIGrFontRange* NewRange(CIGrFont* font, uint32_t first, uint32_t end) {
    CIGrFontRange* const range = new CIGrFontRange;
    range->first = first;
    range->end = end;
    range->lastUse = s_frameTime;
    font->m_ranges.Add(range);
    return range;
}

void FreeRangeData(CIGrFontRange* range) {
    range->glyphs.Clear();
    range->data.SetAllocCount(0, 0);
}

uint32_t RangeIndex(const CIGrFont* font, const CIGrFontRange* range) {
    for (uint32_t i = 0; i < font->m_ranges.Count(); ++i) {
        if (font->m_ranges[i] == range)
            return i;
    }
    FATAL("range");
}

// Indexes the records of the range's data from its first character on.
// False when a record is bad or there are more records than characters.
bool IndexRecords(const CIGrFont* font, CIGrFontRange* range) {
    const uint32_t rangeIndex = RangeIndex(font, range);
    const uint32_t bytes = range->data.Count();
    uint32_t offset = 0;
    uint32_t ch = range->first;
    while (offset < bytes) {
        if (ch >= range->end)
            return false;
        FontGlyphEntry entry = {};
        const uint32_t length = FontGlyphRecordLength(&entry, range->data.Data(), bytes, offset, rangeIndex);
        if (!length)
            return false;
        range->glyphs.Insert((char16_t)ch, entry);
        offset += length;
        ++ch;
    }
    return true;
}

// A range is found for ch: load or stamp it and search its table.
bool SearchRange(CIGrFont* font, CIGrFontRange* range, uint32_t ch, IGrFontGlyph* glyph) {
    IGrFontLoadRange(font, range);
    if (!range->HasData())
        return false;
    const FontGlyphEntry* const entry = range->glyphs.Find((char16_t)ch);
    if (!entry)
        return false;
    glyph->entry = entry;
    glyph->data = range->data.Data();
    glyph->dataBytes = range->data.Count();
    return true;
}

// The glyph metrics: kerned letters get the ink profile of the middle
// level, every other glyph the plain profile of its width.
void UpdateGlyphs(const CIGrFont* font, CIGrFontRange* range) {
    const uint8_t* const data = range->data.Data();
    const uint32_t bytes = range->data.Count();
    char16_t ch = 0;
    for (const FontGlyphEntry* it = range->glyphs.Next(nullptr, &ch); it; it = range->glyphs.Next(it, &ch)) {
        FontGlyphEntry* const entry = range->glyphs.Find(ch);
        if (IsKernedLetter(ch)) {
            FontInkProfileBuild(&entry->profile, *entry, data, bytes, font->m_cellSize, font->m_middleLevel);
        } else {
            FontInkProfileNone(&entry->profile, FontGlyphDims(*entry, data, bytes).x);
        }
    }
}

void DeriveLevels(CIGrFont* font) {
    const uint32_t flags = font->m_flags;
    uint8_t* const level = font->m_levels;
    if (flags & GR_FONT_DERIVE_L2)
        level[2] = 255;
    if (flags & GR_FONT_DERIVE_L1)
        level[1] = 0;
    if (flags & GR_FONT_DERIVE_L3)
        level[3] = 0;
    for (CIGrFontRange* const range : font->m_ranges) {
        if (!range->HasData())
            continue;
        CFontHistogram histogram;
        histogram.Build(range->data.Data(), range->data.Count());
        if (flags & GR_FONT_DERIVE_L2) {
            const uint8_t threshold = histogram.Percentile(1, 254, 50);
            if (threshold < level[2])
                level[2] = threshold;
        }
        if (flags & GR_FONT_DERIVE_L0)
            level[0] = 0;
        if (flags & GR_FONT_DERIVE_L1) {
            const uint32_t last = level[2] == 1 ? 1 : level[2] - 1u;
            const uint8_t high = histogram.Percentile(1, last, 90);
            if (high > level[1])
                level[1] = high;
        }
        if (flags & GR_FONT_DERIVE_L3) {
            const uint32_t first = level[2] == 255 ? 255 : level[2] + 1u;
            const uint8_t high = histogram.Percentile(first, 255, 95);
            if (high > level[3])
                level[3] = high;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Fonts

CIGrFont::CIGrFont(const Coord2u& cellSize, uint32_t flags)
    : m_serial(s_nextSerial++), m_cellSize(cellSize), m_flags(flags) {
    IGrFontPagesAddRef();
    s_fonts.Add(this);
}

CIGrFont::~CIGrFont() {
    ASSERTMSG(!RefCount(), "!m_refCount");
    FontAgeRamps(1);
    IGrFontPagesRelease();
    for (uint32_t i = 0; i < s_fonts.Count(); ++i) {
        if (s_fonts[i] == this) {
            s_fonts.RemoveAt(i);
            break;
        }
    }
    for (CIGrFontRange* const range : m_ranges)
        delete range;
}

CIGrFont* IGrFontFromHandle(HGrFont font) {
    CIGrFont* const fontPtr = static_cast<CIGrFont*>(HandleGet((HHandle)font, FONT_KEY));
    ASSERT(fontPtr);
    return fontPtr;
}

namespace {

HGrFont Register(CIGrFont* font) {
    ASSERT(PropIsInteractive());
    return (HGrFont)HandleCreate(font, "HGrFont", FONT_KEY, nullptr, nullptr);
}

} // namespace

HGrFont GrFontCreate(bool fullDerivation, const Coord2u& cellSize) {
    return Register(new CIGrFont(cellSize, fullDerivation ? GR_FONT_DERIVE_ALL : GR_FONT_DERIVE_CELL));
}

HGrFont GrFontCreateDefault() {
    const FontDefaultData defaults = FontGetDefaultData();
    CIGrFont* const font = new CIGrFont(defaults.cellSize, GR_FONT_DERIVE_CELL);
    IGrFontAddDataRange(font, defaults.firstChar, defaults.data, defaults.bytes);
    return Register(font);
}

void GrFontAddRange(HGrFont font, uint32_t first, uint32_t end, const char16_t fileName[]) {
    CIGrFont* const fontPtr = IGrFontFromHandle(font);
    ASSERT(fileName);
    ASSERT(first < end && end <= 0x10000);
    CIGrFontRange* const range = NewRange(fontPtr, first, end);
    range->glyphs.SetCapacity(end - first + 1);
    range->fileName.Assign(fileName, StrLen(fileName) + 1);
    fontPtr->m_current = nullptr;
    fontPtr->m_previous = nullptr;
}

Coord2u* GrFontGetCellSize(Coord2u* out, HGrFont font) {
    const CIGrFont* const fontPtr = static_cast<CIGrFont*>(HandleGet((HHandle)font, FONT_KEY));
    ASSERTMSG(fontPtr, "fontPtr");
    *out = fontPtr->m_cellSize;
    return out;
}

const CIGrFontRange* IGrFontGetRange(HGrFont font, uint32_t index) {
    const CIGrFont* const fontPtr = IGrFontFromHandle(font);
    ASSERT(index < fontPtr->m_ranges.Count());
    return fontPtr->m_ranges[index];
}

// ---------------------------------------------------------------------------
// Ranges

void IGrFontAddDataRange(CIGrFont* font, uint32_t first, const uint8_t data[], uint32_t bytes) {
    ASSERT(data);
    CIGrFontRange* const range = NewRange(font, first, 0x10000);
    range->data.Assign(data, bytes);
    const uint32_t rangeIndex = font->m_ranges.Count() - 1;
    uint32_t offset = 0;
    uint32_t ch = first;
    // Our own data: a bad record is a broken build, not bad input.
    while (offset < bytes) {
        ASSERTMSG(ch < range->end, "ch < range.termChar");
        FontGlyphEntry entry = {};
        const uint32_t length = FontGlyphRecordLength(&entry, range->data.Data(), bytes, offset, rangeIndex);
        ASSERT(length);
        range->glyphs.Insert((char16_t)ch, entry);
        offset += length;
        ++ch;
    }
    ASSERTMSG(offset <= bytes, "index <= sourceBytes");
    range->end = ch;
    range->state = GR_FONT_RANGE_BUILT_IN;
    font->m_dirty = true;
}

void IGrFontLoadRange(CIGrFont* font, CIGrFontRange* range) {
    range->lastUse = s_frameTime;
    if (range->state != GR_FONT_RANGE_PENDING && range->state != GR_FONT_RANGE_UNLOADED)
        return;
    const HFile file = FileOpen(range->fileName.Data(), FILE_OPEN_READ, nullptr);
    if (!file) {
        LogPrintA(2, "Failed to load font range 0x%x - 0x%x", range->first, range->end);
        range->state = GR_FONT_RANGE_FAILED;
        return;
    }
    uint32_t bytes = 0;
    const void* const content = FileLock(file, &bytes);
    const bool plausible = bytes <= (uint64_t)(range->end - range->first) * MAX_RECORD_BYTES;
    if (plausible)
        range->data.Assign((const uint8_t*)content, bytes);
    FileUnlock(file, content);
    FileClose(file);
    if (!plausible || !IndexRecords(font, range)) {
        LogPrint(2, u"Font range 0x%x - 0x%x: the file %s is damaged", range->first, range->end,
                 range->fileName.Data());
        FreeRangeData(range);
        range->state = GR_FONT_RANGE_FAILED;
        return;
    }
    font->m_dirty = true;
    range->state = GR_FONT_RANGE_LOADED;
}

bool IGrFontFindGlyph(CIGrFont* font, uint32_t ch, IGrFontGlyph* glyph) {
    if (ch == CHAR_SPACE)
        return false;
    CIGrFontRange* const current = font->m_current;
    if (current && current->Holds(ch))
        return SearchRange(font, current, ch, glyph);
    CIGrFontRange* const previous = font->m_previous;
    if (previous && previous->Holds(ch)) {
        font->m_previous = current;
        font->m_current = previous;
        return SearchRange(font, previous, ch, glyph);
    }
    for (CIGrFontRange* const range : font->m_ranges) {
        if (range->Holds(ch)) {
            font->m_previous = current;
            font->m_current = range;
            return SearchRange(font, range, ch, glyph);
        }
    }
    return false;
}

void IGrFontUpdate(CIGrFont* font) {
    ASSERTMSG(font->m_dirty, "m_dirty");
    font->m_dirty = false;
    if (font->m_flags & GR_FONT_DERIVE_LEVELS)
        DeriveLevels(font);
    uint8_t* const level = font->m_levels;
    font->m_middleLevel = (uint8_t)((level[1] + level[0]) / 2);
    if (level[1] < level[0])
        level[1] = level[0];
    if (level[3] < level[2])
        level[3] = level[2];
    for (CIGrFontRange* const range : font->m_ranges) {
        if (range->HasData())
            UpdateGlyphs(font, range);
    }
    const uint32_t cellHeight = font->m_cellSize.y;
    if (font->m_flags & GR_FONT_DERIVE_SPACING)
        font->m_spacing = (cellHeight + 23) / 24;
    if (font->m_flags & GR_FONT_DERIVE_SPACE_WIDTH)
        font->m_spaceWidth = (cellHeight + 3) / 4;
}

// ---------------------------------------------------------------------------
// Unloading and the frame

uint32_t IGrFontGetFrameTime() {
    return s_frameTime;
}

void GrFontFreeUnusedRanges() {
    for (CIGrFont* const font : s_fonts) {
        for (CIGrFontRange* const range : font->m_ranges) {
            if (range->state != GR_FONT_RANGE_LOADED || s_frameTime - range->lastUse <= GR_FONT_UNUSED_MS)
                continue;
            FreeRangeData(range);
            range->state = GR_FONT_RANGE_UNLOADED;
        }
    }
}

void GrFontBuildModel() {
    IGrPerfAdd(GR_COUNTER_FONT_PAGES, IGrFontPagesGetCount());
    s_frameTime = TimeGetMs();
}
