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
// Every operation first merges the queued files. One thread at a time per
// profile.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <cstdint>

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfSectionEnum);
HANDLE_DECLARE(HProfKeyEnum);

constexpr char16_t PROFILE_BOM = 0xFEFF;

HProfile ProfileCreate ();

// Reads the file (UTF-16 with its mark, or UTF-8) and queues its text, to be
// merged at the next access; false, logged, when it cannot be opened or read.
// A text that does not start with the byte-order mark is logged and ignored.
bool ProfileLoad (HProfile profile, const char16_t path[]);

// Merges a profile text of chars units (it need not be terminated; a NUL
// ends it early) into the profile now, after any queued files.
void ProfileLoadText (HProfile profile, const char16_t text[], uint32_t chars);

// The value at index; the default when the section, key or value is missing
// or the value is empty.
const char16_t* ProfileGetString (HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                                  const char16_t defaultStr[], uint32_t index);
// Numbers: decimal, 0x hexadecimal or leading-0 octal for the integers. A
// value that is no number gives the default, one with characters after the
// number gives the number; both are logged.
int32_t  ProfileGetInt (HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                        int32_t defaultValue, uint32_t index);
uint32_t ProfileGetUnsigned (HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                             uint32_t defaultValue, uint32_t index);
float    ProfileGetFloat (HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                          float defaultValue, uint32_t index);

// Stores a copy at index, creating the section and key; values below index
// that were never set read as missing.
void ProfileSetString (HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                       const char16_t valuestr[], uint32_t index);
void ProfileSetUnsigned (HProfile profile, const char16_t sectionStr[], const char16_t keyStr[], uint32_t value,
                         uint32_t index);

// The profile's text, byte-order mark first and without terminator, into an
// empty array; false, logged, when a name or value cannot be written.
bool ProfileSaveText (HProfile profile, TArray<char16_t>* text);
// Writes the profile's text to the file; false, logged, when the text cannot
// be made or the file cannot be opened or written.
bool ProfileSave (HProfile profile, const char16_t path[]);

// Section names, then the key names of one section (none for a missing
// section), in order of creation; null at the end. A name stays valid while
// the profile lives. Each enumerator holds the profile until it is closed
// with HandleClose.
HProfSectionEnum ProfileSectionEnumOpen (HProfile profile);
const char16_t*  ProfileSectionEnumNext (HProfSectionEnum enumerator);
HProfKeyEnum     ProfileKeyEnumOpen (HProfile profile, const char16_t sectionStr[]);
const char16_t*  ProfileKeyEnumNext (HProfKeyEnum enumerator);
