#include <gtest/gtest.h>

#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modelload.h"
#include "engine/model/modelpreload.h"
#include "engine/model/modelres.h"
#include "tests/support/testdisk.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"

#include <string>
#include <vector>

namespace {

std::u16string IdPath(FileId fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
  return path;
}

// Copies of the box under ids of their own, in a new default archive.
class ModelPreloadTest : public ::testing::Test {
protected:
  static constexpr FileId FIRST_ID = 0x790000;

  void SetUp() override {
    uint32_t error = 0;
    const std::string name = TestUniqueName("modelpreload", ".dat");
    m_archive =
        FileOpenArchive(TestWiden(TestTempPath(name)).c_str(),
                        FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, m_archive) << error;
    FileSetDefaultArchive(m_archive);
  }
  void TearDown() override {
    ModelPreloadFlush();
    EXPECT_EQ(0u, IModelPreloadCount());
    ModelFlushCache();
    FileCloseArchive(m_archive);
  }
  void StoreBoxes(uint32_t count) {
    const TestModel &box = TestModelFind("box");
    for (uint32_t index = 0; index < count; ++index) {
      const HFile file =
          FileOpenStream(nullptr, FIRST_ID + index, MDL_STREAM_BLOATED,
                         FILE_OPEN_WRITE, nullptr);
      ASSERT_NE(nullptr, file);
      FileWrite(file, box.files.bloated.data(),
                (uint32_t)box.files.bloated.size());
      FileClose(file);
    }
    ASSERT_TRUE(FileWaitCommitted(m_archive));
  }
  // Preloads until the read is done: the call that creates the model.
  static bool PreloadLoaded(FileId fileId) {
    const std::u16string name = IdPath(fileId);
    return TestWaitUntil([&name] { return ModelPreload(name.c_str()); });
  }

  HArchive m_archive = nullptr;
};

TEST_F(ModelPreloadTest, WhatNeedsNoEntryIsLoadedAtOnce) {
  StoreBoxes(1);
  EXPECT_TRUE(ModelPreload(u"c:\\art\\box.mdl"));
  EXPECT_TRUE(ModelPreload(IdPath(FIRST_ID + 1).c_str()))
      << "no bloated stream";
  EXPECT_EQ(0u, IModelPreloadCount());
  CModelGeometryResource *geometry = nullptr;
  ModelLoadFile(IdPath(FIRST_ID).c_str(), &geometry, nullptr, nullptr);
  EXPECT_TRUE(ModelPreload(IdPath(FIRST_ID).c_str())) << "geometry cached";
  EXPECT_EQ(0u, IModelPreloadCount());
}

TEST_F(ModelPreloadTest, APendingReadKeepsOneEntryUntilItIsDone) {
  StoreBoxes(1);
  const std::u16string name = IdPath(FIRST_ID);
  {
    CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
    EXPECT_FALSE(ModelPreload(name.c_str()));
    EXPECT_FALSE(ModelPreload(name.c_str()));
    EXPECT_EQ(1u, IModelPreloadCount());
    ModelPreloadUpdate();
    EXPECT_FALSE(ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, name.c_str()));
  }
  ASSERT_TRUE(PreloadLoaded(FIRST_ID));
  EXPECT_EQ(1u, IModelPreloadCount());
  EXPECT_TRUE(ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, name.c_str()));
  EXPECT_TRUE(ModelPreload(name.c_str()));
}

TEST_F(ModelPreloadTest, TheUpdateFinishesPendingEntries) {
  StoreBoxes(1);
  const std::u16string name = IdPath(FIRST_ID);
  {
    CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
    EXPECT_FALSE(ModelPreload(name.c_str()));
  }
  ASSERT_TRUE(TestWaitUntil([&name] {
    ModelPreloadUpdate();
    return ModelIsResourceLoaded(MODEL_RESOURCE_GEOMETRY, name.c_str());
  }));
  EXPECT_TRUE(ModelPreload(name.c_str()));
}

// 33 loaded and one pending: the oldest loaded goes, unless a hit made it
// the newest, and the pending one stays.
TEST_F(ModelPreloadTest, TheOldestLoadedEntriesGoPastTheLimit) {
  StoreBoxes(MODEL_PRELOAD_LIMIT + 2);
  for (uint32_t index = 0; index <= MODEL_PRELOAD_LIMIT; ++index)
    ASSERT_TRUE(PreloadLoaded(FIRST_ID + index));
  ASSERT_TRUE(ModelPreload(IdPath(FIRST_ID).c_str())); // a hit: the newest now
  {
    CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
    EXPECT_FALSE(
        ModelPreload(IdPath(FIRST_ID + MODEL_PRELOAD_LIMIT + 1).c_str()));
    EXPECT_EQ(MODEL_PRELOAD_LIMIT + 2, IModelPreloadCount());
    ModelPreloadUpdate();
    EXPECT_EQ(MODEL_PRELOAD_LIMIT, IModelPreloadCount());
  }
  // The first is kept by its hit; the second and third went. A fresh
  // preload of one that went starts a new entry.
  EXPECT_TRUE(ModelPreload(IdPath(FIRST_ID).c_str()));
  EXPECT_EQ(MODEL_PRELOAD_LIMIT, IModelPreloadCount());
}

TEST_F(ModelPreloadTest, PendingEntriesAreNeverEvicted) {
  StoreBoxes(40);
  CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_READS);
  for (uint32_t index = 0; index < 40; ++index)
    EXPECT_FALSE(ModelPreload(IdPath(FIRST_ID + index).c_str()));
  ModelPreloadUpdate();
  EXPECT_EQ(40u, IModelPreloadCount());
  disk.Release();
  ModelPreloadFlush();
  EXPECT_EQ(0u, IModelPreloadCount());
}

} // namespace
