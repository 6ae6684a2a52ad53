/*
 * Checks the icon caches and the drawing of skill icons from outside, through the requests that
 * reach the composite loader. The fixture gives the loader one small texture and records its calls
 * as text, so a recorded line means a cache miss and an empty record means a hit. A handed-out
 * texture handle belongs to the caller, and the tests close what they get. The skill drawing test
 * hooks the layer and adjustment procs instead, which write what they see into two shared strings
 * that are then compared with the expected layers.
 */
#include <gtest/gtest.h>

#include "game/ui/uiicon.h"
#include "game/ui/uiiconseam.h"
#include "game/ui/uimsg.h"

#include "engine/frame/tests/frtestutil.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtextureseam.h"
#include "game/composite/compositeseam.h"
#include "game/const/constitem.h"
#include "game/const/constseam.h"
#include "game/const/constskill.h"
#include "tests/support/testarchive.h"
#include "tests/support/testcomposite.h"
#include "tests/support/testbroadcast.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

class UiIconTest : public inputtest::InputTest {
protected:
    // UiIconInit comes last because the overlay sheet it needs is in the archive, and the device
    // and loader hooks should be in place before any icon is asked for.
    void SetUp() override {
        InputTest::SetUp();
        // The overlay sheet and the skill pictures come from the archive.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "uiicon");
        ASSERT_TRUE(m_archive);
        m_device = frametest::CreateTestDevice();
        uint32_t bits[4 * 4] = {};
        void* data = bits;
        m_icon = GrTextureCreate(&data, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, 0);
        ICompositeSetIconTexture(m_icon);
        m_composite.emplace();
        UiIconInit();
    }
    // Hands over the calls recorded since the last take and empties the record, so each
    // expectation covers only the requests made after the one before it.
    std::vector<std::string> TakeCalls() { return m_composite->Take(); }

    // Undoes SetUp roughly backwards: the caches let go of their textures while the device still
    // exists, and the archive closes last.
    void TearDown() override {
        UiIconShutdown();
        m_composite.reset();
        ICompositeSetIconTexture(nullptr);
        HandleClose((HHandle)m_icon);
        InputTest::TearDown();
        HandleClose((HHandle)m_device);
        // GoogleTest runs TearDown even when the ASSERT_TRUE in SetUp failed, so the archive can
        // be null here.
        if (m_archive)
            FileCloseArchive(m_archive);
    }
    // Asks for an item's icon and lets the handle go at once, as a control
    // that is done with it would.
    static void Ask(uint32_t itemId) { HandleClose((HHandle)UiIconGetItemTexture(itemId)); }

    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
    std::optional<CTestCompositeCalls> m_composite;
    // The texture the loader gives for every icon; with the hook set to null the loader gives
    // none.
    HGrTexture m_icon = nullptr;
};

TEST_F(UiIconTest, TheItemCacheDropsTheLeastRecentlyAskedIcon) {
    for (uint32_t item = 1; item <= UI_ICON_ITEM_CACHE; ++item)
        Ask(item);
    EXPECT_EQ(TakeCalls().size(), UI_ICON_ITEM_CACHE);
    // Item 1 asked again is a hit and becomes the most recent; item 2 is
    // then the oldest and goes for the 55th.
    Ask(1);
    EXPECT_TRUE(TakeCalls().empty());
    // The cache holds 54 icons. Asking for 55 loads it and drops item 2, so the next request for
    // item 1 is still a hit and 55 is the only call recorded.
    Ask(UI_ICON_ITEM_CACHE + 1);
    EXPECT_EQ(IUiIconCacheCount(UI_ICON_CACHE_ITEM), UI_ICON_ITEM_CACHE);
    Ask(1);
    EXPECT_TRUE(TakeCalls() == std::vector<std::string>{"CompositeLoadItemIcon 55"});
    Ask(2);
    EXPECT_TRUE(TakeCalls() == std::vector<std::string>{"CompositeLoadItemIcon 2"});
    // That miss dropped item 3, the oldest by then.
    Ask(3);
    EXPECT_TRUE(TakeCalls() == std::vector<std::string>{"CompositeLoadItemIcon 3"});
}

