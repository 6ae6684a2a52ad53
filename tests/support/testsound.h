// The sound layer as a test hears it.
//
// CTestSoundDevice is an output device that records every call of the
// device interface with its arguments, as one line of text each
// ("SetVolumeMb(v2, -193)"), and keeps voices that play until the test ends
// them. CTestSoundSource stands where the sound cache will: it receives the
// layer's requests, makes their sound objects and starts them at once (or
// when the test lets held requests go), and yields device voices of one
// format. CTestSoundKit puts both in place and starts the layer on the
// device; it shuts the layer down when it goes and puts back every setting
// of the layer.
//
// Voices are named by creation order: v1, v2, ... Numbers print as the
// layer passes them: integers in decimal, flags in hexadecimal, floats with
// up to four significant decimals. The device may be called from the decode
// thread while the test reads it: every call and query takes its lock.
#pragma once

#include "engine/sound/snd.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndsound.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// 16-bit PCM of the given rate and channels.
SndWaveFormat TestSoundFormat(uint32_t samplesPerSecond, uint16_t channels);

// The trim header that MP3 sound data may begin with: "AMP" and the counts
// of 16-bit values to drop from the start and the end, little-endian.
std::string TestSoundAmpHeader(uint32_t leading, uint32_t trailing);

// A sound script file: a chunk container of type 8 with the names (chunk 1,
// each ended by a zero) and the byte code (chunk 2); empty parts are left
// out, as the writer leaves out empty chunks.
std::string TestSoundScript(const std::vector<std::u16string>& names, const std::vector<uint8_t>& code);

// Profile text, its byte-order mark put before it, read as the category
// file is read, or as the room presets file is.
void TestSoundLoadCategories(const std::u16string& text);
void TestSoundLoadRoomPresets(const std::u16string& text);

class CTestSoundDevice : public ISoundDevice {
public:
    // The calls that a layer makes every frame, or to poll its voices: left
    // out of TakeCalls unless asked for.
    static constexpr uint64_t POLLING_SLOTS = (1ull << SND_SLOT_GET_LOST_FLAG) | (1ull << SND_SLOT_UPDATE) |
                                              (1ull << SND_SLOT_IS_PLAYING) |
                                              (1ull << SND_SLOT_GET_PLAY_POSITION);
    static constexpr uint64_t ALL_SLOTS = (1ull << SND_SLOTS) - 1;

    struct Call {
        uint32_t slot;
        std::string text;
    };

    // What the device reports.
    bool m_initializeResult = true;
    bool m_lost = false;
    uint32_t m_channels2d = 0;
    uint32_t m_channels3d = 0;
    uint32_t m_eaxLevel = 0;
    uint32_t m_speakerMode = SND_SPEAKERS_STEREO;

    // Every call since the last take, in order, limited to the slots of the
    // mask.
    std::vector<std::string> TakeCalls(uint64_t slotMask = ALL_SLOTS & ~POLLING_SLOTS);
    // Calls of one slot recorded so far, taken or not.
    size_t CountCalls(uint32_t slot) const;
    // The records the layer sent, oldest first: every room effect, and the
    // environments of one voice.
    std::vector<SndRoomPreset> RoomEffects() const;
    std::vector<SndEnvironment> Environments(uint32_t id) const;

    // Runs inside CreateSound (on the caller's thread, the device's lock
    // held), after the voice is made: a test's way to act in the middle of
    // a step of the decode thread.
    std::function<void(uint32_t id)> m_onCreateSound;
    // CreateSound fails (null) while set.
    bool m_failCreate = false;

    // Voices: a voice plays from PlaySound until EndVoice (or EndLoop, for
    // a voice that then plays no more).
    void EndVoice(uint32_t id);
    // The buffer's bytes as the layer wrote them (CreateSound's data, the
    // locked regions).
    std::vector<uint8_t> VoiceData(uint32_t id) const;
    // What GetPlayPosition answers for the voice (0 at first).
    void SetPlayPosition(uint32_t id, uint32_t position);
    uint32_t VoiceRefs(uint32_t id) const;
    bool IsVoicePlaying(uint32_t id) const;
    // Voices created and not released to their last reference.
    uint32_t LiveVoices() const;
    uint32_t VoicesCreated() const;
    // Misuse seen (a released voice used again, an unknown voice), each
    // also reported on the standard error.
    uint32_t Errors() const { return m_errors; }

