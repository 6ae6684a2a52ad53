#include <gtest/gtest.h>

#include "base/rtl/core/prique.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The link is not at offset 0, so a wrong offset is visible.
struct Node {
    uint32_t id;
    CPriority m_priority;
};

struct SeqNode {
    uint32_t id;
    CPrioritySeq m_priority;
};

using Queue = PRIQUE_DECLARE(Node, m_priority);
using SeqQueue = PRIQUE_DECLARE(SeqNode, m_priority);

struct FloatNode {
    uint32_t id;
    CPriorityF m_priority;
};

using FloatQueue = PRIQUE_DECLARE(FloatNode, m_priority);

// Every node sits where its link says, and no child comes strictly before
// its parent.
template <class Q, class Link>
void CheckHeap(const Q& queue) {
    for (uint32_t i = 0; i < queue.Count(); ++i) {
        const Link* const link = queue.PriorityOf(queue.At(i));
        ASSERT_TRUE(link->IsLinked());
        ASSERT_EQ(i, link->Index());
        if (i) {
            ASSERT_FALSE(Link::IsBefore(*link, *queue.PriorityOf(queue.At((i - 1) / 2)))) << i;
        }
    }
}

} // namespace

// Priorities are times compared by the sign of their 32-bit difference.
TEST(PriorityQueue, OrderAcrossTheWrap) {
    struct Case {
        uint32_t first;
        uint32_t second;
    };
    static const Case kCases[] = {
        {0x80000000u - 16, 0x80000000u + 16}, // the clock crossed the sign boundary
        {0xFFFFFFF0u, 0x00000010u},           // and the unsigned one
        {0x7FFFFFFFu, 0x80000000u},
        {5, 6},
    };
    for (const Case& test : kCases) {
        for (const bool lowFirst : {true, false}) {
            Node low{1, CPriority(test.first)}, high{2, CPriority(test.second)};
            Queue queue;
            queue.Insert(lowFirst ? &low : &high);
            queue.Insert(lowFirst ? &high : &low);
            EXPECT_EQ(&low, queue.Pop()) << std::hex << test.first;
            EXPECT_EQ(&high, queue.Pop());
            EXPECT_EQ(nullptr, queue.Pop());
            EXPECT_FALSE(low.m_priority.IsLinked());
        }
    }
}

// Equal priorities come out by sequence number, itself compared by the sign
// of its difference.
TEST(PriorityQueue, TiesBySequenceNumber) {
    // In order: FFFFFFFE, FFFFFFFF, 0, 1, 2, 3.
    const uint32_t sequences[] = {0xFFFFFFFEu, 3, 0xFFFFFFFFu, 0, 1, 2};
    std::vector<SeqNode> nodes;
    for (uint32_t i = 0; i < 6; ++i)
        nodes.push_back({i, CPrioritySeq(1000, sequences[i])});
    SeqNode earlier{9, CPrioritySeq(999, 50)};
    SeqQueue queue;
    for (SeqNode& node : nodes)
        queue.Insert(&node);
    queue.Insert(&earlier);
    std::vector<uint32_t> order;
    while (SeqNode* node = queue.Pop())
        order.push_back(node->m_priority.Sequence());
    EXPECT_EQ((std::vector<uint32_t>{50, 0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1, 2, 3}), order);
}

// Removing any node by its index or by itself keeps the heap in order.
TEST(PriorityQueue, RemoveArbitraryNodes) {
    std::mt19937 random(7);
    std::vector<Node> nodes(200);
    Queue queue;
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        nodes[i] = {i, CPriority(random() % 50)};
        queue.Insert(&nodes[i]);
    }
    CheckHeap<Queue, CPriority>(queue);
    std::multiset<uint32_t> left;
    for (const Node& node : nodes)
        left.insert(node.m_priority.Priority());
    while (queue.Count() > 1) {
        const uint32_t index = random() % queue.Count();
        Node* const node = queue.At(index);
        if (index & 1)
            queue.RemoveAt(index);
        else
            queue.Remove(node);
        EXPECT_FALSE(node->m_priority.IsLinked());
        EXPECT_EQ(0u, node->m_priority.Index());
        left.erase(left.find(node->m_priority.Priority()));
        CheckHeap<Queue, CPriority>(queue);
        ASSERT_EQ(*left.begin(), queue.Top()->m_priority.Priority());
    }
}

// Random inserts, pops and removals against an ordered reference, with the
// clock and the sequence numbers crossing their wraps. The reference counts
// in 64 bits; the queued keys stay far closer than 2^31 to each other.
TEST(PriorityQueue, RandomOperationsMatchAReference) {
    for (const uint64_t start : {0x7FFF8000ull, 0xFFFF8000ull}) {
        std::mt19937 random((uint32_t)start);
        std::vector<SeqNode> nodes(300);
        std::vector<std::pair<uint64_t, uint64_t>> keys(nodes.size()); // (priority, sequence)
        for (uint32_t i = 0; i < nodes.size(); ++i)
            nodes[i].id = i;
        SeqQueue queue;
        std::set<std::tuple<uint64_t, uint64_t, uint32_t>> reference;
        uint64_t now = start;
        uint64_t sequence = 0xFFFFF000u;
        for (int step = 0; step < 40000; ++step) {
            now += random() % 128;
            SeqNode& node = nodes[random() % nodes.size()];
            const uint32_t op = random() % 8;
            if (op < 4 && !node.m_priority.IsLinked()) {
                // Few distinct priorities: ties are common.
                keys[node.id] = {now + random() % 64, sequence++};
                node.m_priority.SetPriority((uint32_t)keys[node.id].first);
                node.m_priority.SetSequence((uint32_t)keys[node.id].second);
                queue.Insert(&node);
                reference.emplace(keys[node.id].first, keys[node.id].second, node.id);
            } else if (op < 6 && node.m_priority.IsLinked()) {
                reference.erase(std::make_tuple(keys[node.id].first, keys[node.id].second, node.id));
                queue.Remove(&node);
            } else if (SeqNode* const top = queue.Pop()) {
                ASSERT_EQ(std::get<2>(*reference.begin()), top->id) << step;
                reference.erase(reference.begin());
            }
            ASSERT_EQ(reference.size(), queue.Count());
            if (!reference.empty()) {
                ASSERT_EQ(std::get<2>(*reference.begin()), queue.Top()->id) << step;
                ASSERT_LT(std::get<0>(*reference.rbegin()) - std::get<0>(*reference.begin()), 1u << 30);
            }
        }
        EXPECT_GT(now, (start | 0x7FFFFFFF) + 1); // the clock crossed a wrap
        CheckHeap<SeqQueue, CPrioritySeq>(queue);
    }
}

