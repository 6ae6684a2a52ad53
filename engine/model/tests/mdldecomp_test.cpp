// The expansion of whole stored model files into an archive: which streams
// each call writes (the two-call protocol of type-5 models), the chunk map
// into the bloated and collision streams, chunks that fail and are left
// out with their lines, and the impostor images unpacked on their own.

#include <gtest/gtest.h>

#include "engine/model/mdldecomp.h"
#include "engine/model/mdldecompint.h"
#include "engine/model/mdlfile.h"
#include "engine/model/tests/mdldecomptestkit.h"

#include "base/rtl/file.h"

#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Model containers are built in memory, pushed through ModelRebloat or IMdlDecompUnpackUiImpostor,
// and judged by what then stands in the archive's streams. Container and the CStoredBytes helpers
// make the input, and Stream and ReadContainer turn the output back into bytes or a chunk map that
// can be compared whole. The fixture gives each test a fresh default archive, so calls that pass a
// null archive write where the fixture reads. Within one test a later call on the same id replaces
// the streams of the earlier one, so each check has to follow its own call.
constexpr FileId kModelId = 0x123;

using Chunks = std::map<uint32_t, std::vector<uint8_t>>;

// A container of the type with the chunks, in id order.
std::vector<uint8_t> Container(uint32_t type, const Chunks& chunks) {
    // The array from RiffBeginChunk belongs to the open chunk, so it is filled before
    // RiffEndChunk. The saved array is copied into a vector, which outlives the closed container.
    HRiff riff = RiffCreate(type);
    for (const auto& chunk : chunks) {
        TArray<uint8_t>* data = RiffBeginChunk(riff, chunk.first);
        data->AddRange(chunk.second.data(), (uint32_t)chunk.second.size());
        RiffEndChunk(riff, chunk.first);
    }
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return std::vector<uint8_t>(saved.begin(), saved.end());
}

// The chunks of a container's bytes; the type goes to *type.
Chunks ReadContainer(const std::string& bytes, uint32_t* type = nullptr) {
    // Bytes that do not open as a container give an empty map, with *type already set by then.
    // Only ids 3000 to 4099 are probed, so a chunk with an id outside that range would not show up
    // in a comparison. A chunk of size zero that still locks is kept as an empty vector.
    Chunks chunks;
    if (type)
        *type = RiffGetType(bytes.size(), bytes.data());
    HRiff riff = RiffOpen(0, bytes.size(), bytes.data());
    if (!riff)
        return chunks;
    for (uint32_t id = 3000; id < 4100; ++id) {
        uint32_t size = 0;
        const uint8_t* data = (const uint8_t*)RiffLockChunk(riff, id, &size);
        if (!data)
            continue;
        chunks[id].assign(data, data + size);
        RiffUnlockChunk(riff, id);
    }
    RiffClose(riff);
    return chunks;
}

// Puts a 32-bit version word in front of the bytes. The failure cases pass a version other than 1
// to get a chunk that is refused.
std::vector<uint8_t> Versioned(const std::vector<uint8_t>& rest, uint32_t version = 1) {
    return CStoredBytes().U32(version).Raw(rest).Bytes();
}

// Stored bytes of a string list.
std::vector<uint8_t> Names(const std::u16string& text) {
    // The layout is the version word 1, the UTF-16 units and a zero unit. "a.tex" gives 4 + 10 + 2
    // = 16 bytes.
    CStoredBytes bytes;
    bytes.U32(1);
    for (char16_t unit : text)
        bytes.U16(unit);
    return bytes.U16(0).Bytes();
}