    void AddRefSound(SndVoice* voice) override;
    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                          const void* data) override;
    void Shutdown() override;
    SndVoice* DuplicateSound(SndVoice* voice) override;
    bool GetLostFlag() override;
    uint32_t GetHardwareBuffersUsed() override;
    const char* GetDeviceName() override;
    uint32_t GetEaxLevel() override;
    uint32_t Get2dChannels() override;
    uint32_t Get3dChannels() override;
    bool GetPlayPosition(SndVoice* voice, uint32_t* position) override;
    uint32_t GetSpeakerMode() override;
    const char* GetVendorName() override;
    bool Initialize() override;
    bool LockSound(SndVoice* voice, uint32_t offset, uint32_t bytes, void** data1, uint32_t* bytes1,
                   void** data2, uint32_t* bytes2) override;
    void PlaySound(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice) override;
    bool IsPlaying(SndVoice* voice) override;
    void ReleaseSound(SndVoice* voice) override;
    void SetMaxEaxLevel(uint32_t level) override;
    void SetOption(uint32_t count) override;
    void SetStereoOptimize(bool on) override;
    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultRadius) override;
    void ClearLostFlag() override;
    void EndLoop(SndVoice* voice) override;
    void Update() override;
    void SetFrequency(SndVoice* voice, uint32_t samplesPerSecond) override;
    void UpdateListener(const Coord3f& position, const Coord3f& forward) override;
    void SetRoomEffect(const SndRoomPreset& preset) override;
    void SetPan(SndVoice* voice, float pan) override;
    void SetSoundPosition(SndVoice* voice, const Coord3f& position) override;
    void SetSoundEnvironment(SndVoice* voice, const SndEnvironment& environment) override;
    void SetVolumeMb(SndVoice* voice, int32_t mB) override;
    void UnlockSound(SndVoice* voice, void* data1, uint32_t bytes1, void* data2, uint32_t bytes2) override;

private:
    struct Voice {
        uint32_t id;
        uint32_t refs;
        bool playing;
        std::vector<uint8_t> buffer;
        uint32_t playPosition;
    };

    void Record(uint32_t slot, const std::string& text);
    Voice* Find(SndVoice* voice);
    std::string Name(SndVoice* voice);

    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<Voice>> m_voices;
    std::vector<Call> m_calls;
    std::vector<SndRoomPreset> m_roomEffects;
    std::vector<std::pair<uint32_t, SndEnvironment>> m_environments;
    size_t m_taken = 0;
    uint32_t m_errors = 0;
};

class CTestSoundSource : public ISndDataSource {
public:
    struct Request {
        std::string fileName; // UTF-8
        uint32_t flags;
        SoundInfo info; // as the layer passed it
    };

    explicit CTestSoundSource(const SndWaveFormat& format = TestSoundFormat(44100, 2),
                              uint32_t bytes = 176400);
    ~CTestSoundSource();

    // Receives the layer's requests from now on, and stops at destruction.
    void Install();
    // Requests of script files (names ending in ".snd") go to the sound
    // cache, which runs them, while the sounds they play come here.
    void SetScriptsToCache(bool on) { m_scriptsToCache = on; }
    // Held requests wait, as for data still loading, until Release.
    void SetHold(bool hold) { m_hold = hold; }
    // Starts the held sounds; the count that started.
    uint32_t Release();
    const std::vector<Request>& Requests() const { return m_requests; }
    void ClearRequests() { m_requests.clear(); }
    // Sound objects alive on this source.
    size_t Sounds() const { return m_sounds.size(); }

    void SetFormat(const SndWaveFormat& format, uint32_t bytes) {
        m_format = format;
        m_bytes = bytes;
    }
    void SetAmplitude(float amplitude) { m_amplitude = amplitude; }
    // The file name the source gives for its data (none at first).
    void SetName(const std::u16string& name) { m_name = name; }
    // The bytes its voices are made with (of the format's size); silent
    // voices without.
    void SetData(const std::vector<uint8_t>& data) {
        m_data = data;
        m_bytes = (uint32_t)data.size();
    }

