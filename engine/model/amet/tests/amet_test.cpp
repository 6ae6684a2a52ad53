// The effects table: a well-formed table laid out byte by byte as the
// format gives it, every way a table from the archive can be malformed
// refused whole with the log line, the stage and binary-material lookups of
// an accepted one.
#include "engine/model/amet/amet.h"

#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "engine/model/mdlmaterial.h"
#include "tests/support/testamet.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modeleffects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace amettest;

// Every test gets a new fixture object, so m_table starts empty. Load puts a byte string through
// the real file path and Find runs a stage lookup on the result.
class AmetTest : public ::testing::Test {
protected:
    // Texture references of file ids open through the default archive.
    void SetUp() override { TestOpenScratchDefaultArchive("amet"); }
    // The table holds open texture handles, and Clear has to run while the graphics layer lives,
    // so this cannot be left to the table going out of scope.
    void TearDown() override { m_table.Clear(); }

    // Loads bytes as the table's file; whether the table took it.
    bool Load(const std::string& bytes) {
        // ModelEffectsInitialize expects an empty table. Clearing first lets one test call Load
        // many times, as the loop over malformed tables does.
        m_table.Clear();
        m_path = TestMakeFile(TestUniqueName("effects", "amet"), bytes);
        ModelEffectsInitialize(&m_table, m_path.c_str());
        // A refused file leaves the table empty, so asking whether the table is loaded also tells
        // whether the load succeeded.
        return AmetIsLoaded(&m_table);
    }

    // The outputs of one stage lookup, as a material would hold them. Each array has the 16
    // entries that ModelEffectFindStages requires, and count is both input and output: new stages
    // go in from that index on.
    struct Stages {
        uint32_t count = 0;
        HGrTexture textures[AMET_MAX_STAGES] = {};
        uint32_t ops[AMET_MAX_STAGES] = {};
        uint32_t flags[AMET_MAX_STAGES] = {};
        int32_t slots[AMET_MAX_STAGES] = {};
        uint32_t transforms[AMET_MAX_STAGES] = {};
        uint32_t resultFlags = 0;
        const uint8_t* record = nullptr;
    };
    // The base is nonzero by default so that a transform taken from it can be told from one left
    // at 0. Key 3, with the projection flag, gives 7; the writer's stages, without it, give 0.
    int Find(uint32_t key, Stages* s, uint32_t base = 7) {
        return ModelEffectFindStages(&m_table, key, &s->count, s->textures, s->ops, s->flags, s->slots,
                                     s->transforms, base, &s->resultFlags, &s->record);
    }

    ModelEffectTable m_table;
    std::u16string m_path;
};

TEST_F(AmetTest, WellFormedTablesLoadWithTheirTextures) {
    ASSERT_TRUE(Load(FileIdTable().Str()));
    EXPECT_EQ(1u, m_table.textures.Count());
    EXPECT_EQ(1u, m_table.colorTextures.Count());
    EXPECT_EQ(FILE_ID_BYTES, m_table.data.Count());
    // The header points at the table's own bytes, not at a copy, so it is good only as long as
    // data is neither cleared nor resized.
    EXPECT_EQ(m_table.data.Data(), m_table.header);

    CTestSavedEnv saved("ArtRoot");
    const std::string root = TestTempPath("artroot");
    // The variable has to be set before Load, because loading a table is what sets the art root
    // that ModelEffectsGetArtRoot returns.
    setenv("ArtRoot", root.c_str(), 1);
    ASSERT_TRUE(Load(PathTable().Str()));
    EXPECT_EQ(1u, m_table.textures.Count());
    EXPECT_EQ(0u, m_table.colorTextures.Count());
    // The root is given without a final separator, and exactly one backslash is expected to be
    // added.
    std::u16string expected = TestWidePath(root) + u"\\";
    EXPECT_EQ(expected, std::u16string(ModelEffectsGetArtRoot()));
}

