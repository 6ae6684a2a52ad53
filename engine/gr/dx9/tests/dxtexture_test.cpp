// Driver textures over the fake binding: the format choice, the detail
// level and its budget, binding, references, releases, rectangle refreshes
// and what a reset rebuilds.

#include "engine/gr/dx9/tests/dxfake.h"

#include "engine/gr/img/imgfmt.h"

#include "base/os/oscursor.h"

#include <gtest/gtest.h>

namespace {

// Runs the driver's textures against a fake binding, a fake layer and a fake texture layer. Tests
// describe textures with Add, let the driver make them through commands or IDxTexture calls, and
// then compare the driver's records with what the fakes logged.
class DxTextures : public ::testing::Test {
protected:
    void SetUp() override {
        g_layer = &m_layer;
        g_texLayer = &m_texLayer;
        IDxBindSetForTest(&m_binding);
        m_calls = FakeCallbacks();
        FakeAddTextureCallbacks(&m_calls);
        // The 64 x 64 window also fixes the size of the back buffer, which the depth buffer test
        // relies on.
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = 64;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = 64;
    }
    void TearDown() override {
        // The driver has to let go of its contexts while the fake binding is still in place. Only
        // then does a count of zero live textures show that nothing leaked.
        IDxDdiResetForTest();
        IDxBindSetForTest(nullptr);
        EXPECT_EQ(0, m_state.liveTextures);
        // The globals point at members of this fixture, which are about to be destroyed.
        g_layer = nullptr;
        g_texLayer = nullptr;
    }
    DxContext* Create(uint32_t compatFlags = 0) {
        EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, &m_calls})));
        DxContext* const context = IDxContextGet(0);
        // The flags go in between the two commands, because the device is made by the settings
        // command and not by the create command.
        context->desc.compatFlags |= compatFlags;
        EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTINGS_ALL})));
        return context;
    }
    // A 2D texture of the layer with the candidates.
    void Add(uint32_t id, uint32_t width, uint32_t height, uint32_t levels, uint32_t flags,
             std::vector<std::pair<uint32_t, uint32_t>> formats = {{GR_FORMAT_ARGB8888, 32}}) {
        // Writes only the fields given here. Tests that need texel data or another type set those
        // on the same entry themselves.
        FakeLayerTexture& t = m_texLayer.textures[id];
        t.width = width;
        t.height = height;
        t.levels = levels;
        t.flags = flags;
        t.formats = std::move(formats);
    }
    // Returns the fake behind a driver texture. The entry must already exist, since it is used
    // without a check.
    static FakeTextureCore* Device(DxContext* context, uint32_t id) {
        IDxBaseTexture* const texture = context->textures.array[id]->m_texture;
        // The real type has to be asked first, because a static_cast to the wrong class would be
        // undefined behaviour. Each cast goes through the interface to the fake class, which then
        // converts to the shared core.
        if (texture->GetType() == DXRTYPE_CUBETEXTURE)
            return static_cast<CFakeCubeTexture*>(static_cast<IDxCubeTexture*>(texture));
        return static_cast<CFakeTexture*>(static_cast<IDxTexture*>(texture));
    }
    // The position of an id in the list is its sampler number, and DDI_INVALID_ID leaves that
    // sampler empty. The use value ranks textures when the budget step chooses between them.
    static void Bind(DxContext* context, std::vector<uint32_t> ids, float use = 1.0f) {
        IDxTextureBind(context, (uint32_t)ids.size(), ids.data(), use);
    }
    void Present() { EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0}))); }

    // Declared before m_binding, which keeps a pointer to it, so it is constructed first and
    // destroyed last.
    FakeState m_state;
    CFakeBinding m_binding{&m_state};
    FakeLayer m_layer;
    FakeTextureLayer m_texLayer;
    DdiCallbacks m_calls = {};
};

TEST(DxTextureBytes, CountsTheDetailLevelAndTheChain) {
    struct Case {
        uint32_t width, height, levels, bits, lod, bytes;
    };
    // A texture with several levels counts as 4/3 of its current level, however many levels it
    // has: 256 x 256 x 4 = 262144 becomes 349525. With a single level the detail level is ignored.
    // Sides stop at 1 when halved, so 8 x 2 at level 2 is 2 x 1 texels of 2 bytes, and 4 * 4 / 3
    // gives 5.
    const Case cases[] = {
        {256, 256, 2, 32, 0, 349525}, {256, 256, 2, 32, 1, 87381}, {256, 256, 1, 32, 3, 262144},
        {256, 256, 9, 4, 8, 0},       {8, 2, 4, 16, 2, 5},         {1024, 512, 11, 8, 1, 174762},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, IDxTextureBytesAtLod(c.width, c.height, c.levels, c.bits, c.lod)) << c.width;
    EXPECT_EQ(640u * 480 * 4, IDxSurfaceBytes(DxSurfaceDesc{DXFMT_X8R8G8B8, 0, 0, 640, 480, 0, 0}));
    // DXT1 takes half a byte per texel, so this is 2048 bytes. The depth format below counts as
    // zero.
    EXPECT_EQ(64u * 64 / 2, IDxSurfaceBytes(DxSurfaceDesc{DXFMT_DXT1, 0, 0, 64, 64, 0, 0}));
    EXPECT_EQ(0u, IDxSurfaceBytes(DxSurfaceDesc{DXFMT_D24S8, 0, 0, 64, 64, 0, 0}));
}

