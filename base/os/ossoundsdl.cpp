// The sound output over SDL's audio. SDL's audio subsystem starts with the
// first open and stops with the close, so that a program without sound
// never loads a sound driver. An open that finds no device keeps the
// subsystem: stopping ALSA's waits for its device-watching thread to wake,
// about a tenth of a second of the program's start on a machine without a
// sound card.
//
// SDL names the default device only through its list: the open device's
// name is the first playback device of the list, or the driver's name when
// the driver keeps no list (the disk and dummy drivers).

#include "base/os/ossound.h"

#include "base/os/core/err.h"
#include "base/os/osseam.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr uint32_t NAME_BYTES = 128;

SDL_AudioDeviceID s_device = 0;
uint32_t s_bufferFrames = 0;
OsSoundFillProc s_proc = nullptr;
void* s_param = nullptr;
std::atomic<bool> s_removedForTest{false};
char s_deviceName[NAME_BYTES] = "";
char s_driverName[NAME_BYTES] = "";
uint32_t s_deviceCount = 0;
bool s_audioStarted = false;

void SDLCALL ISoundCallback(void*, Uint8* stream, int len) {
    // SDL hands whole frames of the format it was asked for.
    s_proc(s_param, reinterpret_cast<int16_t*>(stream), (uint32_t)len / OS_SOUND_FRAME_BYTES);
}

void ICopyName(char dest[], const char* source) {
    if (!source)
        source = "";
    snprintf(dest, NAME_BYTES, "%s", source);
}

// ALSA's library writes its own diagnostics to the standard error, a dozen
// lines for a machine without a sound card; our failed open is logged
// already, so its messages are dropped. SDL loads the library at run time:
// the handler is set in whatever copy it loaded.
void IAlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

void IQuietAlsa() {
    void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return;
    using SetHandlerProc = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    if (void* const proc = dlsym(library, "snd_lib_error_set_handler"))
        reinterpret_cast<SetHandlerProc>(proc)(IAlsaQuiet);
    dlclose(library);
}

void IStopAudio() {
    if (!s_audioStarted)
        return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s_audioStarted = false;
}

// Starts the subsystem, or keeps the one a failed open left unless another
// driver is asked for now.
bool IStartAudio() {
    if (s_audioStarted) {
        const char* const wanted = SDL_getenv("SDL_AUDIODRIVER");
        const char* const current = SDL_GetCurrentAudioDriver();
        if (!wanted || !*wanted || (current && !SDL_strcasecmp(wanted, current)))
            return true;
        IStopAudio();
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO))
        return false;
    s_audioStarted = true;
    return true;
}

} // namespace

uint32_t OsSoundBufferFramesFor(uint32_t frames) {
    uint32_t result = OS_SOUND_MIN_FRAMES;
    while (result < frames && result < OS_SOUND_MAX_FRAMES)
        result *= 2;
    return result;
}

bool OsSoundOpen(uint32_t frames, OsSoundFillProc proc, void* param) {
    ASSERT(proc);
    ASSERTMSG(!s_device, "!OsSoundIsOpen()");
    if (!IStartAudio())
        return false;
    IQuietAlsa();
    s_proc = proc;
    s_param = param;
    SDL_AudioSpec want = {};
    want.freq = (int)OS_SOUND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = (Uint8)OS_SOUND_CHANNELS;
    want.samples = (Uint16)std::min<uint32_t>(OsSoundBufferFramesFor(frames), 0x8000);
    want.callback = ISoundCallback;
    SDL_AudioSpec have = {};
    // No change allowed: SDL converts whatever the device prefers, and the
    // mixer always renders one format.
    s_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s_device) {
        s_proc = nullptr;
        s_param = nullptr;
        return false;
    }
    s_removedForTest = false;
    s_bufferFrames = have.samples;
    ICopyName(s_driverName, SDL_GetCurrentAudioDriver());
    const int listedCount = SDL_GetNumAudioDevices(0);
    s_deviceCount = listedCount > 0 ? (uint32_t)listedCount : 0;
    const char* const listed = listedCount > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    ICopyName(s_deviceName, listed ? listed : s_driverName);
    SDL_PauseAudioDevice(s_device, 0);
    return true;
}

void OsSoundClose() {
    if (!s_device)
        return;
    // Closing waits for a running callback to return.
    SDL_CloseAudioDevice(s_device);
    s_device = 0;
    s_bufferFrames = 0;
    s_proc = nullptr;
    s_param = nullptr;
    s_removedForTest = false;
    s_deviceName[0] = 0;
    s_driverName[0] = 0;
    s_deviceCount = 0;
    IStopAudio();
}

bool OsSoundIsOpen() {
    return s_device != 0;
}

bool OsSoundIsRemoved() {
    if (!s_device)
        return false;
    // SDL stops a device that was disconnected: an open device that no
    // longer plays is gone.
    return s_removedForTest || SDL_GetAudioDeviceStatus(s_device) == SDL_AUDIO_STOPPED;
}

uint32_t OsSoundGetBufferFrames() {
    return s_bufferFrames;
}

const char* OsSoundGetDeviceName() {
    return s_deviceName;
}

const char* OsSoundGetDriverName() {
    return s_driverName;
}

uint32_t OsSoundGetDeviceCount() {
    return s_deviceCount;
}

void IOsSoundSetRemoved() {
    s_removedForTest = true;
}
