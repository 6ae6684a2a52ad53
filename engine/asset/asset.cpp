// The asset loader: requests, their queues by priority, the open-wait-read-
// decode step, the decode thread and the loader's end.
//
// Rules that keep it safe:
// - A completion is the last thing a step does with its record: the
//   completion may release the record, load anew or reload, so nothing
//   reads the record after it.
// - The decode thread touches only its jobs, never a record or the slot
//   table (which grows and moves); jobs cross between the threads under the
//   loader's lock only.
// - A record released while its decode runs stays until the job comes back:
//   the job still points at it, and its file stays locked for the decoder.

#include "engine/asset/asset.h"

#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

enum : uint32_t {
    STATE_IDLE,     // loaded (or failed) and kept for a reload
    STATE_PENDING,  // on its priority's list
    STATE_DECODING, // its content is with the decode thread
};

// What a step left of its record.
enum : uint32_t {
    STEP_PENDING, // still pending (or decoding)
    STEP_ENDED,   // its completion ran: the record may be gone
};

// Characters of a name in a log line, terminator included.
constexpr unsigned NAME_CHARS = 260;

// The decode thread ends once it has waited this long for a job, and the
// next job starts a new one: a loader that lives as long as the program
// (the default text context's) leaves no thread behind at the exit check.
constexpr std::chrono::milliseconds DECODE_IDLE_END{200};

std::atomic<AssetArrivalProc> s_arrival{nullptr};

} // namespace

struct CAssetJob;

struct CAssetRecord {
    TLink m_link; // on its priority's pending list
    const AssetKind* m_kind;
    void* m_param;
    char16_t* m_path;
    FileId m_fileId; // of an archive file-id path, else 0
    uint32_t m_index;
    uint32_t m_priority;
    uint32_t m_state = STATE_IDLE;
    uint32_t m_lastAttempt;
    uint32_t m_waitSinceMs = 0;
    bool m_waiting = false;
    bool m_released = false;
    HFile m_file = nullptr;
    const void* m_content = nullptr; // locked
    uint32_t m_bytes = 0;
    CAssetJob* m_job = nullptr;
};

// One decode handed to the decode thread. The flags and the lists are the
// loader's lock's.
struct CAssetJob {
    TLink m_link; // queued, finished, or on the owner's drained list
    CAssetRecord* m_record;
    bool (*m_decode)(void* param, const void* content, uint32_t bytes, void** value, char16_t problem[]);
    void* m_param;
    const void* m_content;
    uint32_t m_bytes;
    void* m_value = nullptr;
    bool m_decoded = false;
    bool m_started = false;
    bool m_finished = false;
    char16_t m_problem[ASSET_PROBLEM_CHARS] = {};
};

struct AssetSlot {
    CAssetRecord* record;
    uint32_t generation;
};

struct CAssetLoader {
    explicit CAssetLoader(const AssetLoaderSettings& settings) : m_settings(settings) {}

    const AssetLoaderSettings m_settings;
    uint32_t m_tick = 0;
    uint32_t m_pendingCount = 0;
    bool m_stopping = false;
    TArray<AssetSlot> m_slots;
    TArray<uint32_t> m_freeSlots;
    LIST_DECLARE(CAssetRecord, m_link) m_pending[ASSET_PRIORITIES];

    // The decode thread, started by the first decode it gets.
    std::mutex m_lock;
    std::condition_variable m_wake;     // the thread: a job, or the stop
    std::condition_variable m_finished; // the owner: a job finished
    LIST_DECLARE(CAssetJob, m_link) m_jobs;
    LIST_DECLARE(CAssetJob, m_link) m_results;
    bool m_stop = false;
    bool m_threadRunning = false;
    HThread m_thread = nullptr; // until the loader ends, or a new thread follows
};

