// The name creator: the modes the home region offers, one check line per
// rule of the chosen mode, the marks and the status the name module's
// answers give while the player types, and nothing sent to any server.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlname.h"

#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltextml.h"

#include "net/services/names.h"

#include "tests/support/testauthserver.h"

#include "base/rtl/core/str.h"

#include <string>
#include <vector>

using namespace uictltest;

namespace {

std::u16string Encoded(uint32_t textId, int32_t number = -1) {
    return number < 0 ? std::u16string(TextEncode(textId))
                      : std::u16string(TextEncodeParams(textId, TEXT_PARAM_NUMBER1, number, 0));
}

std::u16string CodedOf(FrameId text) {
    char16_t buffer[256] = {};
    CtlTextBuffer request = {256, buffer};
    FrameSendMessage(text, CTL_TEXT_MSG_GET_CODED_TEXT, &request, nullptr);
    return buffer;
}

std::u16string StatusOf(FrameId creator) {
    CtlTextMlCodedText coded = {};
    if (!CtlTextMlGetCodedText(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_STATUS), &coded))
        return u"";
    const std::u16string text(coded.text, coded.length);
    CtlTextMlFreeCodedText(&coded);
    return text;
}

// The marks the edit field was last given, "01..." one digit a character.
std::string s_marks;

int MarksSpyProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == CTL_EDIT_MSG_SET_MARKS) {
        const CtlEditMsgMarks* const marks = static_cast<const CtlEditMsgMarks*>(msg);
        s_marks.clear();
        for (uint32_t i = 0; i < marks->count; ++i)
            s_marks += marks->flags[i] ? '1' : '0';
    }
    return FrameDefProc(hdr, msg, reply);
}

class UiNameCreatorTest : public UiCtlSkinTest {
protected:
    FrameId Creator(uint32_t creatorType) {
        Run("new win at 0 0 1024 1024");
        WatchNotices("win", [this](const FrameMsgNotify& notify) {
            if (notify.childCode == 7)
                m_changes.push_back(notify.notifyId);
        });
        const FrameId creator = Make(UiNameCreatorProc, 0, {100, 100}, {400, 500}, 7, creatorType, Id("win"));
        frametest::Step(16);
        return creator;
    }
    static FrameId Line(FrameId creator, uint32_t check) {
        return FrameGetChild(creator, UI_NAME_CREATOR_CHILD_RULES + check);
    }
    // The checks whose lines are shown, in their child order.
    static std::vector<uint32_t> ShownChecks(FrameId creator) {
        std::vector<uint32_t> checks;
        for (FrameId child = FrameGetRelative(creator, FRAME_RELATION_FIRST_CHILD, 0); child;
             child = FrameGetRelative(creator, FRAME_RELATION_NEXT_CHILD, child)) {
            const uint32_t code = FrameGetChildCode(child);
            if (code >= UI_NAME_CREATOR_CHILD_RULES && code < UI_NAME_CREATOR_CHILD_RULES_END &&
                FrameIsShown(child))
                checks.push_back(code - UI_NAME_CREATOR_CHILD_RULES);
        }
        return checks;
    }
    static bool Passed(FrameId creator, uint32_t check) {
        const FrameId image = FrameGetChild(Line(creator, check), UI_NAME_RULE_CHILD_IMAGE);
        return CtlImageListGetIndex(image) == UI_NAME_RULE_IMAGE_PASSED;
    }
    static bool IsValid(FrameId creator) {
        uint32_t valid = 7;
        FrameSendMessage(creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        return valid == 1;
    }
    // Picks a mode from the list as the player does, by its index.
    static void ChooseMode(FrameId creator, uint32_t index) {
        const FrameId modes = FrameGetChild(creator, UI_NAME_CREATOR_CHILD_MODES);
        CtlDropListSelect(modes, (int)index);
        FrameNotifyParent(modes, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
        frametest::Step(16);
    }
    void Type(FrameId creator, const std::string& letters) {
        FrameSetFocus(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT));
        for (const char letter : letters) {
            const std::string key(1, (char)toupper(letter));
            Run("down " + key + "; char " + std::string(1, letter) + "; up " + key);
        }
        frametest::Step(16);
    }

    // Logs in to an account of that home region.
    static bool LogInFrom(CTestAuthServer& server, int32_t homeRegion) {
        TestAuthAccount account;
        account.name = u"ayla@example.com";
        account.password = u"correct horse";
        account.homeRegion = homeRegion;
        CharacterInfo character = {};
        StrCopy(character.characterName, u"Ayla Dawn", GC_NAME_CHARS);
        account.characters = {character};
        account.currentCharacter = u"Ayla Dawn";
        server.AddAccount(account);
        GcPortalLogin(account.name.c_str(), account.password.c_str(), nullptr);
        server.Pump();
        return GcIsLoggedIn() && GcGetHomeRegion() == homeRegion;
    }

    std::vector<uint32_t> m_changes;
};

TEST(UiNameRuleCheck, TextsAndNumbersByTypeRuleAndMode) {
    struct Case {
        uint32_t type, check, mode;
        uint32_t failedId, passedId;
        int32_t number;
    };
    const Case cases[] = {
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_MAX_LENGTH, NAME_MODE_JAPANESE, 1179, 1180, 19},
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_MIN_LENGTH, NAME_MODE_JAPANESE, 1181, 1182, 3},
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_MIN_LENGTH, NAME_MODE_LATIN, 1181, 1182, 4},
        {UI_NAME_CREATOR_GUILD, UI_NAME_CHECK_MAX_LENGTH, NAME_MODE_SIMPLIFIED, 1179, 1180, 31},
        {UI_NAME_CREATOR_TAG, UI_NAME_CHECK_MAX_LENGTH, NAME_MODE_KOREAN, 1179, 1180, 4},
        {UI_NAME_CREATOR_TAG, UI_NAME_CHECK_MIN_LENGTH, NAME_MODE_LATIN, 1181, 1182, 2},
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_CHARS, NAME_MODE_TRADITIONAL, 1199, 1200, -1},
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_CHARS, NAME_MODE_SIMPLIFIED, 1201, 1202, -1},
        {UI_NAME_CREATOR_TAG, UI_NAME_CHECK_CHARS, NAME_MODE_SIMPLIFIED, 1203, 1204, -1},
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_SPACES, NAME_MODE_LATIN, 18430, 18431, -1},
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_SPACES, NAME_MODE_KOREAN, 1185, 1186, -1},
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_FIRST_CHAR, NAME_MODE_JAPANESE, 1191, 1192, -1},
        {UI_NAME_CREATOR_GUILD, UI_NAME_CHECK_REPEAT, NAME_MODE_LATIN, 1205, 1206, -1},
        // No mode: the empty text, passed or not.
        {UI_NAME_CREATOR_CHARACTER, UI_NAME_CHECK_MAX_LENGTH, NAME_MODES, 3, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " check " << c.check << " mode " << c.mode);
        EXPECT_EQ(c.failedId, UiNameRuleCheckTextId(c.type, c.check, c.mode, false));
        EXPECT_EQ(c.passedId, UiNameRuleCheckTextId(c.type, c.check, c.mode, true));
        EXPECT_EQ(c.number, UiNameRuleCheckNumber(c.type, c.check, c.mode));
    }
}

