// Profiles: INI-style text files of sections, keys and comma-separated values.
//
//     ; a comment (a ';' at a line's start or after a blank)
//     [Section]
//     Key=first, second ,"third, with a comma"
//
// A profile is an in-memory object behind an HProfile handle. Files are
// queued into it by ProfileLoad and merged in at the next access; a key read
// again replaces its values index by index and keeps those beyond. Values are
// read with typed getters that fall back to the caller's default, and the
// whole profile can be written back with ProfileSave. Section and key names
// match without regard to the case of A-Z; sections and keys keep the order
// in which they were first seen.
//
// Text: UTF-16 starting with the byte-order mark (files stored as 8-bit
// text arrive converted). Values are trimmed of blanks at both ends; a
// double quote opens and closes a quoted run, which keeps blanks, commas,
// semicolons and line feeds (carriage returns are dropped); inside a quoted
// run two double quotes stand for one. Empty values at the end of a line are
// not stored.
//
// Profiles come from outside: the parser takes any text. ProfileSave writes
// text that reads back as the same profile, quoting values where needed, and
// fails (logged) for a name or value that no text could carry: a section
// name holding ']' or a line break, a key name that is empty, starts with a
// blank, '[' or ';', ends with a blank, or holds '=' (past its first
// character), a line break or a comment start, and a value holding a
// carriage return.
//
// Every operation first merges the queued files, waiting for their reads (a
// worker may do so only inside its idle pass, as for any file lock); a save
// waits for its write. One thread at a time per profile.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfSectionEnum);
HANDLE_DECLARE(HProfKeyEnum);

constexpr char16_t PROFILE_BOM = 0xFEFF;

// Files larger than this are no profile and are left out: none comes near
// it, and its text's sizes stay far inside 32 bits.
constexpr uint32_t PROFILE_MAX_FILE_BYTES = 64u << 20;

HProfile ProfileCreate();

// Opens the file through the file layer, which starts reading it, and queues
// it, to be merged at the next access (UTF-16 with its mark in either order,
// or UTF-8); false, logged, when it cannot be opened. A file larger than
// PROFILE_MAX_FILE_BYTES is logged and left out, as is a file whose read
// fails (it reads as empty).
bool ProfileLoad(HProfile profile, const char16_t path[]);

// Merges a profile text of chars units (it need not be terminated; a NUL
// ends it early) into the profile now, after any queued files.
void ProfileLoadText(HProfile profile, const char16_t text[], uint32_t chars);

// The value at index; the default when the section, key or value is missing
// or the value is empty.
const char16_t* ProfileGetString(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                                 const char16_t defaultStr[], uint32_t index);
// Numbers: decimal, 0x hexadecimal or leading-0 octal for the integers. A
// value that is no number gives the default, one with characters after the
// number gives the number; both are logged.
int32_t ProfileGetInt(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                      int32_t defaultValue, uint32_t index);
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                            uint32_t defaultValue, uint32_t index);
float ProfileGetFloat(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                      float defaultValue, uint32_t index);

// Stores a copy at index, creating the section and key; values below index
// that were never set read as missing.
void ProfileSetString(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                      const char16_t valuestr[], uint32_t index);
void ProfileSetUnsigned(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                        uint32_t value, uint32_t index);

// The profile's text, byte-order mark first and without terminator, into an
// empty array; false, logged, when a name or value cannot be written.
bool ProfileSaveText(HProfile profile, TArray<char16_t>* text);
// Writes the profile's text to the file safely (a file beside it, flushed,
// then renamed over it) and waits for it; false, logged, when the text cannot
// be made or the file cannot be opened or written, and then the old file is
// as it was.
bool ProfileSave(HProfile profile, const char16_t path[]);

// Section names, then the key names of one section (none for a missing
// section), in order of creation; null at the end. A name stays valid while
// the profile lives. Each enumerator holds the profile until it is closed
// with HandleClose.
HProfSectionEnum ProfileSectionEnumOpen(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);
HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const char16_t sectionStr[]);
const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator);
