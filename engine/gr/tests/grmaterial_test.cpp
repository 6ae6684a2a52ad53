// Materials on a device over the recording driver: layered, multi-pass,
// program and precompiled materials, their sharing, sort orders, shader
// flags and stage records as the driver's callbacks hand them over, and
// material files loaded by path and by archive file id (also while the
// archive still waits for the file).

#include <gtest/gtest.h>

#include "engine/gr/grmaterialint.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtextureint.h"
#include "engine/gr/tests/grtestimage.h"
#include "engine/gr/tests/grtesttexture.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tests/support/testmaterial.h"
#include "tests/support/testsupport.h"

#include "engine/gr/img/imgfmt.h"

#include <string>
#include <vector>

namespace {

using grtest::GetDriver;
using grtest::IdOf;
using grtest::IdPath;
using grtest::StoreInArchive;

// Receives the five values IGrMaterialGetInfo writes through pointers, so that a test can name the
// one it compares.
struct Info {
    uint32_t shaderId = 0, shaderFlags = 0, textureSetId = 0, flags = 0, sortOrder = 0;
};

// One pass as the driver asks for it.
struct Pass {
    // The callback's result. It can be false while records is still filled, as a refused request
    // hands over the default pass.
    bool ok = false;
    bool last = false;
    uint32_t shaderFlags = 0;
    std::vector<DdiStageDef> records;
};

// Collects the materials and programs a test makes, so that a test can end at any point without
// closing anything itself.
class GrMaterialTest : public grtest::TTextureStoreTest<HGrTexture> {
protected:
    GrMaterialTest() : TTextureStoreTest("materials") {}

    uint32_t GetLiveCount() const override { return IGrTextureGetLiveCount(); }

    void TearDown() override {
        // Materials go first, then the programs, then whatever the base class holds, so nothing is
        // closed while a material made from it is still in the fixture's hands.
        for (HGrMaterial material : m_materials)
            HandleClose((HHandle)material);
        for (HGrMaterialProgram program : m_programs)
            HandleClose((HHandle)program);
        TTextureStoreTest::TearDown();
    }

    // Makes a new texture object on each call, even though the images are alike. Tests rely on
    // this when they expect different texture sets from different textures.
    HGrTexture Texture() {
        const CGrTestImage image(GR_FORMAT_ARGB8888, {8, 8});
        return Keep(GrTextureCreate(image.m_bits, image.m_format, image.m_dims, image.Levels(), 0));
    }
    std::vector<HGrTexture> Textures(size_t count) {
        std::vector<HGrTexture> out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(Texture());
        return out;
    }
    HGrMaterial Own(HGrMaterial material) {
        EXPECT_NE(nullptr, material);
        m_materials.push_back(material);
        return material;
    }
    // Takes the number of layers from texOp and makes fresh textures for them, so two calls do not
    // give equal materials. texFlags must be empty or hold one entry per layer, since just its
    // address is passed on.
    HGrMaterial Layered(const std::vector<uint32_t>& texOp, uint32_t flags = 0, uint32_t sortOrder = 0,
                        const std::vector<uint32_t>& texFlags = {}) {
        const std::vector<HGrTexture> textures = Textures(texOp.size());
        return Own(GrMaterialCreate((uint32_t)texOp.size(), textures.data(), texOp.data(),
                                    texFlags.empty() ? nullptr : texFlags.data(), nullptr, nullptr, flags,
                                    sortOrder));
    }
    HGrMaterialProgram Program(uint32_t kind, const std::string& bytes, std::vector<const char*> names = {}) {
        const HGrMaterialProgram program = GrMaterialProgramCreate(kind, (uint32_t)bytes.size(), bytes.data(),
                                                                   (uint32_t)names.size(), names.data());
        m_programs.push_back(program);
        return program;
    }
    HGrMaterial FromFile(const std::u16string& name, const std::vector<HGrTexture>& textures,
                         const std::vector<uint32_t>& transforms = {}, uint32_t flags = 0) {
        return Own(GrMaterialCreateFromFile(name.c_str(), (uint32_t)textures.size(), textures.data(),
                                            (uint32_t)transforms.size(), transforms.data(), flags));
    }
    HGrMaterial FromData(const std::string& bytes, const std::vector<HGrTexture>& textures,
                         const std::vector<uint32_t>& transforms = {}) {
        return Own(GrMaterialCreateFromData((uint32_t)bytes.size(), bytes.data(), (uint32_t)textures.size(),
                                            textures.data(), (uint32_t)transforms.size(), transforms.data(),
                                            0));
    }

    static CIGrMaterial* ObjectOf(HGrMaterial material) { return IGrMaterialFromHandle(material); }
    static Info InfoOf(HGrMaterial material) {
        Info info;
        IGrMaterialGetInfo(ObjectOf(material), &info.shaderId, &info.shaderFlags, &info.textureSetId,
                           &info.flags, &info.sortOrder);
        return info;
    }
    // Copies the texture ids, in set order, out of the array the callback points to. Layers
    // without a texture do not appear in it.
    std::vector<uint32_t> SetIds(HGrMaterial material) const {
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        Callbacks().textureSetGet(InfoOf(material).textureSetId, &count, &ids);
        return std::vector<uint32_t>(ids, ids + count);
    }
    // Pass pass with room for room records; earlier passes at the counts given.
    Pass GetPass(HGrMaterial material, uint32_t pass, uint32_t room,
                 std::vector<uint32_t> earlier = {}) const {
        // The states array works both ways: entries before pass hold the record counts of earlier
        // passes, the entry at pass goes in as the room available and comes back as the number of
        // records written.
        uint32_t states[8] = {};
        for (size_t i = 0; i < earlier.size(); ++i)
            states[i] = earlier[i];
        states[pass] = room;
        DdiStageDef records[8] = {};
        Pass out;
        out.ok = Callbacks().materialGetPassState(InfoOf(material).shaderId, pass, states, records,
                                                  &out.shaderFlags, &out.last);
        // Reads the count back after the call, so that just the records handed over are kept,
        // terminator included.
        out.records.assign(records, records + states[pass]);
        return out;
    }
    // Builds a small valid file with a header and an effect chunk of 13 filler bytes. It has no
    // layer list, so it suits tests of headers and loading but not of passes.
    static std::string FileFor(uint8_t textureCount, uint8_t transforms = 0, uint8_t sortCode = 1) {
        TestMaterialHeader header;
        header.textureCount = textureCount;
        header.texTransformRange = transforms;
        header.sortCode = sortCode;
        header.textureMasks[1] = 0x1;
        return CTestMaterialFile().Header(header).Chunk("DX9S", std::string(13, 'e')).Bytes();
    }
    // Writes under a new name each time, because loads are shared by name and an old name could
    // bring back an earlier file's data.
    std::u16string PlainFile(const std::string& bytes) {
        const std::string path = TestTempPath(TestUniqueName("material", ".amat"));
        EXPECT_TRUE(TestWriteFile(path, bytes));
        return TestWiden(path);
    }

