// Model draw batching over the recording driver: the order of the sort
// groups and of the items in each, the records of a batch, order words,
// lights splitting batches.

#include <gtest/gtest.h>

#include "engine/gr/grbatchint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/tests/grtestmodel.h"
#include "tests/support/grtestdriver.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using grtest::GetDriver;
using grtest::Record;

constexpr uint32_t LIT = 0x80000;       // material flag: lit
constexpr uint32_t HALF_COLOR = 0x2000; // draw flag: colour at half intensity

// One draw item as the tests describe it.
struct ItemDesc {
    int32_t sortOrder;
    int32_t material;
    int32_t textureSet;
    int32_t frustum;
    float depth;
};

std::string FormatDepth(float depth) {
    char text[32];
    snprintf(text, sizeof(text), "%g", depth);
    return text;
}

// A batch as text: "[m<material> t<texture set>:<depth> g<model>/<order> ...]"
// with d instead of g for an entry drawing a dynaset.
std::string TraceBatch(const Record& batch) {
    std::string trace = "[";
    for (const Record& record : batch.Nested()) {
        if (trace.size() > 1)
            trace += ' ';
        switch (record.type) {
        case DDI_CMD_BATCH_MATERIAL:
            trace += "m" + std::to_string(record.Payload<DdiCmdBatchMaterial>().materialId);
            break;
        case DDI_CMD_BATCH_TEXTURES: {
            const DdiCmdBatchTextures textures = record.Payload<DdiCmdBatchTextures>();
            trace += "t" + std::to_string(textures.textureSetId) + ":" + FormatDepth(textures.nearestDepth);
            break;
        }
        case DDI_CMD_DRAW_GEOSET:
        case DDI_CMD_DRAW_DYNASET: {
            const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
            trace += (record.type == DDI_CMD_DRAW_GEOSET ? "g" : "d") + std::to_string(entry.modelId) + "/" +
                     std::to_string(entry.order);
            break;
        }
        default:
            trace += "?" + std::to_string(record.type);
        }
    }
    return trace + "]";
}

class GrBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_id = IGrDeviceGetDefaultId();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        IGrLightResetSlots();
        GetDriver().Clear();
    }
    void TearDown() override {
        m_items.clear();
        for (HGrLight light : m_lights)
            HandleClose((HHandle)light);
        for (HGrLightZone zone : m_zones)
            HandleClose((HHandle)zone);
        for (HGrDynaset dynaset : m_dynasets)
            HandleClose((HHandle)dynaset);
        HandleCloseSafe((HHandle)m_device);
    }

    // An item drawing a geoset; model ids number the items from 1.
    GrSubmodel* Item(const ItemDesc& desc) {
        GrSubmodel& item = m_items.emplace_back();
        item.modelId = (int32_t)m_items.size();
        item.index = 0;
        item.dynasetId = -1;
        item.geosetId = 100 + item.modelId;
        item.sortOrder = desc.sortOrder;
        item.depth = desc.depth;
        item.materialId = desc.material;
        item.textureSetId = desc.textureSet;
        item.frustumId = desc.frustum;
        item.color = 0xFFFFFFFFu;
        item.bound = GrBound{{0, 0, 0}, 1, {1, 1, 1}};
        return &item;
    }
    std::vector<GrSubmodel*> Items(const std::vector<ItemDesc>& descs) {
        std::vector<GrSubmodel*> items;
        for (const ItemDesc& desc : descs)
            items.push_back(Item(desc));
        return items;
    }
    // An exclusive zone of count directional lights, each reaching everything.
    CIGrLightZone* Zone(uint32_t count) {
        const HGrLightZone zone = m_zones.emplace_back(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        const uint8_t rgb[3] = {255, 255, 255};
        for (uint32_t i = 0; i < count; ++i)
            m_lights.push_back(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, rgb, 1.0f));
        return IGrLightZoneGet(zone);
    }
    uint32_t Dynaset(uint32_t fvf) {
        const HGrDynaset dynaset = m_dynasets.emplace_back(GrDynasetCreate(fvf, 0));
        return static_cast<CIGrIdObject*>(HandleGet((HHandle)dynaset, HandleMakeKey("grgm")))->GetId();
    }

    // One render call and the submission after it: the batches as text.
    std::vector<std::string> Render(const std::vector<GrSubmodel*>& items, uint32_t flags = 0) {
        IGrBatchRenderItems(m_id, 0, (uint32_t)items.size(), items.data(), flags);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<std::string> traces;
        for (const Record& batch : Batches())
            traces.push_back(TraceBatch(batch));
        return traces;
    }
    std::vector<Record> Batches() const { return GetDriver().OfType(DDI_CMD_DRAW_BATCH); }
    // The draw entries of every batch, in order.
    std::vector<DdiCmdDrawEntry> Entries() const {
        std::vector<DdiCmdDrawEntry> entries;
        for (const Record& batch : Batches())
            for (const Record& record : batch.Nested())
                if (record.type == DDI_CMD_DRAW_GEOSET || record.type == DDI_CMD_DRAW_DYNASET)
                    entries.push_back(record.Payload<DdiCmdDrawEntry>());
        return entries;
    }

    HGrDevice m_device = nullptr;
    uint32_t m_id = 0;
    std::deque<GrSubmodel> m_items; // the addresses stay
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
    std::vector<HGrDynaset> m_dynasets;
};

