// Admission of driver command records: the one place where a record's
// framing and size are checked against the protocol table, shared by every
// driver (and the tests' recording driver), so that no handler reads past
// its record.

#include "engine/gr/grddi.h"

#include "base/os/core/err.h"

namespace {

// The size check of a record whose head reads bytes: exact for a fixed
// command; with a tail, the head and payload plus count elements, summed in
// 64 bits so that no count wraps it.
bool IRecordFits(const DdiCommandInfo& info, const void* record, uint32_t bytes) {
    if (!info.tailBytes)
        return bytes == info.bytes;
    if (bytes < info.bytes)
        return false;
    uint32_t count;
    memcpy(&count, (const uint8_t*)record + info.countOffset, sizeof(count));
    return (uint64_t)bytes == (uint64_t)info.bytes + (uint64_t)count * info.tailBytes;
}

} // namespace

uint32_t DdiAdmitRecord(const void* record, uint32_t bytesLeft, bool hasContext, uint32_t* step) {
    ASSERT(bytesLeft >= DDI_CMD_HEAD_BYTES);
    const DdiCmdHead head = DdiReadHead(record);
    // Without a trustworthy size the next record cannot be found.
    const bool framed = head.bytes >= DDI_CMD_HEAD_BYTES && head.bytes % 4 == 0 && head.bytes <= bytesLeft;
    ASSERT(framed);
    *step = head.bytes;

    const DdiCommandInfo* const info = DdiGetCommandInfo(head.type);
    if (!info)
        return DDI_RESULT_UNKNOWN_COMMAND;
    if (info->flags & DDI_CMD_FLAG_DRAW)
        FATAL("Encountered draw command outside of draw batch");
    if (info->flags & DDI_CMD_FLAG_NESTED)
        return DDI_RESULT_UNKNOWN_COMMAND;

    const bool sizeFits = IRecordFits(*info, record, head.bytes);
    ASSERT(sizeFits);
    if (info->flags & DDI_CMD_FLAG_BATCH) {
        // The nested records lie between the head and batchBytes: a batch
        // shorter than its own head would run them at top level.
        const uint32_t batchBytes = DdiReadPayload<DdiCmdDrawBatch>(record).batchBytes;
        const bool batchFits = batchBytes >= head.bytes && batchBytes % 4 == 0 && batchBytes <= bytesLeft;
        ASSERT(batchFits);
        *step = batchBytes;
    }
    ASSERTMSG(hasContext || (info->flags & DDI_CMD_FLAG_DEVICELESS), "context");
    return DDI_RESULT_OK;
}