// Home region 0 offers Latin alone: no list, no caption, the edit field
// first; the Latin rules' lines, checked as the player types.
TEST_F(UiNameCreatorTest, OneModeHidesTheListAndTypingChecksTheRules) {
    const FrameId creator = Creator(UI_NAME_CREATOR_CHARACTER);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_CAPTION)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_HINT)));
    const FrameRect creatorRect = IFrameGetClientRect(creator);
    const FrameRect editRect = IFrameGetOuterRect(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT));
    EXPECT_EQ(creatorRect.y1, editRect.y1);
    EXPECT_EQ(creatorRect.x0, editRect.x0);
    EXPECT_EQ(250, editRect.x1 - editRect.x0);
    // Rules 119: every line but the first-character one, characters last.
    EXPECT_EQ(ShownChecks(creator), (std::vector<uint32_t>{0, 1, 3, 5, 2}));
    EXPECT_EQ(0u, Line(creator, UI_NAME_CHECK_FIRST_CHAR));
    EXPECT_EQ(Encoded(1180, 16), CodedOf(FrameGetChild(Line(creator, 0), UI_NAME_RULE_CHILD_TEXT)));

    // Empty: too short, no letter; 16 characters free.
    EXPECT_FALSE(IsValid(creator));
    EXPECT_TRUE(Passed(creator, UI_NAME_CHECK_MAX_LENGTH));
    EXPECT_FALSE(Passed(creator, UI_NAME_CHECK_MIN_LENGTH));
    EXPECT_FALSE(Passed(creator, UI_NAME_CHECK_CHARS));
    EXPECT_EQ(Encoded(1171, 16), StatusOf(creator));

    Type(creator, "ayla");
    EXPECT_TRUE(IsValid(creator));
    EXPECT_TRUE(Passed(creator, UI_NAME_CHECK_MIN_LENGTH));
    EXPECT_TRUE(Passed(creator, UI_NAME_CHECK_CHARS));
    EXPECT_EQ(Encoded(1182, 4), CodedOf(FrameGetChild(Line(creator, 1), UI_NAME_RULE_CHILD_TEXT)));
    EXPECT_EQ(Encoded(1171, 12), StatusOf(creator));
    EXPECT_EQ(4u, m_changes.size());
    uint32_t length = 0;
    FrameSendMessage(creator, UI_NAME_CREATOR_MSG_GET_LENGTH, nullptr, &length);
    EXPECT_EQ(4u, length);
    char16_t name[NAME_CHARS] = {};
    const UiNameCreatorText request = {NAME_CHARS, name};
    FrameSendMessage(creator, UI_NAME_CREATOR_MSG_GET_NAME, &request, nullptr);
    EXPECT_EQ(std::u16string(u"ayla"), std::u16string(name));

    // A third letter in a row breaks the repeat rule.
    Type(creator, "aa");
    EXPECT_FALSE(IsValid(creator));
    EXPECT_FALSE(Passed(creator, UI_NAME_CHECK_REPEAT));
    EXPECT_TRUE(Passed(creator, UI_NAME_CHECK_CHARS));

    // Replies the caller forgot are fatal.
    EXPECT_DEATH(FrameSendMessage(creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, nullptr), "nameIsValid");
    EXPECT_DEATH(FrameSendMessage(creator, UI_NAME_CREATOR_MSG_GET_LENGTH, nullptr, nullptr), "textLen");
    const UiNameCreatorText nowhere = {NAME_CHARS, nullptr};
    EXPECT_DEATH(FrameSendMessage(creator, UI_NAME_CREATOR_MSG_GET_NAME, &nowhere, nullptr), "dest");
}