// Each case spoils the well-formed table in one way; every one is refused
// whole, with the log line, and leaves the table empty.
TEST_F(AmetTest, MalformedTablesAreRefusedWhole) {
    // paths picks which well-formed table to start from, and spoil edits its bytes before they are
    // written to the file.
    struct Case {
        const char* what;
        bool paths;
        std::function<void(Bytes*)> spoil;
    };
    // Many cases sit right on a limit. A position equal to the file size is refused because it
    // must be below it, a key twice because ascending means strictly ascending, and index 1
    // because the table has one colour and one texture, which leaves 0 as the only valid index.
    const Case cases[] = {
        {"twelve bytes", false, [](Bytes* t) { t->b.resize(12); }},
        {"another magic", false, [](Bytes* t) { t->U32(0, 0x54454D42); }},
        {"version 2", false, [](Bytes* t) { t->U32(4, 2); }},
        {"checked position at the size", false, [](Bytes* t) { t->U32(8, FILE_ID_BYTES); }},
        {"header cut short", false, [](Bytes* t) { t->b.resize(0x40); }},
        {"keys past the end", false, [](Bytes* t) { t->Off(0x14, FILE_ID_BYTES - 4); }},
        {"keys before the start", false, [](Bytes* t) { t->Off(0x14, -8); }},
        {"keys out of order", false,
         [](Bytes* t) {
             // The two keys change places while their count and records stay valid, which leaves
             // the order as the only thing wrong.
             t->U32(KEYS, 0x0709);
             t->U32(KEYS + 4, 3);
         }},
        {"a key twice", false, [](Bytes* t) { t->U32(KEYS + 4, 3); }},
        {"key count past the keys", false, [](Bytes* t) { t->U32(0x10, 0x40000000); }},
        {"stage record past the end", false, [](Bytes* t) { t->Off(RECORDS + 4, FILE_ID_BYTES - 8); }},
        {"stage count past the arrays", false, [](Bytes* t) { t->U32(RECORD0 + 4, 0x7FFFFFFF); }},
        {"stage slots past the end", false, [](Bytes* t) { t->Off(RECORD0 + 0x18, FILE_ID_BYTES - 4); }},
        {"unknown stage texture type", false, [](Bytes* t) { t->U32(STAGE_TYPES, 3); }},
        {"colour index past the colours", false, [](Bytes* t) { t->U32(STAGE_INDICES, 1); }},
        {"texture index past the textures", false, [](Bytes* t) { t->U32(STAGE_INDICES + 4, 1); }},
        {"slot below -3", false, [](Bytes* t) { t->U32(STAGE_SLOTS, uint32_t(-4)); }},
        {"texture count past the references", false, [](Bytes* t) { t->U32(0x34, 0x1000); }},
        {"texture file id 0", false, [](Bytes* t) { t->U32(TEXTURES, 0); }},
        {"colours past the end", false, [](Bytes* t) { t->U32(0x3C, 0x1000); }},
        {"material keys out of order", false,
         [](Bytes* t) {
             t->U32(MATERIAL_KEYS, 0x200);
             t->U32(MATERIAL_KEYS + 4, 0x100);
         }},
        {"material entries past the end", false,
         [](Bytes* t) { t->Off(ENTRY_ARRAYS + 4, FILE_ID_BYTES - 32); }},
        {"entry texture type 0", false, [](Bytes* t) { t->U32(ENTRY_DATA, 0); }},
        {"entry texture index past the textures", false, [](Bytes* t) { t->U32(ENTRY_DATA + 4, 1); }},
        {"entry texture count past the end", false, [](Bytes* t) { t->U32(ENTRIES0 + 4, 0x10000); }},
        {"unknown parameter type", false, [](Bytes* t) { t->U32(ENTRY_DATA + 12, 5); }},
        {"value past the values", false, [](Bytes* t) { t->U32(ENTRY_DATA + 16, 1); }},
        {"name index past the names", false, [](Bytes* t) { t->U32(ENTRY_DATA + 8, 0x100000); }},
        {"name without its end", false,
         [](Bytes* t) {
             // Cutting the file inside the names would break other checks too, so the next lines
             // repair those. Position 4 is below the new size, the values offset points inside the
             // file again, and parameter type 4 keeps the value word from being checked as an
             // index. Only the missing string end remains.
             t->b.resize(NAME_TEXT + 15);
             t->U32(8, 4);
             t->Off(0x48, NAME_TEXT);
             t->U32(ENTRY_DATA + 12, 4);
         }},
        {"texture path without its end", true, [](Bytes* t) { t->b.resize(PATH_TEXTURE_TEXT + 6); }},
        {"texture path longer than a path", true,
         [](Bytes* t) {
             // 598 bytes of 'a' make 299 UTF-16 characters, and the last two of the 600 bytes are
             // left for a terminator. The string is therefore refused for its length, 300 with the
             // terminator against the 260 of AMET_PATH_CHARS, and not for a missing end.
             t->b.resize(PATH_TEXTURE_TEXT + 600);
             memset(t->b.data() + PATH_TEXTURE_TEXT, 'a', 598);
         }},
        {"material paths equal but for case", true, [](Bytes* t) { t->Wide(0x114, u"FX\\A.amat"); }},
        {"entry path past the end", true, [](Bytes* t) { t->Off(0x80, 0x15F); }},
    };
    // One capture serves all cases. TakeLines empties it on each pass, so the count of one line
    // below belongs to the current case alone.
    CTestLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes table = c.paths ? PathTable() : FileIdTable();
        c.spoil(&table);
        EXPECT_FALSE(Load(table.Str()));
        EXPECT_EQ(0u, m_table.data.Count());
        // No texture may stay open after a refusal, even when the fault lies in a part of the file
        // far behind the texture references.
        EXPECT_EQ(0u, m_table.textures.Count() + m_table.colorTextures.Count());
        const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(2, lines[0].first);
        EXPECT_EQ(0u, lines[0].second.find("ModelEffectsInitialize() failed on file '")) << lines[0].second;
        Stages s;
        // Key 3 is in the unspoiled file id table, so a result of 0 shows that nothing of a
        // refused one can still be found.
        EXPECT_EQ(0, Find(3, &s));
    }
}

