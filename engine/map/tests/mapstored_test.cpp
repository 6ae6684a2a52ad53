// Maps stored in their compact form, end to end: the first load bloats the
// stored stream into a complete client map and writes it back, the second
// reads what was written, and the demo map of the data archive rebuilds the
// very path data whose checksum it carries.
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/model/model.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tests/support/testmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

void WriteStream(FileId fileId, uint8_t stream, const void* bytes, uint32_t count) {
    const HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(nullptr, file);
    FileWrite(file, bytes, count);
    FileClose(file);
}

// The frame steps need a device: none of them runs.
bool NoSteps(void*, const char[], const float[], uint32_t) {
    return false;
}

// The path block of a saved client map, and the checksum its bloat computed.
bool StreamChecksum(const std::string& file, uint32_t* checksum) {
    const HRiff riff = RiffOpen(0, file.size(), file.data());
    if (!riff)
        return false;
    const uint32_t id = MapChunkId(MAP_KIND_PATH, MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DATA);
    uint32_t bytes = 0;
    const void* data = RiffLockChunk(riff, id, &bytes);
    const bool found = data && PathBlockChecksum(bytes, data, checksum);
    if (data)
        RiffUnlockChunk(riff, id);
    RiffClose(riff);
    return found;
}

class MapStored : public testing::Test {
protected:
    void SetUp() override { IMapSetStepProc(NoSteps, nullptr); }
    void TearDown() override {
        MapUnload();
        // The ground cover's cluster models leave their geometry cached and
        // unused, with no model of their own whose end would flush it.
        ModelFlushCache();
        IMapSetStepProc(nullptr, nullptr);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    HArchive m_archive = nullptr;
};

TEST_F(MapStored, AStoredOnlyMapIsBloatedWrittenBackAndComplete) {
    m_archive = TestOpenFreshDefaultArchive("mapstored");
    ASSERT_NE(nullptr, m_archive);
    // The shrine's walkable top needs its model's collision stream.
    const TestModel& shrine = TestModelFind("shrine");
    WriteStream(shrine.fileId, 11, shrine.files.collision.data(), (uint32_t)shrine.files.collision.size());
    const MapGenBytes stored = MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP);
    WriteStream(MAPGEN_DEMO_FILE_ID, 0, stored.data(), (uint32_t)stored.size());
    std::string written;
    ASSERT_FALSE(TestReadArchiveStream(m_archive, MAPGEN_DEMO_FILE_ID, 1, &written));

    CTestLogCapture log;
    ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
    EXPECT_EQ(1u, log.CountLines("Attempting to re-bloat.")) << log.Text();
    EXPECT_EQ(0u, log.CountLines("Creating default map")) << log.Text();
    ASSERT_TRUE(TestReadArchiveStream(m_archive, MAPGEN_DEMO_FILE_ID, 1, &written));
    uint32_t checksum = 0;
    EXPECT_TRUE(StreamChecksum(written, &checksum));

    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        const MapData* const map = MapGetCurrent();
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(-6144.0f, map->params.rect[0]);
        EXPECT_NE(nullptr, map->terrain);
        EXPECT_NE(nullptr, map->zones);
        EXPECT_NE(nullptr, map->water);
        EXPECT_NE(nullptr, map->light);
        EXPECT_NE(nullptr, map->locations);
        EXPECT_NE(nullptr, map->collision);
        EXPECT_NE(nullptr, map->sight);
        ASSERT_NE(nullptr, map->props);
        EXPECT_EQ(4u, PropsGetCount(map->props));
        // The ground and the shrine's top, walkable from the starts.
        ASSERT_NE(nullptr, map->path);
        EXPECT_EQ(2u, PathGetPlaneCount(map->path));
        EXPECT_FALSE(MapIsPathMapEmpty());
        EXPECT_TRUE(PathLocatePoint(map->path, {-1500, 0, 0, 0}));
        EXPECT_EQ(1u, PathGetPlaneForProp(map->path, 3, 0));

        if (load)
            break;
        MapUnload();
        CTestLogCapture again;
        ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
        EXPECT_EQ(0u, again.CountLines("re-bloat")) << "the second load reads stream 1";
    }
}

// The data archive's demo map carries the checksum of the path data the
// client rebuilds from it, with the archive's models and ground cover: the
// builds of every compiler and sanitizer must give the same bytes.
TEST_F(MapStored, TheDemoMapOfTheDataArchiveIsInSync) {
    m_archive =
        TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "mapstoreddemo", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, m_archive);
    CTestLogCapture log;
    ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
    EXPECT_EQ(0u, log.CountLines("Creating default map")) << log.Text();
    std::string written;
    ASSERT_TRUE(TestReadArchiveStream(m_archive, MAPGEN_DEMO_FILE_ID, 1, &written));
    uint32_t checksum = 0;
    ASSERT_TRUE(StreamChecksum(written, &checksum));
    EXPECT_EQ(MapGenDemoMap().path.checksum, checksum) << std::hex << "rebuilt 0x" << checksum;
    EXPECT_TRUE(MapIsPathDataInSync());
    EXPECT_EQ(2u, PathGetPlaneCount(MapGetCurrent()->path));
}

} // namespace
