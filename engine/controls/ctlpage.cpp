// Pages with tabs.
//
// The control keeps one entry per page in the order added (the tabs' order);
// pages and tabs are found by their child codes, which keeps a page that its
// owner destroyed from leaving a stale id behind.
#include "engine/controls/ctlpage.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/math.h"

namespace {

// Fallbacks in frame units; they stay in force unless a class above answers
// CTL_PAGE_MSG_GET_PART_PROCS with other values.
constexpr float DEFAULT_TAB_HEIGHT = 24;
constexpr float DEFAULT_TAB_GAP = 2;

// What the control remembers of one page. The frames are not kept here: they are looked up by code
// each time, so an entry can outlive its frame for a moment without holding a bad id.
struct CtlPageEntry {
    uint32_t code;
    bool enabled;
};

// The page control's instance. Messages reach the handlers, which hand over to the free functions
// below. Every change of the shown page passes through Show, and the caller decides whether the
// parent hears of it: clicks and Ctrl+Tab notify, CTL_PAGE_MSG_SELECT does not. Adding, losing or
// resizing something only marks the layout stale, and Arrange places the frames on the next layout
// message.
struct CCtlPage {
    int OnCreated(const FrameCall& call);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify);
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key);
    int OnAddPage(const FrameCall& call, const CtlPageAdd& add, FrameId* page);
    int OnDisable(const FrameCall& call, uint32_t code);
    int OnEnable(const FrameCall& call, uint32_t code);
    int OnGetSelected(const FrameCall& call, uint32_t* code);
    int OnGetPageFrame(const FrameCall& call, uint32_t code, FrameId* page);
    int OnGetTabCode(const FrameCall& call, FrameId tab, uint32_t* code);
    int OnIsEnabled(const FrameCall& call, uint32_t code, bool* enabled);
    int OnSelect(const FrameCall& call, uint32_t code);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATED, &CCtlPage::OnCreated>,
        FrameOnMsg<FRAME_MSG_LAYOUT, &CCtlPage::OnLayout>,
        FrameOnMsg<FRAME_MSG_MEASURE, &CCtlPage::OnMeasure>,
        FrameOnMsg<FRAME_MSG_NOTIFY, &CCtlPage::OnNotify>,
        FrameOnMsg<FRAME_MSG_KEY_DOWN, &CCtlPage::OnKeyDown>,
        // Its own keys, and those a control on a page left.
        FrameOn<TFrameMsgDesc<CTL_DEF_MSG_KEY_DOWN, FrameMsgKey>, &CCtlPage::OnKeyDown>,
        FrameOn<CtlPageAddPageMsg, &CCtlPage::OnAddPage>, FrameOn<CtlPageDisableMsg, &CCtlPage::OnDisable>,
        FrameOn<CtlPageEnableMsg, &CCtlPage::OnEnable>,
        FrameOn<CtlPageGetSelectedMsg, &CCtlPage::OnGetSelected>,
        FrameOn<CtlPageGetPageFrameMsg, &CCtlPage::OnGetPageFrame>,
        FrameOn<CtlPageGetTabCodeMsg, &CCtlPage::OnGetTabCode>,
        FrameOn<CtlPageIsEnabledMsg, &CCtlPage::OnIsEnabled>, FrameOn<CtlPageSelectMsg, &CCtlPage::OnSelect>>;

    // Tab order, left to right, and also the order in which Ctrl+Tab walks. Codes are unique in
    // it.
    TArray<CtlPageEntry> pages;
    // The code of the page shown, or CTL_PAGE_NONE while there is none. Only Show and Forget
    // change it.
    uint32_t selected = CTL_PAGE_NONE;
    // Sent out with these defaults already filled in, so a class above needs to write only the
    // fields it wants to differ.
    CtlPageParts parts = {nullptr, CtlPageTabProc, DEFAULT_TAB_HEIGHT, DEFAULT_TAB_GAP};
    bool partsAsked = false;
    // The client size from the last layout message, kept for Arrange.
    float width = 0;
    float height = 0;
};

