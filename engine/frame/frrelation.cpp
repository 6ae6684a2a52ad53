// The tree of frames: parents and child codes, names, the child and depth
// orders of siblings, layers, popups and overlays.

#include "engine/frame/frint.h"

#include "base/rtl/core/str.h"

namespace {

// The child code or name hash fills the high 32 bits and the parent's address is mixed in by XOR:
// parent 0x1000 with value 5 gives 0x0000000500001000 before hashing. Different pairs can share a
// hash, so the lookups below also compare the parent and the value themselves.
uint32_t HashKey(const FrameRelation* parent, uint32_t value) {
    return HashQword(((uint64_t)value << 32) ^ (uint64_t)(uintptr_t)parent);
}

// One node per popup or overlay; the table's order is the drawing order,
// bottom first.
struct PopupNode {
    // Borrowed: deleting the node leaves the relation alone, so a frame must be taken out of the
    // tables before its relation goes, which Destruct asserts.
    FrameRelation* m_relation;
    THashLink m_hashLink;
};

class CPopupTable {
public:
    // Each node is taken out before it is deleted, so Head moves on and the loop ends with an
    // empty table.
    ~CPopupTable() {
        while (PopupNode* node = m_table.Head()) {
            m_table.Remove(node);
            delete node;
        }
    }

    PopupNode* Find(const FrameRelation* relation) const {
        return m_table.Find(HashQword((uintptr_t)relation),
                            [relation](const PopupNode& node) { return node.m_relation == relation; });
    }
    // The table owns the new node until Remove deletes it. Nothing looks for an earlier entry, so
    // a relation is to be added once at a time.
    void Add(FrameRelation* relation) {
        m_table.Insert(new PopupNode{relation, {}}, HashQword((uintptr_t)relation));
    }
    void Remove(PopupNode* node) {
        m_table.Remove(node);
        delete node;
    }

