/*
 * Keeps a tree of rows and columns, measures it from the leaves up and places child frames from
 * the root down. The Begin, Add and End calls append nodes to one flat array linked by indices,
 * with m_open marking the box that takes the next item. Apply and Measure both start at node 0,
 * the root, and do nothing useful until SetFrame has named a frame. Placing measures the items
 * again to divide each box, and no size is stored between calls, so a child that is hidden, shown
 * or resized counts at the next Apply or Measure.
 */
#include "engine/controls/ctllayout.h"

#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include <algorithm>

namespace Ui {

namespace {

enum : uint32_t {
    KIND_CHILD = 0,
    KIND_SPACE = 1,
    KIND_ROW = 2,
    KIND_COLUMN = 3,
};

bool IsBox(uint32_t kind) {
    return kind == KIND_ROW || kind == KIND_COLUMN;
}

// Along a row is x, along a column y; the helpers below speak of "main" and
// "cross" so that one routine serves both.
float Main(const FrameSize& size, bool row) {
    return row ? size.width : size.height;
}
float Cross(const FrameSize& size, bool row) {
    return row ? size.height : size.width;
}

} // namespace

CLayout::CLayout() : m_open(NONE) {}

CLayout::~CLayout() {
    Clear();
}

void CLayout::SetFrame(FrameId frameId) {
    m_frameId = frameId;
}

void CLayout::Clear() {
    m_nodes.Clear();
    // The open index would otherwise point at a dropped node. With NONE the next box opened
    // becomes the root.
    m_open = NONE;
}

// The links are set here whatever the caller put in them. Items are appended through lastChild, so
// a box keeps them in the order they were added.
uint32_t CLayout::AddNode(const Node& node) {
    Node added = node;
    added.parent = m_open;
    added.firstChild = NONE;
    added.lastChild = NONE;
    added.next = NONE;
    const uint32_t index = m_nodes.Add(added);
    if (m_open == NONE)
        return index;
    // Taken only after the Add above, which may move the array and leave an earlier reference
    // dangling.
    Node& box = m_nodes[m_open];
    if (box.lastChild == NONE)
        box.firstChild = index;
    else
        m_nodes[box.lastChild].next = index;
    box.lastChild = index;
    return index;
}

void CLayout::Begin(uint32_t kind, float gap, float padding, uint32_t boxFlags, uint32_t itemFlags,
                    float weight) {
    // One root: a second box at the top would have nowhere to go.
    const bool secondRoot = m_open == NONE && m_nodes.Count() != 0;
    ASSERT(!secondRoot);
    Node node = {};
    node.kind = kind;
    node.itemFlags = itemFlags;
    node.boxFlags = boxFlags;
    node.weight = weight;
    node.gap = gap;
    node.padding = padding;
    // Set after AddNode, which links the new box under the one open until now.
    m_open = AddNode(node);
}

void CLayout::BeginRow(float gap, float padding, uint32_t boxFlags, uint32_t itemFlags, float weight) {
    Begin(KIND_ROW, gap, padding, boxFlags, itemFlags, weight);
}

void CLayout::BeginColumn(float gap, float padding, uint32_t boxFlags, uint32_t itemFlags, float weight) {
    Begin(KIND_COLUMN, gap, padding, boxFlags, itemFlags, weight);
}

void CLayout::End() {
    ASSERT(m_open != NONE);
    // Closing the root leaves NONE, after which further items are refused until Clear and a new
    // root.
    m_open = m_nodes[m_open].parent;
}

void CLayout::AddChild(uint32_t childCode, uint32_t itemFlags, float weight, float minWidth,
                       float minHeight) {
    ASSERT(m_open != NONE);
    Node node = {};
    node.kind = KIND_CHILD;
    node.childCode = childCode;
    node.itemFlags = itemFlags;
    node.weight = weight;
    node.minSize = {minWidth, minHeight};
    AddNode(node);
}

void CLayout::AddSpace(float size, float weight) {
    ASSERT(m_open != NONE);
    Node node = {};
    node.kind = KIND_SPACE;
    node.weight = weight;
    // The size is set for both axes, so it also counts across the box: a space of 20 makes its row
    // at least 20 high inside the padding.
    node.minSize = {size, size};
    AddNode(node);
}

// Whether the item takes room: a child that is there and shown, a space,
// or a box.
bool CLayout::Takes(uint32_t index) const {
    const Node& node = m_nodes[index];
    // A box counts even when all its children are hidden, so it still adds its padding and a gap.
    if (node.kind != KIND_CHILD)
        return true;
    const FrameId child = m_frameId ? FrameGetChild(m_frameId, node.childCode) : 0;
    return child && FrameIsShown(child);
}

// A row with items of 50 x 20 and 30 x 40, a gap of 5 and a padding of 10 measures 50 + 30 + 5 +
// 20 = 105 wide and 40 + 20 = 60 high. For a child node the caller must have checked Takes first.
FrameSize CLayout::MeasureNode(uint32_t index) const {
    const Node& node = m_nodes[index];
    if (node.kind == KIND_SPACE)
        return node.minSize;
    if (node.kind == KIND_CHILD) {
        FrameSize size = {0, 0};
        FrameMeasureUnbounded(&size, FrameGetChild(m_frameId, node.childCode));
        return {std::max(size.width, node.minSize.width), std::max(size.height, node.minSize.height)};
    }
    const bool row = node.kind == KIND_ROW;
    float along = 0;
    float across = 0;
    uint32_t items = 0;
    for (uint32_t at = node.firstChild; at != NONE; at = m_nodes[at].next) {
        if (!Takes(at))
            continue;
        const FrameSize size = MeasureNode(at);
        along += Main(size, row);
        across = std::max(across, Cross(size, row));
        ++items;
    }
    if (items > 1)
        along += node.gap * (float)(items - 1);
    along += 2 * node.padding;
    across += 2 * node.padding;
    return row ? FrameSize{along, across} : FrameSize{across, along};
}

void CLayout::PlaceNode(uint32_t index, const FrameRect& rect) const {
    const Node& node = m_nodes[index];
    if (node.kind == KIND_CHILD) {
        const FrameId child = FrameGetChild(m_frameId, node.childCode);
        FrameSetRectAnchored(child, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0},
                             FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
        return;
    }
    if (!IsBox(node.kind))
        return;
    const bool row = node.kind == KIND_ROW;
    const FrameRect inner = {rect.x0 + node.padding, rect.y0 + node.padding, rect.x1 - node.padding,
                             rect.y1 - node.padding};
    const float length = row ? inner.x1 - inner.x0 : inner.y1 - inner.y0;
    const float depth = row ? inner.y1 - inner.y0 : inner.x1 - inner.x0;

    float used = 0;
    float weights = 0;
    uint32_t items = 0;
    for (uint32_t at = node.firstChild; at != NONE; at = m_nodes[at].next) {
        if (!Takes(at))
            continue;
        used += Main(MeasureNode(at), row);
        weights += m_nodes[at].weight;
        ++items;
    }
    // Also keeps the unsigned items - 1 below from wrapping.
    if (!items)
        return;
    used += node.gap * (float)(items - 1);
    // Items that need more than the box has keep their measured length and run past its end;
    // nothing is shrunk along the box.
    const float spare = std::max(length - used, 0.0f);
    float offset = 0;
    // Weighted items use up the spare length, so the box flags matter only when there is no
    // weight.
    if (weights <= 0 && (node.boxFlags & CLAYOUT_BOX_CENTER))
        offset = spare / 2;
    else if (weights <= 0 && (node.boxFlags & CLAYOUT_BOX_END))
        offset = spare;

    for (uint32_t at = node.firstChild; at != NONE; at = m_nodes[at].next) {
        if (!Takes(at))
            continue;
        const Node& item = m_nodes[at];
        const FrameSize size = MeasureNode(at);
        // With a length of 300, items of 50 and 100 and a gap of 10, the spare is 140. Weights of
        // 1 and 3 add 35 and 105, giving 85 + 10 + 205 = 300.
        const float along = Main(size, row) + (weights > 0 ? spare * item.weight / weights : 0);
        // Across the box an item is cut to the depth, even below its least size. If several item
        // flags are set, fill wins over centre and centre over end.
        float across = std::min(Cross(size, row), depth);
        float shift = 0;
        if (item.itemFlags & CLAYOUT_FILL)
            across = depth;
        else if (item.itemFlags & CLAYOUT_CENTER)
            shift = (depth - across) / 2;
        else if (item.itemFlags & CLAYOUT_END)
            shift = depth - across;
        FrameRect place;
        if (row) {
            // Rows start at the left; "the start" across a row is its top.
            place = {inner.x0 + offset, inner.y1 - shift - across, inner.x0 + offset + along,
                     inner.y1 - shift};
        } else {
            // Columns run down from the top (frame space is y-up).
            place = {inner.x0 + shift, inner.y1 - offset - along, inner.x0 + shift + across,
                     inner.y1 - offset};
        }
        // A nested box measures its own items again inside this call, so deep nesting repeats
        // measuring work.
        PlaceNode(at, place);
        offset += along + node.gap;
    }
}

void CLayout::Apply(const FrameMsgLayout& msg) const {
    if (!m_frameId || !m_nodes.Count())
        return;
    PlaceNode(0, {0, 0, msg.clientWidth, msg.clientHeight});
}

FrameSize CLayout::Measure(float width, float height) const {
    if (!m_frameId || !m_nodes.Count())
        return {0, 0};
    const FrameSize size = MeasureNode(0);
    // The bounds only cap the answer and do not change how the items are measured: content of 320
    // x 80 within 200 x 0 gives 200 x 80.
    return {width > 0 ? std::min(size.width, width) : size.width,
            height > 0 ? std::min(size.height, height) : size.height};
}

} // namespace Ui
