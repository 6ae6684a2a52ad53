// Text and language: coded strings.
//
// Player-visible text never travels as display text. It travels as a coded
// string: a text id with typed parameters, which each client turns into
// display text in its own language from the string files (see textint.h for
// the formatter). Coded strings come from our own code and from the server,
// so every reader checks them word by word (TextValidateCoded).
//
// CODED STRING WORDS. A coded string is an array of char16_t words ended by
// a zero word. Words below 0x100 are control words; words from 0x100 up are
// digits of numbers:
//   0x0000  end of the string (only at the very end)
//   0x0001  TEXT_CODE_CONCAT  joins two coded texts
//   0x0002  TEXT_CODE_END     closes a literal or a nested coded string
//   0x0003  TEXT_CODE_ESCAPE  inside a literal: the next word is a character
//                              below 0x20, stored as character + 0x100
//   0x0011 to 0x001F          a parameter of type 1 to 15 (0x10 + type)
// A number (a text id or a numeric parameter, 32 bits) is written in base
// TEXT_NUMBER_RADIX (0x7F00), most significant digit first, each digit d as
// the word 0x100 + d; every digit but the last carries bit 0x8000. So 0 to
// 0x7EFF take one word, up to 0xFFFFFFFF three. A number has one spelling:
// no leading zero digit, at most three digits, no value beyond 32 bits.
//
//   coded string := coded text { TEXT_CODE_CONCAT coded text } 0x0000
//   coded text   := text id { parameter }
//   parameter    := 0x10 + type, then by type:
//       1-6, 13-15  a number
//       7-9         characters (those below 0x20 escaped), TEXT_CODE_END
//       10-12       a nested coded string (without its 0x0000), TEXT_CODE_END
//
// A text id lies below TEXTSTRS or is TEXTSTRS itself, the empty text that
// stands for "no text". A coded text carries each parameter slot at most
// once, in any order. Nested coded strings go at most TEXT_NEST_MAX levels
// deep. Every coded string starts with a digit word (at or above 0x100).
//
// PARAMETER SLOTS. Types 1-6 are the numbers n1-n6. The strings s1, s2 and
// s3 each take one of three forms: a literal (types 7, 8, 9), a nested coded
// string (10, 11, 12) or a player id (13, 14, 15; shown as a number until
// TextSubstituteParams replaces it with the player's name).
//
// TEMPLATE SYNTAX (the texts of the string files):
//   {n1} ... {n6}      the number in decimal
//   {s1} {s2} {s3}     the string: the literal, the nested text, or the
//                      player id in decimal
//   {first|second}     chosen by the player's gender (0 the first, 1 the
//                      second; a missing second falls back to the first)
//   {n1:one|other}     chosen by the number: "one" when it is 1, else "other"
//   {{ and }}          a literal brace
// Alternatives may hold placeholders and further choices, up to eight deep.
// Inside a placeholder every '}' closes the innermost open brace and "{{"
// stays a literal brace, so the first alternative of a gender choice cannot
// begin with a brace. A parameter that the coded text lacks shows as
// nothing; a brace that opens none of the forms above shows as it stands
// ("{x}" stays "{x}"). Display text is cut at 65536 characters.
// Built in, without any string file: id 4 is "{n1}" (the number alone), 8 is
// "{s1}" (the string alone), 2 is " " and 7 is ", " (these two separators may
// be overridden by the string table) and TEXTSTRS is "". An id whose text is
// missing from the string files shows as "[#id]", for example "[#1234]".
//
// PARAMETER LISTS. The encoding calls take pairs {type, value} ended by a
// type 0, as in TextEncodeParams(4, TEXT_PARAM_NUMBER1, 17, 0) or
// TextEncodeParams(2729, TEXT_PARAM_LITERAL1, u"Ayla", 0). Each argument
// becomes a TextArg, which remembers whether it was a number or a pointer, so
// a pointer where a number belongs (or the reverse), a type out of range, a
// slot given twice and a missing final 0 fail an assertion instead of reading
// stray memory as C varargs would.
//
// TEMPORARY BUFFERS. The coded strings that the encoding calls return live in
// the calling thread's temporary buffers: valid until that thread calls
// TextReleaseTempBuffers, which the user interface does once per step. Keep
// a copy (or use a TArray buffer with TextBuffer*) to hold one longer.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>
#include <type_traits>

