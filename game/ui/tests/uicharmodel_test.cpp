#include <gtest/gtest.h>

#include "game/ui/uicharmodel.h"
#include "game/ui/uicharmodelseam.h"

#include "engine/frame/tests/frtestutil.h"
#include "engine/gr/grlightseam.h"
#include "game/composite/compositeseam.h"
#include "game/item/itemcli.h"
#include "tests/support/testprop.h"
#include "tests/support/testsupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_calls;

void RecordCall(void*, const char call[], uint32_t, const uint32_t values[], uint32_t count) {
    std::string line = call;
    for (uint32_t i = 0; i < count; ++i)
        line += " " + std::to_string(values[i]);
    s_calls.push_back(line);
}

class UiCharModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = frametest::CreateTestDevice();
        ICompositeSetCallProc(RecordCall, nullptr);
        s_calls.clear();
        // A model whose file is missing: a skeleton without sequences.
        const Coord3f origin = {0, 0, 0};
        m_modelName = TestWidePath(TestTempPath("no-such-character.mdl"));
        m_model = ModelCreateSimple(m_modelName.c_str(), &origin);
        ASSERT_TRUE(m_model);
    }
    void TearDown() override {
        HandleClose((HHandle)m_model);
        ICompositeSetCallProc(nullptr, nullptr);
        HandleClose((HHandle)m_device);
    }
    static void Describe(uint32_t itemId, uint32_t type, uint32_t flags) {
        ASSERT_EQ(nullptr, ItemCliApplyDescribe(itemId, 0x1000 + itemId, type, 1, 0, 0, 0, flags, 1, false));
    }
    static std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(s_calls);
        return calls;
    }

    CTestPropScope m_props; // the item client's record
    HGrDevice m_device = nullptr;
    std::u16string m_modelName;
    HModel m_model = nullptr;
};

TEST_F(UiCharModelTest, TheLightsLiveWhileAScreenHoldsThem) {
    ModelSetMaterialMode(0);
    UiCharModelAddRefLights();
    UiCharModelAddRefLights();
    HGrLightZone const zone = IUiCharModelLightZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(IUiCharModelLightScale(), 1.0f);
    UiCharModelReleaseLights();
    EXPECT_EQ(IUiCharModelLightZone(), zone);
    UiCharModelReleaseLights();
    EXPECT_EQ(IUiCharModelLightZone(), nullptr);

    // Taken again in the dim material mode, the set is made anew, halved.
    ModelSetMaterialMode(1);
    UiCharModelAddRefLights();
    EXPECT_NE(IUiCharModelLightZone(), nullptr);
    EXPECT_EQ(IUiCharModelLightScale(), 0.5f);
    UiCharModelReleaseLights();
    ModelSetMaterialMode(0);
}

// The two lights as the driver gets them: a cool key light from above and
// behind with a warm grey back colour, and a warm fill straight down; the
// dim material mode halves both colours.
TEST_F(UiCharModelTest, TheTwoLightsValues) {
    struct Expected {
        float color[3];
        float backColor[3];
        float direction[3];
    };
    const Expected lights[UI_CHAR_LIGHTS] = {
        {{134 * 0.347f / 255, 164 * 0.347f / 255, 209 * 0.347f / 255},
         {112 / 255.0f, 98 / 255.0f, 98 / 255.0f},
         {0.219465f, -0.845841f, 0.484308f}},
        {{255 * 0.323232f / 255, 205 * 0.323232f / 255, 125 * 0.323232f / 255}, {0, 0, 0}, {0, -1, 0}},
    };
    for (const uint32_t mode : {0u, 1u}) {
        ModelSetMaterialMode(mode);
        UiCharModelAddRefLights();
        const float scale = mode ? 0.5f : 1.0f;
        for (uint32_t i = 0; i < UI_CHAR_LIGHTS; ++i) {
            // The light keeps its direction at unit length.
            const float* const d = lights[i].direction;
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            IGrLightInfo info = {};
            IGrLightGetInfo(IUiCharModelLight(i), &info);
            EXPECT_EQ(GR_LIGHT_DIRECTIONAL, info.type);
            for (uint32_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(lights[i].color[c] * scale, info.color[c], 1e-5f)
                    << "light " << i << " mode " << mode;
                EXPECT_NEAR(lights[i].backColor[c] * scale, info.backColor[c], 1e-5f) << "light " << i;
                EXPECT_NEAR(d[c] / length, info.direction[c], 1e-5f) << "light " << i;
            }
        }
        UiCharModelReleaseLights();
    }
    ModelSetMaterialMode(0);
}

