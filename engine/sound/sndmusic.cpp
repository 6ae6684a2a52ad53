// Music pieces and their queue.
//
// Only the head advances; a queued piece stays open (state 0) until it is
// the head. A stopped head waits in state 3 until its stream task has ended
// and the collection has called back; only then does the update replace it,
// so a new piece never streams beside the old one's task.
//
// The stream task reads the piece's file through its own lock on a
// duplicate of the file: a piece destroyed while its task is still pending
// (a shutdown, a device change, SndMusicDestroyAll) lets go of its data at
// once without pulling them from under the task, which ends at its next
// step.

#include "engine/sound/sndmusic.h"

#include "engine/sound/sndcategory.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmusicsvc.h"
#include "engine/sound/sndseam.h"
#include "engine/sound/sndsound.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/services/riff.h"

#include <algorithm>

namespace {

constexpr uint32_t HMUSIC_KEY = HandleMakeKey("amus");
constexpr unsigned NAME_CHARS = 260;
// The envelope moves at this pace.
constexpr uint32_t ENVELOPE_STEP_MS = 50;
// The chunk container type of a sound script.
constexpr uint32_t SCRIPT_CONTAINER_TYPE = 8;

enum : int32_t {
    STATE_OPEN = 0,
    STATE_WAITING = 1,
    STATE_PLAYING = 2,
    STATE_STOPPING = 3,
    STATE_DONE = 4,
};

class CMusicHandle;

// The list's link lives in a base of standard layout, where its offset is
// defined; the list holds the bases.
struct CMusicLink {
    TLink m_link;
};

class CMusic : public CMusicLink {
public:
    CMusic(const char16_t fileName[], const SoundInfo& info);
    ~CMusic();
    CMusic(const CMusic&) = delete;
    CMusic& operator=(const CMusic&) = delete;

    // One step by state; false once the piece has ended.
    bool Step();
    void Stop();
    void Revolume();

    CMusicHandle* m_owner = nullptr;
    HDecodeTask m_decodeTask = nullptr;
    SoundInfo m_info;
    SndVoice* m_buffer = nullptr;
    int32_t m_state = STATE_OPEN;
    HFile m_file = nullptr;
    uint32_t m_bufferBytes = 0;
    SndWaveFormat m_format = {};
    uint32_t m_envelopeTime = 0;
    uint32_t m_fadeMs = SND_MUSIC_FADE_MS;
    // The outside service's stream, stopped with the piece.
    uint32_t m_serviceId = 0;
    char16_t m_name[NAME_CHARS];

private:
    bool StepOpen();
    bool StepWaiting();
    bool StepPlaying();
    void AdvanceEnvelope(uint32_t elapsedMs);
};

class CMusicHandle : public CRefObject {
public:
    ~CMusicHandle() override;
    CMusic* m_music = nullptr;
};

using CMusicList = LIST_DECLARE(CMusicLink, m_link);

CMusicList s_music;
int32_t s_context[SND_MUSIC_CONTEXT_VALUES] = {1, 0, 0, 0, 0, 0};

enum : uint32_t {
    CONTEXT_MODE = 1,
    CONTEXT_MAP = 2,
    CONTEXT_SCRIPT = 3,
};

CMusic* IMusicOf(CMusicLink* link) {
    return static_cast<CMusic*>(link);
}

CMusic* IHead() {
    return IMusicOf(s_music.Head());
}

CMusicHandle* IHandleGet(HMusic music) {
    ASSERTMSG(music, "handle");
    CRefObject* const object = HandleGet((HHandle)music, HMUSIC_KEY);
    ASSERTMSG(object, "handle");
    return static_cast<CMusicHandle*>(object);
}

void IOnTaskDone(void* param) {
    CMusic* const music = static_cast<CMusic*>(param);
    if (music == IHead() && music->m_state == STATE_STOPPING)
        music->m_state = STATE_DONE;
}

void ILogOpenFailure(const char16_t name[], uint32_t error) {
    const FileId id = ExtractArchiveFileId(name, nullptr);
    if (id)
        LogPrint(2, u"Music '%#08x' failed to open (%d)", id, (int32_t)error);
    else
        LogPrint(2, u"Music '%s' failed to open (%d)", name, (int32_t)error);
}

// Every piece behind the head, the last first.
void IDestroyQueued() {
    while (s_music.Head() != s_music.Tail())
        delete IMusicOf(s_music.Tail());
}

} // namespace

// ---------------------------------------------------------------------------
// Pieces

CMusic::CMusic(const char16_t fileName[], const SoundInfo& info) : m_info(info) {
    m_info.category = SND_MUSIC_CATEGORY;
    m_info.flags |= SND_FLAG_CATEGORY | SND_FLAG_STREAMING;
    StrCopy(m_name, fileName, NAME_CHARS);
    ASSERT(!m_buffer);
}

