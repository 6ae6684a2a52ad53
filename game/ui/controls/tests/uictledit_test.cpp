// The game edit box and its input-method windows: the background by focus
// and read-only state, the input-method indicator by the reported language
// and mode, the text's look, its tooltip, the procedures it names for the
// input-method windows, the candidate list's pages and page buttons as the
// input method turns them, and the page buttons' pressed look and metrics.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictledit.h"
#include "game/ui/uitip.h"

#include "engine/event/evtapi.h"

#include <cstring>

namespace {

using namespace uictltest;

class UiCtlEditTest : public UiCtlSkinTest {
protected:
    void TearDown() override {
        const EventImeState none = {0, 0, 0};
        EventSetImeState(&none);
        UiCtlSkinTest::TearDown();
    }
    static void SetIme(uint32_t language, uint32_t mode) {
        const EventImeState state = {0, mode, language};
        EventSetImeState(&state);
    }
    // A composition as the input method posts it: nine words, then the text
    // with its terminator; all of it composing, the caret at its end.
    static void Compose(const std::u16string& text) {
        const uint32_t units = (uint32_t)text.size();
        const uint32_t words[9] = {0, units, units, 1, 0, 0, (units + 1) * 2, 0, 0};
        std::vector<uint8_t> block(sizeof(words) + (text.size() + 1) * 2);
        memcpy(block.data(), words, sizeof(words));
        memcpy(block.data() + sizeof(words), text.c_str(), (text.size() + 1) * 2);
        Deliver(EVENT_IME_COMPOSITION, (uint32_t)block.size(), block.data());
    }
    // A candidate block as the input method posts it: eight words (of a list
    // of 20 candidates), then the strings, each with its terminator.
    static void Candidates(uint32_t eventId, const std::vector<std::u16string>& strings, uint32_t pageStart) {
        std::vector<uint8_t> bytes;
        for (const std::u16string& s : strings) {
            const size_t at = bytes.size();
            bytes.resize(at + (s.size() + 1) * 2);
            memcpy(bytes.data() + at, s.c_str(), (s.size() + 1) * 2);
        }
        const uint32_t words[8] = {
            1, 20, 0, pageStart, pageStart, 9, (uint32_t)strings.size(), (uint32_t)bytes.size()};
        std::vector<uint8_t> block(sizeof(words));
        memcpy(block.data(), words, sizeof(words));
        block.insert(block.end(), bytes.begin(), bytes.end());
        Deliver(eventId, (uint32_t)block.size(), block.data());
    }
    static std::u16string EntryText(FrameId entry) {
        char16_t text[32] = {};
        CtlSelTextBuffer buffer = {32, text};
        FrameSendMsg<CtlSelTextGetTextMsg>(entry, &buffer);
        return text;
    }
};

TEST_F(UiCtlEditTest, TheBackgroundAndIndicatorFollowFocusAndTheInputMethod) {
    struct Case {
        const char* title;
        bool focused;
        bool readOnly;
        uint32_t language;
        uint32_t mode;
        const char* drawn;
    };
    static const Case s_cases[] = {
        {"without focus", false, false, 3, 0x20000, "134716@0"},
        {"focused, no input method", true, false, 0, 0, "134717@0"},
        {"focused, read-only", true, true, 0, 0, "134716@0"},
        {"simplified Chinese in its own mode 2", true, false, 3, 0x20000, "134717@0 8959[17]@INDICATOR"},
        {"traditional Chinese in its own mode 2", true, false, 2, 0x20000, "134717@0 8959[6]@INDICATOR"},
        {"Korean converting", true, false, 1, 1, "134717@0 8959[1]@INDICATOR"},
        {"Japanese not converting", true, false, 4, 0, "134717@0 8959[0]@INDICATOR"},
        {"language 5 shows none", true, false, 5, 1, "134717@0"},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.title);
        const FrameId edit = Make(UiCtlEditBoxProc, 0, {100, 100}, {200, 30});
        CtlEditSetReadOnly(edit, c.readOnly);
        FrameSetFocus(c.focused ? edit : 0);
        SetIme(c.language, c.mode);
        std::string expected = c.drawn;
        const std::string drawn = Drawn(edit);
        // The indicator's layer is the engine field's own.
        const size_t at = drawn.find("8959[");
        if (at != std::string::npos)
            expected.replace(expected.find("INDICATOR"), 9, drawn.substr(drawn.find('@', at) + 1));
        EXPECT_EQ(expected, drawn);
        FrameDestroy(edit);
    }
}

TEST_F(UiCtlEditTest, AnOwnModeOfAnotherLanguageIsFatal) {
    const FrameId edit = Make(UiCtlEditBoxProc, 0, {100, 100}, {200, 30});
    FrameSetFocus(edit);
    SetIme(1, 0x20000);
    EXPECT_DEATH(Drawn(edit), "Assertion: imeLang == IME_LANG_CHT \\|\\| imeLang == IME_LANG_CHS");
}