TEST_F(UiNameCreatorTest, TheMarksAndTheStatusFollowTheValidator) {
    const FrameId creator = Creator(UI_NAME_CREATOR_CHARACTER);
    const FrameId edit = FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT);
    FrameAddClass(edit, MarksSpyProc, 0);
    struct Case {
        const char* typed;
        const char16_t* expectedCopy;
        const char* marks;
        std::u16string status;
    };
    const Case cases[] = {
        {"bob", u"bob", "000", Encoded(1171, 13)},
        {"aaab", u"aa#b", "0010", Encoded(1171, 12)},
        {"abcdefghijklmnop", u"abcdefghijklmnop", "0000000000000000", Encoded(1172)},
        {"abcdefghijklmnopqr", u"abcdefghijklmnop##", "000000000000000011", Encoded(1173)},
        // Beyond what the creator reads, every character is marked.
        {"abcdefghijklmnopqrstuvwxyzabcdefghij", u"abcdefghijklmnop################",
         "000000000000000011111111111111111111", Encoded(1173)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CtlEditSetText(edit, u"");
        Type(creator, c.typed);
        // What the validator marks is what the field marks.
        char16_t marked[NAME_CHARS] = {};
        char16_t name[NAME_CHARS] = {};
        CtlEditGetText(edit, NAME_CHARS, name);
        uint32_t failed = 0;
        NameValidate(marked, name, NAME_CHARS, NAME_MODE_LATIN, &failed, nullptr);
        EXPECT_EQ(std::u16string(c.expectedCopy), std::u16string(marked));
        EXPECT_EQ(c.marks, s_marks);
        EXPECT_EQ(c.status, StatusOf(creator));
        EXPECT_EQ(failed == 0, IsValid(creator));
    }
}