    std::vector<HGrMaterial> m_materials;
    std::vector<HGrMaterialProgram> m_programs;
};

// Compares all the bytes of the two records, so a difference in any field counts, including ones a
// test does not mention.
bool SameRecord(const DdiStageDef& a, const DdiStageDef& b) {
    return !memcmp(&a, &b, sizeof(a));
}

// Prints the fields in the order the record literals of these tests use, so a failure message can
// be compared with them directly.
std::string Text(const DdiStageDef& r) {
    char text[160];
    snprintf(text, sizeof(text), "{%#x, %u, %u, %#x, %d, %d, %d, %#x, %#x}", r.argFlags, r.colorOp, r.alphaOp,
             r.texFlags, r.texLayer, r.texArray, r.texTransform, r.pixelProgram, r.vertexProgram);
    return text;
}

// What the driver gets when a pass cannot be supplied: a record without texture or programs, then
// a terminator. Alpha operation 24 is what marks a terminator here and in the other passes.
constexpr DdiStageDef DEFAULT_PASS[2] = {{16, 0, 16, 0, -1, -1, -1, 0xFFFFFFFF, 0xFFFFFFFF},
                                         {0, 0, 24, 0, -1, -1, -1, 0xFFFFFFFF, 0xFFFFFFFF}};

// The request must fail and yet deliver two usable records; checking the result alone would miss
// records left unwritten.
void ExpectDefaultPass(const Pass& pass) {
    EXPECT_FALSE(pass.ok);
    ASSERT_EQ(2u, pass.records.size());
    EXPECT_TRUE(SameRecord(DEFAULT_PASS[0], pass.records[0])) << Text(pass.records[0]);
    EXPECT_TRUE(SameRecord(DEFAULT_PASS[1], pass.records[1])) << Text(pass.records[1]);
}

// ---------------------------------------------------------------------------
// Layered materials

TEST_F(GrMaterialTest, ALoadAboveTheFirstLayerCutsTheLayersBelowIt) {
    // Operation 0 loads, which overwrites whatever lies beneath it. In {3, 0, 13} the load at
    // layer 1 makes layer 0 invisible, so its texture leaves the set. In {0, 13, 13} the load is
    // already at the bottom and nothing is dropped.
    const std::vector<HGrTexture> textures = Textures(3);
    const uint32_t cut[] = {3, 0, 13};
    const HGrMaterial twoLayers =
        Own(GrMaterialCreate(3, textures.data(), cut, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ((std::vector<uint32_t>{IdOf(textures[1]), IdOf(textures[2])}), SetIds(twoLayers));
    const uint32_t kept[] = {0, 13, 13};
    const HGrMaterial threeLayers =
        Own(GrMaterialCreate(3, textures.data(), kept, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ((std::vector<uint32_t>{IdOf(textures[0]), IdOf(textures[1]), IdOf(textures[2])}),
              SetIds(threeLayers));
    // An effect operation may open the list only.
    const uint32_t effectFirst[] = {16, 3};
    Own(GrMaterialCreate(2, textures.data(), effectFirst, nullptr, nullptr, nullptr, 0, 0));
    const uint32_t effectLater[] = {0, 16};
    EXPECT_DEATH(GrMaterialCreate(2, textures.data(), effectLater, nullptr, nullptr, nullptr, 0, 0),
                 "texOp\\[layer\\] < GR_TEXOP_FIRST_EFFECT");
}

// Sharing happens at three levels. Equal definitions give separate handles to one material object,
// another sort order needs a new object but keeps shader and texture set, and other textures
// change the set while the shader stays.
TEST_F(GrMaterialTest, EqualDefinitionsShareTheirObjects) {
    const std::vector<HGrTexture> textures = Textures(2);
    const uint32_t ops[] = {0, 13};
    const auto make = [&](uint32_t sortOrder, uint32_t flags) {
        return Own(GrMaterialCreate(2, textures.data(), ops, nullptr, nullptr, nullptr, flags, sortOrder));
    };
    const HGrMaterial a = make(2, 0);
    const HGrMaterial b = make(2, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(ObjectOf(a), ObjectOf(b));
    const HGrMaterial c = make(3, 0);
    EXPECT_NE(ObjectOf(a), ObjectOf(c));
    EXPECT_EQ(InfoOf(a).shaderId, InfoOf(c).shaderId);
    EXPECT_EQ(InfoOf(a).textureSetId, InfoOf(c).textureSetId);
    // Other textures: another set; the shader stays one.
    const std::vector<HGrTexture> others = Textures(2);
    const HGrMaterial d = Own(GrMaterialCreate(2, others.data(), ops, nullptr, nullptr, nullptr, 0, 2));
    EXPECT_NE(InfoOf(a).textureSetId, InfoOf(d).textureSetId);
    EXPECT_EQ(InfoOf(a).shaderId, InfoOf(d).shaderId);
    // Culling off is another shader.
    const HGrMaterial e = make(2, GR_MATERIAL_DISABLE_CULLING);
    EXPECT_NE(InfoOf(a).shaderId, InfoOf(e).shaderId);
    // Under the mask 0x1C, culling off shows as 0x10 and culling on as 0x4, the difference that
    // gives the two their own shaders.
    EXPECT_EQ(0x10u, InfoOf(e).shaderFlags & 0x1C);
    EXPECT_EQ(0x4u, InfoOf(a).shaderFlags & 0x1C);
}

TEST_F(GrMaterialTest, SortOrdersMustFitTheMaterialsTranslucency) {
    struct Case {
        std::vector<uint32_t> ops;
        uint32_t flags, sortOrder, expected;
        const char* message;
    } cases[] = {
        {{3}, 0, 2, 11, "Sort order 2 not valid for translucent material"},
        {{0}, 0, 11, 2, "Sort order 11 not valid for opaque material"},
        {{0}, 0, 13, 13, nullptr},
        {{0}, 0, 1, 1, nullptr},
        {{3}, 0, 4, 4, nullptr},
        {{3}, 0, 0, 11, nullptr},
        {{0}, 0, 0, 2, nullptr},
        {{0}, 0x100000, 0, 12, nullptr},
        {{0}, 0x200000, 0, 13, nullptr},
        {{3}, 0x400000, 0, 14, nullptr},
    };
    for (const Case& c : cases) {
        CTestLogCapture log;
        const HGrMaterial material = Layered(c.ops, c.flags, c.sortOrder);
        EXPECT_EQ(c.expected, InfoOf(material).sortOrder) << c.sortOrder;
        const auto lines = log.TakeLines();
        if (c.message) {
            ASSERT_EQ(1u, lines.size());
            // The pair is the log level and the text; this warning comes at level 2.
            EXPECT_EQ(std::make_pair(2, std::string(c.message)), lines[0]);
        } else {
            // The streamed lines[0] is evaluated just when the check fails, and then there is at
            // least one line to show.
            EXPECT_TRUE(lines.empty()) << lines[0].second;
        }
    }
}

// Each case lists bits that must be on and bits that must be off; bits in neither list are not
// tested. The bottom layer decides much: {3, 3} is translucent, while a load beneath in {0, 3}
// makes it opaque and clears the bit for a material that loads nothing.
TEST_F(GrMaterialTest, LayeredShadersDeriveTheirFlagsFromTheirLayers) {
    constexpr uint32_t TRANSLUCENT = 0x4000000, INEXACT = 0x400000, NO_LOAD = 0x8000000;
    struct Case {
        std::vector<uint32_t> ops;
        std::vector<uint32_t> texFlags;
        uint32_t set, clear;
    } cases[] = {
        {{3, 3}, {}, TRANSLUCENT | NO_LOAD, INEXACT},
        {{3, 13}, {}, TRANSLUCENT | INEXACT | NO_LOAD, 0},
        {{7}, {}, TRANSLUCENT | INEXACT | NO_LOAD, 0},
        {{0, 3}, {}, 0, TRANSLUCENT | NO_LOAD},
        {{1, 3}, {}, NO_LOAD, TRANSLUCENT},
        {{7}, {GR_TEXFLAG_OPAQUE}, NO_LOAD, TRANSLUCENT},
        // Opacity counts only on the operations that can be opaque.
        {{3}, {GR_TEXFLAG_OPAQUE}, TRANSLUCENT, 0},
        {{0}, {GR_TEXFLAG_WIREFRAME}, 0x40000000, 0},
        {{0}, {GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_CONSTANT_COLOR}, 0x20000, 0x80000},
        {{0}, {GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_DIFFUSE_ALPHA}, 0x80000, 0x20000},
        {{0}, {GR_TEXFLAG_DXTL}, 0x40000, 0x20000},
    };
    for (const Case& c : cases) {
        const uint32_t flags = InfoOf(Layered(c.ops, 0, 0, c.texFlags)).shaderFlags;
        EXPECT_EQ(c.set, flags & c.set) << c.ops[0] << " " << std::hex << flags;
        EXPECT_EQ(0u, flags & c.clear) << c.ops[0] << " " << std::hex << flags;
    }
    // The blend flags stay only on inexactly translucent materials.
    EXPECT_EQ(0u, InfoOf(Layered({3, 3}, 0x20000)).flags & 0x20000);
    EXPECT_EQ(0x20000u, InfoOf(Layered({3, 13}, 0x20000)).flags & 0x20000);
}

// In turn: texture identity with no argument to use instead, an argument operation without a
// source, a source without an operation, several sources at once, and the DXTL flag together with
// a constant argument on one layer.
TEST_F(GrMaterialTest, TextureFlagsAreCheckedAtCreation) {
    const std::vector<HGrTexture> textures = Textures(2);
    const uint32_t ops[] = {0, 3};
    const auto create = [&](uint32_t first, uint32_t second) {
        const uint32_t flags[] = {first, second};
        return GrMaterialCreate(2, textures.data(), ops, flags, nullptr, nullptr, 0, 0);
    };
    EXPECT_DEATH(create(GR_TEXFLAG_TEXTURE_IDENTITY, 0), "GR_TEXFLAG_TEXTURE_IDENTITY");
    EXPECT_DEATH(create(GR_TEXFLAG_ADD_ARG, 0), "GR_TEXFLAG_ARG_COLOR_MASK");
    EXPECT_DEATH(create(GR_TEXFLAG_ARG_CONSTANT_COLOR, 0), "GR_TEXFLAG_OP_ARG_MASK");
    EXPECT_DEATH(create(GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_COLOR_MASK, 0), "MathLowBitValue");
    EXPECT_DEATH(create(GR_TEXFLAG_DXTL | GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_CONSTANT_COLOR, 0),
                 "GR_TEXFLAG_DXTL");
    // The DXTL flag also rules out a constant argument on another layer, so the check has to look
    // across all layers. A diffuse alpha argument in the same place is accepted, as the next call
    // shows.
    EXPECT_DEATH(create(GR_TEXFLAG_DXTL, GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_CONSTANT_ALPHA), "anyDxtl");
    Own(create(GR_TEXFLAG_DXTL, GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_DIFFUSE_ALPHA));
}

TEST_F(GrMaterialTest, LayeredPassesGetTheirArgumentsAndTextureFields) {
    // One layer gives two records, the load and the terminator. Asking with room for 7 shows that
    // the count comes from the material and not from the room.
    const Pass single = GetPass(Layered({0}), 0, 7);
    ASSERT_TRUE(single.ok);
    EXPECT_TRUE(single.last);
    ASSERT_EQ(2u, single.records.size());
    // The planner leaves the alpha of a plain load (alpha operation 16), so
    // only the colour argument is selected.
    EXPECT_TRUE(SameRecord({0x1, 0, 16, 0, 0, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF}, single.records[0]))
        << Text(single.records[0]);
    EXPECT_EQ(24u, single.records[1].alphaOp);
    EXPECT_EQ(0x7FFFFFFF, single.records[1].texArray);
    EXPECT_EQ(-1, single.records[1].texTransform);

    // A layer without texture and without colour source leaves the colour.
    const std::vector<HGrTexture> textures = Textures(2);
    const uint32_t ops[] = {0, 13};
    const uint32_t texFlags[] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_MODULATE_ARG |
                                                           GR_TEXFLAG_ARG_DIFFUSE_ALPHA};
    const int32_t texArray[] = {-5, 1};
    // Index 6 belongs to a layer without the transform flag and must not count, so the range
    // checked below is 4 + 1 = 5.
    const int32_t texTransform[] = {4, 6};
    const HGrMaterial material =
        Own(GrMaterialCreate(2, textures.data(), ops, texFlags, texArray, texTransform, 0, 0));
    const Pass pass = GetPass(material, 0, 7);
    ASSERT_TRUE(pass.ok);
    bool sawTexture = false, sawArgument = false;
    for (const DdiStageDef& stage : pass.records) {
        EXPECT_EQ(0xFFFFFFFFu, stage.pixelProgram);
        // Skips the terminator. The loop looks for what the records hold rather than for fixed
        // positions, so it does not depend on how the planner orders them.
        if (stage.alphaOp == GR_TEXOPS)
            continue;
        if (stage.texLayer == 0) {
            sawTexture = true;
            // A negative array value stands outside the texture arrays: it reaches the driver
            // unchanged with the procedural flag added, and does not enter the array range.
            EXPECT_EQ(-5, stage.texArray);
            EXPECT_EQ(4, stage.texTransform);
            EXPECT_NE(0u, stage.texFlags & DDI_TEXFLAG_PROCEDURAL_3D);
        } else {
            sawArgument = true;
            EXPECT_EQ(-1, stage.texLayer);
            // With texture identity the layer names no texture, although one was passed in for it.
            // Colour operation 16 leaves the colour as it is, so just the alpha argument takes
            // effect.
            EXPECT_EQ(16u, stage.colorOp) << Text(stage);
            EXPECT_EQ(0x7FFFFFFF, stage.texArray);
        }
    }
    EXPECT_TRUE(sawTexture && sawArgument);
    // The highest array index is 1, so the range must be 2; the subtraction makes that a
    // comparison with 0.
    EXPECT_EQ(0u, IGrMaterialGetTexArrayRange(ObjectOf(material)) - 2);
    EXPECT_EQ(5u, IGrMaterialGetTexTransformRange(ObjectOf(material)));
}

// ---------------------------------------------------------------------------
// Multi-pass and program materials

TEST_F(GrMaterialTest, MultiPassRecordsAreHandedOverPassByPass) {
    const std::vector<HGrTexture> textures = {Texture(), nullptr, Texture()};
    const uint32_t bufferOp[] = {0, 21};
    const uint32_t stageCount[] = {1, 2};
    const uint32_t argFlags[] = {0x3, 0x1, 0x401};
    const uint32_t colorOp[] = {0, 23, 3};
    const uint32_t alphaOp[] = {0, 16, 16};
    const uint32_t texFlags[] = {GR_TEXFLAG_PROJECTED | GR_TEXFLAG_CARRIED, GR_TEXFLAG_TRANSFORM, 0};
    const int32_t texArray[] = {0, -2, 1};
    const int32_t texTransform[] = {5, 2, 7};
    const HGrMaterial material =
        Own(GrMaterialCreateMultiPass(2, bufferOp, stageCount, 3, argFlags, textures.data(), colorOp, alphaOp,
                                      texFlags, texArray, texTransform, 0, 0));
    EXPECT_EQ((std::vector<uint32_t>{IdOf(textures[0]), IdOf(textures[2])}), SetIds(material));
    const Pass first = GetPass(material, 0, 7);
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(first.last);
    ASSERT_EQ(2u, first.records.size());
    // Stage 0 lacks the transform flag, so its transform 5 arrives as -1 and the projected flag is
    // dropped with it. The carried flag is repeated on the terminator, whose colour operation is
    // the pass's buffer operation, 0.
    const DdiStageDef expected0[] = {
        {0x3, 0, 0, GR_TEXFLAG_CARRIED, 0, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x7FFFFFFF, 0, 24, GR_TEXFLAG_CARRIED, -1, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(SameRecord(expected0[i], first.records[i])) << i << Text(first.records[i]);
    // The {2} is the record count of the first pass. This pass needs 3, two stages and a
    // terminator, so a room of 3 is just enough and the request with room for 2 further down
    // fails.
    const Pass second = GetPass(material, 1, 3, {2});
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.last);
    ASSERT_EQ(3u, second.records.size());
    // The first record gains two flags the caller did not give: bump environment mapping from
    // colour operation 23 and the procedural one from array value -2. Buffer operation 21 reaches
    // the terminator as 7.
    const DdiStageDef expected1[] = {
        {0x1, 23, 16, GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_BUMP_ENV_MAP | DDI_TEXFLAG_PROCEDURAL_3D, -1, -2, 2,
         0xFFFFFFFF, 0xFFFFFFFF},
        {0x401, 3, 16, 0, 1, 1, -1, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x7FFFFFFF, 7, 24, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SameRecord(expected1[i], second.records[i])) << i << Text(second.records[i]);
    // Too little room: the default pass.
    ExpectDefaultPass(GetPass(material, 1, 2, {2}));
    // The material has two passes, so index 2 is past the end and gets the default pass as well.
    ExpectDefaultPass(GetPass(material, 2, 7, {2, 3}));

    const Info info = InfoOf(material);
    // Highest array index 1 gives 2; highest transform with its flag set, 2, gives 3. The
    // transforms 5 and 7 have no flag and do not count.
    EXPECT_EQ(2u, IGrMaterialGetTexArrayRange(ObjectOf(material)));
    EXPECT_EQ(3u, IGrMaterialGetTexTransformRange(ObjectOf(material)));
    EXPECT_EQ(0x4000u | 0x100000 | 0x80000, info.shaderFlags & (0x4000 | 0x100000 | 0x80000 | 0x20000));
    // A pass that loads: neither translucent nor "nothing loads".
    EXPECT_EQ(0u, info.shaderFlags & (0x4000000 | 0x8000000));
    EXPECT_EQ(2u, info.sortOrder);
}

// The passes' buffer operations decide here, since the stage operations are all 0. Two passes of 3
// are exactly translucent, 3 with 13 inexactly, and 17 with 1 not at all, though nothing loads in
// any of the three.
TEST_F(GrMaterialTest, MultiPassTranslucencyAndTextureArrays) {
    const std::vector<HGrTexture> textures = Textures(2);
    const uint32_t stageCount[] = {1, 1};
    const uint32_t colorOp[] = {0, 0};
    const uint32_t alphaOp[] = {0, 0};
    const auto make = [&](uint32_t blend0, uint32_t blend1, const int32_t* texArray) {
        const uint32_t bufferOp[] = {blend0, blend1};
        return Own(GrMaterialCreateMultiPass(2, bufferOp, stageCount, 2, nullptr, textures.data(), colorOp,
                                             alphaOp, nullptr, texArray, nullptr, 0, 0));
    };
    EXPECT_EQ(0x4000000u | 0x8000000, InfoOf(make(3, 3, nullptr)).shaderFlags & 0xC400000);
    EXPECT_EQ(0x4400000u | 0x8000000, InfoOf(make(3, 13, nullptr)).shaderFlags & 0xC400000);
    EXPECT_EQ(0x8000000u, InfoOf(make(17, 1, nullptr)).shaderFlags & 0xC400000);
    // Array indices must run without a gap. {0, 2} sets bits 0 and 2, which is 5, while a range of
    // 3 requires (1 << 3) - 1 = 7.
    const int32_t gap[] = {0, 2};
    EXPECT_DEATH(make(0, 3, gap), "\\(1u << m_texArrayRange\\) - 1 == texArrayBits");
}

TEST_F(GrMaterialTest, ProgramsAreSharedByKindAndBytesAndKeepTheirFirstNames) {
    // The length is given because the bytes contain zeros, at which a plain string literal would
    // be cut short.
    const std::string tokens("\x01\x01\xFF\xFF\xFF\xFF\x00\x00", 8);
    const HGrMaterialProgram a = Program(GR_PROGRAM_PIXEL, tokens, {"grTexTrans0", "waterPattern"});
    const HGrMaterialProgram b = Program(GR_PROGRAM_PIXEL, tokens, {"other"});
    const HGrMaterialProgram v = Program(GR_PROGRAM_VERTEX, tokens);
    // Handles a and b differ, so the objects behind them are compared: kind and bytes alike means
    // one object, and the other names of b do not count. The vertex program has the same bytes but
    // another kind, and stays separate.
    EXPECT_EQ(HandleGet((HHandle)a, HandleMakeKey("grmp")), HandleGet((HHandle)b, HandleMakeKey("grmp")));
    EXPECT_NE(HandleGet((HHandle)a, HandleMakeKey("grmp")), HandleGet((HHandle)v, HandleMakeKey("grmp")));

    const std::vector<HGrTexture> textures = Textures(3);
    const HGrMaterialProgram pixel[] = {a, b};
    const HGrMaterialProgram vertex[] = {v, nullptr};
    const uint32_t textureCount[] = {2, 1};
    const uint32_t frameBlend[] = {3, 7};
    const int32_t texArray[] = {0, -3, 1};
    const HGrMaterial material = Own(GrMaterialCreateProgram(2, pixel, vertex, textureCount, textures.data(),
                                                             nullptr, texArray, nullptr, frameBlend, 0, 0));
    const Info info = InfoOf(material);
    EXPECT_EQ(0x10000000u | 0x20000000 | 0x4000000 | 0x400000 | 0x100000,
              info.shaderFlags & (0x10000000 | 0x20000000 | 0x4000000 | 0x400000 | 0x100000));
    EXPECT_EQ(11u, info.sortOrder);
    const Pass first = GetPass(material, 0, 7);
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(3u, first.records.size());
    // The second texture of the first pass. Its argument flags of 3 and its operations were filled
    // in, as the caller gave none, and array value -3 again brings the procedural flag.
    EXPECT_TRUE(SameRecord({3, 0, 16, DDI_TEXFLAG_PROCEDURAL_3D, 1, -3, -1, 0xFFFFFFFF, 0xFFFFFFFF},
                           first.records[1]))
        << Text(first.records[1]);
    const DdiStageDef& terminator = first.records[2];
    // The terminator carries the pass's frame blend as its colour operation and also names its
    // programs, which the texture records leave at 0xFFFFFFFF.
    EXPECT_EQ(3u, terminator.colorOp);
    EXPECT_EQ(24u, terminator.alphaOp);
    EXPECT_NE(0xFFFFFFFFu, terminator.vertexProgram);
    const Pass second = GetPass(material, 1, 7, {3});
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.last);
    EXPECT_EQ(0xFFFFFFFFu, second.records[1].vertexProgram);
    // The second pass was given handle b, yet the driver sees the id of the first pass: the
    // sharing holds as far as the driver.
    EXPECT_EQ(terminator.pixelProgram, second.records[1].pixelProgram);

    uint32_t bytes = 0, count = 0;
    const void* data = nullptr;
    const char* const* names = nullptr;
    Callbacks().pixelProgramGetData(terminator.pixelProgram, &bytes, &data, &count, &names);
    EXPECT_EQ(tokens, std::string((const char*)data, bytes));
    ASSERT_EQ(2u, count);
    // The names are those given with a, the first handle made; the list given with b was dropped.
    EXPECT_STREQ("grTexTrans0", names[0]);
    EXPECT_STREQ("waterPattern", names[1]);
    Callbacks().vertexProgramGetData(terminator.vertexProgram, &bytes, &data, &count, &names);
    EXPECT_EQ(8u, bytes);
    EXPECT_EQ(0u, count);
    // Program materials are built from records and are not binary; that answer is for the
    // precompiled ones.
    EXPECT_FALSE(Callbacks().materialIsBinary(info.shaderId));
}

// ---------------------------------------------------------------------------
// Precompiled materials

TEST_F(GrMaterialTest, FileHeadersAreAppliedWhenTheMaterialIsFirstUsed) {
    // The file asks for 3 textures and 1 transform, and its sort code 4 comes out as sort order 7.
    const std::u16string path = PlainFile(FileFor(3, 1, 4));
    CTestLogCapture log;
    const HGrMaterial exact = FromFile(path, Textures(3), {9});
    const Info info = InfoOf(exact);
    EXPECT_TRUE(log.TakeTexts().empty());
    EXPECT_EQ(7u, info.sortOrder);
    EXPECT_TRUE(IGrMaterialIsValid(ObjectOf(exact)));
    EXPECT_TRUE(GrMaterialIsReady(exact));
    EXPECT_TRUE(Callbacks().materialIsBinary(info.shaderId));

    // One texture too many is logged but accepted. One too few is logged in the same words and
    // makes the material invalid, as does a missing transform.
    const HGrMaterial more = FromFile(path, Textures(4), {9});
    // The validity check comes before the log is read because asking is what applies the header,
    // and with it writes the line.
    EXPECT_TRUE(IGrMaterialIsValid(ObjectOf(more)));
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, "Material expected 3 textures but got 4."}}),
              log.TakeLines());
    const HGrMaterial fewer = FromFile(path, Textures(2), {9});
    EXPECT_FALSE(IGrMaterialIsValid(ObjectOf(fewer)));
    EXPECT_FALSE(GrMaterialIsReady(fewer));
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, "Material expected 3 textures but got 2."}}),
              log.TakeLines());
    const HGrMaterial noTransform = FromFile(path, Textures(3));
    EXPECT_FALSE(IGrMaterialIsValid(ObjectOf(noTransform)));
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  {0, "Material " + TestNarrow(path) + " expected 1 texture transform indices but got 0."}}),
              log.TakeLines());
    // One file, one load: every material shares the shader data.
    EXPECT_EQ(0u, IGrMaterialGetPendingFileCount());
}

