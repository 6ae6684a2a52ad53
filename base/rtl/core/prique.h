// Priority queues: TPriorityQueue and the CPriority link that nodes embed.
//
// A binary min-heap of node pointers. Each node embeds a CPriority (or a
// CPrioritySeq) holding its ordering key and its place in the heap, so any
// queued node is removed in O(log n) without a search. The key is usually a
// millisecond time: a comes before b when the 32-bit difference a - b, read
// as signed, is negative, which keeps the order right across a wrap of the
// clock as long as queued keys lie within 2^31 of each other. A CPrioritySeq
// breaks ties of the priority by a sequence number compared the same way;
// equal keys otherwise come out in no particular order. A CPriorityF holds
// a float key instead and puts the highest first, for searches that rank
// by a cost rather than a time.
//
//     struct CTimer { CPriority m_due; ... };
//     PRIQUE_DECLARE(CTimer, m_due) timers;
//     timer.m_due.SetPriority(nowMs + delayMs);
//     timers.Insert(&timer);
//     while (CTimer* due = timers.Top()) ...
//
// A key changes only while its node is out of the queue. Destroying a
// queued node takes it out; destroying the queue unlinks its nodes.
// Not thread-safe: whoever shares a queue between threads locks around it.
#pragma once

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class CPriorityQueueBase;

class CPriority {
public:
    CPriority() = default;
    explicit CPriority(uint32_t priority) : m_priority(priority) {}
    // A copy has the key but is not queued.
    CPriority(const CPriority& other) : m_priority(other.m_priority) {}
    CPriority& operator=(const CPriority& other);
    ~CPriority();

    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t Index() const { return m_index; }
    uint32_t Priority() const { return m_priority; }
    void SetPriority(uint32_t priority);

    // Whether a comes strictly before b.
    static bool IsBefore(const CPriority& a, const CPriority& b) {
        return (int32_t)(a.m_priority - b.m_priority) < 0;
    }

private:
    friend class CPriorityQueueBase;

    CPriorityQueueBase* m_queue = nullptr;
    uint32_t m_index = 0;
    uint32_t m_priority = 0;
};

// A CPriority followed by a sequence number. The queue reaches the sequence
// from the CPriority at the front, so the layout stays standard.
class CPrioritySeq {
public:
    CPrioritySeq() = default;
    CPrioritySeq(uint32_t priority, uint32_t sequence) : m_priority(priority), m_sequence(sequence) {}

    bool IsLinked() const { return m_priority.IsLinked(); }
    uint32_t Index() const { return m_priority.Index(); }
    uint32_t Priority() const { return m_priority.Priority(); }
    void SetPriority(uint32_t priority) { m_priority.SetPriority(priority); }
    uint32_t Sequence() const { return m_sequence; }
    void SetSequence(uint32_t sequence);

    static bool IsBefore(const CPrioritySeq& a, const CPrioritySeq& b) {
        const int32_t diff = (int32_t)(a.Priority() - b.Priority());
        return diff ? diff < 0 : (int32_t)(a.m_sequence - b.m_sequence) < 0;
    }

private:
    CPriority m_priority;
    uint32_t m_sequence = 0;
};

// A float key; the queue puts the highest key first. A NaN key comes
// before nothing and nothing comes before it. The queue reaches the key
// from the CPriority at the front, whose own key stays unused.
class CPriorityF {
public:
    CPriorityF() = default;
    explicit CPriorityF(float priority) : m_value(priority) {}

    bool IsLinked() const { return m_link.IsLinked(); }
    uint32_t Index() const { return m_link.Index(); }
    float Priority() const { return m_value; }
    void SetPriority(float priority);

    static bool IsBefore(const CPriorityF& a, const CPriorityF& b) { return a.m_value > b.m_value; }

private:
    CPriority m_link;
    float m_value = 0.0f;
};

