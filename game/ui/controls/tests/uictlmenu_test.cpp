// The bullet, the auto-completing edit box and the drop menu: the bullet's
// two states, the suggestion popup's look and place below and above its
// edit, a suggestion chosen with the keys, and the drop menu opened, filled,
// chosen from and closed by the mouse, by its button, by disabling and from
// elsewhere, with reference images of an open menu and of both popups.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlhints.h"
#include "game/ui/controls/uictlmenu.h"
#include "game/ui/controls/uictltip.h"

#include "engine/controls/ctlimg.h"

#include <functional>
#include <utility>

namespace {

using namespace uictltest;

// ---------------------------------------------------------------------------
// A toggle icon in the game's button faces, telling what the menu asks of it.

std::vector<std::string> s_log;

// Builds on UiCtlToggleIconProc and replaces its drawing. The two messages from the menu are
// logged and then still go on to FrameDefProc, because their cases break instead of returning.
int TestButtonProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = UiCtlToggleIconProc;
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        // Only the two background pieces are drawn. Other parts get no picture, yet they are
        // answered with 1 as well and do not reach FrameDefProc.
        if (part.kind == UI_CTL_TOGGLE_ELEMENT_BACK || part.kind == UI_CTL_TOGGLE_ELEMENT_BACK_CHECKED)
            IUiArtBorder(hdr.frameId, part.rect, part.kind == UI_CTL_TOGGLE_ELEMENT_BACK ? 134705 : 134704,
                         {32, 32}, UI_ART_BLEND, part.layer, nullptr);
        return 1;
    }
    case UI_CTL_DROP_MENU_BUTTON_MSG_SET_ON:
        s_log.push_back(FrameMsgGetValue(msg) ? "button on" : "button off");
        break;
    case UI_CTL_DROP_MENU_BUTTON_MSG_SET_VALUE:
        // This message carries a pointer to the number, while the one above carries its value in
        // the message itself and needs FrameMsgGetValue.
        s_log.push_back("button value " + std::to_string(*static_cast<const uint32_t*>(msg)));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// The menu's parent: it fills the list when asked and logs what it hears.
std::function<void(FrameId menu)> s_fill;

// Notes whether the list exists at the very moment of each notification. That is how the tests
// prove the order: open before the parent is asked to fill it, gone before a choice is reported.
int ParentProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) {
            s_log.push_back(std::string("fill, list ") +
                            (UiCtlDropMenuGetList(notify.childId) ? "open" : "gone"));
            // Null once TearDown has begun, so a late request to fill does not reach the fixture.
            if (s_fill)
                s_fill(notify.childId);
        } else if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
            s_log.push_back(std::string("chosen ") + std::to_string(notify.param) + ", list " +
                            (UiCtlDropMenuGetList(notify.childId) ? "open" : "gone"));
        }
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Behaves as UiCtlSeparatorProc but is a procedure of its own, so FrameHasClass can tell that the
// menu used the one it was given.
int OtherSeparatorProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return UiCtlSeparatorProc(hdr, msg, reply);
}

