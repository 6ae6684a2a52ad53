// The interface customization page: a check box per movable window of the
// game view, a placement handle over each of these windows, and buttons that
// put every window back to its default place or back to where it stood
// when the page opened. The page edits the window preferences directly;
// the windows and their handles follow the preferences.

#include "game/ui/dialog/uidlgopt.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uimsg.h"

#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"

namespace {

// Asks the game view for its placeable windows with a broadcast, saves their preferences and
// builds the page from the answer. The same record passes through the view to the list, which
// makes the check boxes, while the page itself creates the handles as children of the answering
// owner. Ticks and buttons write only to the preferences. The change message then comes back to
// both classes, where the list corrects its box and the page decides whether its buttons become
// available.
constexpr uint32_t TEXT_DEFAULTS = 41930;
constexpr uint32_t TEXT_REVERT = 41982;
constexpr uint32_t TEXT_EXPLAIN_1 = 758;
constexpr uint32_t TEXT_EXPLAIN_2 = 760;
constexpr uint32_t TEXT_CAPTION = 38704;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t CAPTION_TEXT_STYLE = 8;

constexpr uint32_t BUTTON_STYLES = 0x20100;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t CHECK_STYLES = 0x8300;
constexpr uint32_t HANDLE_STYLES = 1;

constexpr float COLUMN_WIDTH = 210;
constexpr float BUTTON_MIN_WIDTH = 140;

// CONSUME_Y takes the space used off the rectangle passed in, so successive placements with these
// flags run down the page in the order of the calls. PLACE_FILL does without it, as nothing
// follows the list.
constexpr uint32_t PLACE_TOP = FRAME_MARGIN_TOP | FRAME_MARGIN_FILL_WIDTH | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t PLACE_BUTTON = FRAME_MARGIN_TOP | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t PLACE_FILL = FRAME_MARGIN_FILL_WIDTH | FRAME_MARGIN_FILL_HEIGHT;

// The windows the game view answered, clamped to what the record holds: the
// count comes from another module and must never walk past the array.
uint32_t WindowCount(const DlgCustomizeWindows& windows) {
    return windows.count < DLG_CUSTOMIZE_MAX_WINDOWS ? windows.count : DLG_CUSTOMIZE_MAX_WINDOWS;
}

bool IsVisible(const PrefWindow& record) {
    return (record.flags & PREF_WINDOW_VISIBLE) != 0;
}

// ---------------------------------------------------------------------------
// The window check list, inside the page's view.

class CDlgCustomizeList : public CUiCtl {
public:
    void OnWindowChanged(const PrefMsgWindowChanged& msg) {
        // The preference doubles as the box's child code, so no search is needed. Windows that
        // were given no box find nothing here and are ignored.
        const FrameId box = FrameGetChild(m_frameId, msg.pref);
        if (box)
            CtlBtnSetChecked(box, IsVisible(msg.record));
    }

protected:
    void OnCreate(const FrameMsgCreate& msg) override {
        ASSERTMSG(msg.data, "data.createParam");
        // The record is a local of the page's OnCreate. Whatever is needed later is copied into
        // m_codes, and the pointer must not be kept.
        const DlgCustomizeWindows& windows = *reinterpret_cast<const DlgCustomizeWindows*>(msg.data);
        for (uint32_t i = 0; i < WindowCount(windows); ++i) {
            const DlgCustomizeWindow& window = windows.windows[i];
            if (window.flags & DLG_CUSTOMIZE_WINDOW_NO_CHECK)
                continue;
            // The window is needed for its title. One that does not exist at the moment gets no
            // box, though the page still saves its preference and creates a handle for it.
            const FrameId target = FrameGetChild(windows.owner, window.childCode);
            if (!target)
                continue;
            // Two entries with one preference would give two boxes the same child code, and
            // lookups by code could not tell them apart.
            ASSERTMSG(!FrameGetChild(m_frameId, window.windowPref), "!FrameGetChild(frameId, childCode)");
            const FrameId box =
                FrameCreate(m_frameId, CHECK_STYLES, window.windowPref, UiCtlBtnProc, 0, nullptr);
            // The title is plain text but the button takes coded text, so it is wrapped as the
            // literal parameter of text 8.
            CtlBtnSetCodedText(
                box, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_LITERAL1, FrameGetTitleText(target), 0));
            CtlBtnSetChecked(box, PrefIsWindowVisible(window.windowPref));
            // Counts only the boxes really made, so the codes stay without gaps: of 5 windows, one
            // flagged NO_CHECK and one absent, 3 codes end up in slots 0 to 2. The loop bound
            // keeps the index inside the array.
            m_codes[m_boxes++] = window.windowPref;
        }
        FrameSubscribe(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        // The child code is the window's preference and can be passed on as it is. Other notices,
        // such as a plain click, change nothing.
        if (msg.notifyId == CTL_BTN_NOTIFY_CHECKED)
            PrefSetWindowVisible(msg.childCode, true);
        else if (msg.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetWindowVisible(msg.childCode, false);
    }

    void OnLayout(const FrameMsgLayout& msg) override {
        float y = 0;
        for (uint32_t i = 0; i < m_boxes; ++i) {
            const FrameId box = FrameGetChild(m_frameId, m_codes[i]);
            FrameSize size = {0, 0};
            // Measured at the width the list really has, so heights may differ from those in
            // OnMeasure. Boxes of 20, 20 and 32 land at 0, 20 and 40.
            FrameMeasure(&size, box, {msg.clientWidth, 0});
            FrameSetRect(box, {0, y}, {msg.clientWidth, size.height});
            y += size.height;
        }
    }

    void OnMeasure(const FrameMsgMeasure& msg) override {
        ASSERT(msg.result);
        FrameSize total = {0, 0};
        for (uint32_t i = 0; i < m_boxes; ++i) {
            FrameSize size = {0, 0};
            FrameMeasureUnbounded(&size, FrameGetChild(m_frameId, m_codes[i]));
            // The widest box sets the width and the heights add up: 80 by 20 and 120 by 20 make
            // 120 by 40. Without boxes the size is zero.
            total.width = size.width > total.width ? size.width : total.width;
            total.height += size.height;
        }
        *msg.result = total;
    }

private:
    // The check boxes' codes in the order they are shown.
    uint32_t m_codes[DLG_CUSTOMIZE_MAX_WINDOWS] = {};
    uint32_t m_boxes = 0;
};

int DlgCustomizeListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // This message is taken out before the class procedure and carries its data in msg, which must
    // not be null.
    if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED) {
        ASSERT(msg);
        UiCtlInstance<CDlgCustomizeList>(hdr)->OnWindowChanged(
            *static_cast<const PrefMsgWindowChanged*>(msg));
        return 0;
    }
    return UiCtlClassProc<CDlgCustomizeList>(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// The page.

struct SavedWindow {
    uint32_t childCode;
    uint32_t windowPref;
    // The state when the page opened. It is written once, in OnCreate, since both the comparison
    // and the revert button rest on it.
    PrefWindow record;
};

class CDlgCustomize : public CUiCtl {
public:
    // Looks at all saved windows, not just the one that changed, and only ever enables the
    // buttons. Disabling is left to OnNotify, so a window moved back by hand leaves them as they
    // are.
    void OnWindowChanged(const PrefMsgWindowChanged& msg) {
        if (!IsSaved(msg.pref))
            return;
        bool moved = false;
        bool changed = false;
        for (uint32_t i = 0; i < m_count; ++i) {
            const SavedWindow& saved = m_saved[i];
            moved = moved || !PrefIsWindowDefault(saved.windowPref);
            PrefWindow current = {};
            PrefGetWindow(saved.windowPref, &current);
            changed = changed || !PrefWindowEqual(current, saved.record);
        }
        if (moved)
            FrameEnable(Child(DLG_CUSTOMIZE_CHILD_DEFAULTS), true);
        if (changed)
            FrameEnable(Child(DLG_CUSTOMIZE_CHILD_REVERT), true);
    }

protected:
    void OnCreate(const FrameMsgCreate&) override {
        // Starts zeroed, so that if nobody answers the broadcast the count is 0 and the page comes
        // up with an empty list and no handles.
        DlgCustomizeWindows windows = {};
        FrameBroadcast(UI_MSG_QUERY_PLACEABLE_WINDOWS, nullptr, &windows);
        CreateButton(DLG_CUSTOMIZE_CHILD_DEFAULTS, TEXT_DEFAULTS);
        // Nothing differs from the saved state yet, so there is nothing to revert. The defaults
        // button starts enabled, since windows may already stand away from their default places.
        FrameEnable(CreateButton(DLG_CUSTOMIZE_CHILD_REVERT, TEXT_REVERT), false);
        CtlTextCreate(m_frameId, DLG_CUSTOMIZE_CHILD_EXPLAIN_1, 0, TextEncode(TEXT_EXPLAIN_1));
        CtlTextCreate(m_frameId, DLG_CUSTOMIZE_CHILD_EXPLAIN_2, 0, TextEncode(TEXT_EXPLAIN_2));
        const FrameId caption =
            CtlTextCreate(m_frameId, DLG_CUSTOMIZE_CHILD_CAPTION, 0, TextEncode(TEXT_CAPTION));
        FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
        const CtlViewPage content = {0, DlgCustomizeListProc, (uintptr_t)&windows};
        FrameCreate(m_frameId, VIEW_STYLES, DLG_CUSTOMIZE_CHILD_LIST, UiCtlViewProc, (uintptr_t)&content,
                    nullptr);

        m_count = WindowCount(windows);
        for (uint32_t i = 0; i < m_count; ++i) {
            SavedWindow& saved = m_saved[i];
            saved.childCode = windows.windows[i].childCode;
            saved.windowPref = windows.windows[i].windowPref;
            // Saved before the handle exists, so that no placement made through it can get into
            // the state to revert to.
            PrefGetWindow(saved.windowPref, &saved.record);
            const UiCtlPlaceCreate place = {saved.childCode, saved.windowPref};
            // The handles get consecutive codes under the owner: a first code of 100 gives the
            // third window 102. Being the owner's children, they do not go away merely because the
            // page is destroyed.
            FrameCreate(windows.owner, HANDLE_STYLES, windows.firstHandleCode + i, UiCtlPlaceProc,
                        (uintptr_t)&place, nullptr);
        }
        FrameSubscribe(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
    }

    void OnDestroy() override { FrameBroadcast(UI_MSG_CUSTOMIZE_CLOSED, nullptr, nullptr); }

    void OnNotify(const FrameMsgNotify& msg) override {
        if (msg.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (msg.childCode == DLG_CUSTOMIZE_CHILD_DEFAULTS) {
            // Counts down with an unsigned index: 3 windows give 2, 1, 0, and a count of 0 skips
            // the loop.
            for (uint32_t i = m_count; i-- > 0;)
                PrefResetWindow(m_saved[i].windowPref);
            // Must follow the loop. With two moved windows, resetting one leaves the other off its
            // default, so a change message handled in between would enable the button again.
            FrameEnable(msg.childId, false);
        } else if (msg.childCode == DLG_CUSTOMIZE_CHILD_REVERT) {
            for (uint32_t i = 0; i < m_count; ++i)
                PrefSetWindow(m_saved[i].windowPref, m_saved[i].record);
            FrameEnable(msg.childId, false);
        }
    }

    void OnLayout(const FrameMsgLayout& msg) override {
        if (msg.clientWidth == 0 || msg.clientHeight == 0)
            return;
        const float line = FrameGetFontHeight(m_frameId);
        FrameRect area = {0, 0, msg.clientWidth, msg.clientHeight};
        FramePlaceInMargins(Child(DLG_CUSTOMIZE_CHILD_CAPTION), PLACE_TOP, &area, nullptr);
        FrameMarginsShrink(line / 2, FRAME_MARGIN_TOP, &area);

        const float areaWidth = area.x1 - area.x0;
        // The right column takes 210, or the whole area where that is narrower.
        const float width = COLUMN_WIDTH < areaWidth ? COLUMN_WIDTH : areaWidth;
        FrameRect column = {area.x1 - width, area.y0, area.x1, area.y1};
        FrameMarginsShrink(line / 2, FRAME_MARGIN_LEFT, &column);
        FramePlaceInMargins(Child(DLG_CUSTOMIZE_CHILD_EXPLAIN_1), PLACE_TOP, &column, nullptr);
        FrameMarginsShrink(line, FRAME_MARGIN_TOP, &column);
        FramePlaceInMargins(Child(DLG_CUSTOMIZE_CHILD_EXPLAIN_2), PLACE_TOP, &column, nullptr);
        FrameMarginsShrink(line, FRAME_MARGIN_TOP, &column);
        FrameMarginsParams button = {};
        // Names the one field of the record that counts, the minimum width; longer captions can
        // still widen a button.
        button.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        button.width = BUTTON_MIN_WIDTH;
        for (const uint32_t code : {DLG_CUSTOMIZE_CHILD_DEFAULTS, DLG_CUSTOMIZE_CHILD_REVERT})
            FramePlaceInMargins(Child(code), PLACE_BUTTON, &column, &button);

        // Half a line is left free on either side of the border: at a width of 600 and a line of
        // 16 the list ends at 382 and the column's content starts at 398. At 200 the right edge
        // comes out as -8, and the list is not placed.
        FrameRect left = {area.x0, area.y0, area.x1 - width - line / 2, area.y1};
        if (left.x1 > left.x0)
            FramePlaceInMargins(Child(DLG_CUSTOMIZE_CHILD_LIST), PLACE_FILL, &left, nullptr);
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    FrameId CreateButton(uint32_t code, uint32_t textId) {
        const FrameId button = FrameCreate(m_frameId, BUTTON_STYLES, code, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetCodedText(button, TextEncode(textId));
        return button;
    }

    bool IsSaved(uint32_t pref) const {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_saved[i].windowPref == pref)
                return true;
        }
        return false;
    }

    SavedWindow m_saved[DLG_CUSTOMIZE_MAX_WINDOWS] = {};
    // Never above DLG_CUSTOMIZE_MAX_WINDOWS, as it comes from WindowCount, so loops over m_saved
    // need no check of their own.
    uint32_t m_count = 0;
};

} // namespace

int DlgCustomizeProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED) {
        ASSERT(msg);
        UiCtlInstance<CDlgCustomize>(hdr)->OnWindowChanged(*static_cast<const PrefMsgWindowChanged*>(msg));
        return 0;
    }
    return UiCtlClassProc<CDlgCustomize>(hdr, msg, reply);
}
