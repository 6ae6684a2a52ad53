// Ui::CLayout: a layout builder that a control or window keeps in its
// instance to place its children by child code.
//
// The builder holds a tree of boxes. A row places its items left to right,
// a column top to bottom, each item a child frame (by child code), a fixed
// space or a nested box, with a gap between items and padding inside the
// box. An item's size along the box is what it measures (FrameMeasure for a
// child) plus its share of the space left, shared out by the items'
// weights; across the box an item is stretched (CLAYOUT_FILL) or aligned.
// Hidden children and codes with no child take no room. A builder never
// filled places nothing and measures 0 x 0.
#pragma once

#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "base/rtl/core/array.h"

#include <cstdint>

namespace Ui {

// Item flags: how an item sits across its box (the start by default).
enum : uint32_t {
    CLAYOUT_FILL = 0x1,   // stretched across the box
    CLAYOUT_CENTER = 0x2, // centred across the box
    CLAYOUT_END = 0x4,    // at the far side: the right of a column, the bottom of a row
};

// Box flags: where the items sit along the box when no item has weight.
enum : uint32_t {
    CLAYOUT_BOX_CENTER = 0x10,
    CLAYOUT_BOX_END = 0x20,
};

class CLayout {
public:
    CLayout();
    ~CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    // Names the frame whose children the builder places.
    void SetFrame(FrameId frameId);
    FrameId GetFrame() const { return m_frameId; }
    // Drops every node; the frame stays.
    void Clear();
    bool IsEmpty() const { return m_nodes.Count() == 0; }

    // Opens a box inside the open one (the first box opened is the root;
    // opening a second root is fatal). Items and boxes added until the
    // matching End go into it.
    void BeginRow(float gap, float padding, uint32_t boxFlags = 0, uint32_t itemFlags = 0, float weight = 0);
    void BeginColumn(float gap, float padding, uint32_t boxFlags = 0, uint32_t itemFlags = 0,
                     float weight = 0);
    void End();
    // The child of the frame with this code; minWidth x minHeight is the
    // least size it gets besides its measure.
    void AddChild(uint32_t childCode, uint32_t itemFlags = 0, float weight = 0, float minWidth = 0,
                  float minHeight = 0);
    void AddSpace(float size, float weight = 0);

    // Places the children in the client area the layout message gives.
    void Apply(const FrameMsgLayout& msg) const;
    // The client size the children need, within width x height (0: no bound).
    FrameSize Measure(float width, float height) const;

private:
    static constexpr uint32_t NONE = 0xFFFFFFFF;

    struct Node {
        uint32_t kind; // child, space, row or column
        uint32_t childCode;
        uint32_t itemFlags;
        uint32_t boxFlags;
        float weight;
        float gap;
        float padding;
        FrameSize minSize;
        uint32_t parent;     // index of the box, or NONE
        uint32_t firstChild; // the box's first item, or NONE
        uint32_t lastChild;  // the box's last item, or NONE
        uint32_t next;       // the next item of the same box, or NONE
    };

    uint32_t AddNode(const Node& node);
    void Begin(uint32_t kind, float gap, float padding, uint32_t boxFlags, uint32_t itemFlags, float weight);
    FrameSize MeasureNode(uint32_t index) const;
    void PlaceNode(uint32_t index, const FrameRect& rect) const;
    bool Takes(uint32_t index) const;

    FrameId m_frameId = 0;
    TArray<Node> m_nodes;
    uint32_t m_open; // the box being filled, or NONE
};

} // namespace Ui