TEST_F(DxTextures, TheFirstCandidateTheDeviceTakesIsChosen) {
    using Formats = std::vector<std::pair<uint32_t, uint32_t>>;
    // Candidates are pairs of format and bits per texel, in order of preference.
    const Formats dxtThenArgb = {{GR_FORMAT_DXT1, 4}, {GR_FORMAT_ARGB8888, 32}};
    struct Case {
        const char* title;
        Formats formats;
        uint32_t flags;
        uint32_t compat;
        uint64_t deviceFormats; // bits of DXFMT_ values
        uint32_t chosen;
        uint32_t dxFormat;
    };
    const uint64_t all = ~0ull;
    // DXT1 is passed over only when the texture's flag and the adapter's flag are both set, so
    // each flag also has a case of its own in which DXT1 is still chosen.
    const Case cases[] = {
        {"the first", dxtThenArgb, 0, 0, all, GR_FORMAT_DXT1, DXFMT_DXT1},
        {"DXT1 avoided", dxtThenArgb, DX_TEXFLAG_AVOID_DXT1, COMPAT_AVOID_DXT1_OPTION, all,
         GR_FORMAT_ARGB8888, DXFMT_A8R8G8B8},
        {"the flag alone", dxtThenArgb, DX_TEXFLAG_AVOID_DXT1, 0, all, GR_FORMAT_DXT1, DXFMT_DXT1},
        {"the adapter alone", dxtThenArgb, 0, COMPAT_AVOID_DXT1_OPTION, all, GR_FORMAT_DXT1, DXFMT_DXT1},
        {"a format the device lacks",
         {{GR_FORMAT_DXT1, 4}, {GR_FORMAT_RGB565, 16}},
         0,
         0,
         all & ~(1ull << DXFMT_DXT1),
         GR_FORMAT_RGB565,
         DXFMT_R5G6B5},
        {"none taken: the last stays",
         {{GR_FORMAT_DXT1, 4}, {GR_FORMAT_DXT5, 8}},
         0,
         0,
         all & ~(1ull << DXFMT_DXT1) & ~(1ull << DXFMT_DXT5),
         GR_FORMAT_DXT5,
         DXFMT_DXT5},
        {"32-bit formats not offered",
         {{GR_FORMAT_ARGB8888, 32}, {GR_FORMAT_ARGB4444, 16}},
         0,
         COMPAT_NO_32BIT_TEXTURES,
         all,
         GR_FORMAT_ARGB4444,
         DXFMT_A4R4G4B4},
        {"AL 8 has no device format", {{GR_FORMAT_AL8, 8}}, 0, 0, all, GR_FORMAT_AL8, DXFMT_A4R4G4B4},
        {"P 8 neither", {{GR_FORMAT_P8, 8}}, 0, 0, all, GR_FORMAT_P8, DXFMT_A4R4G4B4},
        {"nor DXTA", {{GR_FORMAT_DXTA, 4}}, 0, 0, all, GR_FORMAT_DXTA, DXFMT_A4R4G4B4},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        // Has to be set before Create, so that the new device already reports the formats of this
        // case.
        m_state.textureFormats = c.deviceFormats;
        DxContext* const context = Create(c.compat);
        IDxTextureSurveyFormats(context); // again, with the case's adapter flags
        Add(id, 64, 32, 3, c.flags, c.formats);
        const DxTexture* const texture = IDxTextureGet(context, id);
        // The driver keeps the layer's format even when the device texture has another one, as
        // with AL8 over A4R4G4B4.
        EXPECT_EQ(c.chosen, texture->m_format) << c.title;
        EXPECT_EQ(c.dxFormat, Device(context, id)->format) << c.title;
        // A4R4G4B4 is also the proper device format for ARGB4444, so that case is left out here
        // and must be filled like any other.
        if (c.dxFormat == DXFMT_A4R4G4B4 && c.chosen != GR_FORMAT_ARGB4444) {
            // The placeholder: 4 x 4, one level, nothing asked of the layer.
            EXPECT_EQ(4u, Device(context, id)->width) << c.title;
            EXPECT_EQ(1u, Device(context, id)->levels) << c.title;
            EXPECT_TRUE(m_texLayer.blts.empty()) << c.title;
        } else {
            EXPECT_EQ(3u, m_texLayer.blts.size()) << c.title;
        }
        m_texLayer.blts.clear();
        // Drops the context, so that the next case starts with a new device and only its own
        // adapter flags. The new id also gives it a fresh layer entry.
        IDxDdiResetForTest();
        ++id;
    }
}

