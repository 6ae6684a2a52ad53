// The tabard control and its cache: shared entries and their ids, the
// material made at the first draw and its fall-backs when the device
// refuses it, measuring, the player's own guild cape, clicks that pass
// through, and the pictures.

#include "game/ui/controls/uictltabard.h"
#include "game/ui/controls/uictltabardseam.h"

#include <gtest/gtest.h>

#include "game/ui/controls/tests/uictlskintest.h"

#include "engine/frame/tests/frtestutil.h"
#include "engine/gr/grtexture.h"
#include "game/composite/compositeseam.h"
#include "game/guild/guildcli.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testarchive.h"
#include "tests/support/testcomposite.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TABARD_CODE = 9;
// The seven values all differ, within a cape and between the two, so a swapped, dropped or stale
// value shows in the recorded blit.
const uint32_t CAPE_A[UI_TABARD_EMBLEM_VALUES] = {1, 2, 3, 4, 5, 6, 7};
const uint32_t CAPE_B[UI_TABARD_EMBLEM_VALUES] = {11, 12, 13, 14, 15, 16, 17};

class UiCtlTabardTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "uictltabard");
        ASSERT_TRUE(m_archive);
        m_device = frametest::CreateTestDevice();
        // A screen, so that the steps draw.
        frametest::ClientSize((int32_t)inputtest::SCREEN_W, (int32_t)inputtest::SCREEN_H);
        m_composite.emplace();
    }
    // Hands over the calls recorded since the last take, so an empty list means that nothing was
    // composed in between.
    std::vector<std::string> TakeCalls() { return m_composite->Take(); }

    void TearDown() override {
        // The base's teardown runs before the count below, since entries are held by the controls
        // and go only when these do.
        InputTest::TearDown();
        m_composite.reset();
        EXPECT_EQ(0u, IUiTabardEntryCount()) << "every control let its tabard go";
        HandleClose((HHandle)m_device);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // The cape travels as the creation parameter; null makes a control without one. Without a
    // parent the frame goes under the fixture's root.
    FrameId Tabard(uint32_t styles, const UiTabardCape* cape, FrameId parent = 0) {
        const FrameId id = FrameCreate(parent ? parent : m_root, styles, TABARD_CODE, UiTabardProc,
                                       (uintptr_t)cape, nullptr);
        FrameSetRect(id, {10, 10}, {64, 128});
        return id;
    }
    // The id of the entry a control shows the cape with: the cache is the
    // process's, so ids depend on what earlier tests freed.
    static uint32_t IdOf(const uint32_t cape[], uint32_t keyFlags = 0) {
        UiTabardKey key = {0, keyFlags, {}};
        memcpy(key.emblem, cape, sizeof(key.emblem));
        const uint32_t id = UiTabardAcquire(key);
        UiTabardRelease(id);
        return id;
    }
    // A frame step: what changed is placed and drawn.
    static void Draw() {
        frametest::Step(16);
        frametest::Step(16);
    }

    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
    std::optional<CTestCompositeCalls> m_composite;
};