// The members are public because the case lambdas below call Click and ClickOn through a
// UiCtlMenuTest reference, which the test classes derived from it could not do with protected
// members.
class UiCtlMenuTest : public UiCtlSkinTest {
public:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        s_log.clear();
        s_fill = [this](FrameId menu) { Fill(menu); };
    }
    void TearDown() override {
        // s_fill outlives the fixture and captures its this pointer, so it is emptied before the
        // frames are torn down.
        s_fill = nullptr;
        UiCtlSkinTest::TearDown();
    }

    // A menu of a 100 x 24 button at (x, y) of a parent covering the screen.
    FrameId MakeMenu(float x, float y) {
        // Each call makes its own parent, under code 9. Destroying the parent takes the menu and
        // an open list with it.
        const FrameId parent = Make(ParentProc, 0, {0, 0}, {inputtest::SCREEN_W, inputtest::SCREEN_H}, 9);
        static const UiCtlDropMenuCreate s_button = {TestButtonProc, 0};
        const FrameId menu = UiCtlDropMenuCreateFrame(parent, 0, 1, s_button);
        FrameSetRect(menu, {x, y}, {100, 24});
        // Tests read rectangles and click at their middles, so the menu gets a step to be placed
        // first.
        frametest::Step(16);
        return menu;
    }

    // Invite (11), Kick (12, disabled), a line, Leave (13).
    void Fill(FrameId menu) {
        m_entries[0] = {{11, nullptr}, {nullptr, 0, Coded(u"Invite")}};
        m_entries[1] = {{12, nullptr}, {nullptr, 0, Coded(u"Kick")}};
        m_entries[2] = {{13, nullptr}, {nullptr, 0, Coded(u"Leave")}};
        UiCtlDropMenuAddEntry(menu, &m_entries[0].head, true);
        UiCtlDropMenuAddEntry(menu, &m_entries[1].head, false);
        UiCtlDropMenuAddSeparator(menu, nullptr);
        UiCtlDropMenuAddEntry(menu, &m_entries[2].head, true);
    }

    // Presses and releases the left button at a point of frame units.
    void Click(float x, float y) {
        // The coordinates are cut to whole units: the middle of a button from 600 to 624 is 612
        // exactly, but 34.5 would become 34.
        const std::string at = std::to_string((int)x) + " " + std::to_string((int)y);
        Run("press 0 " + at + "; release 0 " + at);
    }
    // The middle of a frame, in frame units.
    static FramePoint Middle(FrameId frameId) {
        const FrameRect r = IFrameGetOuterRect(frameId);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    void ClickOn(FrameId frameId) {
        const FramePoint at = Middle(frameId);
        Click(at.x, at.y);
    }
    // The list's item of a child code, placed.
    static FrameId Item(FrameId menu, uint32_t code) {
        // Answers 0 both for a closed list and for a code the list does not have, so a test that
        // needs to know which must ask for the list itself.
        const FrameId list = UiCtlDropMenuGetList(menu);
        return list ? FrameGetChild(list, code) : 0;
    }

    // Joins the log with "; " and empties it, so each check sees just what happened since the one
    // before. A check that something was silent compares with the empty string.
    std::string Log() {
        std::string text;
        for (const std::string& line : s_log)
            text += (text.empty() ? "" : "; ") + line;
        s_log.clear();
        return text;
    }

    // Kept in the fixture, so the entries whose heads are handed to the menu outlive both Fill and
    // the list.
    UiCtlDropMenuEntry m_entries[3] = {};
};

// ---------------------------------------------------------------------------
// The bullet.

TEST_F(UiCtlMenuTest, ABulletShowsItsStateAsOneOfItsTwoImages) {
    const FrameId bullet = Make(UiCtlBulletProc, 0, {100, 100}, {12, 10});
    HFrameImageList list = nullptr;
    // Starts at a value that is neither image, so the check below fails if the call writes
    // nothing.
    uint32_t index = 99;
    CtlImageListGetImage(bullet, &list, &index);
    EXPECT_NE(nullptr, list);
    // A new bullet shows the set image before any state has been sent.
    EXPECT_EQ(UI_CTL_BULLET_IMAGE_SET, index);
    struct Case {
        uintptr_t state;
        uint32_t image;
    };
    // The same bullet goes through the states in turn, 0, 1, 0, 7, so it must change both ways,
    // and any value but 0, such as 7, counts as set.
    for (const Case& c : {Case{0, UI_CTL_BULLET_IMAGE_CLEAR}, Case{1, UI_CTL_BULLET_IMAGE_SET},
                          Case{0, UI_CTL_BULLET_IMAGE_CLEAR}, Case{7, UI_CTL_BULLET_IMAGE_SET}}) {
        FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_STATE, FrameMsgValue(c.state), nullptr);
        EXPECT_EQ(c.image, CtlImageListGetIndex(bullet)) << c.state;
    }
    EXPECT_EQ((FrameMargins{0, 0, 2, 0}), MarginsOf(bullet));
    FrameSize size = {0, 0};
    // The frame adds its margins to what the class answers: 10 across and the right margin of 2
    // make 12, while the height stays 10.
    FrameMeasure(&size, bullet, {100, 100});
    EXPECT_EQ(12, size.width);
    EXPECT_EQ(10, size.height);

    // Making the bullet above has already initialised the class, so a second initialisation finds
    // the image list in place and must stop.
    const FrameMsgHdr init = {0, FRAME_MSG_CLASS_INIT, 0, 0, 0, 0};
    EXPECT_DEATH(UiCtlBulletProc(init, nullptr, nullptr), "Assertion: !s_bulletImageList");
}

// ---------------------------------------------------------------------------
// The drop menu.

