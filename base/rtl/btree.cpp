#include "base/rtl/btree.h"

#include "base/os/core/err.h"
#include "base/rtl/btreeint.h"

#include <cstring>

struct CBTree::Split {
    void* element; // moves up into the parent
    Node* right;   // the new node after it
};

namespace {

// The number of elements of node not after key: where a new element equal to
// key goes, and (less one) where an equal element sits. *equal tells whether
// the element before that position equals key.
uint32_t IBTreeSearch(const CBTree::Node* node, const void* key, BTreeCompareProc compareFn, void* userData,
                      bool* equal) {
    uint32_t low = 0;
    uint32_t high = node->count;
    *equal = false;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        const int result = compareFn(key, node->elements[mid], userData);
        if (result < 0) {
            high = mid;
        } else {
            // The last element taken this way ends up just before the position.
            low = mid + 1;
            *equal = !result;
        }
    }
    return low;
}

// Closes the gap of element pos and child pos; the last child slot keeps a
// stale pointer for the caller to clear.
void IBTreeShiftDown(CBTree::Node* node, uint32_t pos) {
    memmove(node->elements + pos, node->elements + pos + 1, (node->count - pos - 1) * sizeof(void*));
    memmove(node->children + pos, node->children + pos + 1, (node->count - pos) * sizeof(CBTree::Node*));
}

} // namespace

// ---------------------------------------------------------------------------
// CBTree

CBTree::CBTree(BTreeCompareProc compareFn, size_t elementBytes, void* userData)
    : m_compareFn(compareFn), m_userData(userData), m_elementBytes(elementBytes) {
    ASSERT(compareFn);
    ASSERT(elementBytes);
}

CBTree::~CBTree() {
    ASSERT(!m_iterators);
    // The pools free every node and element copy at once.
}

CBTree::Node* CBTree::NewNode() {
    Node* const node = static_cast<Node*>(m_nodePool.Alloc(sizeof(Node), "BTreeNode", 0));
    memset(node, 0, sizeof(Node));
    return node;
}

void CBTree::FreeNode(Node* node) {
    m_nodePool.Free(node);
}

void* CBTree::Insert(const void* element) {
    ASSERT(!m_iterators);
    ASSERT(element);
    ASSERT(m_count < UINT32_MAX);
    void* const copy = m_elementPool.Alloc(m_elementBytes, "BTreeSpare", 0);
    memcpy(copy, element, m_elementBytes);

    Split split;
    if (!m_root) {
        m_root = NewNode();
        m_root->count = 1;
        m_root->elements[0] = copy;
        m_depth = 1;
    } else if (InsertInto(m_root, copy, &split)) {
        ASSERT(m_depth < BTREE_DEPTH_MAX);
        Node* const root = NewNode();
        root->count = 1;
        root->elements[0] = split.element;
        root->children[0] = m_root;
        root->children[1] = split.right;
        m_root = root;
        ++m_depth;
    }
    ++m_count;
    return copy;
}

// True when node split; *split then holds what goes up to the parent.
bool CBTree::InsertInto(Node* node, void* element, Split* split) {
    bool equal;
    const uint32_t pos = IBTreeSearch(node, element, m_compareFn, m_userData, &equal);
    if (IBTreeNodeIsLeaf(node))
        return PlaceInNode(node, pos, element, nullptr, split);
    Split childSplit;
    if (!InsertInto(node->children[pos], element, &childSplit))
        return false;
    return PlaceInNode(node, pos, childSplit.element, childSplit.right, split);
}

// Places element at pos with right as the child after it. A full node
// splits: of the 17 elements, the first 8 stay, the ninth goes up and the
// last 8 move to a new node with the children after the ninth.
bool CBTree::PlaceInNode(Node* node, uint32_t pos, void* element, Node* right, Split* split) {
    if (node->count < BTREE_ELEMENTS_MAX) {
        const uint32_t after = node->count - pos;
        memmove(node->elements + pos + 1, node->elements + pos, after * sizeof(void*));
        memmove(node->children + pos + 2, node->children + pos + 1, after * sizeof(Node*));
        node->elements[pos] = element;
        node->children[pos + 1] = right;
        ++node->count;
        return false;
    }

    void* elements[BTREE_ELEMENTS_MAX + 1];
    Node* children[BTREE_ELEMENTS_MAX + 2];
    memcpy(elements, node->elements, pos * sizeof(void*));
    elements[pos] = element;
    memcpy(elements + pos + 1, node->elements + pos, (BTREE_ELEMENTS_MAX - pos) * sizeof(void*));
    memcpy(children, node->children, (pos + 1) * sizeof(Node*));
    children[pos + 1] = right;
    memcpy(children + pos + 2, node->children + pos + 1, (BTREE_ELEMENTS_MAX - pos) * sizeof(Node*));

    const uint32_t half = BTREE_ELEMENTS_MIN;
    Node* const newNode = NewNode();
    memcpy(node->elements, elements, half * sizeof(void*));
    memcpy(node->children, children, (half + 1) * sizeof(Node*));
    memset(node->children + half + 1, 0, (BTREE_ELEMENTS_MAX - half) * sizeof(Node*));
    node->count = half;
    memcpy(newNode->elements, elements + half + 1, half * sizeof(void*));
    memcpy(newNode->children, children + half + 1, (half + 1) * sizeof(Node*));
    newNode->count = half;

    split->element = elements[half];
    split->right = newNode;
    return true;
}

