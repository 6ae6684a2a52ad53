// The file client's archive writer: the one thread that writes the archive
// while a client runs.
//
// Rules that keep the archive sound:
// - Nothing is stored before it checked out against its manifest entry
//   (size, CRC, SHA-256, trailer); the archive's stored write checks the
//   trailer once more and stores nothing of a form that does not decode.
// - A file is reported done only once the commit that holds it completed;
//   a crash before that leaves the archive at its last commit, where the
//   file is absent or its older form, and the next run fetches it again.
// - Auto-commit is off while the writer runs, so that a group of files costs
//   one commit; the group ends at FILE_CLI_COMMIT_BYTES, at the configured
//   count, or when the queue runs dry and the owner expects nothing soon.
#include "net/filecli/filecliint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/fifo.h"
#include "base/rtl/core/log.h"

#include <atomic>
#include <cstring>
#include <utility>

struct FileCliWriter {
    HArchive archive = nullptr;
    uint32_t commitFiles = 0;
    HThread thread = nullptr;

    CCritSect lock;
    TFifo<FileCliJob> queue;
    TArray<FileCliResult> results;
    uint64_t queuedBytes = 0;
    uint32_t pending = 0; // put and not answered
    bool flush = false;
    bool stop = false;
    // Counts every change the thread must look at; it sleeps on the value
    // it last saw.
    std::atomic<uint32_t> wake{0};
};

namespace {

// The files stored since the last commit, answered once it completes.
struct Group {
    TArray<FileCliResult> files;
    uint64_t bytes = 0;
};

void IWake(FileCliWriter* writer) {
    writer->wake.fetch_add(1);
    writer->wake.notify_one();
}

void IAnswer(FileCliWriter* writer, FileCliResult&& result) {
    CCritSectLock lock(writer->lock);
    ASSERT(writer->pending);
    --writer->pending;
    writer->results.Add(std::move(result));
}

FileCliResult IResultOf(const FileCliJob& job, uint32_t kind) {
    FileCliResult result;
    result.kind = kind;
    result.token = job.token;
    result.fileId = job.expect.fileId;
    result.stream = job.expect.stream;
    return result;
}

void ICommit(FileCliWriter* writer, Group* group) {
    if (!group->files.Count())
        return;
    const bool committed = FileWaitCommitted(writer->archive);
    if (!committed)
        LogPrintA(2, "FileCli: the commit of %u files failed", group->files.Count());
    for (FileCliResult& result : group->files) {
        result.kind = committed ? FILE_CLI_RESULT_COMMITTED : FILE_CLI_RESULT_LOST;
        IAnswer(writer, std::move(result));
    }
    group->files.Clear();
    group->bytes = 0;
}

void IRunJob(FileCliWriter* writer, FileCliJob&& job, Group* group) {
    const FcManifestEntry& expect = job.expect;
    const bool good = IFileCliCheckObject(job);
    if (job.kind == FILE_CLI_JOB_PROGRAM) {
        FileCliResult result = IResultOf(job, good ? FILE_CLI_RESULT_PROGRAM : FILE_CLI_RESULT_REFUSED);
        if (good)
            result.data = std::move(job.data);
        IAnswer(writer, std::move(result));
        return;
    }
    static const uint8_t kNothing = 0;
    const uint8_t* const data = job.data.Count() ? job.data.Data() : &kNothing;
    if (!good || !FileWriteStored(writer->archive, expect.fileId, expect.stream, data, job.data.Count(),
                                  expect.extraBytes)) {
        IAnswer(writer, IResultOf(job, FILE_CLI_RESULT_REFUSED));
        return;
    }
    group->bytes += job.data.Count();
    group->files.Add(IResultOf(job, FILE_CLI_RESULT_COMMITTED));
}

// The next thing to do: a job to run (true), or, with nothing queued, the
// group's commit when the owner asked for one (*commit). False with
// nothing to do.
bool INextJob(FileCliWriter* writer, const Group& group, FileCliJob* job, bool* commit) {
    CCritSectLock lock(writer->lock);
    *commit = false;
    const bool full = group.files.Count() >= writer->commitFiles || group.bytes >= FILE_CLI_COMMIT_BYTES;
    if (writer->queue.Count() && !full && !writer->stop) {
        *job = writer->queue.Pop();
        writer->queuedBytes -= job->data.Count();
        return true;
    }
    if (group.files.Count() && (full || writer->flush || writer->stop)) {
        *commit = true;
        if (!writer->queue.Count())
            writer->flush = false;
    }
    return false;
}

uint32_t IWriterProc(ThreadRecord* thread) {
    FileCliWriter* const writer = static_cast<FileCliWriter*>(ThreadGetParam(thread));
    Group group;
    for (;;) {
        const uint32_t seen = writer->wake.load();
        FileCliJob job;
        bool commit = false;
        if (INextJob(writer, group, &job, &commit)) {
            IRunJob(writer, std::move(job), &group);
            continue;
        }
        if (commit) {
            ICommit(writer, &group);
            continue;
        }
        {
            CCritSectLock lock(writer->lock);
            if (writer->stop)
                break;
        }
        writer->wake.wait(seen);
    }
    return 0;
}

} // namespace