TEST_F(GrMaterialTest, PrecompiledShadersTakeTheirFlagsFromTheCallerAndTheFile) {
    TestMaterialHeader header;
    // These two file flags become shader flags 0x4000 and 0x100000. Whole words are compared
    // below, so an extra bit fails the test too.
    header.flags = 0x0001 | 0x0040; // bump environment map, generated coordinates
    const std::string bytes = CTestMaterialFile().Header(header).Bytes();
    const std::vector<HGrTexture> textures = Textures(1);
    const HGrMaterial culled = FromData(bytes, textures);
    const HGrMaterial unculled =
        Own(GrMaterialCreateFromData((uint32_t)bytes.size(), bytes.data(), 1, textures.data(), 0, nullptr,
                                     GR_MATERIAL_DISABLE_CULLING | 0x4000 | 0x1));
    const Info a = InfoOf(culled);
    const Info b = InfoOf(unculled);
    EXPECT_NE(a.shaderId, b.shaderId);
    EXPECT_EQ(0x4000u | 0x100000, a.shaderFlags);
    // The file's two bits stay, and the caller's three flags add 0x10, 0x1000 and 0x2. Because the
    // caller's flags enter the shader, equal bytes still give two shaders.
    EXPECT_EQ(0x4000u | 0x100000 | 0x10 | 0x1000 | 0x2, b.shaderFlags);
    EXPECT_DEATH(
        GrMaterialCreateFromData((uint32_t)bytes.size(), bytes.data(), 1, textures.data(), 0, nullptr, 0x400),
        "!\\(materialFlags & invalidFlags\\)");
}

