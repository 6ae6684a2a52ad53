// The template store in the test's private folder: names cleaned into paths
// that stay inside their type's folder, sub-folders, the broadcasts of saves,
// renames and deletes, ids given again, scans that leave out links and
// hidden files, and files that are no template.
#include <gtest/gtest.h>

#include "game/account/accountcli.h"
#include "game/account/accountcliint.h"

#include "tests/support/testgamefixture.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Seen = std::vector<TestBroadcast>;

// Builds the broadcast a test expects: one message id and a payload of a single 32-bit word. The
// tests compare it whole with what Take answers, so both the message and the value must match.
TestBroadcast IMsg(uint32_t msgId, uint32_t value) {
    return {msgId, TestBroadcastWords({value})};
}

// Each of these messages is listed with 4, the bytes of one 32-bit value. Save relies on that size
// when it copies an id out of the payload.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_TEMPLATE_ADDED, 4},
    {UI_MSG_TEMPLATES_CHANGED, 4},
    {UI_MSG_TEMPLATES_READY, 4},
    {UI_MSG_TEMPLATE_UPDATED, 4},
};

constexpr uint32_t SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL;
constexpr uint32_t EQUIP = ACCOUNT_TEMPLATE_TYPE_EQUIP;
constexpr uint32_t LOCAL = ACCOUNT_TEMPLATE_STORE_LOCAL;

// The type's folder as the system spells it.
std::string IFolder(uint32_t type) {
    char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS];
    // Template id 0 stands for no template, so the answer is the folder itself and not a file in
    // it.
    AccountCliTemplateGetFilePath(type, 0, path);
    std::string folder = TestNarrow(path);
    // Forward slashes let the tests append "/Name.txt" and hand the result to std::filesystem. On
    // systems where "\" is an ordinary character of a file name, the unchanged path would name
    // something else.
    for (char& ch : folder) {
        if (ch == '\\')
            ch = '/';
    }
    return folder;
}

// A small template with attribute 18 at rank 9 and one skill in the first slot. Two calls that
// differ only in the skill, such as (1, 2) and (1, 3), give different codes, which is how the
// tests tell whose data a file holds.
AccountTemplateDataSkill ISkill(uint32_t primary, uint32_t skill) {
    // Clearing everything first matters because a later test compares the whole struct with
    // memcmp, unused attributes and skill slots included.
    AccountTemplateDataSkill data = {};
    data.profPrimary = primary;
    data.attribCount = 1;
    data.attrib[0] = 18;
    data.attribValue[0] = 9;
    data.skill[0] = skill;
    return data;
}

std::string ICode(const AccountTemplateDataSkill& data) {
    TArray<char16_t> code;
    AccountCliTemplateSkillToCode(data, &code);
    return TestNarrow(code.Data());
}

// The ids of the type's templates whose path holds filter with no "\" after.
std::vector<uint32_t> IFind(uint32_t type, const char16_t filter[]) {
    std::vector<uint32_t> ids;
    uint32_t id = 0;
    // The id is the search's cursor: 0 starts it, each successful call replaces it with the next
    // match, and it is passed back in to go on from there.
    while (AccountCliTemplateFindByPath(type, filter, &id))
        ids.push_back(id);
    // The call that ends the search must set the cursor back to 0, so that the same variable can
    // start another one.
    EXPECT_EQ(0u, id);
    return ids;
}

// The id of the template of that name among the type's top-level ones.
uint32_t IId(uint32_t type, const std::u16string& name) {
    // Templates found by a scan bring no broadcast with their id, so tests look them up here by
    // name. The empty filter leaves out templates in sub-folders, even ones with the same name.
    for (const uint32_t id : IFind(type, u"")) {
        if (AccountCliTemplateGetName(id) == name)
            return id;
    }
    // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with id 0.
    ADD_FAILURE() << "no template " << TestNarrow(name);
    return 0;
}