    const SndWaveFormat& GetFormat() override { return m_format; }
    bool IsStreaming() override { return false; }
    SndVoice* CreateVoice(uint32_t flags) override;
    void RemoveSound(CSoundImp* sound) override;
    float GetAmplitude() override { return m_amplitude; }
    const char16_t* GetName() override { return m_name.empty() ? nullptr : m_name.c_str(); }
    void AdvanceFilter(uint32_t) override {}

private:
    std::vector<uint8_t> m_data;
    static void Receive(void* param, const char16_t fileName[], CSoundHandle* handle, const SoundInfo& info);
    void StartOrDestroy(CSoundImp* sound);

    SndWaveFormat m_format;
    uint32_t m_bytes;
    float m_amplitude = 0.0f;
    std::u16string m_name;
    bool m_hold = false;
    bool m_installed = false;
    bool m_scriptsToCache = false;
    std::vector<Request> m_requests;
    std::set<CSoundImp*> m_sounds;
    std::vector<CSoundImp*> m_held;
};

// The layer started on a recording device with a test source: device type
// automatic, which finds the recording device as its output.
class CTestSoundKit {
public:
    CTestSoundKit();
    ~CTestSoundKit();
    CTestSoundKit(const CTestSoundKit&) = delete;
    CTestSoundKit& operator=(const CTestSoundKit&) = delete;

    // SndInitialize on the recording device.
    void Start();

    CTestSoundDevice m_device;
    CTestSoundSource m_source;
};

// A stand-in for the outside music service, in process. It answers the
// service's entry points by name (all but the one it is told to lack) and
// delivers a known byte pattern as its PCM, counting from the start of each
// stream. Made, the sound layer's adapter finds it at its next open (the
// layer's start); it goes away with the object. One at a time; its data are
// pulled on the decode thread, so every field it reads there is guarded.
class CTestMusicService {
public:
    CTestMusicService();
    ~CTestMusicService();
    CTestMusicService(const CTestMusicService&) = delete;
    CTestMusicService& operator=(const CTestMusicService&) = delete;

    // The byte at offset of every stream.
    static uint8_t Byte(uint64_t offset) { return (uint8_t)(offset * 7 + (offset >> 8)); }

    // What it answers (set before the calls that read them).
    std::string m_lacking; // an entry point it does not have
    int32_t m_initializeResult = 1;
    int32_t m_startResult = 1;
    int32_t m_formatResult = 1;
    SndWaveFormat m_format = TestSoundFormat(22050, 2);
    int32_t m_volume = 0;
    // Added to what each data call claims to have written, as a faulty
    // service might.
    uint32_t m_claimExtra = 0;
    // At most this many bytes a data call (0: all that is asked), and the
    // bytes a stream has before it answers 0.
    void SetData(uint32_t pieceBytes, uint64_t streamBytes);

    // What it saw.
    uint32_t Calls(const std::string& name) const;
    std::vector<int32_t> LastContext() const;
    uint64_t Delivered() const;

private:
    static void (*Resolve(const char name[]))();
    static int32_t Initialize();
    static void Destroy();
    static void SetLogging(int32_t on);
    static int32_t Start(const int32_t context[6]);
    static void Stop();
    static int32_t GetFormat(SndWaveFormat* format);
    static uint32_t GetData(void* dest, uint32_t bytes);
    static int32_t GetVolume();
    void Count(const std::string& name);

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<int32_t> m_context;
    uint32_t m_pieceBytes = 0;
    uint64_t m_streamBytes = UINT64_MAX;
    uint64_t m_delivered = 0;
};

// The layer as the music's tests run it: on the test's clock (installed at
// 1,000 ms), the decode thread's passes run by the test, every setting of
// earlier tests put back, and a stand-in for the music service made when
// first asked for (before the layer starts, whose open finds it). Stop
// shuts the layer down and takes the stand-in away, so that the test can
// check what the device was left with; going, the kit also takes its clock
// away.
class CTestMusicKit : public CTestSoundKit {
public:
    CTestMusicKit();
    ~CTestMusicKit();

    CTestMusicService& Service();
    // A new stand-in in place of the old one, made at once.
    CTestMusicService& NewService();
    void Stop();

private:
    std::unique_ptr<CTestMusicService> m_service;
};
