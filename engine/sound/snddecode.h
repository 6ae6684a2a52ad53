// The decode thread: compressed sounds become device voices away from the
// workers that run the game.
//
// One background thread ("DsDecodeThread") runs decode tasks. A caller
// makes a task, gets an HDecodeTask at once, polls it until the task has
// produced a device voice, and plays that voice itself. A whole-sound task
// decodes everything into one block that becomes a static voice, a few
// frames per pass; a stream task keeps a looping voice (a ring of about
// four seconds) filled while the sound plays, from MP3 data or from the
// outside music service; a fade task lowers a voice to silence and then
// lets it go.
//
// The thread sleeps for the smallest wait its pending tasks ask for (1 ms
// while whole sounds decode, 50 ms while fades run, 166 ms for streams) and
// without a limit when nothing is pending; a new task wakes it at once.
// Finished tasks are destroyed by the collection on the sound layer's
// worker once their owner has let them go, and completion callbacks run
// there, never on the decode thread.
//
// MP3 sound data may begin with an AMP header (little-endian): the letters
// "AMP", then two 32-bit counts of 16-bit sample values (single-channel
// values, also for stereo data) to drop from the start and from the end of
// the decoded PCM. Only whole-sound decodes apply them.
#pragma once

#include "engine/sound/snddevice.h"

#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

class CSndFilter;

HANDLE_DECLARE(HDecodeTask);

using SndDecodeCallback = void (*)(void* param);

// Data of this many bytes or fewer are never streamed.
constexpr uint32_t SND_DECODE_STREAM_MIN_BYTES = 0x40000;
constexpr uint32_t SND_AMP_HEADER_BYTES = 11;

// The waits a pass answers.
constexpr uint32_t SND_DECODE_WAIT_WHOLE_MS = 1;
constexpr uint32_t SND_DECODE_WAIT_FADE_MS = 50;
constexpr uint32_t SND_DECODE_WAIT_STREAM_MS = 166;
// The collection runs at most this often.
constexpr uint32_t SND_DECODE_COLLECT_MS = 166;

struct SndAmpHeader {
    uint32_t leading;  // 16-bit values dropped from the start
    uint32_t trailing; // and from the end
};

// Starts the thread (called by the sound layer's start and device change).
bool SndDecodeThreadStart();
// Stops the thread, then destroys every task without calling callbacks.
void SndDecodeThreadStop();

// A task over data the caller has locked: with SND_FLAG_STREAMING in flags
// a stream, else a whole-sound decode. With a file the task duplicates the
// handle and takes its own lock on the content, so the caller may let go of
// its own at once; without one the data are borrowed and must stay readable
// while the task lives. filter: the task holds a reference.
HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t bytes, uint32_t flags,
                                CSndFilter* filter);
// A stream of the outside music service's started stream instance: its
// ring is four seconds of the service's format, filled with what the
// service delivers; the stream ends when the instance is no longer current.
HDecodeTask SndDecodeTaskCreateService(uint32_t instance);
// 0 while the task works on. Else 1: *voice is the result with a reference
// for the caller (null when the task produced none), *bufferBytes its size
// and *format its format; the handle is closed and zeroed unless the task
// is a stream with a voice, whose owner closes the handle (or sets a
// callback) to stop it. A task that is gone gives 1 and a null voice.
int SndDecodeTaskGetResult(HDecodeTask* handle, SndVoice** voice, uint32_t* bufferBytes,
                           SndWaveFormat* format);
// The callback runs when the task is destroyed, on the collecting thread;
// a stream that has one ends at its next step. On a task that is gone it
// runs at once.
void SndDecodeTaskSetCallback(HDecodeTask handle, SndDecodeCallback callback, void* param);
// Lowers the voice from baseVolumeMb to silence over durationMs, then
// releases the reference the fade takes.
void SndDecodeFadeOut(SndVoice* voice, uint32_t durationMs, int32_t baseVolumeMb);
// Whether data of this size and header would stream: large data stream,
// unless they loop (or are timed) and carry trim counts, which only a
// whole decode applies.
bool SndDecodeShouldStream(const void* data, uint32_t bytes, uint32_t flags);
// Destroys the finished tasks nobody waits for; at most every
// SND_DECODE_COLLECT_MS by the millisecond clock.
void SndDecodeCollect();
// Skips the header and answers true when the data begin with one; false
// and zero counts otherwise.
bool SndDecodeReadAmpHeader(const uint8_t** data, uint32_t* bytes, SndAmpHeader* header);
// Whole-sound decodes in flight.
uint32_t SndDecodeGetCount();
