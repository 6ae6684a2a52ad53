#include "tests/support/testsound.h"

#include "engine/sound/sndseam.h"

#include "engine/sound/sndcache.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndlayer.h"

#include "base/rtl/core/handle.h"
#include "base/services/profile.h"

#include "tests/support/testclock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Four significant digits keep the logged texts short and free of rounding noise: 0.1f gives
// "0.1", and 12345.6 gives "1.235e+04".
std::string IFormatFloat(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%.4g", (double)value);
    return text;
}

std::string IFormatPoint(const Coord3f& point) {
    return IFormatFloat(point.x) + " " + IFormatFloat(point.y) + " " + IFormatFloat(point.z);
}

std::string IFormatHex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

// Works on single UTF-16 units: one of 0x80 or more becomes '?', so a character stored as a
// surrogate pair gives two of them.
std::string INarrow(const char16_t text[]) {
    std::string narrow;
    for (; *text; ++text)
        narrow += *text < 0x80 ? (char)*text : '?';
    return narrow;
}

} // namespace

// The result is 11 bytes: three letters, then both values with their lowest byte first. A leading
// value of 0x102 is stored as 02 01 00 00.
std::string TestSoundAmpHeader(uint32_t leading, uint32_t trailing) {
    std::string header = "AMP";
    for (const uint32_t value : {leading, trailing}) {
        for (int shift = 0; shift < 32; shift += 8)
            header += (char)(uint8_t)(value >> shift);
    }
    return header;
}

namespace {

// The byte order mark in front marks the text as UTF-16, and the length passed on counts 16-bit
// units, not bytes. The profile handle is closed as soon as load returns.
void ILoadProfile(const std::u16string& text, void (*load)(HProfile profile)) {
    const std::u16string marked = u"\xFEFF" + text;
    const HProfile profile = ProfileCreate();
    ProfileLoadText(profile, marked.data(), (uint32_t)marked.size());
    load(profile);
    HandleClose((HHandle)profile);
}

} // namespace

void TestSoundLoadCategories(const std::u16string& text) {
    ILoadProfile(text, &SndCategoriesLoadProfile);
}

void TestSoundLoadRoomPresets(const std::u16string& text) {
    ILoadProfile(text, &SndEnvLoadProfile);
}

// Always 16-bit PCM. The byte rate is derived from blockAlign, so that is set first: 44100 Hz with
// 2 channels gives a blockAlign of 4 and 176400 bytes per second.
SndWaveFormat TestSoundFormat(uint32_t samplesPerSecond, uint16_t channels) {
    SndWaveFormat format = {};
    format.formatTag = SND_WAVE_FORMAT_PCM;
    format.channels = channels;
    format.samplesPerSecond = samplesPerSecond;
    format.bitsPerSample = 16;
    format.blockAlign = (uint16_t)(channels * 2);
    format.avgBytesPerSecond = samplesPerSecond * format.blockAlign;
    return format;
}

// ---------------------------------------------------------------------------
// The recording device

void CTestSoundDevice::Record(uint32_t slot, const std::string& text) {
    // The device methods already hold this lock when they call Record, Find and Name, so the mutex
    // has to be a recursive one.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_calls.push_back({slot, text});
}

// Compares addresses only and never reads through the pointer it is given, so any pointer can be
// looked up. A released voice is still found and returned, but counted in m_errors; an unknown one
// is counted too and gives null. Both write a line to stderr.
CTestSoundDevice::Voice* CTestSoundDevice::Find(SndVoice* voice) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const std::unique_ptr<Voice>& candidate : m_voices) {
        if (reinterpret_cast<SndVoice*>(candidate.get()) == voice) {
            if (!candidate->refs) {
                ++m_errors;
                fprintf(stderr, "the sound layer used released voice v%u\n", candidate->id);
            }
            return candidate.get();
        }
    }
    ++m_errors;
    fprintf(stderr, "the sound layer passed a voice the device never made\n");
    return nullptr;
}

// Looks the voice up through Find, so naming a bad voice counts as an error by itself. A method
// that names a voice and then finds it again adds two to m_errors for one bad call.
std::string CTestSoundDevice::Name(SndVoice* voice) {
    const Voice* const found = Find(voice);
    return found ? "v" + std::to_string(found->id) : "v?";
}

