// The general options page: each control shows its preference when the
// page opens and stores the player's change at once; the camera takes its
// settings as they change; the language lists wait for every language's
// own name, and a language the language module refuses is taken back with
// a message that says why.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/ui/game/gmcam.h"

#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"

#include "tests/support/testarchive.h"

#include "game/const/consttext.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "base/rtl/file.h"

#include <algorithm>
#include <thread>

#include <vector>

using namespace uitest;

namespace {

std::vector<uint32_t> s_filterLevels;

int FilterProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_CHAT_FILTER_CHANGED)
        s_filterLevels.push_back(static_cast<const PrefMsgChatFilter*>(msg)->level);
    return FrameDefProc(hdr, msg, reply);
}

class DlgOptGeneralTest : public UiOptionsTest {
protected:
    void Open() {
        Enter(UI_STATE_GAME);
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        ASSERT_NE(0u, Page(DLG_OPTIONS_PAGE_GENERAL));
    }
    static FrameId Child(uint32_t code) { return PageChild(DLG_OPTIONS_PAGE_GENERAL, code); }
    static std::vector<uintptr_t> ItemData(FrameId list) {
        std::vector<uintptr_t> data;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            data.push_back(CtlDropListGetItemData(list, i));
        return data;
    }
    static FrameId MessageDialog() { return FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_DIALOG); }
};

// Each box checked by its flag (the inverted ones by its absence), and a
// click stores the flag that the box now says.
TEST_F(DlgOptGeneralTest, EachCheckBoxFollowsItsFlag) {
    uint32_t count = 0;
    const DlgOptCheckBox* const boxes = DlgOptGeneralGetCheckBoxes(&count);
    ASSERT_EQ(21u, count);
    uint32_t inverted = 0;
    for (uint32_t i = 0; i < count; ++i)
        inverted += boxes[i].inverted ? 1 : 0;
    EXPECT_EQ(3u, inverted);
    for (const uint32_t flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        for (uint32_t i = 0; i < count; ++i)
            PrefSetFlag(boxes[i].flagPref, flag);
        Open();
        for (uint32_t i = 0; i < count; ++i) {
            const DlgOptCheckBox& box = boxes[i];
            SCOPED_TRACE(Narrow(box.name));
            const FrameId check = Child(box.childCode);
            if (box.childCode == DLG_OPT_GENERAL_CHILD_RATINGS) {
                EXPECT_EQ(0u, check) << "only in home region 1";
                continue;
            }
            ASSERT_NE(0u, check);
            EXPECT_EQ((flag != 0) != box.inverted, CtlBtnIsChecked(check));
            CtlBtnClick(check);
            EXPECT_EQ(flag ? 0u : 1u, PrefGetFlag(box.flagPref));
            CtlBtnClick(check);
            EXPECT_EQ(flag, PrefGetFlag(box.flagPref));
        }
        UiShutdown();
        UiInitialize();
        Reset();
    }
}

// The chat filter: stored, and the change announced once; the clock's mode
// stored as its item; a stored value beyond the list shows its last item.
TEST_F(DlgOptGeneralTest, TheListsStoreTheirChoice) {
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    Open();
    const FrameId listener = FrameCreate(m_root, FRAME_STYLE_HIDDEN, 99, FilterProc, 0, nullptr);
    FrameSubscribe(listener, UI_MSG_CHAT_FILTER_CHANGED);
    s_filterLevels.clear();

    const FrameId filter = Child(DLG_OPT_GENERAL_CHILD_FILTER);
    EXPECT_TRUE(Enabled(filter));
    EXPECT_EQ((int)PrefGetChatFilter(), CtlDropListGetSelection(filter));
    Choose(filter, 2);
    EXPECT_EQ(2u, PrefGetChatFilter());
    EXPECT_EQ(std::vector<uint32_t>{2}, s_filterLevels);

    const FrameId clock = Child(DLG_OPT_GENERAL_CHILD_CLOCK);
    EXPECT_EQ(2, CtlDropListGetSelection(clock));
    EXPECT_EQ(3u, CtlDropListGetCount(clock));
    Choose(clock, 1);
    EXPECT_EQ(1, PrefGetValue(PREF_VALUE_CLOCK_MODE));
}

TEST_F(DlgOptGeneralTest, TheSlidersStoreTheirValuesAndSetTheCamera) {
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 80);
    PrefSetValue(PREF_VALUE_FLOATER_SCALE, 30);
    Open();
    const FrameId fov = Child(DLG_OPT_GENERAL_CHILD_CAMERA_FOV);
    const FrameId rotate = Child(DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE);
    const FrameId floater = Child(DLG_OPT_GENERAL_CHILD_FLOATER_SCALE);
    EXPECT_EQ(80, SliderValue(fov));
    EXPECT_EQ(30, SliderValue(floater));

    Slide(fov, 50);
    EXPECT_EQ(50, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    EXPECT_FLOAT_EQ(50.0f, GmCamGetFov());
    Slide(rotate, 150);
    EXPECT_EQ(150, PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED));
    EXPECT_FLOAT_EQ(1.5f, GmCamGetRotateSpeed());
    Slide(floater, 70);
    EXPECT_EQ(70, PrefGetValue(PREF_VALUE_FLOATER_SCALE));
}

HFile FetchStrings(const char16_t path[], uint32_t* error) {
    return FileOpen(path, FILE_OPEN_READ, error);
}

