#include <gtest/gtest.h>

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/str.h"

#include <cstdint>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

// The hash link is not at offset 0, so a wrong offset is visible.
struct Node {
    uint32_t key;
    char name;
    THashLink m_hashLink;
};

using Table = HASH_DECLARE(Node, m_hashLink);

std::string Names(const Table& table) {
    std::string forward, backward;
    for (const Node* node = table.Head(); node; node = table.Next(node))
        forward += node->name;
    for (const Node* node = table.Tail(); node; node = table.Prev(node))
        backward.insert(backward.begin(), node->name);
    EXPECT_EQ(forward, backward);
    return forward;
}

Node* FindKey(const Table& table, uint32_t key) {
    return table.Find(HashDword(key), [key](const Node& node) { return node.key == key; });
}

// The nodes stored under hash, in slot order.
std::string NamesWithHash(const Table& table, uint32_t hash) {
    std::string names;
    for (const Node* node = table.Find(hash); node; node = table.FindNext(node))
        names += node->name;
    return names;
}

} // namespace

// The integer hashes are the byte hash of the key's little-endian bytes.
TEST(HashKeys, DwordAndQwordEqualTheByteHash) {
    static const uint64_t kKeys[] = {
        0,
        1,
        0xFF,
        0x100,
        0x12345678,
        0x80000000,
        0xFFFFFFFF,
        0x100000000ull,
        0x0123456789ABCDEFull,
        0x8000000000000000ull,
        0xFFFFFFFFFFFFFFFFull,
    };
    for (const uint64_t key : kKeys) {
        uint8_t bytes[8];
        ByteStoreLe64(bytes, key);
        EXPECT_EQ(HashBytes(bytes, 8), HashQword(key)) << std::hex << key;
        EXPECT_EQ(HashBytes(bytes, 4), HashDword((uint32_t)key)) << std::hex << key;
    }
    EXPECT_EQ(HASH_START, HashBytes(nullptr, 0));
    EXPECT_NE(HashDword(1), HashDword(0x01000000));
    EXPECT_NE(HashQword(1), HashDword(1));
}

// Before a node joins a slot of four, the table doubles, as long as the
// doubled count stays within the limit; equal hashes stay together.
TEST(Hash, GrowthBeforeTheFifthNodeOfASlot) {
    struct Case {
        uint32_t slotLimit;
        uint32_t slotsAfterFive;
        uint32_t slotsAfterSix;
    };
    static const Case kCases[] = {{1024, 16, 32}, {16, 16, 16}, {8, 8, 8}, {31, 16, 16}};
    for (const Case& test : kCases) {
        Table table(test.slotLimit);
        EXPECT_EQ(8u, table.SlotCount());
        Node nodes[6] = {{0, 'A', {}}, {0, 'B', {}}, {0, 'C', {}}, {0, 'D', {}}, {0, 'E', {}}, {0, 'F', {}}};
        for (int i = 0; i < 4; ++i)
            table.Insert(&nodes[i], 5);
        EXPECT_EQ(8u, table.SlotCount());
        table.Insert(&nodes[4], 5);
        EXPECT_EQ(test.slotsAfterFive, table.SlotCount()) << test.slotLimit;
        EXPECT_EQ("ABCDE", NamesWithHash(table, 5));
        table.Insert(&nodes[5], 5);
        EXPECT_EQ(test.slotsAfterSix, table.SlotCount()) << test.slotLimit;
        EXPECT_EQ("ABCDEF", NamesWithHash(table, 5));
        EXPECT_EQ("ABCDEF", Names(table));
    }
}