// Walks the folders with the same kind of cursor as IFind. The paths are relative to the type's
// folder and not to the filter: u"Duels\\" finds u"Duels\\Deep", not u"Deep".
std::vector<std::u16string> IDirs(uint32_t type, const char16_t filter[]) {
    std::vector<std::u16string> paths;
    uint32_t id = 0;
    while (AccountCliTemplateDirFind(type, filter, &id))
        paths.push_back(AccountCliTemplateDirGetPath(id));
    return paths;
}

std::u16string IName(uint32_t templateId) {
    return AccountCliTemplateGetName(templateId);
}

// Opens a game for each test and records its broadcasts. Take hands out what has been recorded
// since the last call and empties the record, so a test calls it on its own line to drop the
// broadcasts of its preparations before it checks the next step.
class AccountCliTemplateTest : public CTestGameFixture {
public:
    void SetUp() override {
        OpenGame(kBroadcasts);
        m_skills = IFolder(SKILL);
        // With an empty folder, m_skills + "/Build.txt" would be a path at the root of the file
        // system, so the test stops here before it removes or writes anything.
        ASSERT_FALSE(m_skills.empty());
        // The user-data folder is the process's: each test starts with the
        // templates' folders empty, whatever ran before it.
        for (const uint32_t type : {SKILL, EQUIP}) {
            std::error_code error;
            // The overload with an error code reports a failure instead of throwing. A folder that
            // does not exist yet is no error, which is the usual case for the first test.
            std::filesystem::remove_all(IFolder(type), error);
            ASSERT_FALSE(error) << error.message();
        }
    }

    // Saves and answers the new template's id from its broadcast.
    uint32_t Save(const char16_t name[], const AccountTemplateDataSkill& data) {
        uint32_t error = 0;
        EXPECT_TRUE(AccountCliTemplateSaveSkill(LOCAL, name, data, &error));
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
        // The save must be the only thing recorded. Broadcasts left over from an earlier step make
        // the count wrong and the answered id 0, so a test has to Take them before it calls Save.
        const Seen seen = Take();
        EXPECT_EQ(1u, seen.size());
        uint32_t id = 0;
        // EXPECT_EQ does not leave the function, so the size is asked again before the first
        // element is touched.
        if (seen.size() == 1 && seen[0].data.size() == 4)
            memcpy(&id, seen[0].data.data(), 4);
        return id;
    }

    // The skills folder with forward slashes, set in SetUp once the game is open.
    std::string m_skills;
};

TEST_F(AccountCliTemplateTest, NamesAreCleanedIntoPathsInsideTheFolder) {
    struct Case {
        const char16_t* name;
        const char* file; // below the skills folder
        const char16_t* templateName;
    };
    // Only "\" parts folders; other forbidden characters, dots, tabs and outer spaces fall away.
    // In the last name the empty parts and " . " clean to nothing and are skipped, "Deep.er" loses
    // its dot and the tab before "Tab" goes, which leaves Lead, Deeper and Tab. In the third, each
    // ".." vanishes the same way, so no step upwards is left.
    const Case cases[] = {
        {u"  ..My*Build?  ", "MyBuild.txt", u"MyBuild"},
        {u"a/b<c>|\"d:e", "abcde.txt", u"abcde"},
        {u"..\\..\\..\\Escape", "Escape.txt", u"Escape"},
        {u"\\\\Lead\\ . \\\\Deep.er\\\tTab", "Lead/Deeper/Tab.txt", u"Tab"},
    };
    const AccountTemplateDataSkill data = ISkill(1, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(TestNarrow(c.name));
        const uint32_t id = Save(c.name, data);
        EXPECT_EQ(c.templateName, IName(id));
        EXPECT_EQ(ICode(data), TestReadFile(m_skills + "/" + c.file)) << "the code alone, no line break";
    }
    EXPECT_FALSE(TestFileExists(IFolder(SKILL) + "/../../Escape.txt"));

    // Names of which cleaning leaves nothing: spaces and dots, forbidden characters only, parts
    // that are all empty once cleaned, and the empty string. Each is refused with the name error.
    for (const char16_t* name : {u"  ...  ", u"*?:/<>|\"", u" . \\ .. \\\x01", u""}) {
        uint32_t error = 0;
        EXPECT_FALSE(AccountCliTemplateSaveSkill(LOCAL, name, data, &error));
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NAME, error);
    }
    // Nothing was taken during the loop, so this one check covers all four refused saves.
    EXPECT_EQ(Seen{}, Take());
}