class MdlDecompTest : public ::testing::Test {
protected:
    // The archive is the default one as well as m_archive. A failed assertion here keeps the test
    // body from running, but TearDown still runs.
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("models");
        ASSERT_TRUE(m_archive);
    }
    void TearDown() override { FileCloseArchive(m_archive); }

    // A stream that does not exist reads as the text "<absent>", which keeps it apart from one
    // that exists and is empty.
    std::string Stream(uint8_t stream, FileId id = kModelId) {
        return TestReadArchiveId(m_archive, id, stream);
    }
    Chunks StreamChunks(uint8_t stream, uint32_t* type = nullptr) {
        return ReadContainer(Stream(stream), type);
    }
    void WriteStream(FileId id, uint8_t stream, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        // The data pointer of an empty vector may be null, so a write of zero bytes is given the
        // address of a real byte instead. The assertion above leaves only this helper when it
        // fails; the calling test goes on.
        const uint8_t none = 0;
        FileWrite(file, bytes.empty() ? &none : bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }

    HArchive m_archive = nullptr;
};

// A model with a small geometry, a name list and impostor images.
Chunks SmallModel() {
    // The class flags come back as the second word of the collision info chunk. The two images
    // differ in length (40 and 24 bytes) and in pattern, so swapped streams would be noticed.
    StoredGeometryHeader header;
    header.classFlags = 0x8000;
    return {
        {MDL_STORED_GEOMETRY, header.Bytes()},
        {MDL_STORED_TEXTURE_NAMES, Names(u"skin.tex")},
        {MDL_CHUNK_UI_IMPOSTOR, CStoredBytes().Pattern(40, 10).Bytes()},
        {MDL_CHUNK_UI_IMPOSTOR_2, CStoredBytes().Pattern(24, 90).Bytes()},
    };
}

