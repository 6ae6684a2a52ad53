// Content layers and the render cache: layers are built only when invalid,
// the command list only when something changed; opacity, fades, and the
// order in which layers of frames of one depth are drawn.
#include "engine/frame/frmodelint.h"
#include "engine/frame/tests/frtestutil.h"

#include "tests/support/testlog.h"

#include <map>

using namespace frametest;

namespace {

// What each frame adds when its layers are rebuilt: a rectangle per layer
// listed, whose model is recorded.
struct Content {
    std::map<FrameId, std::vector<uint32_t>> layers;
    std::map<FrameId, std::map<uint32_t, HGrModel>> models;
    std::map<FrameId, int> builds;
    std::map<FrameId, std::function<void(FrameId)>> extra;
};

Content& GetContent() {
    static Content s_content;
    return s_content;
}

class FrameContentTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        GetContent() = Content();
        m_device = CreateTestDevice();
        GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
            if (hdr.msgId != FRAME_MSG_BUILD_CONTENT)
                return false;
            const auto& block = *static_cast<const FrameMsgBuildContent*>(msg);
            Content& content = GetContent();
            ++content.builds[hdr.frameId];
            for (const uint32_t layer : content.layers[hdr.frameId]) {
                if (block.invalidLayers & 1u << layer)
                    FrameContentAddRect(hdr.frameId, block.client, 0xFF000000 | layer, 0, layer,
                                        &content.models[hdr.frameId][layer]);
            }
            if (content.extra.count(hdr.frameId))
                content.extra[hdr.frameId](hdr.frameId);
            return false;
        };
    }
    void TearDown() override {
        FrameTest::TearDown();
        HandleClose((HHandle)m_device);
    }

    FrameId Make(const std::string& name, FrameId parent, FrameRect rect, std::vector<uint32_t> layers,
                 uint32_t styles = 0) {
        const FrameId id = Create(name, parent, SoloProc, 0, styles);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        GetContent().layers[id] = std::move(layers);
        return id;
    }

    // One drawn step as the frame system runs it.
    void Step(float seconds = 0.02f) {
        FrameLayoutPass();
        IFrameContentTick(seconds);
        IFrameCacheRender(seconds);
        GrDeviceEndFrame(nullptr);
    }

    HGrModel ModelOf(FrameId id, uint32_t layer) { return GetContent().models[id][layer]; }

    // The render commands' model batches, in drawing order.
    std::vector<std::vector<HGrModel>> Batches() {
        std::vector<std::vector<HGrModel>> batches;
        const TArray<HGrModel>& models = IFrameCacheGetCommandModels();
        for (const FrameCacheCommand& c : IFrameCacheGetCommands()) {
            if (c.kind == 0)
                batches.emplace_back(models.Data() + c.a, models.Data() + c.a + c.b);
        }
        return batches;
    }

    HGrDevice m_device = nullptr;
};

TEST_F(FrameContentTest, UnchangedContentIsNeitherRebuiltNorRecompiled) {
    const FrameId a = Make("a", m_root, {10, 10, 110, 60}, {0, 5});
    const FrameId b = Make("b", m_root, {200, 10, 300, 60}, {2});
    Step();
    EXPECT_EQ(1, GetContent().builds[a]);
    EXPECT_EQ(1, GetContent().builds[b]);
    const uint32_t rebuilds = IFrameContentGetRebuildCount();
    const uint32_t commandBuilds = IFrameCacheGetCommandBuildCount();
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(rebuilds, IFrameContentGetRebuildCount());
    EXPECT_EQ(commandBuilds, IFrameCacheGetCommandBuildCount());

    // One layer of one frame: that frame alone rebuilds, that layer alone.
    const HGrModel kept = ModelOf(a, 0);
    FrameInvalidateContentFlags(a, 1u << 5);
    Step();
    EXPECT_EQ(2, GetContent().builds[a]);
    EXPECT_EQ(1, GetContent().builds[b]);
    EXPECT_EQ(kept, IFrameContentGetLayer(IFrameGet(a), 0)->Last());
    EXPECT_EQ(commandBuilds + 1, IFrameCacheGetCommandBuildCount());

    // A move re-places the models without a rebuild; a new size rebuilds.
    FrameMove(b, {210, 10});
    Step();
    EXPECT_EQ(1, GetContent().builds[b]);
    FrameSetSize(b, {120, 50});
    Step();
    EXPECT_EQ(2, GetContent().builds[b]);
}