namespace {

// ---------------------------------------------------------------------------
// Requests and their records

AssetRequest IdOf(const CAssetLoader& loader, const CAssetRecord& record) {
    return (AssetRequest)loader.m_slots[record.m_index].generation << 32 | (record.m_index + 1);
}

CAssetRecord* RecordOf(const CAssetLoader* loader, AssetRequest request) {
    ASSERT(loader);
    const uint32_t index = (uint32_t)request - 1;
    ASSERT(request && index < loader->m_slots.Count());
    const AssetSlot& slot = loader->m_slots[index];
    // A released request, or a copy of one whose slot serves another now.
    ASSERT(slot.record && !slot.record->m_released && slot.generation == (uint32_t)(request >> 32));
    return slot.record;
}

CAssetRecord* NewRecord(CAssetLoader* loader) {
    uint32_t index;
    if (loader->m_freeSlots.Count()) {
        index = loader->m_freeSlots.Pop();
    } else {
        index = loader->m_slots.Count();
        ASSERT(index < 0xFFFFFFFF);
        loader->m_slots.Add({nullptr, 1});
    }
    CAssetRecord* const record = new CAssetRecord;
    record->m_index = index;
    loader->m_slots[index].record = record;
    return record;
}

void CloseFile(CAssetRecord* record) {
    if (record->m_content)
        FileUnlock(record->m_file, record->m_content);
    if (record->m_file)
        FileClose(record->m_file);
    record->m_file = nullptr;
    record->m_content = nullptr;
    record->m_bytes = 0;
}

void FreeRecord(CAssetLoader* loader, CAssetRecord* record) {
    ASSERT(!record->m_job);
    CloseFile(record);
    AssetSlot& slot = loader->m_slots[record->m_index];
    slot.record = nullptr;
    // Generation 0 would make a request of index 0 read as none.
    if (!++slot.generation)
        slot.generation = 1;
    loader->m_freeSlots.Add(record->m_index);
    MemFree(record->m_path);
    delete record;
}

void Describe(const CAssetRecord& record, char16_t name[]) {
    if (record.m_kind->describe)
        record.m_kind->describe(record.m_param, record.m_path, name, NAME_CHARS);
    else if (record.m_fileId)
        StrPrintf(name, NAME_CHARS, u"%#08x", record.m_fileId);
    else
        StrCopy(name, record.m_path, NAME_CHARS);
}

// ---------------------------------------------------------------------------
// Completion

// Ends a load: the record becomes idle and its completion runs, last.
void Finish(CAssetLoader* loader, CAssetRecord* record, uint32_t status, void* value,
            AssetUpdateResult* result) {
    if (record->m_state != STATE_IDLE) {
        ASSERT(loader->m_pendingCount);
        --loader->m_pendingCount;
    }
    record->m_state = STATE_IDLE;
    record->m_link.Unlink();
    AssetDone done = {status, value, nullptr, nullptr, 0};
    if (status == ASSET_LOADED && (record->m_kind->flags & ASSET_KIND_KEEP_FILE)) {
        done.file = record->m_file;
        done.content = record->m_content;
        done.bytes = record->m_bytes;
        record->m_file = nullptr;
        record->m_content = nullptr;
        record->m_bytes = 0;
    } else {
        CloseFile(record);
    }
    ++result->ended;
    if (status == ASSET_MISSING)
        ++result->missing;
    record->m_kind->done(record->m_param, done);
}

void Conclude(CAssetLoader* loader, CAssetRecord* record, bool decoded, void* value, char16_t problem[],
              AssetUpdateResult* result) {
    if (decoded) {
        Finish(loader, record, ASSET_LOADED, value, result);
        return;
    }
    problem[ASSET_PROBLEM_CHARS - 1] = 0;
    char16_t name[NAME_CHARS];
    Describe(*record, name);
    LogPrint(2, record->m_kind->damaged, name, problem);
    Finish(loader, record, ASSET_DAMAGED, nullptr, result);
}

void DecodeNow(CAssetLoader* loader, CAssetRecord* record, AssetUpdateResult* result) {
    void* value = nullptr;
    char16_t problem[ASSET_PROBLEM_CHARS] = {};
    const AssetKind& kind = *record->m_kind;
    const bool decoded =
        !kind.decode || kind.decode(record->m_param, record->m_content, record->m_bytes, &value, problem);
    Conclude(loader, record, decoded, value, problem, result);
}

// ---------------------------------------------------------------------------
// The decode thread

uint32_t DecodeThread(ThreadRecord* thread) {
    CAssetLoader* const loader = static_cast<CAssetLoader*>(ThreadGetParam(thread));
    std::unique_lock<std::mutex> hold(loader->m_lock);
    for (;;) {
        const bool woken = loader->m_wake.wait_for(
            hold, DECODE_IDLE_END, [loader] { return loader->m_stop || loader->m_jobs.Head(); });
        // Jobs not started yet are the loader's end's to drop.
        if (!woken || loader->m_stop) {
            loader->m_threadRunning = false;
            return 0;
        }
        CAssetJob* const job = loader->m_jobs.Head();
        loader->m_jobs.Unlink(job);
        job->m_started = true;
        hold.unlock();
        job->m_decoded = !job->m_decode || job->m_decode(job->m_param, job->m_content, job->m_bytes,
                                                         &job->m_value, job->m_problem);
        hold.lock();
        job->m_finished = true;
        loader->m_results.Link(job);
        loader->m_finished.notify_all();
    }
}

void QueueDecode(CAssetLoader* loader, CAssetRecord* record) {
    CAssetJob* const job = new CAssetJob;
    job->m_record = record;
    job->m_decode = record->m_kind->decode;
    job->m_param = record->m_param;
    job->m_content = record->m_content;
    job->m_bytes = record->m_bytes;
    record->m_job = job;
    record->m_state = STATE_DECODING;
    record->m_link.Unlink();
    bool start;
    {
        const std::lock_guard<std::mutex> hold(loader->m_lock);
        loader->m_jobs.Link(job);
        start = !loader->m_threadRunning;
        loader->m_threadRunning = true;
    }
    if (!start) {
        loader->m_wake.notify_one();
        return;
    }
    // The thread that ended idle is at its very end.
    if (loader->m_thread)
        ThreadWaitAndClose(loader->m_thread);
    loader->m_thread = ThreadCreate(DecodeThread, loader, u"AssetDecode");
}

// Completes a job that came back; its record may have been released
// meanwhile.
void ConcludeJob(CAssetLoader* loader, CAssetJob* job, AssetUpdateResult* result) {
    CAssetRecord* const record = job->m_record;
    ASSERT(record->m_job == job);
    record->m_job = nullptr;
    const bool decoded = job->m_decoded;
    void* const value = job->m_value;
    char16_t problem[ASSET_PROBLEM_CHARS];
    StrCopy(problem, job->m_problem, ASSET_PROBLEM_CHARS);
    delete job;
    if (record->m_released) {
        if (decoded && value && record->m_kind->discard)
            record->m_kind->discard(value);
        FreeRecord(loader, record);
        return;
    }
    Conclude(loader, record, decoded, value, problem, result);
}

void DrainResults(CAssetLoader* loader, AssetUpdateResult* result) {
    LIST_DECLARE(CAssetJob, m_link) drained;
    {
        const std::lock_guard<std::mutex> hold(loader->m_lock);
        if (!loader->m_results.Head())
            return;
        drained.Splice(&loader->m_results);
    }
    // A completion may wait for one of these (AssetComplete): it takes it
    // off this list, so the list is read from its head every time.
    while (CAssetJob* const job = drained.Head()) {
        drained.Unlink(job);
        ConcludeJob(loader, job, result);
    }
}

// Waits for the decode of a record, or takes it back when the thread has
// not started it, and completes it.
void FinishDecode(CAssetLoader* loader, CAssetRecord* record, AssetUpdateResult* result) {
    CAssetJob* const job = record->m_job;
    std::unique_lock<std::mutex> hold(loader->m_lock);
    if (!job->m_started) {
        job->m_link.Unlink();
        hold.unlock();
        record->m_job = nullptr;
        delete job;
        DecodeNow(loader, record, result);
        return;
    }
    AssertCanWait();
    loader->m_finished.wait(hold, [job] { return job->m_finished; });
    job->m_link.Unlink();
    hold.unlock();
    ConcludeJob(loader, job, result);
}

// ---------------------------------------------------------------------------
// The step

// Whether a file that cannot be opened is still worth waiting for.
bool MayArrive(const CAssetLoader& loader, CAssetRecord* record) {
    if (!record->m_fileId || (record->m_kind->flags & ASSET_KIND_NO_WAIT))
        return false;
    const uint32_t nowMs = TimeGetMs();
    if (!record->m_waiting) {
        record->m_waiting = true;
        record->m_waitSinceMs = nowMs;
    } else if (loader.m_settings.waitLimitMs &&
               (int32_t)(nowMs - record->m_waitSinceMs) >= (int32_t)loader.m_settings.waitLimitMs) {
        return false;
    }
    const AssetArrivalProc arrival = s_arrival.load(std::memory_order_acquire);
    return !arrival || arrival(record->m_fileId);
}

uint32_t Step(CAssetLoader* loader, CAssetRecord* record, bool block, AssetUpdateResult* result) {
    if (!record->m_file) {
        uint32_t error = 0;
        const AssetKind& kind = *record->m_kind;
        record->m_file =
            kind.open ? kind.open(record->m_path, &error) : FileOpen(record->m_path, FILE_OPEN_READ, &error);
        if (!record->m_file) {
            if (MayArrive(*loader, record))
                return STEP_PENDING;
            char16_t name[NAME_CHARS];
            Describe(*record, name);
            LogPrint(2, kind.missing, name, error);
            Finish(loader, record, ASSET_MISSING, nullptr, result);
            return STEP_ENDED;
        }
        record->m_waiting = false;
        // An opened file reads in the background: the others go first.
        loader->m_pending[record->m_priority].Link(record);
    }
    if (!block && !FileIsReady(record->m_file))
        return STEP_PENDING;
    record->m_content = FileLock(record->m_file, &record->m_bytes);
    result->bytes += record->m_bytes;
    if (!block && (record->m_kind->flags & ASSET_KIND_DECODE_ANY_THREAD)) {
        QueueDecode(loader, record);
        return STEP_PENDING;
    }
    DecodeNow(loader, record, result);
    return STEP_ENDED;
}

AssetRequest StartLoad(CAssetLoader* loader, const AssetKind& kind, const char16_t path[], void* param,
                       uint32_t priority) {
    ASSERT(loader);
    ASSERT(path);
    ASSERT(kind.done);
    ASSERT(kind.missing && kind.damaged);
    ASSERT(priority < ASSET_PRIORITIES);
    ASSERT(!loader->m_stopping);
    CAssetRecord* const record = NewRecord(loader);
    record->m_kind = &kind;
    record->m_param = param;
    record->m_path = StrDup(path);
    record->m_fileId = ExtractArchiveFileId(path, nullptr);
    record->m_priority = priority;
    record->m_state = STATE_PENDING;
    record->m_lastAttempt = loader->m_tick;
    ++loader->m_pendingCount;
    loader->m_pending[priority].Link(record);
    const AssetRequest request = IdOf(*loader, *record);
    AssetUpdateResult ignored = {};
    Step(loader, record, false, &ignored);
    return request;
}

} // namespace