TEST_F(DxTextures, MadeOnceFilledLevelByLevelAndReported) {
    DxContext* const context = Create();
    Add(3, 16, 8, 2, DDI_TEXTURE_TRANSFER_DEVICE);
    // One buffer for each level, 512 and 128 bytes, with different fill values so that a mix-up of
    // levels would show.
    m_texLayer.textures[3].bits = {std::vector<uint8_t>(16 * 8 * 4, 0xAB),
                                   std::vector<uint8_t>(8 * 4 * 4, 0xCD)};
    DxTexture* const texture = IDxTextureGet(context, 3);
    // The second call must find the existing texture. The lists below would otherwise show the
    // levels copied and the bits released twice.
    EXPECT_EQ(texture, IDxTextureGet(context, 3));
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Pairs{{3, 0}, {3, 1}}), m_texLayer.blts);
    EXPECT_EQ(std::vector<uint32_t>{3}, m_texLayer.releasedBits);
    EXPECT_EQ((Pairs{{DDI_ID_TEXTURE, 3}}), m_texLayer.references);
    EXPECT_EQ(std::vector<uint8_t>(8 * 4 * 4, 0xCD), Device(context, 3)->bits[1]);
    // 16 x 8 x 4 = 512 bytes for the top level, and 682 with the chain.
    EXPECT_EQ(IDxTextureBytesAtLod(16, 8, 2, 32, 0), texture->m_bytes);
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(IDxTextureGetDims(context, 3, &width, &height));
    EXPECT_EQ(16u, width);
    // No driver texture was made for id 4, so there are no dimensions to report.
    EXPECT_FALSE(IDxTextureGetDims(context, 4, &width, &height));

    // A cube on a device without mip-mapped cubes: one level, six faces.
    FakeLayerTexture& cube = m_texLayer.textures[9];
    cube.type = DDI_TEXTURE_CUBE;
    cube.width = cube.height = 8;
    cube.levels = 4;
    cube.formats = {{GR_FORMAT_ARGB8888, 32}};
    // Without this capability the four levels the layer offers must be cut to one.
    context->desc.devCaps &= ~(uint32_t)DXDEVCAPS_CUBE_MIPMAP;
    IDxTextureGet(context, 9);
    EXPECT_EQ(1u, Device(context, 9)->levels);
    EXPECT_EQ((Pairs{{9, 0}, {9, 1}, {9, 2}, {9, 3}, {9, 4}, {9, 5}}), m_texLayer.cubeBlts);

    // Released by the layer: gone, and a second release does nothing.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_TEXTURE, 3})));
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_TEXTURE, 3})));
    EXPECT_FALSE(context->textures.array[3]);
    // The one texture left is the cube. A second release that freed something would upset this
    // count.
    EXPECT_EQ(1, m_state.liveTextures);
}

TEST_F(DxTextures, BindingSendsOnlyChangesAndForgetsReleasedTextures) {
    DxContext* const context = Create();
    Add(5, 8, 8, 1, 0);
    Add(7, 8, 8, 1, 0);
    using Sets = std::vector<std::pair<uint32_t, bool>>;
    // Forgets the calls made while the device was created.
    m_state.setTextures.clear();
    Bind(context, {5, 7});
    // Samplers are set from the highest to the lowest, so texture 7 on sampler 1 comes before
    // texture 5 on sampler 0.
    EXPECT_EQ((Sets{{1, true}, {0, true}}), m_state.setTextures);
    m_state.setTextures.clear();
    Bind(context, {5, DDI_INVALID_ID});
    // Sampler 0 still holds texture 5 and gets no call. Only sampler 1 is emptied.
    EXPECT_EQ((Sets{{1, false}}), m_state.setTextures);
    m_state.setTextures.clear();
    const uint32_t bytes = context->vidMemFrameBytes;
    Bind(context, {5, DDI_INVALID_ID});
    EXPECT_TRUE(m_state.setTextures.empty());
    EXPECT_EQ(bytes, context->vidMemFrameBytes);
    // Each texture's bytes count once a frame.
    EXPECT_EQ(2 * IDxTextureBytesAtLod(8, 8, 1, 32, 0), bytes);

    // A released texture leaves its sampler; made again, it is set again.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_TEXTURE, 5})));
    EXPECT_EQ((Sets{{0, false}}), m_state.setTextures);
    m_state.setTextures.clear();
    // The release removed the driver's texture but not the layer's, so binding the id makes it
    // again.
    Bind(context, {5});
    EXPECT_EQ((Sets{{0, true}}), m_state.setTextures);
    m_state.setTextures.clear();
    IDxTextureUnbindAll(context);
    EXPECT_EQ((Sets{{0, false}}), m_state.setTextures);
    EXPECT_EQ(0u, context->textures.boundCount);
}

