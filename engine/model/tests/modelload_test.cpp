/*
 * Checks how model files become geometry and skeleton resources in the cache, from archive streams
 * and from loose files on disk. Tests on the fixture write a demo model's bytes, sometimes
 * altered, load them by path, and then look at the resources, the cache, the log and at times the
 * stream left in the archive. The cache outlives a single test, so the fixture expects it empty at
 * both ends and keeps a list of what was loaded to destroy afterwards. Because the cache answers
 * by name, a second load of a name only reads the file again once the first resource is gone.
 */
#include <gtest/gtest.h>

#include "engine/model/mdlfile.h"
#include "engine/model/modelload.h"
#include "engine/model/modelresint.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"
#include "base/services/riff.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// This path is both the name the loader opens and the name the cache keeps, so tests use it for
// loads and lookups alike. The returned string is a copy, since the buffer ends with the function.
std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// The container's bytes with chunk id replaced (empty: removed).
Bytes WithChunk(const Bytes& image, uint32_t id, const Bytes& chunk) {
    // A fatal ASSERT needs a function that returns void, so a failed open is only recorded here
    // and the code runs on.
    const HRiff riff = RiffOpen(RIFF_CREATE_WRITE, image.size(), image.data());
    EXPECT_NE(nullptr, riff);
    // The array takes the new chunk's content, so it has to be filled before RiffEndChunk, and the
    // container is saved only after that.
    TArray<uint8_t>* const data = RiffBeginChunk(riff, id);
    for (uint8_t byte : chunk)
        data->Add(byte);
    RiffEndChunk(riff, id);
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return Bytes(saved.begin(), saved.end());
}

// A string list chunk of the names.
Bytes NameList(const std::vector<std::u16string>& names) {
    // The layout is a 32-bit count, then each name in 16-bit units with its terminator, all
    // little-endian. A single name "ab" becomes 01 00 00 00 61 00 62 00 00 00.
    Bytes bytes;
    auto add32 = [&bytes](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back((uint8_t)(value >> shift));
    };
    add32((uint32_t)names.size());
    for (const std::u16string& name : names) {
        // Adding the null character makes it part of the string, so the loop writes the terminator
        // like any other unit.
        for (char16_t unit : name + u'\0') {
            bytes.push_back((uint8_t)unit);
            bytes.push_back((uint8_t)(unit >> 8));
        }
    }
    return bytes;
}

// A new default archive for every test, and a cache left empty by each.
class ModelLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("modelload");
        ASSERT_NE(nullptr, m_archive);
        // A resource left over from an earlier test would answer a load of the same name, and the
        // streams stored by this test would never be read.
        ASSERT_EQ(0u, IModelResourceCount());
    }
    void TearDown() override {
        // Holders go first: a skeleton lets go of its lineage.
        for (CModelResource* resource : m_loaded) {
            // A resource that still has a holder is left alone here; a lineage member's count, for
            // one, only drops when the skeleton holding it is destroyed.
            if (!resource->m_instanceCount)
                IModelResourceDestroy(resource);
        }
        // Lineage members that came in through another model's load are not in m_loaded. Once
        // their holders are gone, this sweep takes them.
        IModelDestroyUnused();
        EXPECT_EQ(0u, IModelResourceCount());
        FileCloseArchive(m_archive);
    }

    // The stream number selects which form of the model is written, so one file id can carry the
    // bloated form, the stored form or both. A failed ASSERT leaves only this helper, not the test
    // that called it.
    static void Store(FileId fileId, uint8_t stream, const Bytes& bytes) {
        uint32_t error = 0;
        const HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file) << error;
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }
    static void StoreBloated(const TestModel& demo) {
        Store(demo.fileId, MDL_STREAM_BLOATED, demo.files.bloated);
    }
    static void StoreStored(const TestModel& demo) { Store(demo.fileId, MDL_STREAM_STORED, demo.stored); }

    // Loads both, remembering them for the teardown; the file is closed.
    void Load(const std::u16string& name, CModelGeometryResource** geometry,
              CModelSkeletonResource** skeleton, HFile* file = nullptr) {
        // Either resource pointer may be null when a test wants only the other. A test that passes
        // file gets the open handle and has to close it.
        ModelLoadFile(name.c_str(), geometry, skeleton, file);
        if (skeleton && *skeleton)
            Remember(*skeleton);
        if (geometry && *geometry)
            Remember(*geometry);
    }
    void Remember(CModelResource* resource) {
        // The cache can hand out the same pointer for repeated loads, and a pointer listed twice
        // would be destroyed twice in the teardown.
        for (CModelResource* known : m_loaded) {
            if (known == resource)
                return;
        }
        m_loaded.push_back(resource);
    }

    HArchive m_archive = nullptr;
    std::vector<CModelResource*> m_loaded;
};