// Gives null for an unknown code, CTL_PAGE_NONE included, since no page may have that code. The
// pointer goes into the array, so do not hold it across an add or a removal.
CtlPageEntry* Find(CCtlPage* pages, uint32_t code) {
    for (CtlPageEntry& entry : pages->pages) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// Gives 0 once the page's frame is gone, which callers test before they use it.
FrameId PageFrame(FrameId id, uint32_t code) {
    return FrameGetChild(id, code);
}

// A tab is a child of the same control as its page and differs from it in the CTL_PAGE_NONE bit
// alone: page 3 has child code 3 and its tab 3 | CTL_PAGE_NONE. This is why page codes must stay
// below CTL_PAGE_NONE.
FrameId TabFrame(FrameId id, uint32_t code) {
    return FrameGetChild(id, code | CTL_PAGE_NONE);
}

// A missing tab is passed over, so Show works for a page whose tab no longer exists.
void SetTabChecked(FrameId tab, bool checked) {
    if (tab)
        FrameSendMsg<CtlBtnSetCheckedMsg>(tab, checked);
}

// Shows the page of code and hides the one before; false when nothing
// changed (the page shown already, missing or disabled).
bool Show(FrameId id, CCtlPage* pages, uint32_t code) {
    const CtlPageEntry* const entry = Find(pages, code);
    // Callers rely on this refusal: a false result means no notification, and Ctrl+Tab takes it as
    // the sign to try the next page.
    if (!entry || !entry->enabled || code == pages->selected)
        return false;
    const uint32_t old = pages->selected;
    // Set before any frame is shown or hidden, so that a handler which asks for the selected page
    // during the switch already gets the new code.
    pages->selected = code;
    // With no page shown before, as for the first page added or after Forget, there is nothing to
    // hide or uncheck.
    if (old != CTL_PAGE_NONE) {
        if (const FrameId page = PageFrame(id, old))
            FrameShow(page, false);
        SetTabChecked(TabFrame(id, old), false);
    }
    if (const FrameId page = PageFrame(id, code))
        FrameShow(page, true);
    SetTabChecked(TabFrame(id, code), true);
    return true;
}

// Asked once, when the whole chain can answer (a class's create handler
// reaches only the classes below it) or when a page comes first.
void AskParts(FrameId id, CCtlPage* pages) {
    if (pages->partsAsked)
        return;
    // Marked before the question goes out, so that a page added while it is being answered does
    // not ask again.
    pages->partsAsked = true;
    FrameSendMsg<CtlPageGetPartProcsMsg>(id, &pages->parts);
    // A class above may replace the tab procedure but must not clear it, because each page needs a
    // tab.
    ASSERT(pages->parts.tabProc);
    // Negative measures are raised to 0, which keeps the sums in Arrange and Measure from running
    // backward.
    pages->parts.tabHeight = Max(pages->parts.tabHeight, 0.0f);
    pages->parts.tabGap = Max(pages->parts.tabGap, 0.0f);
}

// Creates the hidden page first and its tab second, and returns the page's frame, or 0 when the
// page or the control did not survive the creation. The page code must be new and below
// CTL_PAGE_NONE.
FrameId AddPage(FrameId id, CCtlPage* pages, const CtlPageAdd& add) {
    // A page can be added by a class below before this class has handled its own creation, and the
    // tab procedure is needed here.
    AskParts(id, pages);
    ASSERT(add.pageCode < CTL_PAGE_NONE);
    ASSERT(!Find(pages, add.pageCode));
    // Entered before the frames exist, so that a notification the page sends while it is being
    // created finds its entry and is passed on.
    pages->pages.Add({add.pageCode, true});
    // Hidden whatever the caller asked for: only Show may reveal a page, or two could be visible
    // at once.
    const uint32_t styles = add.pageStyles | FRAME_STYLE_PARENT_RESIZE | FRAME_STYLE_HIDDEN;
    // Without a procedure of its own the page is a plain default control, which can serve as a
    // container.
    const FrameId page = FrameCreate(id, styles, add.pageCode, add.pageProc ? add.pageProc : CtlDefProc,
                                     add.createParam, nullptr);
    // The page's own handlers may have destroyed this control during creation. The instance behind
    // pages would then be gone too, so nothing below may touch it.
    if (!FrameExists(id))
        return 0;
    // The optional class goes on top of the page's own procedure, giving all pages a common look
    // or behaviour.
    if (pages->parts.pageClass && FrameExists(page))
        FrameAddClass(page, pages->parts.pageClass, 0);
    const FrameId tab = FrameCreate(id, 0, add.pageCode | CTL_PAGE_NONE, pages->parts.tabProc, 0, nullptr);
    if (add.tabText)
        FrameSendMsg<CtlBtnSetCodedTextMsg>(tab, add.tabText);
    if (!FrameExists(id))
        return 0;
    // The first page shows at once, as if it had always been chosen.
    if (pages->selected == CTL_PAGE_NONE)
        Show(id, pages, add.pageCode);
    // The new tab and page have no rectangle until the next layout.
    FrameInvalidateLayout(id);
    return FrameExists(page) ? page : 0;
}

// Sets the entry, which makes Show refuse the page, and the tab's frame, which makes it refuse
// clicks. A page that is disabled while shown stays shown. The code must belong to a page, or the
// assertion stops the program.
void Enable(FrameId id, CCtlPage* pages, uint32_t code, bool enable) {
    CtlPageEntry* const entry = Find(pages, code);
    ASSERT(entry);
    entry->enabled = enable;
    if (const FrameId tab = TabFrame(id, code))
        FrameEnable(tab, enable);
}

// A page went: its tab goes too, and the first page left shows in its place.
void Forget(FrameId id, CCtlPage* pages, uint32_t code) {
    // The entry goes first, so the search for a successor below cannot choose the page that is
    // leaving.
    for (uint32_t i = 0; i < pages->pages.Count(); ++i) {
        if (pages->pages[i].code == code) {
            pages->pages.RemoveAt(i);
            break;
        }
    }
    if (const FrameId tab = TabFrame(id, code))
        FrameDestroy(tab);
    if (pages->selected == code) {
        // Cleared before Show is called; otherwise Show would take the leaving page for the old
        // one and try to hide it.
        pages->selected = CTL_PAGE_NONE;
        // The first enabled page in tab order takes over, and the parent gets no
        // CTL_PAGE_NOTIFY_SELECTED for it. If none is enabled, the selection stays CTL_PAGE_NONE.
        for (const CtlPageEntry& entry : pages->pages) {
            if (entry.enabled && Show(id, pages, entry.code))
                break;
        }
    }
    FrameInvalidateLayout(id);
}

// Sorts the children's notifications by sender: a tab's click changes the page and a tab's new
// size asks for a layout, while a page's own notifications go up to the parent in a wrapper.
void Notified(const FrameMsgHdr& hdr, CCtlPage* pages, const FrameMsgNotify& n) {
    const FrameId id = hdr.frameId;
    // The CTL_PAGE_NONE bit in the child code tells a tab from a page; clearing it gives the code
    // of the page the tab stands for.
    if (n.childCode & CTL_PAGE_NONE) {
        const uint32_t code = n.childCode & ~CTL_PAGE_NONE;
        // A click on the tab already chosen makes Show return false, so the parent hears only of
        // real changes.
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && Show(id, pages, code))
            FrameNotifyParent(id, CTL_PAGE_NOTIFY_SELECTED, code, PageFrame(id, code));
        else if (n.notifyId == FRAME_NOTIFY_SIZE)
            FrameInvalidateLayout(id);
        return;
    }
    // Other children may notify as well. The id is compared too, so that a frame which no longer
    // answers to the code cannot act for the page that does.
    if (!Find(pages, n.childCode) || n.childId != PageFrame(id, n.childCode))
        return;
    if (n.notifyId == FRAME_NOTIFY_DESTROYING) {
        // When the whole control is being destroyed its pages go one after another; choosing a
        // successor each time would only show pages that are about to vanish.
        if (!FrameIsDestroying(id))
            Forget(id, pages, n.childCode);
        return;
    }
    // Numbers from FRAME_NOTIFY_EX (6) up are the page's own. Page 3 sending 7 reaches the parent
    // as CTL_PAGE_NOTIFY_PAGE with {3, 7, parameter, data}, so it cannot be mistaken for a
    // notification of this control.
    if (n.notifyId >= FRAME_NOTIFY_EX) {
        // The block lives on the stack: the parent may read it only while it handles the
        // notification.
        const CtlPageNotify block = {n.childCode, n.notifyId, n.param, n.data};
        FrameNotifyParent(id, CTL_PAGE_NOTIFY_PAGE, reinterpret_cast<uintptr_t>(&block), n.data);
    }
}