TEST_F(UiCharModelTest, ATwoHandedWeaponEmptiesTheOffHand) {
    Describe(11, 26, ITEM_FLAG_TWO_HANDED);
    Describe(12, 24, 0);
    Describe(13, 5, 0);
    Describe(14, 0, 0);
    const uint32_t dyes[9] = {3, 4, 0, 0, 0, 0, 0, 0, 9};
    struct Case {
        uint32_t items[9];
        uint32_t slot;
        uint32_t flags;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // The two-handed weapon wins over whatever the off hand names.
        {{11, 12}, 0, 0, {"CompositeSetComponent 1 0 0", "CompositeSetComponent 0 11 3"}},
        {{11, 12}, 1, 0, {"CompositeSetComponent 1 0 0", "CompositeSetComponent 0 11 3"}},
        {{13, 12}, 1, 0, {"CompositeSetComponent 1 12 4", "CompositeSetComponent 0 13 3"}},
        // An item the client does not know is none.
        {{99, 12}, 0, 0, {"CompositeSetComponent 1 12 4", "CompositeSetComponent 0 0 3"}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 14}, 8, 0, {"CompositeSetComponent 8 14 9"}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 99}, 8, 0, {"CompositeSetComponent 8 0 9"}},
        // The hide flags empty their own slot only.
        {{0, 0, 0, 0, 14}, 4, UI_CHAR_HIDE_SLOT4, {"CompositeSetComponent 4 0 0"}},
        {{0, 0, 0, 0, 0, 0, 0, 14}, 7, UI_CHAR_HIDE_SLOT7, {"CompositeSetComponent 7 0 0"}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 14}, 8, UI_CHAR_HIDE_SLOT8, {"CompositeSetComponent 8 0 0"}},
        {{0, 0, 0, 0, 14}, 4, UI_CHAR_HIDE_SLOT8, {"CompositeSetComponent 4 14 0"}},
    };
    for (const Case& c : cases) {
        Take();
        UiCharModelSetEquipSlot(nullptr, m_model, c.items, dyes, c.slot, c.flags);
        EXPECT_EQ(Take(), c.calls) << "slot " << c.slot << " item " << c.items[c.slot];
    }
    // Without dyes every slot is undyed.
    const uint32_t items[2] = {13, 12};
    UiCharModelSetEquipSlot(nullptr, m_model, items, nullptr, 0, 0);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"CompositeSetComponent 1 12 0", "CompositeSetComponent 0 13 0"}));
}

TEST(UiCharModelStance, LettersAndTheirSequences) {
    const std::pair<char, uint32_t> ids[] = {{'a', 0},  {'b', 1},  {'c', 2},  {'d', 3},
                                             {'h', 7},  {'p', 14}, {'r', 16}, {'s', 17},
                                             {'t', 18}, {'u', 19}, {'w', 20}, {'y', 22}};
    for (const auto& [letter, n] : ids)
        EXPECT_EQ(UiCharModelStanceId(letter), 0x8985fc25u + n) << letter;
    EXPECT_EQ(UiCharModelStanceId('A'), UI_CHAR_STANCE_OTHER);
    EXPECT_EQ(UiCharModelStanceId('?'), UI_CHAR_STANCE_OTHER);

    EXPECT_STREQ(UiCharModelStanceLetters(5), "bswuhcr");
    EXPECT_STREQ(UiCharModelStanceLetters(27), "wstuhcr");
    EXPECT_STREQ(UiCharModelStanceLetters(36), "atrswch");
    EXPECT_STREQ(UiCharModelStanceLetters(46), "usthbcr");
    EXPECT_STREQ(UiCharModelStanceLetters(3), "usthbcr");
}

using UiCharModelDeathTest = UiCharModelTest;

TEST_F(UiCharModelDeathTest, TheLightsAndTheStanceCheckTheirCallers) {
    EXPECT_DEATH(UiCharModelReleaseLights(), "s_charLightRefCount");
    HGrModel const models[1] = {nullptr};
    EXPECT_DEATH(UiCharModelApplyLights(1, models), "s_charLightRefCount");
    EXPECT_DEATH(
        {
            UiCharModelAddRefLights();
            UiCharModelApplyLights(0, models);
        },
        "count && models");
    EXPECT_DEATH(UiCharModelPickStance(nullptr, 0, 0), "model");
}

} // namespace
