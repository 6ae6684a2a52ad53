// The shell's dialogs, shown and answered by scripted input: the message
// dialog, the error dialogs and their retry, the re-authentication wrapper,
// the game frame's net-wait dialog and the exit prompt in every state.

#include <gtest/gtest.h>

#include "game/ui/tests/uitestkit.h"

#include "net/gamelib/gcapi.h"

#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "tests/support/testprop.h"

#include <optional>
#include <string>
#include <vector>

using namespace uitest;

namespace {

std::vector<std::string> s_notes;

// The creator of the dialogs: it writes the notifications it gets.
int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
        if (n.notifyId >= FRAME_NOTIFY_EX)
            s_notes.push_back(std::to_string(n.childCode) + ":" + std::to_string(n.notifyId) + ":" +
                              std::to_string(n.param));
    }
    return FrameDefProc(hdr, msg, reply);
}

const char16_t* Literal(const char16_t* text) {
    return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0);
}

class UiDlgTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_notes.clear();
        CreateRoot();
        m_host = FrameCreate(UiGetRoot(), FRAME_STYLE_FILL_PARENT, 9, HostProc, 0, nullptr);
        FrameLayoutPass();
    }

    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes;
        notes.swap(s_notes);
        return notes;
    }

    FrameId m_host = 0;
};

// The message dialog: its text, one button; Enter, Escape and a click each
// dismiss it with the value it was made with.
TEST_F(UiDlgTest, TheMessageDialogTellsItsCreatorOnce) {
    for (const char* script : {"down 20; up 20", "down Esc; up Esc", "click"}) {
        SCOPED_TRACE(script);
        const FrameId dialog = UiMessageDialogCreate(m_host, 5, Literal(u"The trade was cancelled."), 42, 0);
        EXPECT_EQ(m_host, FrameGetParent(dialog));
        EXPECT_EQ("The trade was cancelled.", BodyText(dialog));
        EXPECT_EQ("2", Buttons(dialog));
        if (std::string(script) == "click")
            Click(dialog, DLG_MSG_CHILD_BUTTON_2);
        else
            Run(script);
        EXPECT_EQ(std::vector<std::string>{"5:6:42"}, TakeNotes());
        EXPECT_FALSE(FrameExists(dialog));
    }
    // Without a parent it goes under the interface root; styles it is given
    // are its own.
    const FrameId orphan =
        UiMessageDialogCreate(0, UI_ROOT_CHILD_DIALOG, Literal(u"x"), 0, FRAME_STYLE_HIDDEN);
    EXPECT_EQ(UiGetRoot(), FrameGetParent(orphan));
    EXPECT_FALSE(FrameIsShown(orphan));
}