// Home region 4 offers Japanese, then Latin: the list and its caption,
// the Japanese lines with their limits, and on a change of mode only the
// lines the new mode needs. Typing and changing the mode send the server
// nothing.
TEST_F(UiNameCreatorTest, AModeChangeRebuildsOnlyTheLinesItNeeds) {
    CTestAuthServer server;
    ASSERT_TRUE(LogInFrom(server, 4));
    const size_t requests = server.requestIds.size();

    const FrameId creator = Creator(UI_NAME_CREATOR_CHARACTER);
    const FrameId modes = FrameGetChild(creator, UI_NAME_CREATOR_CHILD_MODES);
    EXPECT_TRUE(FrameIsShown(modes));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_CAPTION)));
    ASSERT_EQ(2u, CtlDropListGetCount(modes));
    EXPECT_EQ(NAME_MODE_JAPANESE, CtlDropListGetItemData(modes, 0));
    EXPECT_EQ(NAME_MODE_LATIN, CtlDropListGetItemData(modes, 1));
    EXPECT_EQ(Encoded(1176), CodedOf(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_HINT)));

    // Japanese, rules 59: no spaces line.
    EXPECT_EQ(ShownChecks(creator), (std::vector<uint32_t>{0, 1, 4, 2}));
    EXPECT_EQ(0u, Line(creator, UI_NAME_CHECK_SPACES));
    EXPECT_EQ(Encoded(1180, 19), CodedOf(FrameGetChild(Line(creator, 0), UI_NAME_RULE_CHILD_TEXT)));
    EXPECT_EQ(Encoded(1181, 3), CodedOf(FrameGetChild(Line(creator, 1), UI_NAME_RULE_CHILD_TEXT)));
    const FrameId maxLine = Line(creator, UI_NAME_CHECK_MAX_LENGTH);

    Type(creator, "kai");
    ChooseMode(creator, 1);
    // Latin, rules 119: the spaces and repeat lines made, the
    // first-character line kept hidden, the others the same frames.
    EXPECT_EQ(ShownChecks(creator), (std::vector<uint32_t>{0, 1, 3, 5, 2}));
    EXPECT_FALSE(FrameIsShown(Line(creator, UI_NAME_CHECK_FIRST_CHAR)));
    EXPECT_EQ(maxLine, Line(creator, UI_NAME_CHECK_MAX_LENGTH));
    EXPECT_EQ(Encoded(1180, 16), CodedOf(FrameGetChild(maxLine, UI_NAME_RULE_CHILD_TEXT)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_HINT)));
    EXPECT_FALSE(IsValid(creator)); // "kai" is short of Latin's four
    EXPECT_FALSE(Passed(creator, UI_NAME_CHECK_MIN_LENGTH));
    EXPECT_EQ(m_changes.size(), 4u);

    // Back to Japanese: the first-character line shown again, the
    // Latin-only ones hidden; three Latin letters are long enough but no
    // Japanese name.
    ChooseMode(creator, 0);
    EXPECT_EQ(ShownChecks(creator), (std::vector<uint32_t>{0, 1, 4, 2}));
    EXPECT_TRUE(Passed(creator, UI_NAME_CHECK_MIN_LENGTH));
    EXPECT_FALSE(Passed(creator, UI_NAME_CHECK_CHARS));
    EXPECT_FALSE(IsValid(creator));

    // The check lines are laid out below each other in that order.
    const FrameRect above = IFrameGetOuterRect(Line(creator, 4));
    const FrameRect below = IFrameGetOuterRect(Line(creator, 2));
    EXPECT_LT(below.y1, above.y0 + 0.5f);

    server.Pump();
    EXPECT_EQ(requests, server.requestIds.size());
}

TEST_F(UiNameCreatorTest, GuildTagsUseTheirOwnRulesAndNoHint) {
    const FrameId creator = Creator(UI_NAME_CREATOR_TAG);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_HINT)));
    // Rules 115: no spaces, no first character.
    EXPECT_EQ(ShownChecks(creator), (std::vector<uint32_t>{0, 1, 5, 2}));
    Type(creator, "kst");
    EXPECT_TRUE(IsValid(creator));
    Type(creator, "ab");
    EXPECT_FALSE(IsValid(creator));
    EXPECT_FALSE(Passed(creator, UI_NAME_CHECK_MAX_LENGTH));
    // The focus given to the creator goes on to its name field.
    FrameSetFocus(0);
    FrameSetFocus(creator);
    EXPECT_TRUE(FrameHasFocus(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT)));
    // Disabling the creator disables its children.
    FrameEnable(creator, false);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT)));
    EXPECT_FALSE(FrameIsEnabled(Line(creator, 0)));
}

TEST_F(UiNameCreatorTest, ACreatorTypeBeyondTheThreeIsFatal) {
    EXPECT_DEATH(Creator(UI_NAME_CREATOR_TYPES), "m_creatorType < NAME_CREATOR_TYPES");
}

// The creator as the player sees it: Japanese first with the mode list,
// its hint and four check lines, then Latin with a name whose third "a" is
// marked.
TEST_F(UiNameCreatorTest, PicturesInTwoModes) {
    CTestAuthServer server;
    ASSERT_TRUE(LogInFrom(server, 4));
    PixelScreen();
    Run("mouse 1000 1000; step");
    const FrameId creator = Creator(UI_NAME_CREATOR_CHARACTER);
    FrameSetRect(creator, {20, 20}, {400, 300});
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "name_creator_japanese", Capture(440, 340), {40, 8}));
    ChooseMode(creator, 1);
    Type(creator, "aaab");
    FrameSetFocus(0);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "name_creator_latin_marked", Capture(440, 340), {40, 8}));
}

} // namespace
