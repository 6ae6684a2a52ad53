// The decode thread and its tasks.
//
// Two threads meet here. The workers create, poll and stop tasks and
// collect the finished ones; the decode thread steps them. The queue lock
// guards the pending queue and the finished list and is never held across
// a step, a device call or a destructor. A task's results (its voice,
// sizes and format) are written by the decode thread before it publishes
// the ready flag with release order and read by the owner only after an
// acquire of it; the owner reference and the callback go the other way.
//
// A pass puts a marker at the head of the pending queue and moves it past
// one task at a time: each pending task steps exactly once per pass, in
// queue order, tasks queued during the pass are reached in that pass, and
// no lock is held while a task steps.
//
// Only the workers destroy tasks: the collection (finished tasks without an
// owner, or with a callback) and the stop (everything, once the thread has
// ended). The decode thread never touches a task after moving it to the
// finished list.

#include "engine/sound/snddecode.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmusicsvc.h"
#include "engine/sound/sndseam.h"

#include "engine/sound/mp3/mp3.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeevent.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t HDECODE_KEY = HandleMakeKey("sdec");
// A whole decode reserves this much PCM per compressed byte up front.
constexpr uint64_t PCM_PER_COMPRESSED_BYTE = 16;
// A stream's ring holds this many refills, about four seconds.
constexpr uint32_t STREAM_UNITS = 152;
// A refill leaves this gap before the play cursor.
constexpr uint32_t STREAM_GUARD_BYTES = 32;
// The outside music service's ring: four seconds, refilled a hundredth at
// a time.
constexpr uint32_t SERVICE_RING_MS = 4000;
constexpr uint32_t SERVICE_RING_UNITS = 100;

class CDecodeTaskHandle;

// The list link lives in a base of standard layout, where its offset is
// defined; the lists hold the bases.
struct CDecodeTaskNode {
    TLink m_link;
};
using CTaskList = LIST_DECLARE(CDecodeTaskNode, m_link);

class CDecodeTask : public CDecodeTaskNode {
public:
    CDecodeTask() = default;
    CDecodeTask(const CDecodeTask&) = delete;
    CDecodeTask& operator=(const CDecodeTask&) = delete;
    virtual ~CDecodeTask();
    // One step on the decode thread: true keeps the task pending.
    virtual bool Process() = 0;
    virtual uint32_t GetWaitMs() const = 0;
    virtual bool IsStream() const { return false; }

    bool HasOwner() const { return m_owner.load(std::memory_order_acquire) != nullptr; }
    bool HasCallback() const { return m_callback.load(std::memory_order_acquire) != nullptr; }
    void Publish() { m_ready.store(true, std::memory_order_release); }

    std::atomic<CDecodeTaskHandle*> m_owner{nullptr};
    uint32_t m_flags = 0;
    SndVoice* m_voice = nullptr;
    std::atomic<bool> m_ready{false};
    uint32_t m_bufferBytes = 0;
    SndWaveFormat m_format = {};
    CSndFilter* m_filter = nullptr;
    std::atomic<SndDecodeCallback> m_callback{nullptr};
    void* m_callbackParam = nullptr;
};

class CDecodeTaskHandle : public CRefObject {
public:
    ~CDecodeTaskHandle() override;
    std::atomic<CDecodeTask*> m_task{nullptr};
};

// The pass's place in the pending queue.
class CMarkerTask : public CDecodeTask {
public:
    bool Process() override { return true; }
    uint32_t GetWaitMs() const override { return 0; }
};

// The file data a task reads: its own lock on a duplicate of the caller's
// file, or the caller's borrowed bytes.
class CTaskData {
public:
    void Take(HFile file, const void* data, uint32_t bytes);
    ~CTaskData();
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;

private:
    HFile m_file = nullptr;
    const void* m_locked = nullptr;
};

class CFadeTask : public CDecodeTask {
public:
    bool Process() override;
    uint32_t GetWaitMs() const override { return SND_DECODE_WAIT_FADE_MS; }
    uint32_t m_durationMs = 0;
    uint32_t m_startMs = 0;
    int32_t m_baseVolumeMb = 0;
};