// Growth spreads a crowded slot by the stored hashes; a slot that gets only
// its fourth node does not grow the table.
TEST(Hash, GrowthSplitsTheSlotByStoredHash) {
    Table table;
    Node nodes[5] = {{0, 'A', {}}, {0, 'B', {}}, {0, 'C', {}}, {0, 'D', {}}, {0, 'E', {}}};
    const uint32_t hashes[5] = {3, 11, 19, 27, 35}; // one slot of 8, two of 16
    for (int i = 0; i < 4; ++i)
        table.Insert(&nodes[i], hashes[i]);
    EXPECT_EQ(8u, table.SlotCount());
    table.Insert(&nodes[4], hashes[4]);
    EXPECT_EQ(16u, table.SlotCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(&nodes[i], table.Find(hashes[i]));
    EXPECT_EQ(nullptr, table.Find(43));
    EXPECT_EQ("ABCDE", Names(table));

    // Relinking by hand keeps the order and the stored hashes.
    table.SetSlotCount(2);
    EXPECT_EQ(2u, table.SlotCount());
    table.SetSlotCount(2);
    table.SetSlotCount(4096); // beyond the limit when asked for
    EXPECT_EQ(4096u, table.SlotCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(&nodes[i], table.Find(hashes[i]));
    EXPECT_EQ("ABCDE", Names(table));
}

TEST(Hash, FindComparesTheKeyWithinAHash) {
    Table table;
    Node a{1, 'A', {}}, b{2, 'B', {}}, c{1, 'C', {}}, d{2, 'D', {}};
    for (Node* node : {&a, &b, &c, &d})
        table.Insert(node, 7); // one hash for two keys
    const auto isKey2 = [](const Node& node) { return node.key == 2; };
    EXPECT_EQ(&b, table.Find(7, isKey2));
    EXPECT_EQ(&d, table.FindNext(&b, isKey2));
    EXPECT_EQ(nullptr, table.FindNext(&d, isKey2));
    EXPECT_EQ(nullptr, table.Find(8, isKey2));
    EXPECT_EQ(nullptr, table.Find(7, [](const Node& node) { return node.key == 3; }));
}

TEST(Hash, ReorderRemoveAndIterationOrder) {
    Node a{1, 'A', {}}, b{2, 'B', {}}, c{3, 'C', {}}, d{4, 'D', {}}, e{5, 'E', {}};
    Table table;
    EXPECT_EQ(nullptr, table.Head());
    for (Node* node : {&a, &b, &c, &d, &e})
        table.Insert(node, HashDword(node->key));
    EXPECT_EQ("ABCDE", Names(table));

    table.Reorder(&e, LIST_LINK_AFTER); // to the head
    table.Reorder(&a, LIST_LINK_AFTER, &c);
    table.Reorder(&b); // to the tail
    EXPECT_EQ("ECADB", Names(table));
    EXPECT_EQ(&a, FindKey(table, 1)); // reordering leaves the slots alone

    table.Remove(&c);
    table.Remove(&c);
    EXPECT_EQ("EADB", Names(table));
    EXPECT_EQ(nullptr, FindKey(table, 3));
    EXPECT_FALSE(c.m_hashLink.m_linkToFull.IsLinked());

    // Inserting a node again moves it to the end under its new hash.
    d.key = 40;
    table.Insert(&d, HashDword(d.key));
    EXPECT_EQ("EABD", Names(table));
    EXPECT_EQ(nullptr, FindKey(table, 4));
    EXPECT_EQ(&d, FindKey(table, 40));

    // A node that goes away takes itself out.
    {
        Node f{6, 'F', {}};
        table.Insert(&f, HashDword(f.key));
        EXPECT_EQ("EABDF", Names(table));
    }
    EXPECT_EQ("EABD", Names(table));
    EXPECT_EQ(nullptr, FindKey(table, 6));
}

TEST(Hash, DestroyingTheTableUnlinksItsNodes) {
    Node a{1, 'A', {}}, b{2, 'B', {}};
    {
        Table table;
        table.Insert(&a, 1);
        table.Insert(&b, 1);
    }
    EXPECT_FALSE(a.m_hashLink.m_linkToFull.IsLinked());
    EXPECT_FALSE(a.m_hashLink.m_linkToSlot.IsLinked());
    EXPECT_FALSE(b.m_hashLink.m_linkToSlot.IsLinked());
}

// Text keys hash with StrHashI and compare with StrCmpI.
TEST(Hash, TextKeysMatchWithoutCase) {
    struct Entry {
        const char16_t* name;
        THashLink m_link;
    };
    THash<Entry> table;
    table.SetLinkOffset(offsetof(Entry, m_link));
    Entry alpha{u"Alpha", {}}, beta{u"beta", {}};
    table.Insert(&alpha, StrHashI(alpha.name));
    table.Insert(&beta, StrHashI(beta.name));
    const auto find = [&table](const char16_t* name) {
        return table.Find(StrHashI(name), [name](const Entry& entry) { return !StrCmpI(entry.name, name); });
    };
    EXPECT_EQ(&alpha, find(u"ALPHA"));
    EXPECT_EQ(&alpha, find(u"alpha"));
    EXPECT_EQ(&beta, find(u"BeTa"));
    EXPECT_EQ(nullptr, find(u"Alph"));
    EXPECT_EQ(nullptr, find(u"Alpha "));
}

// Random inserts, reinserts and removals under a small key space, checked
// against a list in table order; small limits keep chains long.
TEST(Hash, RandomOperationsMatchAReference) {
    for (const uint32_t slotLimit : {2u, 64u, 1024u}) {
        std::mt19937 random(slotLimit);
        std::vector<Node> nodes(600);
        for (uint32_t i = 0; i < nodes.size(); ++i)
            nodes[i] = {0, (char)('a' + i % 26), {}};
        Table table(slotLimit);
        std::list<Node*> order;
        for (int step = 0; step < 6000; ++step) {
            Node* const node = &nodes[random() % nodes.size()];
            if (random() % 3) {
                node->key = random() % 200; // repeats: FindKey sees the first
                table.Insert(node, HashDword(node->key));
                order.remove(node);
                order.push_back(node);
            } else {
                table.Remove(node);
                order.remove(node);
            }
            const uint32_t key = random() % 200;
            Node* expected = nullptr;
            for (Node* entry : order) {
                if (entry->key == key) {
                    expected = entry;
                    break;
                }
            }
            ASSERT_EQ(expected, FindKey(table, key)) << step;
        }
        ASSERT_LE(table.SlotCount(), std::max(8u, slotLimit));
        std::list<Node*> walked;
        for (Node* node = table.Head(); node; node = table.Next(node))
            walked.push_back(node);
        EXPECT_EQ(order, walked);
    }
}

TEST(HashDeath, AssertionTexts) {
    Table table;
    EXPECT_DEATH(table.SetSlotCount(6), "Assertion: !\\(count & \\(count - 1\\)\\)");
    EXPECT_DEATH(table.SetSlotCount(1), "Assertion: count >= 2");
    EXPECT_DEATH(table.SetSlotCount(0), "Assertion: count >= 2");
    Node a{1, 'A', {}}, b{2, 'B', {}};
    EXPECT_DEATH(table.Reorder(&a), "Assertion: link.m_linkToFull.IsLinked\\(\\)");
    table.Insert(&a, 1);
    EXPECT_DEATH(table.Reorder(&a, LIST_LINK_AFTER, &b),
                 "Assertion: !existingNode \\|\\| LinkOf\\(existingNode\\)->m_linkToFull.IsLinked\\(\\)");
    EXPECT_DEATH(table.SetLinkOffset(0), "Assertion: !m_fullList.Head\\(\\)");
    THash<Node> noOffset;
    EXPECT_DEATH(noOffset.Insert(&b, 1), "Assertion: m_linkOffset != LINK_OFFSET_UNINIT");
}
