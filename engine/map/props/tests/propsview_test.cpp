// One frame of the props: the passes hand their props' graphics models on,
// animate each prop once per frame, and the main pass fades a prop that
// stands between the camera and its target.

#include "engine/map/props/propsint.h"

#include "engine/model/model.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const PropsRect kRect = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};

// What the passes asked of the models, in order; the models do it too.
struct UpdateCall {
    HModel model;
    float step;
    uint32_t flags;
};
std::vector<UpdateCall> s_updates;
std::vector<uint32_t> s_opacities;

void RecordUpdate(HModel model, float step, TArray<HGrModel>* grModels, uint32_t flags) {
    s_updates.push_back({model, step, flags});
    ModelUpdate(model, step, grModels, flags);
}

void RecordOpacity(HModel model, uint32_t opacity) {
    s_opacities.push_back(opacity);
    ModelSetOpacity(model, opacity);
}

class PropsView : public testing::Test {
protected:
    void SetUp() override {
        s_updates.clear();
        s_opacities.clear();
        IPropsSetModelProcs(RecordUpdate, RecordOpacity);
        m_props = PropsCreate(kRect);
        const TestModel& box = TestModelFind("box");
        m_box = TestMakeFile(TestUniqueName("box", "mdl"),
                             std::string((const char*)box.files.bloated.data(), box.files.bloated.size()));
    }
    void TearDown() override {
        PropsDestroy(m_props);
        IPropsSetModelProcs(nullptr, nullptr);
    }

    IProps::Prop* Make(const Coord3f& position, uint32_t flags = 0) {
        PropsRecord record = {};
        record.position = position;
        record.scale = 1;
        record.flags = (uint8_t)flags;
        return IPropsAdd(m_props, record, m_box.c_str(), nullptr);
    }
    IProps::Prop* Add(const Coord3f& position, uint32_t flags = 0) {
        IProps::Prop* const prop = Make(position, flags);
        m_props->mainList.Add(prop);
        return prop;
    }

    // Main passes of an eighth of a second each (exact in binary), for
    // seconds in all.
    void Run(float seconds) {
        const float dt = 0.125f;
        for (float t = 0; t < seconds; t += dt) {
            TArray<HGrModel> models;
            PropsRender(m_props, false, dt, ++m_frame, &models, nullptr);
        }
    }

    MapProps* m_props = nullptr;
    std::u16string m_box;
    uint32_t m_frame = 100;
};

TEST_F(PropsView, PassesListTheirPropsModels) {
    IProps::Prop* const plain = Add({0, 0, 0});
    IProps::Prop* const shiny = Add({500, 0, 0}, PROP_FLAG_REFLECTION);
    TArray<HGrModel> models;
    TArray<HGrModel> extra;
    const uint32_t counter = m_props->frameCounter;
    PropsRender(m_props, false, 0.1f, 7, &models, &extra);
    ASSERT_TRUE(plain->model);
    ASSERT_TRUE(shiny->model);
    EXPECT_EQ(counter + 1, m_props->frameCounter);
    EXPECT_EQ(m_props->frameCounter, plain->frameStamp);
    ASSERT_GT(plain->grCount, 0u);
    EXPECT_EQ(plain->grCount + shiny->grCount, models.Count());
    EXPECT_EQ(shiny->grCount, extra.Count());
    EXPECT_EQ(m_props->grModels[shiny->grIndex], extra[0]);
    EXPECT_EQ(7u, plain->lastFrame);
    // The reflection pass takes its own list, into the caller's list only.
    m_props->reflectionList.Add(plain);
    TArray<HGrModel> mirrored;
    const uint32_t stamp = m_props->frameCounter;
    PropsRender(m_props, true, 0.1f, 8, &mirrored, nullptr);
    EXPECT_GT(mirrored.Count(), 0u);
    EXPECT_EQ(stamp, m_props->frameCounter);
    EXPECT_EQ(8u, plain->lastFrame);
}

