// The selectable text, the game list and the drop-menu entry.

#include "game/ui/controls/uictlsmall.h"

#include "game/ui/uiart.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frclass.h"

#include "base/os/core/err.h"

#include <algorithm>

namespace {

// Gives three controls the game's look by answering the messages the frame system and the engine
// controls send them. The selectable text and the list name an engine control as base, take over
// the drawing of labels, rows and highlights, and leave the rest to FrameDefProc. The drop-menu
// entry builds itself from an optional icon and an optional text child, recolours them when its
// enabled or mouse-over state changes, and reports a click to its parent. No state is kept here:
// colours are worked out from the frames and messages each time.
constexpr uint32_t TEXT_LAYER = 6;
constexpr uint32_t LIST_TEXT_STYLE = 6;

void SetBase(const void* msg, FrameProc base) {
    *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = base;
}

FrameMargins* MarginsOf(void* reply) {
    FrameMargins* const margins = static_cast<FrameMargins*>(reply);
    ASSERT(margins);
    return margins;
}

const FrameMsgText& TextOf(const void* msg) {
    ASSERT(msg);
    return *static_cast<const FrameMsgText*>(msg);
}

// ---------------------------------------------------------------------------
// Selectable text.

void SelTextLabel(const FrameMsgHdr& hdr, const FrameMsgText& text, bool selected) {
    // A label is disabled by its own flag in words[2] or by its frame or a parent being disabled,
    // and that wins over selection: a selected label in a disabled control gets the disabled
    // colour.
    const bool enabled = !(text.words[2] & CTL_SELTEXT_LABEL_DISABLED) && FrameIsEnabledInTree(hdr.frameId);
    const uint32_t color = !enabled   ? UI_CTL_COLOR_TEXT_DISABLED
                           : selected ? UI_CTL_COLOR_TEXT_HIGHLIGHT
                                      : UI_CTL_COLOR_TEXT;
    FrameContentAddText(hdr.frameId, text.text, text.maxChars, text.rect,
                        text.words[0] | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, text.words[1],
                        color, nullptr, static_cast<TArray<HGrModel>*>(text.outModels), TEXT_LAYER);
}

// ---------------------------------------------------------------------------
// Game list.

// The highlight reaches past the row: 3 units left, 1 up, 5 right, 1 down.
constexpr FrameMargins ROW_HIGHLIGHT_GROWTH = {3, 1, 5, 1};

// Y grows upwards, so the lower growth comes off y0 and the upper goes onto y1: a row at {10, 20,
// 110, 40} gets a highlight at {7, 19, 115, 41}. Only selection is passed on; the mouse-over
// argument stays false.
void ListRow(const FrameMsgHdr& hdr, const FrameMsgContent& part) {
    const FrameMargins& grow = ROW_HIGHLIGHT_GROWTH;
    const FrameRect& r = part.rect;
    UiArtDrawHighlight(hdr.frameId,
                       {r.x0 - grow.left, r.y0 - grow.bottom, r.x1 + grow.right, r.y1 + grow.top}, part.layer,
                       (part.value & CTL_LIST_ROW_SELECTED) != 0, false, nullptr);
}

// Shared by the three text messages of UiCtlListProc, which differ just in the colour they pass.
void ListText(const FrameMsgHdr& hdr, const FrameMsgText& text, uint32_t color) {
    FrameContentAddText(hdr.frameId, text.text, text.maxChars, text.rect,
                        text.words[0] | FRAME_TEXT_SINGLE_LINE, LIST_TEXT_STYLE, text.words[1], color,
                        nullptr, static_cast<TArray<HGrModel>*>(text.outModels), TEXT_LAYER);
}

// ---------------------------------------------------------------------------
// Drop-menu entry: [12 units] icon [4 units] text.

constexpr uint32_t ENTRY_ICON = 0;
constexpr uint32_t ENTRY_TEXT = 1;
constexpr uint32_t ENTRY_ICON_STYLES = 0x1300;
constexpr uint32_t ENTRY_TEXT_STYLES = 0xA0200;
constexpr float ENTRY_INDENT = 12;
constexpr float ENTRY_GAP = 4;

// Mouse-over alone is not enough: an entry disabled itself or through a parent stays unlit under
// the mouse.
bool EntryLit(FrameId frameId) {
    return FrameIsEnabledInTree(frameId) && FrameIsMouseOver(frameId);
}

// Works the look out afresh from the frame's current state, so it serves at creation as well as
// after a change. Either child may be absent. The invalidation at the end has the background
// highlight of FRAME_MSG_BUILD_CONTENT rebuilt along with the colours.
void EntryColors(FrameId frameId) {
    if (const FrameId text = FrameGetChild(frameId, ENTRY_TEXT)) {
        const uint32_t color = !FrameIsEnabledInTree(frameId) ? UI_CTL_COLOR_TEXT_DISABLED
                               : EntryLit(frameId)            ? UI_CTL_COLOR_TEXT_HIGHLIGHT
                                                              : UI_CTL_COLOR_TEXT;
        CtlTextSetColor(text, &color);
    }
    if (const FrameId icon = FrameGetChild(frameId, ENTRY_ICON))
        FrameSendMessage(icon, UI_CTL_MENU_ICON_MSG_LIT, FrameMsgValue(EntryLit(frameId) ? 1 : 0), nullptr);
    FrameInvalidateContent(frameId);
}

void EntryCreate(const FrameMsgHdr& hdr, const FrameMsgCreate& create) {
    // MenuAddEntry passes the address of the fields behind its block's head as this creation data.
    const UiCtlDropMenuEntryCreate* const param =
        reinterpret_cast<const UiCtlDropMenuEntryCreate*>(create.data);
    ASSERTMSG(param, "msg.createParam");
    // The entry is one target for the mouse: its children take none.
    if (param->iconProc) {
        const FrameId icon = FrameCreate(hdr.frameId, ENTRY_ICON_STYLES, ENTRY_ICON, param->iconProc,
                                         param->iconParam, nullptr);
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFFu);
    }
    if (param->codedText) {
        const FrameId text = CtlTextCreate(hdr.frameId, ENTRY_TEXT, ENTRY_TEXT_STYLES, param->codedText);
        CtlSendMsg75Value(text, CTL_TEXT_ALIGN_VCENTER);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
    }
    // Last, because it finds the children by their codes and skips those not yet made.
    EntryColors(hdr.frameId);
}

