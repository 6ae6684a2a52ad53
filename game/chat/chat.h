// The chat: the log of the chat lines the player saw, the notices of the
// authentication server that become chat lines (whispers, server notices,
// friend information, the waiting count), and the saved log files.
//
// The log keeps the last CHAT_LOG_LINES lines since the player entered the
// game as coded strings, each with its channel and arrival time, so that
// the chat window can show them again in any language. The interface root
// adds every chat line broadcast to it (ChatLogAdd); the window reads it
// back with ChatLogGetLine and saves it with ChatLogSave.
//
// Whispers wait while the game view is not ready (ChatLogPauseWhispers) and
// are shown in arrival order when it is (ChatLogResumeWhispers); the first
// whisper of a sender, and the first after three minutes of silence,
// sounds the whisper alert.
//
// Process-wide state, made by ChatInitialize when the player enters the
// game and dropped by ChatShutdown; everything runs on the interactive
// context's thread.
#pragma once

#include <cstdint>

using PlayerId = uint32_t;
struct EventHdr;

// Lines the log keeps; the next one replaces the oldest.
constexpr uint32_t CHAT_LOG_LINES = 512;
// Channels with a fixed use.
constexpr uint32_t CHAT_CHANNEL_FRIEND = 7;   // the friend list's notices: never logged
constexpr uint32_t CHAT_CHANNEL_NOTICE = 10;  // server notices and the log's own lines
constexpr uint32_t CHAT_CHANNEL_WHISPER = 14; // whispers received
// Whispers that wait for the game view at most; the oldest goes (logged)
// to make room for a new one.
constexpr uint32_t CHAT_WHISPERS_QUEUED_MAX = 256;
// A sender who whispered this recently is not announced again.
constexpr uint32_t CHAT_WHISPER_ALERT_MS = 180000;

// Life: the player entered the game, and left it (logout, the pre-game
// screens, the root frame destroyed). ChatShutdown drops the whispers that
// still wait, unshown.
void ChatInitialize();
void ChatShutdown();
void ChatLogCreate();
void ChatLogDestroy();

// Adds a coded line of a channel; nothing without a log. Lines of channel
// CHAT_CHANNEL_FRIEND are not logged, and a line of a channel at or beyond
// COMM_TYPES is dropped and logged.
void ChatLogAdd(const char16_t text[], uint32_t channel);
// The lines from the oldest on: start *position at 0; each call returns the
// next line and moves *position past it. At the end: null, channel
// COMM_TYPES and time 0. Without a log: null, the outputs untouched.
// time is a FILETIME (100 ns since 1601).
const char16_t* ChatLogGetLine(uint32_t* position, uint32_t* channel, uint64_t* time);

// Channels: every one but CHAT_CHANNEL_FRIEND is logged; seven have a flag
// preference that hides them in the chat window and keeps them out of a
// saved log (PREF_FLAGS for the others).
bool ChatIsLoggedChannel(uint32_t channel);
uint32_t ChatGetChannelPref(uint32_t channel);
uint32_t ChatIsChannelFiltered(uint32_t channel);

// Whisper delivery: resumed when the game view reports the player's agents
// ready (needs a log), paused when the game view goes.
void ChatLogResumeWhispers();
void ChatLogPauseWhispers();
void ChatLogSetWhisperDelivery(uint32_t flag);

// Saves the lines of the channels not filtered to a new numbered file
// "ksNNN.txt" in the "ChatDumps" folder of the user data folder (UTF-16
// little-endian, CR LF line ends, a final U+0000) and posts its path. Only
// a file made anew, for the user alone, is written: never one that exists,
// nor through a link at its name.
void ChatLogSave();

// The EVENT_POSTED handler the log registers: whispers (45), server notices
// (46), friend information (48) and the waiting count (50). Needs a log.
void ChatOnNetEvent(const EventHdr& hdr, const void* data);

// The player of the current game with this plain name, 0 for none: the
// character client registers its query at start-up, so that the whisper
// rule need not call upwards. Without one no sender is a party member.
using ChatPlayerFindFn = PlayerId (*)(const char16_t accountName[]);
void ChatRegisterPlayerFind(ChatPlayerFindFn fn);