// Text ids run from 0 to TEXTSTRS - 1; TEXTSTRS itself is the empty text.
constexpr uint32_t TEXTSTRS = 100298;

// Language slots: 0 English ... 10 Russian in use, up to 17.
constexpr uint32_t TEXT_LANGUAGES = 18;
constexpr uint32_t TEXT_LANGUAGE_ENGLISH = 0;

// Built-in ids.
constexpr uint32_t TEXT_ID_SPACE = 2;     // " "
constexpr uint32_t TEXT_ID_NUMBER = 4;    // "{n1}"
constexpr uint32_t TEXT_ID_SEPARATOR = 7; // ", "
constexpr uint32_t TEXT_ID_STRING = 8;    // "{s1}"

// Control and digit words.
constexpr char16_t TEXT_CODE_CONCAT = 0x0001;
constexpr char16_t TEXT_CODE_END = 0x0002;
constexpr char16_t TEXT_CODE_ESCAPE = 0x0003;
constexpr char16_t TEXT_CODE_PARAM = 0x0010; // + parameter type
constexpr char16_t TEXT_CODE_DIGIT = 0x0100; // + digit
constexpr char16_t TEXT_CODE_MORE = 0x8000;  // on every digit but a number's last
constexpr char16_t TEXT_CODE_ESCAPED_MAX = 0x001F;
constexpr uint32_t TEXT_NUMBER_RADIX = 0x7F00;
constexpr unsigned TEXT_NUMBER_DIGITS_MAX = 3;

// Nested coded strings inside a coded string, at most.
constexpr unsigned TEXT_NEST_MAX = 8;

// Parameter types.
enum : uint32_t {
    TEXT_PARAM_NONE = 0, // ends a parameter list
    TEXT_PARAM_NUMBER1 = 1,
    TEXT_PARAM_NUMBER2 = 2,
    TEXT_PARAM_NUMBER3 = 3,
    TEXT_PARAM_NUMBER4 = 4,
    TEXT_PARAM_NUMBER5 = 5,
    TEXT_PARAM_NUMBER6 = 6,
    TEXT_PARAM_LITERAL1 = 7,
    TEXT_PARAM_LITERAL2 = 8,
    TEXT_PARAM_LITERAL3 = 9,
    TEXT_PARAM_CODED1 = 10,
    TEXT_PARAM_CODED2 = 11,
    TEXT_PARAM_CODED3 = 12,
    TEXT_PARAM_PLAYER1 = 13,
    TEXT_PARAM_PLAYER2 = 14,
    TEXT_PARAM_PLAYER3 = 15,
    TEXT_PARAM_TYPES = 16,
};

// Parameter slots: n1-n6 are slots 0-5, s1-s3 slots 6-8.
constexpr unsigned TEXT_SLOTS = 9;

// One argument of a parameter list: a 32-bit number or a string pointer.
struct TextArg {
    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    TextArg(T value) : pointer(nullptr), number((uint32_t)value), isPointer(false) {
        using Value = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                                  std::type_identity<T>>::type;
        // Negative numbers pass as their 32-bit two's complement.
        if constexpr (std::is_signed_v<Value>)
            ASSERT((long long)value >= INT32_MIN && (long long)value <= (long long)UINT32_MAX);
        else
            ASSERT((unsigned long long)value <= UINT32_MAX);
    }
    TextArg(const char16_t* string) : pointer(string), number(0), isPointer(true) {}

    const char16_t* pointer;
    uint32_t number;
    bool isPointer;
};

// The coded string of a text id without parameters.
const char16_t* TextEncode(uint32_t id);