TEST_F(UiCtlMenuTest, TheButtonOpensTheListUnderTheMenuForTheParentToFill) {
    const FrameId menu = MakeMenu(100, 600);
    const FrameId button = UiCtlDropMenuGetButton(menu);
    EXPECT_EQ(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON), button);
    EXPECT_EQ(0u, UiCtlDropMenuGetList(menu));
    // The menu measures as its button.
    FrameSize size = {0, 0};
    // The menu was placed 100 wide, yet it measures 24 by 24, the size its button asks for.
    FrameMeasure(&size, menu, {100, 24});
    EXPECT_EQ(24, size.width);
    EXPECT_EQ(24, size.height);

    ClickOn(button);
    EXPECT_EQ("fill, list open", Log());
    const FrameId list = UiCtlDropMenuGetList(menu);
    ASSERT_NE(0u, list);
    EXPECT_TRUE(FrameHasClass(list, UiCtlTipProc));
    // The items were added during the click; a step places them before their middles are compared
    // below.
    frametest::Step(16);
    // Entries take the even codes, separators the odd.
    const FrameId invite = Item(menu, 0);
    const FrameId kick = Item(menu, 2);
    const FrameId line = Item(menu, 1);
    const FrameId leave = Item(menu, 4);
    ASSERT_TRUE(invite && kick && line && leave);
    EXPECT_TRUE(FrameHasClass(invite, UiCtlDropMenuEntryProc));
    EXPECT_TRUE(FrameHasClass(line, UiCtlSeparatorProc));
    EXPECT_EQ(11u, FrameGetUserData(invite));
    EXPECT_EQ(12u, FrameGetUserData(kick));
    EXPECT_TRUE(FrameIsEnabled(invite));
    EXPECT_FALSE(FrameIsEnabled(kick));
    // The list hangs from the menu's lower left corner, in list order from
    // the top.
    const FrameRect menuRect = IFrameGetOuterRect(menu);
    const FrameRect listRect = IFrameGetOuterRect(list);
    EXPECT_EQ(menuRect.x0, listRect.x0);
    // Heights grow upward, so the list's top edge, y1, meets the menu's bottom edge, y0, and an
    // earlier entry has the greater y.
    EXPECT_EQ(menuRect.y0, listRect.y1);
    EXPECT_GT(Middle(invite).y, Middle(kick).y);
    EXPECT_GT(Middle(line).y, Middle(leave).y);

    // A separator of another procedure takes the next odd code.
    UiCtlDropMenuAddSeparator(menu, OtherSeparatorProc);
    EXPECT_TRUE(FrameHasClass(Item(menu, 3), OtherSeparatorProc));
    // The button's value goes to the button.
    const uint32_t value = 5;
    // Sent to the menu but logged by the button's procedure, which shows that the menu passes it
    // on.
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_SET_VALUE, &value, nullptr);
    EXPECT_EQ("button value 5", Log());
}