TEST_F(ModelLoadTest, ASecondLoadIsServedByTheCache) {
    const TestModel& box = TestModelFind("box");
    StoreBloated(box);
    const std::u16string name = IdPath(box.fileId);

    CModelGeometryResource* geometry = nullptr;
    CModelSkeletonResource* skeleton = nullptr;
    HFile file = nullptr;
    Load(name, &geometry, &skeleton, &file);
    ASSERT_NE(nullptr, file);
    FileClose(file);
    ASSERT_NE(nullptr, geometry);
    ASSERT_NE(nullptr, skeleton);
    EXPECT_EQ(box.model.geometry.geosets.size(), geometry->m_geom.m_geoCount);
    EXPECT_EQ(box.model.skeleton.sequences.size(), skeleton->m_skel.m_seqCount);
    // Loading alone takes no hold: the count stays 0 until an instance, a lineage or a batch load
    // takes one.
    EXPECT_EQ(0u, geometry->m_instanceCount);
    // Bit 0x40 marks a geometry read from a loose file, so one from the archive must not have it.
    EXPECT_EQ(0u, geometry->m_geom.m_geometryFlags & 0x40);

    // The stream may go: the cache answers without opening it.
    ASSERT_TRUE(FileDeleteId(m_archive, box.fileId));
    CModelGeometryResource* geometry2 = nullptr;
    CModelSkeletonResource* skeleton2 = nullptr;
    // The handle starts as a non-null dummy, so the null below proves that the loader wrote it and
    // did not just leave it untouched.
    file = (HFile)1;
    CTestLogCapture log;
    ModelLoadFile(name.c_str(), &geometry2, &skeleton2, &file);
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(geometry, geometry2);
    EXPECT_EQ(skeleton, skeleton2);
    // A failed open writes a log line, so an empty log shows that the deleted stream was not even
    // tried.
    EXPECT_EQ("", log.Text());

    EXPECT_EQ(geometry, ModelFindResource(MODEL_RESOURCE_GEOMETRY, name.c_str()));
    EXPECT_EQ(skeleton, ModelFindResource(MODEL_RESOURCE_SKELETON, name.c_str()));
    EXPECT_TRUE(ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, name.c_str()));
    EXPECT_FALSE(ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, IdPath(box.fileId + 100).c_str()));
}

TEST_F(ModelLoadTest, TheStoredFormAloneIsExpandedAndNeitherStreamFails) {
    const TestModel& figure = TestModelFind("figure");
    StoreStored(figure);
    // Without this check a bloated stream already present could serve the load, and the expansion
    // would go untested.
    ASSERT_FALSE(FileExistsId(m_archive, figure.fileId, MDL_STREAM_BLOATED));
    CModelGeometryResource* geometry = nullptr;
    CModelSkeletonResource* skeleton = nullptr;
    Load(IdPath(figure.fileId), &geometry, &skeleton);
    // The expanded form is written back into the archive, so the bloated stream exists after the
    // load.
    EXPECT_TRUE(FileExistsId(m_archive, figure.fileId, MDL_STREAM_BLOATED));
    EXPECT_EQ(figure.model.geometry.geosets.size(), geometry->m_geom.m_geoCount);
    EXPECT_EQ(figure.model.skeleton.sequences.size(), skeleton->m_skel.m_seqCount);

    const FileId missing = figure.fileId + 100;
    CTestLogCapture log;
    CModelGeometryResource* emptyGeometry = nullptr;
    CModelSkeletonResource* emptySkeleton = nullptr;
    HFile file = (HFile)1;
    Load(IdPath(missing), &emptyGeometry, &emptySkeleton, &file);
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(1u, log.CountLines("could not be opened (2)"));
    // A file that cannot be opened still yields resources, only empty ones. Callers get a geometry
    // with no geosets and a skeleton with no sequences, not null.
    ASSERT_NE(nullptr, emptyGeometry);
    EXPECT_EQ(0u, emptyGeometry->m_geom.m_geoCount);
    EXPECT_EQ(0u, emptySkeleton->m_skel.m_seqCount);
}

