// The reader of event record files under any bytes: every record it accepts
// lies inside the input, has its id's size and states sizes inside itself
// that agree with it; it survives the trip through a stream queue unchanged,
// and the input state takes its payload as a replay would deliver it.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void ICheck(const EventRecord& record, const uint8_t* begin, const uint8_t* end) {
    ASSERT(record.id < EVENT_RECORD_IDS);
    const uint8_t* const data = static_cast<const uint8_t*>(record.data);
    ASSERT(data >= begin && data + record.bytes <= end);
    const uint32_t size = IEventRecordSize(record.id);
    ASSERT(size == EVENT_RECORD_VARIABLE || size == record.bytes);
    ASSERT(record.bytes <= EVENT_RECORD_MAX_BYTES);
    if (record.id == EVENT_POSTED) {
        ASSERT(record.bytes >= sizeof(EventPostedData));
        const uint32_t posted = ByteLoadLe32(data + offsetof(EventPostedData, bytes));
        ASSERT(posted == record.bytes - sizeof(EventPostedData));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const uint8_t* const end = input + size;
    // A whole file, or the records alone.
    const size_t skip =
        size >= EVENT_RECORD_HEADER_BYTES && !memcmp(input, "rtve", 4) ? EVENT_RECORD_HEADER_BYTES : 0;
    CByteReader records(input, size);
    records.Skip(skip);

    CEventQueue queue;
    uint32_t count = 0;
    EventRecord record;
    while (IEventRecordRead(&records, &record) == EVENT_RECORD_READ_OK) {
        ICheck(record, input, end);
        if (record.id == EVENT_QUIT)
            continue; // it would close the queue
        ASSERT(queue.AppendSource(record.id, record.source, record.bytes, record.data));
        IEventInputDelivered(record.id, record.bytes, record.data);
        ++count;
    }
    ASSERT(!records.Failed());

    // The stream queue gives back what it was given.
    CByteReader again(input, size);
    again.Skip(skip);
    EventQueueReader reader;
    queue.BeginRead(&reader);
    EventRecord queued;
    for (uint32_t index = 0; index < count; ++index) {
        do
            ASSERT(IEventRecordRead(&again, &record) == EVENT_RECORD_READ_OK);
        while (record.id == EVENT_QUIT);
        ASSERT(queue.Read(&reader, &queued));
        ASSERT(queued.id == record.id && queued.source == record.source && queued.bytes == record.bytes);
        ASSERT(!record.bytes || !memcmp(queued.data, record.data, record.bytes));
    }
    ASSERT(!queue.Read(&reader, &queued));
    queue.EndRead(&reader);
    IEventInputReset();
    return 0;
}
