// The event queue: records written in place into large reusable buffers, so a
// post costs one lock and one copy, and a reader takes the whole chain in one
// splice.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t QUEUE_CLOSED = 1;
constexpr uint32_t QUEUE_MARK = 2;
constexpr uint32_t SOURCE_FLAG = EVENT_QUEUE_SOURCE_FLAG;

using Hdr = EventQueueHdr;

constexpr uint32_t IPad4(uint32_t bytes) {
    return (bytes + 3) & ~3u;
}

// The data size of a new node for a record of totalBytes (header included).
uint32_t INodeSizeFor(uint32_t totalBytes) {
    if (totalBytes <= EVENT_QUEUE_NODE_BYTES)
        return EVENT_QUEUE_NODE_BYTES;
    return (totalBytes + EVENT_QUEUE_NODE_ROUND - 1) / EVENT_QUEUE_NODE_ROUND * EVENT_QUEUE_NODE_ROUND;
}

bool INodeFits(const EventQueueNode* node, uint32_t totalBytes) {
    const uint8_t* const end = node->data + node->dataSize;
    return (size_t)(end - node->term) >= totalBytes;
}

} // namespace

static_assert(sizeof(Hdr) == 4, "the record header is two 16-bit words");
static_assert(sizeof(EventQueueNode) % 8 == 0, "node data stay 8-byte aligned");

CEventQueue::CEventQueue() = default;

CEventQueue::~CEventQueue() {
    ASSERT(!m_readers.Head());
    FreeNodes(&m_active);
    FreeNodes(&m_free);
}

void CEventQueue::FreeNodes(TList<EventQueueNode>* list) {
    while (EventQueueNode* node = list->Head()) {
        list->Unlink(node);
        node->~EventQueueNode();
        MemFree(node);
    }
}

void CEventQueue::SetMark(bool mark) {
    CCritSectLock lock(m_lock);
    m_flags = mark ? (m_flags | QUEUE_MARK) : (m_flags & ~QUEUE_MARK);
}

bool CEventQueue::IsClosed() {
    CCritSectLock lock(m_lock);
    return (m_flags & QUEUE_CLOSED) != 0;
}

bool CEventQueue::Append(uint32_t id, uint32_t bytes, const void* data, uint32_t bytes2, const void* data2) {
    bool source;
    {
        CCritSectLock lock(m_lock);
        source = (m_flags & QUEUE_MARK) != 0;
    }
    return AppendSource(id, source, bytes, data, bytes2, data2);
}

// Called under the queue lock: a node with room for totalBytes, linked as the
// last active node.
EventQueueNode* CEventQueue::TakeNode(uint32_t totalBytes) {
    EventQueueNode* ptr = m_free.Head();
    while (ptr && ptr->dataSize < totalBytes)
        ptr = m_free.Next(ptr);
    if (!ptr) {
        const uint32_t dataSize = INodeSizeFor(totalBytes);
        ptr = new (MEM_ALLOC(sizeof(EventQueueNode) + dataSize)) EventQueueNode();
        ptr->data = reinterpret_cast<uint8_t*>(ptr + 1);
        ptr->dataSize = dataSize;
    }
    ASSERT(ptr->dataSize >= totalBytes);
    ptr->curr = ptr->term = ptr->data;
    m_active.Link(ptr);
    return ptr;
}

bool CEventQueue::AppendSource(uint32_t id, bool source, uint32_t bytes, const void* data, uint32_t bytes2,
                               const void* data2) {
    const struct {
        uint32_t id;
        uint64_t bytes;
    } hdr = {id, (uint64_t)bytes + bytes2};
    ASSERT(hdr.id < SOURCE_FLAG);
    ASSERT(!bytes || data);
    ASSERT(!bytes2 || data2);
    // The size travels in 16 bits: a larger record would corrupt the chain.
    ASSERT(hdr.bytes <= EVENT_RECORD_MAX_BYTES);
    const uint32_t totalBytes = (uint32_t)(sizeof(Hdr) + hdr.bytes);
    const Hdr written = {(uint16_t)(id | (source ? SOURCE_FLAG : 0)), (uint16_t)hdr.bytes};

    CCritSectLock lock(m_lock);
    if (m_flags & QUEUE_CLOSED)
        return false;
    if (id == EVENT_QUIT)
        m_flags |= QUEUE_CLOSED;

    // Nodes hold whole multiples of 4 bytes, so a record that fits leaves
    // room for its padding too.
    EventQueueNode* node = m_active.Tail();
    if (!node || !INodeFits(node, totalBytes))
        node = TakeNode(totalBytes);

    uint8_t* write = node->term;
    memcpy(write, &written, sizeof(written));
    write += sizeof(written);
    if (bytes)
        memcpy(write, data, bytes);
    if (bytes2)
        memcpy(write + bytes, data2, bytes2);
    node->term += IPad4(totalBytes);
    return true;
}