    PopupNode* Head() const { return m_table.Head(); }
    PopupNode* Tail() const { return m_table.Tail(); }
    PopupNode* Next(const PopupNode* node) const { return m_table.Next(node); }
    PopupNode* Prev(const PopupNode* node) const { return m_table.Prev(node); }
    void Reorder(PopupNode* node, uint32_t linkType, PopupNode* existing) {
        m_table.Reorder(node, linkType, existing);
    }

private:
    THash<PopupNode> m_table{offsetof(PopupNode, m_hashLink)};
};

// Holds every constructed relation. The root has to be entered first and leave last, because the
// root lookups simply take this table's head.
THash<FrameRelation> s_codeTable{offsetof(FrameRelation, m_codeLink)};
// Holds at most one relation for a parent and name hash, unlike the code table, where siblings may
// share a code.
THash<FrameRelation> s_nameTable{offsetof(FrameRelation, m_nameLink)};
CPopupTable s_popupTable;
CPopupTable s_overlayTable;

void DrawOrderChanged() {
    if (const auto changed = IFramePartGetHooks(FRAME_PART_CACHE).drawOrderChanged)
        changed();
}

// Sibling walks that skip markers.
FrameRelation* SkipForward(const CFrameRelationList& list, FrameRelation* node) {
    while (node && node->IsMarker())
        node = list.Next(node);
    return node;
}

FrameRelation* SkipBackward(const CFrameRelationList& list, FrameRelation* node) {
    while (node && node->IsMarker())
        node = list.Prev(node);
    return node;
}

FrameRecord* FrameOf(const FrameRelation* relation) {
    return relation ? relation->m_frame : nullptr;
}

// Null gives 0, but a node that is not null must have a frame. That is why list walks pass through
// SkipForward or SkipBackward before they come here.
FrameId IdOf(const FrameRelation* relation) {
    return relation ? relation->m_frame->msg.m_id : 0;
}

// Links the relation into its parent's depth list after every sibling of
// an equal or lower layer.
void LinkByLayer(FrameRelation* relation) {
    CFrameRelationList& list = relation->GetParent()->m_depthList;
    // Taken out first, so the scan does not meet the relation itself at its old place.
    list.Unlink(relation);
    for (FrameRelation* node = list.Head(); node; node = list.Next(node)) {
        // The first sibling of a strictly higher layer marks the place. With siblings of layers 0,
        // 0, 2, a relation of layer 0 or 1 goes before the last one, and one of layer 2 finds no
        // higher sibling and goes to the end.
        if (!node->IsMarker() && node->m_layer > relation->m_layer) {
            list.Link(relation, LIST_LINK_BEFORE, node);
            return;
        }
    }
    list.Link(relation);
}

// Both tests are needed: child codes belong to one parent, so the same code deeper in the tree
// means some other frame.
bool IsRootChildWithCode(const FrameRelation* relation, uint32_t code) {
    const FrameRelation* const parent = relation->GetParent();
    return parent && !parent->GetParent() && relation->m_keyCode.m_code == code;
}

bool IsTooltip(const FrameRelation* relation) {
    return !relation->IsMarker() && FrameTipIsTipFrame(relation->m_frame);
}

bool IsDragFrame(const FrameRelation* relation) {
    return IsRootChildWithCode(relation, FRAME_CHILD_CODE_DRAG);
}

// The value is 1 for the popup that takes the top and 0 for the one that loses it. The handler may
// destroy frames, so callers must look up again any node or frame they still need.
int SendActivate(FrameRelation* relation, uintptr_t value) {
    return IFrameSend(relation->m_frame, FRAME_MSG_ACTIVATE, FrameMsgValue(value), nullptr);
}

// Moves the node to its place among the popups and tells the topmost
// popup that it lost the top; a null node only does the latter.
int ActivatePopup(PopupNode* node) {
    // The id is read before any message goes out, because it is the one thing that can still be
    // checked if the handler destroys the frame and its node.
    const FrameId id = node ? IdOf(node->m_relation) : 0;
    int result = 0;
    if (PopupNode* const top = s_popupTable.Tail())
        result = SendActivate(top->m_relation, 0);
    if (!node)
        return result;
    // The old top's handler may have destroyed the popup to activate.
    FrameRecord* const frame = IFrameFind(id);
    if (!frame)
        return result;
    // The node pointer may be stale after the message, so it is fetched again. A frame can also
    // outlive its registration, and then the result of the first message stands.
    node = s_popupTable.Find(&frame->relation);
    if (!node)
        return result;

    bool moved = false;
    // A tooltip goes to the very end of the table, above all other popups.
    if (IsTooltip(node->m_relation)) {
        if (node != s_popupTable.Tail()) {
            s_popupTable.Reorder(node, LIST_LINK_BEFORE, nullptr);
            moved = true;
        }
    } else if (IsDragFrame(node->m_relation)) {
        // The drag frame joins at the end when it is created: the popup that
        // was on top before it, usually the tooltip, goes back above it.
        PopupNode* const last = s_popupTable.Tail();
        PopupNode* const previous = s_popupTable.Prev(last);
        // With the order A, tip, drag, the previous node is the tip and moves to the end: A, drag,
        // tip. Activated again, the drag frame is itself the previous node, so nothing moves.
        if (previous && previous != node) {
            s_popupTable.Reorder(previous, LIST_LINK_BEFORE, nullptr);
            moved = true;
        }
    } else {
        // Looks down from the top for the highest ordinary popup other than this one, so that the
        // activated popup lands above it but stays below the drag frame and the tooltip.
        // Activating A in A, B, C, drag, tip stops at C and gives B, C, A, drag, tip.
        PopupNode* other = s_popupTable.Tail();
        while (other && (other == node || IsTooltip(other->m_relation) || IsDragFrame(other->m_relation)))
            other = s_popupTable.Prev(other);
        // If the node already follows that popup, the order is right and no redraw is reported.
        if (other && s_popupTable.Next(other) != node) {
            s_popupTable.Reorder(node, LIST_LINK_AFTER, other);
            moved = true;
        }
    }
    // Sent after the move, so the handler finds the new order. The node may be gone afterwards and
    // is not used again.
    result = SendActivate(node->m_relation, 1);
    if (moved)
        DrawOrderChanged();
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Relation parts.

bool CFrameRelationList::IsLinked(const FrameRelation* node) const {
    // Asks only whether the node's link of this list's kind is in use, not whether it is in this
    // particular list.
    return LinkOf(node)->IsLinked();
}

// The two lists use different links inside a relation, so one child can stand in its parent's
// child list and depth list at once, with its own place in each.
FrameRelation::FrameRelation() : m_keyCode{}, m_keyName{}, m_layer(0), m_frame(nullptr) {
    m_childList.SetLinkOffset(offsetof(FrameRelation, m_childLink));
    m_depthList.SetLinkOffset(offsetof(FrameRelation, m_depthLink));
}

void FrameRelation::Construct(FrameRecord* frame, FrameRelation* parent, uint32_t childCode,
                              uint32_t nameHash) {
    // The keys and the layer are set before any linking, because LinkByLayer and the table lookups
    // read them.
    m_frame = frame;
    m_keyCode = {parent, childCode};
    m_keyName = {parent, nameHash};
    m_layer = 0;
    // One root only.
    ASSERT(m_keyCode.m_parent || !s_codeTable.Head());
    if (parent) {
        // The child list keeps the order of creation until FrameSetOrder changes it, while the
        // depth list is sorted by layer: a new frame goes behind its siblings of layer 0 or lower
        // and before the first higher one.
        parent->m_childList.Link(this);
        LinkByLayer(this);
    }
    s_codeTable.Insert(this, HashKey(parent, childCode));
    // A name hash of 0 means no name, and such a relation stays out of the name table.
    if (!nameHash)
        return;
    // The first sibling of a name is the one that form controls bind.
    const uint32_t hash = HashKey(parent, nameHash);
    if (!s_nameTable.Find(hash, [this](const FrameRelation& r) {
            return r.m_keyName.m_parent == m_keyName.m_parent &&
                   r.m_keyName.m_nameHash == m_keyName.m_nameHash;
        }))
        s_nameTable.Insert(this, hash);
}

void FrameRelation::Destruct() {
    // The asserts fix the order of teardown: popup and overlay entries go first, then the
    // children, then this relation, which must still be linked under its parent.
    ASSERT(!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this));
    ASSERT(!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this));
    ASSERT(!s_overlayTable.Find(this));
    ASSERT(!s_popupTable.Find(this));
    // Children are destroyed before their parent; only markers may remain.
    ASSERT(!SkipForward(m_childList, m_childList.Head()));
    m_childLink.Unlink();
    m_depthLink.Unlink();
    s_codeTable.Remove(this);
    // Also runs for relations that were not entered, such as unnamed ones and later siblings of
    // the same name.
    s_nameTable.Remove(this);
}

