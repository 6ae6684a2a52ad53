// Model resources: the cache's lookups, the unused list's expiry under an
// injected clock, the emptying when the last live instance goes, and the
// geosets a geometry builds once at three levels of detail.
#include <gtest/gtest.h>

#include "engine/model/modelresint.h"

#include "base/rtl/core/clock.h"
#include "tests/support/testclock.h"
#include "tests/support/testmodel.h"

#include <vector>

namespace {

// Every test starts and ends with an empty cache and no live instance.
class ModelResTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(50000, 0);
        TestClock().Install();
        IModelSetRetainUnused(false);
    }
    void TearDown() override {
        IModelDestroyUnused();
        IModelSetRetainUnused(false);
        TestClock().Remove();
        EXPECT_EQ(0u, IModelResourceCount());
        EXPECT_EQ(0u, IModelLiveCount());
    }

    // A geometry and a skeleton of one file, in the cache with an instance each.
    static CModelResource* Cached(uint32_t kind, const char16_t name[]) {
        CModelResource* const resource = kind == MODEL_RESOURCE_GEOMETRY
                                             ? (CModelResource*)ModelCreateGeometry(name)
                                             : (CModelResource*)ModelCreateSkeleton(name);
        IModelResourceInsert(resource);
        CModelResource::AddInstance(resource);
        return resource;
    }
};

TEST_F(ModelResTest, CacheFindsByKindAndNameWithoutRegardToCase) {
    CModelResource* const geometry = Cached(MODEL_RESOURCE_GEOMETRY, u"Models\\Box.mdl");
    CModelResource* const skeleton = Cached(MODEL_RESOURCE_SKELETON, u"Models\\Box.mdl");
    EXPECT_EQ(geometry, IModelResourceFind(MODEL_RESOURCE_GEOMETRY, u"models\\BOX.MDL"));
    EXPECT_EQ(skeleton, IModelResourceFind(MODEL_RESOURCE_SKELETON, u"MODELS\\box.mdl"));
    EXPECT_EQ(nullptr, IModelResourceFind(MODEL_RESOURCE_GEOMETRY, u"Models\\Box.md"));
    // The name lives behind the object, not in the caller's buffer.
    EXPECT_EQ((const void*)(geometry + 1) <= (const void*)geometry->m_fileName, true);
    EXPECT_EQ(2u, IModelResourceCount());
    geometry->Release(true);
    skeleton->Release(true);
    EXPECT_EQ(nullptr, IModelResourceFind(MODEL_RESOURCE_GEOMETRY, u"Models\\Box.mdl"));
}

// A resource outlives its last instance by a second: a sweep at the expiry
// keeps it, one a millisecond later destroys it; a second instance taken
// meanwhile takes it off the list for good.
TEST_F(ModelResTest, UnusedResourcesExpireAfterASecond) {
    IModelSetRetainUnused(true);
    CModelResource* const first = Cached(MODEL_RESOURCE_GEOMETRY, u"a.mdl");
    CModelResource* const second = Cached(MODEL_RESOURCE_GEOMETRY, u"b.mdl");
    CModelResource* const reused = Cached(MODEL_RESOURCE_SKELETON, u"a.mdl");
    CModelResource::AddInstance(first);

    first->Release(false);
    EXPECT_EQ(1u, first->m_instanceCount);
    ModelSweepUnused();
    const uint32_t releasedAt = TimeGetMs();
    first->Release(false);
    EXPECT_EQ(releasedAt + MODEL_RESOURCE_EXPIRY_MS, first->m_expiry);
    reused->Release(false);
    TestClock().AdvanceMs(500);
    second->Release(false); // expires half a second after the others
    ASSERT_EQ(3u, IModelResourceCount());

    TestClock().AdvanceMs(500); // at the first expiry, not past it
    ModelSweepUnused();
    EXPECT_EQ(3u, IModelResourceCount());

    CModelResource::AddInstance(reused); // found again within the second
    TestClock().AdvanceMs(1);
    ModelSweepUnused();
    EXPECT_EQ(nullptr, IModelResourceFind(MODEL_RESOURCE_GEOMETRY, u"a.mdl"));
    EXPECT_EQ(second, IModelResourceFind(MODEL_RESOURCE_GEOMETRY, u"b.mdl"));
    EXPECT_EQ(reused, IModelResourceFind(MODEL_RESOURCE_SKELETON, u"a.mdl"));

    // Far past every expiry: the reused skeleton has an instance and stays.
    TestClock().AdvanceMs(100000);
    ModelSweepUnused();
    EXPECT_EQ(1u, IModelResourceCount());
    reused->Release(true);
}

// The expiry compares by the sign of the difference, across the wrap.
TEST_F(ModelResTest, ExpiryAcrossTheMillisecondWrap) {
    TestClock().JumpMs((int64_t)(0xFFFFFF00u - TimeGetMs()));
    ASSERT_EQ(0xFFFFFF00u, TimeGetMs());
    IModelSetRetainUnused(true);
    Cached(MODEL_RESOURCE_GEOMETRY, u"wrap.mdl")->Release(false);
    TestClock().AdvanceMs(1000);
    ModelSweepUnused();
    EXPECT_EQ(1u, IModelResourceCount());
    TestClock().AdvanceMs(1);
    ModelSweepUnused();
    EXPECT_EQ(0u, IModelResourceCount());
}