TEST_F(GrBatchTest, AnEmptyCallQueuesNoBatchButCountsAndOpensASubFrame) {
    const uint32_t calls = GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_CURRENT);
    const uint32_t models = GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT);
    IGrBatchRenderItems(m_id, 3, 0, nullptr, 0);
    EXPECT_EQ(calls + 1, GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_CURRENT));
    EXPECT_EQ(models + 3, GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT));
    // A sub-frame is open: the device refuses what needs it closed.
    EXPECT_DEATH(GrDeviceValidate(m_device), "Assertion: !ptr->InSubFrame\\(\\)");
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_TRUE(GetDriver().records.empty());
}

TEST_F(GrBatchTest, SortGroupsAreDrawnInOrderWithOneOrderWordPerStateSortedGroup) {
    // Two items of every sort order, handed over from the last order down.
    std::vector<GrSubmodel*> items;
    for (int32_t order = GR_SORTS - 1; order >= 1; --order) {
        items.push_back(Item({order, order, order, 0, 0.5f}));
        items.push_back(Item({order, order, order, 1, 0.5f}));
    }
    const std::vector<std::string> batches = Render(items);
    ASSERT_EQ(1u, batches.size());
    // Sort orders 1-3 and 12-14 sort by state: one word per order. 4-11, 15
    // and 16 are drawn back to front: one word per item.
    const std::vector<uint32_t> expectedWords = {1,  1,  2,  2,  3,  3,  4,  5,  6,  7,  8,
                                                 9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                 20, 20, 21, 21, 22, 22, 23, 24, 25, 26};
    std::vector<uint32_t> sortOrders, words;
    for (const DdiCmdDrawEntry& entry : Entries()) {
        sortOrders.push_back(m_items[entry.modelId - 1].sortOrder);
        words.push_back(entry.order);
    }
    std::vector<uint32_t> expectedOrders;
    for (uint32_t order = 1; order < GR_SORTS; ++order)
        expectedOrders.insert(expectedOrders.end(), {order, order});
    EXPECT_EQ(expectedOrders, sortOrders);
    EXPECT_EQ(expectedWords, words);

    static const uint32_t s_types[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};
    for (uint32_t order = 0; order < GR_SORTS; ++order)
        EXPECT_EQ(s_types[order], IGrBatchGetSortType(order)) << order;
}