TEST_F(GrMaterialTest, NamesShareOneLoadButLetterCaseCounts) {
    const std::string dir = TestTempPath(TestUniqueName("matcase", ""));
    // Both files have the same contents, so the different shader ids show that files are told
    // apart by name and not by bytes. It also keeps the test valid on a file system that treats
    // the two names as one file.
    ASSERT_TRUE(TestWriteFile(dir + "a.amat", FileFor(1)));
    ASSERT_TRUE(TestWriteFile(dir + "A.amat", FileFor(1)));
    const std::vector<HGrTexture> textures = Textures(1);
    const HGrMaterial a = FromFile(TestWiden(dir + "a.amat"), textures);
    const HGrMaterial b = FromFile(TestWiden(dir + "a.amat"), textures);
    const HGrMaterial c = FromFile(TestWiden(dir + "A.amat"), textures);
    EXPECT_EQ(ObjectOf(a), ObjectOf(b));
    EXPECT_NE(InfoOf(a).shaderId, InfoOf(c).shaderId);
    EXPECT_TRUE(IGrMaterialIsValid(ObjectOf(c)));
}

TEST_F(GrMaterialTest, FilesThatCannotBeReadLeaveTheMaterialInvalid) {
    struct Case {
        std::string bytes; // empty: no file at all
        std::string message;
    } cases[] = {
        {"", "Material '%s' file not found"},
        {"AM", "Failed to load material from '%s': No or insufficient data"},
        {CTestMaterialFile(4, "TAMA").Bytes(), "Failed to load material from '%s': Incorrect signature"},
        {CTestMaterialFile(3).Bytes(), "Failed to load material from '%s': Incorrect version"},
        {CTestMaterialFile(5).Header({}).Bytes(), "Failed to load material from '%s': Incorrect version"},
    };
    for (const Case& c : cases) {
        std::u16string path;
        if (c.bytes.empty())
            path = TestWiden(TestTempPath(TestUniqueName("missing", ".amat")));
        else
            path = PlainFile(c.bytes);
        CTestLogCapture log;
        const HGrMaterial material = FromFile(path, Textures(1));
        std::string message = c.message;
        // The path is made up at run time, so it is put in place of the two characters %s before
        // the comparison.
        message.replace(message.find("%s"), 2, TestNarrow(path));
        // Read at once, or when first used (the file may not be ready yet).
        EXPECT_FALSE(IGrMaterialIsValid(ObjectOf(material)));
        EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, message}}), log.TakeLines());
        EXPECT_FALSE(GrMaterialIsReady(material));
        const Info info = InfoOf(material);
        // An unreadable file leaves the material usable as a plain opaque one: sort order 2 and
        // the default pass, so drawing with it needs no special case.
        EXPECT_EQ(2u, info.sortOrder);
        ExpectDefaultPass(GetPass(material, 0, 7));
        // The counts start at 9 so that the check for 0 shows the callback wrote its output, even
        // though it returns no chunk.
        uint32_t flags = 0, transformCount = 9, chunkBytes = 9;
        const uint32_t* transforms = nullptr;
        EXPECT_EQ(nullptr, Callbacks().materialGetBinaryShader(info.shaderId, AMAT_CHUNK_EFFECT, &flags,
                                                               &transformCount, &transforms, &chunkBytes));
        EXPECT_EQ(0u, chunkBytes);
    }
    EXPECT_EQ(0u, IGrMaterialGetPendingFileCount());
}