// The steps of a frame: the main list's k-th prop runs at rate[(f + k) mod
// 7], and a prop the other pass of the frame animated already stands still.
TEST_F(PropsView, RatesAreStaggeredAndEachFrameAnimatesOnce) {
    const IProps::Prop* const props[3] = {Add({0, 0, 0}), Add({500, 0, 0}), Add({1000, 0, 0})};
    TArray<HGrModel> models;
    const float e = 0.5f;
    struct Pass {
        bool reflection;
        uint32_t frame;
        std::vector<float> steps;
    };
    const Pass passes[] = {
        {false, 12, {e * 1.06f, e * 1.03f, e * 1.00f}}, // 12 mod 7 = 5
        {false, 13, {e * 1.03f, e * 1.00f, e * 1.04f}},
        // The reflection pass has no rates; the main pass after it in the
        // same frame moves only what it did not.
        {true, 14, {e, e}},
        {false, 14, {0, 0, e * 1.01f}},
        {false, 14, {0, 0, 0}},
    };
    m_props->reflectionList.Add(m_props->mainList[0]);
    m_props->reflectionList.Add(m_props->mainList[1]);
    for (const Pass& pass : passes) {
        SCOPED_TRACE(testing::Message() << "frame " << pass.frame << (pass.reflection ? " reflection" : ""));
        s_updates.clear();
        PropsRender(m_props, pass.reflection, e, pass.frame, &models, nullptr);
        ASSERT_EQ(pass.steps.size(), s_updates.size());
        for (uint32_t i = 0; i < pass.steps.size(); ++i) {
            EXPECT_EQ(props[i]->model, s_updates[i].model);
            EXPECT_EQ(pass.steps[i], s_updates[i].step) << i;
            EXPECT_EQ(pass.reflection ? 2u : 0u, s_updates[i].flags);
        }
    }
}

// The eye looks along y = -3, 18 units deep, through the box at the origin.
class PropsFade : public PropsView {
protected:
    void SetUp() override {
        PropsView::SetUp();
        m_prop = Add({0, 0, 0});
        TArray<HGrModel> models;
        PropsRender(m_props, false, 0, ++m_frame, &models, nullptr);
        m_prop->modelData->height = 50;
        IPropsSetView(m_props, {-300, -3, 18}, {300, -3, 18});
    }

    IProps::Prop* m_prop = nullptr;
};

TEST_F(PropsFade, APropInTheWayHoldsThenFadesAndComesBack) {
    // Opaque through its hold of 1.5 s, then down to 0.2 in 0.4 s.
    Run(1.5f);
    EXPECT_EQ(1.0f, m_prop->opacity);
    EXPECT_EQ(0.0f, m_prop->hold);
    Run(0.25f);
    EXPECT_EQ(0.5f, m_prop->opacity);
    Run(0.125f);
    EXPECT_EQ(0.25f, m_prop->opacity);
    Run(0.125f);
    EXPECT_EQ(0.2f, m_prop->opacity);
    // Clear of the line: half a second of hold, then back within 0.2 s.
    IPropsSetView(m_props, {-300, 200, 18}, {300, 200, 18});
    Run(0.5f);
    EXPECT_EQ(0.2f, m_prop->opacity);
    EXPECT_EQ(0.5f, m_prop->hold);
    Run(0.125f);
    EXPECT_EQ(0.7f, m_prop->opacity);
    Run(0.125f);
    EXPECT_EQ(1.0f, m_prop->opacity);
    EXPECT_EQ(1.5f, m_prop->hold);
}

// The model hears of the opacity as a byte, and only when it changes.
TEST_F(PropsFade, TheModelHearsEachChangeOfOpacityAsAByte) {
    s_opacities.clear();
    Run(1.5f);
    EXPECT_EQ(std::vector<uint32_t>{}, s_opacities);
    Run(1.0f);
    EXPECT_EQ((std::vector<uint32_t>{191, 128, 64, 51}), s_opacities);
    IPropsSetView(m_props, {-300, 200, 18}, {300, 200, 18});
    s_opacities.clear();
    Run(0.5f);
    EXPECT_EQ(std::vector<uint32_t>{}, s_opacities);
    Run(1.0f);
    ASSERT_EQ(2u, s_opacities.size());
    EXPECT_EQ(255u, s_opacities[1]);
}

TEST_F(PropsFade, DisabledUpdatesBringFadedPropsBack) {
    Run(2.0f);
    ASSERT_EQ(0.2f, m_prop->opacity);
    PropsSetUpdate(m_props, false);
    Run(0.5f);
    EXPECT_EQ(0.2f, m_prop->opacity);
    Run(0.25f);
    EXPECT_EQ(1.0f, m_prop->opacity);
}

TEST_F(PropsFade, LowAndNeverFadingPropsStay) {
    m_prop->modelData->height = 36;
    Run(2.0f);
    EXPECT_EQ(1.0f, m_prop->opacity);
    m_prop->modelData->height = 50;
    m_prop->modelData->flags |= IProps::MODEL_DATA_NO_FADE;
    Run(2.0f);
    EXPECT_EQ(1.0f, m_prop->opacity);
}

