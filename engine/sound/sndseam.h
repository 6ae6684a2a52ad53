// What the sound layer's tests, and the tests of the layers above it,
// replace: where a request for a sound's data goes until the sound cache
// serves it, and the output device that device types 0 to 2 would find.
// The program never calls these.
#pragma once

#include "engine/sound/sndscript.h"

#include <cstdint>

class CSoundHandle;
class ISoundDevice;
struct SoundInfo;

// Receives each request SndCreate makes on a live device: the file name,
// the handle's object (null for a sound without a handle), and the request
// with the layer's changes to its flags.
using SndRequestProc = void (*)(void* param, const char16_t fileName[], CSoundHandle* handle,
                                const SoundInfo& info);
// Null drops requests: their handles never get a sound.
void ISndSetRequestProc(SndRequestProc proc, void* param);

// The device that the output device types (automatic, sound kit,
// DirectSound) take at SndInitialize and at a re-initialisation; null, as
// in the program, leaves them none, and the null device stands in.
void ISndSetOutputDevice(ISoundDevice* device);

// Sets the category scale, which otherwise follows the load of the voices.
void ISndSetCategoryScale(float scale);

// Shuts the layer down and puts every setting back to its state at the
// program's start: the tests of one binary may share a process.
void ISndResetForTest();

// The decode thread. Threadless, the layer starts no thread and the test
// runs the passes itself on its own thread (set while the layer is down).
void ISndDecodeSetThreadless(bool threadless);
// One pass over the pending tasks; the wait it answers.
uint32_t ISndDecodeQueuePass();
// The passes run so far, and the wait the thread last went to sleep with.
uint32_t ISndDecodeGetPasses();
uint32_t ISndDecodeGetLastWait();
// Tasks waiting for their next step.
uint32_t ISndDecodeGetPending();
void ISndDecodeResetForTest();

// The machine's physical memory as the cache's budget sees it; 0: the
// machine's own.
void ISndSetPhysicalMemoryMb(uint32_t mb);

// The outside music service as a test stands it in: resolve answers each
// entry point by its name, or null when the stand-in lacks it, as the
// service's library would. Null, as in the program: no service installed.
// The adapter reads it at its next open (the decode layer's start).
using ISndMusicServiceProc = void (*)();
using ISndMusicServiceResolveProc = ISndMusicServiceProc (*)(const char name[]);
void ISndMusicServiceSetResolve(ISndMusicServiceResolveProc resolve);

// Music: the context goes back to its start ({1, 0, 0, 0, 0, 0}).
void ISndMusicResetForTest();

// What the tests read of a context.
struct SndScriptState {
    int32_t programCounter; // -1: ended
    TArray<int32_t> stack;  // bottom first
    int32_t registers[SND_SCRIPT_REGISTERS];
    const SoundInfo* settings;
    uint32_t children;
    bool hasMusic;
};
void ISndScriptGetState(HSndScriptContext context, SndScriptState* state);
