// Ground markers: their outlines, when their ground is cut anew, which of
// them the render pass draws, and the misuse that is the caller's fault.

#include "engine/map/mapoverlayint.h"

#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/map/mapdata.h"

#include <gtest/gtest.h>

namespace {

const float kNoTurn[2] = {0.0f, 1.0f};

class MapOverlays : public testing::Test {
protected:
    void SetUp() override { m_map = MapDataCreateDefault(MAP_TYPE_CLIENT, {6144, 6144}, nullptr); }
    void TearDown() override {
        for (HMapOverlay overlay : m_overlays)
            HandleClose((HHandle)overlay);
        MapOverlaysCheckClosed();
        MapDataDestroy(m_map);
    }

    HMapOverlay Track(HMapOverlay overlay) {
        m_overlays.Add(overlay);
        return overlay;
    }

    void Render(float elapsed = 0.1f) {
        m_models.Clear();
        MapOverlaysRender(m_map, elapsed, &m_models);
    }

    MapData* m_map = nullptr;
    TArray<HMapOverlay> m_overlays;
    TArray<HGrModel> m_models;
};

TEST_F(MapOverlays, OutlinesAreAtLeastOneUnit) {
    const HMapOverlay narrow = Track(MapOverlayCreate({-0.25f, -2, 0.25f, 2}, 0, nullptr, nullptr));
    const MapOverlay* const rect = IMapOverlayGet(narrow);
    EXPECT_EQ(0.75f, rect->rect.x1);
    EXPECT_EQ(2.0f, rect->rect.y1);
    EXPECT_EQ(1.0f, rect->inverseSize[0]);
    EXPECT_EQ(-0.25f, rect->inverseSize[1]);
    EXPECT_FALSE(rect->flags & MAP_OVERLAY_CIRCLE);
    const MapOverlay* const circle = IMapOverlayGet(Track(MapOverlayCreateScaled(0.2f, 0, nullptr, nullptr)));
    EXPECT_EQ(1.0f, circle->radius);
    EXPECT_TRUE(circle->flags & MAP_OVERLAY_CIRCLE);
    EXPECT_EQ(0.5f, circle->inverseSize[0]);
    EXPECT_EQ(-1.0f, circle->rect.x0);
    // A rectangle set later leaves the circle form, half its diagonal the
    // radius.
    MapOverlaySetRect(narrow, {0, 0, 6, 8});
    EXPECT_EQ(5.0f, rect->radius);
}

TEST_F(MapOverlays, GroundIsCutWhenTheOverlayOrTheCameraMoves) {
    const HMapOverlay a = Track(MapOverlayCreateScaled(20, 0, nullptr, nullptr));
    const HMapOverlay b = Track(MapOverlayCreate({-5, -5, 5, 5}, 0, nullptr, nullptr));
    const MapOverlay* const first = IMapOverlayGet(a);
    const MapOverlay* const second = IMapOverlayGet(b);
    Render();
    EXPECT_EQ(1u, first->rebuilds);
    EXPECT_EQ(1u, second->rebuilds);
    Render();
    EXPECT_EQ(1u, first->rebuilds);
    // The same view again changes nothing; a new one cuts that overlay.
    MapOverlaySetView(a, {0, 0, 0, 0}, kNoTurn);
    Render();
    EXPECT_EQ(2u, first->rebuilds);
    MapOverlaySetView(a, {0, 0, 0, 0}, kNoTurn);
    Render();
    EXPECT_EQ(2u, first->rebuilds);
    // A camera move cuts every overlay shown, once.
    MapOverlaysSetDirty();
    Render();
    Render();
    EXPECT_EQ(3u, first->rebuilds);
    EXPECT_EQ(2u, second->rebuilds);
    // Hidden, or wholly transparent, an overlay is neither cut nor drawn.
    MapOverlayHide(a);
    MapOverlaySetAlpha(b, 0);
    MapOverlaysSetDirty();
    MapOverlaySetScale(a, 0.5f);
    Render();
    EXPECT_EQ(3u, first->rebuilds);
    EXPECT_EQ(2u, second->rebuilds);
    EXPECT_EQ(0u, m_models.Count());
    EXPECT_EQ(2.0f, first->inverseScale);
    // Shown again, the pending cut is made.
    MapOverlayShow(a);
    Render();
    EXPECT_EQ(4u, first->rebuilds);
}

TEST_F(MapOverlays, TimeRunsWhileOverlaysAreOpen) {
    Render(1);
    EXPECT_EQ(0.0, IMapOverlaySet().time);
    const HMapOverlay overlay = Track(MapOverlayCreateScaled(5, 0, nullptr, nullptr));
    Render(0.25f);
    Render(0.5f);
    EXPECT_EQ(0.75, IMapOverlaySet().time);
    HandleClose((HHandle)overlay);
    m_overlays.Clear();
    Render(0.5f);
    EXPECT_EQ(0.0, IMapOverlaySet().time);
}

TEST_F(MapOverlays, PulsingLayersMustAgree) {
    const uint32_t flags[2] = {MAP_OVERLAY_LAYER_PULSE_ALPHA,
                               MAP_OVERLAY_LAYER_PULSE_ALPHA | MAP_OVERLAY_LAYER_ROTATE};
    const HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0);
    const HGrTexture textures[2] = {texture, texture};
    const HMapOverlay overlay = Track(MapOverlayCreateScaled(5, 2, textures, flags));
    const MapOverlay* const object = IMapOverlayGet(overlay);
    EXPECT_EQ(0.7853982f, object->layers[1].params[6]);
    const MapOverlayParam both[2] = {{0, 0, 0.25f}, {1, 0, 0.25f}};
    MapOverlaySetLayerParams(overlay, 2, both);
    EXPECT_EQ(0.25f, object->layers[1].params[0]);
    const MapOverlayParam one = {1, 0, 0.5f};
    EXPECT_DEATH(MapOverlaySetLayerParams(overlay, 1, &one), "validated");
    const MapOverlayParam deep = {0, 3, 1.5f};
    const uint32_t scaled = MAP_OVERLAY_LAYER_PULSE_SCALE;
    const HMapOverlay pulse = Track(MapOverlayCreateScaled(5, 1, textures, &scaled));
    EXPECT_DEATH(MapOverlaySetLayerParams(pulse, 1, &deep), "validated");
    // Each layer holds its own reference.
    HandleClose((HHandle)texture);
    const HGrTexture layer = MapOverlayGetLayer(overlay, 1);
    EXPECT_NE(nullptr, layer);
    HandleClose((HHandle)layer);
}

TEST_F(MapOverlays, MisuseIsFatal) {
    const HMapOverlay overlay = Track(MapOverlayCreateScaled(5, 0, nullptr, nullptr));
    EXPECT_DEATH(MapOverlayCreate({1, 0, 1, 5}, 0, nullptr, nullptr), "!MathRectIsEmpty");
    EXPECT_DEATH(MapOverlaySetScale(overlay, 1.5f), "scale <= 1.0f");
    const MapOverlayParam beyond = {1, 0, 0.5f};
    EXPECT_DEATH(MapOverlaySetLayerParams(overlay, 1, &beyond), "ptr->layerIndex < m_layerArray.Count");
    EXPECT_DEATH(MapOverlayGetLayer(overlay, 0), "index < m_count");
    EXPECT_DEATH(MapOverlaysCheckClosed(), "!m_list.Head");
}

} // namespace