std::vector<SndRoomPreset> CTestSoundDevice::RoomEffects() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_roomEffects;
}

// Gives the environments sent to one voice, in the order they came.
std::vector<SndEnvironment> CTestSoundDevice::Environments(uint32_t id) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::vector<SndEnvironment> sent;
    for (const auto& [voice, environment] : m_environments) {
        if (voice == id)
            sent.push_back(environment);
    }
    return sent;
}

// m_taken marks how far the log has been read. Calls whose slot is not in the mask are passed over
// for good: with mask 1 << 3, a waiting call of slot 5 is skipped and the next TakeCalls does not
// return it. Slots have to be below 64 for the shift.
std::vector<std::string> CTestSoundDevice::TakeCalls(uint64_t slotMask) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::vector<std::string> texts;
    for (; m_taken < m_calls.size(); ++m_taken) {
        if (slotMask & (1ull << m_calls[m_taken].slot))
            texts.push_back(m_calls[m_taken].text);
    }
    return texts;
}

// Counts over the whole log, including calls that TakeCalls has already returned or skipped.
size_t CTestSoundDevice::CountCalls(uint32_t slot) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    size_t count = 0;
    for (const Call& call : m_calls)
        count += call.slot == slot;
    return count;
}

// Lets a test declare that a voice has played to its end. Voice ids start at 1 and are the index
// in m_voices plus one; an id outside that range is ignored. Nothing is logged, as this is not a
// call of the layer.
void CTestSoundDevice::EndVoice(uint32_t id) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (id >= 1 && id <= m_voices.size())
        m_voices[id - 1]->playing = false;
}

std::vector<uint8_t> CTestSoundDevice::VoiceData(uint32_t id) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return id >= 1 && id <= m_voices.size() ? m_voices[id - 1]->buffer : std::vector<uint8_t>();
}

void CTestSoundDevice::SetPlayPosition(uint32_t id, uint32_t position) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (id >= 1 && id <= m_voices.size())
        m_voices[id - 1]->playPosition = position;
}

// Gives 0 for a voice that was released as well as for an id that was never handed out.
uint32_t CTestSoundDevice::VoiceRefs(uint32_t id) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return id >= 1 && id <= m_voices.size() ? m_voices[id - 1]->refs : 0;
}

// The reference check is needed because ReleaseSound leaves the playing flag as it was. Unlike
// IsPlaying, this adds nothing to the log.
bool CTestSoundDevice::IsVoicePlaying(uint32_t id) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return id >= 1 && id <= m_voices.size() && m_voices[id - 1]->refs && m_voices[id - 1]->playing;
}

// Released voices stay in m_voices, so this counts them too; LiveVoices leaves them out.
uint32_t CTestSoundDevice::VoicesCreated() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return (uint32_t)m_voices.size();
}

uint32_t CTestSoundDevice::LiveVoices() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    uint32_t count = 0;
    for (const std::unique_ptr<Voice>& voice : m_voices)
        count += voice->refs != 0;
    return count;
}

void CTestSoundDevice::AddRefSound(SndVoice* voice) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_ADD_REF_SOUND, "AddRefSound(" + Name(voice) + ")");
    if (Voice* const found = Find(voice))
        ++found->refs;
}

SndVoice* CTestSoundDevice::CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                                        const void* data) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // A refused creation is logged but uses up no voice number.
    if (m_failCreate) {
        Record(SND_SLOT_CREATE_SOUND,
               "CreateSound(" + IFormatHex(flags) + ", " + std::to_string(bytes) + ") failed");
        return nullptr;
    }
    // The number is taken from the size before the insertion, so the first voice is v1. It starts
    // stopped, with one reference that belongs to the caller.
    m_voices.push_back(std::make_unique<Voice>(Voice{(uint32_t)m_voices.size() + 1, 1, false, {}, 0}));
    Voice* const voice = m_voices.back().get();
    // resize fills with zeros, so a voice created without data holds zero bytes until something is
    // written through LockSound.
    voice->buffer.resize(bytes);
    if (data && bytes)
        memcpy(voice->buffer.data(), data, bytes);
    Record(SND_SLOT_CREATE_SOUND, "CreateSound(" + IFormatHex(flags) + ", " +
                                      std::to_string(format.samplesPerSecond) + " Hz " +
                                      std::to_string(format.channels) + " ch, " + std::to_string(bytes) +
                                      (data ? ", data" : "") + ") v" + std::to_string(voice->id));
    // Runs after the call is logged and with the lock still held. The hook can call back into the
    // device on this thread, for example to end the voice just made.
    if (m_onCreateSound)
        m_onCreateSound(voice->id);
    // The layer gets the voice's address as an opaque pointer, and Find compares it after the same
    // cast. The unique_ptr keeps that address stable while m_voices grows.
    return reinterpret_cast<SndVoice*>(voice);
}

