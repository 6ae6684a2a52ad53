// Skill icons as the player sees them, drawn by the real driver from the
// art of the data archive and held to a reference image: the empty slot, a
// plain and an elite skill, the elite one greyed, an unknown skill, and a
// skill with both markers; and an item's icon as the item cache hands it
// out.
#include "game/ui/uiicon.h"

#include <gtest/gtest.h>

#include "game/ui/controls/tests/uictlskintest.h"

#include "engine/frame/frdraw.h"
#include "engine/gr/grtexture.h"
#include "game/composite/compositeseam.h"

#include <vector>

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

// Draws the list's first image.
int ItemIconProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT)
        FrameContentAddImage(hdr.frameId, {0, 0, (float)UI_ICON_SIZE, (float)UI_ICON_SIZE}, s_list, 0, 1,
                             nullptr);
    return FrameDefProc(hdr, msg, reply);
}

// The composites are not built: the icon the stand-in hands out is a picture
// of the test's own, a red disc with a yellow rim on a blue ground whose
// top-left quarter is green, so a flip, a shift or a swap of the channels
// shows.
constexpr uint32_t PICTURE_SIZE = 64;

HGrTexture MakeItemPicture() {
    std::vector<uint32_t> bits(PICTURE_SIZE * PICTURE_SIZE);
    const float centre = (PICTURE_SIZE - 1) / 2.0f;
    for (uint32_t y = 0; y < PICTURE_SIZE; ++y) {
        for (uint32_t x = 0; x < PICTURE_SIZE; ++x) {
            const float dx = x - centre;
            const float dy = y - centre;
            const float d2 = dx * dx + dy * dy;
            uint32_t colour = (x < PICTURE_SIZE / 2 && y < PICTURE_SIZE / 2) ? 0xFF20A040 : 0xFF2040C0;
            if (d2 < 18.0f * 18.0f)
                colour = 0xFFE0C020;
            if (d2 < 14.0f * 14.0f)
                colour = 0xFFC02020;
            bits[y * PICTURE_SIZE + x] = colour;
        }
    }
    void* data = bits.data();
    return GrTextureCreate(&data, GR_FORMAT_ARGB8888, Coord2u{PICTURE_SIZE, PICTURE_SIZE}, 1, 0);
}

class UiItemIconGoldenTest : public uictltest::UiCtlSkinTest {
protected:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        m_picture = MakeItemPicture();
        ASSERT_NE(m_picture, nullptr);
        ICompositeSetIconTexture(m_picture);
        UiIconInit();
        s_list = UiIconCreateImageList(1, 0);
    }
    void TearDown() override {
        HandleClose((HHandle)s_list);
        s_list = nullptr;
        UiIconShutdown();
        ICompositeSetIconTexture(nullptr);
        HandleClose((HHandle)m_picture);
        UiCtlSkinTest::TearDown();
    }

    HGrTexture m_picture = nullptr;
};

TEST_F(UiItemIconGoldenTest, AnItemIconFromTheCache) {
    PixelScreen();
    HGrTexture const icon = UiIconGetItemTexture(7);
    ASSERT_NE(icon, nullptr);
    // Textures have sides of powers of two: the image is the picture's middle.
    FrameImageListBlitImage(s_list, 0, icon, {4, 4}, 0, 0);
    HandleClose((HHandle)icon);
    Make(ItemIconProc, 0, {12, 12}, {(float)UI_ICON_SIZE, (float)UI_ICON_SIZE});
    for (int i = 0; i < 4; ++i)
        frametest::Step(16);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "item_icon", Capture(80, 80), {12, 4}));
}

} // namespace