uint32_t CEventQueue::GetWaitingBytes() {
    CCritSectLock lock(m_lock);
    uint64_t total = 0;
    for (EventQueueNode* node = m_active.Head(); node; node = m_active.Next(node))
        total += (uint64_t)(node->term - node->curr);
    return total > UINT32_MAX ? UINT32_MAX : (uint32_t)total;
}

void CEventQueue::BeginRead(EventQueueReader* reader) {
    CCritSectLock lock(m_lock);
    // Readers are not nested: one worker reads, one pass at a time.
    ASSERT(!m_readers.Head());
    // Buffers left free while records wait are surplus from a burst.
    if (m_active.Head() && m_free.Head())
        FreeNodes(&m_free);
    reader->queue = this;
    m_readers.Link(reader);
    reader->nodes.Splice(&m_active);
}

void CEventQueue::ReleaseNode(EventQueueNode* node) {
    CCritSectLock lock(m_lock);
    m_free.Link(node);
}

bool CEventQueue::Read(EventQueueReader* reader, EventRecord* record) {
    ASSERT(reader->queue == this);
    for (;;) {
        EventQueueNode* const node = reader->nodes.Head();
        if (!node)
            return false;
        ASSERT(node->curr != NULL);
        if (node->curr >= node->term) {
            ReleaseNode(node);
            continue;
        }
        const Hdr* const hdr =
            (size_t)(node->term - node->curr) >= sizeof(Hdr) ? (const Hdr*)node->curr : nullptr;
        ASSERT(hdr);
        const uint8_t* const next = node->curr + IPad4((uint32_t)sizeof(Hdr) + hdr->bytes);
        const uint8_t* const data = next <= node->term ? node->curr + sizeof(Hdr) : nullptr;
        ASSERT(data);
        record->id = hdr->id & ~SOURCE_FLAG;
        record->source = (hdr->id & SOURCE_FLAG) != 0;
        record->bytes = hdr->bytes;
        record->data = data;
        node->curr = const_cast<uint8_t*>(next);
        return true;
    }
}

void CEventQueue::PutBack(EventQueueReader* reader, const EventRecord& record) {
    ASSERT(reader->queue == this);
    EventQueueNode* const node = reader->nodes.Head();
    ASSERT(node);
    // The record's padded size: the read moved past the padding too.
    const uint32_t bytes = IPad4(record.bytes);
    ASSERT((int)(bytes + sizeof(Hdr)) <= node->curr - node->data);
    node->curr -= bytes + sizeof(Hdr);
    const Hdr* const hdr = (const Hdr*)node->curr;
    ASSERT(hdr->id == (record.id | (record.source ? SOURCE_FLAG : 0)));
}

void CEventQueue::EndRead(EventQueueReader* reader) {
    ASSERT(reader->queue == this);
    EventQueueNode* const first = reader->nodes.Head();
    if (first && first->curr >= first->term)
        ReleaseNode(first);
    CCritSectLock lock(m_lock);
    // Unread records go behind any appended meanwhile; only the stream
    // queue is read partly, and nothing feeds it while it is read.
    m_active.Splice(&reader->nodes);
    m_readers.Unlink(reader);
    reader->queue = nullptr;
}

uint32_t CEventQueue::IGetFreeNodeCount() {
    CCritSectLock lock(m_lock);
    uint32_t count = 0;
    for (EventQueueNode* node = m_free.Head(); node; node = m_free.Next(node))
        ++count;
    return count;
}

uint32_t CEventQueue::IGetLastNodeSize() {
    CCritSectLock lock(m_lock);
    EventQueueNode* const node = m_active.Tail();
    return node ? node->dataSize : 0;
}
