// Strings: measuring, copying, comparing, searching, formatting, hashing,
// tokenizing, number parsing and UTF-8 conversion.
//
// Wide text is UTF-16 in char16_t; 8-bit text is bytes, UTF-8 where it is
// text of the system. Every wide routine has an 8-bit twin ending in A.
//
// Conventions of the whole layer:
// - Buffer sizes (dstChars, dstBytes) count code units including the
//   terminator; a size of 0 means nothing is written.
// - maxChars limits reading; STR_NO_LIMIT removes the limit. No routine reads
//   past a terminator or past maxChars units.
// - Copies, appends and formatting cut and always terminate (when the size is
//   not 0); overlong input is never an error.
// - Comparisons return exactly -1, 0 or 1.
// - Case folding in comparing, searching and hashing covers only A-Z / a-z.
#pragma once

#include <cstdarg>
#include <cstdint>

template <class T>
class TArray;

constexpr unsigned STR_NO_LIMIT = 0xFFFFFFFFu;

// Length and size.
unsigned StrLen(const char16_t str[]);
unsigned StrLenA(const char str[]);
// Bytes including the terminator.
unsigned StrBytes(const char16_t str[]);
unsigned StrBytesA(const char str[]);

// Copy and append into a fixed buffer of dstChars units.
void StrCopy(char16_t dst[], const char16_t src[], unsigned dstChars);
void StrCopyA(char dst[], const char src[], unsigned dstChars);
// As StrCopy; the number of units copied, terminator excluded.
unsigned StrCopyLen(char16_t dst[], const char16_t src[], unsigned dstChars);
unsigned StrCopyLenA(char dst[], const char src[], unsigned dstChars);
// As StrCopy, lower-casing A-Z; the address of the terminator written, or
// null when dstChars is 0.
char16_t* StrCopyLower(char16_t dst[], const char16_t src[], unsigned dstChars);
char* StrCopyLowerA(char dst[], const char src[], unsigned dstChars);
// Lower-cases A-Z in place within the first maxChars - 1 units.
void StrLower(char16_t str[], unsigned maxChars = STR_NO_LIMIT);
void StrLowerA(char str[], unsigned maxChars = STR_NO_LIMIT);
// Appends src behind dst's terminator as far as it fits. A dst without a
// terminator in its first dstChars - 1 units is cut to that many.
void StrAppend(char16_t dst[], const char16_t src[], unsigned dstChars);
void StrAppendA(char dst[], const char src[], unsigned dstChars);
// A heap copy of src; the caller frees it with MemFree.
char16_t* StrDup(const char16_t src[]);
char* StrDupA(const char src[]);

// Comparison over at most maxChars units. Wide units compare unsigned,
// 8-bit units signed (0x80-0xFF sort before 0x00-0x7F).
int StrCmp(const char16_t a[], const char16_t b[], unsigned maxChars = STR_NO_LIMIT);
int StrCmpA(const char a[], const char b[], unsigned maxChars = STR_NO_LIMIT);
int StrCmpI(const char16_t a[], const char16_t b[], unsigned maxChars = STR_NO_LIMIT);
int StrCmpIA(const char a[], const char b[], unsigned maxChars = STR_NO_LIMIT);
// The order people expect of names with numbers in them: runs of decimal
// digits compare by their value ("Item 9" before "Item 10"), everything else
// by unit as StrCmp does; -1, 0 or 1. Equal values with more leading zeros
// sort after, so that only identical strings compare equal.
int StrCmpNatural(const char16_t a[], const char16_t b[]);

// Search. StrChr finds the first ch within maxChars units (0 finds the
// terminator); StrRChr the last ch (0 and an empty string give null); StrStr
// the first occurrence of sub (an empty sub matches at str).
const char16_t* StrChr(const char16_t str[], char16_t ch, unsigned maxChars = STR_NO_LIMIT);
const char* StrChrA(const char str[], char ch, unsigned maxChars = STR_NO_LIMIT);
const char16_t* StrRChr(const char16_t str[], char16_t ch);
const char* StrRChrA(const char str[], char ch);
const char16_t* StrStr(const char16_t str[], const char16_t sub[]);
const char* StrStrA(const char str[], const char sub[]);
const char16_t* StrStrI(const char16_t str[], const char16_t sub[]);
const char* StrStrIA(const char str[], const char sub[]);

inline char16_t* StrChr(char16_t str[], char16_t ch, unsigned maxChars = STR_NO_LIMIT) {
    return const_cast<char16_t*>(StrChr(static_cast<const char16_t*>(str), ch, maxChars));
}
inline char* StrChrA(char str[], char ch, unsigned maxChars = STR_NO_LIMIT) {
    return const_cast<char*>(StrChrA(static_cast<const char*>(str), ch, maxChars));
}
inline char16_t* StrRChr(char16_t str[], char16_t ch) {
    return const_cast<char16_t*>(StrRChr(static_cast<const char16_t*>(str), ch));
}
inline char* StrRChrA(char str[], char ch) {
    return const_cast<char*>(StrRChrA(static_cast<const char*>(str), ch));
}
inline char16_t* StrStr(char16_t str[], const char16_t sub[]) {
    return const_cast<char16_t*>(StrStr(static_cast<const char16_t*>(str), sub));
}
inline char* StrStrA(char str[], const char sub[]) {
    return const_cast<char*>(StrStrA(static_cast<const char*>(str), sub));
}
inline char16_t* StrStrI(char16_t str[], const char16_t sub[]) {
    return const_cast<char16_t*>(StrStrI(static_cast<const char16_t*>(str), sub));
}
inline char* StrStrIA(char str[], const char sub[]) {
    return const_cast<char*>(StrStrIA(static_cast<const char*>(str), sub));
}