TEST_F(AccountCliTemplateTest, SubFoldersNameTheirTemplates) {
    const uint32_t id = Save(u"Duels\\Build1", ISkill(1, 2));
    const uint32_t top = Save(u"Top", ISkill(1, 3));
    EXPECT_TRUE(TestIsFolder(m_skills + "/Duels"));
    EXPECT_EQ(u"Build1", IName(id));
    // A filter picks one level: "Duels\" matches because no "\" follows it in the path, while the
    // empty filter below finds only Top, as Build1 still has a "\" after the start.
    EXPECT_EQ(std::vector<uint32_t>{id}, IFind(SKILL, u"Duels\\"));
    // Folder names match without regard to case.
    EXPECT_EQ(std::vector<uint32_t>{id}, IFind(SKILL, u"duels\\"));
    EXPECT_EQ(std::vector<uint32_t>{top}, IFind(SKILL, u""));
    EXPECT_EQ(std::vector<uint32_t>{}, IFind(EQUIP, u""));
    EXPECT_EQ(LOCAL, AccountCliTemplateGetStore(id));
    EXPECT_EQ(SKILL, AccountCliTemplateGetType(id));
}

TEST_F(AccountCliTemplateTest, SavesAddThenUpdateDeletesGiveTheirIdsAgain) {
    const uint32_t id = Save(u"Build", ISkill(1, 2));
    uint32_t error = 0;
    // "build" finds the record of "Build", so the save updates it under the same id and sends the
    // update message instead of the added one.
    ASSERT_TRUE(AccountCliTemplateSaveSkill(LOCAL, u"build", ISkill(1, 3), &error));
    EXPECT_EQ((Seen{IMsg(UI_MSG_TEMPLATE_UPDATED, id)}), Take()) << "one record for one name";
    AccountTemplateDataSkill loaded;
    ASSERT_TRUE(AccountCliTemplateLoadSkill(id, &loaded, &error));
    // Skill 3 comes from the second save; the first one wrote 2.
    EXPECT_EQ(3u, loaded.skill[0]);

    const uint32_t other = Save(u"Other", ISkill(1, 4));
    // Ids are handed out in rising order while none has been freed, so two saves in a row differ
    // by one.
    EXPECT_EQ(id, other - 1);
    ASSERT_TRUE(AccountCliTemplateDelete(id, &error));
    EXPECT_EQ((Seen{IMsg(UI_MSG_TEMPLATES_CHANGED, id)}), Take());
    EXPECT_FALSE(TestFileExists(m_skills + "/Build.txt"));
    EXPECT_EQ(id, Save(u"Third", ISkill(1, 5))) << "the freed id is the next one given";

    // A file that cannot be deleted keeps its record.
    ASSERT_TRUE(AccountCliTemplateDelete(other, nullptr));
    // Drops the delete's broadcast; Save would otherwise count two.
    Take();
    const uint32_t again = Save(u"Again", ISkill(1, 5));
    // The file is removed behind the store's back, so the store's own removal fails. The delete
    // then answers the file error, keeps the name under its id and broadcasts nothing.
    ASSERT_EQ(0, remove((m_skills + "/Again.txt").c_str()));
    EXPECT_FALSE(AccountCliTemplateDelete(again, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    EXPECT_EQ(u"Again", IName(again));
    EXPECT_EQ(Seen{}, Take());
}

TEST_F(AccountCliTemplateTest, RenamesMoveTheFileAndNeverOverwrite) {
    const uint32_t a = Save(u"A", ISkill(1, 2));
    const uint32_t b = Save(u"B", ISkill(1, 3));
    uint32_t error = 0;
    // B already exists, so the rename is refused and both files keep their contents, as the checks
    // below show.
    AccountCliTemplateRename(a, u"B", &error);
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    AccountCliTemplateRename(a, u"a", &error);
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error) << "a name that differs only in case is the same template";
    EXPECT_EQ(ICode(ISkill(1, 2)), TestReadFile(m_skills + "/A.txt"));
    EXPECT_EQ(ICode(ISkill(1, 3)), TestReadFile(m_skills + "/B.txt"));
    EXPECT_EQ(Seen{}, Take());

    // Renaming into a folder that does not exist yet creates it. Seen from outside it is a new
    // template followed by the end of the old one: the added message comes first, then the changed
    // message with the old id, the same one a delete sends.
    AccountCliTemplateRename(a, u"Duels\\C", &error);
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    const Seen seen = Take();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(UI_MSG_TEMPLATE_ADDED, seen[0].msgId);
    EXPECT_EQ(IMsg(UI_MSG_TEMPLATES_CHANGED, a), seen[1]);
    EXPECT_FALSE(TestFileExists(m_skills + "/A.txt"));
    EXPECT_EQ(ICode(ISkill(1, 2)), TestReadFile(m_skills + "/Duels/C.txt"));
    // With A moved below Duels, B is the first template left at the top level.
    EXPECT_EQ(b, IFind(SKILL, u"")[0]);

    // A template never loaded is loaded first, and one that does not load
    // stays as it is.
    AccountCliTemplateRescan(SKILL);
    ASSERT_TRUE(TestWriteFile(m_skills + "/Bad.txt", "not a code"));
    // The rescan dropped the records and this builds them anew from the folder, now with Bad in
    // it. The old ids no longer serve, which is why B is looked up by name below.
    AccountCliTemplateRefresh(SKILL);
    Take();
    const uint32_t bId = IId(SKILL, u"B");
    AccountCliTemplateRename(bId, u"D", &error);
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error);
    EXPECT_EQ(ICode(ISkill(1, 3)), TestReadFile(m_skills + "/D.txt"));
    // Drops the broadcasts of the successful rename, so that the last check speaks of the failed
    // one alone.
    Take();
    const uint32_t bad = IId(SKILL, u"Bad");
    // The data does not decode, so the rename ends with the data error before a new file is
    // written; the old file and its record stay, and no broadcast is sent.
    AccountCliTemplateRename(bad, u"E", &error);
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_DATA, error);
    EXPECT_FALSE(TestFileExists(m_skills + "/E.txt"));
    EXPECT_EQ("not a code", TestReadFile(m_skills + "/Bad.txt"));
    EXPECT_EQ(u"Bad", IName(bad));
    EXPECT_EQ(Seen{}, Take());
}

