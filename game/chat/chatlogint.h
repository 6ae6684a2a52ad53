// The chat log inside the module: what its files share.
#pragma once

#include "game/chat/chat.h"

#include "net/gamelib/gcapi.h"

#include <cstdint>

// The whisper alert: archive file 152357, played without a handle.
constexpr uint32_t CHAT_WHISPER_SOUND_FILE = 152357;

// Whether the player is in the game (a log exists).
bool IChatLogExists();
// A whisper as the server sent it: filtered, then queued or shown.
void IChatLogOnWhisper(const GcWhisperNotice& notice);
// Copies what precedes the first zero of src's chars units (all of them
// when there is none), cut to dstChars - 1, and terminates: names and texts
// of the server need not be terminated.
void IChatCopyBounded(char16_t dst[], unsigned dstChars, const char16_t src[], unsigned srcChars);