TEST_F(DxTextures, ReferencesMakeAndTouchInUseOrder) {
    DxContext* const context = Create();
    for (uint32_t id : {2u, 33u, 40u})
        Add(id, 8, 8, 1, 0);
    Add(1, 8, 8, 1, 0);
    // Makes texture 1 ahead of the command, so that it is already in the list when the others are
    // added.
    IDxTextureGet(context, 1);
    std::vector<uint8_t> record = Record(DDI_CMD_REFERENCE_TEXTURES, DdiCmdReferenceTextures{2});
    // Each word covers 32 ids, and an id is the word's index times 32 plus the bit. Word 0 bit 2
    // is texture 2, and word 1 bits 1 and 8 are textures 33 and 40.
    const uint32_t words[2] = {1u << 2, (1u << 1) | (1u << 8)};
    record.insert(record.end(), (const uint8_t*)words, (const uint8_t*)(words + 2));
    // The words were appended after the record was built, so the head must be written again with
    // the larger size.
    DdiWriteHead(record.data(), (uint32_t)record.size(), DDI_CMD_REFERENCE_TEXTURES);
    EXPECT_EQ(DDI_RESULT_OK, Exec(record));
    std::vector<uint32_t> order;
    for (const DxTexture* t = context->textures.list.Head(); t; t = context->textures.list.Next(t))
        order.push_back(t->m_textureId);
    // Referenced textures go to the end of the list, which leaves the untouched texture 1 at the
    // front.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 33, 40}), order);
    // Three textures of 256 bytes each. Texture 1 was fetched but not referenced, so it adds
    // nothing to the frame.
    EXPECT_EQ(3 * IDxTextureBytesAtLod(8, 8, 1, 32, 0), context->vidMemFrameBytes);

    // Nothing is made while the device is lost.
    context->devLost = true;
    const uint32_t wordsLater[1] = {1u << 20};
    // Takes off the two old mask words of 4 bytes each. The count in the payload and the size in
    // the head are then rewritten to match the single new word.
    record.resize(record.size() - 8);
    record.insert(record.end(), (const uint8_t*)wordsLater, (const uint8_t*)(wordsLater + 1));
    DdiWritePayload(record.data(), DdiCmdReferenceTextures{1});
    DdiWriteHead(record.data(), (uint32_t)record.size(), DDI_CMD_REFERENCE_TEXTURES);
    EXPECT_EQ(DDI_RESULT_OK, Exec(record));
    // Still the four from before: the command succeeds but adds no texture for id 20.
    EXPECT_EQ(4u, m_state.liveTextures);
}

TEST_F(DxTextures, TheDetailSettingSetsEveryTextureButTheFixedAndTheSmall) {
    DxContext* const context = Create();
    Add(1, 64, 64, 7, 0);
    Add(2, 64, 64, 7, DX_TEXFLAG_FINER);
    Add(3, 64, 64, 7, DX_TEXFLAG_FIXED_LOD);
    Add(4, 4, 4, 3, 0);
    Add(5, 2, 4, 2, 0);
    Add(6, 4, 8, 4, 0);
    for (uint32_t id = 1; id <= 6; ++id)
        IDxTextureGet(context, id);
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL}] = 2;
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTING_TEXTURE_DETAIL})));
    // Indexed by id, so entry 0 is unused. With the setting at 2, a FINER texture gets one level
    // less and a FIXED_LOD one stays at 0. The 4 x 4 and 2 x 4 textures stay at 0 as well, while 4
    // x 8 is lowered like a large one.
    const uint32_t expected[7] = {0, 2, 1, 0, 0, 0, 2};
    for (uint32_t id = 1; id <= 6; ++id) {
        EXPECT_EQ(expected[id], context->textures.array[id]->m_lod) << id;
        EXPECT_EQ(expected[id], Device(context, id)->lod) << id;
    }
    // The byte count has to follow the level: 16 x 16 x 4 = 1024, or 1365 with the chain.
    EXPECT_EQ(IDxTextureBytesAtLod(64, 64, 7, 32, 2), context->textures.array[1]->m_bytes);
    // Made later: at the level at once.
    Add(7, 64, 64, 7, DX_TEXFLAG_FINER);
    EXPECT_EQ(1u, IDxTextureGet(context, 7)->m_lod);
    // This counter belongs to the budget step. Levels lowered by the setting do not count.
    EXPECT_EQ(0u, context->textures.reducedCount);

    // Back to full detail.
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL}] = 0;
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTING_TEXTURE_DETAIL})));
    for (uint32_t id = 1; id <= 7; ++id)
        EXPECT_EQ(0u, context->textures.array[id]->m_lod) << id;
}

