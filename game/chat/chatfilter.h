// The chat filter: cleans a chat text in place before it is shown. Three
// filters run in turn: the built-in word tables at the player's filter level,
// the player's own list "ChatFilter.ini" in the user data folder, and, while
// filtering is on, the list the authentication server delivers in its
// message-of-the-day file (archive file 10). An entry of a list either
// censors its word (each character becomes "-") or suppresses the whole
// text (it becomes empty, and callers drop empty texts).
//
// Both lists are profiles whose section "ChatFilter" holds one entry per key:
//
//     [ChatFilter]
//     some phrase=Censor          ; found anywhere, censored
//     word=Suppress,Word          ; found as a whole word, the text suppressed
//
// The key is matched ignoring the case of A-Z only; other letters match as
// written. The first value is the action ("Censor", also when missing, or
// "Suppress"; an entry of any other action is left out), the second the
// match kind ("Word", else anywhere). A whole word is bounded on both sides
// by the text's ends or one of  space . , : ; < > " -
// Only the first occurrence of an entry in a text counts: when it is no
// whole word, later ones are not looked for.
//
// The player's file is read when first found and again when a check, at most
// once a second, finds it newer; a deleted file keeps the entries last read.
// The server's list is read once, after the file has arrived, and kept for
// the run. Interactive context only.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// Match kinds that begin each entry of a packed list.
constexpr char16_t CHAT_FILTER_MATCH_WORD = u'w';
constexpr char16_t CHAT_FILTER_MATCH_ANYWHERE = u'a';

// A list file larger than this is not read: every entry costs a search of
// every filtered line, and no list of words comes near it.
constexpr uint32_t CHAT_FILTER_FILE_MAX_BYTES = 1u << 20;

constexpr char16_t CHAT_FILTER_FILE_NAME[] = u"ChatFilter.ini";
constexpr uint32_t CHAT_FILTER_SERVER_FILE_ID = 10;
// How long a found user file goes unchecked for changes.
constexpr uint32_t CHAT_FILTER_CHECK_MS = 1000;

// Filters text in place at the player's filter level (0 none, up to 3):
// level 0 applies the player's own list alone.
void ChatFilterText(char16_t text[], uint32_t level);

// Appends the entries of section "ChatFilter" of the profile file at path to
// the two packed lists, each entry {match kind, the word, NUL}; the caller
// ends each list with one more NUL. False when the file cannot be read or is
// larger than CHAT_FILTER_FILE_MAX_BYTES; only then with logFailure is the
// failure logged.
bool ChatFilterLoadList(const char16_t path[], TArray<char16_t>* censor, TArray<char16_t>* suppress,
                        bool logFailure);

// Applies a packed list ended by its empty entry to text: with censor, every
// entry found censors its occurrence and false is the answer; without, the
// first entry found empties the text and true is the answer.
bool ChatFilterMatchList(char16_t text[], const TArray<char16_t>& matches, bool censor);
