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
#include <string>

namespace {

const PropsRect kRect = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};

class PropsView : public testing::Test {
protected:
    void SetUp() override {
        m_props = PropsCreate(kRect);
        const TestModel& box = TestModelFind("box");
        m_box = TestMakeFile(TestUniqueName("box", "mdl"),
                             std::string((const char*)box.files.bloated.data(), box.files.bloated.size()));
    }
    void TearDown() override { PropsDestroy(m_props); }

    IProps::Prop* Add(const Coord3f& position, uint32_t flags = 0) {
        PropsRecord record = {};
        record.position = position;
        record.scale = 1;
        record.flags = (uint8_t)flags;
        IProps::Prop* const prop = IPropsAdd(m_props, record, m_box.c_str(), nullptr);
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

TEST(PropsViewDeathTest, ArgumentsAreChecked) {
    MapProps* const props = PropsCreate(kRect);
    TArray<HGrModel> models;
    EXPECT_DEATH(PropsRender(nullptr, false, 0, 1, &models, nullptr), "props");
    EXPECT_DEATH(PropsRender(props, false, 0, 1, nullptr, nullptr), "models");
    PropsDestroy(props);
}

} // namespace