// Places the tabs in a row along the top and gives every page the area below. Y grows upward, so
// with a height of 300 and tabs of 24 the tabs start at y 276 and the pages fill 0 to 276. Hidden
// pages are placed too and so have their size when they are shown.
void Arrange(FrameId id, const CCtlPage& pages) {
    // A control lower than its tabs gives them all its height, which leaves the pages a height of
    // 0.
    const float tabH = Min(pages.parts.tabHeight, pages.height);
    float x = 0;
    for (const CtlPageEntry& entry : pages.pages) {
        if (const FrameId tab = TabFrame(id, entry.code)) {
            FrameSize size = {0, 0};
            FrameMeasure(&size, tab, {0, tabH});
            // A tab is never narrower than it is high. Tabs measuring 60 and 10 at height 24 with
            // gap 2 get x 0, width 60 and x 62, width 24.
            const float width = Max(size.width, tabH);
            FrameSetRect(tab, {x, pages.height - tabH}, {width, tabH});
            x += width + pages.parts.tabGap;
        }
        if (const FrameId page = PageFrame(id, entry.code))
            FrameSetRect(page, {0, 0}, {pages.width, Max(pages.height - tabH, 0.0f)});
    }
}

// The natural size: as wide as the row of tabs or the widest page, whichever is more, and as high
// as one row of tabs plus the highest page. All pages count, so switching between them does not
// change the answer.
void Measure(FrameId id, const CCtlPage& pages, const FrameMsgMeasure& measure) {
    float tabsW = 0;
    FrameSize most = {0, 0};
    for (const CtlPageEntry& entry : pages.pages) {
        FrameSize size = {0, 0};
        if (const FrameId tab = TabFrame(id, entry.code)) {
            FrameMeasure(&size, tab, {0, pages.parts.tabHeight});
            tabsW += Max(size.width, pages.parts.tabHeight) + pages.parts.tabGap;
        }
        if (const FrameId page = PageFrame(id, entry.code)) {
            FrameMeasure(&size, page, {measure.width, Max(measure.height - pages.parts.tabHeight, 0.0f)});
            most = {Max(most.width, size.width), Max(most.height, size.height)};
        }
    }
    // A dimension that already has a value was settled by someone else and is left alone.
    if (!measure.result->width)
        measure.result->width = Max(tabsW, most.width);
    if (!measure.result->height)
        measure.result->height = pages.parts.tabHeight + most.height;
}