CMusic::~CMusic() {
    if (m_owner) {
        m_owner->m_music = nullptr;
        m_owner = nullptr;
    }
    if (m_decodeTask) {
        // The stream ends at its next step; nobody is told.
        SndDecodeTaskSetCallback(m_decodeTask, nullptr, nullptr);
        HandleClose((HHandle)m_decodeTask);
        m_decodeTask = nullptr;
    }
    // The service would otherwise go on making a stream nobody plays.
    SndMusicServiceStop(m_serviceId);
    if (m_file)
        FileClose(m_file);
    if (m_buffer)
        SndGetDevice()->ReleaseSound(m_buffer);
    // The link leaves the list as the piece goes.
}

bool CMusic::Step() {
    switch (m_state) {
    case STATE_OPEN:
        return StepOpen();
    case STATE_WAITING:
        return StepWaiting();
    case STATE_PLAYING:
        return StepPlaying();
    case STATE_STOPPING:
        // Its stream task has yet to end.
        return true;
    case STATE_DONE:
        return false;
    default:
        ASSERT_SWITCH_DEFAULT(m_state);
    }
}

bool CMusic::StepOpen() {
    // A script's sound played as music always plays its file.
    if (!(m_info.flags & SND_FLAG_AS_MUSIC)) {
        const uint32_t id = SndMusicServiceStart(s_context);
        if (id) {
            m_serviceId = id;
            m_decodeTask = SndDecodeTaskCreateService(id);
            m_info.envelopeVolume = SndMusicServiceGetVolume(id);
            m_state = STATE_WAITING;
            return true;
        }
    }
    uint32_t error = 0;
    m_file = FileOpen(m_name, FILE_OPEN_READ, &error);
    if (!m_file) {
        ILogOpenFailure(m_name, error);
        return false;
    }
    m_state = STATE_WAITING;
    return true;
}

bool CMusic::StepWaiting() {
    if (!m_decodeTask) {
        if (!FileIsReady(m_file))
            return true;
        uint32_t bytes = 0;
        const void* const data = FileLock(m_file, &bytes);
        if (!data)
            return false;
        if (!bytes || RiffGetType(bytes, data) == SCRIPT_CONTAINER_TYPE) {
            FileUnlock(m_file, data);
            return false;
        }
        m_decodeTask = SndDecodeTaskCreate(m_file, data, bytes, m_info.flags & SND_FLAG_STREAMING, nullptr);
        ASSERT(m_decodeTask);
        // The task holds its own lock on the data.
        FileUnlock(m_file, data);
        return true;
    }
    if (!SndDecodeTaskGetResult(&m_decodeTask, &m_buffer, &m_bufferBytes, &m_format))
        return true;
    if (!m_buffer)
        return false;
    m_info.volume = SndComputeVolume(m_info);
    SndGetDevice()->PlaySound(m_info, m_format, m_buffer);
    m_envelopeTime = SndGetTime();
    m_state = STATE_PLAYING;
    return true;
}

bool CMusic::StepPlaying() {
    if (!m_buffer)
        return true;
    const uint32_t now = SndGetTime();
    if (now - m_envelopeTime >= ENVELOPE_STEP_MS) {
        const uint32_t elapsed = now - m_envelopeTime;
        m_envelopeTime = now;
        if (m_info.flags & SND_FLAG_VOLUME_ENVELOPE)
            AdvanceEnvelope(elapsed);
    }
    if (!SndGetDevice()->IsPlaying(m_buffer))
        Stop();
    return true;
}

void CMusic::AdvanceEnvelope(uint32_t elapsedMs) {
    SndVolumeEnvelope& envelope = m_info.volumeEnvelope;
    if (envelope.m_keys.Count()) {
        const int32_t value = SndEnvelopeAdvance(&envelope, elapsedMs);
        if (value != m_info.envelopeVolume) {
            m_info.envelopeVolume = value;
            Revolume();
        }
    }
    if (SndEnvelopeIsDone(envelope))
        m_info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
}

void CMusic::Revolume() {
    m_info.volume = SndComputeVolume(m_info);
    if (m_state == STATE_PLAYING && m_buffer)
        SndGetDevice()->SetVolumeMb(m_buffer, m_info.volume);
}

void CMusic::Stop() {
    if (m_state == STATE_STOPPING || m_state == STATE_DONE)
        return;
    if (m_buffer) {
        ISoundDevice* const device = SndGetDevice();
        if (device->IsPlaying(m_buffer))
            SndDecodeFadeOut(m_buffer, m_fadeMs, m_info.volume);
        device->ReleaseSound(m_buffer);
        m_buffer = nullptr;
    }
    if (m_decodeTask) {
        // Before the callback is set: for a task already gone it runs at
        // once.
        m_state = STATE_STOPPING;
        SndDecodeTaskSetCallback(m_decodeTask, IOnTaskDone, this);
    } else {
        m_state = STATE_DONE;
    }
}

CMusicHandle::~CMusicHandle() {
    ASSERT(!RefCount());
    CMusic* const music = m_music;
    if (!music)
        return;
    music->m_owner = nullptr;
    m_music = nullptr;
    music->Stop();
}

// ---------------------------------------------------------------------------
// The interface