TEST_F(GrBatchTest, EachSortTypeOrdersByItsKeys) {
    struct Case {
        const char* name;
        std::vector<ItemDesc> items; // {sort order, material, texture set, frustum, depth}
        const char* batch;
    };
    const Case cases[] = {
        // Materials by their nearest item (equal nearest depths in the order
        // first given: never by id, which a process recycles), each drawn
        // whole; texture sets likewise within a material; then frustums.
        {"state nearest",
         {{1, 5, 7, 2, 0.875f},
          {1, 4, 9, 0, 0.5f},
          {1, 5, 8, 0, 0.25f},
          {1, 3, 6, 0, 0.5f},
          {1, 5, 7, 1, 0.125f},
          {1, 3, 6, 1, 0.75f}},
         "[m5 t7:0.125 g5/1 g1/1 t8:0.25 g3/1 m4 t9:0.5 g2/1 m3 t6:0.5 g4/1 g6/1]"},
        // Farthest first; equal depths in the order given, as a painter
        // draws.
        {"back to front",
         {{4, 1, 1, 0, 0.25f},
          {4, 2, 1, 0, 0.5f},
          {4, 1, 2, 1, 0.5f},
          {4, 1, 2, 0, 0.5f},
          {4, 1, 1, 0, 0.75f}},
         "[m1 t1:0.25 g5/1 m2 g2/2 m1 t2:0.5 g3/3 g4/4 t1:0.25 g1/5]"},
        // Material, then texture set, each in the order first given (texture
        // set 1 came first, with material 2), then frustum; depth plays no
        // part.
        {"state",
         {{12, 2, 1, 0, 0.125f}, {12, 1, 2, 0, 0.25f}, {12, 1, 1, 3, 0.5f}, {12, 1, 1, 2, 0.75f}},
         "[m2 t1:0.125 g1/1 m1 g4/1 g3/1 t2:0.25 g2/1]"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_items.clear();
        GetDriver().Clear();
        EXPECT_EQ(std::vector<std::string>{test.batch}, Render(Items(test.items)));
    }
}

TEST_F(GrBatchTest, EveryGroupSizeSortsCompletely) {
    // Few distinct keys, so that equal items meet the pivot in every way.
    std::mt19937 random(5);
    for (const int32_t order : {1, 4, 12}) {
        for (uint32_t count : {2u, 3u, 7u, 64u, 65u, 1000u}) {
            SCOPED_TRACE(std::to_string(order) + " x " + std::to_string(count));
            m_items.clear();
            GetDriver().Clear();
            std::vector<GrSubmodel*> items;
            for (uint32_t i = 0; i < count; ++i)
                items.push_back(Item({order, (int32_t)(random() % 4), (int32_t)(random() % 3),
                                      (int32_t)(random() % 3), (float)(random() % 5) / 4}));
            Render(items);
            std::vector<DdiCmdDrawEntry> entries = Entries();
            ASSERT_EQ(count, entries.size());
            std::vector<const GrSubmodel*> drawn;
            for (const DdiCmdDrawEntry& entry : entries)
                drawn.push_back(&m_items[entry.modelId - 1]);
            // Every item once.
            std::vector<const GrSubmodel*> sorted = drawn;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
            // Where each item, material and texture set was first given.
            std::map<const GrSubmodel*, size_t> given;
            std::map<int32_t, size_t> materialFirst, setFirst;
            for (size_t i = 0; i < items.size(); ++i) {
                given.emplace(items[i], i);
                materialFirst.emplace(items[i]->materialId, i);
                setFirst.emplace(items[i]->textureSetId, i);
            }
            // Neighbours in order by the type's keys; what ties keeps the order given.
            for (size_t i = 1; i < drawn.size(); ++i) {
                const GrSubmodel& a = *drawn[i - 1];
                const GrSubmodel& b = *drawn[i];
                if (order == 4) {
                    ASSERT_GE(a.depth, b.depth) << i;
                    if (a.depth == b.depth) {
                        ASSERT_LT(given[&a], given[&b]) << i;
                    }
                } else if (order == 12) {
                    ASSERT_LE(std::make_tuple(materialFirst[a.materialId], setFirst[a.textureSetId],
                                              a.frustumId, given[&a]),
                              std::make_tuple(materialFirst[b.materialId], setFirst[b.textureSetId],
                                              b.frustumId, given[&b]))
                        << i;
                } else if (a.materialId == b.materialId && a.textureSetId == b.textureSetId) {
                    ASSERT_LE(std::make_tuple(a.frustumId, given[&a]),
                              std::make_tuple(b.frustumId, given[&b]))
                        << i;
                }
            }
            if (order == 1) {
                // A material or a texture set within it never comes back.
                std::vector<int32_t> materials, sets;
                for (size_t i = 0; i < drawn.size(); ++i) {
                    if (!i || drawn[i]->materialId != drawn[i - 1]->materialId) {
                        materials.push_back(drawn[i]->materialId);
                        sets.clear();
                    }
                    if (!i || drawn[i]->textureSetId != drawn[i - 1]->textureSetId ||
                        drawn[i]->materialId != drawn[i - 1]->materialId) {
                        EXPECT_EQ(sets.end(), std::find(sets.begin(), sets.end(), drawn[i]->textureSetId));
                        sets.push_back(drawn[i]->textureSetId);
                    }
                }
                std::vector<int32_t> unique = materials;
                std::sort(unique.begin(), unique.end());
                EXPECT_EQ(unique.end(), std::adjacent_find(unique.begin(), unique.end()));
            }
        }
    }
}

TEST_F(GrBatchTest, KeptDepthsOrderByTheLastCallThatComputedThem) {
    Render(Items({{1, 3, 3, 0, 0.125f}, {1, 4, 4, 0, 0.875f}}));
    GetDriver().Clear();
    // Material 4 is nearer now, but the kept depths still put 3 first and
    // the texture records carry the kept depths.
    const std::vector<GrSubmodel*> swapped = Items({{1, 3, 3, 0, 0.875f}, {1, 4, 4, 0, 0.125f}});
    EXPECT_EQ(std::vector<std::string>{"[m3 t3:0.125 g3/1 m4 t4:0.875 g4/1]"},
              Render(swapped, GR_RENDER_KEEP_DEPTHS));
    GetDriver().Clear();
    EXPECT_EQ(std::vector<std::string>{"[m4 t4:0.125 g4/1 m3 t3:0.875 g3/1]"}, Render(swapped));
}

TEST_F(GrBatchTest, EntriesCarryTheItemWithItsColourHalvedOnRequest) {
    const uint32_t dynasetId = Dynaset(GR_FVF_POSITION);
    GrSubmodel* const geoset = Item({12, 1, 1, 7, 0});
    geoset->index = 3;
    geoset->color = 0xFF804021u;
    geoset->drawFlags = HALF_COLOR | 0x4;
    geoset->materialFlags = 0x1234;
    geoset->constants.Add(GrSubmodelConstant{9, {1, 2, 3, 4}});
    geoset->constants.Add(GrSubmodelConstant{11, {5, 6, 7, 8}});
    GrSubmodel* const dynaset = Item({12, 1, 1, 8, 0});
    dynaset->dynasetId = (int32_t)dynasetId;
    dynaset->geosetId = -1;
    dynaset->color = 0xFF804021u;
    dynaset->drawFlags = 0x4;
    EXPECT_EQ(std::vector<std::string>{"[m1 t1:0 g1/1 d2/1]"}, Render({geoset, dynaset}));

    const std::vector<DdiCmdDrawEntry> entries = Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(3u, entries[0].index);
    EXPECT_EQ(101u, entries[0].setId);
    EXPECT_EQ(7u, entries[0].frustumId);
    EXPECT_EQ(HALF_COLOR | 0x4, entries[0].drawFlags);
    EXPECT_EQ(0x7F402010u, entries[0].color);
    EXPECT_EQ(geoset->constants.Data(), entries[0].constants);
    EXPECT_EQ(2u, entries[0].constantCount);
    EXPECT_EQ(0u, entries[0].lightMask);
    EXPECT_EQ(dynasetId, entries[1].setId);
    EXPECT_EQ(0xFF804021u, entries[1].color);
    EXPECT_EQ(nullptr, entries[1].constants);
    EXPECT_EQ(0u, entries[1].constantCount);
    const std::vector<Record> nested = Batches()[0].Nested();
    EXPECT_EQ(0x1234u, nested[0].Payload<DdiCmdBatchMaterial>().materialFlags);
    EXPECT_EQ(16u + 16 + 16 + 2 * DdiRecordBytes<DdiCmdDrawEntry>(),
              Batches()[0].Payload<DdiCmdDrawBatch>().batchBytes);
    EXPECT_EQ(GrLightGetAmbient(), Batches()[0].Payload<DdiCmdDrawBatch>().ambient);
}

TEST_F(GrBatchTest, LightsThatNoLongerFitStartTheNextBatch) {
    CIGrLightZone* const first = Zone(20);
    CIGrLightZone* const second = Zone(20);
    const std::vector<GrSubmodel*> items = Items({{1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 2, 0}});
    items[0]->lightZone = first;
    items[1]->lightZone = second;
    items[2]->lightZone = first; // unlit: its material does not ask for lights
    items[0]->materialFlags = items[1]->materialFlags = LIT;
    items[2]->materialFlags = 0;
    // The second item's 20 lights do not fit beside the first's: it starts
    // a batch of its own, which takes the state records again.
    EXPECT_EQ((std::vector<std::string>{"[m1 t1:0 g1/1]", "[m1 t1:0 g2/1 g3/1]"}), Render(items));
    const std::vector<DdiCmdDrawEntry> entries = Entries();
    EXPECT_EQ(20, std::popcount(entries[0].lightMask));
    EXPECT_EQ(20, std::popcount(entries[1].lightMask));
    EXPECT_EQ(0u, entries[2].lightMask);
    // Each batch's lights reach the driver before it: 20 + the 12 that
    // fitted, then the 8 more taken over from the first batch's lights.
    std::vector<uint32_t> expected(32, DDI_CMD_SET_LIGHT);
    expected.push_back(DDI_CMD_DRAW_BATCH);
    expected.insert(expected.end(), 8, DDI_CMD_SET_LIGHT);
    expected.push_back(DDI_CMD_DRAW_BATCH);
    EXPECT_EQ(expected, GetDriver().Types());
}

TEST_F(GrBatchTest, TheFirstItemOfABatchStaysWhateverItsLights) {
    CIGrLightZone* const crowded = Zone(33);
    CIGrLightZone* const small = Zone(1);
    const std::vector<GrSubmodel*> items = Items({{2, 1, 1, 0, 0}, {3, 2, 2, 0, 0}, {3, 2, 2, 1, 0}});
    items[0]->lightZone = crowded;
    items[1]->lightZone = items[2]->lightZone = small;
    for (GrSubmodel* item : items)
        item->materialFlags = LIT;
    // The first item gets what fits; nothing is left beside it.
    EXPECT_EQ((std::vector<std::string>{"[m1 t1:0 g1/1]", "[m2 t2:0 g2/1 g3/1]"}), Render(items));
    const std::vector<DdiCmdDrawEntry> entries = Entries();
    EXPECT_EQ(32, std::popcount(entries[0].lightMask));
    EXPECT_EQ(1, std::popcount(entries[1].lightMask));
    EXPECT_EQ(entries[1].lightMask, entries[2].lightMask);
}

TEST_F(GrBatchTest, OnlyItemsWithNormalsAreLit) {
    CIGrLightZone* const zone = Zone(2);
    const uint32_t withNormals = Dynaset(GR_FVF_POSITION | GR_FVF_NORMAL);
    const uint32_t withoutNormals = Dynaset(GR_FVF_POSITION | GR_FVF_DIFFUSE);
    const std::vector<GrSubmodel*> items = Items({{12, 1, 1, 0, 0}, {12, 1, 1, 1, 0}, {12, 1, 1, 2, 0}});
    items[0]->dynasetId = (int32_t)withoutNormals;
    items[1]->dynasetId = (int32_t)withNormals;
    for (GrSubmodel* item : items) {
        item->lightZone = zone;
        item->materialFlags = LIT;
        item->lightMask = 0xDEAD; // stale from an earlier call
    }
    items[0]->lightZone = Zone(40); // would not fit: never asked for
    EXPECT_EQ(std::vector<std::string>{"[m1 t1:0 d1/1 d2/1 g3/1]"}, Render(items));
    const std::vector<DdiCmdDrawEntry> entries = Entries();
    EXPECT_EQ(0u, entries[0].lightMask);
    EXPECT_EQ(2, std::popcount(entries[1].lightMask));
    EXPECT_EQ(entries[1].lightMask, entries[2].lightMask);
    EXPECT_EQ(2u, GetDriver().OfType(DDI_CMD_SET_LIGHT).size());
}

TEST_F(GrBatchTest, SortOrderZeroIsNeverGathered) {
    GrSubmodel* const item = Item({GR_SORT_DEFAULT, 1, 1, 0, 0});
    EXPECT_DEATH(IGrBatchRenderItems(m_id, 1, 1, &item, 0),
                 "Assertion: !array\\[GR_SORT_DEFAULT\\].Count\\(\\)");
}

// ---------------------------------------------------------------------------
// Through models

class GrRenderModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_id = IGrDeviceGetDefaultId();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_scene = std::make_unique<grtest::CTestModelScene>();
        GetDriver().Clear();
    }
    void TearDown() override {
        // A test that failed half way may leave its models queued.
        IGrModelReleaseRenderQueue(m_id);
        m_scene.reset();
        HandleCloseSafe((HHandle)m_device);
    }

    static uint32_t IdOf(HGrModel model) { return IGrModelFromHandle(model)->GetId(); }
    // The models of every draw entry since the last clear, in order.
    std::vector<HGrModel> Drawn(const std::vector<HGrModel>& models) const {
        std::vector<HGrModel> drawn;
        for (const Record& batch : GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const Record& record : batch.Nested()) {
                if (record.type != DDI_CMD_DRAW_GEOSET)
                    continue;
                const uint32_t id = record.Payload<DdiCmdDrawEntry>().modelId;
                for (HGrModel model : models)
                    if (IdOf(model) == id)
                        drawn.push_back(model);
            }
        }
        return drawn;
    }
    std::vector<HGrModel> Render(const std::vector<HGrModel>& models, uint32_t flags = 0) {
        GetDriver().Clear();
        GrDeviceRenderModels(m_device, (uint32_t)models.size(), models.data(), flags);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return Drawn(models);
    }

    HGrDevice m_device = nullptr;
    uint32_t m_id = 0;
    std::unique_ptr<grtest::CTestModelScene> m_scene;
};

