// Stored model files expanded as they arrive, so that the first load of a
// patched model finds its bloated and collision streams (and a type-5
// model's impostor images) ready. The loader still expands a model whose
// streams it finds missing or stale, so a model that fails here costs
// nothing but the failure lines the expansion logs.
#include "game/download/dlint.h"

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"

#include "base/rtl/file.h"

void IDownloadExpandStoredModel(void* param, FileId fileId, uint8_t stream) {
    const HArchive archive = (HArchive)param;
    // Only a stored form is expanded, and only one that a file-id path
    // names: the expansion names the model by that path.
    if (stream != MDL_STREAM_STORED || !fileId || fileId > FILE_ID_PATH_MAX)
        return;
    const HFile file = FileOpenStream(archive, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    const uint32_t type = bytes ? RiffGetType(bytes, data) : (uint32_t)RIFF_TYPE_INVALID;
    if (type == MDL_RIFF_TYPE_MODEL || type == MDL_RIFF_TYPE_MODEL_UI) {
        // The first call writes what the loader reads; a type-5 model's
        // impostor images follow in the second.
        ModelRebloatState* state = nullptr;
        ModelRebloat(archive, fileId, data, bytes, &state);
        if (state)
            ModelRebloat(archive, fileId, data, bytes, &state);
    }
    FileUnlock(file, data);
    FileClose(file);
}
