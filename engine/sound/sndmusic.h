// Music: one streamed piece at a time, as the sound scripts choose it.
//
// A piece comes from the outside music service when that runs and the
// request allows it (no SND_FLAG_AS_MUSIC), else from its file, streamed by
// a decode task. A new request queues behind the current piece (the head)
// and stops it with the head's fade time (1,000 ms unless set), unless the
// head carries SND_FLAG_KEEP: then it ends by itself, and of the requests
// made meanwhile only the newest waits. The fading voice goes to a fade
// task of the decode thread; once the head's stream task has ended and been
// collected, the requests made in between are dropped and the newest starts,
// overlapping the rest of the fade.
//
// Each request gets an HMusic handle (type "HMusic", tag 'amus'); the last
// reference going stops its piece with its fade. With the null device a
// handle has no music.
//
// The music keys of the key-value table (mode, id, map) are the game's
// choice of music; the mode and the map value, with the three values of a
// script's last play-music command, form the context the outside service
// starts a stream with.
//
// Everything here runs on the sound layer's worker; the stream and fade
// tasks run on the decode thread, and a stream's end comes back in the
// collection on the worker.
#pragma once

#include "engine/sound/snd.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HMusic);

// The fade of a stopped piece unless set, and the longest SndMusicFadeOut.
constexpr uint32_t SND_MUSIC_FADE_MS = 1000;
constexpr uint32_t SND_MUSIC_FADE_MAX_MS = 3500;

// A piece of fileName with the request's settings (never
// SND_FLAG_NO_HANDLE), queued behind the current one.
HMusic SndMusicCreate(const char16_t fileName[], const SoundInfo& info);
// Whether the handle's piece is still there (queued, playing or fading).
bool SndMusicIsAlive(HMusic music);
// The piece's own volume, 0..1.
void SndMusicSetVolume(HMusic music, float scale);
// The three values of a script's play-music command, for the outside
// service's context.
void SndMusicSetScriptValues(int32_t first, int32_t second, int32_t third);
// Drops every waiting request and stops the current piece over fadeMs (at
// most SND_MUSIC_FADE_MAX_MS).
void SndMusicFadeOut(uint32_t fadeMs);
// The same with the current piece's own fade time.
void SndMusicStopAll();

// What the music does now, as bits that scripts push and test.
constexpr uint32_t SND_MUSIC_STATE_PLAYING = 0x01;  // the current piece plays
constexpr uint32_t SND_MUSIC_STATE_STARTING = 0x02; // it opens, or waits for its stream
constexpr uint32_t SND_MUSIC_STATE_STOPPING = 0x04; // it fades out, or waits for its stream to end
constexpr uint32_t SND_MUSIC_STATE_WAITING = 0x08;  // a request waits behind it
constexpr uint32_t SND_MUSIC_STATE_SERVICE = 0x10;  // it comes from the outside service
uint32_t SndMusicGetStateBits();
// A script's music command: a value above 0 fades the music out over that
// many milliseconds (as SndMusicFadeOut), any other value stops it with the
// current piece's own fade (as SndMusicStopAll).
void SndMusicCommand(int32_t value);

// The layer's own calls.
// Destroys every piece at once; their voices go without a fade.
void SndMusicDestroyAll();
// Once a frame.
void SndMusicUpdate();
// The type's volume changed (only music's matters).
void SndMusicRefreshVolume(uint32_t type);
// A music key changed: the value given, the others null.
void SndMusicOnKey(const int32_t* mode, const int32_t* musicId, const int32_t* map);
// The context as the outside service would get it now.
void SndMusicGetContext(int32_t context[6]);
// Pieces in the list (the head first), and the state of the head (-1
// without one): 0 open, 1 waiting for its stream, 2 playing, 3 stopping,
// 4 done.
uint32_t SndMusicGetCount();
int32_t SndMusicGetHeadState();
// Whether the head waits for its file's read to finish.
bool SndMusicIsReading();