TEST_F(DxTextures, TheBudgetStepTrimsFourAtATimeAndRestoresOneAfterAQuietSpell) {
    DxContext* const context = Create();
    // Six 512 x 512 textures of 1.33 MB each, used with use values 1-6,
    // and one the budget leaves alone.
    for (uint32_t id = 1; id <= 6; ++id) {
        Add(id, 512, 512, 10, 0);
        // The id doubles as the use value, so the expected order of trimming can be read from the
        // ids.
        Bind(context, {id}, (float)id);
    }
    Add(7, 512, 512, 10, DX_TEXFLAG_NO_TRIM);
    Bind(context, {7}, 0.5f);
    // With the chain a texture takes 1398101 bytes at full detail and 349525 one level down, so
    // each step saves 1048576.
    const uint32_t full = IDxTextureBytesAtLod(512, 512, 10, 32, 0);
    const uint32_t half = IDxTextureBytesAtLod(512, 512, 10, 32, 1);
    ASSERT_EQ(7 * full, context->vidMemFrameBytes);
    // Lists the detail levels of textures 1 to 7 in order of id, so each expectation below reads
    // from left to right.
    const auto lods = [&] {
        std::vector<uint32_t> out;
        for (uint32_t id = 1; id <= 7; ++id)
            out.push_back(context->textures.array[id]->m_lod);
        return out;
    };

    // Surfaces of seven eighths of the budget or more, or no budget: nothing.
    context->vidMemBudget = 0;
    IDxTextureTrim(context, 0);
    context->vidMemBudget = 8 * 1024 * 1024;
    // 7 MB is exactly seven eighths of 8 MB, so the limit itself already stops the step.
    IDxTextureTrim(context, 7 * 1024 * 1024);
    EXPECT_EQ(std::vector<uint32_t>(7, 0), lods());

    // 9.3 MB of 8 MB: the most used (largest use values) are lowered
    // first, until the frame fits.
    IDxTextureTrim(context, 0);
    // The frame starts at 9786707 bytes. One step leaves 8738131, still above 8388608, and a
    // second leaves 7689555, which fits. That takes textures 6 and 5, those with the highest use
    // values.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 1, 1, 0}), lods());
    // The quiet spell is counted from this frame.
    EXPECT_EQ(context->frameCounter, context->textures.trimFrame);
    EXPECT_EQ(2u, context->textures.reducedCount);

    // 2 MB: at most four changes a frame.
    context->vidMemBudget = 2 * 1024 * 1024;
    // Written by hand to match the levels just reached: five textures at full detail and two one
    // level down.
    context->vidMemFrameBytes = 5 * full + 2 * half;
    IDxTextureTrim(context, 0);
    // Textures 4 to 1 are lowered now. Textures 5 and 6 stay at level 1, and texture 7 is left
    // alone by its flag.
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 0}), lods());

    // Restoring: only after 600 quiet frames, one texture a frame, the
    // least used coarse one first, while 1 MB stays free.
    context->vidMemBudget = 64 * 1024 * 1024;
    context->vidMemFrameBytes = full + 6 * half;
    // Exactly 600 frames after the last trim, which is not yet enough. The next frame, 601 after
    // it, is the first that restores.
    context->frameCounter = context->textures.trimFrame + 600;
    for (uint32_t id = 1; id <= 7; ++id)
        context->textures.array[id]->m_lastFrame = context->frameCounter;
    IDxTextureTrim(context, 0);
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 0}), lods());
    context->frameCounter += 1;
    for (uint32_t id = 1; id <= 7; ++id)
        context->textures.array[id]->m_lastFrame = context->frameCounter;
    IDxTextureTrim(context, 0);
    // Texture 1 has the lowest use value among the lowered ones. Texture 7 has a lower one still,
    // but it is already at full detail.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 1, 1, 1, 0}), lods());
    EXPECT_EQ(5u, context->textures.reducedCount);
    // Not when the finer level would leave less than 1 MB free.
    context->vidMemBudget = context->vidMemFrameBytes + 1024 * 1024 + half;
    IDxTextureTrim(context, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 1, 1, 1, 0}), lods());
}

