// Tool tips: the tip of the frame under the mouse shows beside it, one at a
// time, and follows the mouse, the tip records and the frames' lives.
#include "engine/frame/tests/frtestutil.h"
#include "tests/support/testframeinput.h"

#include <cstring>

using namespace inputtest;

namespace {

constexpr FrameSize TIP_SIZE = {60, 20};

// The tip frames' procedure: traces "tip TEXT" when made and "tip TEXT gone",
// where TEXT is the create parameter, and measures TIP_SIZE.
std::map<FrameId, std::string>& TipTexts() {
    static std::map<FrameId, std::string> texts;
    return texts;
}

std::map<FrameId, const void*>& TipParams() {
    static std::map<FrameId, const void*> params;
    return params;
}

int TipProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const void* const param =
            reinterpret_cast<const void*>(static_cast<const FrameMsgCreate*>(msg)->data);
        TipParams()[hdr.frameId] = param;
        TipTexts()[hdr.frameId] = param ? static_cast<const char*>(param) : "";
        GetHarness().trace.push_back("tip " + TipTexts()[hdr.frameId]);
        break;
    }
    case FRAME_MSG_DESTROY:
        GetHarness().trace.push_back("tip " + TipTexts()[hdr.frameId] + " gone");
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->result = TIP_SIZE;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

FrameId TipFrame() {
    return FrameGetChild(0, FRAME_CHILD_CODE_TIP);
}

// Sets a tip whose parameter is a copy of the text.
void SetTip(FrameId frame, const char* text) {
    FrameSetTip(frame, 0, TipProc, text, (uint32_t)strlen(text) + 1);
}

class FrameTipTest : public frametest::CursorInputTest {
protected:
    void SetUp() override {
        CursorInputTest::SetUp();
        TipTexts().clear();
        TipParams().clear();
    }

    // "a" spans x 100 to 300 and y 100 to 200, "b" x 400 to 500; a has tip "A".
    void MakeFrames() {
        Run("new a at 100 100 200 100; new b at 400 100 100 100");
        SetTip(Id("a"), "A");
    }
};

// Each mouse update names the frame under the mouse first: its tip shows
// (or goes) before the hover moves.
TEST_F(FrameTipTest, TheTipOfTheFrameUnderTheMouseShowsBesideIt) {
    MakeFrames();
    EXPECT_EQ((std::vector<std::string>{"tip A", "a:over 1", "a:move"}), Run("mouse 150 150"));
    const FrameId tip = TipFrame();
    ASSERT_NE(0u, tip);
    FrameLayoutPass();
    // By default its bottom-left corner sits on the owner's top-right corner.
    EXPECT_EQ((FrameRect{300, 200, 360, 220}), frametest::OuterOf(tip));
    EXPECT_TRUE(FrameTestStyles(tip, FRAME_STYLE_POPUP));
    EXPECT_EQ(0u, FrameSetMouseFlags(tip, 0, 0));
    EXPECT_TRUE(FrameTipIsTipFrame(FrameLookup(tip)));
    EXPECT_FALSE(FrameTipIsTipFrame(FrameLookup(Id("a"))));

    // Moving within the frame keeps the tip; a frame without a tip shows none.
    EXPECT_EQ((std::vector<std::string>{"a:move"}), Run("mouse 160 150"));
    EXPECT_EQ((std::vector<std::string>{"tip A gone", "a:over 0", "b:over 1", "b:move"}),
              Run("mouse 450 150"));
    EXPECT_EQ(0u, TipFrame());
    EXPECT_EQ((std::vector<std::string>{"tip A", "b:over 0", "a:over 1", "a:move"}), Run("mouse 150 150"));
    // Off every frame but the root: no tip.
    EXPECT_EQ((std::vector<std::string>{"tip A gone", "a:over 0"}), Run("mouse 700 700"));
    EXPECT_EQ(0u, TipFrame());
}

// During a drag the tip follows the frames that take drops.
TEST_F(FrameTipTest, DuringADragTheTipIsThatOfTheDropTarget) {
    Run("new a at 100 100 200 100; new t at 100 300 200 100 mouse +D; new s at 600 100 100 100");
    SetTip(Id("a"), "A");
    SetTip(Id("t"), "T");
    Run("mouse 650 150; press 0 650 150; drag s 0");
    Run("mouse 150 350");
    ASSERT_NE(0u, TipFrame());
    EXPECT_EQ("T", TipTexts()[TipFrame()]);
    Run("mouse 150 150");
    EXPECT_EQ(0u, TipFrame());
    Run("release 0 150 150; mouse 150 150");
    ASSERT_NE(0u, TipFrame());
    EXPECT_EQ("A", TipTexts()[TipFrame()]);
}

