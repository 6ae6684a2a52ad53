// Input methods: the composition record, its splices and its block, and the
// reading of SDL's editing events.

#include "base/os/ime/osimeint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// A record that was never reset holds no text at all; it reads as empty.
void ITerminate(OsImeComposition* comp) {
    if (!comp->text.Count())
        comp->text.Add(u'\0');
}

// Replaces text[start, end) with count units.
void ISplice(OsImeComposition* comp, const char16_t units[], uint32_t count) {
    TArray<char16_t>& text = comp->text;
    const uint32_t start = comp->start;
    const uint32_t end = comp->end;
    ASSERT(start <= end && end < text.Count());
    const uint32_t oldCount = text.Count();
    const uint32_t removed = end - start;
    // The NUL moves with the tail.
    const uint32_t tail = oldCount - end;
    if (count > removed) {
        const uint64_t newCount = (uint64_t)oldCount + (count - removed);
        ASSERT(newCount < UINT32_MAX);
        text.SetCount((uint32_t)newCount);
        text.Move(start + count, end, tail);
    } else if (count < removed) {
        text.Move(start + count, end, tail);
        text.Shrink(oldCount - (removed - count));
    }
    if (count)
        memcpy(text.Data() + start, units, count * sizeof(char16_t));
}

void IClearComposing(OsImeComposition* comp) {
    comp->composing = 0;
    comp->blockCaret = 0;
    comp->clauseCount = 0;
}

// One clause per run of equal attributes. The attributes are indexed from
// the composition's own start: a composition deep into a long text still
// fits the table.
void IBuildClauses(OsImeComposition* comp, const uint8_t attributes[], uint32_t count) {
    comp->clauseCount = 0;
    if (!attributes)
        return;
    uint32_t runStart = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        if (i < count && attributes[i] == attributes[runStart])
            continue;
        ASSERT(comp->clauseCount < OSIME_MAX_CLAUSES);
        const uint32_t attribute = attributes[runStart];
        OsImeClause& clause = comp->clauses[comp->clauseCount++];
        clause.start = comp->start + runStart;
        clause.end = comp->start + i;
        clause.attribute = attribute <= OSIME_ATTR_FIXEDCONVERTED ? attribute : OSIME_ATTR_OTHER;
        runStart = i;
    }
}

