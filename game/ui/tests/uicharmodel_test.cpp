#include <gtest/gtest.h>

#include "game/ui/uicharmodel.h"
#include "game/ui/uicharmodelseam.h"

#include "engine/frame/tests/frtestutil.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlightseam.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfile.h"
#include "engine/model/modelseam.h"
#include "game/item/itemcli.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testarchive.h"
#include "tests/support/testcomposite.h"
#include "tests/support/testprop.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

class UiCharModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = frametest::CreateTestDevice();
        m_composite.emplace();
        // A model whose file is missing: a skeleton without sequences.
        const Coord3f origin = {0, 0, 0};
        m_modelName = TestWidePath(TestTempPath("no-such-character.mdl"));
        m_model = ModelCreateSimple(m_modelName.c_str(), &origin);
        ASSERT_TRUE(m_model);
    }
    void TearDown() override {
        HandleClose((HHandle)m_model);
        m_composite.reset();
        HandleClose((HHandle)m_device);
    }
    static void Describe(uint32_t itemId, uint32_t type, uint32_t flags) {
        ASSERT_EQ(nullptr, ItemCliApplyDescribe(itemId, 0x1000 + itemId, type, 1, 0, 0, 0, flags, 1, false));
    }
    std::vector<std::string> Take() { return m_composite->Take(); }

    CTestPropScope m_props; // the item client's record
    HGrDevice m_device = nullptr;
    std::optional<CTestCompositeCalls> m_composite;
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

// One triangle facing +z whose texture is multiplied by the vertex colour
// (the lit material) or drawn as it is.
HGrModel MakeTriangle(bool lit) {
    static const float TRIANGLE[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const uint16_t INDICES[] = {0, 1, 2};
    const HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, TRIANGLE, 3, INDICES, 0);
    std::vector<uint32_t> pixels(16 * 16, 0xFF80C0E0u);
    void* bits = pixels.data();
    const HGrTexture texture = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1, 48);
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t texFlags = lit ? GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR : 0;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 0);
    const HHandle geometry = (HHandle)geoset;
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose((HHandle)material);
    HandleClose((HHandle)texture);
    HandleClose(geometry);
    return model;
}

// The light a draw was given in one slot, as the driver got it.
struct SentLight {
    float color[3];
    float ambient[3];
};

