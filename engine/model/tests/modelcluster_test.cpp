// Ground-cover clusters out of loose model files the writer makes: which
// files give a geoset, how textures are shared between files and folders,
// and the flags the map reads.

#include "engine/model/modelcluster.h"

#include "engine/model/model.h"
#include "engine/model/modelresint.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grgeoset.h"
#include "tools/modelgen/modelbloat.h"

#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A marker no output should hold after being written. The result arrays start with it, so a test
// can tell a slot the call left alone from one it set to 0.
constexpr uint32_t UNTOUCHED = 0xA5A5A5A5;

// A tuft: the demo box's one geoset drawn with one layered material of one
// stage naming the texture.
ModelGenModel Tuft(const std::u16string& texture, uint8_t blendFlags = 0x1, uint8_t op = 4,
                   uint16_t stageFlags = 0x20) {
    // The box is copied, so a caller may alter the result freely. Textures and layered materials
    // are replaced whole, which leaves one texture in the list and makes the stage's index 0 name
    // it.
    ModelGenModel model = TestModelFind("box").model;
    model.textures = {texture};
    ModelGenLayeredMtl mtl;
    mtl.blendFlags = blendFlags;
    ModelGenLayeredStage stage;
    stage.flags = stageFlags;
    stage.operation = op;
    stage.texture = 0;
    mtl.stages = {stage};
    model.geometry.layeredMtls = {mtl};
    return model;
}

// Keeps every handle a test receives until TearDown, then requires that no model resource is left.
// A test therefore must not close the handles in a Result itself, or they would be closed twice.
class ModelClusterTest : public ::testing::Test {
protected:
    void SetUp() override { IModelSetRetainUnused(false); }
    void TearDown() override {
        // Handles go first, then the unused models, and only then is the count read. The list also
        // holds nulls, from refused files and from texture slots past the count, so the close used
        // here has to accept null.
        for (const HHandle handle : m_handles)
            HandleCloseSafe(handle);
        IModelDestroyUnused();
        EXPECT_EQ(IModelResourceCount(), 0u);
    }

    // A folder of this test's own.
    static std::string Folder(const std::string& stem) {
        // The name is made unique because textures are shared by folder: two tests, or two calls
        // in one test, must not land in the same one.
        const std::string folder = TestTempPath(TestUniqueName(stem, "d"));
        std::filesystem::create_directories(folder);
        return folder;
    }

    // The model's bloated file in the folder, by its wide path.
    static std::u16string Write(const std::string& folder, const std::string& name,
                                const ModelGenModel& model) {
        // Only the bloated form reaches the disk. The write is checked with EXPECT, not ASSERT,
        // because gtest's ASSERT macros return without a value and cannot stand in a function that
        // returns one.
        const ModelGenBytes bytes = ModelGenBloatModel(model).bloated;
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(TestWriteFile(path, std::string(bytes.begin(), bytes.end())));
        return TestWidePath(path);
    }

    // The arrays are all as long as the file list but are not indexed alike. Geosets, indices and
    // flags go by file; textures go by texture number, and indices[i] leads from file i to its
    // entry there.
    struct Result {
        std::vector<HGrGeoset> geosets;
        uint32_t textureCount = UNTOUCHED;
        std::vector<uint32_t> indices;
        std::vector<HGrTexture> textures;
        std::vector<uint32_t> flags;
    };

    // The clusters of the files; every handle handed out is closed with
    // the test.
    Result Create(const std::vector<std::u16string>& paths) {
        const uint32_t count = (uint32_t)paths.size();
        std::vector<const char16_t*> names;
        // The names borrow the strings' storage, so the paths must stay alive and unchanged until
        // the call returns.
        for (const std::u16string& path : paths)
            names.push_back(path.c_str());
        Result result;
        // Handles start as a non-null dummy, so a null found afterwards was written by the call.
        // This also means the call has to overwrite all the entries, since the loop below hands
        // them over to be closed.
        result.geosets.assign(count, (HGrGeoset)(uintptr_t)1);
        result.indices.assign(count, UNTOUCHED);
        result.textures.assign(count, (HGrTexture)(uintptr_t)1);
        result.flags.assign(count, UNTOUCHED);
        ModelClusterCreate(count, names.data(), result.geosets.data(), &result.textureCount,
                           result.indices.data(), result.textures.data(), result.flags.data());
        // Texture slots are collected over the full length and not just up to textureCount; the
        // surplus ones are null.
        for (uint32_t i = 0; i < count; ++i) {
            m_handles.push_back((HHandle)result.geosets[i]);
            m_handles.push_back((HHandle)result.textures[i]);
        }
        return result;
    }

    std::vector<HHandle> m_handles;
};