bool CBTree::Remove(const void* key) {
    ASSERT(!m_iterators);
    if (!m_root)
        return false;
    void* const removed = RemoveFrom(m_root, key);
    if (!removed)
        return false;
    m_elementPool.Free(removed);
    --m_count;
    // An empty root hands over to its only child (none when it was a leaf).
    if (!m_root->count) {
        Node* const oldRoot = m_root;
        m_root = oldRoot->children[0];
        FreeNode(oldRoot);
        --m_depth;
    }
    return true;
}

// Takes an element equal to key out of node's subtree and returns it, null
// when there is none; children left short are repaired on the way back.
void* CBTree::RemoveFrom(Node* node, const void* key) {
    bool equal;
    const uint32_t pos = IBTreeSearch(node, key, m_compareFn, m_userData, &equal);
    if (equal) {
        const uint32_t index = pos - 1;
        void* const removed = node->elements[index];
        if (IBTreeNodeIsLeaf(node)) {
            IBTreeShiftDown(node, index);
            --node->count;
            return removed;
        }
        // The in-order successor takes the element's place in the inner node.
        node->elements[index] = RemoveFirst(node->children[index + 1]);
        RepairChild(node, index + 1);
        return removed;
    }
    if (IBTreeNodeIsLeaf(node))
        return nullptr;
    void* const removed = RemoveFrom(node->children[pos], key);
    if (removed)
        RepairChild(node, pos);
    return removed;
}

void* CBTree::RemoveFirst(Node* node) {
    if (IBTreeNodeIsLeaf(node)) {
        void* const first = node->elements[0];
        IBTreeShiftDown(node, 0);
        --node->count;
        return first;
    }
    void* const first = RemoveFirst(node->children[0]);
    RepairChild(node, 0);
    return first;
}

// A child left with fewer than 8 elements borrows one through the parent
// from a neighbour that can spare it, else merges with a neighbour.
void CBTree::RepairChild(Node* parent, uint32_t childIndex) {
    if (parent->children[childIndex]->count >= BTREE_ELEMENTS_MIN)
        return;
    if (childIndex && parent->children[childIndex - 1]->count > BTREE_ELEMENTS_MIN)
        RotateRight(parent, childIndex - 1);
    else if (childIndex < parent->count && parent->children[childIndex + 1]->count > BTREE_ELEMENTS_MIN)
        RotateLeft(parent, childIndex);
    else
        Merge(parent, childIndex ? childIndex - 1 : 0);
}

// The last element of child leftIndex goes up, the separator down into the
// front of the child after it.
void CBTree::RotateRight(Node* parent, uint32_t leftIndex) {
    Node* const left = parent->children[leftIndex];
    Node* const right = parent->children[leftIndex + 1];
    memmove(right->elements + 1, right->elements, right->count * sizeof(void*));
    memmove(right->children + 1, right->children, (right->count + 1) * sizeof(Node*));
    right->elements[0] = parent->elements[leftIndex];
    right->children[0] = left->children[left->count];
    ++right->count;
    parent->elements[leftIndex] = left->elements[left->count - 1];
    left->children[left->count] = nullptr;
    --left->count;
}

// The first element of child leftIndex + 1 goes up, the separator down onto
// the end of child leftIndex.
void CBTree::RotateLeft(Node* parent, uint32_t leftIndex) {
    Node* const left = parent->children[leftIndex];
    Node* const right = parent->children[leftIndex + 1];
    left->elements[left->count] = parent->elements[leftIndex];
    left->children[left->count + 1] = right->children[0];
    ++left->count;
    parent->elements[leftIndex] = right->elements[0];
    IBTreeShiftDown(right, 0);
    right->children[right->count] = nullptr;
    --right->count;
}