// The shared lights as a screen draws with them on the recording driver:
// a model whose material takes the vertex colour receives the two lights,
// halved in the dim material mode, and no light of the world's; a material
// that draws its texture as it is receives none, which is why such a model
// looks the same under any lights.
TEST_F(UiCharModelTest, TheSharedLightsReachTheDrawOfALitModelAlone) {
    const uint8_t blue[3] = {0, 0, 255};
    const HGrLight world = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, blue, 1);
    const HGrModel models[2] = {MakeTriangle(true), MakeTriangle(false)};
    const float eye[3] = {0.25f, 0.25f, 3};
    const float target[3] = {0.25f, 0.25f, 0};
    const float up[3] = {0, 1, 0};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.8f, 100, 1, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    for (const uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ModelSetMaterialMode(mode);
        UiCharModelAddRefLights();
        for (HGrModel model : models) {
            GrModelSetTransform(model, 0);
            GrModelAttachFrustum(model);
        }
        UiCharModelApplyLights(2, models);
        grtest::GetDriver().Clear();
        GrDeviceRenderModels(nullptr, 2, models, 0);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        // The lights bound before the draws, by slot; a slot's light stays
        // bound until the next submission, so each round sends them anew.
        std::map<uint32_t, SentLight> sent;
        for (const grtest::Record& record : grtest::GetDriver().OfType(DDI_CMD_SET_LIGHT)) {
            const DdiCmdSetLight light = record.Payload<DdiCmdSetLight>();
            sent[light.slot] = {{light.color[0], light.color[1], light.color[2]},
                                {light.ambient[0], light.ambient[1], light.ambient[2]}};
        }
        std::vector<uint32_t> masks;
        for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& nested : batch.Nested()) {
                if (nested.type == DDI_CMD_DRAW_GEOSET)
                    masks.push_back(nested.Payload<DdiCmdDrawEntry>().lightMask);
            }
        }
        ASSERT_EQ(masks.size(), 2u);
        EXPECT_EQ(std::popcount(masks[0] | masks[1]), 2) << std::hex << masks[0] << " " << masks[1];
        // The lit one's two slots hold the set's two lights, each channel
        // intensity x byte / 255, the back colour as the ambient part.
        const uint32_t lit = masks[0] ? masks[0] : masks[1];
        const float scale = mode ? 0.5f : 1.0f;
        const SentLight expected[UI_CHAR_LIGHTS] = {
            {{134 * 0.347f / 255, 164 * 0.347f / 255, 209 * 0.347f / 255},
             {112 / 255.0f, 98 / 255.0f, 98 / 255.0f}},
            {{255 * 0.323232f / 255, 205 * 0.323232f / 255, 125 * 0.323232f / 255}, {0, 0, 0}},
        };
        std::vector<int> matched;
        for (uint32_t slot = 0; slot < GR_LIGHT_SLOTS; ++slot) {
            if (!(lit & 1u << slot))
                continue;
            ASSERT_TRUE(sent.count(slot)) << slot;
            int which = -1;
            for (int i = 0; i < (int)UI_CHAR_LIGHTS; ++i) {
                bool same = true;
                for (uint32_t c = 0; c < 3; ++c) {
                    same = same && std::fabs(sent[slot].color[c] - expected[i].color[c] * scale) < 1e-5f &&
                           std::fabs(sent[slot].ambient[c] - expected[i].ambient[c] * scale) < 1e-5f;
                }
                which = same ? i : which;
            }
            matched.push_back(which);
        }
        std::sort(matched.begin(), matched.end());
        EXPECT_EQ(matched, (std::vector<int>{0, 1}));
        UiCharModelReleaseLights();
    }
    ModelSetMaterialMode(0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    for (HGrModel model : models)
        HandleClose((HHandle)model);
    HandleClose((HHandle)world);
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

// A box whose skeleton has stance sequences of the letters given, stored in
// an archive of its own and loaded as the screens load a character's model.
class UiCharModelStanceTest : public UiCharModelTest {
protected:
    static constexpr FileId DANCER_ID = 0x790100;

    // The archive is made the default outside any test's property context.
    static void SetUpTestSuite() { s_archive = TestOpenFreshDefaultArchive("uicharmodel"); }
    static void TearDownTestSuite() {
        if (s_archive)
            FileCloseArchive(s_archive);
        s_archive = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(s_archive, nullptr);
        UiCharModelTest::SetUp();
    }
    void TearDown() override {
        for (HModel model : m_dancers)
            HandleClose((HHandle)model);
        ModelFlushCache();
        UiCharModelTest::TearDown();
    }
    // The sequences come in the order of their ids, as the skeleton sorts
    // them: their indexes follow the letters' order in the alphabet.
    HModel Dancer(const char letters[]) {
        ModelGenModel model = ModelGenDemoBox();
        model.skeleton.sequences.clear();
        uint32_t start = 0;
        for (const char* letter = letters; *letter; ++letter, start += 10000) {
            ModelGenSequence sequence;
            sequence.id = UiCharModelStanceId(*letter);
            sequence.start = start;
            sequence.end = start + 10000;
            model.skeleton.sequences.push_back(sequence);
        }
        const FileId fileId = DANCER_ID + (FileId)m_dancers.size();
        const ModelGenBloatedFiles files = ModelGenBloatModel(model);
        const HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
        EXPECT_NE(file, nullptr);
        if (!file)
            return nullptr;
        FileWrite(file, files.bloated.data(), (uint32_t)files.bloated.size());
        FileClose(file);
        char16_t path[FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
        const Coord3f origin = {0, 0, 0};
        const HModel dancer = ModelCreateSimple(path, &origin);
        EXPECT_NE(dancer, nullptr);
        if (dancer)
            m_dancers.push_back(dancer);
        return dancer;
    }

    static HArchive s_archive;
    std::vector<HModel> m_dancers;
};

HArchive UiCharModelStanceTest::s_archive = nullptr;

TEST_F(UiCharModelStanceTest, TheWeaponPlaysTheFirstStanceTheModelHas) {
    Describe(21, 5, 0);
    Describe(22, 1, 0);
    Describe(23, 6, 0);
    struct Case {
        const char* letters; // the model's stances, in the order of their ids
        uint32_t itemId;
        uint32_t index; // of the sequence played
    };
    const Case cases[] = {
        // Type 5 asks for "b", then "s": a model without "b" plays "s".
        {"csw", 21, 1},
        {"bcsw", 21, 0},
        // Type 1 asks for "w" first.
        {"csw", 22, 2},
        // Type 6 asks "p", "h", "b", "u", "s": the "s" after the missing ones.
        {"csw", 23, 1},
        // No weapon, or one the item client does not know, asks "u", "s".
        {"csuw", 0, 2},
        {"csuw", 99, 2},
        // A model without any of the letters plays its first sequence.
        {"dez", 21, 0},
    };
    for (const Case& c : cases) {
        const HModel dancer = Dancer(c.letters);
        ASSERT_NE(dancer, nullptr);
        ModelPlaySequenceIndex(dancer, 0, 0);
        UiCharModelPickStance(dancer, c.itemId, 0);
        EXPECT_EQ(IModelPlayingSequenceIndex(dancer), c.index) << c.letters << " item " << c.itemId;
        uint32_t count = 0;
        uint32_t first = 0;
        ModelFindSequences(dancer, UiCharModelStanceId('s'), &count, &first);
        EXPECT_EQ(count, strchr(c.letters, 's') ? 1u : 0u) << c.letters;
    }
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