TEST_F(UiCtlMenuTest, TheMenuClosesAndReportsAsThePlayerAndTheProgramAsk) {
    struct Case {
        const char* title;
        std::function<void(UiCtlMenuTest& t, FrameId menu)> act;
        const char* log;
        bool buttonEnabled;
    };
    // The log is compared whole, so an extra message or another order fails the case. In the first
    // one the button is told off and the list is gone before 13 is reported.
    const Case cases[] = {
        {"choosing an entry closes the list, then reports its data",
         [](UiCtlMenuTest& t, FrameId menu) { t.ClickOn(Item(menu, 4)); }, "button off; chosen 13, list gone",
         true},
        {"a disabled entry chooses nothing",
         [](UiCtlMenuTest& t, FrameId menu) {
             // The click on Kick must leave the list open, which the ASSERT checks; the press
             // outside then closes it, so the log shows that closing and no choice. A failed
             // ASSERT leaves just this lambda, and the loop goes on.
             t.ClickOn(Item(menu, 2));
             ASSERT_NE(0u, UiCtlDropMenuGetList(menu));
             t.Click(900, 100);
         },
         "button off", true},
        {"a press outside closes it", [](UiCtlMenuTest& t, FrameId) { t.Click(900, 100); }, "button off",
         true},
        {"the press on the button that closes the list does not open it again",
         [](UiCtlMenuTest& t, FrameId menu) { t.ClickOn(UiCtlDropMenuGetButton(menu)); },
         "button off; button off", true},
        {"disabling closes it and disables the button",
         [](UiCtlMenuTest&, FrameId menu) { FrameEnable(menu, false); }, "button off", false},
        {"the program switching the button off closes it",
         [](UiCtlMenuTest&, FrameId menu) {
             // Sent in the button's name, so the menu takes it as word from the button that it was
             // switched off.
             FrameNotifyParent(UiCtlDropMenuGetButton(menu), UI_CTL_DROP_MENU_BUTTON_OFF, 0, 0);
         },
         "button off", true},
        {"the list destroyed from elsewhere",
         [](UiCtlMenuTest&, FrameId menu) { FrameDestroy(UiCtlDropMenuGetList(menu)); }, "button off", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const FrameId menu = MakeMenu(100, 600);
        ClickOn(UiCtlDropMenuGetButton(menu));
        // Log also empties itself here, so c.log below covers only what the act causes.
        ASSERT_EQ("fill, list open", Log());
        // Places the new items, which some of the acts click on.
        frametest::Step(16);
        c.act(*this, menu);
        EXPECT_EQ(c.log, Log());
        EXPECT_EQ(0u, UiCtlDropMenuGetList(menu));
        EXPECT_EQ(c.buttonEnabled, FrameIsEnabled(UiCtlDropMenuGetButton(menu)));
        // From the next step on the button opens the list again.
        frametest::Step(16);
        // Matters to the case that disabled the menu; in the others it is enabled already.
        FrameEnable(menu, true);
        ClickOn(UiCtlDropMenuGetButton(menu));
        EXPECT_EQ("fill, list open", Log());
        EXPECT_NE(0u, UiCtlDropMenuGetList(menu));
        // The list was opened again just now and goes with its parent. Whatever that logs is
        // cleared next, so the following case starts with an empty log.
        FrameDestroy(FrameGetParent(menu));
        s_log.clear();
    }
}

TEST_F(UiCtlMenuTest, RefillingEmptiesAnOpenListAndIsSilentWhenClosed) {
    const FrameId menu = MakeMenu(100, 600);
    // With the list closed there is nothing to refill, and the parent is not asked.
    UiCtlDropMenuRefill(menu);
    EXPECT_EQ("", Log());
    ClickOn(UiCtlDropMenuGetButton(menu));
    EXPECT_EQ("fill, list open", Log());
    const FrameId list = UiCtlDropMenuGetList(menu);
    // Replaced after the first filling, so its checks run for the refill alone. It captures the
    // fixture as the first one did and is dropped by the same TearDown.
    s_fill = [this](FrameId m) {
        // Emptied before the parent is asked: the codes start over.
        EXPECT_EQ(0u, Item(m, 0));
        EXPECT_EQ(0u, Item(m, 1));
        Fill(m);
    };
    UiCtlDropMenuRefill(menu);
    EXPECT_EQ("fill, list open", Log());
    // The refill keeps the list frame and replaces just its items.
    EXPECT_EQ(list, UiCtlDropMenuGetList(menu));
    EXPECT_NE(0u, Item(menu, 4));
    // Three entries use codes 0, 2 and 4. Had the old ones stayed, the second three would have
    // taken 6, 8 and 10.
    EXPECT_EQ(0u, Item(menu, 6));
}

TEST_F(UiCtlMenuTest, TheMenusAssertions) {
    const FrameMsgHdr create = {0, FRAME_MSG_CREATE, 0, 0, 0, 0};
    // A create message without the parameter that names the button's procedure.
    const FrameMsgCreate none = {0};
    EXPECT_DEATH(UiCtlDropMenuProc(create, &none, nullptr), "Assertion: msg\\.createParam");

    const FrameId menu = MakeMenu(100, 600);
    // The list is still closed here, so neither an entry nor a separator has anywhere to go.
    EXPECT_DEATH(UiCtlDropMenuAddEntry(menu, &m_entries[0].head, true), "Assertion: listFrame");
    EXPECT_DEATH(UiCtlDropMenuAddSeparator(menu, nullptr), "Assertion: listFrame");
    // The button is returned through the reply pointer, which is null here.
    EXPECT_DEATH(FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, nullptr),
                 "Assertion: buttonFrameId");
    // A second opening while the list is open.
    ClickOn(UiCtlDropMenuGetButton(menu));
    const FrameMsgHdr notifyHdr = {menu, FRAME_MSG_NOTIFY, 0, 0, 0, 0};
    // Made by hand, because a real click on the button would close the open list instead of asking
    // for a second one.
    const FrameMsgNotify on = {UiCtlDropMenuGetButton(menu), UI_CTL_DROP_MENU_CHILD_BUTTON,
                               UI_CTL_DROP_MENU_BUTTON_ON, 0, 0};
    EXPECT_DEATH(UiCtlDropMenuProc(notifyHdr, &on, nullptr),
                 "Assertion: !FrameGetChild\\(thisFrame, CTL_LIST_ENTRIES\\)");
}

