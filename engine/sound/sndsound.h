// Sound objects: one playing or waiting instance of a sound, and the
// scheduling that decides which of them get a device voice.
//
// A sound object (CSoundImp) holds a copy of the request, the data source
// that supplies its data (the cache entry), its device voice and its
// category. Every live object sits in one priority heap whose top is always
// a sound of the lowest class; at most 256 objects live, and a new sound
// past that replaces the top only when it is of a higher class (classes:
// looping 6, dialog 5, music 4, interface 3, raised priority 2, effects 1,
// else 0). Each category caps the sounds it plays. Looping 3D sounds are
// re-evaluated whenever the listener is: those out of range, or beyond
// their category's cap, lose their voice (culled) and keep their object,
// and the nearest get it back. Started one-shots are retired once they end.
// Sounds with envelopes change volume, pitch and pan over the layer's time.
//
// The objects run on the worker of the interactive context only.
#pragma once

#include "engine/sound/snd.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndscript.h"

#include "base/rtl/core/list.h"
#include "base/rtl/core/prique.h"

#include <cstdint>

class CSoundImp;
class CSndCategory;

// The live objects at most: a new sound past it must push out a lower class.
constexpr uint32_t SND_MAX_SOUNDS = 256;

// What supplies a sound object's data: a cache entry.
class ISndDataSource {
public:
    virtual const SndWaveFormat& GetFormat() = 0;
    // Streamed data keeps its voice through a cull: the decode thread
    // fills it.
    virtual bool IsStreaming() = 0;
    // A device voice over the data for a sound with these flags; null when
    // none can be made.
    virtual SndVoice* CreateVoice(uint32_t flags) = 0;
    // The sound is going: the source forgets it.
    virtual void RemoveSound(CSoundImp* sound) = 0;
    // The amplitude follower's level, 0 without one.
    virtual float GetAmplitude() = 0;
    // The file the data come from, for log lines; null when it has none.
    virtual const char16_t* GetName() { return nullptr; }
    virtual void AdvanceFilter(uint32_t elapsedMs) = 0;
    // Streamed data: each playing sound has a stream task of its own. Null
    // when none can be made.
    virtual HDecodeTask CreateDecodeTask(uint32_t flags) {
        (void)flags;
        return nullptr;
    }
    // Whether the stream task has its result (*voice, null when it failed;
    // the handle stays open for a running stream); its ring's bytes count
    // in the cache while the sound lives, until EndStream.
    virtual bool PollStream(HDecodeTask* task, SndVoice** voice, uint32_t* bytes) {
        (void)task;
        *voice = nullptr;
        *bytes = 0;
        return true;
    }
    virtual void EndStream(uint32_t bytes) { (void)bytes; }

protected:
    ~ISndDataSource() = default;
};

// What an HSound holds. The last reference going clears the sound's link;
// a looping sound then goes with it, anything else plays to its end.
class CSoundHandle : public CRefObject {
public:
    ~CSoundHandle() override;

    CSoundImp* m_sound = nullptr;
};

class CSoundImp {
public:
    // Cuts the link between the handle and the sound.
    void Detach();
    // Only a SND_FLAG_MOVABLE sound moves, and only past the quality's move
    // threshold.
    void SetPosition(const Coord3f& position);
    void SetVolume(float volume);
    SndVoice* GetVoice() const { return m_voice; }
    int32_t GetVolumeMb() const { return m_info.volume; }
    int32_t GetOwnVolumeMb() const { return m_info.ownVolume; }
    bool IsCulled() const { return m_culled; }
    // Called by the data source once its data is ready; false when the
    // sound must not play (the source then destroys it).
    bool Start();
    // The same for streamed data, polled until the sound's stream has its
    // voice: 0 while it waits, 1 started, -1 when the sound must go.
    int32_t StartStream();
    // Culled sounds count as active; otherwise the voice must play.
    bool IsActive() const;
    // Recomputes the volume of a sound of this type.
    void UpdateTypeVolume(uint32_t type);
    float GetAmplitude() const;
    const SoundInfo& GetInfo() const { return m_info; }
    CSndCategory* GetCategory() const { return m_category; }
    CSoundHandle* GetHandle() const { return m_handle; }
    ISndDataSource* GetSource() const { return m_source; }
    HSndScriptContext GetScriptContext() const { return m_script; }
    // The sound becomes a script's: it leaves the heap for the script
    // queue, due at once. False when as many scripts as sounds run already
    // (the caller destroys it).
    bool StartScript(HSndScriptCode code);

