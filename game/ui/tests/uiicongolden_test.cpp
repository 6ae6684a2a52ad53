// Skill icons as the player sees them, drawn by the real driver from the
// art of the data archive and held to a reference image: the empty slot, a
// plain and an elite skill, the elite one greyed, an unknown skill, and a
// skill with both markers.
#include "game/ui/uiicon.h"

#include <gtest/gtest.h>

#include "game/ui/controls/tests/uictlskintest.h"

#include "engine/frame/frdraw.h"

namespace {

struct Shown {
    uint32_t skill;
    uint32_t flags;
};
const Shown kShown[] = {
    {0, 0},
    {1, 0},
    {3, 0}, // elite
    {3, UI_ICON_SKILL_GREYED},
    {1, UI_ICON_SKILL_UNKNOWN},
    {2, UI_ICON_SKILL_MARKER3 | UI_ICON_SKILL_MARKER4},
};
constexpr uint32_t SHOWN = sizeof(kShown) / sizeof(kShown[0]);
constexpr float GAP = 8;

HFrameImageList s_list;

// Draws the list's images in a row.
int IconRowProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        for (uint32_t i = 0; i < SHOWN; ++i) {
            const float x = i * (UI_ICON_SIZE + GAP);
            FrameContentAddImage(hdr.frameId, {x, 0, x + UI_ICON_SIZE, (float)UI_ICON_SIZE}, s_list, i, 1,
                                 nullptr);
        }
    }
    return FrameDefProc(hdr, msg, reply);
}

class UiIconGoldenTest : public uictltest::UiCtlSkinTest {
protected:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        UiIconInit();
        s_list = UiIconCreateImageList(SHOWN, UI_ICON_LIST_SKILLS);
    }
    void TearDown() override {
        HandleClose((HHandle)s_list);
        s_list = nullptr;
        UiIconShutdown();
        UiCtlSkinTest::TearDown();
    }
};

TEST_F(UiIconGoldenTest, SkillIconsNormalEliteGreyedUnknownAndEmpty) {
    PixelScreen();
    // The pictures load in the background: the drawing waits for them.
    for (uint32_t i = 0; i < SHOWN; ++i)
        UiIconBlitSkill(s_list, i, kShown[i].skill, kShown[i].flags);
    Make(IconRowProc, 0, {10, 10}, {SHOWN * (UI_ICON_SIZE + GAP), (float)UI_ICON_SIZE});
    for (int i = 0; i < 20; ++i)
        frametest::Step(16);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "skill_icons", Capture(400, 80), {40, 8}));
}

} // namespace