// The error dialogs: the code's line, a retry only where it helps, and what
// each answer tells the creator.
TEST_F(UiDlgTest, ErrorDialogsByCodeRecordAndNet) {
    struct Case {
        const char* title;
        uint32_t code;
        const char* script;
        const char* buttons;
        const char* note;
    };
    const Case cases[] = {
        {"no server: retry", GC_RESULT_NO_SERVER, "down 20; up 20", "4 6", "5:7:7"},
        {"no server: cancel", GC_RESULT_NO_SERVER, "down Esc; up Esc", "4 6", "5:6:7"},
        {"disconnected: retry", GC_RESULT_DISCONNECTED, "down 20; up 20", "4 6", "5:7:8"},
        {"bad login", GC_RESULT_BAD_LOGIN, "down 20; up 20", "2", "5:6:11"},
        {"server's own code", 203, "down Esc; up Esc", "2", "5:6:203"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const FrameId dialog = UiErrorDialogFromCode(m_host, 5, c.code);
        ASSERT_NE(0u, dialog);
        char line[16];
        snprintf(line, sizeof(line), "%03u", c.code);
        EXPECT_EQ(Shown(UI_TEXT_ERROR), BodyText(dialog));
        EXPECT_NE(std::string::npos, BodyCoded(dialog).find(line)) << BodyCoded(dialog);
        EXPECT_EQ(c.buttons, Buttons(dialog));
        EXPECT_EQ(c.code == GC_RESULT_NO_SERVER || c.code == GC_RESULT_DISCONNECTED,
                  UiErrorOffersRetry(c.code));
        Run(c.script);
        EXPECT_EQ(std::vector<std::string>{c.note}, TakeNotes());
        EXPECT_FALSE(FrameExists(dialog));
    }
    // Success and a cancel are no errors.
    EXPECT_EQ(0u, UiErrorDialogFromCode(m_host, 5, GC_RESULT_OK));
    EXPECT_EQ(0u, UiErrorDialogFromCode(m_host, 5, GC_RESULT_CANCELLED));
    EXPECT_EQ(0u, UiErrorDialogNet(m_host, 5, GC_RESULT_CANCELLED, u"Ayla"));

    // A record: its first word; one too short to hold it is a protocol error.
    const uint32_t record[2] = {GC_RESULT_BAD_LOGIN, 99};
    FrameId dialog = UiErrorDialogFromRecord(m_host, 5, GC_NET_EVENT_LOGIN, record, sizeof(record));
    EXPECT_NE(std::string::npos, BodyCoded(dialog).find("011"));
    FrameDestroy(dialog);
    dialog = UiErrorDialogFromRecord(m_host, 5, GC_NET_EVENT_LOGIN, record, 3);
    EXPECT_NE(std::string::npos, BodyCoded(dialog).find("012"));
    FrameDestroy(dialog);
    dialog = UiErrorDialogFromRecord(m_host, 5, GC_NET_EVENT_LOGIN, nullptr, 0);
    EXPECT_NE(std::string::npos, BodyCoded(dialog).find("012"));
    FrameDestroy(dialog);

    // The network's: the text (a name) is shown with the code.
    dialog = UiErrorDialogNet(m_host, 17, GC_RESULT_BAD_LOGIN, u"Ayla Stormwind");
    EXPECT_EQ(Shown(UI_TEXT_ERROR_WITH_DETAIL), BodyText(dialog));
    const std::string body = BodyCoded(dialog);
    EXPECT_NE(std::string::npos, body.find("Ayla Stormwind")) << body;
    EXPECT_NE(std::string::npos, body.find("011")) << body;
}

// Code 14 asks for the password again: the wrapper's dialog takes it in a
// hidden field and logs in with it (confirmed, 7), or is cancelled (6).
TEST_F(UiDlgTest, ReauthenticationWrapsTheAuthDialog) {
    std::vector<uint32_t> logins;
    GcSetNoticeProc(
        [](uint32_t netEvent, uint32_t, uint32_t, const void* data, uint32_t bytes, void* param) {
            if (netEvent == GC_NET_EVENT_LOGIN && bytes >= 4)
                static_cast<std::vector<uint32_t>*>(param)->push_back(*static_cast<const uint32_t*>(data));
        },
        &logins);
    ASSERT_TRUE(GcSetAuthServerHost(u"127.0.0.1:1"));

    const uint32_t record[1] = {UI_ERROR_REAUTHENTICATE};
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        const FrameId wrapper = UiErrorDialogFromRecord(m_host, 5, GC_NET_EVENT_CHARACTER_SELECT, record, 4);
        ASSERT_TRUE(FrameHasClass(wrapper, UiReauthWrapperProc));
        const FrameId auth = FrameGetChild(wrapper, 0);
        ASSERT_NE(0u, auth);
        EXPECT_EQ("4 6", Buttons(auth));
        FrameId edit = 0;
        for (FrameId child = FrameGetRelative(auth, FRAME_RELATION_FIRST_CHILD, 0); child;
             child = FrameGetRelative(auth, FRAME_RELATION_NEXT_CHILD, child)) {
            if (FrameTestStyles(child, CTL_EDIT_STYLE_PASSWORD))
                edit = child;
        }
        ASSERT_NE(0u, edit);
        m_ids["edit"] = edit;
        Run("focus edit; down A; char p; up A; down A; char w; up A; down A; char 1; up A");
        EXPECT_EQ(3u, CtlEditGetTextLength(edit));
        Run(accept ? "down 20; up 20" : "down Esc; up Esc");
        EXPECT_EQ(std::vector<std::string>{accept ? "5:7:0" : "5:6:0"}, TakeNotes());
        EXPECT_FALSE(FrameExists(wrapper));
        GcUpdate();
    }
    // The accepted password went to a login (which cannot reach its server).
    GcCancelTransactions(GC_KIND_LOGIN);
    GcUpdate();
    EXPECT_EQ(1u, logins.size());
    GcSetNoticeProc(nullptr, nullptr);
    GcLogout();
}