struct PlacementCase {
    const char* title;
    uint32_t anchor;
    uint32_t align;
    FramePoint offset;
    FrameRect expected; // for the owner {100, 100, 300, 200} and a tip of 60 x 20
};

const PlacementCase s_placements[] = {
    {"defaults", FRAME_TIP_ANCHOR_DEFAULT, FRAME_TIP_ALIGN_DEFAULT, {0, 0}, {300, 200, 360, 220}},
    {"top-right corner on the owner's bottom-left corner",
     FRAME_TIP_LEFT | FRAME_TIP_BOTTOM,
     FRAME_TIP_RIGHT | FRAME_TIP_TOP,
     {0, 0},
     {40, 80, 100, 100}},
    {"middle on middle", 0, 0, {0, 0}, {170, 140, 230, 160}},
    {"centred above the owner", FRAME_TIP_TOP, FRAME_TIP_BOTTOM, {0, 0}, {170, 200, 230, 220}},
    {"centred above, moved by the offset", FRAME_TIP_TOP, FRAME_TIP_BOTTOM, {5, -3}, {175, 197, 235, 217}},
    {"right of the owner, middles level", FRAME_TIP_RIGHT, FRAME_TIP_LEFT, {0, 0}, {300, 140, 360, 160}},
    {"left of the owner, tops level",
     FRAME_TIP_LEFT | FRAME_TIP_TOP,
     FRAME_TIP_RIGHT | FRAME_TIP_TOP,
     {-2, 0},
     {38, 180, 98, 200}},
};

// Options set while the tip shows place it again at once.
TEST_F(FrameTipTest, AnchorAlignmentAndOffsetPlaceTheTip) {
    MakeFrames();
    Run("mouse 150 150");
    for (const PlacementCase& c : s_placements) {
        SCOPED_TRACE(c.title);
        FrameSetTipOptions(Id("a"), c.anchor, c.align, c.offset);
        EXPECT_EQ((std::vector<std::string>{"tip A gone", "tip A"}), Run(""));
        FrameLayoutPass();
        EXPECT_EQ(c.expected, frametest::OuterOf(TipFrame()));
    }
}

TEST_F(FrameTipTest, ANewTipOnTheFrameUnderTheMouseReplacesTheShownOneAtOnce) {
    MakeFrames();
    Run("mouse 150 150");
    FrameSetTipOptions(Id("a"), FRAME_TIP_TOP, FRAME_TIP_BOTTOM, {0, 0});
    Run("");
    SetTip(Id("a"), "A2");
    EXPECT_EQ((std::vector<std::string>{"tip A gone", "tip A2"}), Run(""));
    FrameLayoutPass();
    // The options stay with the frame.
    EXPECT_EQ((FrameRect{170, 200, 230, 220}), frametest::OuterOf(TipFrame()));

    // Reset: the tip closes, the frame stays the active one and shows nothing.
    EXPECT_TRUE(FrameHasTip(Id("a")));
    FrameResetTip(Id("a"));
    EXPECT_FALSE(FrameHasTip(Id("a")));
    EXPECT_EQ((std::vector<std::string>{"tip A2 gone"}), Run(""));
    EXPECT_EQ(0u, TipFrame());
    EXPECT_EQ(FrameLookup(Id("a")), IFrameTipGetActive());
    SetTip(Id("a"), "A3");
    EXPECT_EQ((std::vector<std::string>{"tip A3"}), Run(""));
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{170, 200, 230, 220}), frametest::OuterOf(TipFrame()));

    // A tip set on another frame shows nothing until the mouse gets there.
    SetTip(Id("b"), "B");
    EXPECT_TRUE(Run("").empty());
    EXPECT_EQ((std::vector<std::string>{"tip A3 gone", "tip B", "a:over 0", "b:over 1", "b:move"}),
              Run("mouse 450 150"));
}