TEST_F(ModelLoadTest, LooseFilesAreReadAsTheyAreAndMarked) {
    const TestModel& box = TestModelFind("box");
    const std::u16string path = TestWiden(TestTempPath(TestUniqueName("box", ".mdl")));
    uint32_t error = 0;
    ASSERT_TRUE(
        FileWriteWhole(path.c_str(), box.files.bloated.data(), (uint32_t)box.files.bloated.size(), &error));
    CModelGeometryResource* geometry = nullptr;
    // Passing null for the skeleton asks for the geometry alone.
    Load(path, &geometry, nullptr);
    EXPECT_EQ(box.model.geometry.geosets.size(), geometry->m_geom.m_geoCount);
    EXPECT_EQ(0x40u, geometry->m_geom.m_geometryFlags & 0x40);
    FileDelete(path.c_str(), &error);
}

TEST_F(ModelLoadTest, AContainerOfAnotherTypeLeavesBothEmpty) {
    const TestModel& box = TestModelFind("box");
    // The demo model is shared by the tests and const, so the damage is done to a copy.
    Bytes image = box.files.bloated;
    image[4] = 3; // the type byte behind the signature
    Store(box.fileId, MDL_STREAM_BLOATED, image);
    CTestLogCapture log;
    CModelGeometryResource* geometry = nullptr;
    CModelSkeletonResource* skeleton = nullptr;
    HFile file = nullptr;
    Load(IdPath(box.fileId), &geometry, &skeleton, &file);
    EXPECT_NE(nullptr, file) << "the file is still handed out";
    FileClose(file);
    // Both resources come from one file, and the bad container is reported once, not once for each
    // of them.
    EXPECT_EQ(1u, log.CountLines("Model: invalid model file '0x780000'"));
    EXPECT_EQ(0u, geometry->m_geom.m_geoCount);
    EXPECT_EQ(0u, skeleton->m_skel.m_seqCount);
}

// A bloated stream whose skeleton chunk is of another version: the skeleton
// is rebuilt from the stored form once, the geometry alone never.
TEST_F(ModelLoadTest, AStaleSkeletonIsRebuiltOnceAndAGeometryAloneIsNot) {
    const TestModel& figure = TestModelFind("figure");
    Bytes skeletonChunk = figure.skeleton;
    skeletonChunk[0] = 37;
    const Bytes stale = WithChunk(figure.files.bloated, MDL_CHUNK_SKELETON, skeletonChunk);
    // The stored form is there from the start, so the geometry load below has the means to rebuild
    // and must still not do so.
    StoreStored(figure);
    Store(figure.fileId, MDL_STREAM_BLOATED, stale);
    const std::u16string name = IdPath(figure.fileId);

    {
        CTestLogCapture log;
        CModelGeometryResource* geometry = nullptr;
        Load(name, &geometry, nullptr);
        EXPECT_EQ(figure.model.geometry.geosets.size(), geometry->m_geom.m_geoCount);
        EXPECT_EQ(0u, log.CountLines("rebloating"));
        // Identical bytes show that the geometry load left the stale stream as it was, beyond
        // merely not logging a rebuild.
        EXPECT_EQ(TestReadArchiveId(m_archive, figure.fileId, MDL_STREAM_BLOATED),
                  std::string(stale.begin(), stale.end()));
    }
    CTestLogCapture log;
    CModelSkeletonResource* skeleton = nullptr;
    // The first load did not ask for the skeleton, so the cache has none under this name and the
    // stale chunk is really parsed here.
    Load(name, nullptr, &skeleton);
    EXPECT_EQ(figure.model.skeleton.sequences.size(), skeleton->m_skel.m_seqCount);
    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    // The order matters as well as the count: the failure comes first, then the one rebuild, and
    // no second failure because the rebuilt skeleton parses.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ((std::pair<int, std::string>{2, "Model: load failed on '0x780001' (6)"}), lines[0]);
    EXPECT_EQ((std::pair<int, std::string>{1, "Model: rebloating '0x780001'"}), lines[1]);
    // The rebuilt form has replaced the stale stream in the archive, so later loads find a current
    // one.
    EXPECT_NE(TestReadArchiveId(m_archive, figure.fileId, MDL_STREAM_BLOATED),
              std::string(stale.begin(), stale.end()));
}

