/*
 * Checks the frame image list, which packs images of one size into texture pages and hands each
 * out by an index. The tests judge the packing from outside: the object behind an image's material
 * handle tells its page, and the texture coordinates tell its place on it. From there they go on
 * to the reuse of freed indices, the renewal of a page's material after a blit, the drawing of an
 * image from a frame's content message, and the assertions that stop bad calls. Lists close
 * themselves at the end of a scope, while materials and textures are closed by hand.
 */
#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/gr/grtexture.h"
#include "engine/frame/tests/frtestutil.h"

namespace {

constexpr uint32_t TEX_OP = 7;
// The graphics layer's material handles: two pages share a material object
// only when they are one page.
constexpr uint32_t MATERIAL_KEY = HandleMakeKey("grmt");

// Closes the list at the end of the scope, also when an ASSERT leaves the test early. A copy would
// close the same handle a second time, so tests pass on the handle member instead.
struct ImageList {
    explicit ImageList(HFrameImageList list) : handle(list) {}
    ~ImageList() { HandleClose((HHandle)handle); }
    HFrameImageList handle;
};

struct Placement {
    Coord2f texDims;
    Coord2f texPos;
    const CRefObject* material; // the page's material object
};

// The handle is closed before the return, so the material pointer serves only to compare identity
// and must not be followed.
Placement PlaceOf(HFrameImageList list, uint32_t index) {
    Placement placement = {};
    HGrMaterial const material = FrameImageListGetImage(list, index, &placement.texDims, &placement.texPos);
    EXPECT_NE(material, nullptr);
    placement.material = HandleGet((HHandle)material, MATERIAL_KEY);
    HandleClose((HHandle)material);
    return placement;
}

TEST(FrameImageList, PagesHoldAsManyImagesAsFitAndCoordinatesStayHalfATexelInside) {
    // 20 x 20 images: a 32 x 32 page each.
    {
        ImageList list(FrameImageListCreate(GR_FORMAT_ARGB8888, TEX_OP, 0, Coord2u{20, 20}));
        EXPECT_EQ(FrameImageListAllocImage(list.handle), 0u);
        EXPECT_EQ(FrameImageListAllocImage(list.handle), 1u);
        const Placement first = PlaceOf(list.handle, 0);
        const Placement second = PlaceOf(list.handle, 1);
        // Coordinates run from the centre of the first texel to the centre of the last: 20 texels
        // span 19, and the start lies at 0.5.
        EXPECT_FLOAT_EQ(first.texDims.x, 19.0f / 32);
        EXPECT_FLOAT_EQ(first.texDims.y, 19.0f / 32);
        EXPECT_FLOAT_EQ(first.texPos.x, 0.5f / 32);
        EXPECT_FLOAT_EQ(second.texPos.x, 0.5f / 32);
        // Both images start at the same coordinates, so only the material can show that they lie
        // on different pages.
        EXPECT_NE(first.material, second.material);
        Coord2f dims;
        FrameImageListGetImageSize(&dims, list.handle);
        EXPECT_EQ(dims.x, 20);
        EXPECT_EQ(dims.y, 20);
    }
    // 32 x 32 images on 256 x 256 pages: 64 a page, eight a row.
    {
        // 65 images are one more than a page holds, so index 64 has to open a second page.
        ImageList list(FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, TEX_OP, 0, Coord2u{32, 32},
                                                   Coord2u{256, 256}, u"missing-art.tga", 65));
        const Placement first = PlaceOf(list.handle, 0);
        // Indices count from zero along the rows: 9 is column 1, row 1, so both coordinates are 32
        // + 0.5. Index 63 is column 7, row 7, which gives 7 * 32 + 0.5 = 224.5.
        const Placement ninth = PlaceOf(list.handle, 9);
        const Placement last = PlaceOf(list.handle, 63);
        const Placement next = PlaceOf(list.handle, 64);
        EXPECT_FLOAT_EQ(first.texDims.x, 31.0f / 256);
        EXPECT_FLOAT_EQ(ninth.texPos.x, 32.5f / 256);
        EXPECT_FLOAT_EQ(ninth.texPos.y, 32.5f / 256);
        EXPECT_FLOAT_EQ(last.texPos.x, 224.5f / 256);
        EXPECT_FLOAT_EQ(last.texPos.y, 224.5f / 256);
        EXPECT_EQ(first.material, last.material);
        EXPECT_NE(first.material, next.material);
        EXPECT_FLOAT_EQ(next.texPos.x, 0.5f / 256);
        // The art's images are handed out already.
        EXPECT_EQ(FrameImageListAllocImage(list.handle), 65u);
    }
}

TEST(FrameImageList, FreedSlotsComeBackLastFreedFirst) {
    ImageList list(FrameImageListCreate(GR_FORMAT_ARGB8888, TEX_OP, 0, Coord2u{16, 16}));
    for (uint32_t i = 0; i < 6; ++i)
        FrameImageListAllocImage(list.handle);
    // Indices 0 to 5 are in use. Freeing 3 and then 1 leaves 1 on top, so the allocations return
    // 1, then 3, and only then the fresh index 6.
    FrameImageListFreeImage(list.handle, 3);
    FrameImageListFreeImage(list.handle, 1);
    EXPECT_EQ(FrameImageListAllocImage(list.handle), 1u);
    EXPECT_EQ(FrameImageListAllocImage(list.handle), 3u);
    EXPECT_EQ(FrameImageListAllocImage(list.handle), 6u);
}