// Ctrl+Tab (with Shift: backward) chooses the next enabled page, as a click
// on its tab would; true when the key was taken.
bool CyclePages(FrameId id, CCtlPage* pages, const FrameMsgKey& key) {
    // Alt must be up: Ctrl+Alt+Tab is not taken.
    if (key.key != OS_KEY_TAB ||
        (key.modifiers & (EVENT_MODIFIER_CONTROL | EVENT_MODIFIER_ALT)) != EVENT_MODIFIER_CONTROL)
        return false;
    const uint32_t count = pages->pages.Count();
    uint32_t at = 0;
    while (at < count && pages->pages[at].code != pages->selected)
        ++at;
    const bool backward = (key.modifiers & EVENT_MODIFIER_SHIFT) != 0;
    // Starting at 1 and stopping before count tries each other page once and never the current
    // one. With no page or a single one the loop does not run, so there is no division by 0.
    for (uint32_t step = 1; step < count; ++step) {
        // Adding count keeps the unsigned difference from going below 0: backward from index 0 of
        // 3 gives (0 + 3 - 1) % 3 = 2.
        const uint32_t index = backward ? (at + count - step) % count : (at + step) % count;
        const uint32_t code = pages->pages[index].code;
        if (!Show(id, pages, code))
            continue;
        // The focus went with the page it was on: the keys go on from the
        // new page's first control, or from the page control itself.
        const FrameId page = PageFrame(id, code);
        const FrameId first = !page ? 0 : CtlIsFocusable(page) ? page : CtlFindNextFocus(page, 0, false);
        FrameSetFocus(first ? first : id);
        FrameNotifyParent(id, CTL_PAGE_NOTIFY_SELECTED, code, page);
        break;
    }
    // The key counts as taken even when no other page could be shown.
    return true;
}