void CTestSoundDevice::Shutdown() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SHUTDOWN, "Shutdown()");
}

// Makes no second voice: the same one comes back with one more reference. Both holders therefore
// share its number, buffer, playing flag and play position, and each has to release it.
SndVoice* CTestSoundDevice::DuplicateSound(SndVoice* voice) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_DUPLICATE_SOUND, "DuplicateSound(" + Name(voice) + ")");
    if (Voice* const found = Find(voice))
        ++found->refs;
    return voice;
}

bool CTestSoundDevice::GetLostFlag() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_LOST_FLAG, "GetLostFlag()");
    return m_lost;
}

uint32_t CTestSoundDevice::GetHardwareBuffersUsed() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_HARDWARE_BUFFERS_USED, "GetHardwareBuffersUsed()");
    return 0;
}

const char* CTestSoundDevice::GetDeviceName() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_DEVICE_NAME, "GetDeviceName()");
    return "Recording Device";
}

uint32_t CTestSoundDevice::GetEaxLevel() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_EAX_LEVEL, "GetEaxLevel()");
    return m_eaxLevel;
}

uint32_t CTestSoundDevice::Get2dChannels() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_2D_CHANNELS, "Get2dChannels()");
    return m_channels2d;
}

uint32_t CTestSoundDevice::Get3dChannels() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_3D_CHANNELS, "Get3dChannels()");
    return m_channels3d;
}

// The position is written in either case, as 0 when the voice is unknown.
bool CTestSoundDevice::GetPlayPosition(SndVoice* voice, uint32_t* position) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_PLAY_POSITION, "GetPlayPosition(" + Name(voice) + ")");
    const Voice* const found = Find(voice);
    *position = found ? found->playPosition : 0;
    return found != nullptr;
}

uint32_t CTestSoundDevice::GetSpeakerMode() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_SPEAKER_MODE, "GetSpeakerMode()");
    return m_speakerMode;
}

const char* CTestSoundDevice::GetVendorName() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_GET_VENDOR_NAME, "GetVendorName()");
    return "Test Vendor";
}

bool CTestSoundDevice::Initialize() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_INITIALIZE, "Initialize()");
    return m_initializeResult;
}

// Gives out pointers straight into the voice's buffer, in up to two spans. With a buffer of 100
// bytes, offset 80 and 50 bytes asked, the first span is 20 bytes at 80 and the second 30 bytes at
// 0. All four outputs are cleared first, so a failed lock leaves null pointers and zero sizes.
bool CTestSoundDevice::LockSound(SndVoice* voice, uint32_t offset, uint32_t bytes, void** data1,
                                 uint32_t* bytes1, void** data2, uint32_t* bytes2) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_LOCK_SOUND,
           "LockSound(" + Name(voice) + ", " + std::to_string(offset) + ", " + std::to_string(bytes) + ")");
    *data1 = nullptr;
    *bytes1 = 0;
    *data2 = nullptr;
    *bytes2 = 0;
    Voice* const found = Find(voice);
    // An offset equal to the buffer's size passes: the first span is then empty and the whole
    // request wraps to the start.
    if (!found || offset > found->buffer.size())
        return false;
    // The check above keeps this subtraction from going below zero. The second span is held to
    // offset bytes, so the two never overlap: asking for 150 bytes at 80 of 100 gives 20 and 80.
    const uint32_t first = std::min<uint32_t>(bytes, (uint32_t)found->buffer.size() - offset);
    *data1 = found->buffer.data() + offset;
    *bytes1 = first;
    // The rest wraps to the buffer's start, as a ring buffer's lock does.
    if (bytes > first) {
        *data2 = found->buffer.data();
        *bytes2 = std::min<uint32_t>(bytes - first, offset);
    }
    return true;
}