// ---------------------------------------------------------------------------
// The auto-completing edit box.

class UiCtlAutoCompleteTest : public UiCtlMenuTest {
protected:
    // Of the five words, four start with "a", three with "al" and one with "as"; the tests below
    // rely on these counts.
    FrameId MakeEdit(FramePoint pos, uint32_t code = 1) {
        const FrameId edit = Make(UiCtlEditAutoCompleteProc, 0, pos, {200, 26}, code);
        static const char16_t* const s_words[] = {u"alder", u"almond", u"alpine", u"aspen", u"birch"};
        CtlEditAutocompleteSetWords(edit, 5, s_words);
        frametest::Step(16);
        return edit;
    }
    static std::u16string Text(FrameId edit) {
        char16_t text[32] = {};
        CtlEditGetText(edit, 32, text);
        return text;
    }
    void Type(FrameId edit, const std::string& text) {
        // The edit takes the focus first, so that the keys reach it. Key 65 is used for each
        // character, since the letter comes from the char event, and it is released every time so
        // that the next press is not a repeat.
        FrameSetFocus(edit);
        // A character follows the press of its key.
        for (const char c : text)
            Run(std::string("down 65; char ") + c + "; up 65");
        frametest::Step(16);
    }
};

TEST_F(UiCtlAutoCompleteTest, TheEditWearsTheGameEditBoxAndAnswersThePopupLook) {
    const FrameId edit = MakeEdit({100, 600});
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    EXPECT_EQ((FrameMargins{6, 3, 6, 3}), MarginsOf(edit));
    EXPECT_EQ("134716@0", Drawn(edit));
    // The edit is asked for the look its popup should have. With these values a 200 wide edit gets
    // a popup one unit in from its left edge and 198 wide, touching the edit because both gaps are
    // 0.
    const CtlEditPopupLook look = FrameAskMsg<CtlEditGetPopupLookMsg>(edit);
    EXPECT_EQ(&UiCtlAutoCompleteEntryProc, look.entryProc);
    EXPECT_EQ(&UiCtlAutoCompletePopupProc, look.popupProc);
    EXPECT_EQ(1.0f, look.leftInset);
    EXPECT_EQ(-1.0f, look.widthAdjust);
    EXPECT_EQ(0.0f, look.gapAbove);
    EXPECT_EQ(0.0f, look.gapBelow);
    EXPECT_EQ(100.0f, look.maxHeight);
}