TEST_F(ModelLoadTest, AStaleSkeletonWithoutAStoredFormStaysCleared) {
    const TestModel& figure = TestModelFind("figure");
    Bytes skeletonChunk = figure.skeleton;
    skeletonChunk[0] = 37;
    Store(figure.fileId, MDL_STREAM_BLOATED,
          WithChunk(figure.files.bloated, MDL_CHUNK_SKELETON, skeletonChunk));
    CTestLogCapture log;
    CModelGeometryResource* geometry = nullptr;
    CModelSkeletonResource* skeleton = nullptr;
    Load(IdPath(figure.fileId), &geometry, &skeleton);
    EXPECT_EQ(0u, skeleton->m_skel.m_seqCount);
    // A cleared skeleton is not all zeros: its first extent keeps a radius of 36 and a top of 72,
    // so code that reads the extent still finds a size.
    EXPECT_EQ(36.0f, skeleton->m_skel.m_extents[0].radius);
    EXPECT_EQ(72.0f, skeleton->m_skel.m_extents[0].top);
    // One rebuild between two failures: the first read fails, the rebuild finds no stored form,
    // the second read fails on the same bytes, and no third try follows.
    EXPECT_EQ(1u, log.CountLines("rebloating"));
    EXPECT_EQ(2u, log.CountLines("load failed on '0x780001' (6)"));
    // The geometry is read from the same file all the same.
    EXPECT_EQ(figure.model.geometry.geosets.size(), geometry->m_geom.m_geoCount);
}

TEST_F(ModelLoadTest, TheLineageIsLoadedAndHeld) {
    const TestModel& mimic = TestModelFind("mimic");
    const TestModel& figure = TestModelFind("figure");
    // The expansion reads its sources' bloated skeletons.
    StoreStored(mimic);
    StoreBloated(figure);
    CModelSkeletonResource* skeleton = nullptr;
    Load(IdPath(mimic.fileId), nullptr, &skeleton);
    ASSERT_EQ(1u, skeleton->m_lineageSlots);
    CModelSkeletonResource* const member = skeleton->m_lineage[0];
    ASSERT_NE(nullptr, member);
    // The member is an ordinary cache entry under its own file's path, so a direct load of that
    // model would share it.
    EXPECT_EQ(member, ModelFindResource(MODEL_RESOURCE_SKELETON, IdPath(figure.fileId).c_str()));
    // The test made no instance; the one counted is the hold the mimic's skeleton has on its
    // member.
    EXPECT_EQ(1u, member->m_instanceCount);
    EXPECT_EQ(figure.model.skeleton.sequences.size(), member->m_skel.m_seqCount);
    EXPECT_EQ(1u, skeleton->m_skel.m_lineageCount);
}