HMusic SndMusicCreate(const char16_t fileName[], const SoundInfo& info) {
    ASSERTMSG(fileName, "filename");
    ASSERT(!(info.flags & SND_FLAG_NO_HANDLE));
    ASSERT((info.flags & SND_FLAG_TYPE_MASK) < SND_NUM_TYPES);
    CMusicHandle* const owner = new CMusicHandle;
    const HMusic handle = (HMusic)HandleCreate(owner, "HMusic", HMUSIC_KEY, nullptr, nullptr);
    if (SndIsNullDevice())
        return handle;
    CMusic* const music = new CMusic(fileName, info);
    music->m_owner = owner;
    owner->m_music = music;
    if (CMusic* const head = IHead()) {
        if (!(head->m_info.flags & SND_FLAG_KEEP))
            head->Stop();
        else
            // The head plays on; of the requests made meanwhile only the
            // newest would start after it, so the older ones go now rather
            // than pile up for as long as it plays.
            IDestroyQueued();
    }
    s_music.Link(music);
    return handle;
}

bool SndMusicIsAlive(HMusic music) {
    return IHandleGet(music)->m_music != nullptr;
}

void SndMusicSetVolume(HMusic music, float scale) {
    CMusic* const piece = IHandleGet(music)->m_music;
    if (!piece)
        return;
    piece->m_info.ownVolume = SndVolumeToMb(scale);
    piece->Revolume();
}

void SndMusicSetScriptValues(int32_t first, int32_t second, int32_t third) {
    s_context[CONTEXT_SCRIPT] = first;
    s_context[CONTEXT_SCRIPT + 1] = second;
    s_context[CONTEXT_SCRIPT + 2] = third;
}

void SndMusicFadeOut(uint32_t fadeMs) {
    IDestroyQueued();
    if (CMusic* const head = IHead()) {
        head->m_fadeMs = std::min(fadeMs, SND_MUSIC_FADE_MAX_MS);
        head->Stop();
    }
}

void SndMusicStopAll() {
    IDestroyQueued();
    if (CMusic* const head = IHead())
        head->Stop();
}

uint32_t SndMusicGetStateBits() {
    const CMusic* const head = IHead();
    if (!head)
        return 0;
    uint32_t bits = s_music.Next(head) ? SND_MUSIC_STATE_WAITING : 0;
    if (head->m_serviceId)
        bits |= SND_MUSIC_STATE_SERVICE;
    switch (head->m_state) {
    case STATE_OPEN:
    case STATE_WAITING:
        return bits | SND_MUSIC_STATE_STARTING;
    case STATE_PLAYING:
        return bits | SND_MUSIC_STATE_PLAYING;
    case STATE_STOPPING:
    case STATE_DONE:
        return bits | SND_MUSIC_STATE_STOPPING;
    default:
        ASSERT_SWITCH_DEFAULT(head->m_state);
    }
}

void SndMusicCommand(int32_t value) {
    if (value > 0)
        SndMusicFadeOut((uint32_t)value);
    else
        SndMusicStopAll();
}

void SndMusicDestroyAll() {
    while (CMusicLink* const link = s_music.Head())
        delete IMusicOf(link);
}

void SndMusicUpdate() {
    CMusic* const head = IHead();
    if (!head || head->Step())
        return;
    delete head;
    // The requests made while it played: only the newest starts, at its
    // next update.
    if (CMusicLink* const last = s_music.Tail()) {
        s_music.Unlink(last);
        SndMusicDestroyAll();
        s_music.Link(last);
    }
}

void SndMusicRefreshVolume(uint32_t type) {
    if (type != SND_TYPE_MUSIC)
        return;
    if (CMusic* const head = IHead())
        head->Revolume();
}

void SndMusicOnKey(const int32_t* mode, const int32_t* musicId, const int32_t* map) {
    // The id lives only in the key-value table.
    (void)musicId;
    if (mode)
        s_context[CONTEXT_MODE] = *mode;
    if (map)
        s_context[CONTEXT_MAP] = *map;
}

void SndMusicGetContext(int32_t context[6]) {
    std::copy(s_context, s_context + SND_MUSIC_CONTEXT_VALUES, context);
}

uint32_t SndMusicGetCount() {
    uint32_t count = 0;
    for (CMusicLink* link = s_music.Head(); link; link = s_music.Next(link))
        ++count;
    return count;
}

int32_t SndMusicGetHeadState() {
    const CMusic* const head = IHead();
    return head ? head->m_state : -1;
}

bool SndMusicIsReading() {
    const CMusic* const head = IHead();
    return head && head->m_state == STATE_WAITING && !head->m_decodeTask && head->m_file &&
           !FileIsReady(head->m_file);
}

// ---------------------------------------------------------------------------
// Seams

void ISndMusicResetForTest() {
    SndMusicDestroyAll();
    const int32_t start[SND_MUSIC_CONTEXT_VALUES] = {1, 0, 0, 0, 0, 0};
    std::copy(start, start + SND_MUSIC_CONTEXT_VALUES, s_context);
}