// ---------------------------------------------------------------------------
// The loader

void AssetSetArrivalProc(AssetArrivalProc proc) {
    s_arrival.store(proc, std::memory_order_release);
}

CAssetLoader* AssetLoaderCreate(const AssetLoaderSettings& settings) {
    // With no gap between tries an update would try its own requests again
    // and never end.
    ASSERT(settings.pollTicks);
    return new CAssetLoader(settings);
}

void AssetLoaderDestroy(CAssetLoader* loader) {
    if (!loader)
        return;
    loader->m_stopping = true;
    if (loader->m_thread) {
        {
            const std::lock_guard<std::mutex> hold(loader->m_lock);
            loader->m_stop = true;
        }
        loader->m_wake.notify_all();
        ThreadWaitAndClose(loader->m_thread);
        loader->m_thread = nullptr;
    }
    // The thread is gone: every job, started or not, is the loader's alone.
    loader->m_jobs.Splice(&loader->m_results);
    while (CAssetJob* const job = loader->m_jobs.Head()) {
        loader->m_jobs.Unlink(job);
        CAssetRecord* const record = job->m_record;
        if (job->m_finished && job->m_decoded && job->m_value && record->m_kind->discard)
            record->m_kind->discard(job->m_value);
        record->m_job = nullptr;
        delete job;
    }
    // Pending requests end, so that their owners wait no longer; a
    // completion may release its request.
    AssetUpdateResult ignored = {};
    for (uint32_t index = 0; index < loader->m_slots.Count(); ++index) {
        CAssetRecord* const record = loader->m_slots[index].record;
        if (record && !record->m_released && record->m_state != STATE_IDLE)
            Finish(loader, record, ASSET_STOPPED, nullptr, &ignored);
    }
    for (uint32_t index = 0; index < loader->m_slots.Count(); ++index) {
        if (CAssetRecord* const record = loader->m_slots[index].record)
            FreeRecord(loader, record);
    }
    delete loader;
}

