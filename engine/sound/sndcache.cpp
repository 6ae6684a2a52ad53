// The sound cache's entries.
//
// An entry is pending (on s_pending) while a sound waits for its data, in
// use while sounds are attached, idle (on s_lru) while none is. An entry
// whose last sound goes while its data are on their way stays pending as
// well as idle: its read and decode run to their end, so the decode leaves
// the count of decodes in flight (which holds back every other sound's
// decode) and its master serves the next request. The byte counts only ever grow by what an
// entry adds to its own m_cacheBytes, and shrink by the same, so the
// layer's total is always the sum of the entries'.

#include "engine/sound/sndcache.h"

#include "engine/sound/snddecode.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndseam.h"
#include "engine/sound/sndsound.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/pool.h"
#include "base/rtl/core/str.h"
#include "base/services/riff.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr unsigned NAME_CHARS = 260;
// The request bits that make a variant of a file its own entry.
constexpr uint32_t VARIANT_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;
constexpr uint32_t MIB = 1024 * 1024;
constexpr float MIN_DECODE_VOLUME = 0.01f;

// The table's and the lists' links live in a base of standard layout,
// where their offsets are defined.
struct CSndCacheLinks {
    THashLink m_hashLink;
    TLink m_pendingLink;
    TLink m_lruLink;
};

class CSndCacheImp final : public CSndCacheLinks, public ISndDataSource {
public:
    CSndCacheImp(const char16_t name[], uint32_t flags, uint32_t hash);
    ~CSndCacheImp();

    const SndWaveFormat& GetFormat() override { return m_format; }
    bool IsStreaming() override { return (m_flags & SND_FLAG_STREAMING) != 0; }
    SndVoice* CreateVoice(uint32_t flags) override;
    void RemoveSound(CSoundImp* sound) override;
    float GetAmplitude() override { return m_amplitude; }
    const char16_t* GetName() override { return m_name; }
    void AdvanceFilter(uint32_t elapsedMs) override;
    HDecodeTask CreateDecodeTask(uint32_t flags) override;
    bool PollStream(HDecodeTask* task, SndVoice** voice, uint32_t* bytes) override;
    void EndStream(uint32_t bytes) override;
    void AddBytes(uint32_t bytes);

    void AddSound(CSoundImp* sound);
    bool Open();
    void ReleaseData();
    void Progress();
    bool LooksForData();
    void StartWaiting();

    TArray<CSoundImp*> m_sounds;
    HFile m_file = nullptr;
    bool m_valid = true;
    SndWaveFormat m_format = {};
    uint32_t m_flags;
    SndVoice* m_master = nullptr;
    uint32_t m_cacheBytes = 0;
    const void* m_data = nullptr;
    uint32_t m_dataBytes = 0;
    uint32_t m_bufferSize = 0;
    HDecodeTask m_task = nullptr;
    HSndScriptCode m_script = nullptr;
    CSndFilter* m_filterChain = nullptr;
    float m_amplitude = 0.0f;
    char16_t m_name[NAME_CHARS];
};

CPool s_pool;
HASH_DECLARE(CSndCacheLinks, m_hashLink) s_entries;
LIST_DECLARE(CSndCacheLinks, m_pendingLink) s_pending;
LIST_DECLARE(CSndCacheLinks, m_lruLink) s_lru;
uint32_t s_cacheBytes = 0;
uint32_t s_budget = 0;
uint32_t s_physicalMbForTest = 0;

CSndCacheImp* IEntryOf(CSndCacheLinks* links) {
    return static_cast<CSndCacheImp*>(links);
}

void ISubtractBytes(uint32_t bytes, uint32_t* entryBytes) {
    ASSERT(s_cacheBytes >= bytes);
    ASSERT(*entryBytes >= bytes);
    s_cacheBytes -= bytes;
    *entryBytes -= bytes;
}

void IDestroy(CSndCacheImp* entry) {
    entry->~CSndCacheImp();
    s_pool.Free(entry);
}

} // namespace

// ---------------------------------------------------------------------------
// Entries

CSndCacheImp::CSndCacheImp(const char16_t name[], uint32_t flags, uint32_t hash) : m_flags(flags) {
    StrCopy(m_name, name, NAME_CHARS);
    s_entries.Insert(this, hash);
}

CSndCacheImp::~CSndCacheImp() {
    ASSERT(!m_sounds.Count());
    if (m_master)
        SndGetDevice()->ReleaseSound(m_master);
    ASSERT(s_cacheBytes >= m_cacheBytes);
    s_cacheBytes -= m_cacheBytes;
    ReleaseData();
    if (m_task)
        HandleClose((HHandle)m_task);
    HandleCloseSafe((HHandle)m_script);
    if (m_filterChain)
        SndFilterChainRelease(m_filterChain);
    // The links leave the table and the lists as the entry goes.
}

bool CSndCacheImp::Open() {
    uint32_t error = 0;
    m_file = FileOpen(m_name, FILE_OPEN_READ, &error);
    return m_file != nullptr;
}

