#include <gtest/gtest.h>

#include "base/rtl/btree.h"
#include "base/rtl/btreeint.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Ordered by key alone; the serial tells equal keys apart.
struct Element {
    uint32_t key;
    uint32_t serial;
};

int CompareKeys(const void* key, const void* element, void*) {
    const uint32_t a = static_cast<const Element*>(key)->key;
    const uint32_t b = static_cast<const Element*>(element)->key;
    return (a > b) - (a < b);
}

struct Walk {
    std::vector<Element> elements;
    uint32_t leafDepth = 0;
    std::string fault; // the first shape fault met
};

// Checks one subtree's shape and appends its elements in order. Plain tests
// instead of assertion macros: this runs over every node after every step.
void WalkNode(const CBTree::Node* node, bool isRoot, uint32_t depth, Walk* walk) {
    if (node->count > BTREE_ELEMENTS_MAX || node->count < (isRoot ? 1u : BTREE_ELEMENTS_MIN)) {
        walk->fault = "a node of " + std::to_string(node->count) + " elements";
        return;
    }
    const bool leaf = IBTreeNodeIsLeaf(node);
    if (leaf && !walk->leafDepth)
        walk->leafDepth = depth;
    if (leaf && walk->leafDepth != depth) {
        walk->fault = "leaves at depths " + std::to_string(walk->leafDepth) + " and " + std::to_string(depth);
        return;
    }
    for (uint32_t i = 0; i <= node->count && walk->fault.empty(); ++i) {
        if (leaf != (node->children[i] == nullptr)) {
            walk->fault = "a missing or stray child";
            return;
        }
        if (!leaf)
            WalkNode(node->children[i], false, depth + 1, walk);
        if (i < node->count)
            walk->elements.push_back(*static_cast<const Element*>(node->elements[i]));
    }
}

// The tree's elements in order, after checking every node's size, the depth
// of the leaves, the order, and that equal keys keep the order of insertion.
const std::vector<Element>& CheckTree(const CBTree& tree) {
    // Kept between calls: the random test checks after every step.
    static Walk walk;
    walk.elements.clear();
    walk.leafDepth = 0;
    walk.fault.clear();
    if (tree.Root())
        WalkNode(tree.Root(), true, 1, &walk);
    EXPECT_EQ("", walk.fault);
    EXPECT_EQ(walk.leafDepth, tree.Depth());
    EXPECT_EQ(walk.elements.size(), tree.Count());
    size_t misplaced = 0;
    for (size_t i = 1; i < walk.elements.size(); ++i) {
        const Element& a = walk.elements[i - 1];
        const Element& b = walk.elements[i];
        if (!(a.key < b.key || (a.key == b.key && a.serial < b.serial)))
            misplaced = i;
    }
    EXPECT_EQ(0u, misplaced);
    return walk.elements;
}

std::vector<uint32_t> Keys(const std::vector<Element>& elements) {
    std::vector<uint32_t> keys;
    for (const Element& element : elements)
        keys.push_back(element.key);
    return keys;
}

std::vector<uint32_t> Iterate(CBTree* tree, bool forward) {
    std::vector<uint32_t> keys;
    CBTreeIter iter(tree, forward);
    for (; iter.Element(); forward ? iter.Next() : iter.Prev())
        keys.push_back(static_cast<const Element*>(iter.Element())->key);
    return keys;
}

} // namespace

// A full leaf splits into two of 8 around the element that moves up, wherever
// the new element falls.
TEST(BTree, SplitLeavesEightOnEachSide) {
    for (const uint32_t newKey : {0u, 5u, 15u, 16u, 17u, 25u, 99u}) {
        CBTree tree(CompareKeys, sizeof(Element));
        for (uint32_t i = 0; i < 16; ++i) {
            const Element element{1 + 6 * i, i};
            tree.Insert(&element);
        }
        EXPECT_EQ(1u, tree.Depth());
        const Element element{newKey, 16};
        tree.Insert(&element);
        CheckTree(tree);
        ASSERT_EQ(2u, tree.Depth());
        EXPECT_EQ(1u, tree.Root()->count);
        EXPECT_EQ(8u, tree.Root()->children[0]->count);
        EXPECT_EQ(8u, tree.Root()->children[1]->count);
    }
}