AssetRequest AssetLoad(CAssetLoader* loader, const AssetKind& kind, const char16_t path[], void* param,
                       uint32_t priority) {
    return StartLoad(loader, kind, path, param, priority);
}

AssetRequest AssetLoadId(CAssetLoader* loader, const AssetKind& kind, FileId fileId, void* param,
                         uint32_t priority) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return StartLoad(loader, kind, path, param, priority);
}

void AssetReload(CAssetLoader* loader, AssetRequest request) {
    CAssetRecord* const record = RecordOf(loader, request);
    ASSERT(!loader->m_stopping);
    if (record->m_state == STATE_DECODING)
        return;
    if (record->m_state == STATE_IDLE) {
        record->m_state = STATE_PENDING;
        record->m_waiting = false;
        ++loader->m_pendingCount;
    }
    loader->m_pending[record->m_priority].Link(record);
}

bool AssetComplete(CAssetLoader* loader, AssetRequest request) {
    CAssetRecord* const record = RecordOf(loader, request);
    AssetUpdateResult ignored = {};
    const uint32_t state = record->m_state;
    switch (state) {
    case STATE_IDLE:
        return true;
    case STATE_DECODING:
        FinishDecode(loader, record, &ignored);
        return true;
    case STATE_PENDING:
        return Step(loader, record, true, &ignored) == STEP_ENDED;
    default:
        ASSERT_SWITCH_DEFAULT(state);
    }
}