// Lineages that cannot be taken fail the skeleton with 4; its file is
// rebuilt once, and when that does not mend it the skeleton stays cleared.
TEST_F(ModelLoadTest, LineagesThatCannotBeTakenFailWithFour) {
    const TestModel& mimic = TestModelFind("mimic");
    const TestModel& figure = TestModelFind("figure");
    const TestModel& box = TestModelFind("box");
    // The lineage is the single name written into the mimic's list. figureWithoutSkeleton also
    // strips the skeleton chunk from the figure's file, so the member loads but has no sequences.
    struct Case {
        const char* what;
        std::u16string lineage;
        bool figureWithoutSkeleton;
    };
    const std::vector<Case> cases = {
        {"a member without sequences", IdPath(figure.fileId), true},
        {"a loose name in an archive model", u"walk.mdl", false},
        {"a member that is no model file", IdPath(figure.fileId + 100), false},
        {"the model itself", IdPath(mimic.fileId), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        StoreBloated(box);
        Store(figure.fileId, MDL_STREAM_BLOATED,
              test.figureWithoutSkeleton ? WithChunk(figure.files.bloated, MDL_CHUNK_SKELETON, {})
                                         : figure.files.bloated);
        // Only the lineage chunk is replaced. The mimic's skeleton chunk stays intact, so a
        // failure can only come from the lineage.
        Store(mimic.fileId, MDL_STREAM_BLOATED,
              WithChunk(mimic.files.bloated, MDL_CHUNK_LINEAGE, NameList({test.lineage})));
        CTestLogCapture log;
        CModelSkeletonResource* skeleton = nullptr;
        Load(IdPath(mimic.fileId), nullptr, &skeleton);
        EXPECT_EQ(0u, skeleton->m_skel.m_seqCount);
        // A failed lineage leaves no half-filled member array behind, only a null pointer.
        EXPECT_EQ(nullptr, skeleton->m_lineage);
        EXPECT_EQ(2u, log.CountLines("Model: load failed on '0x780008' (2)"));
        EXPECT_EQ(1u, log.CountLines("Model: rebloating '0x780008'"));
        // A member nobody holds is gone; the model's own skeleton stays.
        if (test.figureWithoutSkeleton) {
            EXPECT_EQ(nullptr, ModelFindResource(MODEL_RESOURCE_SKELETON, IdPath(figure.fileId).c_str()));
        }
        EXPECT_EQ(skeleton, ModelFindResource(MODEL_RESOURCE_SKELETON, IdPath(mimic.fileId).c_str()));
        // Each case needs its own archive and an empty cache, because the cleared skeleton stays
        // cached under the mimic's name and would answer the next case's load.
        TearDown();
        // TearDown destroys the listed resources but does not empty the list. Without this the
        // next teardown would follow pointers to resources already gone.
        m_loaded.clear();
        SetUp();
    }
}

// A member without sequences that an instance still uses is not destroyed
// under it.
TEST_F(ModelLoadTest, AMemberInUseOutlivesTheLineageItFails) {
    const TestModel& mimic = TestModelFind("mimic");
    const TestModel& figure = TestModelFind("figure");
    Store(figure.fileId, MDL_STREAM_BLOATED, WithChunk(figure.files.bloated, MDL_CHUNK_SKELETON, {}));
    StoreBloated(mimic);
    CModelSkeletonResource* used = nullptr;
    // The figure has to be loaded and held before the mimic, so that the mimic's lineage meets a
    // member already in use.
    Load(IdPath(figure.fileId), nullptr, &used);
    CModelResource::AddInstance(used);
    CModelSkeletonResource* skeleton = nullptr;
    Load(IdPath(mimic.fileId), nullptr, &skeleton);
    EXPECT_EQ(0u, skeleton->m_skel.m_seqCount);
    EXPECT_EQ(used, ModelFindResource(MODEL_RESOURCE_SKELETON, IdPath(figure.fileId).c_str()));
    // The count is back at the test's own hold, so the failed lineage neither kept one of its own
    // nor dropped one that was not its to drop.
    EXPECT_EQ(1u, used->m_instanceCount);
    used->Release(true);
    // The figure's skeleton was loaded first, so it is the first entry. It has just been released,
    // and the teardown must not touch it through the list.
    m_loaded.erase(m_loaded.begin());
}

TEST_F(ModelLoadTest, LooseModelsNameFilesInTheirOwnFolder) {
    const TestModel& mimic = TestModelFind("mimic");
    const TestModel& figure = TestModelFind("figure");
    const std::string folder = TestTempPath(TestUniqueName("models", ""));
    std::filesystem::create_directories(folder);
    const std::u16string figurePath = TestWiden(folder + "/figure.mdl");
    uint32_t error = 0;
    ASSERT_TRUE(FileWriteWhole(figurePath.c_str(), figure.files.bloated.data(),
                               (uint32_t)figure.files.bloated.size(), &error));
    struct Case {
        std::u16string lineage;
        bool taken;
    };
    const std::vector<Case> cases = {{u"figure.mdl", true}, {u"../figure.mdl", false}};
    for (const Case& test : cases) {
        const Bytes image = WithChunk(mimic.files.bloated, MDL_CHUNK_LINEAGE, NameList({test.lineage}));
        // A new file name for each case keeps the cache from answering the second load with the
        // first case's skeleton.
        const std::u16string path = TestWiden(folder + "/" + TestUniqueName("mimic", ".mdl"));
        ASSERT_TRUE(FileWriteWhole(path.c_str(), image.data(), (uint32_t)image.size(), &error));
        CModelSkeletonResource* skeleton = nullptr;
        Load(path, nullptr, &skeleton);
        // When the lineage is taken the mimic keeps its own 2 sequences; when it is refused the
        // whole skeleton is cleared, not just the lineage.
        EXPECT_EQ(test.taken ? 2u : 0u, skeleton->m_skel.m_seqCount);
        FileDelete(path.c_str(), &error);
    }
}

// The impostor stays with a model of enough to draw: a single geoset of
// 300 indices at its coarsest level keeps it, of 299 or fewer it goes, and
// so it does for a model under 2 units tall.
TEST_F(ModelLoadTest, SmallModelsLoseTheirImpostor) {
    struct Case {
        uint32_t coarsestIndices;
        float top;
        bool impostor;
    };
    const std::vector<Case> cases = {
        {300, 36.0f, true}, {299, 36.0f, false}, {297, 36.0f, false}, {300, 1.9f, false}, {300, 2.0f, true}};
    // Every case gets the next file id, so no load is answered by the model of the case before.
    FileId fileId = MODELGEN_DEMO_FIRST + 0x100;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.coarsestIndices);
        SCOPED_TRACE(test.top);
        ModelGenModel model = TestModelFind("box").model;
        model.skeleton.fileFlags |= 0x2;
        model.skeleton.extents[0].value.y = test.top;
        ModelGenGeoset& geoset = model.geometry.geosets[0];
        geoset.indices.clear();
        // The indices repeat 0, 1, 2, which makes 100 triangles on the same three vertices. Only
        // their number matters to this test.
        for (uint32_t index = 0; index < 300; ++index)
            geoset.indices.push_back((uint16_t)(index % 3));
        geoset.indices1.clear();
        geoset.indices2.clear();
        // With both coarser lists empty the full list of 300 is also the coarsest level. Otherwise
        // indices2 holds 299 or 297 while the full list keeps its 300, which shows that the
        // coarsest level decides.
        if (test.coarsestIndices != 300)
            geoset.indices2.assign(geoset.indices.begin(), geoset.indices.begin() + test.coarsestIndices);
        Store(fileId, MDL_STREAM_BLOATED, ModelGenBloatModel(model).bloated);
        CModelGeometryResource* geometry = nullptr;
        CModelSkeletonResource* skeleton = nullptr;
        Load(IdPath(fileId), &geometry, &skeleton);
        ASSERT_EQ(1u, geometry->m_geom.m_geoCount);
        EXPECT_EQ(test.impostor, (skeleton->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0);
        ++fileId;
    }
}