TEST_F(UiCtlEditTest, TheBoxAnswersTheGamesLookAndInputMethodWindows) {
    const FrameId edit = Make(UiCtlEditBoxProc, 0, {100, 100}, {200, 30});
    EXPECT_EQ((FrameMargins{6, 3, 6, 3}), MarginsOf(edit));
    CtlEditTextLook look = FrameAskMsg<CtlEditGetTextLookMsg>(edit, {0, 0});
    EXPECT_EQ(0xFFF0F0F0u, look.color);
    EXPECT_EQ(6u, look.style);
    FrameEnable(edit, false);
    look = FrameAskMsg<CtlEditGetTextLookMsg>(edit, {0, 0});
    EXPECT_EQ(0xFFA0A0A0u, look.color);
    FrameEnable(edit, true);

    const CtlEditImeProcs procs = FrameAskMsg<CtlEditGetImeProcsMsg>(edit, {nullptr, nullptr, nullptr});
    EXPECT_EQ(&UiCtlImeCandProc, procs.candidateList);
    EXPECT_EQ(&UiCtlImeReadingProc, procs.readingWindow);
    EXPECT_EQ(&UiCtlScrollBarProc, procs.scrollBar);
    const FrameMsgHdr hdr = {edit, CTL_EDIT_MSG_GET_IME_PROCS, 0, 0, 0, 0};
    EXPECT_DEATH(UiCtlEditBoxProc(hdr, nullptr, nullptr), "Assertion: param");

    // Its tooltip: text 42 in the plain tooltip, which the field gives itself.
    const CtlEditTooltip tip = FrameAskMsg<CtlEditGetTooltipMsg>(edit, {nullptr, nullptr});
    ASSERT_NE(nullptr, tip.text);
    EXPECT_EQ(std::u16string(TextEncode(42)), std::u16string(tip.text));
    EXPECT_EQ(&UiTipTextProc, tip.proc);
    EXPECT_TRUE(FrameHasTip(edit));
    const FrameMsgHdr tipHdr = {edit, CTL_EDIT_MSG_GET_TOOLTIP, 0, 0, 0, 0};
    EXPECT_DEATH(UiCtlEditBoxProc(tipHdr, nullptr, nullptr), "Assertion: param");

    // The labelled edit field's edit is a game edit box.
    const UiCtlLabeledEditCreate field = {0, Coded(u"Name")};
    const FrameId labelled = Make(UiCtlLabeledEditProc, 0, {100, 300}, {300, 30}, 2, (uintptr_t)&field);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(labelled, 0), UiCtlEditBoxProc));
}

TEST_F(UiCtlEditTest, TypingAndCandidatePagesInTheGamesLook) {
    const FrameId edit = Make(UiCtlEditBoxProc, 0, {100, 600}, {240, 30});
    FrameSetFocus(edit);
    Run("down A; char a; up A; down B; char b; up B");
    char16_t text[8] = {};
    CtlEditGetText(edit, 8, text);
    EXPECT_EQ(std::u16string(u"ab"), std::u16string(text));
    EXPECT_EQ((CtlEditMsgSelection{2, 2}).caret, CtlEditGetSelection(edit).caret);

    Candidates(EVENT_IME_CANDIDATE_OPEN, {u"\u65E5", u"\u65E5\u672C"}, 0);
    const FrameId list = FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(0u, list);
    EXPECT_TRUE(FrameHasClass(list, UiCtlImeCandProc));
    EXPECT_TRUE(FrameHasClass(list, UiCtlPanelProc));
    EXPECT_EQ("134697@0", Drawn(list));
    const FrameId first = FrameGetChild(list, 0);
    ASSERT_NE(0u, first);
    EXPECT_TRUE(FrameHasClass(first, UiCtlImeCandEntryProc));
    EXPECT_EQ(u"\u65E5", EntryText(first));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(list, 0x100), UiCtlImeCandNumberProc));
    // The first page of 20 candidates: the page buttons are the look's, and
    // there is no page before it.
    const auto pages = [&]() {
        const FrameId prev = FrameGetChild(list, CTL_IME_CHILD_PREV_PAGE);
        const FrameId next = FrameGetChild(list, CTL_IME_CHILD_NEXT_PAGE);
        EXPECT_TRUE(FrameHasClass(prev, UiCtlImePrevProc));
        EXPECT_TRUE(FrameHasClass(next, UiCtlImeNextProc));
        return std::string(FrameIsEnabled(prev) ? "<" : "") + (FrameIsEnabled(next) ? ">" : "");
    };
    EXPECT_EQ(">", pages());
    // The input method turns the page: the list shows the next one.
    Candidates(EVENT_IME_CANDIDATE_UPDATE, {u"\u672C", u"\u4EBA", u"\u5927"}, 9);
    EXPECT_EQ(list, FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES));
    EXPECT_EQ(u"\u672C", EntryText(FrameGetChild(list, 0)));
    EXPECT_EQ(u"\u5927", EntryText(FrameGetChild(list, 2)));
    EXPECT_EQ("<>", pages());
    Candidates(EVENT_IME_CANDIDATE_UPDATE, {u"\u672C", u"\u4EBA"}, 18);
    EXPECT_EQ("<", pages());
    Deliver(EVENT_IME_CANDIDATE_CLOSE, 0, nullptr);
    EXPECT_EQ(0u, FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES));

    const uint32_t reading[4 + 2] = {1, 2, 0xFFFFFFFF, 8, 0x3042, 0x3044};
    Deliver(EVENT_IME_READING, sizeof(reading), reading);
    const FrameId window = FrameGetChild(edit, CTL_EDIT_CHILD_READING);
    ASSERT_NE(0u, window);
    EXPECT_TRUE(FrameHasClass(window, UiCtlImeReadingProc));
    EXPECT_EQ("134697@0", Drawn(window));
}

