// Pages with tabs.
//
// A page control (CtlPageProc) holds pages, each a child frame of the page
// code as its child code, and a row of tab buttons along its top, one per
// page in the order added; one page shows at a time, below the tabs. The
// first page added shows at once without a notification; a click on the tab
// of another enabled page shows it, hides the one before and notifies
// CTL_PAGE_NOTIFY_SELECTED; so does Ctrl+Tab (Ctrl+Shift+Tab backward)
// from a control on a page. Every notification of a page reaches the parent
// as CTL_PAGE_NOTIFY_PAGE.
//
// The tab buttons speak the buttons' messages (70 click, 71 set checked,
// 72 checked, 76 coded label) and notify 6 when clicked: a class above may
// name CtlBtnProc, or its own button, through CTL_PAGE_MSG_GET_PART_PROCS.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// CTL_PAGE_MSG_ADD_PAGE. Page codes are below CTL_PAGE_NONE.
struct CtlPageAdd {
    const char16_t* tabText; // coded text, or null
    uint32_t pageStyles;     // the page is made with FRAME_STYLE_PARENT_RESIZE and hidden
    uint32_t pageCode;
    FrameProc pageProc; // null: an empty page
    uintptr_t createParam;
};

// A tab button's child code is its page's code plus CTL_PAGE_NONE.
constexpr uint32_t CTL_PAGE_NONE = 0x80000000;

// CTL_PAGE_MSG_GET_PART_PROCS: what the page control asks of its chain once,
// when it is created.
struct CtlPageParts {
    FrameProc pageClass; // added as a class over every page (its look), or null
    FrameProc tabProc;   // the tab buttons' procedure: CtlPageTabProc by default
    float tabHeight;     // 24; a tab's width is its measured width
    float tabGap;        // 2: between tabs
};

// CTL_PAGE_NOTIFY_PAGE.
struct CtlPageNotify {
    uint32_t pageCode;
    uint32_t notifyId;
    uintptr_t param;
    uintptr_t data;
};

// The messages as they are sent and answered; a tab button answers the
// button's messages (ctlbtn.h) that the page control sends it.
using CtlPageAddPageMsg = TFrameMsgDesc<CTL_PAGE_MSG_ADD_PAGE, CtlPageAdd, FrameId>;
using CtlPageDisableMsg = TFrameMsgDesc<CTL_PAGE_MSG_DISABLE, TFrameValue<uint32_t>>;
using CtlPageEnableMsg = TFrameMsgDesc<CTL_PAGE_MSG_ENABLE, TFrameValue<uint32_t>>;
using CtlPageGetSelectedMsg = TFrameMsgDesc<CTL_PAGE_MSG_GET_SELECTED, void, uint32_t>;
using CtlPageGetPageFrameMsg = TFrameMsgDesc<CTL_PAGE_MSG_GET_PAGE_FRAME, TFrameValue<uint32_t>, FrameId>;
using CtlPageGetTabCodeMsg = TFrameMsgDesc<CTL_PAGE_MSG_GET_TAB_CODE, TFrameValue<FrameId>, uint32_t>;
using CtlPageIsEnabledMsg = TFrameMsgDesc<CTL_PAGE_MSG_IS_ENABLED, TFrameValue<uint32_t>, bool>;
using CtlPageSelectMsg = TFrameMsgDesc<CTL_PAGE_MSG_SELECT, TFrameValue<uint32_t>>;
using CtlPageGetPartProcsMsg = TFrameMsgDesc<CTL_PAGE_MSG_GET_PART_PROCS, void, CtlPageParts>;

int CtlPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The default tab button: a framed label, lit when checked.
int CtlPageTabProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A page control under parent, without pages; placed by the caller, or at
// its measured size by a layout.
FrameId CtlPageCreate(FrameId parentId, uint32_t styles, uint32_t childCode);
FrameId CtlPageAddPage(FrameId frameId, const char16_t tabText[], uint32_t pageStyles, uint32_t pageCode,
                       FrameProc pageProc, uintptr_t createParam);
FrameId CtlPageGetPageFrame(FrameId frameId, uint32_t pageCode);
bool CtlPageIsEnabled(FrameId frameId, uint32_t pageCode);
void CtlPageEnable(FrameId frameId, uint32_t pageCode, bool enable);
void CtlPageSelect(FrameId frameId, uint32_t pageCode);
// The shown page's code, CTL_PAGE_NONE without pages.
uint32_t CtlPageGetSelected(FrameId frameId);
uint32_t CtlPageGetTabCode(FrameId frameId, FrameId tabId);