void AssetRelease(CAssetLoader* loader, AssetRequest request) {
    CAssetRecord* const record = RecordOf(loader, request);
    if (record->m_state != STATE_IDLE) {
        ASSERT(loader->m_pendingCount);
        --loader->m_pendingCount;
    }
    if (record->m_state == STATE_DECODING) {
        // The decoder still reads the content: the record goes when its job
        // comes back.
        record->m_released = true;
        return;
    }
    record->m_link.Unlink();
    FreeRecord(loader, record);
}

bool AssetIsPending(const CAssetLoader* loader, AssetRequest request) {
    return RecordOf(loader, request)->m_state != STATE_IDLE;
}

bool AssetIsOpen(const CAssetLoader* loader, AssetRequest request) {
    const CAssetRecord* const record = RecordOf(loader, request);
    return record->m_state != STATE_IDLE && record->m_file;
}

uint32_t AssetGetPendingCount(const CAssetLoader* loader) {
    ASSERT(loader);
    return loader->m_pendingCount;
}

AssetUpdateResult AssetLoaderUpdate(CAssetLoader* loader) {
    ASSERT(loader);
    ASSERT(!loader->m_stopping);
    ++loader->m_tick;
    AssetUpdateResult result = {};
    DrainResults(loader, &result);
    const uint32_t budget = loader->m_settings.bytesPerTick;
    for (uint32_t priority = ASSET_PRIORITIES; priority--;) {
        auto& pending = loader->m_pending[priority];
        // Every request tried goes behind the others with this tick as its
        // last try, so the walk stops when it comes round to one of them.
        while (CAssetRecord* const record = pending.Head()) {
            if (loader->m_tick - record->m_lastAttempt < loader->m_settings.pollTicks)
                break;
            record->m_lastAttempt = loader->m_tick;
            pending.Link(record);
            Step(loader, record, false, &result);
            if (budget && result.bytes >= budget)
                return result;
        }
    }
    return result;
}
