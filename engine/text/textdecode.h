// Text and language: string files and decoding.
//
// A coded string (text.h) becomes display text in the thread's language
// from the templates of that language's string files (textfile.h). The
// program hands the text system, at start-up, the loader that fetches a
// string file, each language's file paths and the bit array of enciphered
// strings; the files are then fetched on demand, asynchronously, and kept
// in the text context while their strings are used.
//
// TextDecode calls its result function exactly once, on the calling
// thread's text context: at once when every file it needs is loaded, else
// from the TextUpdate of that context that completes the last read, unless
// TextDecodeCancel drops the request first. An id whose string file is
// missing or damaged (each logged once while the cache keeps it) decodes to
// its placeholder.
//
// Decoding and TextUpdate work on the calling thread's text context, one
// thread at a time per context: threads without a property context share
// the default one, so only one of them decodes.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>

// Starts reading a string file: a handle opened with FILE_OPEN_READ, or null
// (with *error) when it cannot be opened. The text system polls
// FileIsReady, locks the content once it is ready and closes the handle
// when the file leaves its cache.
using TextFetchFn = HFile (*)(const char16_t path[], uint32_t* error);

// The decoded display text, zero-terminated, valid during the call.
using TextResultFn = void (*)(void* param, const char16_t text[]);

// Decoded strings and loaded files unused this long leave the cache.
constexpr uint32_t TEXT_CACHE_UNUSED_MS = 60000;
// Entries one TextUpdate drops at most.
constexpr uint32_t TEXT_CACHE_EVICTIONS_PER_UPDATE = 128;

// Start-up settings, kept for the life of the program (paths and bits are
// kept as given, not copied: static tables).
void TextSetFileLoader(TextFetchFn fetch, uint32_t stringsPerFile);
// File k of a language holds ids k * stringsPerFile up; an empty path (or
// one past count) is a file the language lacks.
void TextSetLanguageFiles(uint32_t language, uint32_t count, const char16_t* const paths[]);
// Bit i (bit i % 8 of byte i / 8) of count bits marks string i as stored
// enciphered.
void TextSetEncryptedStrings(uint32_t count, const uint8_t bits[]);
bool TextIsStringEncrypted(uint32_t id);
// The string key of the enciphered strings (textfile.h); false, and the key
// unchanged, for an empty key or one longer than TEXT_STRING_KEY_MAX_CHARS.
bool TextSetStringKey(const char16_t key[]);

// Decodes a valid coded string (asserted) in the text context's language
// and calls resultFunc(param, text) once.
void TextDecode(const char16_t codedString[], TextResultFn resultFunc, void* param);
// The same for a mark-up text (engine/controls/ctlmarkup.h): every literal
// parameter, nested ones included, comes as "<quote=N>" and its N
// characters, so that what players and the server typed shows as typed and
// never becomes a tag or a link.
void TextDecodeMarkup(const char16_t codedString[], TextResultFn resultFunc, void* param);
// Drops every pending decode made with this result function and parameter.
void TextDecodeCancel(TextResultFn resultFunc, void* param);
// The step's upkeep of the thread's text context: finishes string-file
// reads, completes the decodes waiting for them, and drops cache entries
// unused for TEXT_CACHE_UNUSED_MS (by the context's clock).
void TextUpdate(uint32_t elapsedMs);
// Whether string-file reads of the thread's text context are in flight.
bool TextIsLoading();
