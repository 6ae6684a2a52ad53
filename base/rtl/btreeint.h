// The node of CBTree, for the tree itself and for walkers that check its
// shape.
#pragma once

#include "base/rtl/btree.h"

// Child i lies between elements i - 1 and i; leaves have null children.
struct CBTree::Node {
    uint32_t count;
    Node* children[BTREE_ELEMENTS_MAX + 1];
    void* elements[BTREE_ELEMENTS_MAX];
};

inline bool IBTreeNodeIsLeaf(const CBTree::Node* node) {
    return !node->children[0];
}