void CTestSoundDevice::PlaySound(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The position is part of the text only for a 3D sound, so expected texts for other sounds
    // leave it out.
    Record(SND_SLOT_PLAY_SOUND,
           "PlaySound(" + Name(voice) + ", " + IFormatHex(info.flags) + ", " + std::to_string(info.volume) +
               " mB, " + std::to_string(format.channels) + " ch" +
               (info.flags & SND_FLAG_3D ? ", at " + IFormatPoint(info.position) : "") + ")");
    if (Voice* const found = Find(voice))
        found->playing = true;
}

bool CTestSoundDevice::IsPlaying(SndVoice* voice) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_IS_PLAYING, "IsPlaying(" + Name(voice) + ")");
    const Voice* const found = Find(voice);
    return found && found->playing;
}

void CTestSoundDevice::ReleaseSound(SndVoice* voice) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_RELEASE_SOUND, "ReleaseSound(" + Name(voice) + ")");
    Voice* const found = Find(voice);
    // The count stops at 0. The Voice itself is kept, which is how Find can recognise and report a
    // later use.
    if (found && found->refs)
        --found->refs;
}

// Only logged: the level that GetEaxLevel reports does not change.
void CTestSoundDevice::SetMaxEaxLevel(uint32_t level) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_MAX_EAX_LEVEL, "SetMaxEaxLevel(" + std::to_string(level) + ")");
}

void CTestSoundDevice::SetOption(uint32_t count) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_OPTION, "SetOption(" + std::to_string(count) + ")");
}

void CTestSoundDevice::SetStereoOptimize(bool on) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_STEREO_OPTIMIZE, std::string("SetStereoOptimize(") + (on ? "on" : "off") + ")");
}

void CTestSoundDevice::Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultRadius) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_3D_SETTINGS, "Set3dSettings(" + IFormatFloat(rolloff) + ", " +
                                         IFormatFloat(minFactor) + ", " + IFormatFloat(maxFactor) + ", " +
                                         IFormatFloat(defaultRadius) + ")");
}

void CTestSoundDevice::ClearLostFlag() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_CLEAR_LOST_FLAG, "ClearLostFlag()");
    m_lost = false;
}

// Only logged. The voice goes on counting as playing until a test calls EndVoice.
void CTestSoundDevice::EndLoop(SndVoice* voice) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_END_LOOP, "EndLoop(" + Name(voice) + ")");
}

void CTestSoundDevice::Update() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_UPDATE, "Update()");
}

void CTestSoundDevice::SetFrequency(SndVoice* voice, uint32_t samplesPerSecond) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_FREQUENCY,
           "SetFrequency(" + Name(voice) + ", " + std::to_string(samplesPerSecond) + ")");
}

void CTestSoundDevice::UpdateListener(const Coord3f& position, const Coord3f& forward) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_UPDATE_LISTENER,
           "UpdateListener(" + IFormatPoint(position) + ", " + IFormatPoint(forward) + ")");
}

// The log text carries no values; the preset itself is kept for RoomEffects.
void CTestSoundDevice::SetRoomEffect(const SndRoomPreset& preset) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_roomEffects.push_back(preset);
    Record(SND_SLOT_SET_ROOM_EFFECT, "SetRoomEffect()");
}

void CTestSoundDevice::SetPan(SndVoice* voice, float pan) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_PAN, "SetPan(" + Name(voice) + ", " + IFormatFloat(pan) + ")");
}

void CTestSoundDevice::SetSoundPosition(SndVoice* voice, const Coord3f& position) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_SOUND_POSITION,
           "SetSoundPosition(" + Name(voice) + ", " + IFormatPoint(position) + ")");
}

void CTestSoundDevice::SetSoundEnvironment(SndVoice* voice, const SndEnvironment& environment) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Stored under the voice's number, which Environments filters by. For an unknown voice nothing
    // is stored, and only the text with "v?" remains.
    if (const Voice* const found = Find(voice))
        m_environments.push_back({found->id, environment});
    Record(SND_SLOT_SET_SOUND_ENVIRONMENT, "SetSoundEnvironment(" + Name(voice) + ")");
}

