// CBTree: a balanced tree of fixed-size elements kept in order.
//
// The tree holds copies of its elements, each in a pool slot that stays put
// until the element is removed, so the pointers that Insert and Find return
// stay valid that long. Nodes hold 8 to 16 elements (the root 1 to 16), so
// the tree stays shallow. The compare function orders a key (its first
// argument) against an element: negative, zero or positive. Equal elements
// may repeat; a new one goes after its equals.
//
// Find may use another compare function than the tree's own, as long as it
// orders the elements the same way (for instance one that takes a bare
// offset as its key against elements that begin with an offset).
//
// CBTreeIter walks the elements in one direction, downward from the largest
// or upward from the smallest. The tree cannot change while an iterator
// lives: Insert, Remove and destruction assert that none does.
// Not thread-safe: whoever shares a tree between threads locks around it.
#pragma once

#include "base/rtl/core/pool.h"

#include <cstddef>
#include <cstdint>

using BTreeCompareProc = int (*)(const void* key, const void* element, void* userData);

constexpr uint32_t BTREE_ELEMENTS_MAX = 16;
constexpr uint32_t BTREE_ELEMENTS_MIN = 8;
// Past 10 levels a tree holds more elements than its 32-bit count can.
constexpr uint32_t BTREE_DEPTH_MAX = 16;

class CBTree {
public:
    // The node layout, for walkers that check the tree's shape (btreeint.h).
    struct Node;

    CBTree(BTreeCompareProc compareFn, size_t elementBytes, void* userData = nullptr);
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;
    ~CBTree();

    // Copies elementBytes from element into the tree; returns the copy.
    void* Insert(const void* element);
    // Removes one element equal to key; false when there is none.
    bool Remove(const void* key);
    // An element equal to key, or null.
    void* Find(const void* key) const { return Find(key, m_compareFn, m_userData); }
    void* Find(const void* key, BTreeCompareProc compareFn, void* userData) const;
    // The smallest element that key does not order after (the first element
    // not below key), or null when every element is below it.
    void* FindNotBelow(const void* key) const { return FindNotBelow(key, m_compareFn, m_userData); }
    void* FindNotBelow(const void* key, BTreeCompareProc compareFn, void* userData) const;

    uint32_t Count() const { return m_count; }
    uint32_t Depth() const { return m_depth; }
    size_t ElementBytes() const { return m_elementBytes; }
    const Node* Root() const { return m_root; }

private:
    friend class CBTreeIter;
    struct Split;

    Node* NewNode();
    void FreeNode(Node* node);
    bool InsertInto(Node* node, void* element, Split* split);
    bool PlaceInNode(Node* node, uint32_t pos, void* element, Node* right, Split* split);
    void* RemoveFrom(Node* node, const void* key);
    void* RemoveFirst(Node* node);
    void RepairChild(Node* parent, uint32_t childIndex);
    void RotateRight(Node* parent, uint32_t leftIndex);
    void RotateLeft(Node* parent, uint32_t leftIndex);
    void Merge(Node* parent, uint32_t leftIndex);

    Node* m_root = nullptr;
    BTreeCompareProc m_compareFn;
    void* m_userData;
    CPool m_elementPool;
    CPool m_nodePool;
    size_t m_elementBytes;
    uint32_t m_count = 0;
    uint32_t m_depth = 0;
    uint32_t m_iterators = 0;
};

class CBTreeIter {
public:
    explicit CBTreeIter(CBTree* tree, bool forward = false);
    CBTreeIter(const CBTreeIter&) = delete;
    CBTreeIter& operator=(const CBTreeIter&) = delete;
    ~CBTreeIter();

    // The current element, null past the end.
    void* Element() const;
    // To the next smaller element (a downward iterator).
    void Prev();
    // To the next larger element (an upward iterator).
    void Next();

private:
    struct Step {
        const CBTree::Node* node;
        // On top: the current element's index; below: the child followed.
        uint32_t pos;
    };

    void Push(const CBTree::Node* node, uint32_t pos);
    void DescendLast(const CBTree::Node* node);
    void DescendFirst(const CBTree::Node* node);

    CBTree* m_tree;
    bool m_forward;
    uint32_t m_depth = 0;
    Step m_stack[BTREE_DEPTH_MAX];
};