// Null while no frame exists, which lets shutdown ask without knowing whether a root is left.
// IFrameGetRoot asserts instead.
FrameRecord* IFrameFindRoot() {
    return FrameOf(s_codeTable.Head());
}

FrameRecord* IFrameGetRoot() {
    ASSERT(s_codeTable.Head());
    return s_codeTable.Head()->m_frame;
}

// Null for the root, which is what ends the climbs up the tree.
FrameRecord* IFrameGetParent(const FrameRecord* frame) {
    return FrameOf(frame->relation.GetParent());
}

FrameRecord* IFrameFirstChild(const FrameRecord* frame) {
    const CFrameRelationList& list = frame->relation.m_childList;
    return FrameOf(SkipForward(list, list.Head()));
}

FrameRecord* IFrameLastChild(const FrameRecord* frame) {
    const CFrameRelationList& list = frame->relation.m_childList;
    return FrameOf(SkipBackward(list, list.Tail()));
}

// The frame must have a parent, since the parent's list is read unchecked; the root cannot be
// passed here.
FrameRecord* IFrameNextChild(const FrameRecord* frame) {
    const CFrameRelationList& list = frame->relation.GetParent()->m_childList;
    return FrameOf(SkipForward(list, list.Next(&frame->relation)));
}

FrameRecord* IFrameFindChildByName(const FrameRecord* parent, uint32_t nameHash) {
    const FrameRelation* const key = &parent->relation;
    return FrameOf(s_nameTable.Find(HashKey(key, nameHash), [key, nameHash](const FrameRelation& r) {
        return r.m_keyName.m_parent == key && r.m_keyName.m_nameHash == nameHash;
    }));
}

// ---------------------------------------------------------------------------
// Popups and overlays.

