// Input methods: what only the layer itself and its tests use.
#pragma once

#include "base/os/ime/osimeblock.h"
#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t OSIME_MAX_CLAUSES = 256;

struct OsImeClause {
    uint32_t start; // text positions
    uint32_t end;
    uint32_t attribute;
};

// The copy of the edited field's text with the composition spliced in.
// Invariants: text ends with a NUL that its count includes, and
// start <= end <= the text's length.
struct OsImeComposition {
    TArray<char16_t> text{256};
    uint32_t start;
    uint32_t end;
    uint32_t caret;
    uint32_t composing;
    uint32_t blockCaret;
    uint32_t clauseCount;
    OsImeClause clauses[OSIME_MAX_CLAUSES];
};

// ---------------------------------------------------------------------------
// Splices: pure operations on a composition record

// Text = just the NUL, every field 0.
void IOsImeCompReset(OsImeComposition* comp);
// The text's length, NUL excluded.
uint32_t IOsImeCompLength(const OsImeComposition& comp);
// The edit field's text; the range and the caret are kept within it.
// Ignored while a composition is shown (its range stands in the text the
// input method composes into), as is the selection.
void IOsImeCompStoreText(OsImeComposition* comp, const char16_t text[], uint32_t chars);
// The edit field's caret and selection (a and b in either order), kept
// within the text.
void IOsImeCompStoreSelection(OsImeComposition* comp, uint32_t caret, uint32_t a, uint32_t b);
// A composition string replaces the range, which then covers it. caret is
// relative to the composition; attributes (one per unit, relative to the
// composition as well, null for none) become one clause per run of equal
// values. An empty string ends the composition (IOsImeCompEnd).
void IOsImeCompCompose(OsImeComposition* comp, const char16_t units[], uint32_t count, uint32_t caret,
                       const uint8_t attributes[], bool blockCaret);
// A result replaces the range, which collapses behind it; the composition
// ends.
void IOsImeCompResult(OsImeComposition* comp, const char16_t units[], uint32_t count);
// The composition string leaves the text; the range collapses at its start;
// composing, block caret and the clauses are cleared.
void IOsImeCompEnd(OsImeComposition* comp);

// The composition block of the record (MemAlloc; the reader frees it).
void* IOsImeCompBuildBlock(const OsImeComposition& comp);

// ---------------------------------------------------------------------------
// From SDL's editing events to splices

// A composition as SDL reports it: UTF-8 text, the cursor and the length of
// the selected (target) part, both counted in characters, -1 when unknown.
struct OsImeEdit {
    char16_t units[OSIME_COMPOSITION_MAX_UNITS + 1];
    uint32_t count;
    uint32_t caret; // units
    uint8_t attributes[OSIME_COMPOSITION_MAX_UNITS];
    bool hasAttributes;
};
void IOsImeEditDecode(const char utf8[], int32_t cursor, int32_t length, OsImeEdit* edit);

// SDL's composition of one event: true when it changed what the game shows
// (a composition record is due).
bool IOsImeOnEdit(OsImeComposition* comp, const char utf8[], int32_t cursor, int32_t length,
                  uint32_t language);
// SDL's result text: spliced; true when it ended a composition (a
// composition record is due, ahead of the characters).
bool IOsImeOnText(OsImeComposition* comp, const char utf8[]);

// The input-method language of a locale name ("ko_KR.UTF-8", "zh_TW", ...).
uint32_t IOsImeLanguageFromLocale(const char locale[]);

// ---------------------------------------------------------------------------
// The layer's state, for tests

// The SDL calls behind text input; tests replace them.
struct IOsImeSdlCalls {
    void (*startTextInput)();
    void (*stopTextInput)();
    bool (*isTextInputActive)();
    void (*setTextInputRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void (*clearComposition)();
};
// Null restores SDL's calls.
void IOsImeSetSdlCalls(const IOsImeSdlCalls* calls);

// The layer as before OsImeInitialize, with the "none will come" notices
// not yet logged.
void IOsImeReset();
const OsImeComposition& IOsImeGetComposition();
uint32_t IOsImeGetLanguage();