// For queries whose answer is the whole point: a missing reply cell is a caller's error and stops
// at the assertion.
template <typename T>
void Reply(T* reply, T value) {
    ASSERT(reply);
    *reply = value;
}

int CCtlPage::OnCreated(const FrameCall& call) {
    AskParts(call.Id(), this);
    return call.Default();
}

int CCtlPage::OnLayout(const FrameCall& call, const FrameMsgLayout& layout) {
    // The base class handles the layout first.
    const int result = call.Default();
    // The classes below may have destroyed the control: there is nothing left to arrange.
    if (!FrameExists(call.Id()))
        return result;
    width = layout.clientWidth;
    height = layout.clientHeight;
    Arrange(call.Id(), *this);
    return result;
}

int CCtlPage::OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
    Measure(call.Id(), *this, measure);
    return 1;
}

int CCtlPage::OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
    Notified(call.hdr, this, notify);
    return call.Default();
}

// Serves two messages: a key pressed on the control itself, and a key that a control on one of the
// pages did not use.
int CCtlPage::OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
    return CyclePages(call.Id(), this, key) ? 1 : call.Default();
}

int CCtlPage::OnAddPage(const FrameCall& call, const CtlPageAdd& add, FrameId* reply) {
    const FrameId page = AddPage(call.Id(), this, add);
    // Unlike the queries, adding a page has an effect of its own, so the caller may leave out the
    // reply.
    if (reply)
        *reply = page;
    return 1;
}

int CCtlPage::OnDisable(const FrameCall& call, uint32_t code) {
    Enable(call.Id(), this, code, false);
    return 1;
}

int CCtlPage::OnEnable(const FrameCall& call, uint32_t code) {
    Enable(call.Id(), this, code, true);
    return 1;
}

int CCtlPage::OnGetSelected(const FrameCall&, uint32_t* code) {
    Reply(code, selected);
    return 1;
}

int CCtlPage::OnGetPageFrame(const FrameCall& call, uint32_t code, FrameId* page) {
    // The entry is checked first, so a child that is not one of the pages gives 0 even if it
    // carries the code asked for.
    Reply(page, Find(this, code) ? PageFrame(call.Id(), code) : 0);
    return 1;
}