TEST_F(GrMaterialTest, AnArchiveFileStillToComeIsWaitedForNotRefused) {
    // An id the test has not stored yet. Until the file comes, the material counts as pending and
    // answers like a broken one (not ready, invalid, default pass), but nothing is logged.
    constexpr FileId LATE_ID = 0x3001;
    CTestLogCapture log;
    const HGrMaterial material = FromFile(IdPath(LATE_ID), Textures(1));
    EXPECT_EQ(1u, IGrMaterialGetPendingFileCount());
    EXPECT_FALSE(GrMaterialIsReady(material));
    EXPECT_FALSE(IGrMaterialIsValid(ObjectOf(material)));
    EXPECT_EQ(2u, InfoOf(material).sortOrder);
    ExpectDefaultPass(GetPass(material, 0, 7));
    // Several frames pass without the file, to show that the request is neither given up nor
    // reported with time.
    EndFrames(3);
    EXPECT_EQ(1u, IGrMaterialGetPendingFileCount());
    EXPECT_TRUE(log.TakeTexts().empty()) << "an absent archive file is no failure";

    StoreInArchive(LATE_ID, FileFor(1, 0, 11));
    // The file arrives in the background, so frames are ended one at a time until the pending
    // count drops to 0. Sort code 11 then gives order 9 in place of the earlier 2.
    EXPECT_TRUE(TestWaitUntil([&] {
        EndFrames(1);
        return IGrMaterialGetPendingFileCount() == 0;
    }));
    EXPECT_TRUE(GrMaterialIsReady(material));
    EXPECT_TRUE(IGrMaterialIsValid(ObjectOf(material)));
    EXPECT_EQ(9u, InfoOf(material).sortOrder);
    EXPECT_TRUE(log.TakeTexts().empty());
}

