// Material file reading: the header refusals, the chunk walk (unaligned
// chunks, chunks cut short by the data's end), "GRMT" and "GRSN" with their
// conversions, and offsets that leave their chunk.

#include <gtest/gtest.h>

#include "engine/gr/grmaterialint.h"
#include "tests/support/testlog.h"
#include "tests/support/testmaterial.h"

#include "base/os/core/mem.h"

#include <string>
#include <vector>

namespace {

// The pointer is only a view into the string, so the string must outlive it. Lengths travel
// separately through Size because the file bytes contain zeros.
const uint8_t* Data(const std::string& bytes) {
    return (const uint8_t*)bytes.data();
}

uint32_t Size(const std::string& bytes) {
    return (uint32_t)bytes.size();
}

// The offset of the chunk found, -1 for none, and its bytes.
std::pair<long, uint32_t> Find(const std::string& bytes, const char id[5]) {
    // 99 is a marker no test expects, so a found chunk whose size was never written shows up. When
    // nothing is found, the tests look only at the offset and leave this value open.
    uint32_t chunkBytes = 99;
    const uint8_t* const chunk = IGrMaterialFindChunk(
        Data(bytes), Size(bytes), IGrMaterialChunkId({id[0], id[1], id[2], id[3], 0}), &chunkBytes);
    return {chunk ? chunk - Data(bytes) : -1, chunkBytes};
}

TEST(GrMaterialFile, TheHeaderIsCheckedBeforeAnythingPastTheDataIsRead) {
    struct Case {
        std::string bytes;
        const char* problem; // null: accepted
    } cases[] = {
        {"", "No or insufficient data"},
        {"A", "No or insufficient data"},
        {"AM", "No or insufficient data"},
        {"AMAT\x04\x00\x00", "No or insufficient data"},
        {CTestMaterialFile(4, "TAMA").Bytes(), "Incorrect signature"},
        {CTestMaterialFile(3).Bytes(), "Incorrect version"},
        {CTestMaterialFile(5).Bytes(), "Incorrect version"},
        {CTestMaterialFile(4).Bytes(), nullptr},
    };
    for (const Case& c : cases) {
        // A heap copy of exactly the bytes: a read past them is caught.
        void* const copy = MEM_ALLOC(c.bytes.size() + 1);
        memcpy(copy, c.bytes.data(), c.bytes.size());
        // The empty case passes a null pointer with size 0, so the check has to refuse by size
        // before it reads the signature.
        const char16_t* const problem = IGrMaterialCheckFile(c.bytes.empty() ? nullptr : copy, Size(c.bytes));
        if (c.problem)
            EXPECT_EQ(c.problem,
                      problem ? std::string(problem, problem + std::char_traits<char16_t>::length(problem))
                              : std::string("(accepted)"))
                << c.bytes.size();
        else
            EXPECT_EQ(nullptr, problem);
        MemFree(copy);
    }
}

TEST(GrMaterialFile, ChunksAreFoundUnalignedAndNeverPastTheDataEnd) {
    // 139 bytes of payload put the next chunk at an odd offset.
    const std::string file =
        CTestMaterialFile().Chunk("AAAA", std::string(139, 'x')).Chunk("GRMT", std::string(24, '\0')).Bytes();
    // The result points at the chunk's head, not its payload, and the size counts the 8 byte head:
    // 24 + 8 = 32. The first chunk takes 8 + 139 = 147 bytes after the 8 byte file header, which
    // puts this one at 155.
    EXPECT_EQ(std::make_pair(8L + 8 + 139, 32u), Find(file, "GRMT"));
    EXPECT_EQ(std::make_pair(8L, 147u), Find(file, "AAAA"));
    EXPECT_EQ(-1, Find(file, "GRSN").first);

    // 16 bytes hold one chunk head; 15 hold none.
    const std::string sixteen = CTestMaterialFile().Chunk("GRSN", "").Bytes();
    ASSERT_EQ(16u, sixteen.size());
    EXPECT_EQ(std::make_pair(8L, 8u), Find(sixteen, "GRSN"));
    EXPECT_EQ(-1, Find(sixteen.substr(0, 15), "GRSN").first);
    // The file's own signature must not be found as a chunk, since the walk begins behind the 8
    // byte file header.
    EXPECT_EQ(-1, Find(sixteen.substr(0, 15), "AMAT").first);

    // A chunk claiming more than the data holds is refused, and the walk
    // ends there: nothing beyond it is taken for a chunk.
    const std::string cut = CTestMaterialFile().ChunkWithSize("GRMT", std::string(24, '\0'), 25).Bytes();
    // The stored size counts payload only. It claims 25 bytes where 24 follow, so a single missing
    // byte is enough to refuse the chunk.
    EXPECT_EQ(-1, Find(cut, "GRMT").first);
    // 0xFFFFFFF8 plus the 8 byte head wraps to 0 in 32 bits. A bounds check on that sum would pass
    // and the walk would not advance, so the size has to be compared without the wrap.
    const std::string huge = CTestMaterialFile()
                                 .ChunkWithSize("AAAA", "", 0xFFFFFFF8)
                                 .Chunk("GRMT", std::string(24, '\0'))
                                 .Bytes();
    EXPECT_EQ(-1, Find(huge, "GRMT").first);
    // Only a further identifier fits: the walk stops.
    const std::string tail = CTestMaterialFile().Chunk("AAAA", "").Bytes() + "GRMT";
    // The data is 20 bytes long: after the empty chunk ends at 16, 4 bytes are left where a head
    // needs 8.
    EXPECT_EQ(-1, Find(tail, "GRMT").first);
}

TEST(GrMaterialFile, CodesConvertAsTheFileMeansThem) {
    // Codes 12 and 255 both give 2, so a code above the tested 11 still yields a usable order
    // rather than an error.
    const std::pair<uint32_t, uint32_t> sorts[] = {{0, 1}, {4, 7}, {11, 9}, {12, 2}, {255, 2}, {7, 10}};
    for (const auto& [code, order] : sorts)
        EXPECT_EQ(order, IGrMaterialConvertSortCode(code)) << code;
    // The numbering is not a plain copy: 5 stays, 6 and 14 move up by one, and 15 takes the 6 left
    // free. From 16 on the result is 0, up to the largest value.
    const std::pair<uint32_t, uint32_t> ops[] = {{0, 0},  {5, 5},  {6, 7},         {14, 15},
                                                 {15, 6}, {16, 0}, {0xFFFFFFFF, 0}};
    for (const auto& [code, op] : ops)
        EXPECT_EQ(op, IGrMaterialConvertOp(code)) << code;
    // Negative values down to -3 keep their meaning and -5 becomes -2. Zero and positive values
    // pass unchanged.
    const std::pair<int32_t, int32_t> arrays[] = {{-5, -2}, {-1, -1}, {-3, -3}, {-2, -2}, {0, 0}, {7, 7}};
    for (const auto& [value, array] : arrays)
        EXPECT_EQ(array, IGrMaterialConvertTexArray(value)) << value;
    // Bits change place, so file and converted masks must not be mixed. In the first row 0x2 stays
    // while 0x1310 moves up one bit to 0x2620, giving 0x2622. File bit 0x4 becomes 0x8, because
    // converted 0x4 is the argument that comes from file bit 0x200000. An argument and a source
    // survive only together, while 0x80 and 0x100000 convert without either.
    const std::pair<uint32_t, uint32_t> flags[] = {
        {0x1312, 0x2622},
        {0x0003 | 0x4, 0},          // two operation arguments: none left, then everything low goes
        {0x0001, 0},                // an argument without a source
        {0x0004 | 0x01, 0x8 | 0x1}, // constant colour source
        {0x0001 | 0x4 | 0x10, 0},   // both colour sources cancel; the argument alone is dropped
        {0x200000 | 0x4, 0x4 | 0x8},
        {0x80000 | 0x40000 | 0x8000, 0}, // dropped bits
        {0x100000, 0x200000},
        {0x80, 0x100},
    };
    for (const auto& [file, converted] : flags)
        EXPECT_EQ(converted, IGrMaterialConvertTexFlags(file)) << std::hex << file;
    // With every bit set, the result is the union of all converted flags. 0x100000 already lies
    // inside 0x300000, so this sum cannot show a loss of just that overlap.
    EXPECT_EQ(0x4000u | 0x80000 | 0x300000 | 0x40000000 | 0x20000 | 0x100000 | 0x4000000 | 0x400000,
              IGrMaterialConvertFileFlags(0xFFFF));
    EXPECT_EQ(0x80000u, IGrMaterialConvertFileFlags(0x4));
    // The bits from 0x200 up convert to nothing and are ignored rather than refused.
    EXPECT_EQ(0u, IGrMaterialConvertFileFlags(0xFE00));
}

TEST(GrMaterialFile, TheHeaderIsReadWithItsRangesChecked) {
    TestMaterialHeader fields;
    fields.texArrayRange = 8;
    fields.textureCount = 3;
    fields.texTransformRange = 2;
    fields.sortCode = 4;
    fields.flags = 0x0080 | 0x0001;
    fields.textureTypes = 0x5;
    fields.textureMasks[2] = 0x6;
    // The one byte payload in front puts the header chunk at offset 17, so its fields are read
    // unaligned and from behind another chunk.
    const std::string file = CTestMaterialFile().Chunk("GRSN", "x").Header(fields).Bytes();
    IGrMaterialHeader header;
    ASSERT_TRUE(IGrMaterialReadHeader(Data(file), Size(file), &header));
    // 8 is the largest range accepted; 9 is refused below.
    EXPECT_EQ(8u, header.texArrayRange);
    EXPECT_EQ(3u, header.textureCount);
    EXPECT_EQ(2u, header.texTransformRange);
    EXPECT_EQ(7u, header.sortOrder);
    EXPECT_EQ(0x4000000u | 0x4000, header.shaderFlags);
    EXPECT_EQ(0x5u, header.textureTypes);
    EXPECT_EQ(0x6u, header.textureMasks[2]);
    EXPECT_EQ(0xFFFFFFFFu, header.textureMasks[3]);

    CTestLogCapture log;
    fields.texArrayRange = 9;
    std::string bad = CTestMaterialFile().Header(fields).Bytes();
    EXPECT_FALSE(IGrMaterialReadHeader(Data(bad), Size(bad), &header));
    // The array range goes back to a valid value so that the second refusal can come only from the
    // transform range. Each bad file must log exactly one line.
    fields.texArrayRange = 0;
    fields.texTransformRange = 9;
    bad = CTestMaterialFile().Header(fields).Bytes();
    EXPECT_FALSE(IGrMaterialReadHeader(Data(bad), Size(bad), &header));
    const auto lines = log.TakeLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::make_pair(0, std::string("Material texArrayRange 9 invalid.")), lines[0]);
    EXPECT_EQ(std::make_pair(0, std::string("Material texTransformRange 9 invalid.")), lines[1]);