class CMp3DecodeAllTask : public CDecodeTask {
public:
    CMp3DecodeAllTask();
    ~CMp3DecodeAllTask() override;
    bool Process() override;
    uint32_t GetWaitMs() const override { return SND_DECODE_WAIT_WHOLE_MS; }
    // Decodes a frame more; false once the data are done.
    bool DecodeStep();
    void ApplyTrim();

    TArray<uint8_t> m_pcm{256};
    uint64_t m_pcmLimit = 0;
    SndAmpHeader m_amp = {};
    bool m_opened = false;
    CTaskData m_data;
    const uint8_t* m_frames = nullptr; // the data after the header
    uint32_t m_frameBytes = 0;
    Mp3Decoder m_decoder;
};

// A looping voice whose ring the task keeps filled while it plays; its
// source is the subclass's.
class CStreamTask : public CDecodeTask {
public:
    bool Process() override;
    uint32_t GetWaitMs() const override { return SND_DECODE_WAIT_STREAM_MS; }
    bool IsStream() const override { return true; }
    bool Open();
    bool Refill();
    // Sets the format, the ring's size and the refill unit; false when the
    // source cannot play.
    virtual bool OpenSource() = 0;
    // Writes at most bytes at dest, *written of them; false once the data
    // are done (then all of the region counts as written, as silence).
    virtual bool Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) = 0;

    uint32_t m_writePos = 0;
    uint32_t m_unit = 0;
};

class CMp3StreamTask : public CStreamTask {
public:
    bool OpenSource() override;
    // Always writes all of the region.
    bool Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) override;

    // A looping pass with trim counts: the decoder's delay and padding
    // would sound at every wrap as a gap, so each pass drops its leading
    // bytes and holds back its last trailing ones until the pass ends.
    bool FillTrimmed(uint8_t* dest, uint32_t room);

    CTaskData m_data;
    const uint8_t* m_frames = nullptr; // the data after the header
    uint32_t m_frameBytes = 0;
    SndAmpHeader m_amp = {};
    bool m_trimmed = false;
    bool m_toldShort = false;
    uint32_t m_leadBytes = 0;
    uint32_t m_tailBytes = 0;
    uint32_t m_skip = 0; // of the lead, still to drop in this pass
    TArray<uint8_t> m_held{256};
    uint32_t m_heldAt = 0;
    // PCM since the decoder last opened: a loop whose data give none ends.
    uint64_t m_pcmSinceOpen = 0;
    uint64_t m_decodedSinceOpen = 0; // before the trim
    Mp3Decoder m_decoder;
};

// The outside music service's stream: it may deliver less than asked for.
class CServiceStreamTask : public CStreamTask {
public:
    bool OpenSource() override;
    bool Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) override;

    uint32_t m_instance = 0;
};

CCritSect s_queueLock;
CTaskList s_pending;
CTaskList s_finished;
CExeEvent s_wake(EXE_EVENT_AUTO);
HThread s_thread = nullptr;
std::atomic<bool> s_run{false};
bool s_threadless = false;
std::atomic<uint32_t> s_passes{0};
std::atomic<uint32_t> s_lastWait{0};
std::atomic<uint32_t> s_decodes{0};
uint32_t s_lastCollect = 0;
bool s_collected = false;

CDecodeTask* ITaskOf(CDecodeTaskNode* node) {
    return static_cast<CDecodeTask*>(node);
}

CDecodeTaskHandle* IHandleGet(HDecodeTask handle) {
    ASSERTMSG(handle, "handle");
    CRefObject* const object = HandleGet((HHandle)handle, HDECODE_KEY);
    ASSERTMSG(object, "handle");
    return static_cast<CDecodeTaskHandle*>(object);
}

HDecodeTask IHandleMake(CDecodeTask* task) {
    CDecodeTaskHandle* const owner = new CDecodeTaskHandle;
    owner->m_task.store(task, std::memory_order_relaxed);
    task->m_owner.store(owner, std::memory_order_relaxed);
    return (HDecodeTask)HandleCreate(owner, "HDecodeTask", HDECODE_KEY, nullptr, nullptr);
}

