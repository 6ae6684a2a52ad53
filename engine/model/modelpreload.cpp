// The preload cache.
//
// An entry is pending while its file is open (and on the pending list), and
// loaded once it holds its model; it is never without both. The file
// layer's readiness test needs a file to look at, so an entry is made only
// once its stream is open: a stream that cannot be opened leaves no entry
// behind, and the preload answers true as for a stream that is not there.
// The model's own creation then meets the failure and reports it.
//
// The preload's file is closed only after the model is made from the same
// name: the loader's open of that stream shares the read just finished
// rather than starting another.

#include "engine/model/modelpreload.h"
#include "engine/model/modelpreloadint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/file.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modelload.h"

#include <new>

namespace {

struct PreloadEntry {
    FileId fileId;
    HFile file; // while the read is pending
    THashLink hashLink;
    TLink lruLink;
    HModel model; // once the read is done
    TLink pendingLink;
};

struct PreloadState {
    HASH_DECLARE(PreloadEntry, hashLink) entries;
    LIST_DECLARE(PreloadEntry, lruLink) lru; // oldest first
    LIST_DECLARE(PreloadEntry, pendingLink) pending;
    uint32_t count = 0;
};

// Made on first use and never destroyed with entries in it: at exit the
// lists only unlink what is left, as the quit's flush has let it go.
PreloadState& IState() {
    static PreloadState s_state;
    return s_state;
}

PreloadEntry* IFindEntry(FileId fileId) {
    return IState().entries.Find(HashDword(fileId),
                                 [fileId](const PreloadEntry& entry) { return entry.fileId == fileId; });
}

void IDestroyEntry(PreloadEntry* entry) {
    PreloadState& state = IState();
    ASSERT(state.count);
    if (entry->file)
        FileClose(entry->file);
    if (entry->model)
        HandleClose((HHandle)entry->model);
    --state.count;
    state.entries.Remove(entry);
    entry->~PreloadEntry();
    MemFree(entry);
}

// Makes the model once the file's read is done; does nothing before.
void IStepEntry(PreloadEntry* entry) {
    ASSERT(entry->file && !entry->model);
    if (!FileIsReady(entry->file))
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, entry->fileId);
    const Coord3f origin = {0.0f, 0.0f, 0.0f};
    entry->model = ModelCreateSimple(path, &origin);
    // Creation never fails: a file that held no model gives a placeholder,
    // which keeps the entry loaded like any other.
    ASSERT(entry->model);
    entry->pendingLink.Unlink();
    FileClose(entry->file);
    entry->file = nullptr;
}

} // namespace

bool ModelPreload(const char16_t fileName[]) {
    ASSERT(fileName);
    const FileId fileId = ExtractArchiveFileId(fileName, nullptr);
    if (!fileId)
        return true;
    PreloadState& state = IState();
    if (PreloadEntry* const entry = IFindEntry(fileId)) {
        if (!entry->model)
            IStepEntry(entry);
        state.lru.Link(entry); // to the newest end
        return entry->model != nullptr;
    }
    if (ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, fileName))
        return true;
    // Opening for reading starts the read; a stream that is not there fails
    // the open.
    const HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_BLOATED, FILE_OPEN_READ, nullptr);
    if (!file)
        return true;
    PreloadEntry* const entry = new (MEM_ALLOC_ZERO(sizeof(PreloadEntry))) PreloadEntry();
    entry->fileId = fileId;
    entry->file = file;
    ++state.count;
    state.entries.Insert(entry, HashDword(fileId));
    state.lru.Link(entry);
    state.pending.Link(entry);
    IStepEntry(entry);
    return entry->model != nullptr;
}

void ModelPreloadUpdate() {
    PreloadState& state = IState();
    for (PreloadEntry* entry = state.pending.Head(); entry;) {
        PreloadEntry* const next = state.pending.Next(entry);
        IStepEntry(entry);
        entry = next;
    }
    // Only loaded entries go: a pending one's read would finish for nothing,
    // and its caller is still waiting for it.
    for (PreloadEntry* entry = state.lru.Head(); entry && state.count > MODEL_PRELOAD_LIMIT;) {
        PreloadEntry* const next = state.lru.Next(entry);
        if (entry->model)
            IDestroyEntry(entry);
        entry = next;
    }
}

void ModelPreloadFlush() {
    PreloadState& state = IState();
    while (PreloadEntry* const entry = state.lru.Head())
        IDestroyEntry(entry);
    ASSERT(!state.count);
}

uint32_t IModelPreloadCount() {
    return IState().count;
}

bool IModelPreloadHas(FileId fileId) {
    return IFindEntry(fileId) != nullptr;
}
