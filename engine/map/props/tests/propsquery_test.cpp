// The props' ray and altitude answers: the bounding cylinder screen, the
// drawn models of the latest main pass, the collision layers of the main
// view list and the height of a walkable layer.

#include "engine/map/props/propsint.h"

#include "engine/model/model.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const PropsRect kRect = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};

std::u16string BoxFile() {
    const TestModel& box = TestModelFind("box");
    return TestMakeFile(TestUniqueName("box", "mdl"),
                        std::string((const char*)box.files.bloated.data(), box.files.bloated.size()));
}

class PropsQuery : public testing::Test {
protected:
    void SetUp() override { m_props = PropsCreate(kRect); }
    void TearDown() override { PropsDestroy(m_props); }

    IProps::Prop* Add(const Coord3f& position, const char16_t* file = u"none.mdl") {
        PropsRecord record = {};
        record.position = position;
        record.scale = 1;
        return IPropsAdd(m_props, record, file, nullptr);
    }

    // A prop of the box model, as the main pass leaves it.
    IProps::Prop* AddDrawn(const Coord3f& position) {
        if (m_box.empty())
            m_box = BoxFile();
        IProps::Prop* const prop = Add(position, m_box.c_str());
        IPropsCreateModel(m_props, prop);
        m_props->mainList.Add(prop);
        prop->grIndex = m_props->grModels.Count();
        ModelUpdate(prop->model, 0, &m_props->grModels, 0);
        prop->grCount = m_props->grModels.Count() - prop->grIndex;
        prop->frameStamp = m_props->frameCounter;
        return prop;
    }

    MapProps* m_props = nullptr;
    std::u16string m_box;
};

