// Round trips through the model writer: every demo model's stored form
// expanded into an archive and compared with the bloated form the writer
// makes of the same description. The geosets are read back out of the
// expansion and must match the description within the stored form's steps
// (packed vectors, texture coordinates to 1/65535), with coarser levels
// that are clearly coarser or absent; written again with those values, the
// whole geometry chunk must be the writer's byte for byte, and every other
// chunk of every stream must be as the writer has it.

#include <gtest/gtest.h>

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlgeometry.h"

#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"

#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Chunks = std::map<uint32_t, std::vector<uint8_t>>;

Chunks ReadContainer(const void* data, size_t bytes) {
    Chunks chunks;
    HRiff riff = bytes ? RiffOpen(0, bytes, data) : nullptr;
    if (!riff)
        return chunks;
    for (uint32_t id = 3000; id < 4100; ++id) {
        uint32_t size = 0;
        const uint8_t* chunk = (const uint8_t*)RiffLockChunk(riff, id, &size);
        if (!chunk)
            continue;
        chunks[id].assign(chunk, chunk + size);
        RiffUnlockChunk(riff, id);
    }
    RiffClose(riff);
    return chunks;
}

ModelGenVec3 LoadVec3(const uint8_t* p) {
    return {ByteLoadLeF32(p), ByteLoadLeF32(p + 4), ByteLoadLeF32(p + 8)};
}

// The offset of the attribute with format bit element in a vertex.
uint32_t Offset(uint32_t fvf, uint32_t element) {
    return GrFvfGetStride(fvf & (element - 1));
}

// A unit vector back from its packed form: within the step of its packing.
void ExpectVector(const ModelGenVec3& expected, const ModelGenVec3& actual, const std::string& where) {
    const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z;
    EXPECT_GT(dot, 0.9995f) << where;
}

// The expansion's geoset read back into the description's terms, each value
// checked against the description's own.
ModelGenGeoset ReadGeoset(const MdlGeoset& read, const ModelGenGeoset& described, const std::string& where) {
    ModelGenGeoset geoset = described;
    EXPECT_EQ(described.positions.size(), read.vertexCount) << where;
    EXPECT_EQ(described.indices.size(), read.indexCount[0]) << where;
    if (described.positions.size() != read.vertexCount || described.indices.size() != read.indexCount[0])
        return geoset;
    for (uint32_t index = 0; index < read.indexCount[0]; ++index)
        EXPECT_EQ(described.indices[index], ByteLoadLe16(read.indices[0] + index * 2)) << where;
    // A coarser level is stored only when clearly coarser than level 0.
    std::vector<uint16_t>* levels[3] = {nullptr, &geoset.indices1, &geoset.indices2};
    for (int level = 1; level < 3; ++level) {
        levels[level]->clear();
        if (read.indexCount[level] == read.indexCount[level - 1])
            continue;
        EXPECT_LT((uint64_t)read.indexCount[level] * 10, (uint64_t)read.indexCount[0] * 9) << where;
        for (uint32_t index = 0; index < read.indexCount[level]; ++index)
            levels[level]->push_back(ByteLoadLe16(read.indices[level] + index * 2));
    }
    for (uint32_t vertex = 0; vertex < read.vertexCount; ++vertex) {
        const uint8_t* v = read.vertices + (size_t)vertex * read.stride;
        const std::string at = where + " vertex " + std::to_string(vertex);
        EXPECT_EQ(described.positions[vertex], LoadVec3(v)) << at;
        const struct {
            uint32_t element;
            std::vector<ModelGenVec3>* values;
        } kVectors[] = {{GR_FVF_NORMAL, &geoset.normals},
                        {GR_FVF_TANGENT, &geoset.tangents},
                        {GR_FVF_BITANGENT, &geoset.bitangents}};
        for (const auto& vectors : kVectors) {
            EXPECT_EQ(!vectors.values->empty(), (read.fvf & vectors.element) != 0) << at;
            if (vectors.values->empty() || !(read.fvf & vectors.element))
                continue;
            const ModelGenVec3 value = LoadVec3(v + Offset(read.fvf, vectors.element));
            ExpectVector((*vectors.values)[vertex], value, at);
            (*vectors.values)[vertex] = value;
        }
        const uint32_t uvOffset = GrFvfGetStride(read.fvf & 0xFF);
        for (size_t set = 0; set < geoset.uvSets.size(); ++set) {
            ModelGenVec2& uv = geoset.uvSets[set][vertex];
            const float u = ByteLoadLeF32(v + uvOffset + set * 8);
            const float t = ByteLoadLeF32(v + uvOffset + set * 8 + 4);
            EXPECT_NEAR(uv.u, u, 1.0f / 65535.0f + 1e-6f * std::fabs(uv.u)) << at;
            EXPECT_NEAR(uv.v, t, 1.0f / 65535.0f + 1e-6f * std::fabs(uv.v)) << at;
            uv = {u, t};
        }
    }
    return geoset;
}

class MdlDecompRoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("round");
        ASSERT_TRUE(m_archive);
    }
    void TearDown() override { FileCloseArchive(m_archive); }

    std::string Stream(FileId id, uint8_t stream) { return TestReadArchiveId(m_archive, id, stream); }

    HArchive m_archive = nullptr;
};

TEST_F(MdlDecompRoundTest, EveryDemoModelExpandsIntoTheWritersBloatedForm) {
    // The stored forms are in the archive, as the patch leaves them: a
    // model that takes another's sequences reads that one's list of sources.
    for (const TestModel& demo : TestModelDemos()) {
        const HFile file =
            FileOpenStream(m_archive, demo.fileId, MDL_STREAM_STORED, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, demo.stored.data(), (uint32_t)demo.stored.size());
        FileClose(file);
    }
    for (const TestModel& demo : TestModelDemos()) {
        CTestLogCapture log;
        ModelRebloatState* state = nullptr;
        EXPECT_TRUE(
            ModelRebloat(m_archive, demo.fileId, demo.stored.data(), (uint32_t)demo.stored.size(), &state))
            << demo.name;
        if (state) {
            EXPECT_TRUE(ModelRebloat(m_archive, demo.fileId, demo.stored.data(), (uint32_t)demo.stored.size(),
                                     &state))
                << demo.name;
        }
        EXPECT_EQ(nullptr, state);
        EXPECT_EQ("", log.TakeText()) << demo.name;
    }
    for (const TestModel& demo : TestModelDemos()) {
        const std::string bloated = Stream(demo.fileId, MDL_STREAM_BLOATED);
        ASSERT_GE(bloated.size(), RIFF_HEADER_BYTES) << demo.name;
        EXPECT_EQ(RiffGetType(demo.files.bloated.size(), demo.files.bloated.data()),
                  RiffGetType(bloated.size(), bloated.data()))
            << demo.name;
        Chunks expected = ReadContainer(demo.files.bloated.data(), demo.files.bloated.size());
        Chunks actual = ReadContainer(bloated.data(), bloated.size());
        if (demo.model.hasGeometry && actual.count(MDL_CHUNK_GEOMETRY)) {
            // The geosets read back, then the chunk written again with them.
            const std::vector<uint8_t>& chunk = actual.at(MDL_CHUNK_GEOMETRY);
            CModelGeometry geometry = {};
            HRiff riff = RiffOpen(0, bloated.size(), bloated.data());
            MdlReadStringChunk(riff, MDL_CHUNK_TEXTURE_NAMES, &geometry.m_baseTexNameCount,
                               &geometry.m_baseTexNames);
            MdlReadStringChunk(riff, MDL_CHUNK_GEOMETRY_NAMES, &geometry.m_mtlNameCount,
                               &geometry.m_mtlNames);
            RiffClose(riff);
            ASSERT_EQ(MDL_GEOMETRY_OK, geometry.Parse(chunk.data(), chunk.data() + chunk.size()))
                << demo.name;
            ModelGenGeometry described = demo.model.geometry;
            ASSERT_EQ(described.geosets.size(), geometry.m_geoCount) << demo.name;
            for (uint32_t index = 0; index < geometry.m_geoCount; ++index) {
                MdlGeoset read;
                MdlGeosetRead(geometry.m_geoHdrs[index], &read);
                described.geosets[index] =
                    ReadGeoset(read, described.geosets[index],
                               std::string(demo.name) + " geoset " + std::to_string(index));
            }
            geometry.Clear();
            std::vector<uint8_t> rewritten = ModelGenBloatGeometry(described);
            std::vector<uint8_t> compared = chunk;
            if (!described.cloths.empty()) {
                // The cloths' expansion derives more than the writer does
                // (their transition meshes), and is checked on its own: here
                // the block is taken out of both, where the writer's form
                // without cloth shows it starts.
                ModelGenGeometry withoutCloth = described;
                withoutCloth.cloths.clear();
                const std::vector<uint8_t> without = ModelGenBloatGeometry(withoutCloth);
                size_t at = MDL_GEOMETRY_HEADER_BYTES;
                while (at < without.size() && without[at] == rewritten[at])
                    ++at;
                ASSERT_LE(at + 8, compared.size()) << demo.name;
                EXPECT_EQ(described.cloths.size(), ByteLoadLe32(compared.data() + at + 4)) << demo.name;
                const size_t block = 8 + (size_t)ByteLoadLe32(compared.data() + at);
                ASSERT_LE(at + block, compared.size()) << demo.name;
                compared.erase(compared.begin() + (ptrdiff_t)at, compared.begin() + (ptrdiff_t)(at + block));
                compared[8] &= (uint8_t)~0x20;
                rewritten = without;
            }
            EXPECT_EQ(rewritten, compared) << demo.name;
            expected.erase(MDL_CHUNK_GEOMETRY);
            actual.erase(MDL_CHUNK_GEOMETRY);
        }
        EXPECT_EQ(expected, actual) << demo.name;
        EXPECT_EQ(ReadContainer(demo.files.collision.data(), demo.files.collision.size()),
                  ReadContainer(Stream(demo.fileId, MDL_STREAM_COLLISION).data(),
                                Stream(demo.fileId, MDL_STREAM_COLLISION).size()))
            << demo.name;
        const std::string impostor(demo.files.uiImpostor.begin(), demo.files.uiImpostor.end());
        const std::string impostor2(demo.files.uiImpostor2.begin(), demo.files.uiImpostor2.end());
        EXPECT_EQ(impostor.empty() ? "<absent>" : impostor, Stream(demo.fileId, MDL_STREAM_UI_IMPOSTOR))
            << demo.name;
        EXPECT_EQ(impostor2.empty() ? "<absent>" : impostor2, Stream(demo.fileId, MDL_STREAM_UI_IMPOSTOR_2))
            << demo.name;
    }
}