TEST_F(UiIconTest, AHandedOutIconOutlivesItsEntry) {
    HGrTexture const shown = UiIconGetItemTexture(9);
    ASSERT_NE(shown, nullptr);
    // The caller gets a handle of its own rather than the loader's, which is why dropping the
    // cache entry cannot take the picture from a control still showing it.
    EXPECT_NE(shown, m_icon);
    UiIconRelease(9);
    EXPECT_EQ(IUiIconCacheCount(UI_ICON_CACHE_ITEM), 0u);
    // Still a live handle: closing it is not fatal.
    EXPECT_NE(HandleGet((HHandle)shown, HandleMakeKey("grtx")), nullptr);
    HandleClose((HHandle)shown);

    // A loader that gives no texture leaves the caller none to close.
    ICompositeSetIconTexture(nullptr);
    EXPECT_EQ(UiIconGetItemTexture(10), nullptr);
}

TEST_F(UiIconTest, ReleaseAndInvalidateMakeRoomAndInvalidateAlwaysTellsTheControls) {
    CTestBroadcastSpy spy({{UI_MSG_ICON_CHANGED, 4}}, m_root);
    // Not cached: nothing to drop, yet the controls hear of it.
    UiIconRelease(77);
    UiIconInvalidate(77);
    // One broadcast for two calls: the release was silent, and only the invalidation was
    // announced.
    EXPECT_TRUE(spy.Take() == (std::vector<TestBroadcast>{{UI_MSG_ICON_CHANGED, TestBroadcastWords({77})}}));

    for (uint32_t item = 1; item <= UI_ICON_ITEM_CACHE; ++item)
        Ask(item);
    UiIconInvalidate(10);
    UiIconRelease(20);
    // Two entries are gone, leaving 52, so items 100 and 101 bring the cache back to exactly 54.
    EXPECT_EQ(IUiIconCacheCount(UI_ICON_CACHE_ITEM), UI_ICON_ITEM_CACHE - 2);
    EXPECT_TRUE(spy.Take() == (std::vector<TestBroadcast>{{UI_MSG_ICON_CHANGED, TestBroadcastWords({10})}}));
    // Two new items fill the room without dropping item 1, the oldest.
    Ask(100);
    Ask(101);
    // Discards the two loads just made, so that the next check sees only the request for item 1.
    TakeCalls();
    Ask(1);
    EXPECT_TRUE(TakeCalls().empty());
    // The next new one drops item 2.
    Ask(102);
    Ask(2);
    // One load for item 102 and one for item 2, which had to be loaded again. Item 1 survived
    // because the hit above had made it recent.
    EXPECT_EQ(TakeCalls().size(), 2u);
}

TEST_F(UiIconTest, PvpIconsAreKeyedByIndexAndColourAndUnlocksByIndex) {
    const uint32_t code[] = {0};
    // The 500, 0x40 and 6 reappear in the expected call "500 64 1 6"; the 1 between them is the
    // colour asked for.
    const ItemPvpItem record = {500, 0, 0, 0, 0, 6, 0x40, 0, code};
    IConstItemSetPvpItem(3, &record);
    HandleClose((HHandle)UiIconGetPvpItemTexture(3, 1));
    HandleClose((HHandle)UiIconGetPvpItemTexture(3, 2));
    // Repeats the first key, so three requests give two entries and two loads.
    HandleClose((HHandle)UiIconGetPvpItemTexture(3, 1));
    EXPECT_EQ(IUiIconCacheCount(UI_ICON_CACHE_PVP), 2u);
    EXPECT_TRUE(TakeCalls() == (std::vector<std::string>{"CompositeLoadIconSized 500 64 1 6",
                                                         "CompositeLoadIconSized 500 64 2 6"}));
    IConstItemSetPvpItem(3, nullptr);

    HandleClose((HHandle)UiIconGetUnlockTexture(5));
    HandleClose((HHandle)UiIconGetUnlockTexture(5));
    EXPECT_EQ(IUiIconCacheCount(UI_ICON_CACHE_UNLOCK), 1u);
    const ItemPvpUnlock* const unlock = ConstItemPvpGetUnlock(5);
    EXPECT_TRUE(TakeCalls() ==
                (std::vector<std::string>{"CompositeLoadIcon " + std::to_string(unlock->fileId) + " " +
                                          std::to_string(unlock->itemFlags)}));
}