TEST_F(DxTextures, RectanglesAreRefreshedClampedAndDroppedWhileLost) {
    DxContext* const context = Create();
    Add(4, 32, 16, 2, 0);
    m_texLayer.textures[4].bits = {std::vector<uint8_t>(32 * 16 * 4, 1), std::vector<uint8_t>(16 * 8 * 4, 2)};
    IDxTextureGet(context, 4);
    // New texel values after the texture was made, so that refreshed texels can be told from old
    // ones.
    m_texLayer.textures[4].bits = {std::vector<uint8_t>(32 * 16 * 4, 9), std::vector<uint8_t>(16 * 8 * 4, 8)};
    const auto update = [](uint32_t id, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        return Record(DDI_CMD_UPDATE_TEXTURE_RECT, DdiCmdUpdateTextureRect{id, left, top, right, bottom});
    };
    EXPECT_EQ(DDI_RESULT_OK, Exec(update(4, 30, 8, 40, 99)));
    EXPECT_EQ(DDI_RESULT_OK, Exec(update(4, 8, 8, 8, 12))); // empty: nothing
    EXPECT_EQ(DDI_RESULT_OK, Exec(update(5, 1, 1, 2, 2)));  // no driver texture: nothing
    ASSERT_EQ(1u, m_texLayer.bltRects.size());
    // The far corner 40, 99 is cut to the texture's 32, 16. A single call to the layer serves both
    // levels.
    EXPECT_EQ((std::vector<uint32_t>{4, 30, 8, 30, 8, 32, 16, 2}), m_texLayer.bltRects[0]);
    const FakeTextureCore* const device = Device(context, 4);
    ASSERT_EQ(1u, device->dirty.size());
    EXPECT_EQ(30, device->dirty[0].left);
    EXPECT_EQ(16, device->dirty[0].bottom);
    // Texel 31, 8 lies in the rectangle's first row and has the new value. Texel 31, 7 is one row
    // above it and must keep the old one.
    EXPECT_EQ(9, device->bits[0][(8 * 32 + 31) * 4]);
    EXPECT_EQ(1, device->bits[0][(7 * 32 + 31) * 4]);
    // On level 1 the rectangle is halved to start at 15, 4, so this is its first texel.
    EXPECT_EQ(8, device->bits[1][(4 * 16 + 15) * 4]);

    context->devLost = true;
    EXPECT_EQ(DDI_RESULT_OK, Exec(update(4, 0, 0, 4, 4)));
    // With the device lost the driver texture is dropped instead of refreshed, so stale texels
    // cannot outlive the loss.
    EXPECT_FALSE(context->textures.array[4]);
}

TEST_F(DxTextures, AResetRebuildsRenderTargetsFirstAndKeepsManagedTextures) {
    DxContext* const context = Create();
    Add(1, 64, 64, 1, 0);
    Add(2, 32, 32, 1, DDI_TEXTURE_RENDER_TARGET);
    Add(3, 64, 64, 1, DDI_TEXTURE_RENDER_TARGET);
    for (uint32_t id = 1; id <= 3; ++id)
        IDxTextureGet(context, id);
    // Direct3D 9 refuses a reset while textures in the default pool exist, so render targets must
    // be released first and made again afterwards. Managed textures survive it.
    EXPECT_EQ(DXPOOL_DEFAULT, Device(context, 2)->pool);
    // Kept only to compare addresses: the same pointer after the reset shows that the texture was
    // not remade.
    const IDxBaseTexture* const managed = context->textures.array[1]->m_texture;
    m_texLayer.references.clear();
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_RESET_DEVICE)));
    EXPECT_EQ(managed, context->textures.array[1]->m_texture);
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    // Just the two targets are made again, with the 64 x 64 one ahead of the 32 x 32 one.
    EXPECT_EQ((Pairs{{DDI_ID_TEXTURE, 3}, {DDI_ID_TEXTURE, 2}}), m_texLayer.references);
    EXPECT_EQ(3, m_state.liveTextures);

    // A render target that cannot be made even after eviction has no
    // device texture and no surface.
    Add(4, 16, 16, 1, DDI_TEXTURE_RENDER_TARGET);
    // Two failures cover the first attempt and the retry after the eviction, so the call gives up
    // after evicting once.
    m_state.textureFailures = 2;
    const uint32_t evictions = m_state.evictions;
    uint32_t format = 0, width = 0, height = 0;
    IDxSurface* surface = nullptr;
    EXPECT_EQ(DX_ANSWER_OUT_OF_VIDEO_MEMORY,
              IDxTextureGetSurface(context, 4, false, true, &format, &width, &height, &surface));
    EXPECT_EQ(evictions + 1, m_state.evictions);
    EXPECT_FALSE(surface);
    // A texture that is not a render target is refused where one is required.
    EXPECT_EQ(DDI_RESULT_FAILED,
              IDxTextureGetSurface(context, 1, false, true, &format, &width, &height, &surface));
    EXPECT_EQ(DDI_RESULT_OK,
              IDxTextureGetSurface(context, 1, false, false, &format, &width, &height, &surface));
    ASSERT_TRUE(surface);
    // The surface comes back with a reference that belongs to the caller.
    surface->Release();
}

