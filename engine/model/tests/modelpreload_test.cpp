// The preload cache over a real archive, with the disk held where a read
// must stay pending: what makes no entry, one entry per id however often it
// is asked for, the frame step that finishes it, the limit that lets the
// oldest loaded entries go but never a pending one, and the flush.

#include <gtest/gtest.h>

#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modelload.h"
#include "engine/model/modelpreload.h"
#include "engine/model/modelpreloadint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "tests/support/testdisk.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"

#include <string>

namespace {

std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

bool Preload(FileId fileId) {
    return ModelPreload(IdPath(fileId).c_str());
}

bool GeometryCached(FileId fileId) {
    return ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, IdPath(fileId).c_str());
}

// Copies of the box under ids of their own, in a new default archive.
class ModelPreloadTest : public ::testing::Test {
protected:
    static constexpr FileId FIRST_ID = 0x790000;

    void SetUp() override {
        IModelSetRetainUnused(false);
        m_path = TestWiden(TestTempPath(TestUniqueName("modelpreload", ".dat")));
        OpenArchive();
    }
    void TearDown() override {
        ModelFlushCache();
        EXPECT_EQ(0u, IModelPreloadCount());
        EXPECT_EQ(0u, IModelResourceCount());
        FileCloseArchive(m_archive);
    }
    void OpenArchive() {
        uint32_t error = 0;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
        FileSetDefaultArchive(m_archive);
    }
    void StoreBoxes(uint32_t count) {
        const TestModel& box = TestModelFind("box");
        for (uint32_t index = 0; index < count; ++index) {
            const HFile file =
                FileOpenStream(nullptr, FIRST_ID + index, MDL_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(nullptr, file);
            FileWrite(file, box.files.bloated.data(), (uint32_t)box.files.bloated.size());
            FileClose(file);
        }
        ASSERT_TRUE(FileWaitCommitted(m_archive));
        // Opened anew, the archive holds none of what was written in memory:
        // every read goes to the disk, where a test can hold it.
        FileCloseArchive(m_archive);
        ASSERT_TRUE(TestFileWaitIdle());
        OpenArchive();
    }
    // Preloads until the read (on the file layer's side) is done: the call
    // that makes the model.
    static bool PreloadUntilLoaded(FileId fileId) {
        return TestWaitUntil([fileId] { return Preload(fileId); });
    }

    std::u16string m_path;
    HArchive m_archive = nullptr;
};

TEST_F(ModelPreloadTest, WhatNeedsNoEntryIsLoadedAtOnce) {
    StoreBoxes(1);
    CTestLogCapture log;
    EXPECT_TRUE(ModelPreload(u"c:\\art\\box.mdl"));
    EXPECT_TRUE(Preload(FIRST_ID + 1)) << "no bloated stream";
    EXPECT_EQ(0u, IModelPreloadCount());
    // The preload said nothing of the missing file: the creation does.
    EXPECT_EQ(0u, log.CountLines("could not be opened"));
    const Coord3f origin = {0.0f, 0.0f, 0.0f};
    const HModel missing = ModelCreateSimple(IdPath(FIRST_ID + 1).c_str(), &origin);
    EXPECT_EQ(0, ModelIsBuilt(missing));
    EXPECT_EQ(1u, log.CountLines("could not be opened"));

    const HModel shown = ModelCreateSimple(IdPath(FIRST_ID).c_str(), &origin);
    EXPECT_TRUE(Preload(FIRST_ID)) << "geometry cached";
    EXPECT_EQ(0u, IModelPreloadCount());
    HandleClose((HHandle)shown);
    HandleClose((HHandle)missing);
}

TEST_F(ModelPreloadTest, APendingReadKeepsOneEntryUntilItIsDone) {
    StoreBoxes(1);
    {
        CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
        EXPECT_FALSE(Preload(FIRST_ID));
        EXPECT_FALSE(Preload(FIRST_ID));
        EXPECT_EQ(1u, IModelPreloadCount());
        ModelPreloadUpdate();
        EXPECT_EQ(1u, IModelPreloadCount());
        EXPECT_FALSE(GeometryCached(FIRST_ID));
        EXPECT_TRUE(TestWaitUntil([&disk] { return disk.Holding(); }));
    }
    ASSERT_TRUE(PreloadUntilLoaded(FIRST_ID));
    EXPECT_EQ(1u, IModelPreloadCount());
    EXPECT_TRUE(GeometryCached(FIRST_ID));
    EXPECT_TRUE(Preload(FIRST_ID));
    EXPECT_EQ(1u, IModelPreloadCount());
}

// The model frame step is what finishes a preload nobody asks for again.
TEST_F(ModelPreloadTest, TheFrameStepFinishesPendingEntries) {
    StoreBoxes(2);
    {
        CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
        EXPECT_FALSE(Preload(FIRST_ID));
        EXPECT_FALSE(Preload(FIRST_ID + 1));
    }
    ASSERT_TRUE(TestWaitUntil([] {
        ModelFrameUpdate(0.0f);
        return GeometryCached(FIRST_ID) && GeometryCached(FIRST_ID + 1);
    }));
    EXPECT_TRUE(Preload(FIRST_ID));
    EXPECT_TRUE(Preload(FIRST_ID + 1));
    EXPECT_EQ(2u, IModelPreloadCount());
}

// The limit loaded and one pending: the oldest loaded goes, unless a hit
// made it the newest, and the pending one stays.
TEST_F(ModelPreloadTest, TheOldestLoadedEntriesGoPastTheLimit) {
    StoreBoxes(MODEL_PRELOAD_LIMIT + 2);
    for (uint32_t index = 0; index < MODEL_PRELOAD_LIMIT; ++index)
        ASSERT_TRUE(PreloadUntilLoaded(FIRST_ID + index));
    ASSERT_TRUE(Preload(FIRST_ID)); // a hit: the newest now
    ModelPreloadUpdate();
    EXPECT_EQ(MODEL_PRELOAD_LIMIT, IModelPreloadCount()) << "at the limit, nothing goes";
    {
        CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
        EXPECT_FALSE(Preload(FIRST_ID + MODEL_PRELOAD_LIMIT));
        EXPECT_EQ(MODEL_PRELOAD_LIMIT + 1, IModelPreloadCount());
        ModelPreloadUpdate();
        EXPECT_EQ(MODEL_PRELOAD_LIMIT, IModelPreloadCount());
        EXPECT_TRUE(IModelPreloadHas(FIRST_ID));
        EXPECT_FALSE(IModelPreloadHas(FIRST_ID + 1));
        EXPECT_TRUE(IModelPreloadHas(FIRST_ID + 2));
        EXPECT_TRUE(IModelPreloadHas(FIRST_ID + MODEL_PRELOAD_LIMIT));
        // A second pending entry: the walk passes the first pending one and
        // takes the next loaded one.
        EXPECT_FALSE(Preload(FIRST_ID + MODEL_PRELOAD_LIMIT + 1));
        ModelPreloadUpdate();
        EXPECT_EQ(MODEL_PRELOAD_LIMIT, IModelPreloadCount());
        EXPECT_FALSE(IModelPreloadHas(FIRST_ID + 2));
        EXPECT_TRUE(IModelPreloadHas(FIRST_ID));
        EXPECT_TRUE(IModelPreloadHas(FIRST_ID + MODEL_PRELOAD_LIMIT));
    }
}

TEST_F(ModelPreloadTest, PendingEntriesAreNeverEvicted) {
    StoreBoxes(40);
    CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
    for (uint32_t index = 0; index < 40; ++index)
        EXPECT_FALSE(Preload(FIRST_ID + index));
    ModelPreloadUpdate();
    EXPECT_EQ(40u, IModelPreloadCount());
    disk.Release();
    // Finished, they are loaded entries past the limit like any other.
    ASSERT_TRUE(TestWaitUntil([] {
        ModelPreloadUpdate();
        return GeometryCached(FIRST_ID + 39);
    }));
    ASSERT_TRUE(TestWaitUntil([] {
        ModelPreloadUpdate();
        return IModelPreloadCount() == MODEL_PRELOAD_LIMIT;
    }));
}

// The quit's flush lets go of pending and loaded entries alike, and with
// them of everything they kept loaded.
TEST_F(ModelPreloadTest, TheFlushLetsGoOfEveryEntry) {
    StoreBoxes(2);
    ASSERT_TRUE(PreloadUntilLoaded(FIRST_ID));
    CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
    EXPECT_FALSE(Preload(FIRST_ID + 1));
    EXPECT_EQ(2u, IModelPreloadCount());
    ModelFlushCache();
    EXPECT_EQ(0u, IModelPreloadCount());
    EXPECT_EQ(0u, IModelResourceCount());
    disk.Release();
    EXPECT_TRUE(TestWaitUntil([&disk] { return !disk.Holding(); }));
}

// A read that fails still finishes the entry: the model is the placeholder,
// its load failure logged once, and the entry answers loaded as any other,
// never asking the file layer about a file it no longer holds.
TEST_F(ModelPreloadTest, AFailedReadGivesAPlaceholderOnce) {
    StoreBoxes(1);
    CTestLogCapture log;
    {
        CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_FAIL_READS);
        ASSERT_TRUE(TestWaitUntil([] {
            ModelPreloadUpdate();
            return Preload(FIRST_ID);
        }));
    }
    EXPECT_EQ(1u, IModelPreloadCount());
    EXPECT_EQ(1u, log.CountLines("Model: invalid model file"));
    ModelPreloadUpdate();
    EXPECT_TRUE(Preload(FIRST_ID));
    EXPECT_EQ(1u, log.CountLines("Model: invalid model file"));
}

} // namespace