void IQueue(CDecodeTask* task) {
    ASSERTMSG(task, "node != existingNode");
    {
        CCritSectLock hold(s_queueLock);
        s_pending.Link(task);
    }
    s_wake.Set();
}

uint32_t IQueuePass() {
    uint32_t result = EXE_WAIT_FOREVER;
    CMarkerTask marker;
    CCritSectLock hold(s_queueLock);
    s_pending.Link(&marker, LIST_LINK_AFTER);
    while (CDecodeTaskNode* const node = s_pending.Next(&marker)) {
        CDecodeTask* const task = ITaskOf(node);
        // The task stays linked after the marker while it steps: only this
        // thread moves pending tasks, and the lock is free for queueing.
        s_queueLock.Leave();
        const bool keep = task->Process();
        s_queueLock.Enter();
        if (keep) {
            result = std::min(result, task->GetWaitMs());
            s_pending.Link(task, LIST_LINK_BEFORE, &marker);
        } else {
            s_finished.Link(task);
        }
    }
    s_pending.Unlink(&marker);
    s_passes.fetch_add(1, std::memory_order_release);
    return result;
}

uint32_t IThreadProc(ThreadRecord*) {
    uint32_t wait = EXE_WAIT_FOREVER;
    for (;;) {
        s_lastWait.store(wait, std::memory_order_release);
        s_wake.Wait(wait);
        if (!s_run.load(std::memory_order_acquire))
            break;
        wait = IQueuePass();
        if (!s_run.load(std::memory_order_acquire) || SndGetDevice()->GetLostFlag())
            break;
    }
    return 0;
}