// The game frame's net-wait dialog of a wait shorter than 3 seconds goes
// before it shows.
TEST_F(UiDlgTest, AShortWaitShowsNothing) {
    UiNetWaitBegin(GC_KIND_CHARACTER);
    const FrameId wait = GameChild(UI_GAME_CHILD_NET_WAIT);
    ASSERT_NE(0u, wait);
    frametest::Step(1000);
    UiNetWaitEnd();
    EXPECT_FALSE(FrameExists(wait));
    EXPECT_EQ(0u, GameChild(UI_GAME_CHILD_NET_WAIT));
}

} // namespace

// The exit prompt, by key command 135 and by its broadcast, in every state.
class UiExitPromptTest : public UiTest {
protected:
    // A login starts the game-state modules, which keep their records in
    // the interactive thread's property context.
    void SetUp() override {
        UiTest::SetUp();
        m_props.emplace();
    }
    void TearDown() override {
        m_props.reset();
        UiTest::TearDown();
    }

    void Enter(UI_STATE state) {
        CreateRoot(state == UI_STATE_START);
        switch (state) {
        case UI_STATE_CHAR_SELECT:
            Result(GC_NET_EVENT_LOGIN, 0);
            break;
        case UI_STATE_CHAR_CREATE:
            Result(GC_NET_EVENT_LOGIN, 0);
            FrameNotifyParent(GameChild(UI_GAME_CHILD_PREGAME), UI_PREGAME_NOTIFY_CHAR_CREATE, 0, 0);
            break;
        case UI_STATE_ACCOUNT_CREATE:
            FrameNotifyParent(GameChild(UI_GAME_CHILD_PREGAME), UI_LOGIN_NOTIFY_ACCOUNT_CREATE, 0, 0);
            break;
        case UI_STATE_LOADING:
            FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
            break;
        case UI_STATE_GAME:
            FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
            FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
            break;
        case UI_STATE_DISCONNECTED:
            FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
            Result(GC_NET_EVENT_GAME_CLOSED, 1);
            break;
        default:
            break;
        }
        ASSERT_EQ(state, UiGetState());
        FrameLayoutPass();
    }

    static FrameId Prompt() { return FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_EXIT_PROMPT); }

    std::optional<CTestPropScope> m_props;
};

TEST_F(UiExitPromptTest, OpensWhereTheStateAllows) {
    struct Case {
        UI_STATE state;
        const char* buttons; // "" for no prompt
    };
    const Case cases[] = {
        {UI_STATE_START, ""},          {UI_STATE_LOGIN, "4 6"},       {UI_STATE_ACCOUNT_CREATE, "4 6"},
        {UI_STATE_CHAR_SELECT, "4 6"}, {UI_STATE_CHAR_CREATE, "4 6"}, {UI_STATE_LOADING, ""},
        {UI_STATE_GAME, "2 4 6"},      {UI_STATE_DISCONNECTED, ""},
    };
    for (const Case& c : cases) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(Narrow(UiGetStateName(c.state))) +
                         (byKey ? " by key" : " by broadcast"));
            Enter(c.state);
            if (byKey)
                Run("remap 70 135; down 70; up 70");
            else
                FrameBroadcast(UI_MSG_SHOW_EXIT_PROMPT, nullptr, nullptr);
            EXPECT_EQ(c.buttons, Prompt() ? Buttons(Prompt()) : "");
            EXPECT_EQ(*c.buttons != 0, UiShowExitPrompt());
            UiShutdown();
            UiInitialize();
            Reset();
        }
    }
}

// Its answers: quit, stay, and in the game leave it for the login.
TEST_F(UiExitPromptTest, Answers) {
    Enter(UI_STATE_CHAR_SELECT);
    ASSERT_TRUE(UiShowExitPrompt());
    EXPECT_EQ(Shown(UI_TEXT_EXIT_QUESTION), BodyText(Prompt()));
    Run("down Esc; up Esc");
    EXPECT_EQ(0u, Prompt());
    EXPECT_EQ(0, QuitCount());
    EXPECT_EQ(UI_STATE_CHAR_SELECT, UiGetState());

    UiShowExitPrompt();
    Run("down 20; up 20");
    EXPECT_EQ(0u, Prompt());
    EXPECT_EQ(1, QuitCount());

    UiShutdown();
    UiInitialize();
    Enter(UI_STATE_GAME);
    UiShowExitPrompt();
    Click(Prompt(), DLG_MSG_CHILD_BUTTON_2);
    EXPECT_EQ(0u, Prompt());
    EXPECT_EQ(UI_STATE_LOGIN, UiGetState());
    EXPECT_EQ(1, QuitCount());
}