TEST_F(GrRenderModelsTest, ModelsAreDrawnBySortOrderAndDepth) {
    grtest::CTestModelScene& scene = *m_scene;
    const HGrMaterial translucent = scene.Material(4);
    const HGrModel nearGlass = scene.Placed(translucent, 0, 0, 10);
    const HGrModel farGlass = scene.Placed(translucent, 1, 0, 30);
    const HGrModel wall = scene.Placed(scene.Material(2), 0, 1, 50);
    const HGrModel floor = scene.Placed(scene.Material(2), 0, -1, 20);
    // Opaque first, the nearest texture set first; the translucent ones
    // after them, farthest first.
    EXPECT_EQ((std::vector<HGrModel>{floor, wall, farGlass, nearGlass}),
              Render({nearGlass, farGlass, wall, floor}));
    const std::vector<Record> batches = GetDriver().OfType(DDI_CMD_DRAW_BATCH);
    ASSERT_EQ(1u, batches.size());
    // A state record only where the state changes: the opaque materials
    // share their shader and differ by texture set.
    std::vector<uint32_t> types;
    for (const Record& record : batches[0].Nested())
        types.push_back(record.type);
    const uint32_t M = DDI_CMD_BATCH_MATERIAL, T = DDI_CMD_BATCH_TEXTURES, G = DDI_CMD_DRAW_GEOSET;
    EXPECT_EQ((std::vector<uint32_t>{M, T, G, T, G, M, T, G, G}), types);
    // The textures were marked used for the submission that draws them.
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_REFERENCE_TEXTURES, DDI_CMD_DRAW_BATCH}), GetDriver().Types());
}

