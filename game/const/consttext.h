// The tables that connect the game to the text system: which archive files
// hold each language's strings, which strings are stored enciphered, the
// texts embedded in the program for the moments when no string file can be
// read, and the chapters' texts.
//
// Language slot s (0 English to 10 Russian in use, 17 the last; 11 to 16
// have no files) keeps its strings in CONST_TEXT_FILES_PER_LANGUAGE files of
// CONST_TEXT_STRINGS_PER_FILE ids each; file k of slot s is the archive
// file CONST_TEXT_FILE_ID_BASE + s * CONST_TEXT_FILE_ID_STRIDE + k.
#pragma once

#include <cstdint>

constexpr unsigned CONST_TEXT_LANGUAGE_SLOTS = 18;
constexpr unsigned CONST_TEXT_FILES_PER_LANGUAGE = 99;
constexpr uint32_t CONST_TEXT_STRINGS_PER_FILE = 1024;
// The count of string ids; the enciphered-string array has one bit per id.
constexpr uint32_t CONST_TEXT_STRING_COUNT = 100298;
constexpr uint32_t CONST_TEXT_FILE_ID_BASE = 0x00740000;
constexpr uint32_t CONST_TEXT_FILE_ID_STRIDE = 128;
// The string whose enciphering the tables mark so that every build stores
// at least one enciphered string: its text checks the string key.
constexpr uint32_t CONST_TEXT_KEY_CHECK_ID = 100297;
constexpr char16_t CONST_TEXT_KEY_CHECK_TEXT[] = u"Kestrune";

// Whether a language slot has string files.
bool ConstTextHasFiles(unsigned slot);
// The archive file id of file k of slot s; 0 for a slot without files.
uint32_t ConstTextGetFileId(unsigned slot, unsigned file);
// The CONST_TEXT_FILES_PER_LANGUAGE file-id paths of a slot (empty paths
// for a slot without files), static for the life of the program.
const char16_t* const* ConstTextGetFileIds(unsigned slot);
// The bit array of enciphered strings: bit i (bit i % 8 of byte i / 8) of
// CONST_TEXT_STRING_COUNT marks string i.
const uint8_t* ConstTextGetStringData();

// Embedded texts: TEXTEMBS records of one UTF-8 text per language column
// (English, Korean, French, German, Italian, Spanish, traditional Chinese,
// simplified Chinese, Japanese, Polish, Russian); a null column has no
// translation yet and shows the English text.
constexpr uint32_t TEXTEMBS = 72;
constexpr unsigned CONST_TEXT_EMB_LANGUAGES = 11;

struct ConstTextEmb {
    uint32_t id; // equal to the index
    const char* text[CONST_TEXT_EMB_LANGUAGES];
};

// The embedded text in the language that both the system's code page and
// the user's language call for, else in English.
const char* ConstTextEmbGet(uint32_t textEmb);

// The chapter's name (chapter selection, login), its second text
// (character information, skill lists) and its third (skill placement,
// quest log, templates, character selection): string ids.
uint32_t ConstChapterGetName(uint32_t chapter);
uint32_t ConstChapterGetText2(uint32_t chapter);
uint32_t ConstChapterGetText3(uint32_t chapter);