// A cylinder of radius 10 from z -50 (its top, up being -z) to 0.
TEST_F(PropsQuery, TheCylinderScreensBySideAndHeight) {
    IProps::Prop* const prop = Add({0, 0, 0});
    prop->modelData->radius = 10;
    prop->modelData->height = 50;
    prop->modelData->bottom = 0;
    struct Case {
        const char* title;
        Coord3f start, direction;
        float dist;
        bool hit;
        float after;
    };
    const Case cases[] = {
        {"level through the middle", {-100, 0, -25}, {1, 0, 0}, 200, true, 90},
        {"stops short", {-100, 0, -25}, {1, 0, 0}, 80, false, 80},
        {"passes beside", {-100, 20, -25}, {1, 0, 0}, 200, false, 200},
        {"passes over the top", {-100, 0, -60}, {1, 0, 0}, 200, false, 200},
        {"passes under the bottom", {-100, 0, 5}, {1, 0, 0}, 200, false, 200},
        {"dives in through the top", {-100, 0, -150}, {0.6f, 0, 0.8f}, 500, true, 90},
        {"plumb through it", {5, 0, -100}, {0, 0, 1}, 200, true, 0},
        {"plumb beside it", {5, 11, -100}, {0, 0, 1}, 200, false, 200},
        {"plumb above it", {5, 0, -100}, {0, 0, 1}, 40, false, 40},
        {"too short to look", {-10, 0, -25}, {1, 0, 0}, 0.05f, false, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        float dist = c.dist;
        EXPECT_EQ(c.hit, PropsIntersectCylinder(m_props, 0, c.start, c.direction, &dist));
        EXPECT_NEAR(c.after, dist, 1e-3f);
    }
}

// The box's faces run from z 0 to 36; the ray comes straight down onto the
// face at 0.
TEST_F(PropsQuery, OnlyModelsOfTheLatestMainPassAreHit) {
    IProps::Prop* const undrawn = Add({0, 0, 0});
    IProps::Prop* const prop = AddDrawn({0, 0, 0});
    ASSERT_GT(prop->grCount, 0u);
    const Coord3f start = {5, -3, -1000};
    const Coord3f down = {0, 0, 1};
    float dist = 5000;
    EXPECT_FALSE(PropsIntersectModels(m_props, undrawn->index, start, down, &dist));
    EXPECT_TRUE(PropsIntersectModels(m_props, prop->index, start, down, &dist));
    EXPECT_NEAR(1000.0f, dist, 1e-3f);
    // A later main pass that did not draw it leaves its run to others.
    ++m_props->frameCounter;
    dist = 5000;
    EXPECT_FALSE(PropsIntersectModels(m_props, prop->index, start, down, &dist));
    EXPECT_EQ(5000.0f, dist);
}

TEST_F(PropsQuery, CollisionReportsTheNearestLayerOfTheMainList) {
    const Coord3f start = {5, -3, -1000};
    const Coord3f down = {0, 0, 1};
    uint32_t index = 7;
    uint32_t layer = 7;
    float dist = 25000;
    EXPECT_FALSE(PropsIntersectCollision(m_props, start, down, &dist, &index, &layer));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(0u, layer);
    // A prop without a model and one off the ray add nothing; of the two
    // under it the higher one is met first, whichever comes first in the
    // list.
    m_props->mainList.Add(Add({0, 0, 0}));
    IProps::Prop* const lower = AddDrawn({0, 0, 0});
    IProps::Prop* const higher = AddDrawn({0, 0, -400});
    AddDrawn({300, 0, -800});
    float lowerDist = 25000;
    ASSERT_TRUE(ModelCollisionIntersect(lower->model, &start.x, &down.x, 25000, &lowerDist, &layer));
    float higherDist = 25000;
    ASSERT_TRUE(ModelCollisionIntersect(higher->model, &start.x, &down.x, 25000, &higherDist, &layer));
    ASSERT_LT(higherDist, lowerDist);
    dist = 25000;
    EXPECT_TRUE(PropsIntersectCollision(m_props, start, down, &dist, &index, &layer));
    EXPECT_EQ(higher->index, index);
    EXPECT_EQ(1u, layer);
    EXPECT_EQ(higherDist, dist);
    // Within a shorter reach only the nearer prop could answer, and it
    // lies beyond.
    dist = higherDist - 1;
    EXPECT_FALSE(PropsIntersectCollision(m_props, start, down, &dist, &index, &layer));
    EXPECT_EQ(0u, index);
}

TEST_F(PropsQuery, AltitudeComesFromTheModelsWalkableLayer) {
    Add({0, 0, 0});
    const IProps::Prop* const prop = AddDrawn({100, 200, -100});
    float altitude = 99;
    EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 0, {0, 0, 0}, 5, &altitude));
    EXPECT_EQ(0.0f, altitude);
    altitude = 99;
    EXPECT_FALSE(PropsQueryAltitude(m_props, 9, 0, {0, 0, 0}, 5, &altitude));
    EXPECT_EQ(0.0f, altitude);
    // The box's walkable layer lies 36 units from its origin.
    EXPECT_TRUE(PropsQueryAltitude(m_props, prop->index, 0, {105, 197, 0}, 5, &altitude));
    EXPECT_EQ(-64.0f, altitude);
    EXPECT_FALSE(PropsQueryAltitude(m_props, prop->index, 0, {0, 0, 0}, 5, &altitude));
    EXPECT_FALSE(PropsQueryAltitude(m_props, prop->index, 1, {105, 197, 0}, 5, &altitude));
}

TEST(PropsQueryDeathTest, ArgumentsAreChecked) {
    MapProps* const props = PropsCreate(kRect);
    const Coord3f origin = {};
    float dist = 1;
    uint32_t index = 0;
    EXPECT_DEATH(PropsIntersectCylinder(props, 0, origin, origin, &dist),
                 "propIndex < props->propArray.Count");
    EXPECT_DEATH(PropsIntersectModels(nullptr, 0, origin, origin, &dist), "props");
    EXPECT_DEATH(PropsIntersectCollision(props, origin, origin, &dist, &index, nullptr), "propLayer");
    EXPECT_DEATH(PropsQueryAltitude(props, 0, 0, origin, 1, nullptr), "altitude");
    PropsDestroy(props);
}

} // namespace
