// Page controls: pages added hidden behind tab buttons, the first shown
// without a notification, tabs chosen by clicks, disabled pages, selection
// by message, the pages' notifications passed up, and the part procedures
// a class above names.
#include "engine/controls/tests/ctlscrolltest.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frseam.h"
#include "engine/text/text.h"

#include "base/os/osinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using frametest::SizedProc;

bool IsChecked(FrameId tab) {
    bool checked = false;
    FrameSendMessage(tab, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked;
}

class CtlPageTest : public ctltest::ControlInputTest {
protected:
    void SetUp() override {
        ControlInputTest::SetUp();
        auto& h = inputtest::GetHarness();
        const auto traceOthers = h.onMessage;
        // Selections with their page frame; a page's notification with its block.
        h.onMessage = [traceOthers](FrameId frame, uint32_t msgId, const void* msg) {
            const FrameMsgNotify* const n = static_cast<const FrameMsgNotify*>(msg);
            if (msgId == FRAME_MSG_NOTIFY && n->notifyId == CTL_PAGE_NOTIFY_PAGE) {
                const CtlPageNotify& b = *reinterpret_cast<const CtlPageNotify*>(n->param);
                inputtest::GetHarness().trace.push_back(
                    inputtest::Name(frame) + ":page " + std::to_string(b.pageCode) + " " +
                    std::to_string(b.notifyId) + " " + std::to_string(b.param) + " " +
                    std::to_string(b.data));
                return;
            }
            traceOthers(frame, msgId, msg);
            if (msgId == FRAME_MSG_NOTIFY && n->notifyId == CTL_PAGE_NOTIFY_SELECTED)
                inputtest::GetHarness().trace.push_back("  data " + inputtest::Name((FrameId)n->data));
        };
    }

    // A page control of 300 x 200 filling the window's bottom-left corner
    // (screen 100..400 x 100..300) with pages 1, 2 and 3. Their tabs, 24
    // square without labels and 2 apart, sit along its top: on the screen
    // x 100..124, 126..150 and 152..176, y 276..300.
    FrameId MakePages(FrameProc proc = CtlPageProc) {
        Run("new win at 100 100 400 400");
        const FrameId pages = Make("pages", "win", proc, {0, 0}, {300, 200});
        for (uint32_t code = 1; code <= 3; ++code) {
            const FrameId page = CtlPageAddPage(pages, nullptr, 0, code, SizedProc, 100 + code);
            inputtest::GetHarness().names[page] = "page" + std::to_string(code);
            m_ids["page" + std::to_string(code)] = page;
        }
        Layout();
        return pages;
    }

    FrameId Tab(uint32_t code) { return FrameGetChild(Id("pages"), code | CTL_PAGE_NONE); }
};

TEST_F(CtlPageTest, TheFirstPageShowsWithoutANotification) {
    std::vector<uintptr_t> created;
    frametest::GetHook() = [&created](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId == FRAME_MSG_CREATE)
            created.push_back(static_cast<const FrameMsgCreate*>(msg)->data);
        return false;
    };
    const FrameId pages = MakePages();
    frametest::GetHook() = nullptr;
    EXPECT_TRUE(Run("").empty());
    EXPECT_EQ((std::vector<uintptr_t>{101, 102, 103}), created);
    EXPECT_EQ(1u, CtlPageGetSelected(pages));
    EXPECT_TRUE(FrameIsShown(Id("page1")));
    EXPECT_FALSE(FrameIsShown(Id("page2")));
    EXPECT_FALSE(FrameIsShown(Id("page3")));
    EXPECT_TRUE(IsChecked(Tab(1)));
    EXPECT_FALSE(IsChecked(Tab(2)));
    // Pages are children of their code, resizing their parent, below the tabs.
    EXPECT_EQ(Id("page2"), CtlPageGetPageFrame(pages, 2));
    EXPECT_EQ(0u, CtlPageGetPageFrame(pages, 9));
    EXPECT_EQ(2u, FrameGetChildCode(Id("page2")));
    EXPECT_TRUE(FrameTestStyles(Id("page2"), FRAME_STYLE_PARENT_RESIZE));
    EXPECT_EQ((FrameRect{100, 100, 400, 276}), IFrameGetOuterRect(Id("page1")));
    EXPECT_EQ((FrameRect{126, 276, 150, 300}), IFrameGetOuterRect(Tab(2)));
    EXPECT_EQ(2u, CtlPageGetTabCode(pages, Tab(2)));
    EXPECT_EQ(CTL_PAGE_NONE, CtlPageGetTabCode(pages, Id("page2")));
    EXPECT_EQ(CTL_PAGE_NONE, CtlPageGetTabCode(pages, Id("win")));
}