// Child leftIndex, the separator and child leftIndex + 1 become one node.
void CBTree::Merge(Node* parent, uint32_t leftIndex) {
    Node* const left = parent->children[leftIndex];
    Node* const right = parent->children[leftIndex + 1];
    ASSERT(left->count + 1 + right->count <= BTREE_ELEMENTS_MAX);
    left->elements[left->count] = parent->elements[leftIndex];
    memcpy(left->elements + left->count + 1, right->elements, right->count * sizeof(void*));
    memcpy(left->children + left->count + 1, right->children, (right->count + 1) * sizeof(Node*));
    left->count += 1 + right->count;
    FreeNode(right);

    // The separator and the right child leave the parent.
    memmove(parent->elements + leftIndex, parent->elements + leftIndex + 1,
            (parent->count - leftIndex - 1) * sizeof(void*));
    memmove(parent->children + leftIndex + 1, parent->children + leftIndex + 2,
            (parent->count - leftIndex - 1) * sizeof(Node*));
    parent->children[parent->count] = nullptr;
    --parent->count;
}

void* CBTree::Find(const void* key, BTreeCompareProc compareFn, void* userData) const {
    ASSERT(compareFn);
    for (const Node* node = m_root; node;) {
        bool equal;
        const uint32_t pos = IBTreeSearch(node, key, compareFn, userData, &equal);
        if (equal)
            return node->elements[pos - 1];
        node = node->children[pos];
    }
    return nullptr;
}

void* CBTree::FindNotBelow(const void* key, BTreeCompareProc compareFn, void* userData) const {
    ASSERT(compareFn);
    // Each node narrows the answer to one of its gaps: the element right
    // after the gap is the best so far, and only the gap's child can hold a
    // smaller one.
    void* best = nullptr;
    for (const Node* node = m_root; node;) {
        uint32_t low = 0;
        uint32_t high = node->count;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            if (compareFn(key, node->elements[mid], userData) <= 0)
                high = mid;
            else
                low = mid + 1;
        }
        if (low < node->count)
            best = node->elements[low];
        node = node->children[low];
    }
    return best;
}

// ---------------------------------------------------------------------------
// CBTreeIter

CBTreeIter::CBTreeIter(CBTree* tree, bool forward) : m_tree(tree), m_forward(forward) {
    ASSERT(tree);
    ++tree->m_iterators;
    if (!tree->m_root)
        return;
    if (forward)
        DescendFirst(tree->m_root);
    else
        DescendLast(tree->m_root);
}

CBTreeIter::~CBTreeIter() {
    ASSERT(m_tree->m_iterators);
    --m_tree->m_iterators;
}

void CBTreeIter::Push(const CBTree::Node* node, uint32_t pos) {
    ASSERT(m_depth < BTREE_DEPTH_MAX);
    m_stack[m_depth++] = {node, pos};
}

// Down the last children of node to its subtree's largest element.
void CBTreeIter::DescendLast(const CBTree::Node* node) {
    while (!IBTreeNodeIsLeaf(node)) {
        Push(node, node->count);
        node = node->children[node->count];
    }
    Push(node, node->count - 1);
}

// Down the first children of node to its subtree's smallest element.
void CBTreeIter::DescendFirst(const CBTree::Node* node) {
    while (!IBTreeNodeIsLeaf(node)) {
        Push(node, 0);
        node = node->children[0];
    }
    Push(node, 0);
}

void* CBTreeIter::Element() const {
    if (!m_depth)
        return nullptr;
    const Step& top = m_stack[m_depth - 1];
    return top.node->elements[top.pos];
}

void CBTreeIter::Prev() {
    ASSERT(!m_forward);
    if (!m_depth)
        return;
    Step& top = m_stack[m_depth - 1];
    // Smaller elements of an inner node sit in the child before the current
    // one; the current index names that child from now on.
    if (!IBTreeNodeIsLeaf(top.node)) {
        DescendLast(top.node->children[top.pos]);
        return;
    }
    if (top.pos) {
        --top.pos;
        return;
    }
    // Up to the first ancestor entered by a child that has an element before it.
    for (--m_depth; m_depth; --m_depth) {
        Step& step = m_stack[m_depth - 1];
        if (step.pos) {
            --step.pos;
            return;
        }
    }
}

void CBTreeIter::Next() {
    ASSERT(m_forward);
    if (!m_depth)
        return;
    Step& top = m_stack[m_depth - 1];
    // Larger elements of an inner node sit in the child after the current one.
    if (!IBTreeNodeIsLeaf(top.node)) {
        ++top.pos;
        DescendFirst(top.node->children[top.pos]);
        return;
    }
    if (top.pos + 1 < top.node->count) {
        ++top.pos;
        return;
    }
    // Up to the first ancestor entered by a child that has an element after it.
    for (--m_depth; m_depth; --m_depth) {
        const Step& step = m_stack[m_depth - 1];
        if (step.pos < step.node->count)
            return;
    }
}