// A whole "DX9S" chunk, head and all, as the effect kit builds one.
std::string EffectChunk(const std::string& payload) {
    // The head is the four-character tag and a 32-bit payload size, 8 bytes together. The driver
    // receives the chunk with this head, which is why the test below skips 8 bytes to reach the
    // payload.
    std::string chunk = "DX9S";
    TestMaterialPut32(&chunk, (uint32_t)payload.size());
    return chunk + payload;
}

TEST_F(GrMaterialTest, MaterialsFromMemoryResolveAtOnceAndHandTheEffectToTheDriver) {
    TestMaterialHeader header;
    header.textureCount = 2;
    header.texTransformRange = 2;
    // Bit 1 claims a special type for the second texture, while the textures given are plain. The
    // mismatch is logged and the material stays valid.
    header.textureTypes = 0x2;
    header.flags = 0x0080 | 0x0020;
    header.textureMasks[0] = 0x1;
    // Level 3 uses bit 1, the second texture, and level 0 uses bit 0. The reference check at the
    // end asks for level 3, so taking the wrong level's mask would mark the wrong texture.
    header.textureMasks[3] = 0x2;
    const std::string effect = "DX9S payload, 27 bytes long";
    const std::string bytes =
        CTestMaterialFile().Chunk("ODD", "x").Header(header).Raw(EffectChunk(effect)).Bytes();
    CTestLogCapture log;
    const std::vector<HGrTexture> textures = Textures(2);
    const HGrMaterial material = FromData(bytes, textures, {4, 6});
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  {2, "Embedded material texture types 0x2 don't match collage 0x0!"}}),
              log.TakeLines());
    EXPECT_TRUE(IGrMaterialIsValid(ObjectOf(material)));
    const Info info = InfoOf(material);
    EXPECT_EQ(0x4000000u | 0x20000, info.shaderFlags & (0x4000000 | 0x20000));
    uint32_t flags = 0, transformCount = 0, chunkBytes = 0;
    const uint32_t* transforms = nullptr;
    const uint8_t* const chunk = Callbacks().materialGetBinaryShader(
        info.shaderId, AMAT_CHUNK_EFFECT, &flags, &transformCount, &transforms, &chunkBytes);
    ASSERT_NE(nullptr, chunk);
    EXPECT_EQ(8 + effect.size(), chunkBytes);
    EXPECT_EQ(effect, std::string((const char*)chunk + 8, effect.size()));
    // The driver gets the same flags as the material reports, including the translucent bit
    // 0x4000000 and 0x20000 derived from the file's flags.
    EXPECT_EQ(info.shaderFlags, flags);
    ASSERT_EQ(2u, transformCount);
    EXPECT_EQ(6u, transforms[1]);
    // The same bytes again share the shader data and so the shader.
    const HGrMaterial again = FromData(bytes, textures, {4, 6});
    EXPECT_EQ(ObjectOf(material), ObjectOf(again));
    // No "GRSN": the pass request fails.
    ExpectDefaultPass(GetPass(material, 0, 7));

    // The header's mask of a shader level picks the textures referenced.
    EXPECT_TRUE(GrDeviceFlush(m_device));
    // The flush before this sends out commands still queued, and clearing then leaves the
    // recording empty, so the one reference command found below comes from the call under test.
    GetDriver().Clear();
    IGrMaterialReferenceTextures(ObjectOf(material), m_deviceId, 3, 1.0f);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    const auto refs = GetDriver().OfType(DDI_CMD_REFERENCE_TEXTURES);
    ASSERT_EQ(1u, refs.size());
    const std::vector<uint32_t> words = refs[0].Tail<DdiCmdReferenceTextures, uint32_t>();
    const auto marked = [&](uint32_t id) {
        // The command's tail is a bit set with 32 ids to a word: id 37 would be word 1, bit 5. The
        // size test counts ids beyond the last word as unmarked.
        return id / 32 < words.size() && (words[id / 32] >> (id % 32) & 1);
    };
    EXPECT_FALSE(marked(IdOf(textures[0])));
    EXPECT_TRUE(marked(IdOf(textures[1])));
}