// Random inserts, removals and finds over a small key space (so keys repeat)
// against std::multiset, checking the tree's shape after every operation.
TEST(BTree, RandomOperationsMatchAMultiset) {
    std::mt19937 random(1234);
    CBTree tree(CompareKeys, sizeof(Element));
    std::multiset<uint32_t> reference;
    uint32_t serial = 0;
    uint32_t maxDepth = 0;
    bool emptiedAfterThreeLevels = false;
    // Grow past three levels, shrink to nothing, grow again.
    const struct {
        int steps;
        uint32_t insertPercent;
    } phases[] = {{4000, 80}, {8000, 10}, {2000, 60}};
    for (const auto& phase : phases) {
        for (int step = 0; step < phase.steps; ++step) {
            Element element{(uint32_t)(random() % 1500), serial++};
            // Half the removals aim at a key that is there, so the tree empties.
            if ((random() & 1) && !reference.empty())
                element.key = *std::next(reference.begin(), random() % reference.size());
            if (random() % 100 < phase.insertPercent) {
                Element* const copy = static_cast<Element*>(tree.Insert(&element));
                ASSERT_NE(&element, copy);
                ASSERT_EQ(element.serial, copy->serial);
                reference.insert(element.key);
            } else {
                const auto found = reference.find(element.key);
                ASSERT_EQ(found != reference.end(), tree.Remove(&element)) << step;
                if (found != reference.end())
                    reference.erase(found);
            }
            const Element probe{(uint32_t)(random() % 1500), 0};
            const Element* const found = static_cast<const Element*>(tree.Find(&probe));
            ASSERT_EQ(reference.count(probe.key) != 0, found != nullptr);
            if (found) {
                ASSERT_EQ(probe.key, found->key);
            }
            // The first element not below the probe: of equal keys, the first inserted.
            const Element* const ceiling = static_cast<const Element*>(tree.FindNotBelow(&probe));
            const auto bound = reference.lower_bound(probe.key);
            ASSERT_EQ(bound != reference.end(), ceiling != nullptr);
            if (ceiling) {
                ASSERT_EQ(*bound, ceiling->key);
            }
            const std::vector<Element>& elements = CheckTree(tree);
            ASSERT_FALSE(::testing::Test::HasFailure()) << step;
            if (ceiling) {
                const auto sameKey = [&](const Element& element) { return element.key == ceiling->key; };
                const auto first = std::find_if(elements.begin(), elements.end(), sameKey);
                ASSERT_EQ(first->serial, ceiling->serial) << step;
            }
            ASSERT_TRUE(std::equal(reference.begin(), reference.end(), elements.begin(), elements.end(),
                                   [](uint32_t key, const Element& element) { return key == element.key; }))
                << step;
            maxDepth = std::max(maxDepth, tree.Depth());
            emptiedAfterThreeLevels |= maxDepth >= 3 && !tree.Count();
        }
    }
    EXPECT_TRUE(emptiedAfterThreeLevels);
}

// Elements of the inner nodes of a three-level tree leave through their
// in-order successors, and the nodes stay within their sizes.
TEST(BTree, RemoveFromInnerNodesOfThreeLevels) {
    CBTree tree(CompareKeys, sizeof(Element));
    std::multiset<uint32_t> reference;
    for (uint32_t i = 0; i < 1000; ++i) {
        const Element element{(i * 7919) % 1000, i};
        tree.Insert(&element);
        reference.insert(element.key);
    }
    ASSERT_EQ(3u, tree.Depth());
    // The root's elements, then those of its children, one at a time.
    for (int round = 0; round < 40; ++round) {
        const CBTree::Node* const root = tree.Root();
        const CBTree::Node* const node = (round & 1) ? root->children[round % (root->count + 1)] : root;
        ASSERT_FALSE(IBTreeNodeIsLeaf(node));
        const Element key = *static_cast<const Element*>(node->elements[node->count / 2]);
        ASSERT_TRUE(tree.Remove(&key));
        reference.erase(reference.find(key.key));
        ASSERT_EQ(nullptr, tree.Find(&key));
        ASSERT_EQ(std::vector<uint32_t>(reference.begin(), reference.end()), Keys(CheckTree(tree)));
        if (tree.Depth() < 3)
            break;
    }
    EXPECT_EQ(reference.size(), tree.Count());
}

