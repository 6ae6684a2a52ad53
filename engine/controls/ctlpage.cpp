// Pages with tabs.
//
// The control keeps one entry per page in the order added (the tabs' order);
// pages and tabs are found by their child codes, which keeps a page that its
// owner destroyed from leaving a stale id behind.
#include "engine/controls/ctlpage.h"

#include "engine/controls/ctldef.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/err.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

namespace {

constexpr float DEFAULT_TAB_HEIGHT = 24;
constexpr float DEFAULT_TAB_GAP = 2;

struct CtlPageEntry {
    uint32_t code;
    bool enabled;
};

struct CCtlPage {
    TArray<CtlPageEntry> pages;
    uint32_t selected = CTL_PAGE_NONE;
    CtlPageParts parts = {nullptr, CtlPageTabProc, DEFAULT_TAB_HEIGHT, DEFAULT_TAB_GAP};
    bool partsAsked = false;
    float width = 0;
    float height = 0;
};

CCtlPage* PagesOf(const FrameMsgHdr& hdr) {
    return static_cast<CCtlPage*>(FrameMsgInstance(hdr));
}

CtlPageEntry* Find(CCtlPage* pages, uint32_t code) {
    for (CtlPageEntry& entry : pages->pages) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

FrameId PageFrame(FrameId id, uint32_t code) {
    return FrameGetChild(id, code);
}

FrameId TabFrame(FrameId id, uint32_t code) {
    return FrameGetChild(id, code | CTL_PAGE_NONE);
}

void SetTabChecked(FrameId tab, bool checked) {
    if (tab)
        FrameSendMessage(tab, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(checked ? 1 : 0), nullptr);
}

// Shows the page of code and hides the one before; false when nothing
// changed (the page shown already, missing or disabled).
bool Show(FrameId id, CCtlPage* pages, uint32_t code) {
    const CtlPageEntry* const entry = Find(pages, code);
    if (!entry || !entry->enabled || code == pages->selected)
        return false;
    const uint32_t old = pages->selected;
    pages->selected = code;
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
    pages->partsAsked = true;
    FrameSendMessage(id, CTL_PAGE_MSG_GET_PART_PROCS, nullptr, &pages->parts);
    ASSERT(pages->parts.tabProc);
    pages->parts.tabHeight = Max(pages->parts.tabHeight, 0.0f);
    pages->parts.tabGap = Max(pages->parts.tabGap, 0.0f);
}

FrameId AddPage(FrameId id, CCtlPage* pages, const CtlPageAdd& add) {
    AskParts(id, pages);
    ASSERT(add.pageCode < CTL_PAGE_NONE);
    ASSERT(!Find(pages, add.pageCode));
    pages->pages.Add({add.pageCode, true});
    const uint32_t styles = add.pageStyles | FRAME_STYLE_PARENT_RESIZE | FRAME_STYLE_HIDDEN;
    const FrameId page = FrameCreate(id, styles, add.pageCode, add.pageProc ? add.pageProc : CtlDefProc,
                                     add.createParam, nullptr);
    if (!FrameExists(id))
        return 0;
    if (pages->parts.pageClass && FrameExists(page))
        FrameAddClass(page, pages->parts.pageClass, 0);
    const FrameId tab = FrameCreate(id, 0, add.pageCode | CTL_PAGE_NONE, pages->parts.tabProc, 0, nullptr);
    if (add.tabText && FrameExists(tab))
        FrameSendMessage(tab, CTL_BTN_MSG_SET_CODED_TEXT, add.tabText, nullptr);
    if (!FrameExists(id))
        return 0;
    // The first page shows at once, as if it had always been chosen.
    if (pages->selected == CTL_PAGE_NONE)
        Show(id, pages, add.pageCode);
    FrameInvalidateLayout(id);
    return FrameExists(page) ? page : 0;
}

void Enable(FrameId id, CCtlPage* pages, uint32_t code, bool enable) {
    CtlPageEntry* const entry = Find(pages, code);
    ASSERT(entry);
    entry->enabled = enable;
    if (const FrameId tab = TabFrame(id, code))
        FrameEnable(tab, enable);
}

// A page went: its tab goes too, and the first page left shows in its place.
void Forget(FrameId id, CCtlPage* pages, uint32_t code) {
    for (uint32_t i = 0; i < pages->pages.Count(); ++i) {
        if (pages->pages[i].code == code) {
            pages->pages.RemoveAt(i);
            break;
        }
    }
    if (const FrameId tab = TabFrame(id, code))
        FrameDestroy(tab);
    if (pages->selected == code) {
        pages->selected = CTL_PAGE_NONE;
        for (const CtlPageEntry& entry : pages->pages) {
            if (entry.enabled && Show(id, pages, entry.code))
                break;
        }
    }
    FrameInvalidateLayout(id);
}

void Notified(const FrameMsgHdr& hdr, CCtlPage* pages, const FrameMsgNotify& n) {
    const FrameId id = hdr.frameId;
    if (n.childCode & CTL_PAGE_NONE) {
        const uint32_t code = n.childCode & ~CTL_PAGE_NONE;
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && Show(id, pages, code))
            FrameNotifyParent(id, CTL_PAGE_NOTIFY_SELECTED, code, PageFrame(id, code));
        else if (n.notifyId == FRAME_NOTIFY_SIZE)
            FrameInvalidateLayout(id);
        return;
    }
    if (!Find(pages, n.childCode) || n.childId != PageFrame(id, n.childCode))
        return;
    if (n.notifyId == FRAME_NOTIFY_DESTROYING) {
        if (!FrameIsDestroying(id))
            Forget(id, pages, n.childCode);
        return;
    }
    if (n.notifyId >= FRAME_NOTIFY_EX) {
        const CtlPageNotify block = {n.childCode, n.notifyId, n.param, n.data};
        FrameNotifyParent(id, CTL_PAGE_NOTIFY_PAGE, reinterpret_cast<uintptr_t>(&block), n.data);
    }
}

void Arrange(FrameId id, const CCtlPage& pages) {
    const float tabH = Min(pages.parts.tabHeight, pages.height);
    float x = 0;
    for (const CtlPageEntry& entry : pages.pages) {
        if (const FrameId tab = TabFrame(id, entry.code)) {
            FrameSize size = {0, 0};
            FrameMeasure(&size, tab, {0, tabH});
            const float width = Max(size.width, tabH);
            FrameSetRect(tab, {x, pages.height - tabH}, {width, tabH});
            x += width + pages.parts.tabGap;
        }
        if (const FrameId page = PageFrame(id, entry.code))
            FrameSetRect(page, {0, 0}, {pages.width, Max(pages.height - tabH, 0.0f)});
    }
}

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
    if (!measure.result->width)
        measure.result->width = Max(tabsW, most.width);
    if (!measure.result->height)
        measure.result->height = pages.parts.tabHeight + most.height;
}