void CSndCacheImp::ReleaseData() {
    if (m_data) {
        ASSERT(m_file);
        FileUnlock(m_file, m_data);
        m_data = nullptr;
        m_dataBytes = 0;
    }
    if (m_file) {
        FileClose(m_file);
        m_file = nullptr;
    }
}

void CSndCacheImp::AddSound(CSoundImp* sound) {
    m_sounds.Add(sound);
    s_lru.Unlink(this);
}

void CSndCacheImp::RemoveSound(CSoundImp* sound) {
    for (uint32_t i = 0; i < m_sounds.Count(); ++i) {
        if (m_sounds[i] == sound) {
            m_sounds.RemoveAt(i);
            break;
        }
    }
    if (!m_sounds.Count())
        s_lru.Link(this);
}

SndVoice* CSndCacheImp::CreateVoice(uint32_t) {
    if (!m_valid || !m_master)
        return nullptr;
    ASSERT(!(m_flags & SND_FLAG_STREAMING));
    SndVoice* const voice = SndGetDevice()->DuplicateSound(m_master);
    if (voice)
        return voice;
    // The device could not copy it: the master is no use any more.
    SndGetDevice()->ReleaseSound(m_master);
    m_master = nullptr;
    ISubtractBytes(m_cacheBytes, &m_cacheBytes);
    return nullptr;
}

HDecodeTask CSndCacheImp::CreateDecodeTask(uint32_t flags) {
    if (!m_valid || !m_data)
        return nullptr;
    return SndDecodeTaskCreate(m_file, m_data, m_dataBytes, flags | SND_FLAG_STREAMING, m_filterChain);
}

bool CSndCacheImp::PollStream(HDecodeTask* task, SndVoice** voice, uint32_t* bytes) {
    SndWaveFormat format = {};
    if (!SndDecodeTaskGetResult(task, voice, bytes, &format))
        return false;
    if (*voice) {
        m_format = format;
        AddBytes(*bytes);
    } else {
        *bytes = 0;
    }
    return true;
}

void CSndCacheImp::AddBytes(uint32_t bytes) {
    m_cacheBytes += bytes;
    s_cacheBytes += bytes;
}

void CSndCacheImp::EndStream(uint32_t bytes) {
    ISubtractBytes(bytes, &m_cacheBytes);
}

void CSndCacheImp::AdvanceFilter(uint32_t elapsedMs) {
    if (!m_filterChain)
        return;
    SndFilterChainSetAdvance(m_filterChain, elapsedMs);
    m_amplitude = m_filterChain->Read();
}

// Finds data for the entry; false while progressing must wait.
bool CSndCacheImp::LooksForData() {
    if (!m_file && !Open()) {
        m_valid = false;
        return false;
    }
    if (!FileIsReady(m_file))
        return false;
    m_data = FileLock(m_file, &m_dataBytes);
    const uint8_t* const bytes = static_cast<const uint8_t*>(m_data);
    if (m_dataBytes >= RIFF_HEADER_BYTES && !memcmp(bytes, "ffbq", 4) &&
        bytes[4] == SND_SCRIPT_CONTAINER_TYPE) {
        // Compiled once: every sound of the entry runs a context of it. A
        // file that does not compile is invalid for good, logged.
        m_script = SndScriptCompile(m_name, m_data, m_dataBytes);
        m_valid = m_script != nullptr;
        if (m_script)
            AddBytes(m_dataBytes);
        ReleaseData();
        return true;
    }
    const uint32_t type = m_flags & SND_FLAG_TYPE_MASK;
    const bool now =
        (m_flags & SND_FLAG_LOOPING) || type == SND_TYPE_MUSIC || type == SND_TYPE_DIALOG ||
        (SndGetVolume(type) >= MIN_DECODE_VOLUME && SndDecodeGetCount() < SndGetPreset().maxDecodes);
    if (!now) {
        // Nobody would hear it now; a later request opens the file again.
        ReleaseData();
        return true;
    }
    if ((m_flags & SND_FLAG_FILTER) && !m_filterChain)
        m_filterChain = SndFilterCreate(SND_FILTER_AMPLITUDE);
    if (SndDecodeShouldStream(m_data, m_dataBytes, m_flags)) {
        // Each playing sound streams on its own; the data stay locked.
        m_flags |= SND_FLAG_STREAMING;
        return true;
    }
    m_task = SndDecodeTaskCreate(m_file, m_data, m_dataBytes, m_flags, m_filterChain);
    return true;
}

void CSndCacheImp::StartWaiting() {
    // Copied: a failed start destroys the sound, which leaves the array.
    TArray<CSoundImp*> sounds;
    sounds.Assign(m_sounds.Data(), m_sounds.Count());
    for (CSoundImp* const sound : sounds) {
        if (sound->GetVoice() || sound->IsCulled() || sound->GetScriptContext() ||
            (sound->GetInfo().flags & SND_FLAG_COUNTED))
            continue;
        if (m_script) {
            if (!sound->StartScript(m_script))
                SndSoundDestroy(sound);
            continue;
        }
        if (IsStreaming() && m_valid) {
            const int32_t started = sound->StartStream();
            if (started < 0)
                SndSoundDestroy(sound);
            continue;
        }
        if (!sound->Start())
            SndSoundDestroy(sound);
    }
}