void IFramePopupRegister(FrameRecord* frame) {
    const uint32_t styles = frame->styles;
    ASSERTMSG(!((styles & FRAME_STYLE_POPUP) && (styles & FRAME_STYLE_OVERLAY)),
              "A frame cannot be both a popup and an overlay.");
    if (styles & FRAME_STYLE_POPUP) {
        s_popupTable.Add(&frame->relation);
        // Activation puts the new popup in its place under the tooltip and drag frame. It runs
        // message handlers, so the frame may no longer exist when this returns. Overlays are only
        // added, with no message.
        ActivatePopup(s_popupTable.Find(&frame->relation));
    } else if (styles & FRAME_STYLE_OVERLAY) {
        s_overlayTable.Add(&frame->relation);
    }
}

void IFramePopupRemove(FrameRecord* frame) {
    if (PopupNode* const overlay = s_overlayTable.Find(&frame->relation))
        s_overlayTable.Remove(overlay);
    PopupNode* node = s_popupTable.Find(&frame->relation);
    if (!node)
        return;
    // A popup below the top leaves without any message, since the top does not change.
    if (node == s_popupTable.Tail()) {
        // The popup below takes the top: this one hears that it lost it.
        const FrameId id = frame->msg.m_id;
        // The node is still the tail here, so its frame hears the loss. With A below B and B
        // leaving, B hears 0, A moves above B and hears 1, and only then is B's node removed. With
        // nothing below, the null node leaves just the loss message.
        ActivatePopup(s_popupTable.Prev(node));
        // Either handler may have destroyed this frame, so its id is checked before the frame
        // pointer is used again.
        if (!IFrameFind(id))
            return;
        node = s_popupTable.Find(&frame->relation);
        if (!node)
            return;
    }
    s_popupTable.Remove(node);
}

bool IFramePopupIsRegistered(const FrameRecord* frame) {
    return s_popupTable.Find(&frame->relation) != nullptr;
}

bool IFrameOverlayIsRegistered(const FrameRecord* frame) {
    return s_overlayTable.Find(&frame->relation) != nullptr;
}

FrameRecord* IFramePopupFirst() {
    const PopupNode* const node = s_popupTable.Head();
    return node ? node->m_relation->m_frame : nullptr;
}

// The popup must still be registered, so a caller that removes popups while walking has to fetch
// the next one first.
FrameRecord* IFramePopupNext(const FrameRecord* popup) {
    const PopupNode* const node = s_popupTable.Find(&popup->relation);
    ASSERT(node);
    const PopupNode* const next = s_popupTable.Next(node);
    return next ? next->m_relation->m_frame : nullptr;
}

FrameRecord* IFrameOverlayFirst() {
    const PopupNode* const node = s_overlayTable.Head();
    return node ? node->m_relation->m_frame : nullptr;
}

FrameRecord* IFrameOverlayNext(const FrameRecord* overlay) {
    const PopupNode* const node = s_overlayTable.Find(&overlay->relation);
    ASSERT(node);
    const PopupNode* const next = s_overlayTable.Next(node);
    return next ? next->m_relation->m_frame : nullptr;
}

int FrameActivatePopup(FrameId frameId) {
    ASSERT(frameId);
    FrameRecord* frame = IFrameGet(frameId);
    // The climb starts at the frame itself, so a popup activates itself and a control inside it
    // activates the popup around it.
    while (frame && !(frame->styles & FRAME_STYLE_POPUP))
        frame = IFrameGetParent(frame);
    // Without a registered popup on the way up, the null node only tells the current top that it
    // lost the top.
    return ActivatePopup(frame ? s_popupTable.Find(&frame->relation) : nullptr);
}

// ---------------------------------------------------------------------------
// Tree queries and changes.

// The tree queries answer for a frame destroyed under the handler that asks
// as for no frame: a handler need not ask first whether its frame is gone.

FrameId FrameGetParent(FrameId frameId) {
    ASSERT(frameId);
    const FrameRecord* const frame = IFrameResolve(frameId);
    // The root has no parent and answers 0, the same as a frame that is gone.
    return frame ? IdOf(frame->relation.GetParent()) : 0;
}

uint32_t FrameGetChildCode(FrameId frameId) {
    ASSERT(frameId);
    return IFrameGet(frameId)->msg.m_childCode;
}

FrameId FrameGetChild(FrameId parentId, uint32_t childCode) {
    // A parent id of 0 stands for the root.
    const FrameRecord* const parent = parentId ? IFrameResolve(parentId) : IFrameGetRoot();
    if (!parent)
        return 0;
    const FrameRelation* key = &parent->relation;
    // Codes need not be unique: the sibling entered first wins.
    return IdOf(s_codeTable.Find(HashKey(key, childCode), [key, childCode](const FrameRelation& r) {
        return r.m_keyCode.m_parent == key && r.m_keyCode.m_code == childCode;
    }));
}

