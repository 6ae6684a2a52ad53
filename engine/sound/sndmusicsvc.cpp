// The outside music service adapter.
//
// What the service hands back is outside data: a format is checked before a
// stream sizes its ring by it, and a data call that claims more bytes than
// it was asked for counts as having filled the request, never as more.

#include "engine/sound/sndmusicsvc.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <atomic>

const char* const SND_MUSIC_SERVICE_NAMES[SND_MUSIC_SERVICE_ENTRIES] = {
    "ArtistryInitialize", "ArtistryDestroy",   "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop",       "ArtistryGetFormat", "ArtistryGetData",    "ArtistryGetVolume",
};

namespace {

enum : uint32_t {
    STATE_NONE = 0,     // no service installed
    STATE_UNUSABLE = 1, // installed, its library not usable
    STATE_READY = 2,
    STATE_PLAYING = 3,
};

// The formats a stream can play: what the devices take.
constexpr uint32_t MIN_RATE = 8000;
constexpr uint32_t MAX_RATE = 192000;
constexpr uint16_t MAX_CHANNELS = 2;
constexpr uint16_t SAMPLE_BITS = 16;

SndMusicServiceTable s_instance = {};
std::atomic<uint32_t> s_current{0};
std::atomic<uint32_t> s_state{STATE_NONE};
// Where a test's stand-in answers the entry points; the program has none.
ISndMusicServiceResolveProc s_resolve = nullptr;

template <class T>
bool IResolve(T* entry, const char name[]) {
    *entry = reinterpret_cast<T>(s_resolve(name));
    return *entry != nullptr;
}

// Every name is looked up, so that a service lacking one is still
// destroyed through the others.
bool IResolveAll() {
    const char* const* const names = SND_MUSIC_SERVICE_NAMES;
    uint32_t found = 0;
    found += IResolve(&s_instance.initialize, names[0]);
    found += IResolve(&s_instance.destroy, names[1]);
    found += IResolve(&s_instance.setLogging, names[2]);
    found += IResolve(&s_instance.start, names[3]);
    found += IResolve(&s_instance.stop, names[4]);
    found += IResolve(&s_instance.getFormat, names[5]);
    found += IResolve(&s_instance.getData, names[6]);
    found += IResolve(&s_instance.getVolume, names[7]);
    return found == SND_MUSIC_SERVICE_ENTRIES;
}

// The failure path of the open, and the close: the state stays 1 when the
// service was installed but unusable.
void ILetGo() {
    if (s_instance.destroy)
        s_instance.destroy();
    s_instance = {};
    s_current.store(0, std::memory_order_release);
    if (s_state.load(std::memory_order_acquire) != STATE_UNUSABLE)
        s_state.store(STATE_NONE, std::memory_order_release);
}

bool IIsCurrent(uint32_t id) {
    return id && id == s_current.load(std::memory_order_acquire);
}

bool IFormatPlays(const SndWaveFormat& format) {
    return format.formatTag == SND_WAVE_FORMAT_PCM && format.bitsPerSample == SAMPLE_BITS &&
           format.channels >= 1 && format.channels <= MAX_CHANNELS &&
           format.blockAlign == format.channels * SAMPLE_BITS / 8 && format.samplesPerSecond >= MIN_RATE &&
           format.samplesPerSecond <= MAX_RATE &&
           format.avgBytesPerSecond == format.samplesPerSecond * format.blockAlign;
}

} // namespace

bool SndMusicServiceOpen() {
    s_state.store(STATE_NONE, std::memory_order_release);
    // Where the service's folder would be registered: only a test's
    // stand-in is ever found.
    if (!s_resolve) {
        ILetGo();
        return false;
    }
    s_state.store(STATE_UNUSABLE, std::memory_order_release);
    if (!IResolveAll() || !s_instance.initialize()) {
        LogPrintA(2, "Music service: its library is not usable");
        ILetGo();
        return false;
    }
    s_state.store(STATE_READY, std::memory_order_release);
    return true;
}

void SndMusicServiceClose() {
    // Closed, a service that could not be used is still installed.
    ILetGo();
}

uint32_t SndMusicServiceStart(const int32_t context[SND_MUSIC_CONTEXT_VALUES]) {
    if (!s_instance.start || !s_instance.start(context))
        return 0;
    s_state.store(STATE_PLAYING, std::memory_order_release);
    const uint32_t id = s_current.load(std::memory_order_acquire) + 1;
    s_current.store(id, std::memory_order_release);
    return id;
}

void SndMusicServiceStop(uint32_t id) {
    if (!IIsCurrent(id))
        return;
    ASSERTMSG(s_instance.stop, "s_instance.stop");
    s_instance.stop();
    s_current.store(0, std::memory_order_release);
    s_state.store(STATE_READY, std::memory_order_release);
}

uint32_t SndMusicServiceGetData(uint32_t id, void* buffer, uint32_t bytes) {
    if (!IIsCurrent(id))
        return 0;
    ASSERTMSG(s_instance.getData, "s_instance.getData");
    uint8_t* dest = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < bytes) {
        const uint32_t wanted = bytes - total;
        const uint32_t given = s_instance.getData(dest + total, wanted);
        if (!given)
            break;
        total += given < wanted ? given : wanted;
    }
    return total;
}

bool SndMusicServiceGetFormat(uint32_t id, SndWaveFormat* format) {
    if (!IIsCurrent(id))
        return false;
    ASSERTMSG(s_instance.getFormat, "s_instance.getFormat");
    SndWaveFormat given = {};
    if (!s_instance.getFormat(&given))
        return false;
    if (!IFormatPlays(given)) {
        LogPrintA(2, "Music service: its format (tag %u, %u channels, %u Hz, %u bits) cannot play",
                  given.formatTag, given.channels, given.samplesPerSecond, given.bitsPerSample);
        return false;
    }
    *format = given;
    return true;
}

int32_t SndMusicServiceGetVolume(uint32_t id) {
    if (!IIsCurrent(id))
        return 0;
    ASSERTMSG(s_instance.getVolume, "s_instance.getVolume");
    return s_instance.getVolume();
}

uint32_t SndGetMusicServiceState() {
    return s_state.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Seams

void ISndMusicServiceSetResolve(ISndMusicServiceResolveProc resolve) {
    s_resolve = resolve;
}