TEST_F(CtlPageTest, CreatedWithoutPages) {
    Run("new win at 100 100 400 400");
    const FrameId pages = CtlPageCreate(Id("win"), 0, 5);
    EXPECT_EQ(5u, FrameGetChildCode(pages));
    EXPECT_EQ(CTL_PAGE_NONE, CtlPageGetSelected(pages));
    EXPECT_EQ(0u, FrameGetRelative(pages, FRAME_RELATION_FIRST_CHILD, 0));
    // A page without a procedure is an empty page, shown as the first.
    const FrameId page = CtlPageAddPage(pages, TextEncode(1), 0, 0, nullptr, 0);
    EXPECT_TRUE(FrameIsShown(page));
    EXPECT_EQ(0u, CtlPageGetSelected(pages));
}

TEST_F(CtlPageTest, ClickingATabShowsItsPage) {
    const FrameId pages = MakePages();
    Run("");
    EXPECT_EQ((std::vector<std::string>{"win:notify pages 6 2", "  data page2"}),
              Run("press 0 138 288; release 0 138 288"));
    EXPECT_EQ(2u, CtlPageGetSelected(pages));
    EXPECT_FALSE(FrameIsShown(Id("page1")));
    EXPECT_TRUE(FrameIsShown(Id("page2")));
    EXPECT_FALSE(IsChecked(Tab(1)));
    EXPECT_TRUE(IsChecked(Tab(2)));
    // The shown page's tab again, a press let go elsewhere, a press between
    // tabs (the control's own) and another button: no choice.
    EXPECT_EQ((std::vector<std::string>{"win:click pages"}),
              Run("press 0 138 288; release 0 138 288; press 0 164 288; release 0 300 200; "
                  "press 0 125 288; release 0 125 288; press 1 112 288; release 1 112 288"));
    EXPECT_EQ(2u, CtlPageGetSelected(pages));
    // A tab clicked by its message is a choice too.
    FrameSendMessage(Tab(3), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"win:notify pages 6 3", "  data page3"}), Run(""));
    // Selecting by message shows without a word.
    CtlPageSelect(pages, 1);
    EXPECT_TRUE(Run("").empty());
    EXPECT_TRUE(FrameIsShown(Id("page1")));
    EXPECT_FALSE(FrameIsShown(Id("page3")));
    EXPECT_EQ(1u, CtlPageGetSelected(pages));
}