// The coded string of a text id with parameters: pairs {type, value}, 0.
const char16_t* TextEncodeParamList(uint32_t id, const TextArg args[], unsigned argCount);
template <class... Args>
const char16_t* TextEncodeParams(uint32_t id, Args... args) {
    const TextArg list[] = {args...};
    return TextEncodeParamList(id, list, sizeof...(args));
}

// The coded string with more parameters added to its last coded text.
const char16_t* TextEncodeCodedParamList(const char16_t coded[], const TextArg args[], unsigned argCount);
template <class... Args>
const char16_t* TextEncodeCodedParams(const char16_t coded[], Args... args) {
    const TextArg list[] = {args...};
    return TextEncodeCodedParamList(coded, list, sizeof...(args));
}

// The coded string followed by the text of an id (with parameters), or by a
// second coded string.
const char16_t* TextConcat(const char16_t coded[], uint32_t id);
const char16_t* TextConcatParamList(const char16_t coded[], uint32_t id, const TextArg args[],
                                    unsigned argCount);
template <class... Args>
const char16_t* TextConcatParams(const char16_t coded[], uint32_t id, Args... args) {
    const TextArg list[] = {args...};
    return TextConcatParamList(coded, id, list, sizeof...(args));
}
const char16_t* TextConcatCoded(const char16_t first[], const char16_t second[]);

// Caller-owned buffers: a TArray holding one coded string with its final
// 0x0000 (or nothing, which appending treats as empty). Set replaces the
// contents; Append joins with TEXT_CODE_CONCAT. Appending the buffer's own
// contents is allowed.
void TextBufferSet(TArray<char16_t>* buffer, uint32_t id);
void TextBufferSetParamList(TArray<char16_t>* buffer, uint32_t id, const TextArg args[], unsigned argCount);
template <class... Args>
void TextBufferSetParams(TArray<char16_t>* buffer, uint32_t id, Args... args) {
    const TextArg list[] = {args...};
    TextBufferSetParamList(buffer, id, list, sizeof...(args));
}
void TextBufferAppend(TArray<char16_t>* buffer, uint32_t id);
void TextBufferAppendParamList(TArray<char16_t>* buffer, uint32_t id, const TextArg args[],
                               unsigned argCount);
template <class... Args>
void TextBufferAppendParams(TArray<char16_t>* buffer, uint32_t id, Args... args) {
    const TextArg list[] = {args...};
    TextBufferAppendParamList(buffer, id, list, sizeof...(args));
}
void TextBufferAppendCoded(TArray<char16_t>* buffer, const char16_t coded[]);

// Whether the text is a well-formed coded string (see above). Never reads
// past the text's final zero word.
bool TextValidateCoded(const char16_t text[]);

// Resolves one parameter value (a player id) to a coded string, or null to
// leave the parameter as it is.
using TextResolveFn = const char16_t* (*)(void* param, uint32_t value);

struct TextSubstitute {
    const char16_t* coded;
    uint32_t firstType; // TEXT_PARAM_PLAYER1 ... TEXT_PARAM_PLAYER3
    uint32_t lastType;  // at least firstType, at most TEXT_PARAM_PLAYER3
    TextResolveFn resolver;
    void* param;
};

// A temporary copy of the coded string in which every parameter of a type
// from firstType to lastType, nested ones included, is replaced by the coded
// string that the resolver returns for its value: type 13 becomes type 10,
// 14 becomes 11, 15 becomes 12. A resolved string that is not well formed or
// would nest too deep is logged and leaves its parameter as it was.
const char16_t* TextSubstituteParams(const TextSubstitute& substitute);

// Gives the calling thread's temporary buffers back: at most 16 stay for
// reuse, the rest are freed. Every coded string they held becomes invalid.
void TextReleaseTempBuffers();

// The player character's grammatical gender (0 or 1) for the templates'
// gender alternatives, kept in the thread's text context.
void TextSetPlayerGender(uint32_t gender);
uint32_t TextGetPlayerGender();

// The text language (0 to TEXT_LANGUAGES - 1) of the thread's text context.
void TextSetLanguage(uint32_t language);
uint32_t TextGetLanguage();