// The heap without its node type; TPriorityQueue adds the types.
class CPriorityQueueBase {
public:
    CPriorityQueueBase(const CPriorityQueueBase&) = delete;
    CPriorityQueueBase& operator=(const CPriorityQueueBase&) = delete;

    // The offset of the link inside each node; set once.
    void SetLinkOffset(uintptr_t linkOffset);
    uintptr_t LinkOffset() const { return m_linkOffset; }

    uint32_t Count() const { return m_heap.Count(); }
    // Takes the node at index (its place in the heap) out of the queue.
    void RemoveAt(uint32_t index);
    // Unlinks every node and frees the heap's storage.
    void Clear();

protected:
    enum Order : uint8_t {
        ORDER_TIME,     // CPriority
        ORDER_SEQUENCE, // CPrioritySeq
        ORDER_HIGHEST,  // CPriorityF
    };

    CPriorityQueueBase(Order order, uint32_t chunk) : m_heap(chunk), m_order(order) {}
    ~CPriorityQueueBase() { Clear(); }

    CPriority* LinkOf(const void* node) const { return (CPriority*)((uintptr_t)node + m_linkOffset); }
    void* NodeAt(uint32_t index) const { return m_heap[index]; }
    void InsertNode(void* node);
    void RemoveNode(const void* node);

private:
    bool IsBefore(const void* a, const void* b) const;
    void Place(void* node, uint32_t index);
    void MoveUp(void* node, uint32_t index);
    void MoveDown(void* node, uint32_t index);

    uintptr_t m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<void*> m_heap;
    Order m_order;
};

// Link is CPriority, CPrioritySeq or CPriorityF, the type of the link
// inside T.
template <class T, class Link = CPriority>
class TPriorityQueue : public CPriorityQueueBase {
    static_assert(std::is_same_v<Link, CPriority> || std::is_same_v<Link, CPrioritySeq> ||
                      std::is_same_v<Link, CPriorityF>,
                  "the queue orders by CPriority, CPrioritySeq or CPriorityF");

    static constexpr Order OrderOf() {
        if constexpr (std::is_same_v<Link, CPrioritySeq>)
            return ORDER_SEQUENCE;
        else if constexpr (std::is_same_v<Link, CPriorityF>)
            return ORDER_HIGHEST;
        else
            return ORDER_TIME;
    }

public:
    // Without an offset here, SetLinkOffset sets it later.
    explicit TPriorityQueue(uintptr_t linkOffset = LINK_OFFSET_UNINIT, uint32_t chunk = ARRAY_CHUNK_DEFAULT)
        : CPriorityQueueBase(OrderOf(), chunk) {
        if (linkOffset != LINK_OFFSET_UNINIT)
            SetLinkOffset(linkOffset);
    }

    Link* PriorityOf(const T* node) const { return reinterpret_cast<Link*>(LinkOf(node)); }

    void Insert(T* node) { InsertNode(node); }
    // The node that comes first; null when the queue is empty.
    T* Top() const { return Count() ? static_cast<T*>(NodeAt(0)) : nullptr; }
    // Takes the first node out and returns it; null when the queue is empty.
    T* Pop() {
        T* const node = Top();
        if (node)
            RemoveAt(0);
        return node;
    }
    // The node at a place in the heap.
    T* At(uint32_t index) const { return static_cast<T*>(NodeAt(index)); }

    // Takes node, which must be in this queue, out.
    void Remove(T* node) { RemoveNode(node); }
};

// A TPriorityQueue whose offset and link type come from the node's member.
template <class T, uintptr_t LinkOffset, class Link>
class TPriorityQueueDecl : public TPriorityQueue<T, Link> {
public:
    explicit TPriorityQueueDecl(uint32_t chunk = ARRAY_CHUNK_DEFAULT)
        : TPriorityQueue<T, Link>(LinkOffset, chunk) {}
};

#define PRIQUE_DECLARE(T, link) TPriorityQueueDecl<T, offsetof(T, link), decltype(T::link)>