bool IIsSurrogateLead(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IIsSurrogateTrail(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The unit offset of the character index chars (a pair of surrogates is one
// character), at most count.
uint32_t IUnitsFromChars(const char16_t units[], uint32_t count, uint32_t chars) {
    uint32_t unit = 0;
    for (uint32_t c = 0; c < chars && unit < count; ++c) {
        const bool pair =
            IIsSurrogateLead(units[unit]) && unit + 1 < count && IIsSurrogateTrail(units[unit + 1]);
        unit += pair ? 2 : 1;
    }
    return unit;
}

// The language part and the territory part of a locale name.
bool ILocaleIs(const char locale[], const char language[], const char territory[]) {
    const unsigned languageChars = StrLenA(language);
    if (StrCmpIA(locale, language, languageChars) != 0)
        return false;
    const char next = locale[languageChars];
    if (!territory)
        return next == 0 || next == '_' || next == '.' || next == '@';
    if (next != '_')
        return false;
    const char* const rest = locale + languageChars + 1;
    const unsigned territoryChars = StrLenA(territory);
    if (StrCmpIA(rest, territory, territoryChars) != 0)
        return false;
    const char after = rest[territoryChars];
    return after == 0 || after == '.' || after == '@';
}

} // namespace

// ---------------------------------------------------------------------------
// Splices

void IOsImeCompReset(OsImeComposition* comp) {
    comp->text.Clear();
    comp->text.Add(u'\0');
    comp->start = 0;
    comp->end = 0;
    comp->caret = 0;
    IClearComposing(comp);
}

uint32_t IOsImeCompLength(const OsImeComposition& comp) {
    return comp.text.Count() ? comp.text.Count() - 1 : 0;
}

void IOsImeCompStoreText(OsImeComposition* comp, const char16_t text[], uint32_t chars) {
    // The composition's range and clauses stand in the text the input method
    // composes into: until it ends, the field's stores wait.
    if (comp->composing)
        return;
    uint32_t length = 0;
    while (text && length < chars && text[length])
        ++length;
    comp->text.Assign(text, length);
    comp->text.Add(u'\0');
    // The field's new text may be shorter than the range it stored before.
    const uint32_t limit = IOsImeCompLength(*comp);
    comp->start = Min(comp->start, limit);
    comp->end = Min(comp->end, limit);
    comp->caret = Min(comp->caret, limit);
}

void IOsImeCompStoreSelection(OsImeComposition* comp, uint32_t caret, uint32_t a, uint32_t b) {
    if (comp->composing)
        return;
    ITerminate(comp);
    // A range given backwards (the anchor behind the caret) or beyond the
    // text would make the next splice cut outside it.
    const uint32_t limit = IOsImeCompLength(*comp);
    comp->start = Min(a < b ? a : b, limit);
    comp->end = Min(a < b ? b : a, limit);
    comp->caret = Min(caret, limit);
}

void IOsImeCompCompose(OsImeComposition* comp, const char16_t units[], uint32_t count, uint32_t caret,
                       const uint8_t attributes[], bool blockCaret) {
    ASSERT(count <= OSIME_COMPOSITION_MAX_UNITS);
    if (!count) {
        IOsImeCompEnd(comp);
        return;
    }
    ITerminate(comp);
    ISplice(comp, units, count);
    comp->end = comp->start + count;
    comp->caret = comp->start + Min(caret, count);
    comp->composing = 1;
    comp->blockCaret = blockCaret ? 1 : 0;
    IBuildClauses(comp, attributes, count);
}

void IOsImeCompResult(OsImeComposition* comp, const char16_t units[], uint32_t count) {
    ITerminate(comp);
    ISplice(comp, units, count);
    comp->start += count;
    comp->end = comp->start;
    comp->caret = comp->start;
    IClearComposing(comp);
}

void IOsImeCompEnd(OsImeComposition* comp) {
    ITerminate(comp);
    // Outside a composition the range is the field's selection, which stays.
    if (comp->composing) {
        ISplice(comp, nullptr, 0);
        comp->end = comp->start;
        comp->caret = comp->start;
    }
    IClearComposing(comp);
}

void* IOsImeCompBuildBlock(const OsImeComposition& comp) {
    const uint32_t textUnits = comp.text.Count() ? comp.text.Count() : 1;
    const uint64_t textBytes = (uint64_t)textUnits * sizeof(char16_t);
    const uint64_t clauseBytes = (uint64_t)comp.clauseCount * OSIME_CLAUSE_BYTES;
    const uint64_t bytes = OSIME_COMP_HEADER_BYTES + textBytes + clauseBytes;
    ASSERT(bytes < MAX_ALLOC);
    uint8_t* const block = static_cast<uint8_t*>(MEM_ALLOC_ZERO((size_t)bytes));
    CByteWriter out(block, (size_t)bytes);
    // Written in order: the header's words lie one behind the other.
    static_assert(OSIME_COMP_START == 0 && OSIME_COMP_END == 4 && OSIME_COMP_CARET == 8 &&
                      OSIME_COMP_COMPOSING == 12 && OSIME_COMP_BLOCK_CARET == 16 &&
                      OSIME_COMP_CLAUSE_COUNT == 20 && OSIME_COMP_TEXT_BYTES == 24 &&
                      OSIME_COMP_CLAUSE_BYTES == 28 && OSIME_COMP_HEADER_BYTES == 32,
                  "the header's words in their order");
    out.WriteLe32(comp.start);
    out.WriteLe32(comp.end);
    out.WriteLe32(comp.caret);
    out.WriteLe32(comp.composing);
    out.WriteLe32(comp.blockCaret);
    out.WriteLe32(comp.clauseCount);
    out.WriteLe32((uint32_t)textBytes);
    out.WriteLe32((uint32_t)clauseBytes);
    // A record never reset has no text: the block still carries the NUL.
    if (comp.text.Count())
        out.WriteUtf16(comp.text.Data(), textUnits);
    else
        out.WriteZeros(textBytes);
    static_assert(OSIME_CLAUSE_START == 0 && OSIME_CLAUSE_END == 4 && OSIME_CLAUSE_ATTRIBUTE == 8 &&
                      OSIME_CLAUSE_BYTES == 12,
                  "the clauses' words in their order");
    for (uint32_t i = 0; i < comp.clauseCount; ++i) {
        out.WriteLe32(comp.clauses[i].start);
        out.WriteLe32(comp.clauses[i].end);
        out.WriteLe32(comp.clauses[i].attribute);
    }
    ASSERT(!out.Failed() && !out.Remaining());
    return block;
}

// ---------------------------------------------------------------------------
// SDL's editing events

void IOsImeEditDecode(const char utf8[], int32_t cursor, int32_t length, OsImeEdit* edit) {
    // The decoder never cuts a character beyond the BMP in two: a composition
    // longer than the limit ends at a whole character.
    edit->count = StrFromUtf8(edit->units, utf8 ? utf8 : "", OSIME_COMPOSITION_MAX_UNITS + 1);
    const uint32_t count = edit->count;
    // SDL counts characters; a pair of surrogates is one. An unknown cursor
    // stands behind the composition.
    edit->caret = cursor < 0 ? count : IUnitsFromChars(edit->units, count, (uint32_t)cursor);
    edit->hasAttributes = false;
    if (length <= 0 || cursor < 0 || edit->caret >= count)
        return;
    // The selected part is the clause being converted; the rest of a
    // composition in conversion is converted text.
    const uint32_t targetEnd = IUnitsFromChars(edit->units, count, (uint32_t)cursor + (uint32_t)length);
    for (uint32_t i = 0; i < count; ++i) {
        const bool target = i >= edit->caret && i < targetEnd;
        edit->attributes[i] = (uint8_t)(target ? OSIME_ATTR_TARGET_CONVERTED : OSIME_ATTR_CONVERTED);
    }
    edit->hasAttributes = true;
}

bool IOsImeOnEdit(OsImeComposition* comp, const char utf8[], int32_t cursor, int32_t length,
                  uint32_t language) {
    OsImeEdit edit;
    IOsImeEditDecode(utf8, cursor, length, &edit);
    if (!edit.count) {
        // SDL reports an empty composition when text input starts and after
        // every result as well; only the end of a shown one matters.
        if (!comp->composing)
            return false;
        IOsImeCompEnd(comp);
        return true;
    }
    IOsImeCompCompose(comp, edit.units, edit.count, edit.caret,
                      edit.hasAttributes ? edit.attributes : nullptr, language == IME_LANG_KOR);
    return true;
}

bool IOsImeOnText(OsImeComposition* comp, const char utf8[]) {
    char16_t decoded[OSIME_COMPOSITION_MAX_UNITS + 1];
    const uint32_t decodedCount = StrFromUtf8(decoded, utf8 ? utf8 : "", OSIME_COMPOSITION_MAX_UNITS + 1);
    // Control characters make no character record: they stay out of the
    // text as well.
    char16_t units[OSIME_COMPOSITION_MAX_UNITS + 1];
    uint32_t count = 0;
    for (uint32_t i = 0; i < decodedCount; ++i) {
        if (decoded[i] >= 32 && decoded[i] != 127)
            units[count++] = decoded[i];
    }
    const bool ended = comp->composing != 0;
    IOsImeCompResult(comp, units, count);
    return ended;
}

uint32_t IOsImeLanguageFromLocale(const char locale[]) {
    if (!locale)
        return IME_LANG_NONE;
    if (ILocaleIs(locale, "ko", nullptr))
        return IME_LANG_KOR;
    if (ILocaleIs(locale, "ja", nullptr))
        return IME_LANG_JPN;
    // Taiwan, Hong Kong and Macau write traditional characters.
    if (ILocaleIs(locale, "zh", "TW") || ILocaleIs(locale, "zh", "HK") || ILocaleIs(locale, "zh", "MO"))
        return IME_LANG_CHT;
    if (ILocaleIs(locale, "zh", nullptr) || ILocaleIs(locale, "zh", "CN") || ILocaleIs(locale, "zh", "SG"))
        return IME_LANG_CHS;
    return IME_LANG_NONE;
}