void CTestSoundDevice::SetVolumeMb(SndVoice* voice, int32_t mB) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_SET_VOLUME_MB, "SetVolumeMb(" + Name(voice) + ", " + std::to_string(mB) + ")");
}

// There is nothing to copy back, since the caller wrote into the voice's own buffer through the
// pointers from LockSound.
void CTestSoundDevice::UnlockSound(SndVoice* voice, void*, uint32_t bytes1, void*, uint32_t bytes2) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Record(SND_SLOT_UNLOCK_SOUND, "UnlockSound(" + Name(voice) + ", " + std::to_string(bytes1) + ", " +
                                      std::to_string(bytes2) + ")");
}

// ---------------------------------------------------------------------------
// The data source

CTestSoundSource::CTestSoundSource(const SndWaveFormat& format, uint32_t bytes)
    : m_format(format), m_bytes(bytes) {}

CTestSoundSource::~CTestSoundSource() {
    // Only a source that was installed clears the request procedure, so one that never was leaves
    // another's in place.
    if (m_installed)
        ISndSetRequestProc(nullptr, nullptr);
    // The layer would call into a source that is gone.
    if (!m_sounds.empty()) {
        fprintf(stderr, "sound objects outlive their test source: shut the layer down first\n");
        abort();
    }
}

// The layer hands the second argument back to Receive as param, which is how a static function
// finds its source.
void CTestSoundSource::Install() {
    ISndSetRequestProc(&CTestSoundSource::Receive, this);
    m_installed = true;
}

void CTestSoundSource::Receive(void* param, const char16_t fileName[], CSoundHandle* handle,
                               const SoundInfo& info) {
    CTestSoundSource* const source = static_cast<CTestSoundSource*>(param);
    if (source->m_scriptsToCache) {
        const std::string name = INarrow(fileName);
        // The length check keeps size() - 4 from wrapping on short names. Only a lower-case ".snd"
        // ending matches, and such a request goes to the cache without an entry in m_requests.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".snd") == 0) {
            SndCacheRequest(fileName, handle, info);
            return;
        }
    }
    source->m_requests.push_back({INarrow(fileName), info.flags, info});
    CSoundImp* const sound = SndSoundCreate(source, handle, info, info.flags);
    // Entered before the sound is started, so that a RemoveSound during a start or a destruction
    // finds it. With m_hold set, the sound waits in m_held until Release.
    source->m_sounds.insert(sound);
    if (source->m_hold)
        source->m_held.push_back(sound);
    else
        source->StartOrDestroy(sound);
}

void CTestSoundSource::StartOrDestroy(CSoundImp* sound) {
    if (!sound->Start())
        SndSoundDestroy(sound);
}

// Starts the held sounds in the order they were requested and returns how many started. Those that
// refuse are destroyed: of three held sounds with one refusing, the result is 2.
uint32_t CTestSoundSource::Release() {
    std::vector<CSoundImp*> held;
    // The list is moved out first, because RemoveSound erases from m_held and would otherwise
    // disturb the loop.
    held.swap(m_held);
    uint32_t started = 0;
    for (CSoundImp* const sound : held) {
        // Starting or destroying one sound can remove another that is still in the local list. Its
        // pointer is only looked up here, not read through.
        if (!m_sounds.count(sound))
            continue; // gone while it waited
        if (sound->Start())
            ++started;
        else
            SndSoundDestroy(sound);
    }
    return started;
}

SndVoice* CTestSoundSource::CreateVoice(uint32_t flags) {
    // Every voice gets the same format and size. Data that is not empty has to hold at least
    // m_bytes bytes, because the recording device copies that many.
    return SndGetDevice()->CreateSound(flags, m_format, m_bytes, m_data.empty() ? nullptr : m_data.data());
}

// Takes the sound out of both lists, so that a later Release does not start one that is gone.
void CTestSoundSource::RemoveSound(CSoundImp* sound) {
    m_sounds.erase(sound);
    std::erase(m_held, sound);
}

// ---------------------------------------------------------------------------
// The kit