// A missing child (id 0) measures {0, 0}, so EntryMeasure needs no separate case for it.
FrameSize MeasureChild(FrameId childId, float width, float height) {
    FrameSize size = {0, 0};
    if (childId)
        FrameMeasure(&size, childId, {width, height});
    return size;
}

// With a client area of 100 x 20 and a 16 x 16 icon, the icon goes to {12, 2} and the text starts
// at 12 + 16 + 4 = 32 with width 68 and the full height. Without an icon the text starts at 12.
void EntryLayout(const FrameMsgHdr& hdr, const FrameMsgLayout& layout) {
    const float h = layout.clientHeight;
    const FrameId icon = FrameGetChild(hdr.frameId, ENTRY_ICON);
    float x = ENTRY_INDENT;
    if (icon) {
        const FrameSize size = MeasureChild(icon, layout.clientWidth, h);
        FrameSetRect(icon, {x, (h - size.height) / 2}, size);
        x += size.width + ENTRY_GAP;
    }
    // Clamped, since an entry narrower than the indent and icon would otherwise give the text a
    // negative width.
    if (const FrameId text = FrameGetChild(hdr.frameId, ENTRY_TEXT))
        FrameSetRect(text, {x, 0}, {std::max(layout.clientWidth - x, 0.0f), h});
}

// A 16 x 16 icon and a 50 x 14 text give 12 + 16 + 4 + 50 = 82 by 16; without the icon the gap
// goes too, leaving 62 by 14. Keep the sum in step with EntryLayout, or the text gets less room
// than it measured.
void EntryMeasure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    const FrameSize icon =
        MeasureChild(FrameGetChild(hdr.frameId, ENTRY_ICON), measure.width, measure.height);
    const FrameSize text =
        MeasureChild(FrameGetChild(hdr.frameId, ENTRY_TEXT), measure.width, measure.height);
    const float gap = icon.width > 0 ? ENTRY_GAP : 0;
    *measure.result = {ENTRY_INDENT + icon.width + gap + text.width, std::max(icon.height, text.height)};
}

} // namespace

int UiCtlSelectableTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlSelectableTextProc);
        return 0;
    case FRAME_MSG_MARGINS:
        *MarginsOf(reply) = {1, 0, 1, 2};
        return 1;
    case CTL_SELTEXT_MSG_DRAW_LABEL:
        SelTextLabel(hdr, TextOf(msg), false);
        return 1;
    case CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED:
        SelTextLabel(hdr, TextOf(msg), true);
        return 1;
    case CTL_SELTEXT_MSG_DRAW_HIGHLIGHT: {
        const CtlSelTextHighlight& highlight = *static_cast<const CtlSelTextHighlight*>(msg);
        UiArtDrawHighlight(hdr.frameId, highlight.rect, highlight.layer, highlight.selected,
                           highlight.highlighted, nullptr);
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlListProc);
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        if (part.kind != CTL_LIST_PART_ROW)
            return FrameDefProc(hdr, msg, reply);
        ListRow(hdr, part);
        return 1;
    }
    case CTL_LIST_MSG_GET_ITEM_LOOK:
        // The list's own defaults, which it filled in before asking.
        return 1;
    case CTL_LIST_MSG_DRAW_TEXT:
        ListText(hdr, TextOf(msg), UI_CTL_COLOR_TEXT);
        return 1;
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        ListText(hdr, TextOf(msg), UI_CTL_COLOR_TEXT_DISABLED);
        return 1;
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        ListText(hdr, TextOf(msg), UI_CTL_COLOR_TEXT_HIGHLIGHT);
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlDropMenuEntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        EntryCreate(hdr, *static_cast<const FrameMsgCreate*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        // Bit 0 stands for layer 0, where the highlight is drawn; it is added again only when that
        // layer is being rebuilt.
        if (build.invalidLayers & 1)
            UiArtDrawHighlight(hdr.frameId, build.outer, 0, false, FrameIsMouseOver(hdr.frameId), nullptr);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
        EntryColors(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MARGINS:
        *MarginsOf(reply) = {0, 2, 0, 2};
        return 1;
    case FRAME_MSG_MOUSE_UP: {
        // A release without underMouse chooses nothing. The parent is the menu's frame list, whose
        // CTL_FLIST_NOTIFY_ITEM carries the choice on to OnListNotify.
        const FrameMsgMouse& mouse = *static_cast<const FrameMsgMouse*>(msg);
        if (mouse.button == 0 && mouse.underMouse)
            FrameNotifyParent(hdr.frameId, UI_CTL_MENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_LAYOUT:
        EntryLayout(hdr, *static_cast<const FrameMsgLayout*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MEASURE:
        EntryMeasure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}