// The lists open disabled and fill once all eleven native names arrived:
// the text list offers the languages whose strings the archive holds, the
// audio list its follow item and the spoken languages.
TEST_F(DlgOptGeneralTest, TheLanguageListsWaitForTheNativeNames) {
    // One language's string files are still being read when the page opens.
    constexpr uint32_t LOADING_LANGUAGE = 3;
    TextSetFileLoader(FetchStrings, CONST_TEXT_STRINGS_PER_FILE);
    TextSetLanguageFiles(LOADING_LANGUAGE, CONST_TEXT_FILES_PER_LANGUAGE,
                         ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH));
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    Open();
    const FrameId languages = Child(DLG_OPT_GENERAL_CHILD_LANGUAGES);
    const FrameId audio = Child(DLG_OPT_GENERAL_CHILD_AUDIO);
    Settle();
    EXPECT_FALSE(Enabled(languages));
    EXPECT_FALSE(Enabled(audio));
    EXPECT_EQ(0u, CtlDropListGetCount(languages));
    // Bounded: a read that never ends leaves the lists disabled, and the
    // checks below fail.
    for (int i = 0; i < 100000 && TextIsLoading(); ++i) {
        TextUpdate(0);
        std::this_thread::yield();
    }
    TextUpdate(0);
    const char16_t* const none[1] = {u""};
    TextSetLanguageFiles(LOADING_LANGUAGE, 0, none);
    Settle();
    EXPECT_TRUE(Enabled(languages));
    EXPECT_TRUE(Enabled(audio));
    EXPECT_EQ(std::vector<uintptr_t>{0}, ItemData(languages));
    EXPECT_EQ(0, CtlDropListGetSelection(languages));
    const std::vector<uintptr_t> audioData = ItemData(audio);
    ASSERT_EQ(7u, audioData.size());
    EXPECT_EQ(0xffffu, audioData[0]);
    EXPECT_EQ(0, CtlDropListGetSelection(audio));

    // Following the text while it follows already changes nothing; a
    // language of its own unties the two; following again ties them.
    Choose(audio, 0);
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
    const int spoken = (int)(std::find(audioData.begin(), audioData.end(), (uintptr_t)3) - audioData.begin());
    ASSERT_LT(spoken, 7);
    Choose(audio, spoken);
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
    EXPECT_EQ(3, PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO));
    EXPECT_EQ(3u, UiLanguageGetCurrent(UI_LANGUAGE_AUDIO));
    Choose(audio, 0);
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
    EXPECT_EQ(0u, UiLanguageGetCurrent(UI_LANGUAGE_AUDIO));
}

// A language that the module refuses: the list goes back to the current
// one and a message names the reason; the text language stays.
TEST_F(DlgOptGeneralTest, ARefusedLanguageIsTakenBackWithItsReason) {
    struct Case {
        uint32_t language;
        uint32_t textId;
    };
    // Not offered at all, and offered but without strings in the archive.
    const Case cases[] = {{9, 1382}, {3, 40930}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Open();
        Settle();
        const FrameId languages = Child(DLG_OPT_GENERAL_CHILD_LANGUAGES);
        // The module's answer may change while the list shows (an archive
        // update, a login): the list's item stands for the player's choice.
        const uint32_t index = CtlDropListAppendItem(languages, u"", c.language);
        Choose(languages, (int)index);
        EXPECT_EQ(0, CtlDropListGetSelection(languages));
        EXPECT_EQ(0, PrefGetValue(PREF_VALUE_LANGUAGE));
        ASSERT_NE(0u, MessageDialog());
        EXPECT_EQ(0u, BodyText(MessageDialog()).find(Shown(c.textId).substr(0, Shown(c.textId).size() - 1)))
            << BodyText(MessageDialog());
        UiShutdown();
        UiInitialize();
        Reset();
    }
}

TEST(UiLanguageAllowed, ReasonsByUse) {
    struct Case {
        uint32_t language, use;
        bool allowed;
        uint32_t reason;
    };
    // Only English has strings in the test archive.
    const Case cases[] = {
        {0, UI_LANGUAGE_TEXT, true, 0},
        {3, UI_LANGUAGE_TEXT, false, UI_LANGUAGE_REFUSED_NO_STRINGS},
        {9, UI_LANGUAGE_TEXT, false, UI_LANGUAGE_REFUSED_REGION},
        {11, UI_LANGUAGE_TEXT, false, UI_LANGUAGE_REFUSED_REGION},
        {3, UI_LANGUAGE_AUDIO, true, 0},
        {9, UI_LANGUAGE_AUDIO, false, UI_LANGUAGE_REFUSED_NO_VOICE},
    };
    HArchive archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "lang");
    ASSERT_TRUE(archive);
    PrefInitialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.use));
        uint32_t reason = 99;
        EXPECT_EQ(c.allowed, UiLanguageIsAllowed(c.language, c.use, &reason));
        EXPECT_EQ(c.reason, reason);
        reason = 99;
        EXPECT_EQ(c.allowed, UiLanguageSet(c.language, c.use, &reason));
        EXPECT_EQ(c.reason, reason);
        if (c.allowed) {
            EXPECT_EQ(
                (int32_t)c.language,
                PrefGetValue(c.use == UI_LANGUAGE_TEXT ? PREF_VALUE_LANGUAGE : PREF_VALUE_LANGUAGE_AUDIO));
        }
    }
    PrefShutdown();
    FileCloseArchive(archive);
}

} // namespace
