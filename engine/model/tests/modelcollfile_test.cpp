// The collision stream readers over hand-made streams: the summary chunks
// and the plane entries written byte by byte as the expansion lays them out,
// and the damaged forms the archive may hand over.

#include "engine/model/mdlfile.h"
#include "engine/model/model.h"

#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Chunk = std::pair<uint32_t, std::vector<uint8_t>>;

// Four bytes a word, lowest first: 0x190 becomes 90 01 00 00. Chunk headers and plane values are
// both built from this.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (const uint32_t word : words)
        TestAppendLe32(&bytes, word);
    return bytes;
}

// The float's bit pattern, not its rounded value, so that Words can write it: 1.0f becomes
// 0x3F800000.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// A container of the type with the chunks, written to a loose file and
// opened for reading.
class CCollisionFile {
public:
    // Goes through the container writer itself, so the framing is sound and any damage sits inside
    // the chunk data. Chunks are written in the order given, which lets a test put a damaged one
    // before or after a good one.
    CCollisionFile(uint32_t type, const std::vector<Chunk>& chunks) {
        const HRiff riff = RiffCreate(type);
        for (const auto& [id, data] : chunks) {
            TArray<uint8_t>* out = RiffBeginChunk(riff, id);
            out->AddRange(data.data(), (uint32_t)data.size());
            RiffEndChunk(riff, id);
        }
        TArray<uint8_t> image;
        RiffSave(riff, &image);
        RiffClose(riff);
        Open(std::string((const char*)image.Data(), image.Count()));
    }
    // Takes the bytes as they are, with no container around them, for streams that are not
    // containers at all.
    explicit CCollisionFile(const std::string& bytes) { Open(bytes); }
    ~CCollisionFile() { FileClose(m_file); }
    // The object owns the open file and closes it when destroyed; a copy would close the same
    // handle a second time.
    CCollisionFile(const CCollisionFile&) = delete;
    CCollisionFile& operator=(const CCollisionFile&) = delete;

    // The handle is only lent: it is good while this object lives and must not be closed by the
    // caller.
    HFile File() const { return m_file; }

private:
    void Open(const std::string& bytes) {
        // A unique name for each object, because a test may hold several of these files open at
        // once.
        const std::u16string path = TestMakeFile(TestUniqueName("collision", "bin"), bytes);
        m_file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
        EXPECT_TRUE(m_file);
    }

    HFile m_file = nullptr;
};

// Sixteen bytes counting up from the seed: 0x10 gives 0x10 to 0x1F. Seeds at least 16 apart share
// no byte, so a record that is shifted or swapped shows up in a comparison.
std::vector<uint8_t> Record(uint8_t seed) {
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 16; ++i)
        bytes.push_back((uint8_t)(seed + i));
    return bytes;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Flattens the records in order, 16 bytes apiece, so that they compare directly with the Join of
// the Record calls that made them.
std::vector<uint8_t> RecordBytes(const TArray<ModelFileRecord>& records) {
    std::vector<uint8_t> all;
    for (const ModelFileRecord& record : records)
        all.insert(all.end(), record.bytes, record.bytes + 16);
    return all;
}

TEST(ModelCollisionFile, SummaryGivesSignatureFlagsAndBothRecordKinds) {
    // The info words are version, flags, signature, in that order, while the reader's outputs name
    // the signature first. The other two chunks hold version, record count, then the records; the
    // version expected is 2 for meshes and 1 for extents.
    const CCollisionFile file(
        MDL_RIFF_TYPE_MODEL, {{MDL_CHUNK_COLLISION_INFO, Words({1, 0x190, 0xCAFE1234})},
                              {MDL_CHUNK_COLLISION_MESHES, Join({Words({2, 2}), Record(0x10), Record(0x40)})},
                              {MDL_CHUNK_COLLISION_EXTENTS, Join({Words({1, 1}), Record(0x80)})}});
    uint32_t signature = 7, flags = 7;
    TArray<ModelFileRecord> a, b;
    ModelReadFileInfo(file.File(), &signature, &flags, &a, &b);
    EXPECT_EQ(signature, 0xCAFE1234u);
    EXPECT_EQ(flags, 0x190u);
    EXPECT_EQ(RecordBytes(a), Join({Record(0x10), Record(0x40)}));
    EXPECT_EQ(RecordBytes(b), Record(0x80));
}