TEST_F(AmetTest, StagesOfAKeyAreConvertedAndAppended) {
    ASSERT_TRUE(Load(FileIdTable().Str()));
    Stages s;
    s.count = 1; // a material stage of its own comes first
    ASSERT_EQ(1, Find(3, &s, 7));
    // One stage was there and the record adds two, 1 + 2 = 3, so stage i of the record lands at
    // index 1 + i.
    ASSERT_EQ(3u, s.count);
    // The stage's texture type chooses the array that its index refers to: type 0 reads
    // colorTextures and type 1 reads textures. Both stages use index 0 here.
    EXPECT_EQ(m_table.colorTextures[0], s.textures[1]);
    EXPECT_EQ(m_table.textures[0], s.textures[2]);
    // File operations 1 and 12 in the client's numbering.
    EXPECT_EQ(3u, s.ops[1]);
    EXPECT_EQ(6u, s.ops[2]);
    // The expected flags go through the converter of ordinary material flags, so effect stages and
    // a material's own stages share one set of flag bits.
    EXPECT_EQ(MdlConvertMaterialFlags(0x1), s.flags[1]);
    EXPECT_EQ(MdlConvertMaterialFlags(0x10), s.flags[2]);
    EXPECT_EQ(-1, s.slots[1]);
    EXPECT_EQ(0, s.slots[2]);
    EXPECT_EQ(7u, s.transforms[1]);
    EXPECT_EQ(7u, s.transforms[2]);
    // Both flag bits of this record are set, which gives 0x1000 | 0x800 = 0x1800.
    EXPECT_EQ(AMET_RESULT_NO_FADE_MTLS | AMET_RESULT_TEX_PROJECTION, s.resultFlags);
    // The record is a pointer into the table's bytes and must not be kept past Clear.
    EXPECT_EQ(m_table.header + RECORD0, s.record);

    Stages missing;
    // 4 falls between the keys 3 and 0x0709, and 0 lies below the first, so the search is tried
    // both inside and before the range of keys.
    EXPECT_EQ(0, Find(4, &missing));
    EXPECT_EQ(0, Find(0, &missing));
    // A miss leaves the caller's count and record as they were.
    EXPECT_EQ(0u, missing.count);
    EXPECT_EQ(nullptr, missing.record);
}

TEST_F(AmetTest, StagesStopAtSixteenAndAnEmptyRecordStillGivesItsFlags) {
    ASSERT_TRUE(Load(FileIdTable().Str()));
    Stages full;
    // With 15 stages taken, only the first of the record's two fits, at index 15. The second is
    // dropped without an error, and the lookup still returns 1.
    full.count = 15;
    ASSERT_EQ(1, Find(3, &full));
    EXPECT_EQ(16u, full.count);
    EXPECT_EQ(m_table.colorTextures[0], full.textures[15]);

    Stages empty;
    // A return of 1 means that the key exists, not that stages were added. Callers have to look at
    // resultFlags even when count did not change.
    ASSERT_EQ(1, Find(0x0709, &empty));
    EXPECT_EQ(0u, empty.count);
    EXPECT_EQ(AMET_RESULT_NO_FADE_MTLS, empty.resultFlags);
    EXPECT_EQ(m_table.header + RECORD1, empty.record);
}

TEST_F(AmetTest, AnEmptyTableFindsNothing) {
    Stages s;
    EXPECT_EQ(0, Find(3, &s));
    CTestLogCapture log;
    AmetMaterialEntry entry;
    // On an empty table the material lookup gives the same message as for a missing key, so a
    // caller need not test for a loaded table first.
    EXPECT_FALSE(ModelEffectFindMaterialById(&m_table, 3, MTL_WITH_ENTRY, &entry));
    EXPECT_EQ("no effect found for 0x3\n", log.TakeText());
    EXPECT_FALSE(Load(""));
}