void CSndCacheImp::Progress() {
    if (!m_master && !m_script && !IsStreaming() && m_valid) {
        if (!m_task && !m_data && !LooksForData() && m_valid)
            return; // the file's read goes on
        if (m_task) {
            SndVoice* voice = nullptr;
            uint32_t bytes = 0;
            if (!SndDecodeTaskGetResult(&m_task, &voice, &bytes, &m_format))
                return;
            m_master = voice;
            m_valid = voice != nullptr;
            m_bufferSize = bytes;
            if (voice)
                AddBytes(bytes);
            ReleaseData();
        }
    }
    StartWaiting();
    bool waiting = false;
    for (CSoundImp* const sound : m_sounds)
        waiting = waiting || (!sound->GetVoice() && !sound->IsCulled() && !sound->GetScriptContext() &&
                              !(sound->GetInfo().flags & SND_FLAG_COUNTED));
    if (waiting)
        s_pending.Link(this);
    else
        s_pending.Unlink(this);
    if (m_filterChain)
        SndFilterChainResetRead(m_filterChain);
}

// ---------------------------------------------------------------------------
// The interface

void SndCacheComputeBudget() {
    uint32_t mb = s_physicalMbForTest;
    if (!mb) {
        MemStatus status = {};
        MemGetStatus(&status);
        mb = status.totalPhysMb;
    }
    s_budget = mb < 272 ? 16 * MIB : mb < 400 ? 32 * MIB : 64 * MIB;
}

uint32_t SndCacheGetBudget() {
    if (!s_budget)
        SndCacheComputeBudget();
    return s_budget;
}

void SndCacheRequest(const char16_t fileName[], CSoundHandle* handle, const SoundInfo& info) {
    const uint32_t hash = StrHashI(fileName, NAME_CHARS);
    const uint32_t variant = info.flags & VARIANT_FLAGS;
    CSndCacheLinks* const found = s_entries.Find(hash, [&](const CSndCacheLinks& links) {
        const CSndCacheImp& e = static_cast<const CSndCacheImp&>(links);
        return (e.m_flags & VARIANT_FLAGS) == variant && !StrCmpI(e.m_name, fileName, NAME_CHARS);
    });
    CSndCacheImp* entry = found ? IEntryOf(found) : nullptr;
    if (entry && (info.flags & SND_FLAG_UNIQUE) && entry->m_sounds.Count())
        return;
    if (!entry) {
        entry = new (POOL_ALLOC(s_pool, sizeof(CSndCacheImp))) CSndCacheImp(fileName, info.flags, hash);
        if (!entry->Open()) {
            const FileId id = ExtractArchiveFileId(fileName, nullptr);
            if (id)
                LogPrint(2, u"Sound '%#08x' not found", id);
            else
                LogPrint(2, u"Sound '%s' not found", fileName);
            entry->m_valid = false;
        }
    }
    CSoundImp* const sound = SndSoundCreate(entry, handle, info, info.flags);
    entry->AddSound(sound);
    // Pending until the sound has started: an entry that must read its
    // file again waits there for the read.
    s_pending.Link(entry);
    entry->Progress();
}

void SndCacheProgressPending() {
    // Progressing may take an entry off the list: the next is read first.
    CSndCacheLinks* next = nullptr;
    for (CSndCacheLinks* links = s_pending.Head(); links; links = next) {
        next = s_pending.Next(links);
        IEntryOf(links)->Progress();
    }
}

void SndCacheEvict() {
    while (s_cacheBytes >= SndCacheGetBudget()) {
        CSndCacheLinks* const links = s_lru.Head();
        if (!links)
            return;
        IDestroy(IEntryOf(links));
    }
}

void SndCachePurge() {
    // Scripts hold no voices of the device: they are kept.
    CSndCacheLinks* next = nullptr;
    for (CSndCacheLinks* links = s_entries.Head(); links; links = next) {
        next = s_entries.Next(links);
        if (!IEntryOf(links)->m_script)
            IDestroy(IEntryOf(links));
    }
}

void SndCacheShutdown() {
    while (CSndCacheLinks* const links = s_entries.Head())
        IDestroy(IEntryOf(links));
    ASSERT(!s_pending.Head());
    ASSERT(!s_lru.Head());
    ASSERT(!s_cacheBytes);
    s_pool.FreeAll();
}

uint32_t SndCacheGetBytes() {
    return s_cacheBytes;
}

uint32_t SndCacheGetEntries() {
    uint32_t count = 0;
    for (CSndCacheLinks* links = s_entries.Head(); links; links = s_entries.Next(links))
        ++count;
    return count;
}

uint32_t SndCacheGetPending() {
    uint32_t count = 0;
    for (CSndCacheLinks* links = s_pending.Head(); links; links = s_pending.Next(links))
        ++count;
    return count;
}

void ISndSetPhysicalMemoryMb(uint32_t mb) {
    s_physicalMbForTest = mb;
    SndCacheComputeBudget();
}