// Three files that name one texture in their folder share it; the entries
// after the textures are null.
TEST_F(ModelClusterTest, FilesOfOneFolderShareTheirTexture) {
    // The second file spells the name in capitals, so one shared texture also shows that names are
    // matched without regard to case. No grass.dds is written to the folder, yet the texture
    // handle must still be non-null.
    const std::string folder = Folder("tufts");
    const Result r =
        Create({Write(folder, "a.mdl", Tuft(u"grass.dds")), Write(folder, "b.mdl", Tuft(u"GRASS.dds")),
                Write(folder, "c.mdl", Tuft(u"grass.dds"))});
    EXPECT_EQ(r.textureCount, 1u);
    EXPECT_EQ(r.indices, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_TRUE(r.textures[0]);
    EXPECT_FALSE(r.textures[1]);
    EXPECT_FALSE(r.textures[2]);
    for (uint32_t i = 0; i < 3; ++i) {
        // ASSERT stops the test here, before a null geoset could be passed to the count query.
        ASSERT_TRUE(r.geosets[i]) << i;
        uint32_t vertices = 0, indices = 0;
        GrGeosetGetCounts(r.geosets[i], &vertices, &indices);
        // A box whose faces share no vertices: 6 faces of 4 vertices make 24, and 6 faces of 2
        // triangles make 36 indices.
        EXPECT_EQ(vertices, 24u);
        EXPECT_EQ(indices, 36u);
    }
}

// The same relative name in two folders is two textures; five files of two
// textures leave the last three entries null.
TEST_F(ModelClusterTest, FoldersKeepTheirTexturesApart) {
    // Texture numbers follow first appearance in the file list. The left folder comes first and
    // gets 0, the right gets 1, so the order left, right, left, right, right reads 0, 1, 0, 1, 1.
    const std::string left = Folder("left"), right = Folder("right");
    const Result r =
        Create({Write(left, "a.mdl", Tuft(u"grass.dds")), Write(right, "a.mdl", Tuft(u"grass.dds")),
                Write(left, "b.mdl", Tuft(u"grass.dds")), Write(right, "b.mdl", Tuft(u"grass.dds")),
                Write(right, "c.mdl", Tuft(u"grass.dds"))});
    EXPECT_EQ(r.textureCount, 2u);
    EXPECT_EQ(r.indices, (std::vector<uint32_t>{0, 1, 0, 1, 1}));
    EXPECT_TRUE(r.textures[0]);
    EXPECT_TRUE(r.textures[1]);
    EXPECT_NE(r.textures[0], r.textures[1]);
    for (uint32_t k = 2; k < 5; ++k)
        EXPECT_FALSE(r.textures[k]) << k;
}

// What a file must be to give a cluster, one file a case beside a good one
// that must still come through.
TEST_F(ModelClusterTest, OnlySimpleModelsAreClusters) {
    // accepted says whether the file gets a geoset and no refusal line. cullingWarning is separate
    // from it: a file may be warned about and still accepted.
    struct Case {
        const char* title;
        ModelGenModel model;
        bool accepted;
        bool cullingWarning;
    };
    ModelGenModel twoGeosets = Tuft(u"grass.dds");
    twoGeosets.geometry.geosets.push_back(twoGeosets.geometry.geosets[0]);
    ModelGenModel twoMaterials = Tuft(u"grass.dds");
    twoMaterials.geometry.layeredMtls.push_back(twoMaterials.geometry.layeredMtls[0]);
    ModelGenModel withBlits = Tuft(u"grass.dds");
    // Only the format level changes here; geoset, material and stage stay those of an accepted
    // tuft, so the refusal can come from nothing else.
    withBlits.geometry.mtlFormatLevel = 1;
    ModelGenModel twoStages = Tuft(u"grass.dds");
    twoStages.geometry.layeredMtls[0].stages.push_back(twoStages.geometry.layeredMtls[0].stages[0]);
    // Material flags 0x1 and 0 pass, the latter with the warning, while 0x9 is refused for its
    // extra bit 0x8. Stage flags 0x20 and 0 pass and 0x40 does not. Rows that leave out the last
    // argument use Tuft's default stage flags, 0x20.
    const Case kCases[] = {
        {"culling off, blending by alpha", Tuft(u"grass.dds", 0x1, 4, 0x20), true, false},
        {"an opaque stage need not say so", Tuft(u"grass.dds", 0x1, 4, 0), true, false},
        {"culling on still draws, with a warning", Tuft(u"grass.dds", 0, 4), true, true},
        {"a later stage is not looked at", twoStages, true, false},
        {"stage operation 0", Tuft(u"grass.dds", 0x1, 0), false, false},
        {"another material flag", Tuft(u"grass.dds", 0x9, 4), false, false},
        {"another stage flag", Tuft(u"grass.dds", 0x1, 4, 0x40), false, false},
        {"two geosets", twoGeosets, false, false},
        {"two materials", twoMaterials, false, false},
        {"stages with blit bytes", withBlits, false, false},
    };
    const std::string folder = Folder("cases");
    // The good file takes slot 0 in each call, and the cases name the same texture in the same
    // folder. That is why the texture count below is 1 whether or not the case is accepted.
    const std::u16string good = Write(folder, "good.mdl", Tuft(u"grass.dds"));
    uint32_t n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // A new file name for each case keeps a file from being overwritten while handles made
        // from it are still held for TearDown.
        const std::u16string path = Write(folder, "case" + std::to_string(n++) + ".mdl", c.model);
        CTestLogCapture log;
        const Result r = Create({good, path});
        EXPECT_TRUE(r.geosets[0]);
        EXPECT_EQ(r.geosets[1] != nullptr, c.accepted);
        // A refused file also gets index 0, so the index alone does not show that a file has a
        // texture. The geoset has to be checked first.
        EXPECT_EQ(r.indices[1], 0u);
        EXPECT_EQ(r.textureCount, 1u);
        const std::string shown(path.begin(), path.end());
        EXPECT_EQ(log.CountLines("Model: GetClusterInfo failed on '" + shown + "' (undefined)"),
                  c.accepted ? 0u : 1u)
            << log.Text();
        EXPECT_EQ(log.CountLines("ClusterModel '" + shown + "' doesn't use GR_MATERIAL_DISABLE_CULLING"),
                  c.cullingWarning ? 1u : 0u)
            << log.Text();
        if (!c.accepted) {
            // On refusal the flags slot is not written at all, unlike the geoset and the index. A
            // caller must not read it without a geoset.
            EXPECT_EQ(r.flags[1], UNTOUCHED);
        }
    }
}