TEST_F(AmetTest, BinaryMaterialsByFileId) {
    ASSERT_TRUE(Load(FileIdTable().Str()));
    CTestLogCapture log;
    AmetMaterialEntry entry;
    ASSERT_TRUE(ModelEffectFindMaterialById(&m_table, 3, MTL_WITH_ENTRY, &entry));
    char16_t expected[8];
    // The table stores the replacement as the number 0x555, but the lookup hands it out as a path
    // string. Callers thus use replacement the same way for both kinds of table.
    FileMakeIdPath(expected, 8, 0x555);
    EXPECT_EQ(std::u16string(expected), std::u16string(entry.replacement));
    ASSERT_EQ(1u, AmetEntryTextureCount(entry));
    uint32_t type = 0;
    // It starts at 9 because the expected value is 0, which an output left unwritten could
    // otherwise match.
    uint32_t value = 9;
    AmetEntryGetTexture(entry, 0, &type, &value);
    EXPECT_EQ(AMET_TEX_TEXTURE, type);
    EXPECT_EQ(0u, value);
    ASSERT_EQ(1u, AmetEntryParamCount(entry));
    const char* name = nullptr;
    float values[4] = {};
    AmetEntryGetParam(&m_table, entry, 0, &name, &type, &value, values);
    EXPECT_STREQ("glowColor", name);
    EXPECT_EQ(AMET_PARAM_CONSTANT, type);
    // For a shader constant the value word is an index, and the lookup also copies the four floats
    // it refers to. The last one is tested, so a shorter copy would show.
    EXPECT_EQ(2.0f, values[3]);

    ASSERT_TRUE(ModelEffectFindMaterialById(&m_table, 0x0709, MTL_WITH_ENTRY, &entry));
    AmetEntryGetParam(&m_table, entry, 0, &name, &type, &value, values);
    EXPECT_STREQ("pulse", name);
    EXPECT_EQ(AMET_PARAM_ANIMATED, type);
    // For an animated constant the value word is returned as it stands. As an index into this
    // table's values, 2 would have been refused at load, where even 1 is too high.
    EXPECT_EQ(2u, value);
    EXPECT_EQ("", log.TakeText());

    EXPECT_FALSE(ModelEffectFindMaterialById(&m_table, 3, MTL_WITHOUT_ENTRY, &entry));
    EXPECT_FALSE(ModelEffectFindMaterialById(&m_table, 3, 0x150, &entry));
    EXPECT_FALSE(ModelEffectFindMaterialById(&m_table, 9, MTL_WITH_ENTRY, &entry));
    // The earlier lookups had filled this entry, so the null shows that a failed lookup resets it
    // and leaves no stale pointer behind.
    EXPECT_EQ(nullptr, entry.entry);
    // The number paired with each text differs by cause: 1 when the key exists but has no entry
    // for the material, 2 when the key itself is missing.
    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(std::make_pair(1, std::string("binary material 0x200 lacks effect entry for for 0x3")),
              lines[0]);
    EXPECT_EQ(std::make_pair(1, std::string("binary material 0x150 lacks effect entry for for 0x3")),
              lines[1]);
    EXPECT_EQ(std::make_pair(2, std::string("no effect found for 0x9")), lines[2]);
}

TEST_F(AmetTest, BinaryMaterialsByPathBelowTheArtRoot) {
    CTestSavedEnv saved("ArtRoot");
    setenv("ArtRoot", TestTempPath("art").c_str(), 1);
    ASSERT_TRUE(Load(PathTable().Str()));
    // Read after Load, which sets the root. The lookups take full paths, so the root is put in
    // front of each material path below.
    const std::u16string root = ModelEffectsGetArtRoot();
    CTestLogCapture log;
    AmetMaterialEntry entry;
    // Found without regard to the case of the model's own spelling.
    ASSERT_TRUE(
        ModelEffectFindMaterialByPath(&m_table, 5, (root + u"FX\\A.amat").c_str(), u"box.mdl", &entry));
    // The replacement comes back as the table spells it, relative to the art root; the caller has
    // to add the root to open the file.
    EXPECT_EQ(u"fx\\a_glow.amat", std::u16string(entry.replacement));
    EXPECT_EQ(0u, AmetEntryTextureCount(entry));
    EXPECT_EQ("", log.TakeText());

    EXPECT_FALSE(
        ModelEffectFindMaterialByPath(&m_table, 5, (root + u"fx\\b.amat").c_str(), u"box.mdl", &entry));
    EXPECT_FALSE(
        ModelEffectFindMaterialByPath(&m_table, 5, (root + u"fx\\c.amat").c_str(), u"box.mdl", &entry));
    EXPECT_FALSE(
        ModelEffectFindMaterialByPath(&m_table, 6, (root + u"fx\\a.amat").c_str(), u"box.mdl", &entry));
    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    ASSERT_EQ(3u, lines.size());
    // The message shows the path below the art root, in the form of the table's own keys, although
    // the lookup was given the full path.
    EXPECT_EQ(std::make_pair(1, std::string("binary material 'fx\\b.amat' lacks effect entry for 0x5")),
              lines[0]);
    EXPECT_EQ(std::make_pair(1, std::string("binary material 'fx\\c.amat' lacks effect entry for 0x5")),
              lines[1]);
    EXPECT_EQ(std::make_pair(2, std::string("no effect found for 0x6")), lines[2]);
}