TEST_F(FrameContentTest, LayersOfOneDepthAreDrawnRankByRank) {
    // a and b share depth 1 and the screen as their viewport: their first
    // non-empty layers are drawn together, then a's second. c, one deeper,
    // comes after: a viewport frame, its client layers in its own viewport
    // after its draw message, layer 9 in its parent's clip again.
    const FrameId a = Make("a", m_root, {10, 10, 110, 60}, {1, 2});
    const FrameId b = Make("b", m_root, {200, 10, 300, 60}, {0});
    const FrameId c = Make("c", a, {5, 5, 50, 40}, {0, 9}, FRAME_STYLE_MOUSE_NORMALIZED);
    Step();
    const std::vector<std::vector<HGrModel>> expected = {
        {ModelOf(a, 1), ModelOf(b, 0)},
        {ModelOf(a, 2)},
        {ModelOf(c, 0)},
        {ModelOf(c, 9)},
    };
    EXPECT_EQ(expected, Batches());
    std::vector<uint32_t> kinds;
    for (const FrameCacheCommand& cmd : IFrameCacheGetCommands())
        kinds.push_back(cmd.kind);
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 0, 0, 2, 1, 3, 0}), kinds);
}

TEST_F(FrameContentTest, OpacityMultipliesDownTheTreeAndZeroHidesTheFrame) {
    const FrameId a = Make("a", m_root, {10, 10, 110, 60}, {0});
    const FrameId c = Make("c", a, {5, 5, 50, 40}, {0});
    const FrameId p = Make("p", a, {5, 5, 50, 40}, {0}, FRAME_STYLE_POPUP);
    Step();
    FrameSetOpacity(a, 0.5f);
    FrameSetOpacity(c, 0.5f);
    EXPECT_FLOAT_EQ(0.25f, FrameGetOpacity(c));
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(p)); // a popup does not inherit
    EXPECT_DEATH(FrameSetOpacity(a, 1.5f), "Assertion: opacity <= 1.0f");

    FrameSetOpacity(a, 0);
    EXPECT_TRUE(IFrameGet(a)->state.Test(FRAME_STATE_TRANSPARENT));
    Step();
    for (FrameRecord* const frame : IFrameCacheGetDrawList())
        EXPECT_TRUE(frame->msg.m_id != a && frame->msg.m_id != c);
    FrameSetOpacity(a, 1);
    EXPECT_FALSE(IFrameGet(a)->state.Test(FRAME_STATE_TRANSPARENT));
    Step();
    EXPECT_EQ(2, GetContent().builds[c]); // shown again, rebuilt
}

TEST_F(FrameContentTest, FadesRunOnTheContentTick) {
    const FrameId a = Make("a", m_root, {10, 10, 110, 60}, {0});
    Step();
    FrameSetOpacityFade(a, 0, 1, 1.0f, FRAME_FADE_FROM_SOURCE);
    Step(0.25f);
    EXPECT_FLOAT_EQ(0.25f, FrameGetOpacity(a));
    // Setting the opacity mid-fade continues the fade from there.
    FrameSetOpacity(a, 0.75f);
    Step(0.125f);
    EXPECT_FLOAT_EQ(0.875f, FrameGetOpacity(a));
    Step(1.0f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(a));

    // A fade of no time ends at the next tick; with FRAME_FADE_DESTROY the
    // frame goes at the tick after.
    FrameSetOpacityFade(a, 1, 0, 0, FRAME_FADE_DESTROY);
    Step();
    EXPECT_FLOAT_EQ(0.0f, FrameGetOpacity(a));
    EXPECT_TRUE(FrameExists(a));
    Step();
    EXPECT_FALSE(FrameExists(a));
}

TEST_F(FrameContentTest, ModelsJoinOnlyTheLayersBeingRebuilt) {
    const FrameId a = Make("a", m_root, {10, 10, 110, 60}, {0});
    Step();
    EXPECT_DEATH(FrameContentAddRect(a, {0, 0, 1, 1}, 0xFFFFFFFF, 0, 3, nullptr),
                 "Assertion: s_layerInvalid & 1 << layer");

    // A frame that invalidates what it builds waits for the next tick.
    GetContent().extra[a] = [](FrameId id) { FrameInvalidateContentFlags(id, 1u << 4); };
    CTestLogCapture log;
    FrameInvalidateContent(a);
    Step();
    EXPECT_EQ(1u, log.CountLines("Frame: Cyclical model invalidation detected (layers:16)"));
    GetContent().extra.clear();
    Step();
    EXPECT_EQ(3, GetContent().builds[a]);
    Step();
    EXPECT_EQ(3, GetContent().builds[a]);
}

} // namespace