// The last live instance going empties the unused list unless resources are
// retained; resources still in use stay either way.
TEST_F(ModelResTest, LastLiveInstanceEmptiesTheUnusedList) {
    struct Case {
        bool retain;
        bool emptied;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.retain);
        IModelSetRetainUnused(c.retain);
        CModelResource* const kept = Cached(MODEL_RESOURCE_SKELETON, u"kept.mdl");
        IModelLiveCountAdd();
        IModelLiveCountAdd();
        Cached(MODEL_RESOURCE_GEOMETRY, u"closed.mdl")->Release(false);
        EXPECT_FALSE(IModelLiveCountRemove());
        EXPECT_EQ(2u, IModelResourceCount());
        EXPECT_EQ(c.emptied, IModelLiveCountRemove());
        EXPECT_EQ(c.emptied ? 1u : 2u, IModelResourceCount());
        EXPECT_EQ(kept, IModelResourceFind(MODEL_RESOURCE_SKELETON, u"kept.mdl"));
        kept->Release(true);
        IModelDestroyUnused();
    }
}

TEST_F(ModelResTest, BrokenPreconditionsAreFatal) {
    EXPECT_DEATH(CModelResource::AddInstance(nullptr), "node");
    CModelResource* const resource = Cached(MODEL_RESOURCE_GEOMETRY, u"twice.mdl");
    EXPECT_DEATH(IModelResourceInsert(ModelCreateGeometry(u"TWICE.mdl")), "IModelResourceFind");
    resource->Release(true);
    EXPECT_DEATH(resource->Release(true), "");
}

uint32_t IndexCount(HGrGeoset geoset) {
    uint32_t vertices;
    uint32_t indices;
    GrGeosetGetCounts(geoset, &vertices, &indices);
    return indices;
}

// Each demo's geosets at the three levels: a level with as many indices as
// the level before it is that level's geoset (replacing the list of one
// replaces the other's), else a geoset of its own with its own list; the
// build runs once per geometry.
TEST_F(ModelResTest, GeosetsAtThreeLevels) {
    uint32_t distinctLevels = 0;
    uint32_t sharedLevels = 0;
    for (const TestModel& demo : TestModelDemos()) {
        if (demo.geometry.empty() || demo.model.geometry.geosets.empty())
            continue;
        SCOPED_TRACE(demo.name);
        CModelGeometryResource* const resource = ModelCreateGeometry(u"geosets.mdl");
        CModelGeometry& geom = resource->m_geom;
        geom.m_baseTexNameCount = (uint32_t)demo.model.textures.size();
        geom.m_mtlNameCount = (uint32_t)demo.model.geometryNames.size();
        ASSERT_EQ(0u, geom.Parse(demo.geometry.data(), demo.geometry.data() + demo.geometry.size()));
        geom.m_baseTexNameCount = 0;
        geom.m_mtlNameCount = 0;
        resource->BuildGeosets();
        const HGrGeoset firstBuilt = resource->Geoset(0, 0);
        resource->BuildGeosets();
        EXPECT_EQ(firstBuilt, resource->Geoset(0, 0));

        const auto& geosets = demo.model.geometry.geosets;
        ASSERT_EQ(geosets.size(), geom.m_geoCount);
        for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
            const auto& description = geosets[index];
            const std::vector<uint16_t>* lists[3] = {&description.indices, &description.indices1,
                                                     &description.indices2};
            const std::vector<uint16_t>* drawn = lists[0];
            bool own[3] = {true, false, false};
            for (uint32_t level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
                SCOPED_TRACE(level);
                own[level] = level == 0 || !lists[level]->empty();
                if (own[level])
                    drawn = lists[level];
                uint32_t vertices;
                uint32_t indices;
                GrGeosetGetCounts(resource->Geoset(level, index), &vertices, &indices);
                EXPECT_EQ(drawn->size(), indices);
                EXPECT_EQ(description.positions.size(), vertices);
            }
            // A longer list given to a level shows in the level before it
            // exactly when the two share one geoset. Coarsest first, so that
            // each level is read before a finer one changes it.
            for (uint32_t level = MODEL_GEOSET_LEVELS - 1; level > 0; --level) {
                SCOPED_TRACE(level);
                const HGrGeoset previous = resource->Geoset(level - 1, index);
                const uint32_t before = IndexCount(previous);
                const std::vector<uint16_t> longer(before + 3, 0);
                GrGeosetSetIndices(resource->Geoset(level, index), (uint32_t)longer.size(), longer.data(), 1,
                                   0);
                EXPECT_EQ(own[level] ? before : before + 3, IndexCount(previous));
                distinctLevels += own[level];
                sharedLevels += !own[level];
            }
        }
        IModelResourceDestroy(resource);
    }
    // The demos include a model with coarser levels of its own.
    EXPECT_NE(0u, distinctLevels);
    EXPECT_NE(0u, sharedLevels);
}

TEST(ModelTexSlotColumns, ColumnsFollowEachOther) {
    uint32_t table[3 * MDL_STAGE_COLUMNS] = {};
    uint32_t* columns[MDL_STAGE_COLUMNS];
    ModelTexSlotColumns(table, 3, columns);
    for (uint32_t column = 0; column < MDL_STAGE_COLUMNS; ++column)
        EXPECT_EQ(table + 3 * column, columns[column]);
}

} // namespace