// The program's table is table A, from the archive; table B, for loose
// files, stays empty without a development path.
TEST_F(AmetTest, SetFilesLoadsTableAFromTheArchive) {
    const std::string bytes = FileIdTable().Str();
    HFile file = FileOpenId(0x325AE, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    FileClose(file);
    // The table must already be in the archive under this id, since the call loads it at once. The
    // null path leaves table B empty.
    ModelEffectsSetFiles(0x325AE, nullptr);
    EXPECT_TRUE(AmetIsLoaded(ModelEffectTableGet(false)));
    EXPECT_FALSE(AmetIsLoaded(ModelEffectTableGet(true)));
    Stages s;
    EXPECT_EQ(1, ModelEffectFindStages(ModelEffectTableGet(false), 3, &s.count, s.textures, s.ops, s.flags,
                                       s.slots, s.transforms, 0, &s.resultFlags, &s.record));

    // A missing file empties both and names the file id.
    CTestLogCapture log;
    // The good table from the previous call must not survive the failed load, because both tables
    // are cleared before anything is read.
    ModelEffectsSetFiles(0x325AD, nullptr);
    EXPECT_FALSE(AmetIsLoaded(ModelEffectTableGet(false)));
    EXPECT_EQ("ModelEffectsInitialize() failed on file '0x0325ad'\n", log.TakeText());
    // These two tables outlive the test and TearDown clears only m_table, so they are emptied here
    // while the graphics layer still lives.
    ModelEffectsSetFiles(0, nullptr);
}

// The data archive's own table, as the model writer makes it: the fade,
// the impostor pass, the glow and the tint, one stage each.
TEST_F(AmetTest, TheWritersTableGivesEachEffectItsStage) {
    const ModelGenBytes bytes = ModelGenEffectsTable();
    ASSERT_TRUE(Load(std::string(bytes.begin(), bytes.end())));
    ASSERT_EQ(4u, AmetGetKeyCount(&m_table));
    EXPECT_EQ(3u, m_table.colorTextures.Count());
    // Without material keys the table affects only layered materials; a lookup for a binary
    // material finds no entry in it.
    EXPECT_EQ(0u, AmetGetMaterialCount(&m_table));
    struct Case {
        uint32_t key;
        bool colored;
        uint32_t op;
        uint32_t resultFlags;
    };
    // The three coloured rows match the three colour textures counted above. The fade stage has no
    // texture, so its handle is null.
    const Case cases[] = {
        {MODELGEN_EFFECT_FADE, false, 13, 0},
        {MODELGEN_EFFECT_IMPOSTOR, true, 3, 0},
        {MODELGEN_EFFECT_GLOW, true, 3, AMET_RESULT_NO_FADE_MTLS},
        {MODELGEN_EFFECT_TINT, true, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Stages s;
        ASSERT_EQ(1, Find(c.key, &s));
        ASSERT_EQ(1u, s.count);
        EXPECT_EQ(c.colored, s.textures[0] != nullptr);
        EXPECT_EQ(c.op, s.ops[0]);
        EXPECT_EQ(c.resultFlags, s.resultFlags);
        // Find passes 7 as the base, yet the transform is 0, because none of these records sets
        // the projection flag.
        EXPECT_EQ(0u, s.transforms[0]);
    }
    Stages none;
    // Keys are matched whole. A key that combines glow and tint is not split into its parts, so it
    // finds nothing although each part alone is in the table.
    EXPECT_EQ(0, Find(MODELGEN_EFFECT_GLOW | MODELGEN_EFFECT_TINT << 8, &none));
}

} // namespace