TEST_F(AccountCliTemplateTest, ScansListFilesAndFoldersButNoLinksAndLoadOnlyTemplates) {
    const std::string outside = TestTempPath("outside");
    // The file outside holds another template than those inside, so any read or write through a
    // link would show in the contents.
    ASSERT_TRUE(TestWriteFile(outside + "/Real.txt", ICode(ISkill(2, 6))));
    ASSERT_TRUE(TestWriteFile(m_skills + "/Good.txt", ICode(ISkill(1, 2))));
    // This is the code of an empty equipment template: readable, but of the wrong kind for the
    // skills folder.
    ASSERT_TRUE(TestWriteFile(m_skills + "/Invalid.txt", "PkJA"));
    // The text begins with a good code, and a code ends at the first character outside its
    // alphabet, so only the size of the file can make the load fail.
    ASSERT_TRUE(TestWriteFile(m_skills + "/Huge.txt", ICode(ISkill(1, 2)) + std::string(5000, ' ')));
    ASSERT_TRUE(TestWriteFile(m_skills + "/.Hidden.txt", ICode(ISkill(1, 2))));
    ASSERT_TRUE(TestWriteFile(m_skills + "/Duels/Deep/Inner.txt", ICode(ISkill(1, 2))));
    ASSERT_TRUE(TestWriteFile(m_skills + "/Notes.dat", "x"));
    ASSERT_TRUE(TestMakeLink(outside + "/Real.txt", m_skills + "/Link.txt"));
    ASSERT_TRUE(TestMakeLink(outside, m_skills + "/Linked"));

    EXPECT_FALSE(AccountCliTemplateIsReady(SKILL));
    AccountCliTemplateRefresh(SKILL);
    // The value is the type here, not a template id. A second refresh of a type that is ready
    // sends nothing.
    EXPECT_EQ((Seen{IMsg(UI_MSG_TEMPLATES_READY, SKILL)}), Take()) << "no broadcast per record";
    EXPECT_TRUE(AccountCliTemplateIsReady(SKILL));
    AccountCliTemplateRefresh(SKILL);
    EXPECT_EQ(Seen{}, Take());

    std::vector<std::u16string> names;
    for (const uint32_t id : IFind(SKILL, u""))
        names.push_back(IName(id));
    // The order of a folder scan depends on the file system, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    // A scan goes by names and not by contents, so Invalid and Huge are listed. The hidden file,
    // the .dat file and the link are left out, and Inner belongs to its sub-folder.
    EXPECT_EQ((std::vector<std::u16string>{u"Good", u"Huge", u"Invalid"}), names);
    EXPECT_EQ(1u, IFind(SKILL, u"Duels\\Deep\\").size());
    EXPECT_EQ((std::vector<std::u16string>{u"Duels"}), IDirs(SKILL, u""));
    EXPECT_EQ((std::vector<std::u16string>{u"Duels\\Deep"}), IDirs(SKILL, u"Duels\\"));

    AccountTemplateDataSkill data;
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateLoadSkill(IId(SKILL, u"Good"), &data, &error));
    const AccountTemplateDataSkill good = ISkill(1, 2);
    // Compares the unused entries too, so the loader must leave them cleared.
    EXPECT_EQ(0, memcmp(&good, &data, sizeof(good)));
    EXPECT_FALSE(AccountCliTemplateLoadSkill(IId(SKILL, u"Invalid"), &data, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_DATA, error);
    EXPECT_EQ(1u, IFind(SKILL, u"Invalid").size()) << "it stays listed";
    EXPECT_FALSE(AccountCliTemplateLoadSkill(IId(SKILL, u"Huge"), &data, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_DATA, error)
        << "a file above 4 KB is no template, whatever it begins with";

    // A link laid where a listed template was is not read; a save neither
    // writes through it nor through a linked folder.
    ASSERT_EQ(0, remove((m_skills + "/Good.txt").c_str()));
    ASSERT_TRUE(TestMakeLink(outside + "/Real.txt", m_skills + "/Good.txt"));
    AccountCliTemplateRescan(SKILL);
    // Good2 has to be a real file while the folder is scanned, or it would get no record. It turns
    // into a link only afterwards, so the load finds a listed template whose file is now a link
    // and answers the file error.
    ASSERT_TRUE(TestWriteFile(m_skills + "/Good2.txt", ICode(ISkill(1, 2))));
    AccountCliTemplateRefresh(SKILL);
    Take();
    ASSERT_EQ(0, remove((m_skills + "/Good2.txt").c_str()));
    ASSERT_TRUE(TestMakeLink(outside + "/Real.txt", m_skills + "/Good2.txt"));
    EXPECT_FALSE(AccountCliTemplateLoadSkill(IId(SKILL, u"Good2"), &data, &error));
    EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    // Three ways out of the folder: a file that is a link, an existing file behind a linked
    // folder, and a new file behind one.
    for (const char16_t* name : {u"Link", u"Linked\\Real", u"Linked\\New"}) {
        EXPECT_FALSE(AccountCliTemplateSaveSkill(LOCAL, name, ISkill(1, 5), &error));
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_FILE, error);
    }
    EXPECT_EQ(ICode(ISkill(2, 6)), TestReadFile(outside + "/Real.txt"));
    EXPECT_FALSE(TestFileExists(outside + "/New.txt"));
}