// Ctrl+Tab (with Shift: backward) chooses the next enabled page, as a click
// on its tab would; true when the key was taken.
bool CyclePages(FrameId id, CCtlPage* pages, const FrameMsgKey& key) {
    if (key.key != OS_KEY_TAB ||
        (key.modifiers & (EVENT_MODIFIER_CONTROL | EVENT_MODIFIER_ALT)) != EVENT_MODIFIER_CONTROL)
        return false;
    const uint32_t count = pages->pages.Count();
    uint32_t at = 0;
    while (at < count && pages->pages[at].code != pages->selected)
        ++at;
    const bool backward = (key.modifiers & EVENT_MODIFIER_SHIFT) != 0;
    for (uint32_t step = 1; step < count; ++step) {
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
    return true;
}

template <typename T>
void Reply(void* reply, T value) {
    ASSERT(reply);
    *static_cast<T*>(reply) = value;
}

uint32_t CodeOf(const void* msg) {
    return (uint32_t)FrameMsgGetValue(msg);
}

int PageMessage(const FrameMsgHdr& hdr, CCtlPage* pages, const void* msg, void* reply) {
    const FrameId id = hdr.frameId;
    switch (hdr.msgId) {
    case CTL_PAGE_MSG_ADD_PAGE: {
        ASSERT(msg);
        const FrameId page = AddPage(id, pages, *static_cast<const CtlPageAdd*>(msg));
        if (reply)
            Reply<FrameId>(reply, page);
        return 1;
    }
    case CTL_PAGE_MSG_DISABLE:
    case CTL_PAGE_MSG_ENABLE:
        Enable(id, pages, CodeOf(msg), hdr.msgId == CTL_PAGE_MSG_ENABLE);
        return 1;
    case CTL_PAGE_MSG_GET_SELECTED:
        Reply<uint32_t>(reply, pages->selected);
        return 1;
    case CTL_PAGE_MSG_GET_PAGE_FRAME:
        Reply<FrameId>(reply, Find(pages, CodeOf(msg)) ? PageFrame(id, CodeOf(msg)) : 0);
        return 1;
    case CTL_PAGE_MSG_GET_TAB_CODE: {
        const FrameId tab = (FrameId)FrameMsgGetValue(msg);
        const bool mine =
            tab && FrameExists(tab) && FrameGetParent(tab) == id && (FrameGetChildCode(tab) & CTL_PAGE_NONE);
        Reply<uint32_t>(reply, mine ? FrameGetChildCode(tab) & ~CTL_PAGE_NONE : CTL_PAGE_NONE);
        return 1;
    }
    case CTL_PAGE_MSG_IS_ENABLED: {
        const CtlPageEntry* const entry = Find(pages, CodeOf(msg));
        Reply<bool>(reply, entry && entry->enabled);
        return 1;
    }
    case CTL_PAGE_MSG_SELECT:
        ASSERT(Find(pages, CodeOf(msg)));
        Show(id, pages, CodeOf(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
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

struct CCtlPageTab {
    bool checked = false;
    bool pushed = false;
    bool hover = false;
    uint32_t measuredChars = 0; // the label's length when last measured
};

CCtlPageTab* TabOf(const FrameMsgHdr& hdr) {
    return static_cast<CCtlPageTab*>(FrameMsgInstance(hdr));
}

uint32_t LabelLength(const char16_t* text) {
    uint32_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}

void TabBuild(const FrameMsgHdr& hdr, CCtlPageTab* tab, const FrameMsgBuildContent& build) {
    const FrameId id = hdr.frameId;
    const FrameRect& r = build.client;
    const bool enabled = FrameIsEnabledInTree(id);
    if (build.invalidLayers & 1u << 1) {
        const uint32_t fill = tab->checked            ? COLOR_TAB_CHECKED
                              : tab->hover && enabled ? COLOR_TAB_LIT
                                                      : COLOR_TAB;
        CtlDrawBox(id, r, fill, COLOR_TAB_EDGE, 1);
        // The chosen tab is marked along its top.
        if (tab->checked && r.y1 - r.y0 > 4)
            FrameContentAddRect(id, {r.x0 + 1, r.y1 - 3, r.x1 - 1, r.y1 - 1}, CTL_COLOR_MARK, 0, 1, nullptr);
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
    tab->measuredChars = LabelLength(label);
    FrameSize text = {0, 0};
    if (tab->measuredChars)
        FrameMeasureText(&text, hdr.frameId, label, 0xFFFFFFFF, {0, 0, 100000, 1000}, FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    if (!measure.result->width)
        measure.result->width = text.width + 2 * TAB_PADDING;
    if (!measure.result->height)
        measure.result->height = Max(text.height + 8, DEFAULT_TAB_HEIGHT);
}

// False when the tab went while its parent heard of the click.
void TabClick(const FrameMsgHdr& hdr) {
    if (FrameIsEnabledInTree(hdr.frameId))
        FrameNotifyParent(hdr.frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0);
}

int TabMessage(const FrameMsgHdr& hdr, CCtlPageTab* tab, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_BTN_MSG_CLICK:
        TabClick(hdr);
        return 1;
    case CTL_BTN_MSG_SET_CHECKED:
        tab->checked = FrameMsgGetValue(msg) != 0;
        FrameInvalidateContent(hdr.frameId);
        return 1;
    case CTL_BTN_MSG_IS_CHECKED:
        ASSERTMSG(reply, "checked");
        *static_cast<bool*>(reply) = tab->checked;
        return 1;
    case CTL_BTN_MSG_GET_STATE:
        ASSERTMSG(reply, "pushed");
        *static_cast<bool*>(reply) = tab->pushed;
        return 1;
    case CTL_BTN_MSG_SET_CODED_TEXT:
        FrameSetTitle(hdr.frameId, static_cast<const char16_t*>(msg));
        FrameInvalidateSize(hdr.frameId);
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

} // namespace

int CtlPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlDefProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameMsgInstance(hdr) = new CCtlPage();
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_DESTROY:
        delete PagesOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    CCtlPage* const pages = PagesOf(hdr);
    if (!pages)
        return FrameDefProc(hdr, msg, reply);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATED:
        AskParts(hdr.frameId, pages);
        break;
    case FRAME_MSG_LAYOUT: {
        const int result = FrameDefProc(hdr, msg, reply);
        if (!FrameExists(hdr.frameId))
            return result;
        const FrameMsgLayout& layout = *static_cast<const FrameMsgLayout*>(msg);
        pages->width = layout.clientWidth;
        pages->height = layout.clientHeight;
        Arrange(hdr.frameId, *pages);
        return result;
    }
    case FRAME_MSG_MEASURE:
        Measure(hdr.frameId, *pages, *static_cast<const FrameMsgMeasure*>(msg));
        return 1;
    case FRAME_MSG_NOTIFY:
        Notified(hdr, pages, *static_cast<const FrameMsgNotify*>(msg));
        break;
    case FRAME_MSG_KEY_DOWN:
    case CTL_DEF_MSG_KEY_DOWN:
        // Its own keys, and those a control on a page left.
        if (CyclePages(hdr.frameId, pages, *static_cast<const FrameMsgKey*>(msg)))
            return 1;
        break;
    default:
        if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId <= CTL_PAGE_MSG_SELECT)
            return PageMessage(hdr, pages, msg, reply);
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int CtlPageTabProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlDefProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameMsgInstance(hdr) = new CCtlPageTab();
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_DESTROY:
        delete TabOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    CCtlPageTab* const tab = TabOf(hdr);
    if (!tab)
        return FrameDefProc(hdr, msg, reply);
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT:
        TabBuild(hdr, tab, *static_cast<const FrameMsgBuildContent*>(msg));
        if (!FrameExists(hdr.frameId))
            return 1;
        break;
    case FRAME_MSG_MEASURE:
        TabMeasure(hdr, tab, *static_cast<const FrameMsgMeasure*>(msg));
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(msg)->button == 0 && FrameIsEnabledInTree(hdr.frameId)) {
            tab->pushed = true;
            FrameInvalidateContent(hdr.frameId);
        }
        return 1;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse& mouse = *static_cast<const FrameMsgMouse*>(msg);
        if (mouse.button != 0 || !tab->pushed)
            return 1;
        tab->pushed = false;
        FrameInvalidateContent(hdr.frameId);
        // A press let go away from the tab is no click.
        if (mouse.underMouse)
            TabClick(hdr);
        return 1;
    }
    case FRAME_MSG_MOUSE_OVER:
        tab->hover = FrameMsgGetValue(msg) != 0;
        FrameInvalidateContent(hdr.frameId);
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_FOCUS:
        FrameInvalidateContent(hdr.frameId);
        break;
    default:
        if (hdr.msgId >= FRAME_MSG_EX)
            return TabMessage(hdr, tab, msg, reply);
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlPageCreate(FrameId parentId, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parentId, styles, childCode, CtlPageProc, 0, nullptr);
}

FrameId CtlPageAddPage(FrameId frameId, const char16_t tabText[], uint32_t pageStyles, uint32_t pageCode,
                       FrameProc pageProc, uintptr_t createParam) {
    const CtlPageAdd add = {tabText, pageStyles, pageCode, pageProc, createParam};
    FrameId page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_ADD_PAGE, &add, &page);
    return page;
}
FrameId CtlPageGetPageFrame(FrameId frameId, uint32_t pageCode) {
    FrameId page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgValue(pageCode), &page);
    return page;
}
bool CtlPageIsEnabled(FrameId frameId, uint32_t pageCode) {
    bool enabled = false;
    FrameSendMessage(frameId, CTL_PAGE_MSG_IS_ENABLED, FrameMsgValue(pageCode), &enabled);
    return enabled;
}
void CtlPageEnable(FrameId frameId, uint32_t pageCode, bool enable) {
    FrameSendMessage(frameId, enable ? CTL_PAGE_MSG_ENABLE : CTL_PAGE_MSG_DISABLE, FrameMsgValue(pageCode),
                     nullptr);
}
void CtlPageSelect(FrameId frameId, uint32_t pageCode) {
    FrameSendMessage(frameId, CTL_PAGE_MSG_SELECT, FrameMsgValue(pageCode), nullptr);
}
uint32_t CtlPageGetSelected(FrameId frameId) {
    uint32_t code = CTL_PAGE_NONE;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_SELECTED, nullptr, &code);
    return code;
}
uint32_t CtlPageGetTabCode(FrameId frameId, FrameId tabId) {
    uint32_t code = CTL_PAGE_NONE;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_TAB_CODE, FrameMsgValue(tabId), &code);
    return code;
}
