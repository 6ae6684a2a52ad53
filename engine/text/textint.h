// Text and language, inside the module: the thread's text context, the
// coded-string reader and the formatter that turns a coded string and the
// templates of the string files into display text.
#pragma once

#include "engine/text/text.h"

#include <cstdint>

// The text context: one in each property context (slot PROP_SLOT_TEXT), and
// a default one for threads without a context. Created with new, so members
// may be classes.
struct CTextLoadState;
struct TextContext {
    uint32_t language = TEXT_LANGUAGE_ENGLISH;
    uint32_t playerGender = 0;
    CTextLoadState* loadState = nullptr; // string files and decodes, made on first use
};

TextContext* ITextGetContext();

// The calling thread's temporary buffers. Take a cleared buffer, build the
// coded string in it, then keep it: the words stay where they are until the
// thread's next TextReleaseTempBuffers.
TArray<char16_t> ITextTempTake();
const char16_t* ITextTempKeep(TArray<char16_t>&& buffer);
unsigned ITextTempGetUsedCount();
unsigned ITextTempGetFreeCount();
constexpr unsigned TEXT_TEMP_FREE_MAX = 16;

// One parameter of a coded text, as the reader found it.
struct TextParamView {
    uint32_t type;         // TEXT_PARAM_NONE when the slot is empty
    uint32_t number;       // number and player types
    const char16_t* begin; // literal and coded types: the first word after the type word
    const char16_t* end;   // ... and the TEXT_CODE_END that closes them
};

// One coded text: its id and its parameter slots.
struct TextCodedView {
    uint32_t id;
    const char16_t* begin; // the id's first word
    const char16_t* end;   // the word after its last parameter
    TextParamView slots[TEXT_SLOTS];
};

// The slot of a parameter type (1 to 15): n1-n6 are 0-5, s1-s3 6-8.
unsigned ITextParamSlot(uint32_t type);

// Reads one number at *cursor; on success *cursor follows it. Refuses a word
// that is no digit, a leading zero digit, more than three digits and values
// beyond 32 bits.
bool ITextReadNumber(const char16_t** cursor, uint32_t* value);

// Reads one coded text at *cursor (nested strings checked to the full depth,
// depth being the nesting level of this text, 0 at the top) and leaves
// *cursor on the word after it: TEXT_CODE_CONCAT, TEXT_CODE_END or 0.
bool ITextReadText(const char16_t** cursor, unsigned depth, TextCodedView* text);

// Reads a whole coded string at *cursor, closed by closer (0 at the top,
// TEXT_CODE_END for a nested one); *cursor then lies on the closer. On
// success *maxDepth (if given) is the deepest nesting level it holds.
bool ITextReadCoded(const char16_t** cursor, unsigned depth, char16_t closer, unsigned* maxDepth);

// The nesting depth of a coded string known to be valid: 0 without nested
// coded strings.
unsigned ITextGetDepth(const char16_t coded[]);

// Template lookup: the text of an id in a language.
enum TextLookup : uint32_t {
    TEXT_LOOKUP_FOUND,   // *text is the template, zero-terminated
    TEXT_LOOKUP_PENDING, // its string file is still on its way: ask again later
    TEXT_LOOKUP_MISSING, // no such text: the formatter shows a placeholder
};
using TextLookupFn = TextLookup (*)(void* param, uint32_t language, uint32_t id, const char16_t** text);

// Display text longer than this many characters is cut.
constexpr unsigned TEXT_FORMAT_MAX_CHARS = 0x10000;

// ITextFormat flags.
enum : uint32_t {
    // Every literal parameter, nested ones included, goes out as
    // "<quote=N>" and its N characters: a mark-up text shows it as typed.
    TEXT_FORMAT_QUOTE_LITERALS = 1,
};

// Formats a valid coded string in the thread's language and player gender
// into *out (replaced, zero-terminated). Ids 4, 8 and TEXTSTRS never reach
// the lookup; ids 2 and 7 fall back to " " and ", " when the lookup misses.
// Returns false, with *out empty, while any text it needs is pending.
bool ITextFormat(const char16_t coded[], TextLookupFn lookup, void* param, TArray<char16_t>* out,
                 uint32_t flags = 0);

// Calls collect once for each text id of a valid coded string, nested ones
// included, that the formatter would look up (every id but 4, 8 and
// TEXTSTRS); an id may come more than once. Tells the caller which string
// files a coded string needs.
using TextCollectFn = void (*)(void* param, uint32_t id);
void ITextCollectIds(const char16_t coded[], TextCollectFn collect, void* param);
