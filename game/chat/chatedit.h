// The chat edit line's memory. The chat window is destroyed with every map
// change, so what its edit line must not forget lives here for the process:
// the unfinished message and whisper name (each with whether its field had
// the focus), the lines the player sent with a cursor for recalling them,
// the most recent whisper partners and the name set that completes whisper
// names (recent partners, party members, online friends and guild members).
//
// The chat window reads and writes the fragments and the history, the chat
// log adds whisper partners, and the game view enables the edit line while
// it exists: only then are partners recorded and the name set rebuilt. The
// state is emptied when the player enters the game (ChatEditReset) and at
// logout (ChatEditShutdown); nothing of it is stored on disk. Everything
// runs on the interactive context's thread.
#pragma once

#include <cstdint>

using PlayerId = uint32_t;

struct EventHdr;
template <class T>
class TArray;

// The sent lines kept for recalling, at most.
constexpr uint32_t CHAT_EDIT_HISTORY_MAX = 50;
// The whisper partners kept, at most; two names that agree in their first
// CHAT_EDIT_PARTNER_COMPARE_CHARS characters are one partner.
constexpr uint32_t CHAT_EDIT_PARTNERS_MAX = 8;
constexpr uint32_t CHAT_EDIT_PARTNER_COMPARE_CHARS = 20;
// The longest party member's name the name set takes, terminator included.
constexpr uint32_t CHAT_EDIT_NAME_CHARS = 64;

// Lifecycle: Reset when the player enters the game (state empty, fragments
// the empty string, listening to the friend list's net events), Shutdown at
// logout (state empty, deaf, the fragments without even a terminator).
void ChatEditReset();
void ChatEditShutdown();
void ChatEditEnable();
void ChatEditDisable();

// The unfinished texts the chat window saves when it goes and restores when
// it comes back. The getters size the caller's array to the fragment, its
// terminator included.
void ChatEditSetMessageFragment(const char16_t text[], uint32_t hadFocus);
void ChatEditSetWhisperFragment(const char16_t text[], uint32_t hadFocus);
void ChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus);
void ChatEditGetWhisperFragment(TArray<char16_t>* text, uint32_t* hadFocus);

// The sent lines. The chat window adds every line it sends (before sending
// it), recalls with Older and Newer (null: nothing to put into the field),
// and resets the cursor after each send and when the field is cleared.
// Sending a recalled line unchanged adds nothing, and the next Older starts
// at that line again.
void ChatEditHistoryAdd(const char16_t line[]);
const char16_t* ChatEditHistoryOlder();
const char16_t* ChatEditHistoryNewer();
void ChatEditHistoryResetCursor();

// The whisper partners, most recent first: a partner met again moves to the
// front, a new one beyond the limit takes the least recent one's place.
void ChatEditAddWhisperPartner(const char16_t name[]);
// Null when there is none.
const char16_t* ChatEditGetLastWhisper();

// The name set: coded strings of text 8 with the name as its literal, one
// after another, each with its terminating zero; duplicates are kept.
// Refresh rebuilds it and announces UI_MSG_CHAT_NAME_SET_CHANGED only when
// it changed; the shell calls it on the guild's and the party's broadcasts.
void ChatEditGetEncodedTextSet(TArray<char16_t>* packedEncodedTextSet);
void ChatEditRefresh();
// The EVENT_POSTED handler that Reset registers: the friend list's changes
// (net events 38 and 44) rebuild the name set.
void ChatEditOnNetEvent(const EventHdr& hdr, const void* data);

// Copies the source up to the first word that begins with "(" or "[" (the
// blanks in front of that word left out), at most destCharCount - 1
// characters, and terminates: "Name Surname [Tag]" gives "Name Surname".
void ChatExtractName(char16_t dest[], const char16_t source[], uint32_t destCharCount);

// Who names the players of the party: the character client registers its
// query at start-up. Without one the party adds no names.
using ChatEditAccountNameFn = const char16_t* (*)(PlayerId playerId);
void ChatEditRegisterAccountNames(ChatEditAccountNameFn fn);

// The name set changed; the array lives only for the broadcast.
constexpr uint32_t UI_MSG_CHAT_NAME_SET_CHANGED = 0x1000007d;
struct ChatEditNameSetMsg {
    const TArray<char16_t>* packedEncodedTextSet;
};