TEST(FrameImageList, ASecondLayerMakesThePageMaterialAgain) {
    ImageList list(FrameImageListCreate(GR_FORMAT_ARGB8888, TEX_OP, 0, Coord2u{32, 32}));
    FrameImageListAddLayer(list.handle, GR_FORMAT_ARGB8888, TEX_OP, 0);
    const uint32_t index = FrameImageListAllocImage(list.handle);
    // Held, so that a new material cannot take the old one's address.
    Coord2f texDims;
    Coord2f texPos;
    HGrMaterial const held = FrameImageListGetImage(list.handle, index, &texDims, &texPos);
    const Placement before = PlaceOf(list.handle, index);
    // Asking twice without a change gives the same object, so a difference after the blit comes
    // from the blit.
    EXPECT_EQ(PlaceOf(list.handle, index).material, before.material);

    uint32_t bits[32 * 32] = {};
    // GrTextureCreate takes the address of the data pointer, hence the separate variable.
    void* data = bits;
    HGrTexture const source = GrTextureCreate(&data, GR_FORMAT_ARGB8888, Coord2u{32, 32}, 1, 0);
    ASSERT_NE(source, nullptr);
    FrameImageListBlitImage(list.handle, index, source, Coord2u{0, 0}, 0, 0x2);
    EXPECT_NE(PlaceOf(list.handle, index).material, before.material);
    HandleClose((HHandle)held);

    HGrTexture const extracted = FrameImageListExtractImage(list.handle, index, &texDims, &texPos);
    EXPECT_NE(extracted, nullptr);
    EXPECT_FLOAT_EQ(texDims.x, 31.0f / 32);
    EXPECT_FLOAT_EQ(texPos.y, 0.5f / 32);
    HandleClose((HHandle)extracted);
    HandleClose((HHandle)source);
}

class FrameImageContentTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_device = frametest::CreateTestDevice();
    }
    // The hook goes first, so that no message sent while the base tears down reaches a test's
    // lambda. The device is closed last, after the base has finished.
    void TearDown() override {
        frametest::GetHook() = nullptr;
        FrameTest::TearDown();
        HandleClose((HHandle)m_device);
    }
    HGrDevice m_device = nullptr;
};

TEST_F(FrameImageContentTest, AnImageIsAddedAsAQuadOfItsPage) {
    // Static, so the hook can use them without a capture; s_model is cleared below because it
    // outlives a run of the test.
    static HFrameImageList s_list;
    static HGrModel s_model;
    ImageList list(FrameImageListCreate(GR_FORMAT_ARGB8888, TEX_OP, 0, Coord2u{16, 16}));
    s_list = list.handle;
    s_model = nullptr;
    const uint32_t index = FrameImageListAllocImage(list.handle);
    // The image is added only when bit 0 of the invalid layers is set; a rebuild of other layers
    // leaves s_model alone.
    frametest::GetHook() = [index](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId != FRAME_MSG_BUILD_CONTENT)
            return false;
        const auto& block = *static_cast<const FrameMsgBuildContent*>(msg);
        if (block.invalidLayers & 1)
            FrameContentAddImage(hdr.frameId, block.client, s_list, index, 0, &s_model);
        return true;
    };
    // s_model is null here and is filled only through the hook, so the final check proves that the
    // frame was asked for its content.
    const FrameId frame = FrameCreate(m_root, 0, 0, frametest::SoloProc, 0, nullptr);
    FrameSetRect(frame, FramePoint{10, 10}, FrameSize{16, 16});
    FrameLayoutPass();
    IFrameContentTick(0.02f);
    IFrameCacheRender(0.02f);
    GrDeviceEndFrame(nullptr);
    // The layer keeps the model.
    EXPECT_NE(s_model, nullptr);
}

TEST(FrameImageListDeathTest, SlotsAndArgumentsAreChecked) {
    ImageList list(FrameImageListCreate(GR_FORMAT_ARGB8888, TEX_OP, 0, Coord2u{16, 16}));
    ImageList other(FrameImageListCreate(GR_FORMAT_ARGB8888, TEX_OP, 0, Coord2u{8, 16}));
    FrameImageListAllocImage(list.handle);
    FrameImageListAllocImage(list.handle);
    // Index 0 is now in use, 1 is free and 2 was never handed out, which gives the two bad indices
    // used below.
    FrameImageListFreeImage(list.handle, 1);
    Coord2f dims;
    Coord2f pos;
    EXPECT_DEATH(FrameImageListGetImage(list.handle, 2, &dims, &pos), "index < m_nextIndex");
    EXPECT_DEATH(FrameImageListFreeImage(list.handle, 1), "index != \\*ptr");
    EXPECT_DEATH(FrameImageListAllocImage(nullptr), "imgList");
    // Each death statement runs in a child process whose changes are lost, so both calls must
    // stand in one statement. One added layer is accepted, as an earlier test shows; the second is
    // too many.
    EXPECT_DEATH(FrameImageListAddLayer(list.handle, 0, 0, 0);
                 FrameImageListAddLayer(list.handle, 0, 0, 0), "layer < LAYERS");
    EXPECT_DEATH(FrameImageListCopyImage(list.handle, 0, other.handle, 0, 0), "m_imgDims");
    // The height of 64 would hold an image, so the width of 16 against 32 is what trips the check.
    EXPECT_DEATH(FrameImageListCreateFromArt(0, 0, 0, Coord2u{32, 32}, Coord2u{16, 64}, u"a.tga", 1),
                 "artDims.x >= imgDims.x");
}

} // namespace
