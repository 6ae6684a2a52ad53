// The item files: each model or book file is asked of the download service
// once; with tracking on, the items that asked wait for the downloads and
// hear when they are done.
#include "game/item/itemcliint.h"

#include "game/download/download.h"

#include "base/os/core/err.h"

using ItemClient::CFileTable;

namespace {

constexpr uint32_t ITEM_FILE_QUEUE_FLAGS = DOWNLOAD_FLAG_NO_WAIT | DOWNLOAD_FLAG_URGENT;

// Runs on the interactive thread from the download service's step: the
// context is fetched afresh, as in every entry point.
void IOnFilesDone() {
    CFileTable& table = IItemCliGetContext()->fileTable;
    if (table.tracking) {
        for (const ItemId itemId : table.pending)
            IItemCliBroadcastItem(UI_MSG_ITEM_FILES_READY, itemId);
    }
    for (CFileTable::FileDef* def = table.table.Head(); def; def = table.table.Next(def))
        def->ready = 1;
    table.callbackRegistered = false;
    table.pending.Clear();
}

} // namespace

void ItemCliFileTableAdd(ItemId itemId, uint32_t count, const uint32_t fileIds[]) {
    ASSERT(!count || fileIds);
    CFileTable& table = IItemCliGetContext()->fileTable;
    bool added = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t fileId = fileIds[i];
        const uint32_t hash = HashDword(fileId);
        if (table.table.Find(hash, [&](const CFileTable::FileDef& def) { return def.fileId == fileId; }))
            continue;
        CFileTable::FileDef* const def =
            new (POOL_ALLOC(table.pool, sizeof(CFileTable::FileDef))) CFileTable::FileDef();
        def->fileId = fileId;
        def->ready = 0;
        table.table.Insert(def, hash);
        added = true;
    }
    if (!added)
        return;
    DownloadQueue(count, fileIds, ITEM_FILE_QUEUE_FLAGS);
    if (!table.tracking)
        return;
    if (!table.callbackRegistered) {
        DownloadWhenDone(IOnFilesDone, DOWNLOAD_LIST_ALL);
        table.callbackRegistered = true;
    }
    table.pending.Add(itemId);
}

void ItemCliTrackItemFiles() {
    IItemCliGetContext()->fileTable.tracking = true;
}

bool ItemCliIsTrackingFiles() {
    return IItemCliGetContext()->fileTable.tracking;
}

void IItemCliFileTableReset(CFileTable* table) {
    while (CFileTable::FileDef* const def = table->table.Head()) {
        table->table.Remove(def);
        def->~FileDef();
        table->pool.Free(def);
    }
    table->scratch.Clear();
    table->pending.Clear();
    if (table->callbackRegistered)
        DownloadRemoveCallback(IOnFilesDone);
    table->callbackRegistered = false;
    table->tracking = false;
}