CTestSoundKit::CTestSoundKit() {
    // Device and source are both in place before Start initializes the layer.
    ISndSetOutputDevice(&m_device);
    m_source.Install();
}

CTestSoundKit::~CTestSoundKit() {
    // The layer is reset while the device is still set, so that any voices it gives back reach a
    // living object. Only then is the device taken away, ahead of the member's own destruction.
    ISndResetForTest();
    ISndSetOutputDevice(nullptr);
}

void CTestSoundKit::Start() {
    SndSetDeviceType(SND_DEVICE_AUTOMATIC);
    SndInitialize(1);
}

// ---------------------------------------------------------------------------
// The music service's stand-in

namespace {

// The service's functions take no instance parameter, so they find their object here. There can be
// only one at a time: a second one would replace the first.
CTestMusicService* s_musicService = nullptr;

} // namespace

CTestMusicService::CTestMusicService() {
    // Set before the resolver is registered, and cleared after it is taken out, so a resolved
    // function finds an instance.
    s_musicService = this;
    ISndMusicServiceSetResolve(Resolve);
}

CTestMusicService::~CTestMusicService() {
    ISndMusicServiceSetResolve(nullptr);
    s_musicService = nullptr;
}

// A pieceBytes of 0 puts no limit on a single piece. Both values change under one lock, so GetData
// never sees one new and one old.
void CTestMusicService::SetData(uint32_t pieceBytes, uint64_t streamBytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_pieceBytes = pieceBytes;
    m_streamBytes = streamBytes;
}

uint32_t CTestMusicService::Calls(const std::string& name) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return (uint32_t)std::count(m_calls.begin(), m_calls.end(), name);
}

std::vector<int32_t> CTestMusicService::LastContext() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_context;
}

uint64_t CTestMusicService::Delivered() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_delivered;
}

void CTestMusicService::Count(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(name);
}

// Gives each function as a plain void (*)(), which the caller has to cast back to its real type
// before the call. Unknown names give null.
void (*CTestMusicService::Resolve(const char name[]))() {
    // The name in m_lacking is refused as well, which lets a test play a service without that
    // function.
    if (!s_musicService || s_musicService->m_lacking == name)
        return nullptr;
    const std::string wanted = name;
    if (wanted == "ArtistryInitialize")
        return reinterpret_cast<void (*)()>(&Initialize);
    if (wanted == "ArtistryDestroy")
        return reinterpret_cast<void (*)()>(&Destroy);
    if (wanted == "ArtistrySetLogging")
        return reinterpret_cast<void (*)()>(&SetLogging);
    if (wanted == "ArtistryStart")
        return reinterpret_cast<void (*)()>(&Start);
    if (wanted == "ArtistryStop")
        return reinterpret_cast<void (*)()>(&Stop);
    if (wanted == "ArtistryGetFormat")
        return reinterpret_cast<void (*)()>(&GetFormat);
    if (wanted == "ArtistryGetData")
        return reinterpret_cast<void (*)()>(&GetData);
    if (wanted == "ArtistryGetVolume")
        return reinterpret_cast<void (*)()>(&GetVolume);
    return nullptr;
}

int32_t CTestMusicService::Initialize() {
    s_musicService->Count("ArtistryInitialize");
    return s_musicService->m_initializeResult;
}

void CTestMusicService::Destroy() {
    s_musicService->Count("ArtistryDestroy");
}

void CTestMusicService::SetLogging(int32_t) {
    s_musicService->Count("ArtistrySetLogging");
}

int32_t CTestMusicService::Start(const int32_t context[6]) {
    CTestMusicService* const service = s_musicService;
    // Count takes the lock and lets it go before it is taken again below. This mutex is not
    // recursive, so calling Count with it held would deadlock.
    service->Count("ArtistryStart");
    std::lock_guard<std::mutex> hold(service->m_lock);
    // The context is kept even when the start is set to fail, so LastContext shows the latest
    // attempt.
    service->m_context.assign(context, context + 6);
    // Only a successful start begins the stream anew; a failed one leaves the position where it
    // was.
    if (service->m_startResult)
        service->m_delivered = 0;
    return service->m_startResult;
}

void CTestMusicService::Stop() {
    s_musicService->Count("ArtistryStop");
}

