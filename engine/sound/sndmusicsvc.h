// The outside music service: an optional library of another maker that can
// supply the game's music as a live PCM stream instead of the music files.
//
// This client never looks for it: it reads no registry value and loads no
// library, so the adapter stays in state 0 and music plays from files. What
// the rest of the sound layer sees is the guarded interface below; only a
// test fills the entry-point table (sndseam.h), with an in-process stand-in
// that answers the eight names the service is known by.
//
// States: 0 no service installed; 1 installed, but its library is not
// usable (missing, lacking an entry point, or refusing to start); 2 ready,
// no stream; 3 a stream runs. Each successful start hands out the current
// stream id plus 1 and makes it current; a stop clears it, so ids restart
// at 1. Every call compares the id it is given with the current one: a
// stream that was stopped or replaced gets no data, no format and volume 0,
// which ends its decode task.
//
// Threads: open, close, start, stop, format and volume run on the sound
// layer's worker; data are pulled on the decode thread. Open runs before the
// decode thread starts and close after it has ended, so the table never
// changes under the thread; the current id is atomic.
#pragma once

#include "engine/sound/snddevice.h"

#include <cstdint>

// The music context a stream starts with: a constant 1, the music mode, the
// map value, and the three values of a script's last play-music command.
constexpr uint32_t SND_MUSIC_CONTEXT_VALUES = 6;

// The service's entry points, in the order the service names them (all C
// calling convention).
using SndMusicServiceInitializeProc = int32_t (*)();
using SndMusicServiceDestroyProc = void (*)();
using SndMusicServiceSetLoggingProc = void (*)(int32_t on);
using SndMusicServiceStartProc = int32_t (*)(const int32_t context[SND_MUSIC_CONTEXT_VALUES]);
using SndMusicServiceStopProc = void (*)();
// Fills the format; nonzero when it did.
using SndMusicServiceGetFormatProc = int32_t (*)(SndWaveFormat* format);
// Bytes written at dest, at most bytes; 0: nothing more now.
using SndMusicServiceGetDataProc = uint32_t (*)(void* dest, uint32_t bytes);
// A volume offset for the music in millibels.
using SndMusicServiceGetVolumeProc = int32_t (*)();

struct SndMusicServiceTable {
    SndMusicServiceInitializeProc initialize;
    SndMusicServiceDestroyProc destroy;
    SndMusicServiceSetLoggingProc setLogging; // resolved, never called
    SndMusicServiceStartProc start;
    SndMusicServiceStopProc stop;
    SndMusicServiceGetFormatProc getFormat;
    SndMusicServiceGetDataProc getData;
    SndMusicServiceGetVolumeProc getVolume;
};

// The names the service answers to, in the table's order.
constexpr uint32_t SND_MUSIC_SERVICE_ENTRIES = 8;
extern const char* const SND_MUSIC_SERVICE_NAMES[SND_MUSIC_SERVICE_ENTRIES];

// At the decode layer's start: true when the service is ready (state 2).
bool SndMusicServiceOpen();
// At the decode layer's stop: the service is let go; state 0 (1 stays 1).
void SndMusicServiceClose();
// A stream for the context: its id, or 0 when none started.
uint32_t SndMusicServiceStart(const int32_t context[SND_MUSIC_CONTEXT_VALUES]);
// Stops the current stream; any other id is ignored.
void SndMusicServiceStop(uint32_t id);
// Up to bytes of the current stream's PCM at buffer, asked for until filled
// or the service has nothing more; the bytes delivered. 0 for a stale id.
uint32_t SndMusicServiceGetData(uint32_t id, void* buffer, uint32_t bytes);
// The current stream's format; false for a stale id, or a format that this
// client cannot play (16-bit PCM, one or two channels, its sizes agreeing).
bool SndMusicServiceGetFormat(uint32_t id, SndWaveFormat* format);
// The current stream's volume offset in millibels; 0 for a stale id.
int32_t SndMusicServiceGetVolume(uint32_t id);