TEST_F(AccountCliTemplateTest, RescanForgetsAndEquipmentTemplatesKeepTheirOwnFolder) {
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 1;
    // Slot 2, PvP item 5, two unlocks with ids 1 and 2, and dye 3; the third unlock is unused and
    // stays 0.
    equip.item[0] = {2, 5, 2, {1, 2, 0}, 3};
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateSaveEquip(LOCAL, u"Gear", equip, &error));
    EXPECT_EQ("PkZUBcCgAA", TestReadFile(IFolder(EQUIP) + "/Gear.txt"));
    Take();
    const uint32_t skill = Save(u"Gear", ISkill(1, 2));
    EXPECT_NE(IId(EQUIP, u"Gear"), skill) << "each type has its own templates";

    // Drops the records of this type only and leaves the files alone: Gear is gone from the list
    // until the refresh finds it again, and the skill template of the same name keeps its id.
    AccountCliTemplateRescan(EQUIP);
    EXPECT_EQ(1u, Take().size());
    EXPECT_EQ(std::vector<uint32_t>{}, IFind(EQUIP, u""));
    EXPECT_EQ(std::vector<uint32_t>{skill}, IFind(SKILL, u""));
    AccountCliTemplateRefresh(EQUIP);
    AccountTemplateDataEquip loaded;
    ASSERT_TRUE(AccountCliTemplateLoadEquip(IId(EQUIP, u"Gear"), &loaded, &error));
    EXPECT_EQ(0, memcmp(&equip, &loaded, sizeof(equip))) << "read back from the file";
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_EQUIP, AccountCliTemplateParseCode(u"PkZUBcCgAA"));
    // The first four characters carry 24 bits, which end inside the first item, so the code counts
    // as cut short.
    EXPECT_EQ(ACCOUNT_TEMPLATE_CODE_INVALID, AccountCliTemplateParseCode(u"PkZU"));
}