void IDestroyAll(CTaskList* list) {
    for (;;) {
        CDecodeTaskNode* node;
        {
            CCritSectLock hold(s_queueLock);
            node = list->Head();
            if (node)
                list->Unlink(node);
        }
        if (!node)
            return;
        delete ITaskOf(node);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Tasks

CDecodeTask::~CDecodeTask() {
    if (m_filter)
        SndFilterChainRelease(m_filter);
    if (m_voice)
        SndGetDevice()->ReleaseSound(m_voice);
    if (CDecodeTaskHandle* const owner = m_owner.exchange(nullptr, std::memory_order_acq_rel))
        owner->m_task.store(nullptr, std::memory_order_release);
    // A stopping layer calls nobody back: what they would clean up goes
    // with the layer.
    const SndDecodeCallback callback = m_callback.load(std::memory_order_acquire);
    if (callback && s_run.load(std::memory_order_acquire))
        callback(m_callbackParam);
    if (m_link.IsLinked()) {
        CCritSectLock hold(s_queueLock);
        m_link.Unlink();
    }
}

CDecodeTaskHandle::~CDecodeTaskHandle() {
    ASSERT(!RefCount());
    // The task finishes at its next step and is collected.
    if (CDecodeTask* const task = m_task.exchange(nullptr, std::memory_order_acq_rel))
        task->m_owner.store(nullptr, std::memory_order_release);
}

void CTaskData::Take(HFile file, const void* data, uint32_t bytes) {
    if (!file) {
        m_data = static_cast<const uint8_t*>(data);
        m_bytes = bytes;
        return;
    }
    m_file = (HFile)HandleDuplicate((HHandle)file);
    uint32_t locked = 0;
    m_locked = FileLock(m_file, &locked);
    m_data = static_cast<const uint8_t*>(m_locked);
    // The caller locked the same content: never read past what this lock
    // holds.
    m_bytes = std::min(bytes, locked);
}

CTaskData::~CTaskData() {
    if (m_locked)
        FileUnlock(m_file, m_locked);
    if (m_file)
        FileClose(m_file);
}

bool CFadeTask::Process() {
    const uint32_t elapsed = ExeTimeGetMs() - m_startMs;
    float f = 0.0f;
    if (m_durationMs && elapsed < m_durationMs)
        f = 1.0f - (float)elapsed / (float)m_durationMs;
    const int32_t volume = m_baseVolumeMb + SndVolumeToMb(std::clamp(f, 0.0f, 1.0f));
    SndGetDevice()->SetVolumeMb(m_voice, std::max(volume, SND_MB_SILENT));
    return f > 0.0f;
}

CMp3DecodeAllTask::CMp3DecodeAllTask() {
    s_decodes.fetch_add(1, std::memory_order_relaxed);
}

CMp3DecodeAllTask::~CMp3DecodeAllTask() {
    s_decodes.fetch_sub(1, std::memory_order_relaxed);
}

bool CMp3DecodeAllTask::DecodeStep() {
    if (!m_opened)
        return false;
    const uint32_t start = m_pcm.Count();
    if ((uint64_t)start + MP3_FRAME_PCM_MAX_BYTES > m_pcmLimit) {
        LogPrintA(2, "Sound decode stopped at %u bytes: the cache could not hold more", start);
        ApplyTrim();
        return false;
    }
    m_pcm.SetCount(start + MP3_FRAME_PCM_MAX_BYTES);
    uint8_t* dest = m_pcm.Data() + start;
    uint32_t room = MP3_FRAME_PCM_MAX_BYTES;
    const int result = Mp3DecodeFrame(&m_decoder, &dest, &room);
    m_pcm.Shrink(start + MP3_FRAME_PCM_MAX_BYTES - room);
    if (result > 0)
        return true;
    ApplyTrim();
    return false;
}

void CMp3DecodeAllTask::ApplyTrim() {
    const uint32_t total = m_pcm.Count();
    // Counts are of single 16-bit values; a count that would split a
    // sample frame drops only whole frames.
    const uint32_t frame = std::max<uint32_t>(m_format.blockAlign, 1);
    const uint64_t leading = std::min<uint64_t>((uint64_t)m_amp.leading * 2, total) / frame * frame;
    const uint64_t trailing = std::min<uint64_t>((uint64_t)m_amp.trailing * 2, total) / frame * frame;
    if (!leading && !trailing)
        return;
    if (leading + trailing >= total) {
        LogPrintA(2, "Sound trim of %u and %u values leaves nothing of %u bytes", m_amp.leading,
                  m_amp.trailing, total);
        m_pcm.Clear();
        return;
    }
    const uint32_t kept = (uint32_t)(total - leading - trailing);
    memmove(m_pcm.Data(), m_pcm.Data() + leading, kept);
    m_pcm.Shrink(kept);
}

bool CMp3DecodeAllTask::Process() {
    const uint32_t steps = SndGetPreset().decodeSetting;
    if (!steps)
        return true;
    for (uint32_t i = 0; i < steps; ++i) {
        if (!DecodeStep())
            break;
        if (i + 1 == steps)
            return true;
    }
    m_bufferBytes = m_pcm.Count();
    if (m_bufferBytes) {
        m_voice = SndGetDevice()->CreateSound(m_flags, m_format, m_bufferBytes, m_pcm.Data());
        if (m_filter)
            SndFilterChainProcess(m_filter, m_pcm.Data(), m_bufferBytes);
    }
    // The PCM lives on in the voice.
    m_pcm.SetCountExact(0);
    Publish();
    return false;
}

bool CStreamTask::Process() {
    bool ok;
    if (!m_voice) {
        ok = Open();
        Publish();
    } else {
        ok = Refill();
    }
    return ok && HasOwner() && !HasCallback();
}

bool CStreamTask::Open() {
    if (!OpenSource())
        return false;
    ISoundDevice* const device = SndGetDevice();
    m_voice = device->CreateSound(m_flags, m_format, m_bufferBytes, nullptr);
    if (!m_voice)
        return false;
    if (m_filter)
        SndFilterChainInit(m_filter, m_format, m_bufferBytes);
    void* data1 = nullptr;
    void* data2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (!device->LockSound(m_voice, 0, m_bufferBytes, &data1, &bytes1, &data2, &bytes2) || !data1) {
        device->ReleaseSound(m_voice);
        m_voice = nullptr;
        return false;
    }
    uint32_t written = 0;
    Fill(static_cast<uint8_t*>(data1), bytes1, &written);
    if (m_filter)
        SndFilterChainProcess(m_filter, data1, written);
    memset(static_cast<uint8_t*>(data1) + written, 0, bytes1 - written);
    if (data2 && bytes2)
        memset(data2, 0, bytes2);
    // A source that gave less than a ring goes on from where it stopped.
    m_writePos = written % m_bufferBytes;
    device->UnlockSound(m_voice, data1, bytes1, data2, bytes2);
    return true;
}

bool CStreamTask::Refill() {
    ISoundDevice* const device = SndGetDevice();
    uint32_t play = 0;
    if (!device->GetPlayPosition(m_voice, &play))
        return true;
    if (play >= m_bufferBytes)
        play %= m_bufferBytes;
    const uint32_t free = (play + m_bufferBytes - m_writePos) % m_bufferBytes;
    if (free <= m_unit + STREAM_GUARD_BYTES)
        return true;
    const uint32_t n = (free - STREAM_GUARD_BYTES) / m_unit * m_unit;
    if (!n || n > m_bufferBytes)
        return true;
    void* data1 = nullptr;
    void* data2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (!device->LockSound(m_voice, m_writePos, n, &data1, &bytes1, &data2, &bytes2))
        return false;
    uint32_t written1 = 0;
    uint32_t written2 = 0;
    bool more = Fill(static_cast<uint8_t*>(data1), bytes1, &written1);
    if (m_filter)
        SndFilterChainProcess(m_filter, data1, written1);
    // What a short fill left unwritten plays as silence should the play
    // cursor get there first, never as the ring's old sound; and the part
    // at the ring's start is filled only after a whole first part, or its
    // data would not follow on from the first part's.
    memset(static_cast<uint8_t*>(data1) + written1, 0, bytes1 - written1);
    if (data2 && bytes2 && more && written1 == bytes1) {
        more = Fill(static_cast<uint8_t*>(data2), bytes2, &written2);
        if (m_filter)
            SndFilterChainProcess(m_filter, data2, written2);
        memset(static_cast<uint8_t*>(data2) + written2, 0, bytes2 - written2);
    } else if (data2 && bytes2) {
        memset(data2, 0, bytes2);
    }
    device->UnlockSound(m_voice, data1, bytes1, data2, bytes2);
    // After the data's end the ring fills with silence up to its own end:
    // only then may the voice stop looping and play out its last pass.
    if (more || m_writePos + n < m_bufferBytes) {
        m_writePos = (m_writePos + written1 + written2) % m_bufferBytes;
        return true;
    }
    device->EndLoop(m_voice);
    return false;
}

bool CMp3StreamTask::OpenSource() {
    Mp3WaveFormat format = {};
    if (!Mp3Open(&m_decoder, m_frames, m_frameBytes, &format))
        return false;
    m_pcmSinceOpen = 0;
    m_decodedSinceOpen = 0;
    m_format = {format.formatTag,  format.channels,      format.samplesPerSec, format.avgBytesPerSec,
                format.blockAlign, format.bitsPerSample, format.extraBytes};
    // A one-shot stream plays as decoded; a loop is trimmed as its whole
    // decode would be, whole frames of counts of 16-bit values, so that it
    // wraps where the whole sound's loop does.
    if ((m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) && (m_amp.leading || m_amp.trailing)) {
        const uint32_t frame = std::max<uint32_t>(m_format.blockAlign, 1);
        const uint64_t limit = SndCacheGetBudget();
        m_trimmed = true;
        m_leadBytes = (uint32_t)(std::min<uint64_t>((uint64_t)m_amp.leading * 2, limit) / frame * frame);
        m_tailBytes = (uint32_t)(std::min<uint64_t>((uint64_t)m_amp.trailing * 2, limit) / frame * frame);
        m_skip = m_leadBytes;
    }
    m_flags |= SND_FLAG_STREAMING;
    m_unit = Mp3GetFrameBytes(format.samplesPerSec, format.channels, 2);
    m_bufferBytes = STREAM_UNITS * m_unit;
    return true;
}

bool CServiceStreamTask::OpenSource() {
    if (!SndMusicServiceGetFormat(m_instance, &m_format))
        return false;
    // About four seconds, in whole sample frames; a hundredth of it a refill.
    m_bufferBytes = (uint32_t)((uint64_t)m_format.avgBytesPerSecond * SERVICE_RING_MS / 1000);
    m_bufferBytes -= m_bufferBytes % m_format.blockAlign;
    m_unit = m_bufferBytes / SERVICE_RING_UNITS;
    return m_unit != 0;
}

bool CServiceStreamTask::Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) {
    ASSERTMSG(dest, "dest");
    const uint32_t given = SndMusicServiceGetData(m_instance, dest, bytes);
    if (given) {
        *written = given;
        return true;
    }
    memset(dest, 0, bytes);
    *written = bytes;
    return false;
}

bool CMp3StreamTask::FillTrimmed(uint8_t* dest, uint32_t room) {
    while (room) {
        const uint32_t held = m_held.Count() - m_heldAt;
        if (held > m_tailBytes) {
            const uint32_t n = std::min(room, held - m_tailBytes);
            memcpy(dest, m_held.Data() + m_heldAt, n);
            dest += n;
            room -= n;
            m_heldAt += n;
            m_pcmSinceOpen += n;
            continue;
        }
        if (m_heldAt) {
            memmove(m_held.Data(), m_held.Data() + m_heldAt, held);
            m_held.Shrink(held);
            m_heldAt = 0;
        }
        const uint32_t start = m_held.Count();
        m_held.SetCount(start + MP3_FRAME_PCM_MAX_BYTES);
        uint8_t* at = m_held.Data() + start;
        uint32_t left = MP3_FRAME_PCM_MAX_BYTES;
        const int result = Mp3DecodeFrame(&m_decoder, &at, &left);
        m_held.Shrink(start + MP3_FRAME_PCM_MAX_BYTES - left);
        m_decodedSinceOpen += MP3_FRAME_PCM_MAX_BYTES - left;
        if (m_skip) {
            const uint32_t drop = std::min(m_skip, m_held.Count());
            memmove(m_held.Data(), m_held.Data() + drop, m_held.Count() - drop);
            m_held.Shrink(m_held.Count() - drop);
            m_skip -= drop;
        }
        if (result > 0)
            continue;
        // What is still held is the pass's padding. A pass must keep at
        // least half of what it decoded: a trim that leaves a few bytes of
        // a long pass would have every refill decode it over and over.
        m_held.Clear();
        const bool kept = m_pcmSinceOpen && m_pcmSinceOpen * 2 >= m_decodedSinceOpen;
        if (result == 0 && kept) {
            Mp3Open(&m_decoder, m_frames, m_frameBytes, nullptr);
            m_pcmSinceOpen = 0;
            m_decodedSinceOpen = 0;
            m_skip = m_leadBytes;
            continue;
        }
        if (result == 0 && m_decodedSinceOpen && !m_toldShort) {
            m_toldShort = true;
            LogPrintA(2, "Sound trim of %u and %u values leaves less than half of a looping stream",
                      m_amp.leading, m_amp.trailing);
        }
        memset(dest, 0, room);
        return false;
    }
    return true;
}

bool CMp3StreamTask::Fill(uint8_t* dest, uint32_t bytes, uint32_t* written) {
    ASSERTMSG(dest, "dest");
    *written = bytes;
    if (m_trimmed)
        return FillTrimmed(dest, bytes);
    uint32_t room = bytes;
    while (room) {
        const uint32_t before = room;
        const int result = Mp3DecodeFrame(&m_decoder, &dest, &room);
        m_pcmSinceOpen += before - room;
        if (result > 0)
            continue;
        const bool loops = (m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) != 0;
        // A loop whose data give no PCM from a fresh start would restart
        // for ever.
        if (result == 0 && loops && m_pcmSinceOpen) {
            Mp3Open(&m_decoder, m_frames, m_frameBytes, nullptr);
            m_pcmSinceOpen = 0;
            continue;
        }
        memset(dest, 0, room);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The interface

bool SndDecodeThreadStart() {
    Mp3Startup();
    SndMusicServiceOpen();
    s_run.store(true, std::memory_order_release);
    ASSERT(!s_thread);
    // A wake given while no thread ran (a task queued and destroyed since)
    // is stale.
    s_wake.Reset();
    if (!s_threadless)
        s_thread = ThreadCreate(IThreadProc, nullptr, u"DsDecodeThread");
    return true;
}

void SndDecodeThreadStop() {
    s_run.store(false, std::memory_order_release);
    if (s_thread) {
        s_wake.Set();
        ThreadWaitAndClose(s_thread);
        s_thread = nullptr;
    }
    IDestroyAll(&s_pending);
    IDestroyAll(&s_finished);
    SndMusicServiceClose();
}

HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t bytes, uint32_t flags,
                                CSndFilter* filter) {
    ASSERTMSG(data, "fileDataPtr");
    CDecodeTask* task;
    if (flags & SND_FLAG_STREAMING) {
        CMp3StreamTask* const stream = new CMp3StreamTask;
        stream->m_data.Take(file, data, bytes);
        stream->m_frames = stream->m_data.m_data;
        stream->m_frameBytes = stream->m_data.m_bytes;
        SndDecodeReadAmpHeader(&stream->m_frames, &stream->m_frameBytes, &stream->m_amp);
        task = stream;
    } else {
        CMp3DecodeAllTask* const whole = new CMp3DecodeAllTask;
        whole->m_data.Take(file, data, bytes);
        Mp3WaveFormat format = {};
        whole->m_frames = whole->m_data.m_data;
        whole->m_frameBytes = whole->m_data.m_bytes;
        SndDecodeReadAmpHeader(&whole->m_frames, &whole->m_frameBytes, &whole->m_amp);
        whole->m_opened = Mp3Open(&whole->m_decoder, whole->m_frames, whole->m_frameBytes, &format);
        whole->m_format = {format.formatTag,      format.channels,   format.samplesPerSec,
                           format.avgBytesPerSec, format.blockAlign, format.bitsPerSample,
                           format.extraBytes};
        // One decode never holds more PCM than the whole cache may.
        whole->m_pcmLimit = SndCacheGetBudget();
        whole->m_pcm.Reserve(
            (uint32_t)std::min<uint64_t>(whole->m_frameBytes * PCM_PER_COMPRESSED_BYTE, whole->m_pcmLimit));
        if (filter)
            SndFilterChainInit(filter, whole->m_format, whole->m_frameBytes);
        task = whole;
    }
    task->m_flags = flags;
    if (filter) {
        SndFilterChainAddRef(filter);
        task->m_filter = filter;
    }
    const HDecodeTask handle = IHandleMake(task);
    IQueue(task);
    return handle;
}

HDecodeTask SndDecodeTaskCreateService(uint32_t instance) {
    ASSERTMSG(instance, "m_context");
    CServiceStreamTask* const task = new CServiceStreamTask;
    task->m_instance = instance;
    task->m_flags = SND_FLAG_STREAMING;
    const HDecodeTask handle = IHandleMake(task);
    IQueue(task);
    return handle;
}

int SndDecodeTaskGetResult(HDecodeTask* handle, SndVoice** voice, uint32_t* bufferBytes,
                           SndWaveFormat* format) {
    ASSERTMSG(handle && *handle, "handle");
    CDecodeTaskHandle* const owner = IHandleGet(*handle);
    *voice = nullptr;
    *bufferBytes = 0;
    CDecodeTask* const task = owner->m_task.load(std::memory_order_acquire);
    if (!task) {
        HandleClose((HHandle)*handle);
        *handle = nullptr;
        return 1;
    }
    if (!task->m_ready.load(std::memory_order_acquire))
        return 0;
    if (task->m_voice) {
        ASSERTMSG(format, "wfx");
        SndGetDevice()->AddRefSound(task->m_voice);
        *voice = task->m_voice;
        *bufferBytes = task->m_bufferBytes;
        *format = task->m_format;
    }
    if (!task->IsStream() || !task->m_voice) {
        HandleClose((HHandle)*handle);
        *handle = nullptr;
    }
    return 1;
}

void SndDecodeTaskSetCallback(HDecodeTask handle, SndDecodeCallback callback, void* param) {
    CDecodeTaskHandle* const owner = IHandleGet(handle);
    CDecodeTask* const task = owner->m_task.load(std::memory_order_acquire);
    if (!task) {
        if (callback)
            callback(param);
        return;
    }
    task->m_callbackParam = param;
    task->m_callback.store(callback, std::memory_order_release);
}

void SndDecodeFadeOut(SndVoice* voice, uint32_t durationMs, int32_t baseVolumeMb) {
    ASSERTMSG(voice, "buffer");
    CFadeTask* const task = new CFadeTask;
    task->m_durationMs = durationMs;
    task->m_startMs = ExeTimeGetMs();
    task->m_baseVolumeMb = baseVolumeMb;
    SndGetDevice()->AddRefSound(voice);
    task->m_voice = voice;
    IQueue(task);
}

bool SndDecodeShouldStream(const void* data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_DECODE_STREAM_MIN_BYTES)
        return false;
    const uint8_t* at = static_cast<const uint8_t*>(data);
    uint32_t left = bytes;
    SndAmpHeader header = {};
    const bool trimmed = SndDecodeReadAmpHeader(&at, &left, &header) && (header.leading || header.trailing);
    return !(trimmed && (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)));
}