TEST_F(CtlPageTest, DisabledPagesCannotBeChosen) {
    const FrameId pages = MakePages();
    CtlPageEnable(pages, 3, false);
    EXPECT_FALSE(CtlPageIsEnabled(pages, 3));
    EXPECT_TRUE(CtlPageIsEnabled(pages, 2));
    EXPECT_FALSE(CtlPageIsEnabled(pages, 9));
    EXPECT_FALSE(FrameIsEnabled(Tab(3)));
    Run("");
    EXPECT_TRUE(Run("press 0 164 288; release 0 164 288").empty());
    FrameSendMessage(Tab(3), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    CtlPageSelect(pages, 3);
    EXPECT_TRUE(Run("").empty());
    EXPECT_EQ(1u, CtlPageGetSelected(pages));
    CtlPageEnable(pages, 3, true);
    EXPECT_TRUE(CtlPageIsEnabled(pages, 3));
    EXPECT_EQ((std::vector<std::string>{"win:notify pages 6 3", "  data page3"}),
              Run("press 0 164 288; release 0 164 288"));
}

// A page that is a control: it takes the focus and leaves every key to its parent.
int ControlPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(CtlPageTest, CtrlTabChoosesTheNextEnabledPage) {
    const FrameId pages = MakePages();
    const FrameId control = CtlPageAddPage(pages, nullptr, 0, 4, ControlPageProc, 0);
    inputtest::GetHarness().names[control] = "page4";
    CtlPageEnable(pages, 2, false);
    CtlPageSelect(pages, 4);
    FrameSetFocus(control);
    const std::string tab = std::to_string(OS_KEY_TAB);
    // Forward past the end to the first, backward past the disabled page to
    // the end, forward again to the first.
    EXPECT_EQ((std::vector<std::string>{"win:notify pages 6 1", "  data page1", "win:notify pages 6 4",
                                        "  data page4", "win:notify pages 6 1", "  data page1"}),
              Run("down " + tab + " +C; up " + tab + " +C; down " + tab + " +C+S; up " + tab +
                  " +C+S; down " + tab + " +C; up " + tab + " +C"));
    // The focus went on to the new page's control, or to the page control.
    EXPECT_EQ(pages, FrameGetFocus());
    CtlSetFocusable(control, true);
    Run("down " + tab + " +C+S; up " + tab + " +C+S");
    EXPECT_EQ(control, FrameGetFocus());
    // Tab alone is the dialog's.
    EXPECT_TRUE(Run("down " + tab + "; up " + tab).empty());
    EXPECT_EQ(4u, CtlPageGetSelected(pages));
}

TEST_F(CtlPageTest, PageNotificationsAndPagesThatGo) {
    const FrameId pages = MakePages();
    FrameNotifyParent(Id("page2"), 9, 5, 6);
    EXPECT_EQ((std::vector<std::string>{"win:page 2 9 5 6"}), Run(""));

    // The shown page goes: its tab with it, and the next page shows.
    FrameDestroy(Id("page1"));
    EXPECT_EQ(0u, Tab(1));
    EXPECT_EQ(2u, CtlPageGetSelected(pages));
    EXPECT_TRUE(FrameIsShown(Id("page2")));
    EXPECT_TRUE(IsChecked(Tab(2)));
    Layout();
    EXPECT_EQ((FrameRect{100, 276, 124, 300}), IFrameGetOuterRect(Tab(2)));
    EXPECT_TRUE(Run("").empty());
    // The code is free again.
    const FrameId again = CtlPageAddPage(pages, nullptr, 0, 1, nullptr, 0);
    EXPECT_FALSE(FrameIsShown(again));
}

TEST_F(CtlPageTest, MisuseIsFatal) {
    const FrameId pages = MakePages();
    EXPECT_DEATH(CtlPageAddPage(pages, nullptr, 0, 2, SizedProc, 0),
                 "Assertion: !Find\\(pages, add.pageCode\\)");
    EXPECT_DEATH(CtlPageAddPage(pages, nullptr, 0, CTL_PAGE_NONE, SizedProc, 0), "Assertion: add.pageCode");
    EXPECT_DEATH(CtlPageSelect(pages, 9), "Assertion: Find\\(this, code\\)");
    EXPECT_DEATH(CtlPageEnable(pages, 9, false), "Assertion: entry\r?\n");
    EXPECT_DEATH(FrameSendMessage(Tab(1), CTL_BTN_MSG_IS_CHECKED, nullptr, nullptr), "checked");
}

// A class above the page control naming its own parts.
int PageLookProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

int TabSkinProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlPageTabProc;
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(msg)->result = {40, 30};
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

int SkinnedPagesProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlPageProc;
    if (hdr.msgId == CTL_PAGE_MSG_GET_PART_PROCS) {
        CtlPageParts& parts = *static_cast<CtlPageParts*>(reply);
        EXPECT_EQ(CtlPageTabProc, parts.tabProc);
        parts = {PageLookProc, TabSkinProc, 30, 4};
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(CtlPageTest, AClassAboveNamesTheParts) {
    MakePages(SkinnedPagesProc);
    EXPECT_TRUE(FrameHasClass(Id("page1"), PageLookProc));
    EXPECT_TRUE(FrameHasClass(Tab(1), TabSkinProc));
    EXPECT_EQ((FrameRect{144, 270, 184, 300}), IFrameGetOuterRect(Tab(2)));
    EXPECT_EQ((FrameRect{100, 100, 400, 270}), IFrameGetOuterRect(Id("page3")));
}

} // namespace