bool IFileCliCheckObject(const FileCliJob& job) {
    const FcManifestEntry& expect = job.expect;
    const uint32_t bytes = job.data.Count();
    if (job.kind == FILE_CLI_JOB_PROGRAM) {
        if (bytes == expect.storedBytes && FcSha256Matches(job.data.Data(), bytes, expect.sha256))
            return true;
        LogPrintA(1, "FileCli: the program image (%u bytes) does not match the manifest", bytes);
        return false;
    }
    const FcCheck check = FcCheckStored(expect, job.data.Data(), bytes);
    if (check == FC_CHECK_OK)
        return true;
    LogPrintA(1, "FileCli: file 0x%x stream 0x%x refused: %s", expect.fileId, expect.stream,
              FcCheckGetText(check));
    return false;
}

FileCliWriter* IFileCliWriterCreate(HArchive archive, uint32_t commitFiles) {
    ASSERT(archive);
    ASSERT(commitFiles);
    FileCliWriter* const writer = new FileCliWriter;
    writer->archive = (HArchive)HandleDuplicate((HHandle)archive);
    writer->commitFiles = commitFiles;
    FileSetAutoCommit(writer->archive, false);
    writer->thread = ThreadCreate(IWriterProc, writer, u"FileCliWriter");
    return writer;
}

void IFileCliWriterDestroy(FileCliWriter* writer) {
    if (!writer)
        return;
    {
        CCritSectLock lock(writer->lock);
        writer->stop = true;
        // Jobs not begun are dropped: a next run fetches their files.
        while (writer->queue.Count())
            writer->queue.Pop();
        writer->queuedBytes = 0;
    }
    IWake(writer);
    ThreadWaitAndClose(writer->thread);
    FileSetAutoCommit(writer->archive, true);
    FileCloseArchive(writer->archive);
    delete writer;
}

void IFileCliWriterPut(FileCliWriter* writer, FileCliJob&& job) {
    ASSERT(writer);
    {
        CCritSectLock lock(writer->lock);
        ASSERT(!writer->stop);
        writer->queuedBytes += job.data.Count();
        ++writer->pending;
        writer->queue.Push(std::move(job));
    }
    IWake(writer);
}

void IFileCliWriterFlush(FileCliWriter* writer) {
    ASSERT(writer);
    {
        CCritSectLock lock(writer->lock);
        if (writer->flush)
            return;
        writer->flush = true;
    }
    IWake(writer);
}

void IFileCliWriterTake(FileCliWriter* writer, TArray<FileCliResult>* results) {
    ASSERT(writer);
    ASSERT(results);
    CCritSectLock lock(writer->lock);
    for (FileCliResult& result : writer->results)
        results->Add(std::move(result));
    writer->results.Clear();
}

uint64_t IFileCliWriterQueuedBytes(FileCliWriter* writer) {
    ASSERT(writer);
    CCritSectLock lock(writer->lock);
    return writer->queuedBytes;
}

uint32_t IFileCliWriterPending(FileCliWriter* writer) {
    ASSERT(writer);
    CCritSectLock lock(writer->lock);
    return writer->pending;
}
