// The preload cache. An entry is pending while its file is open (on the
// pending list), loaded once it holds its model; an entry with neither is
// never kept, since the file layer's readiness test has nothing to look at.
#include "engine/model/modelpreload.h"

#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modelload.h"

#include <cstddef>
#include <new>

namespace {

struct PreloadEntry {
  FileId fileId;
  HFile file;
  THashLink hashLink;
  TLink lruLink;
  HModel model;
  TLink pendingLink;
};

struct PreloadState {
  HASH_DECLARE(PreloadEntry, hashLink) entries;
  LIST_DECLARE(PreloadEntry, lruLink) lru; // oldest first
  LIST_DECLARE(PreloadEntry, pendingLink) pending;
  uint32_t count = 0;
};

PreloadState &State() {
  static PreloadState s_state;
  return s_state;
}

PreloadEntry *FindEntry(FileId fileId) {
  return State().entries.Find(
      HashDword(fileId),
      [fileId](const PreloadEntry &entry) { return entry.fileId == fileId; });
}

void DestroyEntry(PreloadEntry *entry) {
  PreloadState &state = State();
  if (entry->file)
    FileClose(entry->file);
  if (entry->model)
    HandleClose((HHandle)entry->model);
  ASSERT(state.count);
  --state.count;
  state.entries.Remove(entry);
  state.lru.Unlink(entry);
  state.pending.Unlink(entry);
  entry->~PreloadEntry();
  MemFree(entry);
}

// Creates the model once the file's read is done. An entry left with
// neither file nor model goes: the answer is then true, and the model's
// creation meets the failure itself. False when the entry went.
bool StepEntry(PreloadEntry *entry) {
  if (entry->file) {
    if (!FileIsReady(entry->file))
      return true;
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, entry->fileId);
    const Coord3f origin = {};
    entry->model = ModelCreateSimple(path, &origin);
    State().pending.Unlink(entry);
    FileClose(entry->file);
    entry->file = nullptr;
  }
  if (entry->model)
    return true;
  DestroyEntry(entry);
  return false;
}

} // namespace

bool ModelPreload(const char16_t fileName[]) {
  ASSERT(fileName);
  const FileId fileId = ExtractArchiveFileId(fileName, nullptr);
  if (!fileId)
    return true;
  PreloadState &state = State();
  if (PreloadEntry *const entry = FindEntry(fileId)) {
    if (!entry->model && !StepEntry(entry))
      return true;
    state.lru.Unlink(entry);
    state.lru.Link(entry);
    return entry->model != nullptr;
  }
  if (ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, fileName) ||
      !FileExistsId(nullptr, fileId, MDL_STREAM_BLOATED))
    return true;

  PreloadEntry *const entry =
      new (MEM_ALLOC_ZERO(sizeof(PreloadEntry))) PreloadEntry();
  entry->fileId = fileId;
  ++state.count;
  // Opening for reading starts the read.
  entry->file = FileOpenStream(nullptr, fileId, MDL_STREAM_BLOATED,
                               FILE_OPEN_READ, nullptr);
  state.entries.Insert(entry, HashDword(fileId));
  state.lru.Link(entry);
  if (entry->file)
    state.pending.Link(entry);
  if (!StepEntry(entry))
    return true;
  return entry->model != nullptr;
}

void ModelPreloadUpdate() {
  PreloadState &state = State();
  for (PreloadEntry *entry = state.pending.Head(); entry;) {
    PreloadEntry *const next = state.pending.Next(entry);
    StepEntry(entry);
    entry = next;
  }
  for (PreloadEntry *entry = state.lru.Head();
       entry && state.count > MODEL_PRELOAD_LIMIT;) {
    PreloadEntry *const next = state.lru.Next(entry);
    if (!entry->file)
      DestroyEntry(entry);
    entry = next;
  }
}

void ModelPreloadFlush() {
  PreloadState &state = State();
  while (PreloadEntry *const entry = state.lru.Head())
    DestroyEntry(entry);
}

uint32_t IModelPreloadCount() { return State().count; }