int32_t CTestMusicService::GetFormat(SndWaveFormat* format) {
    s_musicService->Count("ArtistryGetFormat");
    // The format is written only with a result other than 0, so after a failure the caller's
    // struct is untouched.
    if (s_musicService->m_formatResult)
        *format = s_musicService->m_format;
    return s_musicService->m_formatResult;
}

// Delivers the next piece of the stream, limited by the request, the piece size and what is left.
// With pieces of 1000 and a stream of 2500 bytes, requests of 4096 give 1000, 1000, 500 and then
// 0.
uint32_t CTestMusicService::GetData(void* dest, uint32_t bytes) {
    CTestMusicService* const service = s_musicService;
    std::lock_guard<std::mutex> hold(service->m_lock);
    // Logged directly and not through Count, which would take the lock that is already held here.
    service->m_calls.push_back("ArtistryGetData");
    uint64_t n = service->m_pieceBytes ? std::min<uint64_t>(bytes, service->m_pieceBytes) : bytes;
    n = std::min<uint64_t>(n, service->m_streamBytes - service->m_delivered);
    uint8_t* const at = static_cast<uint8_t*>(dest);
    // Byte gets the position in the whole stream, not in this piece, so the content does not
    // depend on how the pieces are cut.
    for (uint64_t i = 0; i < n; ++i)
        at[i] = Byte(service->m_delivered + i);
    service->m_delivered += n;
    // m_claimExtra makes the service claim more bytes than it wrote. The end of the stream still
    // reports 0.
    return n ? (uint32_t)n + service->m_claimExtra : 0;
}

int32_t CTestMusicService::GetVolume() {
    s_musicService->Count("ArtistryGetVolume");
    return s_musicService->m_volume;
}

namespace {

void IAppendLe32(std::string* bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes->push_back((char)(value >> shift));
}

// Writes an 8-byte header, id and then size, followed by the data. Empty data leaves out the whole
// chunk, header included.
void IAppendChunk(std::string* bytes, uint32_t id, const std::string& data) {
    if (data.empty())
        return;
    IAppendLe32(bytes, id);
    IAppendLe32(bytes, (uint32_t)data.size());
    *bytes += data;
}

} // namespace

// Builds a script file in memory: a 5-byte head, the names as chunk 1 and the code as chunk 2. One
// name "ab" and 3 bytes of code give 5 + (8 + 6) + (8 + 3) = 30 bytes.
std::string TestSoundScript(const std::vector<std::u16string>& names, const std::vector<uint8_t>& code) {
    std::string text;
    for (const std::u16string& name : names) {
        // The added zero unit ends each name inside the chunk. Each unit is stored with its low
        // byte first, so "ab" becomes 61 00 62 00 00 00.
        for (const char16_t c : name + u'\0') {
            text.push_back((char)(c & 0xFF));
            text.push_back((char)(c >> 8));
        }
    }
    std::string bytes("ffbq\x08", 5);
    IAppendChunk(&bytes, 1, text);
    IAppendChunk(&bytes, 2, std::string(code.begin(), code.end()));
    return bytes;
}

// ---------------------------------------------------------------------------
// The music's kit

CTestMusicKit::CTestMusicKit() {
    // The clock is set to its start value before it is installed, and installed before the layer
    // is reset.
    TestClock().Reset(1000, 0);
    TestClock().Install();
    ISndResetForTest();
    ISndDecodeSetThreadless(true);
}

CTestMusicKit::~CTestMusicKit() {
    // The layer shuts down while the test clock is still installed.
    Stop();
    TestClock().Remove();
}

// Made on first use, so a test that does not call this runs with no music service registered by
// the kit.
CTestMusicService& CTestMusicKit::Service() {
    if (!m_service)
        m_service = std::make_unique<CTestMusicService>();
    return *m_service;
}

CTestMusicService& CTestMusicKit::NewService() {
    // The old service has to go first. Its destructor clears the resolver and s_musicService, and
    // run after the new constructor it would unhook the new service.
    m_service.reset();
    return Service();
}

void CTestMusicKit::Stop() {
    // The layer shuts down before the service goes, since the resolved functions use
    // s_musicService without a null check.
    SndShutdown();
    m_service.reset();
}