// With a state pointer, the first call writes the bloated and collision streams and hands back a
// state. The second call takes the same arguments with that state, writes the two images and sets
// the state back to null.
TEST_F(MdlDecompTest, TypeFiveModelsTakeTwoCallsWithAState) {
    const std::vector<uint8_t> stored = Container(MDL_RIFF_TYPE_MODEL_UI, SmallModel());
    // The archive given, which need not be the default one.
    const std::u16string otherPath = TestWidePath(TestTempPath(TestUniqueName("other", ".dat")));
    const HArchive other =
        FileOpenArchive(otherPath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(other);
    // With another archive as the default, output that went to the default instead of the archive
    // passed in would land in the wrong file. The loop at the end looks for exactly that.
    FileSetDefaultArchive(other);
    ModelRebloatState* state = nullptr;
    ASSERT_TRUE(ModelRebloat(m_archive, kModelId, stored.data(), (uint32_t)stored.size(), &state));
    ASSERT_NE(nullptr, state);
    uint32_t type = 0;
    const Chunks bloated = StreamChunks(MDL_STREAM_BLOATED, &type);
    EXPECT_EQ(MDL_RIFF_TYPE_MODEL_UI, type);
    EXPECT_EQ(1u, bloated.count(MDL_CHUNK_GEOMETRY));
    EXPECT_EQ(1u, StreamChunks(MDL_STREAM_COLLISION).count(MDL_CHUNK_COLLISION_INFO));
    // The images must wait for the second call, so their absence can only be checked between the
    // two calls.
    EXPECT_EQ("<absent>", Stream(MDL_STREAM_UI_IMPOSTOR));
    EXPECT_EQ("<absent>", Stream(MDL_STREAM_UI_IMPOSTOR_2));

    ASSERT_TRUE(ModelRebloat(m_archive, kModelId, stored.data(), (uint32_t)stored.size(), &state));
    EXPECT_EQ(nullptr, state);
    const Chunks chunks = SmallModel();
    const std::vector<uint8_t>& image = chunks.at(MDL_CHUNK_UI_IMPOSTOR);
    const std::vector<uint8_t>& image2 = chunks.at(MDL_CHUNK_UI_IMPOSTOR_2);
    EXPECT_EQ(std::string(image.begin(), image.end()), Stream(MDL_STREAM_UI_IMPOSTOR));
    EXPECT_EQ(std::string(image2.begin(), image2.end()), Stream(MDL_STREAM_UI_IMPOSTOR_2));
    // The impostor chunks themselves stay out of the bloated form.
    EXPECT_EQ(0u, bloated.count(MDL_CHUNK_UI_IMPOSTOR));
    for (uint8_t stream :
         {MDL_STREAM_BLOATED, MDL_STREAM_COLLISION, MDL_STREAM_UI_IMPOSTOR, MDL_STREAM_UI_IMPOSTOR_2})
        EXPECT_EQ("<absent>", TestReadArchiveId(other, kModelId, stream)) << (int)stream;
    FileCloseArchive(other);
}

TEST_F(MdlDecompTest, OneCallWithoutAStateAndForTypeTwo) {
    const std::vector<uint8_t> model5 = Container(MDL_RIFF_TYPE_MODEL_UI, SmallModel());
    // A null archive means the default one, and a null state pointer means there is no second
    // call, so all four streams have to be there afterwards.
    ASSERT_TRUE(ModelRebloat(nullptr, kModelId, model5.data(), (uint32_t)model5.size(), nullptr));
    for (uint8_t stream :
         {MDL_STREAM_BLOATED, MDL_STREAM_COLLISION, MDL_STREAM_UI_IMPOSTOR, MDL_STREAM_UI_IMPOSTOR_2})
        EXPECT_NE("<absent>", Stream(stream)) << (int)stream;

    // A type-2 model finishes in the first call even with a state, and its
    // impostor chunks, if any, are not its business.
    const std::vector<uint8_t> model2 = Container(MDL_RIFF_TYPE_MODEL, SmallModel());
    ModelRebloatState* state = nullptr;
    // The next id is used because the streams of kModelId are already filled by the type-5 model
    // and would hide a missing write.
    ASSERT_TRUE(ModelRebloat(nullptr, kModelId + 1, model2.data(), (uint32_t)model2.size(), &state));
    EXPECT_EQ(nullptr, state);
    uint32_t type = 0;
    EXPECT_EQ(1u, ReadContainer(Stream(MDL_STREAM_BLOATED, kModelId + 1), &type).count(MDL_CHUNK_GEOMETRY));
    EXPECT_EQ(MDL_RIFF_TYPE_MODEL, type);
    EXPECT_NE("<absent>", Stream(MDL_STREAM_COLLISION, kModelId + 1));
    EXPECT_EQ("<absent>", Stream(MDL_STREAM_UI_IMPOSTOR, kModelId + 1));
}

TEST_F(MdlDecompTest, DataThatIsNoModelWritesNothing) {
    // Two kinds of bad input: a well-formed container whose type is neither of the model types,
    // and its first four bytes alone.
    const std::vector<uint8_t> map = Container(1, SmallModel());
    const std::vector<uint8_t> cut(map.begin(), map.begin() + 4);
    for (const std::vector<uint8_t>* bytes : {&map, &cut}) {
        ModelRebloatState* state = nullptr;
        EXPECT_FALSE(ModelRebloat(nullptr, kModelId, bytes->data(), (uint32_t)bytes->size(), &state));
        // A failed first call leaves the state null, so the caller has nothing to carry into a
        // second call.
        EXPECT_EQ(nullptr, state);
        EXPECT_FALSE(ModelRebloat(nullptr, kModelId, bytes->data(), (uint32_t)bytes->size(), nullptr));
    }
    EXPECT_FALSE(ModelRebloat(nullptr, kModelId, nullptr, 0, nullptr));
    for (uint8_t stream :
         {MDL_STREAM_BLOATED, MDL_STREAM_COLLISION, MDL_STREAM_UI_IMPOSTOR, MDL_STREAM_UI_IMPOSTOR_2})
        EXPECT_EQ("<absent>", Stream(stream)) << (int)stream;
}

TEST_F(MdlDecompTest, TheChunkMap) {
    // The collision chunks show their layouts. Meshes are version 2, a count and 16 bytes apiece,
    // here 2 * 16 = 32. Planes are version 1, a record count and then records of one word, a plane
    // count and 16 bytes per plane, here one record with one plane and one with none.
    StoredGeometryHeader header;
    header.classFlags = 0x10000;
    const Chunks stored = {
        {MDL_STORED_GEOMETRY, header.Bytes()},
        {MDL_STORED_TEXTURE_NAMES, Names(u"a.tex")},
        {MDL_STORED_SOUND_NAMES, Names(u"step.wav")},
        {MDL_STORED_GEOMETRY_NAMES, Names(u"m")},
        {MDL_STORED_SKELETON_NAMES, Names(u"third")},
        {MDL_STORED_OPAQUE, Versioned(CStoredBytes().Pattern(5).Bytes())},
        {MDL_STORED_COLLISION_MESHES, CStoredBytes().U32(2).U32(2).Pattern(32).Bytes()},
        {MDL_STORED_COLLISION_PLANES,
         CStoredBytes().U32(1).U32(2).U32(7).U32(1).Pattern(16).U32(8).U32(0).Bytes()},
    };
    const std::vector<uint8_t> bytes = Container(MDL_RIFF_TYPE_MODEL, stored);
    CTestLogCapture log;
    ASSERT_TRUE(ModelRebloat(nullptr, kModelId, bytes.data(), (uint32_t)bytes.size(), nullptr));
    EXPECT_EQ("", log.TakeText());
    std::vector<uint8_t> geometry;
    uint32_t classFlags = 0;
    TArray<uint8_t> expanded;
    // The expected geometry comes from the same expander that ModelRebloat is compared with, so
    // this checks where the chunk goes, not how it is expanded. 48 is the size of the bare header.
    ASSERT_TRUE(MdlBloatGeometry(stored.at(MDL_STORED_GEOMETRY).data(), 48, &expanded, &classFlags));
    geometry.assign(expanded.begin(), expanded.end());
    // Name lists lose their leading version word on the way out. The opaque chunk and both
    // collision chunks keep theirs and are compared whole.
    auto rest = [&](uint32_t id) {
        const std::vector<uint8_t>& chunk = stored.at(id);
        return std::vector<uint8_t>(chunk.begin() + 4, chunk.end());
    };
    const Chunks kBloated = {
        {MDL_CHUNK_GEOMETRY, geometry},
        {MDL_CHUNK_TEXTURE_NAMES, rest(MDL_STORED_TEXTURE_NAMES)},
        {MDL_CHUNK_SOUND_NAMES, rest(MDL_STORED_SOUND_NAMES)},
        {MDL_CHUNK_GEOMETRY_NAMES, rest(MDL_STORED_GEOMETRY_NAMES)},
        {MDL_CHUNK_SKELETON_NAMES, rest(MDL_STORED_SKELETON_NAMES)},
        {MDL_CHUNK_OPAQUE, stored.at(MDL_STORED_OPAQUE)},
    };
    EXPECT_EQ(kBloated, StreamChunks(MDL_STREAM_BLOATED));
    uint32_t type = 0;
    // The info chunk is three words: 1, the geometry's class flags and the skeleton's flags word.
    // The last is 0 here because the model has no skeleton.
    const Chunks kCollision = {
        {MDL_CHUNK_COLLISION_INFO, CStoredBytes().U32(1).U32(0x10000).U32(0).Bytes()},
        {MDL_CHUNK_COLLISION_MESHES, stored.at(MDL_STORED_COLLISION_MESHES)},
        {MDL_CHUNK_COLLISION_PLANES, stored.at(MDL_STORED_COLLISION_PLANES)},
    };
    EXPECT_EQ(kCollision, StreamChunks(MDL_STREAM_COLLISION, &type));
    EXPECT_EQ(MDL_RIFF_TYPE_MODEL, type);

    // A model of nothing but a header-less geometry: an empty bloated form
    // and the collision stream's flags.
    const std::vector<uint8_t> empty = Container(MDL_RIFF_TYPE_MODEL, {{MDL_STORED_GEOMETRY, {1, 2, 3, 4}}});
    ASSERT_TRUE(ModelRebloat(nullptr, kModelId, empty.data(), (uint32_t)empty.size(), nullptr));
    EXPECT_EQ(Chunks(), StreamChunks(MDL_STREAM_BLOATED));
    EXPECT_EQ((Chunks{{MDL_CHUNK_COLLISION_INFO, CStoredBytes().U32(1).U32(0).U32(0).Bytes()}}),
              StreamChunks(MDL_STREAM_COLLISION));
}

TEST_F(MdlDecompTest, AChunkThatFailsIsLoggedAndLeftOut) {
    // One broken chunk, the output chunk that must be missing because of it, and what the log must
    // say.
    struct Case {
        const char* title;
        uint32_t storedId;
        std::vector<uint8_t> bytes;
        uint32_t bloatedId; // left out of the bloated or the collision stream
        uint8_t stream;
        uint32_t flags; // of the failure line
    };
    // These class flags appear in the failure line of the geometry that is cut short, since its
    // header is whole and is read before the rest fails. The 47-byte geometry has no full header
    // and logs 0.
    StoredGeometryHeader header;
    header.classFlags = 0x1234;
    header.flags = 0x2;
    // Two counts are chosen to overflow 32 bits at 16 bytes apiece. 0x10000001 meshes come to
    // 0x100000010, which wraps to 16, just the bytes that follow. 0x10000000 planes wrap to 0. A
    // size check done in 32 bits would let the mesh chunk through. The last case has one byte left
    // over, as the records must end exactly where the chunk does.
    const Case kCases[] = {
        {"a name list without its 1", MDL_STORED_TEXTURE_NAMES, Versioned({'a', 0, 0, 0}, 2),
         MDL_CHUNK_TEXTURE_NAMES, MDL_STREAM_BLOATED, 0},
        {"a name list of three bytes",
         MDL_STORED_SKELETON_NAMES,
         {1, 0, 0},
         MDL_CHUNK_SKELETON_NAMES,
         MDL_STREAM_BLOATED,
         0},
        {"opaque bytes without their 1", MDL_STORED_OPAQUE, Versioned({1, 2}, 0), MDL_CHUNK_OPAQUE,
         MDL_STREAM_BLOATED, 0},
        {"a geometry cut short", MDL_STORED_GEOMETRY,
         CStoredBytes().Raw(header.Bytes()).U32(1).Pattern(27).Bytes(), MDL_CHUNK_GEOMETRY,
         MDL_STREAM_BLOATED, 0x1234},
        {"a geometry without its header", MDL_STORED_GEOMETRY, CStoredBytes().Pattern(47).Bytes(),
         MDL_CHUNK_GEOMETRY, MDL_STREAM_BLOATED, 0},
        {"collision meshes of another version", MDL_STORED_COLLISION_MESHES,
         CStoredBytes().U32(1).U32(0).Bytes(), MDL_CHUNK_COLLISION_MESHES, MDL_STREAM_COLLISION, 0},
        {"collision meshes past the chunk", MDL_STORED_COLLISION_MESHES,
         CStoredBytes().U32(2).U32(0x10000001).Pattern(16).Bytes(), MDL_CHUNK_COLLISION_MESHES,
         MDL_STREAM_COLLISION, 0},
        {"collision meshes without a count", MDL_STORED_COLLISION_MESHES, CStoredBytes().U32(2).Bytes(),
         MDL_CHUNK_COLLISION_MESHES, MDL_STREAM_COLLISION, 0},
        {"no collision planes", MDL_STORED_COLLISION_PLANES, CStoredBytes().U32(1).U32(0).Bytes(),
         MDL_CHUNK_COLLISION_PLANES, MDL_STREAM_COLLISION, 0},
        {"collision planes of another version", MDL_STORED_COLLISION_PLANES,
         CStoredBytes().U32(2).U32(1).U32(0).U32(0).Bytes(), MDL_CHUNK_COLLISION_PLANES, MDL_STREAM_COLLISION,
         0},
        {"a plane record past the chunk", MDL_STORED_COLLISION_PLANES,
         CStoredBytes().U32(1).U32(1).U32(0).U32(0x10000000).Pattern(16).Bytes(), MDL_CHUNK_COLLISION_PLANES,
         MDL_STREAM_COLLISION, 0},
        {"bytes after the plane records", MDL_STORED_COLLISION_PLANES,
         CStoredBytes().U32(1).U32(1).U32(0).U32(0).U8(0).Bytes(), MDL_CHUNK_COLLISION_PLANES,
         MDL_STREAM_COLLISION, 0},
    };
    for (const Case& c : kCases) {
        Chunks stored = SmallModel();
        // No case breaks the sound names, so this chunk must survive in every round. The broken
        // chunk then replaces a good one of the same id or is added to the model.
        stored[MDL_STORED_SOUND_NAMES] = Names(u"kept.wav");
        stored[c.storedId] = c.bytes;
        const std::vector<uint8_t> bytes = Container(MDL_RIFF_TYPE_MODEL, stored);
        CTestLogCapture log;
        // False means that some chunk failed, not that nothing was written: the streams are read
        // back below.
        EXPECT_FALSE(ModelRebloat(nullptr, kModelId, bytes.data(), (uint32_t)bytes.size(), nullptr))
            << c.title;
        char line[160];
        // The line names the stored chunk id, not the bloated one, and the full size of the stored
        // chunk. The flags are printed in hex without a prefix.
        snprintf(line, sizeof(line), "Model Decomp failed on '0x000123' chunk %u size %zu flags %x",
                 c.storedId, c.bytes.size(), c.flags);
        char checksum[32];
        snprintf(checksum, sizeof(checksum), "checksum %x",
                 MdlDecompChecksum(c.bytes.data(), (uint32_t)c.bytes.size()));
        // The whole log is compared, so one bad chunk gives exactly these two lines in this order,
        // and the good chunks give none.
        EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, line}, {2, checksum}}), log.TakeLines())
            << c.title;
        const Chunks written = StreamChunks(c.stream);
        EXPECT_EQ(0u, written.count(c.bloatedId)) << c.title;
        // The rest of the model is still there.
        const Chunks bloated = StreamChunks(MDL_STREAM_BLOATED);
        EXPECT_EQ(1u, bloated.count(MDL_CHUNK_SOUND_NAMES)) << c.title;
        // The geometry is there in every case but those that break it. The collision info is
        // written even then.
        EXPECT_EQ(c.storedId != MDL_STORED_GEOMETRY, bloated.count(MDL_CHUNK_GEOMETRY) == 1) << c.title;
        EXPECT_EQ(1u, StreamChunks(MDL_STREAM_COLLISION).count(MDL_CHUNK_COLLISION_INFO)) << c.title;
    }
    // Planes of four bytes or fewer are no planes, and no failure either.
    Chunks stored = SmallModel();
    // The version word 2 would be refused if it were looked at, so the success shows that the
    // length is tested first.
    stored[MDL_STORED_COLLISION_PLANES] = {2, 0, 0, 0};
    const std::vector<uint8_t> bytes = Container(MDL_RIFF_TYPE_MODEL, stored);
    EXPECT_TRUE(ModelRebloat(nullptr, kModelId, bytes.data(), (uint32_t)bytes.size(), nullptr));
    EXPECT_EQ(0u, StreamChunks(MDL_STREAM_COLLISION).count(MDL_CHUNK_COLLISION_PLANES));
}