TEST_F(UiIconTest, ShutdownEmptiesEveryCacheAndMayRunTwice) {
    Ask(1);
    HandleClose((HHandle)UiIconGetUnlockTexture(2));
    HFrameImageList const list = UiIconCreateImageList(1, UI_ICON_LIST_SKILLS);
    UiIconBlitSkill(list, 0, 1, 0);
    // The unknown picture is kept apart from the skill cache, whose count stays at 1 after this
    // draw.
    UiIconBlitSkill(list, 0, 1, UI_ICON_SKILL_UNKNOWN);
    EXPECT_EQ(IUiIconCacheCount(UI_ICON_CACHE_SKILL), 1u);
    EXPECT_NE(IUiIconUnknownTexture(), nullptr);
    UiIconShutdown();
    UiIconShutdown();
    for (UiIconCacheKind cache :
         {UI_ICON_CACHE_ITEM, UI_ICON_CACHE_PVP, UI_ICON_CACHE_UNLOCK, UI_ICON_CACHE_SKILL})
        EXPECT_EQ(IUiIconCacheCount(cache), 0u);
    EXPECT_EQ(IUiIconUnknownTexture(), nullptr);
    HandleClose((HHandle)list);
    UiIconInit(); // for TearDown
}

// Skill drawing: the layers laid into the image, in order, and the colour
// adjustment the greyed picture got.
std::string s_layers;
std::string s_adjust;

// Keeps only the latest five values. The buffer is large enough: a separator and a float such as
// -1.17549e-38 take 13 characters, plus the terminator.
bool RecordAdjust(void*, HGrTexture, const float values[5]) {
    s_adjust.clear();
    for (int i = 0; i < 5; ++i) {
        char text[16];
        snprintf(text, sizeof(text), "%s%g", i ? " " : "", values[i]);
        s_adjust += text;
    }
    return true;
}

// Turns one layer into text. A layer without a texture is an overlay, written as index/copy flags;
// the adjusted test comes before the position, so a greyed layer shows the values RecordAdjust
// stored just before it.
void RecordLayer(void* param, const IUiIconLayer& layer) {
    const HGrTexture unknown = *(const HGrTexture*)param;
    if (!s_layers.empty())
        s_layers += ", ";
    if (!layer.texture)
        s_layers += "overlay " + std::to_string(layer.overlay) + "/" + std::to_string(layer.copyFlags);
    else if (layer.adjusted)
        s_layers += "greyed (" + s_adjust + ")";
    else
        s_layers += std::string(layer.texture == unknown ? "unknown" : "skill") + " at " +
                    std::to_string(layer.x) + "," + std::to_string(layer.y);
}