TEST_F(DxTextures, RenderTargetMisuseIsAProgrammingError) {
    // A mask with one bit per device format, leaving A8R8G8B8 as the only one the device can draw
    // into. It is set before Create so that the new device reports it.
    m_state.targetFormats = 1ull << DXFMT_A8R8G8B8;
    DxContext* const context = Create();
    // So is a render target in a format the device cannot draw into.
    Add(3, 32, 32, 1, DDI_TEXTURE_RENDER_TARGET, {{GR_FORMAT_DXT1, 4}});
    EXPECT_DEATH(IDxTextureGet(context, 3), "texSupportedRenderTargets & \\(1 << m_format\\)");
    Add(2, 32, 32, 1, DDI_TEXTURE_RENDER_TARGET);
    // The second field asks for no depth buffer, which shows up as depthDisabled. The viewport
    // takes the size of the target.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{2, 0})));
    EXPECT_EQ(2u, context->devRenderTarget);
    EXPECT_TRUE(context->depthDisabled);
    EXPECT_EQ(32u, m_state.viewport.width);
    // The target set above is still in use by the device, so releasing its texture must stop the
    // program.
    EXPECT_DEATH(Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_TEXTURE, 2})),
                 "textureId != IDxDeviceGetRenderTarget");
}

TEST_F(DxTextures, TheCursorIsBuiltFromTheTextureWithAOneBitMask) {
    DxContext* const context = Create();
    ASSERT_TRUE(context->desc.devCaps & DXDEVCAPS_HARDWARE_DEVICE);
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        // The alpha values lie on either side of the one-bit threshold. The colour grows by at
        // most 255 and never carries into the alpha byte.
        const uint32_t argb = (i % 3 == 0 ? 0x7Fu : 0x80u) << 24 | (0x102030u + i);
        memcpy(&texels[i * 4], &argb, 4);
    }
    Add(6, 16, 16, 1, 0);
    m_texLayer.textures[6].bits = {texels};
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_CURSOR, DdiCmdSetCursor{6, 3, 40})));
    ASSERT_TRUE(context->cursor.handle);
    EXPECT_EQ(context->cursor.handle, OsCursorGetShown());
    const uint32_t* image = nullptr;
    uint32_t width = 0, height = 0, hotX = 0, hotY = 0;
    OsCursorGetImage(context->cursor.handle, &image, &width, &height, &hotX, &hotY);
    // The 16 x 16 texture sits in the top left corner of a 32 x 32 cursor. The hot spot's 40 is
    // cut to 31, the last row.
    EXPECT_EQ((std::vector<uint32_t>{32, 32, 3, 31}), (std::vector<uint32_t>{width, height, hotX, hotY}));
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const uint32_t i = y * 16 + x;
            // Outside the texture i has no meaning, but the side checks come first. Inside, texel
            // 3 with alpha 0x7F becomes 0 in full, colour included, and texel 1 with alpha 0x80
            // becomes 0xFF102031.
            const uint32_t want = x >= 16 || y >= 16 || i % 3 == 0 ? 0u : 0xFF102030u + i;
            ASSERT_EQ(want, image[y * 32 + x]) << x << "," << y;
        }
    }
    // Rebuilt by a resize of the device, and after a reset the game asks for.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTING_SIZE})));
    ASSERT_TRUE(context->cursor.handle);
    EXPECT_EQ(context->cursor.handle, OsCursorGetShown());
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_RESET_DEVICE)));
    ASSERT_TRUE(context->cursor.handle);
    EXPECT_EQ(context->cursor.handle, OsCursorGetShown());

    // A texture larger than the least cursor makes a cursor of its own size:
    // the layer copies the whole level, which a fixed 32 x 32 image would
    // not hold.
    std::vector<uint8_t> large(64 * 48 * 4);
    for (uint32_t i = 0; i < 64 * 48; ++i) {
        const uint32_t argb = 0xFF000000u | i;
        memcpy(&large[i * 4], &argb, 4);
    }
    Add(7, 64, 48, 1, 0);
    m_texLayer.textures[7].bits = {large};
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_CURSOR, DdiCmdSetCursor{7, 50, 60})));
    ASSERT_TRUE(context->cursor.handle);
    OsCursorGetImage(context->cursor.handle, &image, &width, &height, &hotX, &hotY);
    // The hot spot is limited by this cursor's own size: 60 becomes 47, while 50 fits within the
    // width of 64.
    EXPECT_EQ((std::vector<uint32_t>{64, 48, 50, 47}), (std::vector<uint32_t>{width, height, hotX, hotY}));
    EXPECT_EQ(0xFF000000u, image[0]);
    EXPECT_EQ(0xFF000000u + 64 * 48 - 1, image[64 * 48 - 1]);
    // One the window system cannot show is refused before it is copied.
    Add(8, 512, 16, 1, 0);
    m_texLayer.blts.clear();
    EXPECT_EQ(DDI_RESULT_FAILED, Exec(Record(DDI_CMD_SET_CURSOR, DdiCmdSetCursor{8, 0, 0})));
    EXPECT_TRUE(m_texLayer.blts.empty());
    // A refused request also takes away the cursor that was shown before it.
    EXPECT_FALSE(context->cursor.handle);
    EXPECT_EQ(nullptr, OsCursorGetShown());
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_CURSOR, DdiCmdSetCursor{6, 0, 0})));
    EXPECT_TRUE(context->cursor.handle);
    // An invalid id is a valid request to remove the cursor, so it succeeds where the oversized
    // texture failed.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_CURSOR, DdiCmdSetCursor{DDI_INVALID_ID, 0, 0})));
    EXPECT_FALSE(context->cursor.handle);
    EXPECT_EQ(nullptr, OsCursorGetShown());
    // The same texture worked before, so the missing capability alone causes the failure.
    context->desc.devCaps &= ~(uint32_t)DXDEVCAPS_HARDWARE_DEVICE;
    EXPECT_EQ(DDI_RESULT_FAILED, Exec(Record(DDI_CMD_SET_CURSOR, DdiCmdSetCursor{6, 0, 0})));
}