// A file that cannot be loaded gives no geoset and is no texture, without
// the refusal's line: the loader has said why.
TEST_F(ModelClusterTest, AMissingFileGivesNothing) {
    const std::string folder = Folder("missing");
    const std::u16string good = Write(folder, "good.mdl", Tuft(u"grass.dds"));
    CTestLogCapture log;
    // The missing file stands first, so the good one is only reached if the call goes on after a
    // failure. The single texture counted is the good file's.
    const Result r = Create({TestWidePath(folder + "/none.mdl"), good});
    EXPECT_FALSE(r.geosets[0]);
    EXPECT_EQ(r.indices[0], 0u);
    EXPECT_EQ(r.flags[0], UNTOUCHED);
    EXPECT_TRUE(r.geosets[1]);
    EXPECT_EQ(r.textureCount, 1u);
    EXPECT_EQ(log.CountLines("GetClusterInfo"), 0u);
}

// Bit 0: the geometry's class flags have 0x1000; bit 1: the vertices carry
// texture coordinates.
TEST_F(ModelClusterTest, ClusterFlags) {
    ModelGenModel plain = Tuft(u"grass.dds");
    plain.geometry.geosets[0].uvSets.clear();
    ModelGenModel classed = Tuft(u"grass.dds");
    classed.geometry.classFlags |= 0x1000;
    // Guards the premise of the test: if the box had no texture coordinates to begin with,
    // clearing them in the plain model would change nothing.
    ASSERT_FALSE(Tuft(u"grass.dds").geometry.geosets[0].uvSets.empty());
    const std::string folder = Folder("flags");
    const Result r = Create({Write(folder, "plain.mdl", plain), Write(folder, "uv.mdl", Tuft(u"grass.dds")),
                             Write(folder, "classed.mdl", classed)});
    EXPECT_EQ(r.flags, (std::vector<uint32_t>{0, CLUSTER_FLAG_MULTITEXTURED,
                                              CLUSTER_FLAG_CLASS_1000 | CLUSTER_FLAG_MULTITEXTURED}));
}

// Each call spoils one argument and keeps the others valid, so only the check for that argument
// can fire. The string is a pattern gtest looks for in the dying process's error output, which
// must contain the parameter's name. The arrays can stay unset, since no call may get as far as
// using them.
TEST(ModelClusterDeathTest, EveryArgumentIsRequired) {
    const char16_t* names[1] = {u"x.mdl"};
    HGrGeoset geosets[1];
    HGrTexture textures[1];
    uint32_t count = 0, indices[1], flags[1];
    EXPECT_DEATH(ModelClusterCreate(0, names, geosets, &count, indices, textures, flags), "fileNameCount");
    EXPECT_DEATH(ModelClusterCreate(1, nullptr, geosets, &count, indices, textures, flags), "fileNames");
    EXPECT_DEATH(ModelClusterCreate(1, names, nullptr, &count, indices, textures, flags), "geosets");
    EXPECT_DEATH(ModelClusterCreate(1, names, geosets, nullptr, indices, textures, flags), "textureCount");
    EXPECT_DEATH(ModelClusterCreate(1, names, geosets, &count, nullptr, textures, flags), "textureIndices");
    EXPECT_DEATH(ModelClusterCreate(1, names, geosets, &count, indices, nullptr, flags), "textures");
    EXPECT_DEATH(ModelClusterCreate(1, names, geosets, &count, indices, textures, nullptr), "clusterFlags");
}

} // namespace