FrameId FrameGetRelative(FrameId frameId, uint32_t relation, FrameId fromId) {
    ASSERT(frameId);
    const FrameRecord* const frame = IFrameResolve(frameId);
    FrameRecord* const fromFrame = fromId ? IFrameResolve(fromId) : nullptr;
    // A sibling gone from the list has no place to count from.
    if (!frame || (fromId && !fromFrame))
        return 0;
    const CFrameRelationList& children = frame->relation.m_childList;
    const CFrameRelationList& depth = frame->relation.m_depthList;
    FrameRelation* const from = fromFrame ? &fromFrame->relation : nullptr;
    switch (relation) {
    case FRAME_RELATION_FIRST_DEPTH:
        return IdOf(SkipForward(depth, depth.Head()));
    case FRAME_RELATION_FIRST_CHILD:
        return IdOf(SkipForward(children, children.Head()));
    case FRAME_RELATION_NEXT_DEPTH:
        // Without a starting sibling the next walks begin at the head and the previous walks at
        // the tail. A caller can therefore start with 0 and pass each answer back: for children A
        // and B the answers are A, B, then 0. The first and last queries ignore the starting
        // sibling.
        return IdOf(SkipForward(depth, from ? depth.Next(from) : depth.Head()));
    case FRAME_RELATION_LAST_CHILD:
        return IdOf(SkipBackward(children, children.Tail()));
    case FRAME_RELATION_PREV_DEPTH:
        return IdOf(SkipBackward(depth, from ? depth.Prev(from) : depth.Tail()));
    case FRAME_RELATION_NEXT_CHILD:
        return IdOf(SkipForward(children, from ? children.Next(from) : children.Head()));
    case FRAME_RELATION_PREV_CHILD:
        return IdOf(SkipBackward(children, from ? children.Prev(from) : children.Tail()));
    case FRAME_RELATION_LAST_DEPTH:
        return IdOf(SkipBackward(depth, depth.Tail()));
    default:
        ASSERT_SWITCH_DEFAULT(relation);
    }
}

bool FrameIsAncestor(FrameId ancestorId, FrameId frameId) {
    IFrameCheckId(ancestorId);
    if (!frameId)
        return false;
    const FrameRecord* const ancestor = IFrameResolve(ancestorId);
    if (!ancestor)
        return false;
    // The walk begins with the frame itself, so a live frame counts as its own ancestor.
    for (const FrameRecord* frame = IFrameResolve(frameId); frame; frame = IFrameGetParent(frame)) {
        if (frame == ancestor)
            return true;
    }
    return false;
}

void FrameSetOrder(FrameId frameId, uint32_t where, FrameId siblingId) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    FrameRelation* const parent = frame->relation.GetParent();
    const FrameRecord* const sibling = siblingId ? IFrameGet(siblingId) : nullptr;
    ASSERT(parent);
    // Only siblings can be ordered against each other, because the link goes into this one
    // parent's list.
    ASSERT(!sibling || sibling->relation.GetParent() == parent);
    if (sibling == frame)
        return;
    FrameRelation* const existing = sibling ? const_cast<FrameRelation*>(&sibling->relation) : nullptr;
    // Only the child list changes here; the depth list keeps its order and no drawing change is
    // reported. Any other value of where leaves the order as it was.
    if (where == FRAME_ORDER_AFTER)
        parent->m_childList.Link(&frame->relation, LIST_LINK_AFTER, existing);
    else if (where == FRAME_ORDER_BEFORE)
        parent->m_childList.Link(&frame->relation, LIST_LINK_BEFORE, existing);
}

void FrameSetLayer(FrameId frameId, int layer) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    // Linking again would move the frame behind its equals: with A and B both on layer 0, setting
    // A to 0 would give B, A. Returning early keeps A, B.
    if (frame->relation.m_layer == layer)
        return;
    // Stored before the relink, which sorts by it. The root keeps the value but has no siblings to
    // be sorted among.
    frame->relation.m_layer = layer;
    if (!frame->relation.GetParent())
        return;
    LinkByLayer(&frame->relation);
    DrawOrderChanged();
}