TEST_F(GrRenderModelsTest, SortOrderSixteenHasACallOfItsOwn) {
    grtest::CTestModelScene& scene = *m_scene;
    const HGrModel late = scene.Placed(scene.Material(16), 0, 0, 10);
    const HGrModel early = scene.Placed(scene.Material(15), 0, 0, 20);
    EXPECT_EQ(std::vector<HGrModel>{early}, Render({late, early}));
    EXPECT_EQ(std::vector<HGrModel>{late}, Render({late, early}, GR_RENDER_SORT_ORDER_16));
}

TEST_F(GrRenderModelsTest, ModelsWithNothingDrawableQueueNoBatch) {
    grtest::CTestModelScene& scene = *m_scene;
    const HGrMaterial material = scene.Material(2);
    const HGrModel hidden = scene.Placed(material, 0, 0, 10);
    GrModelSetVisible(hidden, 0);
    const HGrModel behind = scene.Placed(material, 0, 0, -10);
    const uint32_t calls = GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_CURRENT);
    const uint32_t models = GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT);
    EXPECT_TRUE(Render({hidden, behind}).empty());
    EXPECT_TRUE(GetDriver().OfType(DDI_CMD_DRAW_BATCH).empty());
    EXPECT_EQ(calls + 1, GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_CURRENT));
    EXPECT_EQ(models + 2, GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT));
    EXPECT_TRUE(Render({}).empty());
}