// Formatting into a fixed buffer: the printf conversions d i u x X o c s e E
// f F g G a A p % with flags, width, precision (also *) and the size prefixes
// hh h l ll L j z t I I32 I64. In wide formats %s takes a wide string and %S
// an 8-bit one (%c / %C likewise); in 8-bit formats the reverse. 8-bit text
// crosses the widths as UTF-8. The precision of a string limits the source
// units read (an unterminated source is safe with it); an 8-bit sequence the
// limit cuts is dropped, and a high surrogate at the limit stands alone.
// %p prints the pointer as upper-case hex digits of pointer width. %n is not
// supported and is printed as it stands, like any unknown conversion.
//
// The result is the number of units written, terminator excluded. Text that
// does not fit is cut to dstChars - 1 units; dstChars 0 writes nothing.
int StrPrintf(char16_t dst[], unsigned dstChars, const char16_t format[], ...);
int StrPrintfA(char dst[], unsigned dstChars, const char format[], ...);
int StrVPrintf(char16_t dst[], unsigned dstChars, const char16_t format[], va_list args);
int StrVPrintfA(char dst[], unsigned dstChars, const char format[], va_list args);

// Formatting onto a growable string: a terminator that ends the array is
// dropped, the text is appended and exactly one terminator ends it again, so
// several calls build one text.
void StrArrayPrintf(TArray<char16_t>* array, const char16_t format[], ...);
void StrArrayPrintfA(TArray<char>* array, const char format[], ...);
void StrArrayVPrintf(TArray<char16_t>* array, const char16_t format[], va_list args);
void StrArrayVPrintfA(TArray<char>* array, const char format[], va_list args);

// Tokens. The cursor points into the text and is advanced. Separators are
// skipped; a double quote among them opens a quoted token that runs to the
// next double quote (which is consumed). True when a token was taken (a
// quoted empty token counts), false at the end of the text. StrTokenizeBuf
// consumes a longer token whole but stores it cut to dstChars - 1 units.
// StrTokenize stores the terminated token in an array that must be empty.
bool StrTokenize(const char16_t** cursor, TArray<char16_t>* destArray, const char16_t separators[]);
bool StrTokenizeA(const char** cursor, TArray<char>* destArray, const char separators[]);
bool StrTokenizeBuf(const char16_t** cursor, char16_t dst[], unsigned dstChars, const char16_t separators[]);
bool StrTokenizeBufA(const char** cursor, char dst[], unsigned dstChars, const char separators[]);

// Numbers. Leading white space is skipped, then an optional sign and digits
// of the base (2..36; 0 means decimal, "0x" hexadecimal or a leading 0 octal).
// end (may be null) receives the first unit not used; when nothing could be
// parsed it is str and the value 0. Out-of-range values saturate: StrToInt at
// INT32_MIN / INT32_MAX, StrToUnsigned at UINT32_MAX. As with strtoul, a
// minus sign before an unsigned value in range negates it modulo 2^32.
int32_t StrToInt(const char16_t str[], const char16_t** end, unsigned base);
int32_t StrToIntA(const char str[], const char** end, unsigned base);
uint32_t StrToUnsigned(const char16_t str[], const char16_t** end, unsigned base);
uint32_t StrToUnsignedA(const char str[], const char** end, unsigned base);
// A float in C syntax whatever the process locale: optional sign, decimal
// digits with '.' fraction and exponent, hexadecimal forms ("0x1.8p3"),
// "inf", "infinity" and "nan" in any case. Rounded once to 32 bits; too
// large values give infinity, too small ones zero.
float StrToFloat(const char16_t str[], const char16_t** end);
float StrToFloatA(const char str[], const char** end);

// The character "0123456789ABCDEF"[value & 15].
char16_t StrHexDigit(unsigned value);
char StrHexDigitA(unsigned value);

// Hashes over at most maxChars units. StrHashI ignores the case of A-Z, so
// strings equal under StrCmpI hash alike.
uint32_t StrHash(const char16_t str[], unsigned maxChars = STR_NO_LIMIT);
uint32_t StrHashA(const char str[], unsigned maxChars = STR_NO_LIMIT);
uint32_t StrHashI(const char16_t str[], unsigned maxChars = STR_NO_LIMIT);
uint32_t StrHashIA(const char str[], unsigned maxChars = STR_NO_LIMIT);

// UTF-8. The encoder writes a surrogate pair as one 4-byte sequence and a
// lone surrogate as a 3-byte one; it writes a character only when its whole
// sequence and a terminator fit, and stops at the first that does not. The
// result is the bytes written, terminator excluded.
unsigned StrToUtf8(char dst[], const char16_t src[], unsigned dstBytes);
// Bytes StrToUtf8 needs for the first maxChars units, terminator included.
unsigned StrUtf8Bytes(const char16_t str[], unsigned maxChars = STR_NO_LIMIT);
// The decoder turns a 4-byte sequence into a surrogate pair and stores a
// character only when it and a terminator fit. A broken or overlong sequence
// gives U+FFFD and the byte that broke it is decoded on its own; stray
// continuation bytes and the bytes F8-FF are skipped. The result is the units
// written, terminator excluded.
unsigned StrFromUtf8(char16_t dst[], const char src[], unsigned dstChars);

// Character classes of one UTF-16 unit.
// A-Z and the Latin-1 capitals U+00C0-U+00D6, U+00D9-U+00DD lowered.
char16_t StrCharToLower(char16_t ch);
char16_t StrCharToLowerAscii(char16_t ch);
char16_t StrCharToUpperAscii(char16_t ch);
// The letters accepted in names.
bool StrCharIsLetter(char16_t ch);
// The index 0..16 of the character range that holds ch, or -1; the chat
// filter accepts characters by range.
int StrCharGetRange(char16_t ch);