TEST(BTree, RemovingAnAbsentKeyChangesNothing) {
    CBTree tree(CompareKeys, sizeof(Element));
    const Element missing{5, 0};
    EXPECT_FALSE(tree.Remove(&missing));
    EXPECT_EQ(nullptr, tree.Find(&missing));
    for (uint32_t i = 0; i < 300; ++i) {
        const Element element{10 * i, i};
        tree.Insert(&element);
    }
    const std::vector<Element> before = CheckTree(tree);
    for (const uint32_t key : {5u, 2995u, 3000u, 0xFFFFFFFFu}) {
        const Element probe{key, 0};
        EXPECT_FALSE(tree.Remove(&probe));
    }
    const std::vector<Element> after = CheckTree(tree);
    EXPECT_EQ(Keys(before), Keys(after));
}

// Equal keys go after their equals: iteration upward meets them in the
// order of insertion, downward in the reverse.
TEST(BTree, IterationBothWays) {
    CBTree tree(CompareKeys, sizeof(Element));
    EXPECT_TRUE(Iterate(&tree, false).empty());
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 500; ++i) {
        const Element element{i % 37, i};
        tree.Insert(&element);
        expected.push_back(element.key);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Iterate(&tree, true));
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(expected, Iterate(&tree, false));

    CBTreeIter iter(&tree);
    uint32_t lastSerial = UINT32_MAX;
    for (; iter.Element() && static_cast<Element*>(iter.Element())->key == 36; iter.Prev()) {
        EXPECT_LT(static_cast<Element*>(iter.Element())->serial, lastSerial);
        lastSerial = static_cast<Element*>(iter.Element())->serial;
    }
}

// The archive looks up free extents by a bare offset: a compare function
// of another key type that orders the extents the same way.
TEST(BTree, FindWithAnotherCompareFunction) {
    struct Extent {
        uint64_t offset;
        uint32_t size;
        uint32_t reserved;
    };
    const auto byOffset = [](const void* key, const void* element, void*) {
        const uint64_t a = static_cast<const Extent*>(key)->offset;
        const uint64_t b = static_cast<const Extent*>(element)->offset;
        return (a > b) - (a < b);
    };
    // Zero when the extent holds the offset.
    const auto holding = [](const void* key, const void* element, void* userData) {
        const uint64_t offset = *static_cast<const uint64_t*>(key) + *static_cast<const uint64_t*>(userData);
        const Extent& extent = *static_cast<const Extent*>(element);
        if (offset < extent.offset)
            return -1;
        return offset >= extent.offset + extent.size ? 1 : 0;
    };
    CBTree tree(byOffset, sizeof(Extent));
    for (uint64_t i = 0; i < 400; ++i) {
        const Extent extent{0x100000000ull + i * 0x1000, 0x800, 0};
        tree.Insert(&extent);
    }
    uint64_t bias = 0x100000000ull;
    const uint64_t inside = 0x5123, gap = 0x5923, past = 400 * 0x1000;
    const Extent* const found = static_cast<const Extent*>(tree.Find(&inside, holding, &bias));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(0x100005000ull, found->offset);
    EXPECT_EQ(nullptr, tree.Find(&gap, holding, &bias));
    EXPECT_EQ(nullptr, tree.Find(&past, holding, &bias));
}

TEST(BTreeDeath, ChangesWithALiveIteratorAreRefused) {
    CBTree tree(CompareKeys, sizeof(Element));
    const Element element{1, 0};
    tree.Insert(&element);
    {
        CBTreeIter iter(&tree);
        EXPECT_DEATH(tree.Insert(&element), "Assertion: !m_iterators");
        EXPECT_DEATH(tree.Remove(&element), "Assertion: !m_iterators");
        EXPECT_DEATH(iter.Next(), "Assertion: m_forward");
        CBTreeIter up(&tree, true);
        EXPECT_DEATH(up.Prev(), "Assertion: !m_forward");
    }
    // Released iterators let the tree change again.
    EXPECT_TRUE(tree.Remove(&element));
    EXPECT_DEATH(
        {
            CBTree* const doomed = new CBTree(CompareKeys, sizeof(Element));
            CBTreeIter iter(doomed);
            delete doomed;
        },
        "Assertion: !m_iterators");
}