TEST_F(UiCtlTabardTest, ControlsOfOneCapeShareAnEntryAndItsMaterial) {
    const UiTabardCape cape = {0, CAPE_A};
    const FrameId a = Tabard(0, &cape);
    const FrameId b = Tabard(0, &cape);
    EXPECT_EQ(1u, IUiTabardEntryCount());
    const uint32_t id = IdOf(CAPE_A);
    // One reference for each of the two controls; IdOf has given its own back.
    EXPECT_EQ(2u, IUiTabardRefCount(id));
    EXPECT_EQ(nullptr, IUiTabardPeekMaterial(id)) << "made at the first draw";

    // Another resolution is another picture.
    const FrameId low = Tabard(UI_TABARD_STYLE_LOW_RES, &cape);
    EXPECT_EQ(2u, IUiTabardEntryCount());
    const uint32_t lowId = IdOf(CAPE_A, UI_TABARD_KEY_LOW_RES);
    EXPECT_NE(id, lowId);
    EXPECT_EQ(1u, IUiTabardRefCount(lowId));

    Draw();
    EXPECT_NE(nullptr, IUiTabardPeekMaterial(id));
    EXPECT_NE(nullptr, IUiTabardPeekMaterial(lowId));
    // One texture and one cape drawing per entry, whatever the controls.
    EXPECT_EQ(
        (std::vector<std::string>{"CompositeCreateTabardTexture 0", "CompositeBlitEmblem 0 0 1 2 3 4 5 6 7",
                                  "CompositeCreateTabardTexture 1", "CompositeBlitEmblem 1 0 1 2 3 4 5 6 7"}),
        TakeCalls());
    const HGrMaterial built = IUiTabardPeekMaterial(id);
    // Both controls must draw again, yet the entry keeps its material: no new composite call and
    // the same handle as before.
    FrameInvalidateContent(a);
    FrameInvalidateContent(b);
    Draw();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(built, IUiTabardPeekMaterial(id));

    // A bare cape in a team's colours draws no emblem.
    const UiTabardCape bare = {3, nullptr};
    FrameSendMessage(low, UI_TABARD_MSG_SET, &bare, nullptr);
    // This also pins the order inside the control. Freed ids are handed out again first, so
    // letting the old entry go before taking the new one would give lowId to the team-colour
    // entry, and the count would read 1.
    EXPECT_EQ(0u, IUiTabardRefCount(lowId)) << "the low-resolution entry went with its last control";
    Draw();
    EXPECT_EQ((std::vector<std::string>{"CompositeCreateTabardTexture 1", "CompositeBlitEmblem 1 3"}),
              TakeCalls());
    // Neither a cape nor a colour: nothing to draw, and no entry held.
    const UiTabardCape nothing = {0, nullptr};
    FrameSendMessage(low, UI_TABARD_MSG_SET, &nothing, nullptr);
    // The one entry left is the full-resolution one that the first two controls share.
    EXPECT_EQ(1u, IUiTabardEntryCount());
    Draw();
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(UiCtlTabardTest, TheLastReleaseDeletesTheEntryAndItsIdIsTheNextHandedOut) {
    const UiTabardCape capeA = {0, CAPE_A};
    const UiTabardCape capeB = {0, CAPE_B};
    const FrameId a = Tabard(0, &capeA);
    const FrameId a2 = Tabard(0, &capeA);
    Tabard(0, &capeB);
    const uint32_t idA = IdOf(CAPE_A);
    FrameDestroy(a);
    EXPECT_EQ(1u, IUiTabardRefCount(idA));
    FrameDestroy(a2);
    // Asking for the count of a freed id gives 0, whereas releasing such an id is fatal.
    EXPECT_EQ(0u, IUiTabardRefCount(idA));
    EXPECT_EQ(1u, IUiTabardEntryCount());

    const UiTabardKey key = {5, UI_TABARD_KEY_NO_EMBLEM, {}};
    EXPECT_EQ(idA, UiTabardAcquire(key));
    // Freed ids come back last-freed first.
    const UiTabardKey other = {6, UI_TABARD_KEY_NO_EMBLEM, {}};
    const uint32_t idOther = UiTabardAcquire(other);
    // With idA freed first and idOther second, the next acquire gets idOther and the one after it
    // idA, so the two keys end up with their ids swapped.
    UiTabardRelease(idA);
    UiTabardRelease(idOther);
    EXPECT_EQ(idOther, UiTabardAcquire(key));
    EXPECT_EQ(idA, UiTabardAcquire(other));
    // These references belong to the test and not to a control, so it has to return them itself or
    // the count at teardown would not be zero.
    UiTabardRelease(idA);
    UiTabardRelease(idOther);
}

TEST_F(UiCtlTabardTest, IdsThatNameNoEntryAreFatal) {
    // The death checks run their statement in a child process, so the cache of this process stays
    // as it was. The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(UiTabardRelease(0), "m_idMgr.Validate\\(tabardId\\)");
    EXPECT_DEATH(UiTabardGetMaterial(0xFFFF), "m_idMgr.Validate\\(tabardId\\)");
    const UiTabardKey key = {5, UI_TABARD_KEY_NO_EMBLEM, {}};
    const uint32_t freed = UiTabardAcquire(key);
    UiTabardRelease(freed);
    EXPECT_DEATH(UiTabardRelease(freed), "m_idMgr.Validate\\(tabardId\\)");
}

TEST_F(UiCtlTabardTest, TheControlMeasuresOneByTwoAtMost64By128) {
    struct Case {
        FrameSize avail;
        FrameSize measured;
    };
    // The tighter side decides, up to the cap: 100 x 100 allows a height of 100 and so a width of
    // 50, 30 x 400 allows a width of 30 and so a height of 60, and 200 x 400 stops at 64 x 128.
    const Case cases[] = {
        {{100, 100}, {50, 100}},
        {{200, 400}, {64, 128}},
        {{30, 400}, {30, 60}},
        {{64, 128}, {64, 128}},
    };
    const FrameId tabard = Tabard(0, nullptr);
    for (const Case& c : cases) {
        FrameSize size = {-1, -1};
        FrameMeasure(&size, tabard, c.avail);
        EXPECT_EQ(c.measured.width, size.width) << c.avail.width << " x " << c.avail.height;
        EXPECT_EQ(c.measured.height, size.height) << c.avail.width << " x " << c.avail.height;
    }
}

// The device refuses the masked material once, then every material.
TEST_F(UiCtlTabardTest, ARefusedMaterialFallsBackToTheBareTextureThenToAColour) {
    const UiTabardCape cape = {0, CAPE_A};
    grtest::Driver& driver = grtest::GetDriver();
    // Counts the validations still to be refused. At 1, the first one brings it to 0 and the hook
    // removes the failing answer, so the next attempt, without the mask, passes.
    uint32_t refusals = 1;
    driver.answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    driver.onRecord = [&](const grtest::Record& record) {
        if (record.type == DDI_CMD_VALIDATE_MATERIAL && !--refusals)
            driver.answers.erase(DDI_CMD_VALIDATE_MATERIAL);
    };
    CTestLogCapture log;
    Tabard(UI_TABARD_STYLE_MASKED, &cape);
    Draw();
    EXPECT_NE(nullptr, IUiTabardPeekMaterial(IdOf(CAPE_A, UI_TABARD_KEY_MASKED)));
    EXPECT_NE(std::string::npos,
              log.Text().find("the device refused the masked tabard; drawing it unmasked"));
    // This has to be checked before the second half, because the same log goes on collecting and
    // will then hold the plain colour message.
    EXPECT_EQ(std::string::npos, log.Text().find("plain colour"));

    // Two refusals use up the masked material and then the bare texture, which leaves the plain
    // colour. The entry still ends up with a material under its masked key.
    refusals = 2;
    driver.answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    const UiTabardCape other = {0, CAPE_B};
    Tabard(UI_TABARD_STYLE_MASKED, &other);
    Draw();
    EXPECT_NE(nullptr, IUiTabardPeekMaterial(IdOf(CAPE_B, UI_TABARD_KEY_MASKED)));
    EXPECT_NE(std::string::npos, log.Text().find("the device refused the tabard; drawing a plain colour"));
    // The hook refers to the local counter, and the driver is shared beyond this test, so it must
    // be taken off before the function returns.
    driver.onRecord = nullptr;
}

TEST_F(UiCtlTabardTest, ClicksOnATabardReachTheFrameBelowIt) {
    Run("new below at 100 100 200 200");
    const FrameId tabard = Tabard(0, nullptr, Id("below"));
    // The tabard covers its whole parent, so the press at 150, 150 falls on it, 50 in from the
    // parent's corner on both axes.
    FrameSetRect(tabard, {0, 0}, {200, 200});
    const std::vector<std::string> trace = Run("step; press 0 150 150; release 0 150 150");
    // An empty trace would pass the loop without checking a line, so it fails here.
    ASSERT_FALSE(trace.empty());
    for (const std::string& line : trace)
        EXPECT_EQ(0u, line.rfind("below:", 0)) << line;
}

// The player's guild, from the game server.
class UiCtlTabardGuildTest : public UiCtlTabardTest {
protected:
    void SetUp() override {
        UiCtlTabardTest::SetUp();
        // The scope holds the guild client's record, so it is made before the session and, in
        // TearDown, let go after it.
        m_scope.emplace();
        m_session.emplace();
        ASSERT_TRUE(m_session->IsConnected());
    }
    void TearDown() override {
        m_session.reset();
        m_scope.reset();
        UiCtlTabardTest::TearDown();
    }
    // Pushes the record of guild 5, the same id that Join names as the player's. The control is
    // not told: the tests broadcast the guild signal themselves once the records are in.
    void Guild(uint32_t level, const uint32_t cape[UI_TABARD_EMBLEM_VALUES]) {
        GuildMsgRecord record = {};
        record.id = GUILD_MSG_RECORD;
        record.guildId = 5;
        record.guid[0] = 5;
        record.name[0] = u'K';
        record.level = level;
        memcpy(record.cape, cape, sizeof(record.cape));
        m_session->Push(record);
    }
    void Join() {
        GuildMsgInfo info = {GUILD_MSG_INFO, 5, {5}, 1};
        m_session->Push(info);
    }

    std::optional<CTestPropScope> m_scope; // the guild client's record
    std::optional<CTestGameSession> m_session;
};

TEST_F(UiCtlTabardGuildTest, ThePlayersGuildTabardFollowsTheGuildAndKeepsItsLastCape) {
    // No guild yet: nothing shown, nothing held.
    const FrameId own = Tabard(UI_TABARD_STYLE_PLAYER_GUILD, nullptr);
    EXPECT_EQ(0u, IUiTabardEntryCount());

    Guild(GUILD_CAPE_LEVEL, CAPE_A);
    Join();
    FrameBroadcast(UI_MSG_GUILD_SIGNAL, nullptr, nullptr);
    EXPECT_EQ(1u, IUiTabardRefCount(IdOf(CAPE_A)));
    Draw();
    EXPECT_EQ(
        (std::vector<std::string>{"CompositeCreateTabardTexture 0", "CompositeBlitEmblem 0 0 1 2 3 4 5 6 7"}),
        TakeCalls());

    Guild(GUILD_CAPE_LEVEL, CAPE_B);
    FrameBroadcast(UI_MSG_GUILD_SIGNAL, nullptr, nullptr);
    Draw();
    // Still one entry: the control has let CAPE_A's go and holds CAPE_B's, whose texture is
    // composed afresh.
    EXPECT_EQ(1u, IUiTabardEntryCount());
    EXPECT_EQ((std::vector<std::string>{"CompositeCreateTabardTexture 0",
                                        "CompositeBlitEmblem 0 0 11 12 13 14 15 16 17"}),
              TakeCalls());

    // Below the cape's level the guild shows none: the last one stays.
    Guild(GUILD_CAPE_LEVEL - 1, CAPE_A);
    FrameBroadcast(UI_MSG_GUILD_SIGNAL, nullptr, nullptr);
    Draw();
    EXPECT_EQ(1u, IUiTabardEntryCount());
    EXPECT_TRUE(TakeCalls().empty());

    // A control made now shows the player's guild at once.
    Guild(GUILD_CAPE_LEVEL, CAPE_B);
    Tabard(UI_TABARD_STYLE_PLAYER_GUILD, nullptr);
    EXPECT_EQ(1u, IUiTabardEntryCount());
    EXPECT_EQ(2u, IUiTabardRefCount(IdOf(CAPE_B)));
    FrameDestroy(own);
}

// The pictures, on the real driver: the composite's cape stands in as a
// test picture whose upper quarter is red, so that the mirroring shows.
class UiCtlTabardPictureTest : public uictltest::UiCtlSkinTest {
protected:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        std::vector<uint32_t> texels(CAPE_W * CAPE_H);
        // Rows 0 to 15 are red; below them green grows with y and blue with x. The largest values,
        // 63 * 4 = 252 and 31 * 8 = 248, still fit their eight bits.
        for (uint32_t y = 0; y < CAPE_H; ++y)
            for (uint32_t x = 0; x < CAPE_W; ++x)
                texels[y * CAPE_W + x] =
                    y < CAPE_H / 4 ? 0xFFD03020u : 0xFF000000u | ((y * 4) << 8) | (x * 8);
        void* bits = texels.data();
        m_cape = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {CAPE_W, CAPE_H}, 1,
                                 GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_FORCE_MIP_LEVELS);
        ICompositeSetTabardTexture(m_cape);
    }
    void TearDown() override {
        UiCtlSkinTest::TearDown();
        // The composite lets go of the texture before its handle is closed, so it is not left
        // pointing at a closed one.
        ICompositeSetTabardTexture(nullptr);
        HandleClose((HHandle)m_cape);
    }

    static constexpr uint32_t CAPE_W = 32;
    static constexpr uint32_t CAPE_H = 64;
    HGrTexture m_cape = nullptr;
};

TEST_F(UiCtlTabardPictureTest, TabardsWithAndWithoutTheMaskAtTwoSizes) {
    PixelScreen();
    const UiTabardCape cape = {0, CAPE_A};
    const UiTabardCape other = {0, CAPE_B};
    Make(UiTabardProc, 0, {10, 10}, {32, 64}, 1, (uintptr_t)&cape);
    Make(UiTabardProc, 0, {50, 10}, {64, 128}, 2, (uintptr_t)&cape);
    Make(UiTabardProc, UI_TABARD_STYLE_MASKED, {130, 10}, {32, 64}, 3, (uintptr_t)&other);
    // A frame wider than 1 : 2 centres the tabard.
    Make(UiTabardProc, UI_TABARD_STYLE_MASKED, {170, 10}, {128, 128}, 4, (uintptr_t)&other);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "tabards", Capture(310, 150), {40, 8}));
}

} // namespace