TEST_F(UiIconTest, SkillIconsAreLaidFromTheirPictureFrameAndMarkers) {
    // A plain skill and an elite one.
    uint32_t plain = 0;
    uint32_t elite = 0;
    // Takes the first skill of each kind from the data instead of fixed ids. It starts at 1
    // because 0 stands for an empty slot in the cases below.
    for (uint32_t skill = 1; skill < SKILLS && (!plain || !elite); ++skill) {
        const bool isElite = ConstSkillGet(skill)->skillFlags & SKILLFLAG_ELITE;
        uint32_t& slot = isElite ? elite : plain;
        if (!slot)
            slot = skill;
    }
    ASSERT_TRUE(plain && elite);
    struct Case {
        uint32_t skill;
        uint32_t flags;
        const char* layers;
    };
    // Layers are listed from the bottom up. An empty slot gets overlay 1 alone, a picture gets
    // overlay 0 over it, and an elite skill adds overlay 2. Marker 4 goes down before marker 3,
    // and the unknown flag replaces the skill's picture and moves it from 4,4 to 0,0.
    const Case cases[] = {
        {0, 0, "overlay 1/2"},
        {0, UI_ICON_SKILL_UNKNOWN, "unknown at 0,0, overlay 0/2"},
        {plain, UI_ICON_SKILL_UNKNOWN, "unknown at 0,0, overlay 0/2"},
        {plain, 0, "skill at 4,4, overlay 0/2"},
        {elite, 0, "skill at 4,4, overlay 0/2, overlay 2/3"},
        {plain, UI_ICON_SKILL_MARKER3 | UI_ICON_SKILL_MARKER4,
         "skill at 4,4, overlay 0/2, overlay 4/3, overlay 3/3"},
        {0, UI_ICON_SKILL_MARKER4, "overlay 1/2, overlay 4/3"},
        // A quarter of the saturation, nothing else changed.
        {elite, UI_ICON_SKILL_GREYED, "skill at 4,4, overlay 0/2, overlay 2/3, greyed (0 1 0 0.25 1)"},
    };
    HFrameImageList const list = UiIconCreateImageList(2, UI_ICON_LIST_SKILLS);
    HGrTexture unknown = nullptr;
    for (const Case& c : cases) {
        // Drawn into image 1 before the hooks are set, so that the recorder knows the unknown
        // texture and image 0 receives only the case under test.
        UiIconBlitSkill(list, 1, 0, UI_ICON_SKILL_UNKNOWN); // makes the unknown picture
        unknown = IUiIconUnknownTexture();
        IUiIconSetLayerProc(RecordLayer, &unknown);
        IGrTextureSetAdjustProc(RecordAdjust, nullptr);
        s_layers.clear();
        UiIconBlitSkill(list, 0, c.skill, c.flags);
        // The hooks come off in every round, since the layer proc holds the address of a local
        // variable and must not outlive this test.
        IGrTextureSetAdjustProc(nullptr, nullptr);
        IUiIconSetLayerProc(nullptr, nullptr);
        EXPECT_EQ(s_layers, c.layers) << "skill " << c.skill << " flags " << c.flags;
    }
    HandleClose((HHandle)list);
}

TEST(UiIconSkillFile, TheAlternativePictureIsForItsRegionsOnly) {
    uint32_t skill = 1;
    while (skill < SKILLS && !ConstSkillGet(skill)->iconFileId)
        ++skill;
    // Without this check, a table with no icon files would send the index SKILLS itself into the
    // lookup below.
    ASSERT_LT(skill, SKILLS);
    EXPECT_EQ(UiGetSkillIconFile(skill), ConstSkillGet(skill)->iconFileId);
}

// Runs without the fixture, so UiIconInit has not been called here. Each pattern must match the
// text printed on dying, which ties the death to the named argument; the last call also passes a
// null list, yet it is the file name that is reported.
TEST(UiIconDeathTest, ZeroKeysAndAnEmptyFileNameAreFatal) {
    EXPECT_DEATH(UiIconGetItemTexture(0), "itemId");
    EXPECT_DEATH(UiIconGetPvpItemTexture(0, 1), "pvpIndex");
    EXPECT_DEATH(UiIconGetUnlockTexture(0), "unlockIndex");
    EXPECT_DEATH(UiIconBlitFile(nullptr, 0, u""), "filename");
}

using UiIconStartDeathTest = UiIconTest;

// The fixture has already started the icons once, so this call is the second. It dies in a child
// process, which leaves the parent's state intact for TearDown.
TEST_F(UiIconStartDeathTest, ASecondStartIsFatal) {
    EXPECT_DEATH(UiIconInit(), "!s_overlaysSkills");
}

} // namespace