TEST_F(GrMaterialTest, FileLayersArePlannedWithTheFilesTextureFields) {
    TestMaterialHeader header;
    header.textureCount = 3;
    header.texTransformRange = 2;
    const auto fileWith = [&](const std::vector<TestMaterialLayer>& layers) {
        // A layer lists its operation, array value, transform index, flags and texture index, in
        // that order. The texture index is free: the first layer below uses texture 2, the second
        // texture 0.
        return CTestMaterialFile().Header(header).Layers(layers).Bytes();
    };
    const std::vector<HGrTexture> textures = Textures(3);
    // File flag 0x800 asks for projected coordinates: kept only where they
    // are generated.
    const HGrMaterial material =
        FromData(fileWith({{0, -5, 1, 0x800, 2}, {12, 1, -1, 0x800, 0}}), textures, {40, 41});
    const Pass pass = GetPass(material, 0, 7);
    ASSERT_TRUE(pass.ok) << pass.records.size();
    EXPECT_TRUE(pass.last);
    ASSERT_EQ(3u, pass.records.size());
    // Transform index 1 picks 41 from the caller's list {40, 41}, and the file's array value -5
    // reaches the driver as -2 with the procedural flag.
    EXPECT_TRUE(SameRecord(
        {0x1, 0, 16, GR_TEXFLAG_PROJECTED | DDI_TEXFLAG_PROCEDURAL_3D, 2, -2, 41, 0xFFFFFFFF, 0xFFFFFFFF},
        pass.records[0]))
        << Text(pass.records[0]);
    EXPECT_EQ(0, pass.records[1].texLayer);
    EXPECT_EQ(1, pass.records[1].texArray);
    EXPECT_EQ(-1, pass.records[1].texTransform);
    // File operation 12 is numbered 13 in the engine, so operations are translated on the way and
    // not copied. This layer has no transform and so loses its projected flag.
    EXPECT_EQ(13u, pass.records[1].colorOp);
    EXPECT_EQ(0u, pass.records[1].texFlags);

    // Layers the splitter would not take, or a transform the list lacks:
    // the default pass, never a fault.
    const std::vector<std::vector<TestMaterialLayer>> refused = {
        {{0, 0, 2, 0, 0}},                           // transform index beyond the list
        {{0, 0, -7, 0, 0}},                          // negative index other than -1
        {{0, 0, -1, 0, 0}, {3, 0, -1, 0x100000, 1}}, // texture identity without an argument
        std::vector<TestMaterialLayer>(33),          // more layers than a pass plan holds
    };
    for (const auto& layers : refused) {
        // A refused layer list does not stop the material from being created; the refusal shows
        // when a pass is asked for.
        const HGrMaterial bad = FromData(fileWith(layers), textures, {40, 41});
        ExpectDefaultPass(GetPass(bad, 0, 7));
    }
    // The same material that worked with room for 7 needs 3 records, so room for 1 gives the
    // default pass.
    ExpectDefaultPass(GetPass(material, 0, 1));
}

TEST_F(GrMaterialTest, WaitingForTexturesIsAskedFor) {
    // Nothing is stored under this id, so the texture stays unloaded through the whole test and
    // the answers do not depend on timing.
    const HGrTexture late = Keep(GrTextureCreateFromFile(IdPath(0x3002).c_str(), 0));
    const uint32_t op = 0;
    const HGrMaterial waits =
        Own(GrMaterialCreate(1, &late, &op, nullptr, nullptr, nullptr, GR_MATERIAL_WAIT_TEXTURES, 0));
    // Without the wait flag the missing texture is ignored and the material is ready at once. The
    // third material has the flag and a loaded texture, showing that the flag alone does not hold
    // a material back.
    const HGrMaterial doesNot = Own(GrMaterialCreate(1, &late, &op, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(GrMaterialIsReady(waits));
    EXPECT_TRUE(GrMaterialIsReady(doesNot));
    const HGrTexture loaded = Texture();
    const HGrMaterial ready =
        Own(GrMaterialCreate(1, &loaded, &op, nullptr, nullptr, nullptr, GR_MATERIAL_WAIT_TEXTURES, 0));
    EXPECT_TRUE(GrMaterialIsReady(ready));
}

} // namespace