int CCtlPage::OnGetTabCode(const FrameCall& call, FrameId tab, uint32_t* code) {
    // The caller's id may name a frame that is gone.
    const bool mine = tab && FrameExists(tab) && FrameGetParent(tab) == call.Id() &&
                      (FrameGetChildCode(tab) & CTL_PAGE_NONE);
    // A frame that is not a tab of this control gives CTL_PAGE_NONE, which no page can have as its
    // code.
    Reply(code, mine ? FrameGetChildCode(tab) & ~CTL_PAGE_NONE : CTL_PAGE_NONE);
    return 1;
}

int CCtlPage::OnIsEnabled(const FrameCall&, uint32_t code, bool* enabled) {
    const CtlPageEntry* const entry = Find(this, code);
    Reply(enabled, entry && entry->enabled);
    return 1;
}

int CCtlPage::OnSelect(const FrameCall& call, uint32_t code) {
    // The page must have been added. Choosing one that is disabled or already shown is allowed and
    // changes nothing.
    ASSERT(Find(this, code));
    Show(call.Id(), this, code);
    return 1;
}

// ---------------------------------------------------------------------------
// The default tab button.

constexpr float TAB_PADDING = 10;
constexpr uint32_t COLOR_TAB = CTL_COLOR_FACE_PUSHED;
constexpr uint32_t COLOR_TAB_LIT = CTL_COLOR_FACE_HOVER;
constexpr uint32_t COLOR_TAB_CHECKED = CTL_COLOR_FACE;
constexpr uint32_t COLOR_TAB_EDGE = CTL_COLOR_BORDER;
constexpr uint32_t COLOR_TAB_TEXT = CTL_COLOR_TEXT;
constexpr uint32_t COLOR_TAB_TEXT_DISABLED = CTL_COLOR_TEXT_DISABLED;
constexpr uint32_t COLOR_FOCUS = CTL_COLOR_BORDER_FOCUS;

// The default tab. It speaks the button's messages and notifications, so the page control treats
// it like any button class put in its place. It never checks itself: a click only notifies the
// parent, whose Show sends CTL_BTN_MSG_SET_CHECKED back to the tabs concerned. The label is kept
// as the frame's title.
struct CCtlPageTab {
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseOver(const FrameCall& call, uint32_t over);
    int OnEnable(const FrameCall& call, uint32_t enabled);
    int OnFocus(const FrameCall& call, uint32_t focused);
    int OnClick(const FrameCall& call);
    int OnSetChecked(const FrameCall& call, bool checked);
    int OnIsChecked(const FrameCall& call, bool* checked);
    int OnGetState(const FrameCall& call, bool* pushed);
    int OnSetCodedText(const FrameCall& call, const char16_t* coded);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CCtlPageTab::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &CCtlPageTab::OnMeasure>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CCtlPageTab::OnMouseDown>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_UP, &CCtlPageTab::OnMouseUp>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_OVER, &CCtlPageTab::OnMouseOver>,
                                    FrameOnMsg<FRAME_MSG_ENABLE, &CCtlPageTab::OnEnable>,
                                    FrameOnMsg<FRAME_MSG_FOCUS, &CCtlPageTab::OnFocus>,
                                    FrameOn<CtlBtnClickMsg, &CCtlPageTab::OnClick>,
                                    FrameOn<CtlBtnSetCheckedMsg, &CCtlPageTab::OnSetChecked>,
                                    FrameOn<CtlBtnIsCheckedMsg, &CCtlPageTab::OnIsChecked>,
                                    FrameOn<CtlBtnGetStateMsg, &CCtlPageTab::OnGetState>,
                                    FrameOn<CtlBtnSetCodedTextMsg, &CCtlPageTab::OnSetCodedText>>;

    bool checked = false;
    bool pushed = false;
    bool hover = false;
    uint32_t measuredChars = 0; // the label's length when last measured
};

// A null label counts as empty.
uint32_t LabelLength(const char16_t* text) {
    uint32_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}