    // Missing or short: no header.
    const std::string none = CTestMaterialFile().Bytes();
    EXPECT_FALSE(IGrMaterialReadHeader(Data(none), Size(none), &header));
    // The chunk is whole and can be found, but its 23 byte payload is too short for the header's
    // fields.
    const std::string shortChunk = CTestMaterialFile().Chunk("GRMT", std::string(23, '\0')).Bytes();
    EXPECT_FALSE(IGrMaterialReadHeader(Data(shortChunk), Size(shortChunk), &header));
}

TEST(GrMaterialFile, LayersFollowTheirOffsetsWhereverTheArraysLie) {
    // Each row lists operation, array, transform, flags and layer. The file keeps one array per
    // field, so the results below are read down the columns, converted: operations 6, 15, 16
    // become 7, 6, 0.
    const std::vector<TestMaterialLayer> fileLayers = {
        {6, 1, -1, 0x1312, 0}, {15, -5, 1, 0, 2}, {16, -3, 0, 0x100000, 1}};
    const std::string file = CTestMaterialFile().Header({}).Layers(fileLayers).Bytes();
    IGrMaterialLayers layers;
    ASSERT_TRUE(IGrMaterialReadLayers(Data(file), Size(file), &layers));
    ASSERT_EQ(3u, layers.count);
    EXPECT_EQ((std::vector<uint32_t>{7, 6, 0}),
              std::vector<uint32_t>(layers.texOp.begin(), layers.texOp.end()));
    EXPECT_EQ((std::vector<int32_t>{1, -2, -3}),
              std::vector<int32_t>(layers.texArray.begin(), layers.texArray.end()));
    EXPECT_EQ((std::vector<int32_t>{-1, 1, 0}),
              std::vector<int32_t>(layers.texTransform.begin(), layers.texTransform.end()));
    // The texture identity bit stays even without an operation argument.
    EXPECT_EQ((std::vector<uint32_t>{0x2622, 0, 0x200000}),
              std::vector<uint32_t>(layers.texFlags.begin(), layers.texFlags.end()));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 1}),
              std::vector<int32_t>(layers.texLayer.begin(), layers.texLayer.end()));

    // The arrays in reverse order behind the offsets: read all the same.
    std::string payload = TestMaterialLayersPayload({{3, 4, 5, 0, 6}});
    // The first 24 bytes are the layer count and five offsets, 4 bytes each. With one layer every
    // array is a single 4 byte value, so swapping the arrays means moving single values.
    std::string reversed = payload.substr(0, 24);
    for (int field = 4; field >= 0; --field)
        reversed += payload.substr(24 + 4 * field, 4);
    // An offset counts from its own field, not from the payload's start. Field 0 sits at 4 and its
    // array now at 40, so it stores 36; field 4 sits at 20 with its array at 24 and stores 4.
    for (uint32_t field = 0; field < 5; ++field)
        TestMaterialStore32(&reversed, 4 + 4 * field, 24 + 4 * (4 - field) - (4 + 4 * field));
    const std::string moved = CTestMaterialFile().Chunk("GRSN", reversed).Bytes();
    ASSERT_TRUE(IGrMaterialReadLayers(Data(moved), Size(moved), &layers));
    // The values differ from one another, so an array read through the wrong offset is noticed.
    EXPECT_EQ(3u, layers.texOp[0]);
    EXPECT_EQ(4, layers.texArray[0]);
    EXPECT_EQ(5, layers.texTransform[0]);
    EXPECT_EQ(6, layers.texLayer[0]);
}