TEST_F(ModelLoadTest, BatchLoadsGiveGeometriesThatDrawSomething) {
    const TestModel& box = TestModelFind("box");
    StoreBloated(box);
    ModelGenModel hull = box.model;
    // Without geosets the geometry still loads but has nothing to draw.
    hull.geometry.geosets.clear();
    const FileId hullId = MODELGEN_DEMO_FIRST + 0x100;
    Store(hullId, MDL_STREAM_BLOATED, ModelGenBloatModel(hull).bloated);

    // One name that draws, one that loads but draws nothing, and one with no file behind it.
    // Results keep the order of the names, with null where there is nothing to give.
    const std::u16string names[3] = {IdPath(box.fileId), IdPath(hullId), IdPath(hullId + 1)};
    const char16_t* const pointers[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    CModelGeometryResource* geometries[3] = {};
    CTestLogCapture log;
    ModelLoadGeometries(3, pointers, geometries);
    ASSERT_NE(nullptr, geometries[0]);
    // Unlike ModelLoadFile, the batch load returns geometries already held once, and the caller
    // has to give that hold back.
    EXPECT_EQ(1u, geometries[0]->m_instanceCount);
    EXPECT_EQ(nullptr, geometries[1]);
    EXPECT_EQ(nullptr, geometries[2]);
    EXPECT_EQ(1u, log.CountLines("could not be opened (2)"));
    // The collision-only geometry is gone from the cache.
    EXPECT_FALSE(ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, names[1].c_str()));
    // This geometry did not come through Load, so the teardown list does not know it; releasing
    // the batch's hold is up to the test.
    geometries[0]->Release(true);
}

// An archive path is logged as its file id in hex, a loose path as it stands. Only the message is
// formed here, so the test needs neither the archive nor the fixture.
TEST(ModelLoadFailureTest, NamesArchiveFilesByTheirId) {
    CTestLogCapture log;
    ModelLogLoadFailure(IdPath(0x780001).c_str(), 14);
    ModelLogLoadFailure(u"c:\\art\\box.mdl", 6);
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, "Model: load failed on '0x780001' (14)"},
                                                        {2, "Model: load failed on 'c:\\art\\box.mdl' (6)"}}),
              log.TakeLines());
}

} // namespace