void TabBuild(const FrameMsgHdr& hdr, CCtlPageTab* tab, const FrameMsgBuildContent& build) {
    const FrameId id = hdr.frameId;
    // The top edge is r.y1, as y grows upward. In a tab from y 0 to 24 the chosen tab's mark fills
    // 21 to 23, just inside the border.
    const FrameRect& r = build.client;
    const bool enabled = FrameIsEnabledInTree(id);
    // Layer 1 holds the box, the mark and the focus outline, layer 6 the label; each is filled
    // only when it was marked invalid.
    if (build.invalidLayers & 1u << 1) {
        // Being chosen wins over the mouse, and a disabled tab does not light up under it.
        const uint32_t fill = tab->checked            ? COLOR_TAB_CHECKED
                              : tab->hover && enabled ? COLOR_TAB_LIT
                                                      : COLOR_TAB;
        CtlDrawBox(id, r, fill, COLOR_TAB_EDGE, 1);
        // The chosen tab is marked along its top.
        if (tab->checked && r.y1 - r.y0 > 4)
            FrameContentAddRect(id, {r.x0 + 1, r.y1 - 3, r.x1 - 1, r.y1 - 1}, CTL_COLOR_MARK, 0, 1, nullptr);
        // The outline sits 2 units inside the tab, so one of 6 units or less has no room for it.
        if (FrameHasFocus(id) && r.x1 - r.x0 > 6 && r.y1 - r.y0 > 6)
            CtlDrawOutline(id, {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2}, 1, COLOR_FOCUS, 1);
    }
    const char16_t* const label = FrameGetTitleText(id);
    if ((build.invalidLayers & 1u << 6) && label && *label)
        FrameContentAddText(id, label, 0xFFFFFFFF, r,
                            FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, enabled ? COLOR_TAB_TEXT : COLOR_TAB_TEXT_DISABLED,
                            nullptr, nullptr, 6);
    // The label arrives decoded later than the tab was placed: the page
    // control lays the tabs out again for its width.
    if (LabelLength(label) != tab->measuredChars)
        FrameInvalidateSize(id);
}

void TabMeasure(const FrameMsgHdr& hdr, CCtlPageTab* tab, const FrameMsgMeasure& measure) {
    const char16_t* const label = FrameGetTitleText(hdr.frameId);
    // Noted for TabBuild, which compares it with the label it draws. A tab measured with no label
    // notes 0; when 7 characters arrive, 7 differs from 0 and a new measure is asked for, which
    // notes 7 and ends the exchange.
    tab->measuredChars = LabelLength(label);
    FrameSize text = {0, 0};
    if (tab->measuredChars)
        FrameMeasureText(&text, hdr.frameId, label, 0xFFFFFFFF, {0, 0, 100000, 1000}, FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    // The padding counts on both sides: a label 45 wide gives 65, and an empty one 20.
    if (!measure.result->width)
        measure.result->width = text.width + 2 * TAB_PADDING;
    if (!measure.result->height)
        measure.result->height = Max(text.height + 8, DEFAULT_TAB_HEIGHT);
}

// Shared by the mouse and CTL_BTN_MSG_CLICK. The test is made here so that a tab disabled between
// press and release sends no click.
void TabClick(const FrameMsgHdr& hdr) {
    if (FrameIsEnabledInTree(hdr.frameId))
        FrameNotifyParent(hdr.frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0);
}

int CCtlPageTab::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    TabBuild(call.hdr, this, build);
    return call.Default();
}

int CCtlPageTab::OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
    TabMeasure(call.hdr, this, measure);
    return 1;
}

int CCtlPageTab::OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
    // Only button 0 presses the tab. The click is sent on release, in OnMouseUp.
    if (mouse.button == 0 && FrameIsEnabledInTree(call.Id())) {
        pushed = true;
        FrameInvalidateContent(call.Id());
    }
    return 1;
}

int CCtlPageTab::OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse) {
    // A release counts only after a press that began on this tab.
    if (mouse.button != 0 || !pushed)
        return 1;
    // Cleared before the click goes out, so that a parent asking for the pushed state while
    // handling it gets false.
    pushed = false;
    FrameInvalidateContent(call.Id());
    // A press let go away from the tab is no click.
    if (mouse.underMouse)
        TabClick(call.hdr);
    return 1;
}