TEST_F(GrRenderModelsTest, ModelsStayFrozenUntilTheDriverHasDrawnThem) {
    grtest::CTestModelScene& scene = *m_scene;
    const HGrMaterial material = scene.Material(2);
    const HGrMaterial other = scene.Material(3);
    const HGrModel model = scene.Placed(material, 0, 0, 10);
    // Every way the device hands its batches to the driver lets them go.
    const std::pair<const char*, std::function<void()>> submissions[] = {
        {"flush", [&] { EXPECT_TRUE(GrDeviceFlush(m_device)); }},
        {"end of frame", [&] { GrDeviceEndFrame(m_device); }},
        {"back buffer", [&] { GrDeviceSetRenderTarget(m_device, nullptr, true); }},
        {"capture",
         [&] {
             uint32_t pixel = 0;
             const Coord2u dims{1, 1};
             GrDeviceCaptureImage(m_device, GR_FORMAT_ARGB8888, &dims, &pixel);
         }},
    };
    for (const auto& [name, submit] : submissions) {
        SCOPED_TRACE(name);
        GetDriver().Clear();
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_EQ(1u, IGrModelGetQueuedCount(m_id));
        EXPECT_DEATH(GrModelSetMaterial(model, other), "Assertion: m_renderRefCount == 0");
        // Nothing reached the driver yet.
        EXPECT_TRUE(GetDriver().OfType(DDI_CMD_DRAW_BATCH).empty());
        submit();
        EXPECT_EQ(1u, GetDriver().OfType(DDI_CMD_DRAW_BATCH).size());
        EXPECT_EQ(0u, IGrModelGetQueuedCount(m_id));
    }
    GrModelSetMaterial(model, other);
}