// A stored skeleton of one bone and one sequence, flags word 0x30.
const std::vector<uint8_t> kStoredSkeleton = {
    0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x51, 0x51, 0x00, 0x00,
    0x71, 0x71, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x61, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3e, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x3f, 0x07, 0x00, 0x00, 0x00};

TEST_F(MdlDecompTest, TheSkeletonGivesItsChunkAndTheCollisionFlags) {
    Chunks stored = SmallModel();
    stored[MDL_STORED_SKELETON] = kStoredSkeleton;
    std::vector<uint8_t> bytes = Container(MDL_RIFF_TYPE_MODEL, stored);
    ASSERT_TRUE(ModelRebloat(nullptr, kModelId, bytes.data(), (uint32_t)bytes.size(), nullptr));
    const Chunks bloated = StreamChunks(MDL_STREAM_BLOATED);
    ASSERT_EQ(1u, bloated.count(MDL_CHUNK_SKELETON));
    const std::vector<uint8_t>& skeleton = bloated.at(MDL_CHUNK_SKELETON);
    ASSERT_GE(skeleton.size(), 88u);
    // The first 28 bytes pass through unchanged. The comparison stops just before the flags word
    // at offset 28, and the size check above keeps it inside the chunk.
    EXPECT_TRUE(std::equal(kStoredSkeleton.begin(), kStoredSkeleton.begin() + 28, skeleton.begin()));
    EXPECT_EQ(0u, bloated.count(MDL_CHUNK_LINEAGE));
    // 0x8000 comes from the geometry of SmallModel and 0x30 from the skeleton, so both chunks feed
    // this one.
    EXPECT_EQ(CStoredBytes().U32(1).U32(0x8000).U32(0x30).Bytes(),
              StreamChunks(MDL_STREAM_COLLISION).at(MDL_CHUNK_COLLISION_INFO));

    // One that fails is left out with its line, and the rest is written.
    stored[MDL_STORED_SKELETON] = std::vector<uint8_t>(kStoredSkeleton.begin(), kStoredSkeleton.end() - 1);
    bytes = Container(MDL_RIFF_TYPE_MODEL, stored);
    CTestLogCapture log;
    EXPECT_FALSE(ModelRebloat(nullptr, kModelId, bytes.data(), (uint32_t)bytes.size(), nullptr));
    EXPECT_EQ(1u, log.CountLines("Model Decomp failed on '0x000123' chunk 3001 size 95 flags 30"));
    EXPECT_EQ(0u, StreamChunks(MDL_STREAM_BLOATED).count(MDL_CHUNK_SKELETON));
    EXPECT_EQ(1u, StreamChunks(MDL_STREAM_BLOATED).count(MDL_CHUNK_GEOMETRY));
}