TEST_F(DxTextures, TargetsLargerThanTheBackBufferShareAGrowingDepthBuffer) {
    DxContext* const context = Create();
    Add(1, 128, 128, 1, DDI_TEXTURE_RENDER_TARGET);
    Add(2, 96, 200, 1, DDI_TEXTURE_RENDER_TARGET);
    Add(3, 32, 32, 1, DDI_TEXTURE_RENDER_TARGET);
    const auto target = [](uint32_t id, uint32_t useDepth) {
        return Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{id, useDepth}));
    };
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    m_state.depthSet.clear();
    EXPECT_EQ(DDI_RESULT_OK, target(1, 1));
    EXPECT_EQ(DDI_RESULT_OK, target(2, 1));
    EXPECT_EQ(DDI_RESULT_OK, target(1, 1)); // fits the grown one
    EXPECT_EQ(DDI_RESULT_OK, target(3, 1)); // fits the back buffer's
    EXPECT_EQ(DDI_RESULT_OK, target(2, 0)); // none
    EXPECT_EQ(DDI_RESULT_OK, target(DDI_INVALID_ID, 1));
    // Each side grows on its own: 128 x 128 followed by a 96 x 200 target gives 128 x 200, so both
    // targets fit one buffer.
    EXPECT_EQ((Sizes{{128, 128}, {128, 200}}), m_state.depthMade);
    // Widths of the depth buffer set by each of the six calls. 64 is the back buffer's own, and 0
    // means none.
    EXPECT_EQ((std::vector<uint32_t>{128, 128, 128, 64, 0, 64}), m_state.depthSet);
    EXPECT_EQ(128u, context->depth.targetWidth);
    EXPECT_EQ(200u, context->depth.targetHeight);

    // Out of memory: the target is set without depth, answer 8, and targets
    // within the recorded size do not try again until the next reset.
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_RESET_DEVICE)));
    m_state.depthFailures = 1;
    m_state.depthMade.clear();
    m_state.depthSet.clear();
    EXPECT_EQ(DX_ANSWER_OUT_OF_VIDEO_MEMORY, target(1, 1));
    EXPECT_EQ(1u, context->devRenderTarget);
    // The failed size is remembered, so this succeeds without depth and without another
    // allocation. The reset below clears that record, and the same call then makes the buffer.
    EXPECT_EQ(DDI_RESULT_OK, target(1, 1));
    EXPECT_EQ(DDI_RESULT_OK, target(DDI_INVALID_ID, 1));
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_RESET_DEVICE)));
    EXPECT_EQ(DDI_RESULT_OK, target(1, 1));
    EXPECT_EQ((Sizes{{128, 128}}), m_state.depthMade);
    // One entry for each of the four calls: none after the failure, none again, the back buffer's
    // 64, and 128 once the reset has allowed a new attempt.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 64, 128}), m_state.depthSet);
    EXPECT_EQ(DDI_RESULT_OK, target(DDI_INVALID_ID, 1));
}

} // namespace