TEST_F(GrRenderModelsTest, AQueuedModelTakesNoNewConstant) {
    const HGrModel model = m_scene->Placed(m_scene->Material(2), 0, 0, 10);
    const float first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
    GrModelSetSubmodelConstant(model, 0, 3, first);
    GrDeviceRenderModels(m_device, 1, &model, 0);
    // The queued entry points at the constants: a value may change, but a
    // new constant would move them away under it.
    GrModelSetSubmodelConstant(model, 0, 3, second);
    EXPECT_DEATH(GrModelSetSubmodelConstant(model, 0, 7, first), "Assertion: m_renderRefCount == 0");
    ASSERT_TRUE(GrDeviceFlush(m_device));
    const std::vector<Record> batches = GetDriver().OfType(DDI_CMD_DRAW_BATCH);
    ASSERT_EQ(1u, batches.size());
    const DdiCmdDrawEntry entry = batches[0].Nested().back().Payload<DdiCmdDrawEntry>();
    ASSERT_EQ(1u, entry.constantCount);
    EXPECT_EQ(0, memcmp(second, ((const GrSubmodelConstant*)entry.constants)->value, sizeof(second)));
    GrModelSetSubmodelConstant(model, 0, 7, first);
}

TEST_F(GrRenderModelsTest, ClosingTheDeviceLetsItsQueuedModelsGo) {
    const HGrModel model = m_scene->Placed(m_scene->Material(2), 0, 0, 10);
    GrDeviceRenderModels(m_device, 1, &model, 0);
    HandleClose((HHandle)m_device);
    EXPECT_EQ(0u, IGrModelGetQueuedCount(m_id));
    // The models' frustums go back to the frustum store, which the last
    // device frees.
    m_device = grtest::CreateDevice();
}

TEST_F(GrRenderModelsTest, BadHandlesAreFatal) {
    const HGrModel missing = nullptr;
    EXPECT_DEATH(GrDeviceRenderModels(m_device, 1, &missing, 0), "Assertion: ptr");
    EXPECT_DEATH(GrDeviceRenderModels(m_device, 1, nullptr, 0), "Assertion: !count \\|\\| models");
}

} // namespace