// EXPECT_DEATH takes a regular expression, while the assertions hold parentheses and dots that
// must match as they are: "arrsize(m_state)" becomes "arrsize\(m_state\)".
std::string IAssertionPattern(const char text[]) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (strchr("()[]{}.*+?^$|\\", *c))
            pattern += '\\';
        pattern += *c;
    }
    // The carriage return has to follow the expression directly, so a longer assertion that merely
    // begins with this text does not match.
    return pattern + "\r";
}

TEST_F(AccountCliTemplateTest, InvalidIdsAndTypesAreFatal) {
    const uint32_t id = Save(u"Build", ISkill(1, 2));
    AccountTemplateDataEquip equip;
    AccountTemplateDataSkill skill;
    // The id is valid but belongs to a skill template, so it passes the id check and fails on the
    // type. The death tests run their statement in a child process, so the record is still there
    // for the ones that follow.
    EXPECT_DEATH(AccountCliTemplateLoadEquip(id, &equip, nullptr),
                 IAssertionPattern("recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP"));
    // Only one template was saved, so the id after it was never given out.
    EXPECT_DEATH(AccountCliTemplateLoadSkill(id + 1, &skill, nullptr),
                 IAssertionPattern("m_templateIdManager.Validate(templateId)"));
    EXPECT_DEATH(AccountCliTemplateDirGetPath(1),
                 IAssertionPattern("m_templateDirIdManager.Validate(dirId)"));
    EXPECT_DEATH(AccountCliTemplateRefresh(2), IAssertionPattern("type < arrsize(m_state)"));
    EXPECT_DEATH(AccountCliTemplateSaveSkill(1, u"x", skill, nullptr),
                 IAssertionPattern("store < ACCOUNT_TEMPLATE_STORES"));
}

} // namespace