TEST_F(UiCtlAutoCompleteTest, ThePopupHangsBelowOrFlipsAboveAtTheScreensBottom) {
    struct Case {
        const char* title;
        FramePoint pos;
        bool flipped;
    };
    // The second edit has just 20 units below it, too few for three suggestions, so its popup must
    // go above.
    const Case cases[] = {
        {"room below", {100, 600}, false},
        {"at the screen's bottom", {100, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const FrameId edit = MakeEdit(c.pos);
        Type(edit, "al");
        const FrameId popup = CtlEditAutocompleteGetPopup(edit);
        ASSERT_NE(0u, popup);
        // The popup needs a step to be placed before its rectangle is read.
        frametest::Step(16);
        const FrameRect e = IFrameGetOuterRect(edit);
        const FrameRect p = IFrameGetOuterRect(popup);
        EXPECT_EQ(e.x0 + 1, p.x0);
        // The edit runs from 100 to 300, so the popup starts at 101 and is 198 wide.
        EXPECT_EQ(e.x1 - e.x0 - 2, p.x1 - p.x0);
        if (c.flipped)
            EXPECT_EQ(e.y1, p.y0);
        else
            EXPECT_EQ(e.y0, p.y1);
        // In the order left, bottom, right, top, the margin of 2 is on the side that touches the
        // edit: the top when the popup hangs below, the bottom when it is flipped.
        const FrameMargins expected = c.flipped ? FrameMargins{4, 2, 4, 4} : FrameMargins{4, 4, 4, 2};
        EXPECT_EQ(expected, MarginsOf(popup));
        // The border over the whole popup, its y coordinates exchanged when
        // flipped.
        EXPECT_EQ("142998@0", Drawn(popup));
        const FrameMargins m = MarginsOf(popup);
        // The draw is in client units, whose origin lies inside the margins: with a left margin of
        // 4, a 198 wide popup spans -4 to 194.
        FrameRect outer = {-m.left, -m.bottom, p.x1 - p.x0 - m.left, p.y1 - p.y0 - m.bottom};
        if (c.flipped)
            std::swap(outer.y0, outer.y1);
        for (const IUiArtDraw& draw : s_draws) {
            if (draw.frameId == popup) {
                EXPECT_EQ(outer, draw.rect);
            }
        }
        // The three words that start so, as plain words.
        char16_t first[32] = {};
        // The buffer holds its size and a pointer to first, so the entry's text lands in that
        // array.
        CtlSelTextBuffer buffer = {32, first};
        FrameSendMsg<CtlSelTextGetTextMsg>(FrameGetChild(popup, 0), &buffer);
        EXPECT_EQ(u"alder", std::u16string(first));
        // Suggestions are numbered from 0 without gaps: 0 to 2 are alder, almond and alpine, and a
        // child 3 would mean that a word not starting with "al" was offered.
        EXPECT_NE(0u, FrameGetChild(popup, 2));
        EXPECT_EQ(0u, FrameGetChild(popup, 3));
        // Both cases use child code 1, so the edit goes before the next is made.
        FrameDestroy(edit);
    }
}

TEST_F(UiCtlAutoCompleteTest, ASuggestionIsChosenWithTheArrowsAndEnter) {
    const FrameId edit = MakeEdit({100, 600});
    Type(edit, "al");
    ASSERT_NE(0u, CtlEditAutocompleteGetPopup(edit));
    // The second press of key 28 reaches the second suggestion, almond, and key 20 takes it. That
    // key and the last 28 are still down while the two checks run.
    Run("down 28; up 28; down 28; down 28; down 20");
    EXPECT_EQ(u"almond", Text(edit));
    EXPECT_EQ(0u, CtlEditAutocompleteGetPopup(edit));
    // The frame system holds a key pressed until its release, past the
    // test: a press of it in the next test would be taken for a repeat.
    Run("up 28; up 20");
    // A click on a suggestion takes it too.
    CtlEditSetText(edit, u"");
    // Only aspen starts with "as", so the popup's first child is the one to click. The edit was
    // emptied first, or the letters would have joined the word chosen above.
    Type(edit, "as");
    const FrameId popup = CtlEditAutocompleteGetPopup(edit);
    ASSERT_NE(0u, popup);
    ClickOn(FrameGetChild(popup, 0));
    EXPECT_EQ(u"aspen", Text(edit));
}

// ---------------------------------------------------------------------------
// Reference images.

TEST_F(UiCtlMenuTest, AnOpenDropMenuAndBullets) {
    PixelScreen();
    const FrameId menu = MakeMenu(20, 200);
    const FrameId button = UiCtlDropMenuGetButton(menu);
    const FramePoint at = Middle(button);
    // ScriptPoint writes the position here, where ClickOn would cut it to whole units.
    Run("press 0 " + ScriptPoint(at.x, at.y) + "; release 0 " + ScriptPoint(at.x, at.y));
    ASSERT_NE(0u, UiCtlDropMenuGetList(menu));
    // Four bullets 16 units apart, at heights 200, 184, 168 and 152, set and clear in turn, so
    // that the picture holds both images. Codes 10 to 13 keep clear of the others.
    for (uint32_t i = 0; i < 4; ++i) {
        const FrameId bullet = Make(UiCtlBulletProc, 0, {200, 200 - 16 * (float)i}, {12, 10}, 10 + i);
        FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_STATE, FrameMsgValue(i % 2 == 0), nullptr);
    }
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "drop_menu_and_bullets", Capture(260, 240), {40, 8}));
}

TEST_F(UiCtlAutoCompleteTest, SuggestionPopupsBelowAndFlipped) {
    PixelScreen();
    // Only the focused edit keeps its popup: one picture each.
    const FrameId below = MakeEdit({20, 150}, 1);
    Type(below, "al");
    ASSERT_NE(0u, CtlEditAutocompleteGetPopup(below));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "auto_complete_below", Capture(240, 200), {40, 8}));
    // Removed before the second edit is made, so the next picture shows the flipped popup alone.
    FrameDestroy(below);
    const FrameId above = MakeEdit({20, 10}, 2);
    // One letter matches four words, so this popup holds one more suggestion than the one below
    // the first edit.
    Type(above, "a");
    ASSERT_NE(0u, CtlEditAutocompleteGetPopup(above));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "auto_complete_flipped", Capture(240, 200), {40, 8}));
}

} // namespace
