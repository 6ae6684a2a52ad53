// The options dialog host: the version line, the tabs and their pages, the
// page to start on and the window's place.

#include "game/ui/dialog/uidlgopt.h"

#include "game/ui/dialog/uictldlg.h"

#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uimsg.h"

#include "game/pref/pref.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frlayout.h"
#include "engine/text/text.h"

#include "engine/frame/frinput.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/product.h"

namespace {

// Builds the options window and keeps it in step with the player. Creation makes the version line
// and the tabs, fills the tabs from the page table, picks a start page and then places the window,
// first by a computed default and then by a stored record if one fits. Later messages remember the
// chosen tab, broadcast whether the customization page is up, lay out the two children and store
// the window's place after a move. The remembered page is the only state kept in a variable here.
constexpr uint32_t TEXT_VERSION = 1346;
constexpr uint32_t VERSION_TEXT_FLAGS = 16;
constexpr uint32_t TABS_STYLES = 0x20000;
constexpr uint32_t VIEW_STYLES = 0x20000;
// The item of a scrolling page's frame list that the page procedure makes.
constexpr uint32_t SCROLLED_ITEM_CODE = 0;

// The version line along the lower edge, the tabs filling what is left.
constexpr uint32_t VERSION_PLACE = FRAME_MARGIN_BOTTOM | FRAME_MARGIN_LEFT | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t TABS_PLACE = VERSION_PLACE | FRAME_MARGIN_FILL_WIDTH;

constexpr uint32_t STORE_WINDOW_TIMER = 0;

// The dialog's size until the player sizes it.
constexpr float DEFAULT_WIDTH = 640;
constexpr float DEFAULT_HEIGHT = 600;

// The window record's anchors: the left and upper edges.
constexpr uint32_t WINDOW_ANCHORS = PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_TOP;

// One tab. A scrolled page's procedure runs as an item inside a view; an unscrolled one is the
// tab's page itself.
struct PageRow {
    uint32_t titleId;
    FrameProc proc; // null: the page comes with a later part of the interface
    bool scrolled;
    bool inGameOnly;
};

// Indexed by page code, so the rows must stay in the order of the DLG_OPTIONS_PAGE_ values: row 3
// is DLG_OPTIONS_PAGE_KEYS and holds DlgKeyProc.
const PageRow PAGES[DLG_OPTIONS_PAGES] = {
    {38697, DlgOptGeneralProc, true, false}, {38700, DlgOptGraphicsProc, true, false},
    {38701, DlgOptAudioProc, true, false},   {38699, DlgKeyProc, false, true},
    {38698, DlgCustomizeProc, false, true},
};

// Outlives the dialog, so the next one can start where this one was left. Being static it begins
// at 0, the general page.
uint32_t s_lastPage;

bool IsPregame(const FrameMsgHdr& hdr) {
    return (hdr.styles & DLG_OPTIONS_STYLE_PREGAME) != 0;
}

uint32_t WindowPref(bool pregame) {
    return pregame ? DLG_OPTIONS_PREF_WINDOW_PREGAME : DLG_OPTIONS_PREF_WINDOW;
}

// Null makes AddPage disable the tab. Page 3 gives DlgKeyProc in the game and null before login;
// page 0 gives DlgOptGeneralProc in both.
FrameProc PageProc(uint32_t page, bool pregame) {
    const PageRow& row = PAGES[page];
    return pregame && row.inGameOnly ? nullptr : row.proc;
}

void AddPage(FrameId tabs, uint32_t page, bool pregame) {
    const PageRow& row = PAGES[page];
    const FrameProc proc = PageProc(page, pregame);
    const char16_t* const title = TextEncode(row.titleId);
    if (!proc) {
        CtlPageAddPage(tabs, title, 0, page, nullptr, 0);
        CtlPageEnable(tabs, page, false);
        return;
    }
    if (!row.scrolled) {
        CtlPageAddPage(tabs, title, 0, page, proc, 0);
        return;
    }
    // The procedure sits three levels down: the tab's page is a view, the view's page is a frame
    // list, and the list's item SCROLLED_ITEM_CODE runs it. DlgOptionsGetPage walks the same path,
    // so the two must change together. This record is a local, gone when AddPage returns.
    const CtlViewPage content = {0, CtlFrameListProc, 0};
    const FrameId view = CtlPageAddPage(tabs, title, VIEW_STYLES, page, UiCtlViewProc, (uintptr_t)&content);
    const CtlFrameListAddItemParams item = {CtlViewGetPage(view), 0, SCROLLED_ITEM_CODE, proc, 0};
    CtlFrameListAddItem(item);
}

void BroadcastPlacementMode(uint32_t page) {
    // The value is 1 for page 4 and 0 for the others, so choosing another tab turns the mode off
    // again. Receivers get the address of a local that ends with this function.
    uint32_t shown = page == DLG_OPTIONS_PAGE_CUSTOMIZE ? 1 : 0;
    FrameBroadcast(UI_MSG_PLACEMENT_MODE, &shown, nullptr);
}

void SelectStartPage(const FrameMsgHdr& hdr, FrameId tabs) {
    if (hdr.styles & DLG_OPTIONS_STYLE_CUSTOMIZE) {
        // The customization key shows its page even where its tab is
        // disabled: the placement handles are what it shows.
        const bool enabled = CtlPageIsEnabled(tabs, DLG_OPTIONS_PAGE_CUSTOMIZE);
        CtlPageEnable(tabs, DLG_OPTIONS_PAGE_CUSTOMIZE, true);
        CtlPageSelect(tabs, DLG_OPTIONS_PAGE_CUSTOMIZE);
        CtlPageEnable(tabs, DLG_OPTIONS_PAGE_CUSTOMIZE, enabled);
        BroadcastPlacementMode(DLG_OPTIONS_PAGE_CUSTOMIZE);
        return;
    }
    // A page remembered from the game may be disabled here, as the key bindings are before login;
    // then the tabs keep the page they have.
    if (s_lastPage >= DLG_OPTIONS_PAGES || !CtlPageIsEnabled(tabs, s_lastPage))
        return;
    CtlPageSelect(tabs, s_lastPage);
    BroadcastPlacementMode(s_lastPage);
}

// Centred in the parent, no larger than it, unless the player placed it.
void PlaceByDefault(FrameId dialog) {
    FrameSize parent = {0, 0};
    FrameGetPlacement(dialog, nullptr, nullptr, &parent, nullptr);
    // A parent of 800 by 600 gives 640 by 600 at (80, 0); one of 500 by 400 gives 500 by 400 at
    // (0, 0).
    const FrameSize size = {parent.width < DEFAULT_WIDTH ? parent.width : DEFAULT_WIDTH,
                            parent.height < DEFAULT_HEIGHT ? parent.height : DEFAULT_HEIGHT};
    FrameSetRect(dialog, {(parent.width - size.width) / 2, (parent.height - size.height) / 2}, size);
}

void PlaceFromPref(FrameId dialog, bool pregame) {
    PrefWindow record = {};
    PrefGetWindow(WindowPref(pregame), &record);
    // Flags other than exactly the two anchors, the visible bit aside, leave the place
    // PlaceByDefault set, which is why Create calls that one first.
    if ((record.flags & ~PREF_WINDOW_VISIBLE) != WINDOW_ANCHORS)
        return;
    FramePosition position = {};
    PrefWindowToPosition(record, &position);
    FrameSetPosition(dialog, position);
}

void StoreWindow(FrameId dialog, bool pregame) {
    const uint32_t pref = WindowPref(pregame);
    FramePoint pos = {0, 0};
    FrameSize size = {0, 0};
    FrameSize parent = {0, 0};
    FrameGetPlacement(dialog, &pos, &size, &parent, nullptr);
    PrefWindow record = {};
    // The whole record is written anew, so the visible bit is read from the preference and carried
    // over.
    record.flags = WINDOW_ANCHORS | (PrefIsWindowVisible(pref) ? (uint32_t)PREF_WINDOW_VISIBLE : 0u);
    // The record holds edges, not a size, with y turned over against the parent's height. In a
    // parent 1000 high, a frame at (100, 50) of 640 by 600 becomes 100, 350, 740, 950.
    record.coords[0] = pos.x;
    record.coords[1] = parent.height - (pos.y + size.height);
    record.coords[2] = pos.x + size.width;
    record.coords[3] = parent.height - pos.y;
    PrefSetWindow(pref, record);
}

void Create(const FrameMsgHdr& hdr) {
    const FrameId dialog = hdr.frameId;
    ASSERT(FrameExists(dialog));
    const bool pregame = IsPregame(hdr);
    const FrameId version =
        CtlTextCreate(dialog, DLG_OPTIONS_CHILD_VERSION, 0,
                      TextEncodeParams(TEXT_VERSION, TEXT_PARAM_NUMBER1, ProductGetBuild(),
                                       TEXT_PARAM_LITERAL1, ProductGetShortName(), 0));
    CtlSendMsg75Value(version, VERSION_TEXT_FLAGS);
    const FrameId tabs =
        FrameCreate(dialog, TABS_STYLES, DLG_OPTIONS_CHILD_TABS, UiCtlTabPageProc, 0, nullptr);
    for (uint32_t page = 0; page < DLG_OPTIONS_PAGES; ++page)
        AddPage(tabs, page, pregame);
    SelectStartPage(hdr, tabs);
    PlaceByDefault(dialog);
    PlaceFromPref(dialog, pregame);
}

void OnNotify(const FrameMsgHdr& hdr, const FrameMsgNotify& notify) {
    if (notify.childCode != DLG_OPTIONS_CHILD_TABS || notify.notifyId != CTL_PAGE_NOTIFY_SELECTED)
        return;
    const uint32_t page = (uint32_t)notify.param;
    // A dialog opened on the customization page leaves the remembered page alone, whichever tab is
    // chosen in it.
    if (!(hdr.styles & DLG_OPTIONS_STYLE_CUSTOMIZE))
        s_lastPage = page;
    BroadcastPlacementMode(page);
}

void Layout(const FrameMsgHdr& hdr, const FrameMsgLayout& layout) {
    if (layout.clientWidth == 0 || layout.clientHeight == 0)
        return;
    FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
    FramePlaceInMargins(FrameGetChild(hdr.frameId, DLG_OPTIONS_CHILD_VERSION), VERSION_PLACE, &margins,
                        nullptr);
    FrameMarginsParams rest = {};
    rest.inputMask = FrameMarginsParams::INPUT_HEIGHT;
    // Taken after the version line is placed, since that placement uses up part of the margins: a
    // line of 20 in a client 600 high leaves 580.
    rest.height = margins.y1 - margins.y0;
    FramePlaceInMargins(FrameGetChild(hdr.frameId, DLG_OPTIONS_CHILD_TABS), TABS_PLACE, &margins, &rest);
}

} // namespace

int DlgOptionsProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        ASSERT(msg);
        OnNotify(hdr, *static_cast<const FrameMsgNotify*>(msg));
        break;
    case FRAME_MSG_LAYOUT:
        ASSERT(msg);
        Layout(hdr, *static_cast<const FrameMsgLayout*>(msg));
        break;
    case CTL_DEF_MSG_KEY_DOWN:
        // Escape that a control left closes the dialog, as the dialog's
        // own Escape does.
        ASSERT(msg);
        if (static_cast<const FrameMsgKey*>(msg)->key == OS_KEY_ESCAPE &&
            !PrefGetFlag(UI_CTL_DLG_PREF_NO_ESCAPE)) {
            FrameClose(hdr.frameId);
            return 1;
        }
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
        // The frame system places the moved frame at its next layout pass:
        // the rectangle is read once it stands.
        FrameSetTimer(hdr.frameId, STORE_WINDOW_TIMER, 0);
        break;
    case FRAME_MSG_TIMER:
        ASSERT(msg);
        if (static_cast<const FrameMsgTimer*>(msg)->code == STORE_WINDOW_TIMER)
            StoreWindow(hdr.frameId, IsPregame(hdr));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// The procedure is tested first, so a tab that is only a disabled title gives 0. For a scrolled
// page the tab's frame is the view, and the walk goes on to the list item inside it.
FrameId DlgOptionsGetPage(FrameId dialog, uint32_t page) {
    ASSERTMSG(page < DLG_OPTIONS_PAGES, "page < DLG_OPTIONS_PAGES");
    const FrameId tabs = FrameGetChild(dialog, DLG_OPTIONS_CHILD_TABS);
    if (!tabs || !PageProc(page, FrameTestStyles(dialog, DLG_OPTIONS_STYLE_PREGAME) != 0))
        return 0;
    const FrameId frame = CtlPageGetPageFrame(tabs, page);
    if (!frame || !PAGES[page].scrolled)
        return frame;
    return CtlFrameListGetItemFrameId(CtlViewGetPage(frame), SCROLLED_ITEM_CODE);
}

uint32_t DlgOptionsGetLastPage() {
    return s_lastPage;
}

void DlgOptionsSetLastPage(uint32_t page) {
    ASSERTMSG(page < DLG_OPTIONS_PAGES, "page < DLG_OPTIONS_PAGES");
    s_lastPage = page;
}