// The tip takes no mouse input: the mouse passes through it to the frame
// below. A frame inside the tip that takes the mouse keeps the tip.
TEST_F(FrameTipTest, TheMouseOnTheTipKeepsItOnlyOverAFrameInsideIt) {
    MakeFrames();
    // b lies under the tip's place beside a.
    Run("move b 300 190 200 100");
    FrameLayoutPass();
    Run("mouse 150 150");
    FrameLayoutPass();
    EXPECT_EQ((std::vector<std::string>{"tip A gone", "a:over 0", "b:over 1", "b:move"}),
              Run("mouse 330 210"));

    EXPECT_EQ((std::vector<std::string>{"tip A", "b:over 0", "a:over 1", "a:move"}), Run("mouse 150 150"));
    const FrameId inner = FrameCreate(TipFrame(), 0, 0, InputProc, 0, nullptr);
    GetHarness().names[inner] = "inner";
    FrameSetRectAnchored(inner, {0, 0}, TIP_SIZE, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    FrameLayoutPass();
    EXPECT_EQ((std::vector<std::string>{"a:over 0", "inner:over 1", "inner:move"}), Run("mouse 330 210"));
    ASSERT_NE(0u, TipFrame());
    EXPECT_EQ(FrameLookup(Id("a")), IFrameTipGetActive());
    // Off the tip onto b: the tip and what it holds go.
    EXPECT_EQ((std::vector<std::string>{"inner:gone", "tip A gone", "b:over 1", "b:move"}),
              Run("mouse 450 250"));
    EXPECT_EQ(0u, TipFrame());
}

TEST_F(FrameTipTest, TheTipGoesWithItsOwnerAndStaysAbovePopups) {
    MakeFrames();
    Run("new q at 600 500 50 50 popup; mouse 150 150");
    // A popup made while the tip shows goes above the other popups, below the tip.
    Run("new p at 600 600 50 50 popup");
    const TArray<FrameRecord*>& drawList = IFrameCacheGetDrawList();
    ASSERT_TRUE(drawList.Count());
    EXPECT_EQ(TipFrame(), drawList.Last()->msg.m_id);

    EXPECT_EQ((std::vector<std::string>{"a:gone", "tip A gone"}), Run("destroy a"));
    EXPECT_EQ(0u, TipFrame());
    EXPECT_EQ(nullptr, IFrameTipGetActive());
    // Options alone are no tip; the tip set later is placed by them.
    FrameSetTipOptions(Id("b"), FRAME_TIP_TOP, FRAME_TIP_BOTTOM, {0, 0});
    EXPECT_FALSE(FrameHasTip(Id("b")));
    SetTip(Id("b"), "B");
    EXPECT_EQ((std::vector<std::string>{"tip B", "b:over 1", "b:move"}), Run("mouse 450 150"));
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{420, 200, 480, 220}), frametest::OuterOf(TipFrame()));
}

// The frame keeps a copy of the parameters it is given with their size, and
// refers to the caller's block without one.
TEST_F(FrameTipTest, CreateParametersAreCopiedOrReferredTo) {
    MakeFrames();
    char text[8] = "copy";
    FrameSetTip(Id("a"), 0, TipProc, text, sizeof(text));
    strcpy(text, "old");
    Run("mouse 150 150");
    ASSERT_NE(0u, TipFrame());
    EXPECT_EQ("copy", TipTexts()[TipFrame()]);
    EXPECT_NE(static_cast<const void*>(text), TipParams()[TipFrame()]);

    // A larger block needs a larger record: the options come along.
    FrameSetTipOptions(Id("a"), 0, 0, {1, 1});
    const std::string longer(100, 'x');
    FrameSetTip(Id("a"), 0, TipProc, longer.c_str(), (uint32_t)longer.size() + 1);
    FrameLayoutPass();
    EXPECT_EQ(longer, TipTexts()[TipFrame()]);
    EXPECT_EQ((FrameRect{171, 141, 231, 161}), frametest::OuterOf(TipFrame()));

    static const char shared[] = "shared";
    FrameSetTip(Id("a"), 0, TipProc, shared, 0);
    EXPECT_EQ(static_cast<const void*>(shared), TipParams()[TipFrame()]);
}

TEST_F(FrameTipTest, Misuse) {
    MakeFrames();
    EXPECT_DEATH(FrameSetTip(Id("a"), 0, nullptr, nullptr, 0), "Assertion: frameProc");
    EXPECT_DEATH(FrameSetTip(Id("a"), 0, TipProc, nullptr, 4), "Assertion: !createBytes \\|\\| createParam");
    EXPECT_DEATH(FrameSetTip(0, 0, TipProc, nullptr, 0), "Assertion: frameId");
    EXPECT_DEATH(FrameHasTip(0), "Assertion: frameId");
}

} // namespace