// An eye on its target has no direction: nothing hides it, and the map
// hears of it once.
TEST_F(PropsFade, AnEyeOnItsTargetHidesNothing) {
    CTestLogCapture log;
    IPropsSetView(m_props, {0, -3, 18}, {0, -3, 18});
    Run(2.0f);
    EXPECT_EQ(1.0f, m_prop->opacity);
    EXPECT_EQ(1u, log.CountLines("Props: uVec=")) << log.Text();
}

// The view lists of a 12288-unit map of 8 x 8 cells of 1536 units. The eye
// stands at the map's centre, in cell (4, 4) of the map's third chunk, so
// the masks' window starts 20 cells left of and above the map.
class PropsViewLists : public PropsView {
protected:
    static constexpr float CELL = 1536.0f;
    static constexpr float INFINITE = std::numeric_limits<float>::infinity();

    IProps::Prop* AtCell(float x, float y, uint32_t flags = 0) {
        return Make({-6144 + CELL * x, 6144 - CELL * y, 0}, flags);
    }
    // A level-3 mask, 50 rows of 2 words, seeing the cells given.
    static std::vector<uint32_t> Mask(std::initializer_list<std::pair<uint32_t, uint32_t>> cells) {
        std::vector<uint32_t> mask(50 * 2);
        for (const auto& [x, y] : cells)
            mask[(y + 20) * 2 + (x + 20) / 32] |= 1u << ((x + 20) % 32);
        return mask;
    }
    void Update(float farDistance) {
        IPropsUpdateView(m_props, {0, 0, -1000}, {0, 100, 0}, farDistance, m_ground.data(), m_water.data());
    }
    static std::vector<const IProps::Prop*> List(const TArray<IProps::Prop*>& list) {
        return std::vector<const IProps::Prop*>(list.begin(), list.end());
    }

    std::vector<uint32_t> m_ground;
    std::vector<uint32_t> m_water;
};

TEST_F(PropsViewLists, SeenCellsListTheirPropsOncePerList) {
    EXPECT_EQ(3u, m_props->visLevel);
    const IProps::Prop* const near = AtCell(1.5f, 1.5f);
    const IProps::Prop* const across = AtCell(4, 3.5f); // on the border of cells (3, 3) and (4, 3)
    const IProps::Prop* const wet = AtCell(6.5f, 6.5f);
    const IProps::Prop* const global = AtCell(7.5f, 0.5f, PROP_FLAG_GLOBAL);
    AtCell(0.5f, 7.5f); // in a cell nothing sees
    m_ground = Mask({{1, 1}, {3, 3}, {4, 3}, {2, 2}});
    m_water = Mask({{3, 3}, {4, 3}, {6, 6}});
    using Props = std::vector<const IProps::Prop*>;
    Update(INFINITE);
    EXPECT_EQ(14u, m_props->queryRadius); // the props' view distance, 21504
    EXPECT_EQ((Props{near, across, global}), List(m_props->mainList));
    EXPECT_EQ((Props{across, wet, global}), List(m_props->reflectionList));
    // Drawn, the global prop sits in the partition too, and the lists are
    // rebuilt, not added to.
    TArray<HGrModel> models;
    PropsRender(m_props, false, 0.1f, 1, &models, nullptr);
    ASSERT_TRUE(global->model);
    m_ground = Mask({{1, 1}, {3, 3}, {4, 3}, {7, 0}});
    Update(INFINITE);
    EXPECT_EQ((Props{near, across, global}), List(m_props->mainList));
    EXPECT_EQ((Props{across, wet, global}), List(m_props->reflectionList));
    // A nearer fog narrows the query to the cells next to the eye's.
    Update(CELL);
    EXPECT_EQ(1u, m_props->queryRadius);
    EXPECT_EQ((Props{across, global}), List(m_props->mainList));
    EXPECT_EQ((Props{across, global}), List(m_props->reflectionList));
    // No mask sees anything: the global prop alone, in both.
    m_ground = Mask({});
    m_water = Mask({});
    Update(-5);
    EXPECT_EQ(0u, m_props->queryRadius);
    EXPECT_EQ((Props{global}), List(m_props->mainList));
    EXPECT_EQ((Props{global}), List(m_props->reflectionList));
}

TEST(PropsViewDeathTest, ArgumentsAreChecked) {
    MapProps* const props = PropsCreate(kRect);
    TArray<HGrModel> models;
    EXPECT_DEATH(PropsRender(nullptr, false, 0, 1, &models, nullptr), "props");
    EXPECT_DEATH(PropsRender(props, false, 0, 1, nullptr, nullptr), "models");
    EXPECT_DEATH(PropsUpdateView(nullptr, {0, 0, 0}, {1, 0, 0}, 100), "props");
    PropsDestroy(props);
}

} // namespace