TEST_F(UiCtlEditTest, APressedPageButtonMovesItsContentRightAndDown) {
    const FrameId next = Make(UiCtlImeNextProc, UI_CTL_BTN_STYLE_SKINNED, {100, 100}, {40, 30});
    char16_t label[4] = {};
    CtlBtnGetText(next, label, 4);
    EXPECT_EQ(std::u16string(u">"), std::u16string(label));
    Run("mouse 900 900");
    EXPECT_EQ((FrameMargins{4, 4, 4, 4}), MarginsOf(next));
    EXPECT_EQ("", Drawn(next));
    Run("mouse 120 115");
    EXPECT_EQ("134696@0", Drawn(next));
    Run("press 0 120 115");
    EXPECT_EQ((FrameMargins{6, 2, 2, 6}), MarginsOf(next));
    EXPECT_EQ("134698@0", Drawn(next));
    Run("release 0 120 115");
    EXPECT_EQ((FrameMargins{4, 4, 4, 4}), MarginsOf(next));

    const FrameId button = Make(UiCtlImeBtnProc, UI_CTL_BTN_STYLE_SKINNED, {200, 100}, {40, 30}, 2);
    EXPECT_EQ((FrameMargins{10, 10, 10, 10}), MarginsOf(button));
    const FrameId prev = Make(UiCtlImePrevProc, UI_CTL_BTN_STYLE_SKINNED, {300, 100}, {40, 30}, 3);
    CtlBtnGetText(prev, label, 4);
    EXPECT_EQ(std::u16string(u"<"), std::u16string(label));

    // The check mark's box is the art's 32 units, 8 from the label.
    for (const FrameId b : {next, button, prev}) {
        const CtlBtnCheckMetrics metrics = FrameAskMsg<CtlBtnCheckMetricsMsg>(b, {0, 0});
        EXPECT_EQ(32, metrics.boxSize);
        EXPECT_EQ(8, metrics.gap);
    }
    const FrameMsgHdr hdr = {button, CTL_BTN_MSG_CHECK_METRICS, 0, 0, 0, 0};
    EXPECT_DEATH(UiCtlImeBtnProc(hdr, nullptr, nullptr), "Assertion: param");
}

// The boxes without focus, read-only and focused, the focused one with the
// caret after a composition underlined, its indicator, and the candidate
// list of the composition's second page with both page buttons.
TEST_F(UiCtlEditTest, EditBoxesACompositionAndACandidateList) {
    PixelScreen();
    // The list opens below the caret of the focused box, clear of the others.
    const FrameId focused = Make(UiCtlEditBoxProc, 0, {10, 200}, {220, 30}, 3);
    const FrameId unfocused = Make(UiCtlEditBoxProc, 0, {10, 20}, {180, 30}, 1);
    CtlEditSetText(unfocused, u"Unfocused");
    const FrameId readOnly = Make(UiCtlEditBoxProc, 0, {210, 20}, {180, 30}, 2);
    CtlEditSetText(readOnly, u"Read-only");
    CtlEditSetReadOnly(readOnly, true);
    CtlEditSetText(focused, u"Focused ");
    FrameSetFocus(focused);
    SetIme(3, 0x20000);
    // The boxes placed, as the input method finds them.
    frametest::Step(16);
    Compose(u"kanji");
    Candidates(EVENT_IME_CANDIDATE_OPEN, {u"ab", u"cd", u"ef"}, 9);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "edit_boxes_and_candidates", Capture(400, 240), {40, 8}));
}

} // namespace