// Each case damages one chunk; what it names must be left empty (0 for the
// words) while the others are still read.
TEST(ModelCollisionFile, DamagedSummaryChunksAddNothing) {
    // The counts are of records read, countA from the mesh chunk and countB from the extents
    // chunk. A chunk that a case leaves out is expected to read as 0, just like a damaged one.
    struct Case {
        const char* title;
        std::vector<Chunk> chunks;
        uint32_t signature, flags, countA, countB;
    };
    const std::vector<uint8_t> meshes = Join({Words({2, 1}), Record(1)});
    const std::vector<uint8_t> extents = Join({Words({1, 1}), Record(2)});
    const std::vector<uint8_t> info = Words({1, 5, 6});
    // Info counts as a whole: at 8 bytes its flags word 5 is present, yet flags still reads 0. Two
    // mesh records need 32 bytes where 16 follow, and the one that would fit is not kept either. A
    // count of 2^28 times 16 bytes is 2^32, which is 0 in 32 bits, so a size check done in 32 bits
    // would let it through.
    const Case cases[] = {
        {"info of version 2",
         {{MDL_CHUNK_COLLISION_INFO, Words({2, 5, 6})}, {MDL_CHUNK_COLLISION_MESHES, meshes}},
         0,
         0,
         1,
         0},
        {"info of 8 bytes",
         {{MDL_CHUNK_COLLISION_INFO, Words({1, 5})}, {MDL_CHUNK_COLLISION_EXTENTS, extents}},
         0,
         0,
         0,
         1},
        {"meshes of version 1",
         {{MDL_CHUNK_COLLISION_INFO, info}, {MDL_CHUNK_COLLISION_MESHES, Join({Words({1, 1}), Record(1)})}},
         6,
         5,
         0,
         0},
        {"meshes past the chunk",
         {{MDL_CHUNK_COLLISION_MESHES, Join({Words({2, 2}), Record(1)})},
          {MDL_CHUNK_COLLISION_EXTENTS, extents}},
         0,
         0,
         0,
         1},
        {"meshes counting 2^28 records",
         {{MDL_CHUNK_COLLISION_MESHES, Join({Words({2, 0x10000000}), Record(1)})}},
         0,
         0,
         0,
         0},
        {"extents of count 0",
         {{MDL_CHUNK_COLLISION_EXTENTS, Words({1, 0})}, {MDL_CHUNK_COLLISION_MESHES, meshes}},
         0,
         0,
         1,
         0},
        {"extents of version 2",
         {{MDL_CHUNK_COLLISION_EXTENTS, Join({Words({2, 1}), Record(2)})}},
         0,
         0,
         0,
         0},
        {"extents header cut",
         {{MDL_CHUNK_COLLISION_EXTENTS, {1, 0, 0, 0, 1}}, {MDL_CHUNK_COLLISION_INFO, info}},
         6,
         5,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const CCollisionFile file(MDL_RIFF_TYPE_MODEL, c.chunks);
        // Starting from 7 shows that the reader sets both words to 0 once it has a model
        // container, even if the info chunk is damaged or absent.
        uint32_t signature = 7, flags = 7;
        TArray<ModelFileRecord> a, b;
        ModelReadFileInfo(file.File(), &signature, &flags, &a, &b);
        EXPECT_EQ(signature, c.signature);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(a.Count(), c.countA);
        EXPECT_EQ(b.Count(), c.countB);
    }
}

// A stream that is no model container is not read at all: the words the
// caller gave keep their values.
TEST(ModelCollisionFile, OtherContainersAndBytesLeaveEverythingAlone) {
    const std::vector<uint8_t> info = Words({1, 5, 6});
    // The info chunk in this one is valid and only the container type differs, so the type alone
    // must keep it from being read.
    CCollisionFile mapFile(1, {{MDL_CHUNK_COLLISION_INFO, info}});
    CCollisionFile garbage(std::string("not a container"));
    CCollisionFile empty(std::string{});
    for (const CCollisionFile* file : {&mapFile, &garbage, &empty}) {
        uint32_t signature = 7, flags = 9;
        TArray<ModelFileRecord> a;
        TArray<uint32_t> kinds, counts;
        TArray<ModelPlane> planes;
        // The last output is null here: the second record array is optional.
        ModelReadFileInfo(file->File(), &signature, &flags, &a, nullptr);
        EXPECT_EQ(signature, 7u);
        EXPECT_EQ(flags, 9u);
        // The plane reader returns 0 for these streams as well, so the return value does not tell
        // a caller that nothing was read. Only the empty arrays do.
        EXPECT_EQ(ModelReadCollisionPlanes(file->File(), &kinds, &counts, &planes), 0);
        EXPECT_EQ(kinds.Count() + counts.Count() + planes.Count(), 0u);
    }
}

std::vector<uint8_t> Plane(float a, float b, float c, float d) {
    return Words({Bits(a), Bits(b), Bits(c), Bits(d)});
}

// flags and counts run in parallel, one element for each entry. values is flat, four floats to a
// plane, so counts is needed to tell which planes belong to which entry.
struct PlaneRead {
    std::vector<uint32_t> flags;
    std::vector<uint32_t> counts;
    std::vector<float> values;
};

// The results are copied out before the file object closes its stream. The return value is
// expected to be 0 for damaged chunks too, so callers of this helper judge by the contents alone.
PlaneRead ReadPlanes(const std::vector<uint8_t>& chunk) {
    const CCollisionFile file(MDL_RIFF_TYPE_MODEL, {{MDL_CHUNK_COLLISION_PLANES, chunk}});
    TArray<uint32_t> flags, counts;
    TArray<ModelPlane> planes;
    EXPECT_EQ(ModelReadCollisionPlanes(file.File(), &flags, &counts, &planes), 0);
    PlaneRead read;
    read.flags.assign(flags.begin(), flags.end());
    read.counts.assign(counts.begin(), counts.end());
    for (const ModelPlane& plane : planes)
        read.values.insert(read.values.end(), plane.v, plane.v + 4);
    return read;
}

TEST(ModelCollisionFile, PlaneKindsMapToTheirFlagValues) {
    // The chunk is version 1 and the entry count, then for each entry its kind, its plane count
    // and its planes. Kinds 0 to 4 come back as 12, 13, 14, 4 and 8, which follows no simple
    // formula. Entries with no planes, kinds 1 and 3 here, still add a flag and a count of 0.
    const PlaneRead read = ReadPlanes(
        Join({Words({1, 5}), Words({0, 1}), Plane(1, 2, 3, 4), Words({1, 0}), Words({2, 2}),
              Plane(5, 6, 7, 8), Plane(-1, -2, -3, -4), Words({3, 0}), Words({4, 1}), Plane(0.5f, 0, 0, 9)}));
    EXPECT_EQ(read.flags, (std::vector<uint32_t>{12, 13, 14, 4, 8}));
    EXPECT_EQ(read.counts, (std::vector<uint32_t>{1, 0, 2, 0, 1}));
    EXPECT_EQ(read.values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, 0.5f, 0, 0, 9}));
}