bool SndDecodeReadAmpHeader(const uint8_t** data, uint32_t* bytes, SndAmpHeader* header) {
    ASSERTMSG(data && *data, "srcPtr");
    ASSERTMSG(bytes, "srcBytes");
    ASSERTMSG(header, "header");
    const uint8_t* const at = *data;
    if (*bytes < SND_AMP_HEADER_BYTES || memcmp(at, "AMP", 3) != 0) {
        *header = {};
        return false;
    }
    header->leading = (uint32_t)at[3] | (uint32_t)at[4] << 8 | (uint32_t)at[5] << 16 | (uint32_t)at[6] << 24;
    header->trailing =
        (uint32_t)at[7] | (uint32_t)at[8] << 8 | (uint32_t)at[9] << 16 | (uint32_t)at[10] << 24;
    *data = at + SND_AMP_HEADER_BYTES;
    *bytes -= SND_AMP_HEADER_BYTES;
    return true;
}

void SndDecodeCollect() {
    const uint32_t now = ExeTimeGetMs();
    if (s_collected && now - s_lastCollect < SND_DECODE_COLLECT_MS)
        return;
    s_collected = true;
    s_lastCollect = now;
    CTaskList doomed;
    {
        CCritSectLock hold(s_queueLock);
        while (CDecodeTaskNode* const node = s_finished.Head()) {
            const CDecodeTask* const task = ITaskOf(node);
            if (task->HasOwner() && !task->HasCallback()) {
                // It waits for its owner to take its result.
                s_finished.Link(node);
                break;
            }
            doomed.Link(node);
        }
    }
    while (CDecodeTaskNode* const node = doomed.Head()) {
        doomed.Unlink(node);
        delete ITaskOf(node);
    }
}

uint32_t SndDecodeGetCount() {
    return s_decodes.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Seams

void ISndDecodeSetThreadless(bool threadless) {
    ASSERT(!s_thread);
    s_threadless = threadless;
}

uint32_t ISndDecodeQueuePass() {
    return IQueuePass();
}

uint32_t ISndDecodeGetPasses() {
    return s_passes.load(std::memory_order_acquire);
}

uint32_t ISndDecodeGetLastWait() {
    return s_lastWait.load(std::memory_order_acquire);
}

uint32_t ISndDecodeGetPending() {
    CCritSectLock hold(s_queueLock);
    uint32_t count = 0;
    for (CDecodeTaskNode* node = s_pending.Head(); node; node = s_pending.Next(node))
        ++count;
    return count;
}

void ISndDecodeResetForTest() {
    s_collected = false;
    s_lastCollect = 0;
    s_passes.store(0, std::memory_order_release);
    s_lastWait.store(0, std::memory_order_release);
}