TEST_F(MdlDecompTest, ImpostorImagesUnpackOnTheirOwn) {
    CTestLogCapture log;
    // No stored form to read.
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(kModelId));
    // The stream now exists but has no bytes, which is a different case from the missing one
    // above.
    WriteStream(kModelId, MDL_STREAM_STORED, {});
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(kModelId));
    // Both calls so far ran under the same capture, and they give one such line between them. The
    // id is printed as bare hex.
    EXPECT_EQ(1u, log.CountLines("IMdlDecompUnpackUiImpostor: unable to lock file 123"));
    // A stored form without the first image writes neither.
    Chunks chunks = SmallModel();
    chunks.erase(MDL_CHUNK_UI_IMPOSTOR);
    WriteStream(kModelId, MDL_STREAM_STORED, Container(MDL_RIFF_TYPE_MODEL_UI, chunks));
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(kModelId));
    // The refused container still holds the second image, so this shows that nothing is written
    // before the first image is found.
    EXPECT_EQ("<absent>", Stream(MDL_STREAM_UI_IMPOSTOR));
    EXPECT_EQ("<absent>", Stream(MDL_STREAM_UI_IMPOSTOR_2));
    // Without the second, the first alone.
    chunks = SmallModel();
    chunks.erase(MDL_CHUNK_UI_IMPOSTOR_2);
    WriteStream(kModelId, MDL_STREAM_STORED, Container(MDL_RIFF_TYPE_MODEL_UI, chunks));
    EXPECT_TRUE(IMdlDecompUnpackUiImpostor(kModelId));
    const std::vector<uint8_t>& image = chunks.at(MDL_CHUNK_UI_IMPOSTOR);
    EXPECT_EQ(std::string(image.begin(), image.end()), Stream(MDL_STREAM_UI_IMPOSTOR));
    // This holds only because no earlier step in this test wrote the second image; a successful
    // unpack of both placed before it would leave that stream behind.
    EXPECT_EQ("<absent>", Stream(MDL_STREAM_UI_IMPOSTOR_2));
}

} // namespace