// The reading stops at the first entry that does not fit or names an
// unknown kind; the entries before it stay whole in all three arrays.
TEST(ModelCollisionFile, PlanesStopAtTheFirstEntryThatCannotBeRead) {
    // values counts floats, four to a plane. logged is part of the expected line, or null where
    // the reading has to stop silently.
    struct Case {
        const char* title;
        std::vector<uint8_t> chunk;
        std::vector<uint32_t> flags;
        size_t values;
        const char* logged;
    };
    // The good entry used throughout: kind 4 reads as flag 8, and its one plane adds four values.
    const std::vector<uint8_t> first = Join({Words({4, 1}), Plane(1, 2, 3, 4)});
    // After unknown kind 5 a good third entry follows, and it must not be read. A plane count of 2
    // needs 32 bytes where 16 are left, so that entry adds neither flag nor count nor planes.
    // 0xFFFFFFFF planes of 16 bytes exceed what 32 bits can hold. A header announcing 9 entries
    // over 2 real ones still gives both.
    const Case cases[] = {
        {"unknown kind 5",
         Join({Words({1, 3}), first, Words({5, 1}), Plane(0, 0, 0, 0), first}),
         {8},
         4,
         "collision plane kind 5 unknown"},
        {"kind 0xFFFFFFFF first", Join({Words({1, 1, 0xFFFFFFFF, 0})}), {}, 0, "kind 4294967295 unknown"},
        {"planes past the chunk",
         Join({Words({1, 2}), first, Words({0, 2}), Plane(0, 0, 0, 0)}),
         {8},
         4,
         nullptr},
        {"plane count near 2^32", Join({Words({1, 2}), first, Words({1, 0xFFFFFFFF})}), {8}, 4, nullptr},
        {"count beyond the entries", Join({Words({1, 9}), first, first}), {8, 8}, 8, nullptr},
        {"entry head cut", Join({Words({1, 2}), first, {3, 0, 0}}), {8}, 4, nullptr},
        {"version 2", Join({Words({2, 1}), first}), {}, 0, nullptr},
        {"count missing", {1, 0, 0, 0}, {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        const PlaneRead read = ReadPlanes(c.chunk);
        EXPECT_EQ(read.flags, c.flags);
        // The counts must end level with the flags: a stop halfway through an entry may not leave
        // one array longer than the other.
        EXPECT_EQ(read.counts.size(), c.flags.size());
        EXPECT_EQ(read.values.size(), c.values);
        // Only an unknown kind is logged. Data that is cut short, has the wrong version or counts
        // too much ends the reading without such a line.
        if (c.logged)
            EXPECT_EQ(log.CountLines(c.logged), 1u) << log.Text();
        else
            EXPECT_EQ(log.CountLines("unknown"), 0u) << log.Text();
    }
}

TEST(ModelCollisionFileDeathTest, PlaneOutputsAreRequired) {
    // A container without chunks is enough, since the arguments must be refused before anything is
    // read.
    const CCollisionFile file(MDL_RIFF_TYPE_MODEL, {});
    TArray<uint32_t> flags, counts;
    TArray<ModelPlane> planes;
    EXPECT_DEATH(ModelReadCollisionPlanes(file.File(), nullptr, &counts, &planes), "flags");
    EXPECT_DEATH(ModelReadCollisionPlanes(file.File(), &flags, nullptr, &planes), "planeCounts");
    EXPECT_DEATH(ModelReadCollisionPlanes(file.File(), &flags, &counts, nullptr), "planes");
}

TEST(ModelCollisionFile, MissingLooseFileLogsAndGivesNull) {
    CTestLogCapture log;
    // No test writes a file of this name, so the open has to fail.
    const std::u16string path = TestWidePath(TestTempPath("no-such-model.mdl"));
    uint32_t error = 0;
    EXPECT_EQ(ModelOpenCollisionFile(path.c_str(), &error), nullptr);
    EXPECT_NE(error, 0u);
    // The path stands between these two pieces of the line, so they are matched separately and the
    // path's spelling is left out of the check.
    EXPECT_EQ(log.CountLines("Model: collision data for model file '"), 1u) << log.Text();
    EXPECT_EQ(log.CountLines("' could not be opened (" + std::to_string(error) + ")"), 1u) << log.Text();
}

// A model the patcher stored has no collision stream until its first load:
// opening one expands the stored form once, and the box's planes come back
// as the writer laid them out.
TEST(ModelCollisionFile, StoredFormAloneExpandsOnOpen) {
    const std::u16string archivePath = TestWidePath(TestTempPath(TestUniqueName("collision", ".dat")));
    // Opened for writing as well as reading: the test adds the stored stream, and the expansion
    // later adds more to the same archive.
    const HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    // ModelOpenCollisionFile takes a name but no archive, so the archive has to be made the
    // default before the id path below can be found in it.
    FileSetDefaultArchive(archive);
    const TestModel& box = TestModelFind("box");
    const HFile stored = FileOpenStream(archive, box.fileId, MDL_STREAM_STORED, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(stored);
    FileWrite(stored, box.stored.data(), (uint32_t)box.stored.size());
    // Closed before the model is opened, so the expansion finds the stored stream complete.
    FileClose(stored);
    // Checks the starting point: with a collision stream already there, the open below would
    // succeed without expanding anything.
    ASSERT_FALSE(FileExistsId(archive, box.fileId, MDL_STREAM_COLLISION));

    char16_t name[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, box.fileId);
    // Set to a non-zero value so that the 0 expected after a successful open must have been
    // written by the call.
    uint32_t error = 9;
    const HFile file = ModelOpenCollisionFile(name, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0u);
    // The expansion leaves its result in the archive, not just in the returned handle, so the
    // stream exists for later opens.
    EXPECT_TRUE(FileExistsId(archive, box.fileId, MDL_STREAM_COLLISION));
    TArray<uint32_t> flags, counts;
    TArray<ModelPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    // The box comes back as a single entry with flag 12, the value of kind 0, holding all six
    // planes.
    EXPECT_EQ(std::vector<uint32_t>(flags.begin(), flags.end()), std::vector<uint32_t>{12});
    EXPECT_EQ(std::vector<uint32_t>(counts.begin(), counts.end()), std::vector<uint32_t>{6});
    // ASSERT, because the next check indexes planes[4] and must not run on a shorter array.
    ASSERT_EQ(planes.Count(), 6u);
    EXPECT_EQ((std::vector<float>(planes[4].v, planes[4].v + 4)), (std::vector<float>{0, 0, 1, 36}));
    FileClose(file);

    // An id the archive lacks altogether is logged once and gives nothing.
    CTestLogCapture log;
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, box.fileId + 0x1000);
    // error still holds 0 from the open that succeeded, so the non-zero value checked below has to
    // come from this failed one. The same value must also appear in the logged line.
    EXPECT_EQ(ModelOpenCollisionFile(name, &error), nullptr);
    EXPECT_EQ(log.CountLines("could not be opened (" + std::to_string(error) + ")"), 1u) << log.Text();
    EXPECT_NE(error, 0u);
    FileCloseArchive(archive);
}

} // namespace