// The rock of the boulder asks for both coarser levels: the larger error
// gives a level clearly coarser than the full list, the smaller one a level
// no finer.
TEST_F(MdlDecompRoundTest, TheBouldersLevelsAreReduced) {
    const TestModel& boulder = TestModelFind("boulder");
    ASSERT_TRUE(ModelRebloat(m_archive, boulder.fileId, boulder.stored.data(),
                             (uint32_t)boulder.stored.size(), nullptr));
    const std::string bloated = Stream(boulder.fileId, MDL_STREAM_BLOATED);
    const std::vector<uint8_t> chunk = ReadContainer(bloated.data(), bloated.size()).at(MDL_CHUNK_GEOMETRY);
    CModelGeometry geometry = {};
    geometry.m_baseTexNameCount = 2;
    ASSERT_EQ(MDL_GEOMETRY_OK, geometry.Parse(chunk.data(), chunk.data() + chunk.size()));
    geometry.m_baseTexNameCount = 0;
    MdlGeoset rock;
    MdlGeosetRead(geometry.m_geoHdrs[0], &rock);
    EXPECT_LE(rock.indexCount[1], rock.indexCount[0]);
    EXPECT_LT((uint64_t)rock.indexCount[2] * 10, (uint64_t)rock.indexCount[0] * 9);
    EXPECT_LE(rock.indexCount[2], rock.indexCount[1]);
    geometry.Clear();
}

} // namespace