    // The scheduling structures' nodes, reached through their offsets.
    CPriority m_heapNode;
    CPriority m_scriptNode; // due time of the script's next run
    TLink m_envelopeLink;
    TLink m_oneShotLink;
    TLink m_looping3dLink;

    // The scheduling's own steps.
    bool IsInRange(float* distanceSq) const;
    void Cull();
    void Restart();
    void Revolume();
    void PlayVoice();
    bool UpdateEnvelopes(uint32_t elapsedMs);

    SoundInfo m_info;
    float m_distanceSq = 0.0f;
    CSoundHandle* m_handle = nullptr;
    SndVoice* m_voice = nullptr;
    ISndDataSource* m_source = nullptr;
    uint32_t m_startTime = 0;
    uint32_t m_envelopeTime = 0;
    uint32_t m_filterTime = 0;
    bool m_culled = false;
    HDecodeTask m_streamTask = nullptr;
    uint32_t m_streamBytes = 0;
    SndEnvironment m_environment = {};
    SndEnvSoundState m_environmentState;
    // In the room blend while linked, with the preset its script selected.
    TLink m_environmentLink;
    int32_t m_environmentPreset = -1;
    CSndCategory* m_category = nullptr;
    HSndScriptContext m_script = nullptr;
};

// A new object for a request, in the heap and waiting for its data.
CSoundImp* SndSoundCreate(ISndDataSource* source, CSoundHandle* handle, const SoundInfo& info,
                          uint32_t flags);
void SndSoundDestroy(CSoundImp* sound);

// The layer's steps, in the order SndUpdate runs them.
void SndSoundsRetireOneShots();
// Runs the scripts that are due; a script that has ended and whose sounds
// have all ended takes its sound with it.
void SndSoundsRunScripts();
// Scripted sounds waiting for their next run.
uint32_t SndSoundsGetScripts();
void SndSoundsEvaluateVoices();
void SndSoundsUpdateEnvelopes();
// Every 3D sound with a voice recomputes its room record and sends it when
// it changed.
void SndSoundsRefreshEnvironments();
// Every sound in the heap re-volumed (the program's activity changed).
void SndSoundsApplyActive();
void SndSoundsUpdateTypeVolume(uint32_t type);
void SndSoundsDestroyAll();
// Every sound with a voice fades out over fadeMs on the decode thread (0:
// none); the sounds stay.
void SndSoundsFadeOutAll(uint32_t fadeMs);
// Objects in the heap, streams started, started one-shots.
uint32_t SndSoundsGetCount();
uint32_t SndSoundsGetStreams();
uint32_t SndSoundsGetOneShots();

// Envelopes: a key earlier than the last is refused; the first key of an
// empty envelope at a time after 0 brings an implicit key at 0 with its
// value.
bool SndEnvelopeAddKey(SndVolumeEnvelope* envelope, int32_t value, uint32_t timeMs);
bool SndEnvelopeAddKey(SndFloatEnvelope* envelope, float value, uint32_t timeMs);
// Advances by elapsedMs and answers the value there.
int32_t SndEnvelopeAdvance(SndVolumeEnvelope* envelope, uint32_t elapsedMs);
float SndEnvelopeAdvance(SndFloatEnvelope* envelope, uint32_t elapsedMs);
// Whether the envelope's time has reached its last key.
template <class T>
bool SndEnvelopeIsDone(const TSndEnvelope<T>& envelope) {
    return !envelope.m_keys.Count() || envelope.m_timeMs >= envelope.m_keys.Last().timeMs;
}