TEST(GrMaterialFile, LayerOffsetsAndCountsThatLeaveTheChunkAreRefused) {
    const std::string good = TestMaterialLayersPayload({{0, 0, -1, 0, 0}, {3, 0, -1, 0, 1}});
    // The chunk is followed by more data, which no array may reach.
    const auto read = [](const std::string& payload) {
        const std::string file =
            CTestMaterialFile().Chunk("GRSN", payload).Chunk("XXXX", std::string(64, 0)).Bytes();
        IGrMaterialLayers layers;
        return IGrMaterialReadLayers(Data(file), Size(file), &layers);
    };
    // The unchanged payload has to pass first, so that each refusal below is due to the one value
    // changed.
    EXPECT_TRUE(read(good));
    for (uint32_t field = 0; field < 5; ++field) {
        const size_t at = 4 + 4 * field;
        // The payload is 24 + 5 * 8 = 64 bytes and each array takes 8. The targets are 57, whose
        // array ends one byte too far, then 64, the very end, then 4 bytes before the payload,
        // inside the chunk's head. The two extreme offsets catch sums that overflow. The
        // arithmetic is signed so that backward offsets come out negative before they are stored
        // as 32 bits.
        for (const int64_t offset :
             {int64_t(good.size()) - (int64_t)at - 7, int64_t(good.size()) - (int64_t)at, -(int64_t)at - 4,
              int64_t(0x7FFFFFFF), int64_t(-0x7FFFFFFF - 1)}) {
            std::string bad = good;
            TestMaterialStore32(&bad, at, (uint32_t)offset);
            EXPECT_FALSE(read(bad)) << field << " " << offset;
        }
        // The offset field itself is a valid target start (it lies inside).
        std::string self = good;
        TestMaterialStore32(&self, at, 0);
        EXPECT_TRUE(read(self)) << field;
    }
    // No layers is refused too. Three layers need 12 bytes per array, so the last one, at 56,
    // would end at 68. 0x40000000 times 4 wraps to 0 in 32 bits and would look as if it fit.
    for (const uint32_t count : {0u, 3u, 0x40000000u, 0xFFFFFFFFu}) {
        std::string bad = good;
        TestMaterialStore32(&bad, 0, count);
        EXPECT_FALSE(read(bad)) << count;
    }
    // 23 bytes cut into the last offset field, so the fixed part must be checked before any offset
    // is read.
    EXPECT_FALSE(read(good.substr(0, 23)));
    // The last array lacks one byte, which the next chunk would supply. Only a check against the
    // chunk's own end refuses this.
    EXPECT_FALSE(read(good.substr(0, good.size() - 1)));
}

TEST(GrMaterialFile, NamesOfArchiveFilesShowTheirFileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    // An archive path stands for a number, shown as 0x and six hex digits padded with zeros.
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, 0x1234);
    char16_t* const idName = GrNameFromFile(path);
    EXPECT_EQ(u"0x001234", std::u16string(idName));
    MemFree(idName);
    char16_t* const plain = GrNameFromFile(u"data/Stone.amat");
    // An ordinary path is kept whole, with folder and extension. It is still a copy the caller
    // must release with MemFree, just like the id name.
    EXPECT_EQ(u"data/Stone.amat", std::u16string(plain));
    MemFree(plain);
}

} // namespace