// Float keys come out highest first, negative ones (a search's costs) and
// signed zeros included, through inserts, pops and removals at any place.
TEST(PriorityQueue, FloatKeysHighestFirst) {
    std::mt19937 random(11);
    std::vector<FloatNode> nodes(300);
    for (uint32_t i = 0; i < nodes.size(); ++i)
        nodes[i].id = i;
    FloatQueue queue;
    std::multiset<float> reference;
    for (int step = 0; step < 40000; ++step) {
        FloatNode& node = nodes[random() % nodes.size()];
        const uint32_t op = random() % 8;
        if (op < 4 && !node.m_priority.IsLinked()) {
            // Few distinct keys around zero: ties and both zeros are common.
            const float key = (float)((int)(random() % 41) - 20) * 0.25f;
            node.m_priority.SetPriority(key == 0.0f && (random() & 1) ? -0.0f : key);
            queue.Insert(&node);
            reference.insert(node.m_priority.Priority());
        } else if (op < 6 && node.m_priority.IsLinked()) {
            reference.erase(reference.find(node.m_priority.Priority()));
            queue.Remove(&node);
        } else if (FloatNode* const top = queue.Pop()) {
            ASSERT_EQ(*reference.rbegin(), top->m_priority.Priority()) << step;
            reference.erase(std::prev(reference.end()));
        }
        ASSERT_EQ(reference.size(), queue.Count());
        if (!reference.empty()) {
            ASSERT_EQ(*reference.rbegin(), queue.Top()->m_priority.Priority()) << step;
        }
    }
    CheckHeap<FloatQueue, CPriorityF>(queue);
    queue.Clear();
    for (const FloatNode& node : nodes)
        EXPECT_FALSE(node.m_priority.IsLinked());

    FloatNode low{1, CPriorityF(-7.5f)}, high{2, CPriorityF(-0.5f)};
    queue.Insert(&low);
    queue.Insert(&high);
    EXPECT_EQ(&high, queue.Pop());
    EXPECT_EQ(&low, queue.Pop());
    EXPECT_DEATH(
        {
            queue.Insert(&low);
            low.m_priority.SetPriority(1.0f);
        },
        "Assertion: !IsLinked\\(\\)");
}

TEST(PriorityQueue, ClearAndDestructionUnlinkTheNodes) {
    Node a{1, CPriority(30)}, b{2, CPriority(10)};
    {
        Queue queue;
        queue.Insert(&a);
        queue.Insert(&b);
        queue.Clear();
        EXPECT_EQ(0u, queue.Count());
        EXPECT_FALSE(a.m_priority.IsLinked());
        queue.Insert(&a);
        queue.Insert(&b);
        // A node that goes away takes itself out.
        {
            Node c{3, CPriority(5)};
            queue.Insert(&c);
            EXPECT_EQ(&c, queue.Top());
            Node copy = c; // a copy is not queued
            EXPECT_FALSE(copy.m_priority.IsLinked());
            EXPECT_EQ(5u, copy.m_priority.Priority());
        }
        EXPECT_EQ(2u, queue.Count());
        EXPECT_EQ(&b, queue.Top());
        CheckHeap<Queue, CPriority>(queue);
    }
    EXPECT_FALSE(a.m_priority.IsLinked());
    EXPECT_FALSE(b.m_priority.IsLinked());
}

TEST(PriorityQueueDeath, AssertionTexts) {
    Node a{1, CPriority(3)}, b{2, CPriority(4)};
    Queue queue, other;
    queue.Insert(&a);
    EXPECT_DEATH(queue.Insert(&a), "Assertion: !priority->IsLinked\\(\\)");
    EXPECT_DEATH(other.Insert(&a), "Assertion: !priority->IsLinked\\(\\)");
    EXPECT_DEATH(other.Remove(&a), "Assertion: priority->m_queue == this");
    EXPECT_DEATH(queue.RemoveAt(1), "Assertion: index < m_heap.Count\\(\\)");
    EXPECT_DEATH(queue.SetLinkOffset(0), "Assertion: m_linkOffset == LINK_OFFSET_UNINIT");
    EXPECT_DEATH(a.m_priority.SetPriority(5), "Assertion: !IsLinked\\(\\)");
    EXPECT_DEATH(a.m_priority = b.m_priority, "Assertion: !IsLinked\\(\\)");
    TPriorityQueue<Node> noOffset;
    EXPECT_DEATH(noOffset.Insert(&b), "Assertion: m_linkOffset != LINK_OFFSET_UNINIT");
}
