#include "base/rtl/core/prique.h"

// ---------------------------------------------------------------------------
// CPriority

CPriority& CPriority::operator=(const CPriority& other) {
    SetPriority(other.m_priority);
    return *this;
}

CPriority::~CPriority() {
    // The heap must not keep a pointer to a node that is gone.
    if (m_queue)
        m_queue->RemoveAt(m_index);
}

void CPriority::SetPriority(uint32_t priority) {
    // The heap would not notice the change and lose its order.
    ASSERT(!IsLinked());
    m_priority = priority;
}

void CPrioritySeq::SetSequence(uint32_t sequence) {
    static_assert(std::is_standard_layout_v<CPrioritySeq> && offsetof(CPrioritySeq, m_priority) == 0,
                  "the queue reaches a CPrioritySeq through its CPriority");
    ASSERT(!IsLinked());
    m_sequence = sequence;
}

void CPriorityF::SetPriority(float priority) {
    static_assert(std::is_standard_layout_v<CPriorityF> && offsetof(CPriorityF, m_link) == 0,
                  "the queue reaches a CPriorityF through its CPriority");
    ASSERT(!IsLinked());
    m_value = priority;
}

// ---------------------------------------------------------------------------
// CPriorityQueueBase

void CPriorityQueueBase::SetLinkOffset(uintptr_t linkOffset) {
    ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
    ASSERT(linkOffset != LINK_OFFSET_UNINIT);
    m_linkOffset = linkOffset;
}

bool CPriorityQueueBase::IsBefore(const void* a, const void* b) const {
    // A CPrioritySeq and a CPriorityF begin with their CPriority.
    switch (m_order) {
    case ORDER_SEQUENCE:
        return CPrioritySeq::IsBefore(*reinterpret_cast<const CPrioritySeq*>(LinkOf(a)),
                                      *reinterpret_cast<const CPrioritySeq*>(LinkOf(b)));
    case ORDER_HIGHEST:
        return CPriorityF::IsBefore(*reinterpret_cast<const CPriorityF*>(LinkOf(a)),
                                    *reinterpret_cast<const CPriorityF*>(LinkOf(b)));
    default:
        return CPriority::IsBefore(*LinkOf(a), *LinkOf(b));
    }
}

void CPriorityQueueBase::Place(void* node, uint32_t index) {
    m_heap[index] = node;
    CPriority* const priority = LinkOf(node);
    priority->m_queue = this;
    priority->m_index = index;
}

// Moves node, bound for the hole at index, up past every parent it comes
// strictly before; an equal parent stays above it.
void CPriorityQueueBase::MoveUp(void* node, uint32_t index) {
    while (index) {
        const uint32_t parent = (index - 1) / 2;
        void* const parentNode = m_heap[parent];
        if (!IsBefore(node, parentNode))
            break;
        Place(parentNode, index);
        index = parent;
    }
    Place(node, index);
}

// Moves node, bound for the hole at index, down below every child that it
// does not come strictly before, so it also sinks below equal children.
void CPriorityQueueBase::MoveDown(void* node, uint32_t index) {
    const uint32_t count = m_heap.Count();
    for (;;) {
        const uint64_t left = 2ull * index + 1;
        if (left >= count)
            break;
        uint32_t child = (uint32_t)left;
        if (left + 1 < count && IsBefore(m_heap[child + 1], m_heap[child]))
            ++child;
        void* const childNode = m_heap[child];
        if (IsBefore(node, childNode))
            break;
        Place(childNode, index);
        index = child;
    }
    Place(node, index);
}

void CPriorityQueueBase::InsertNode(void* node) {
    ASSERT(node);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    const CPriority* const priority = LinkOf(node);
    ASSERT(!priority->IsLinked());
    const uint32_t index = m_heap.Add(node);
    MoveUp(node, index);
}

void CPriorityQueueBase::RemoveAt(uint32_t index) {
    ASSERT(index < m_heap.Count());
    CPriority* const priority = LinkOf(m_heap[index]);
    priority->m_queue = nullptr;
    priority->m_index = 0;

    void* const last = m_heap.Pop();
    if (index == m_heap.Count())
        return;
    // The last node fills the hole: up if it beats the hole's parent, then
    // down below the children it does not beat.
    MoveUp(last, index);
    const uint32_t placed = LinkOf(last)->m_index;
    if (placed == index)
        MoveDown(last, index);
}

void CPriorityQueueBase::RemoveNode(const void* node) {
    ASSERT(node);
    const CPriority* const priority = LinkOf(node);
    // A node of another queue would take that queue's entry at its index.
    ASSERT(priority->m_queue == this);
    RemoveAt(priority->m_index);
}

void CPriorityQueueBase::Clear() {
    for (void* const node : m_heap) {
        CPriority* const priority = LinkOf(node);
        priority->m_queue = nullptr;
        priority->m_index = 0;
    }
    m_heap.SetCountExact(0);
}