int CCtlPageTab::OnMouseOver(const FrameCall& call, uint32_t over) {
    hover = over != 0;
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlPageTab::OnEnable(const FrameCall& call, uint32_t) {
    // The label's colour and the hover light depend on the enabled state.
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlPageTab::OnFocus(const FrameCall& call, uint32_t) {
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CCtlPageTab::OnClick(const FrameCall& call) {
    TabClick(call.hdr);
    return 1;
}

// Sends no notification; the page control calls this from within Show, and an answer would lead
// back into it.
int CCtlPageTab::OnSetChecked(const FrameCall& call, bool value) {
    checked = value;
    FrameInvalidateContent(call.Id());
    return 1;
}

int CCtlPageTab::OnIsChecked(const FrameCall&, bool* reply) {
    ASSERTMSG(reply, "checked");
    *reply = checked;
    return 1;
}

int CCtlPageTab::OnGetState(const FrameCall&, bool* reply) {
    ASSERTMSG(reply, "pushed");
    *reply = pushed;
    return 1;
}

int CCtlPageTab::OnSetCodedText(const FrameCall& call, const char16_t* coded) {
    // The decoded text may arrive only later, so the size is marked stale here for the change
    // itself and again by TabBuild once the length is seen to differ.
    FrameSetTitle(call.Id(), coded);
    FrameInvalidateSize(call.Id());
    return 1;
}

} // namespace

int CtlPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CCtlPage>::Proc(hdr, msg, reply);
}

// Reachable from outside the file because it is the tab procedure a class above finds filled in
// when it is asked for the parts.
int CtlPageTabProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CCtlPageTab>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlPageCreate(FrameId parentId, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parentId, styles, childCode, CtlPageProc, 0, nullptr);
}

// Returns the new page's frame, which stays hidden unless no page was shown before. A null
// pageProc gives a plain default page, and a null tabText a tab without a label.
FrameId CtlPageAddPage(FrameId frameId, const char16_t tabText[], uint32_t pageStyles, uint32_t pageCode,
                       FrameProc pageProc, uintptr_t createParam) {
    return FrameAskMsg<CtlPageAddPageMsg>(frameId, {tabText, pageStyles, pageCode, pageProc, createParam});
}
FrameId CtlPageGetPageFrame(FrameId frameId, uint32_t pageCode) {
    return FrameAskMsg<CtlPageGetPageFrameMsg>(frameId, pageCode);
}
// An unknown code gives false here, whereas enabling or selecting one stops at an assertion.
bool CtlPageIsEnabled(FrameId frameId, uint32_t pageCode) {
    return FrameAskMsg<CtlPageIsEnabledMsg>(frameId, pageCode);
}
void CtlPageEnable(FrameId frameId, uint32_t pageCode, bool enable) {
    if (enable)
        FrameSendMsg<CtlPageEnableMsg>(frameId, pageCode);
    else
        FrameSendMsg<CtlPageDisableMsg>(frameId, pageCode);
}
// The parent gets no notification, so a caller that reacts to page changes must do its own work
// after this.
void CtlPageSelect(FrameId frameId, uint32_t pageCode) {
    FrameSendMsg<CtlPageSelectMsg>(frameId, pageCode);
}
uint32_t CtlPageGetSelected(FrameId frameId) {
    return FrameAskMsg<CtlPageGetSelectedMsg>(frameId, CTL_PAGE_NONE);
}
uint32_t CtlPageGetTabCode(FrameId frameId, FrameId tabId) {
    // Preset, so that a frame which does not answer the message reads as having no such tab.
    uint32_t code = CTL_PAGE_NONE;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_TAB_CODE, FrameMsgValue(tabId), &code);
    return code;
}
