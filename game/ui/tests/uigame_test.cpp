// The game-state machine: its transitions as a table, driven by the game
// connection's results, the UI broadcasts and the state children's
// notifications, with the dialogs it opens answered as a player would.

#include <gtest/gtest.h>

#include "game/ui/tests/uitestkit.h"

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"

#include "game/friend/friend.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliseam.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "tests/support/testlog.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

using namespace uitest;

namespace {

class UiGameTest : public UiTest {
protected:
    // The game-state modules the shell calls keep their records in the
    // interactive thread's property context; the archive opens and closes
    // outside it.
    void SetUp() override {
        UiTest::SetUp();
        m_props.emplace();
    }
    void TearDown() override {
        m_props.reset();
        UiTest::TearDown();
    }

    static void BroadcastConnecting() {
        const MissionCliConnectingMsg msg = {12, 0, 1};
        FrameBroadcast(UI_MSG_GAME_CONNECTING, &msg, nullptr);
    }
    // One step of a transition script:
    //   login|mapserver|connect|closed N   a result of the game connection
    //   loading|loaded|agentinit|connecting  the UI broadcasts
    //   notify CHILD N                     a state child notifies the game frame
    //   click CHILD BUTTON                 a button of a dialog of the game frame
    void Apply(const std::string& script) {
        for (const std::string& command : inputtest::Split(script, ';')) {
            std::istringstream in(command);
            std::string verb;
            in >> verb;
            uint32_t a = 0;
            uint32_t b = 0;
            in >> a >> b;
            if (verb == "login")
                Result(GC_NET_EVENT_LOGIN, a);
            else if (verb == "mapserver")
                Result(GC_NET_EVENT_MAP_SERVER, a);
            else if (verb == "connect")
                Result(GC_NET_EVENT_GAME_CONNECT, a);
            else if (verb == "closed")
                Result(GC_NET_EVENT_GAME_CLOSED, a);
            else if (verb == "loading")
                FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
            else if (verb == "loaded")
                FrameBroadcast(UI_MSG_LOADING_DONE, nullptr, nullptr);
            else if (verb == "agentinit")
                FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
            else if (verb == "connecting")
                BroadcastConnecting();
            else if (verb == "notify")
                FrameNotifyParent(GameChild(a), b, 0, 0);
            else if (verb == "click")
                Click(GameChild(a), b);
            else
                ADD_FAILURE() << "no such step: " << verb;
            FrameLayoutPass();
        }
    }

    std::optional<CTestPropScope> m_props;
};

// Every transition of the machine: the state it ends in, the game frame's
// children then, and the quits asked for.
TEST_F(UiGameTest, Transitions) {
    struct Case {
        bool loginPending;
        const char* script;
        UI_STATE state;
        const char* children;
        int quits;
    };
    const Case cases[] = {
        // The start: the login frame, or the wait for the start record's login.
        {false, "", UI_STATE_LOGIN, "5", 0},
        {true, "", UI_STATE_START, "13", 0},
        {true, "login 0", UI_STATE_CHAR_SELECT, "5", 0},
        {true, "login 11", UI_STATE_LOGIN, "5 14", 0},
        {true, "login 1", UI_STATE_LOGIN, "5", 0},
        {false, "login 0", UI_STATE_CHAR_SELECT, "5", 0},
        {false, "login 7", UI_STATE_LOGIN, "5 14", 0},
        {false, "login 7; click 14 4", UI_STATE_LOGIN, "5", 0},
        // The login frame's own way on, and the account screens over it.
        {false, "notify 5 6", UI_STATE_CHAR_SELECT, "5", 0},
        {false, "notify 5 7", UI_STATE_ACCOUNT_CREATE, "1 5", 0},
        {false, "notify 5 8", UI_STATE_ACCOUNT_EDIT, "2 5", 0},
        {false, "notify 5 7; notify 1 6", UI_STATE_LOGIN, "5", 0},
        {false, "notify 5 8; notify 2 6", UI_STATE_LOGIN, "5", 0},
        // The character screens of the pre-game frame.
        {false, "login 0; notify 5 11", UI_STATE_CHAR_CREATE, "5", 0},
        {false, "login 0; notify 5 11; notify 5 12", UI_STATE_CHAR_SELECT, "5", 0},
        {false, "notify 5 11", UI_STATE_LOGIN, "5", 0},
        // The store over the pre-game frame; the state stays.
        {false, "notify 5 10", UI_STATE_LOGIN, "4 5", 0},
        {false, "login 0; notify 5 10; notify 4 6", UI_STATE_CHAR_SELECT, "5", 0},
        {false, "notify 5 7; notify 5 10", UI_STATE_ACCOUNT_CREATE, "1 5", 0},
        // Into the game, a map change, and errors on the way.
        {false, "login 0; loading", UI_STATE_LOADING, "0", 0},
        {false, "login 0; loading; loaded; agentinit", UI_STATE_GAME, "6", 0},
        {false, "login 0; loading; agentinit; loading", UI_STATE_LOADING, "0", 0},
        // The selection's travel reached a game server.
        {false, "login 0; connecting", UI_STATE_LOADING, "0", 0},
        {false, "login 0; connecting; closed 7", UI_STATE_DISCONNECTED, "15", 0},
        {false, "connecting", UI_STATE_LOGIN, "5", 0},
        {false, "login 0; loading; agentinit; connecting", UI_STATE_GAME, "6", 0},
        {false, "login 0; mapserver 7", UI_STATE_CHAR_SELECT, "5 14", 0},
        {false, "login 0; mapserver 1", UI_STATE_CHAR_SELECT, "5", 0},
        {false, "login 0; loading; connect 8", UI_STATE_CHAR_SELECT, "5 14", 0},
        {false, "login 0; loading; connect 0", UI_STATE_LOADING, "0", 0},
        // The connection lost, and the reconnect dialog's answers.
        {false, "login 0; loading; agentinit; closed 1", UI_STATE_DISCONNECTED, "15", 0},
        {false, "login 0; loading; closed 2", UI_STATE_DISCONNECTED, "15", 0},
        {false, "login 0; loading; agentinit; closed 1; click 15 6", UI_STATE_LOGIN, "5", 0},
        {false, "login 0; loading; agentinit; closed 1; click 15 4", UI_STATE_DISCONNECTED, "", 1},
        // Results that change nothing: a logout's or a map change's closing,
        // a closing outside the game, a late login result.
        {false, "login 0; loading; agentinit; closed 4", UI_STATE_GAME, "6", 0},
        {false, "login 0; loading; agentinit; closed 3", UI_STATE_GAME, "6", 0},
        {false, "closed 1", UI_STATE_LOGIN, "5", 0},
        {false, "login 0; login 11", UI_STATE_CHAR_SELECT, "5", 0},
        {false, "notify 5 7; notify 5 6", UI_STATE_ACCOUNT_CREATE, "1 5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const int quits = QuitCount();
        CreateRoot(c.loginPending);
        Apply(c.script);
        EXPECT_EQ(c.state, UiGetState()) << Narrow(UiGetStateName(UiGetState()));
        EXPECT_EQ(c.children, GameChildren());
        EXPECT_EQ(c.quits, QuitCount() - quits);
        UiShutdown();
        EXPECT_EQ(UI_STATE_NONE, UiGetState());
        UiInitialize();
        Reset();
    }
}

// Each state shows its name; the pre-game frame shows the page of its state
// and is hidden under the account screens.
TEST_F(UiGameTest, PlaceholdersShowTheirState) {
    CreateRoot();
    const FrameId pregame = GameChild(UI_GAME_CHILD_PREGAME);
    const FrameId login = FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN);
    EXPECT_EQ(Shown(UI_TEXT_LOGIN), PlaceholderText(login));
    // The name shows at the top of the screen, centred.
    Run("step");
    const FrameRect name = frametest::OuterOf(FrameGetChild(login, 100));
    EXPECT_EQ(inputtest::SCREEN_H, name.y1);
    EXPECT_LT(0, name.x1 - name.x0);
    EXPECT_EQ(inputtest::SCREEN_W, name.x0 + name.x1);
    Apply("notify 5 7");
    EXPECT_FALSE(FrameIsShown(pregame));
    EXPECT_EQ(Shown(IUiStateTextId(UI_STATE_ACCOUNT_CREATE)),
              PlaceholderText(GameChild(UI_GAME_CHILD_ACCOUNT_CREATE)));
    Apply("notify 1 6");
    EXPECT_EQ(pregame, GameChild(UI_GAME_CHILD_PREGAME)); // kept, shown again
    EXPECT_TRUE(FrameIsShown(pregame));
    Apply("notify 5 10");
    EXPECT_FALSE(FrameIsEnabled(pregame));
    EXPECT_EQ(Shown(UI_TEXT_STORE), PlaceholderText(GameChild(UI_GAME_CHILD_STORE)));
    Apply("notify 4 6");
    EXPECT_TRUE(FrameIsEnabled(pregame));
    // A state change while the store is open closes it.
    Apply("notify 5 10; login 0");
    EXPECT_EQ(0u, GameChild(UI_GAME_CHILD_STORE));
    EXPECT_TRUE(FrameIsEnabled(pregame));
    EXPECT_EQ(0u, FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN));
    EXPECT_EQ(Shown(IUiStateTextId(UI_STATE_CHAR_SELECT)),
              PlaceholderText(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT)));
    Apply("loading");
    EXPECT_EQ(Shown(IUiStateTextId(UI_STATE_LOADING)), PlaceholderText(GameChild(UI_GAME_CHILD_LOADING)));
    Apply("loaded");
    EXPECT_EQ(Shown(UI_TEXT_LOADING_DONE), PlaceholderText(GameChild(UI_GAME_CHILD_LOADING)));
    Apply("agentinit");
    EXPECT_EQ(Shown(IUiStateTextId(UI_STATE_GAME)), PlaceholderText(GameChild(UI_GAME_CHILD_VIEW)));
}

// The error dialog of a refused login names the code; the reconnect dialog
// offers a retry and a quit.
TEST_F(UiGameTest, TheMachinesDialogsSayWhatHappened) {
    CreateRoot();
    Apply("login 11");
    EXPECT_EQ(Shown(UI_TEXT_ERROR), BodyText(GameChild(UI_GAME_CHILD_ERROR)));
    EXPECT_NE(std::string::npos, BodyCoded(GameChild(UI_GAME_CHILD_ERROR)).find("011"));
    EXPECT_EQ("2", Buttons(GameChild(UI_GAME_CHILD_ERROR)));
    Run("down 20; up 20");
    EXPECT_EQ("5", GameChildren());

    Apply("login 0; loading; agentinit; closed 1");
    const FrameId reconnect = GameChild(UI_GAME_CHILD_RECONNECT);
    EXPECT_EQ("4 6", Buttons(reconnect));
    EXPECT_EQ(Shown(UI_TEXT_GAME_CONNECTION_LOST), BodyText(reconnect));
    EXPECT_EQ(Shown(UI_TEXT_RETRY), ButtonText(reconnect, DLG_MSG_CHILD_BUTTON_6));
    EXPECT_EQ(Shown(UI_TEXT_QUIT), ButtonText(reconnect, DLG_MSG_CHILD_BUTTON_4));
    // Escape quits, as the refusing button does.
    Run("down Esc; up Esc");
    EXPECT_EQ(1, QuitCount());
}

// A login that found no server names the one it tried, as the player gave
// it: a mistyped name is the likeliest cause. Other errors keep their text.
TEST_F(UiGameTest, ALoginWithoutServerNamesTheServer) {
    ASSERT_TRUE(GcSetAuthServerHost(u"auth.example.invalid:6112"));
    CreateRoot(true);
    Apply("login 7");
    const FrameId dialog = GameChild(UI_GAME_CHILD_ERROR);
    ASSERT_NE(0u, dialog);
    EXPECT_EQ(Shown(UI_TEXT_ERROR_WITH_DETAIL), BodyText(dialog));
    const std::string body = BodyCoded(dialog);
    EXPECT_NE(std::string::npos, body.find("auth.example.invalid:6112")) << body;
    EXPECT_NE(std::string::npos, body.find("007")) << body;
    FrameDestroy(dialog);
    Apply("login 11");
    const std::string refused = BodyCoded(GameChild(UI_GAME_CHILD_ERROR));
    EXPECT_EQ(std::string::npos, refused.find("auth.example.invalid")) << refused;
    GcSetAuthServerHost(nullptr);
}

// A logout from any state goes back to the login frame.
// The ids the build's English string file gives a text.
std::set<uint32_t> EnglishIds() {
    std::set<uint32_t> ids;
    std::ifstream in(KS_ENGLISH_STRINGS);
    EXPECT_TRUE(in.good()) << KS_ENGLISH_STRINGS;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (!line.empty() && line[0] >= '0' && line[0] <= '9' && tab != std::string::npos)
            ids.insert((uint32_t)std::stoul(line.substr(0, tab)));
    }
    return ids;
}

// Every text the shell shows itself, in every dialog and stand-in screen it
// opens, is a text of the string files, which the build's English file has:
// with no string files given, each shows as the placeholder of its id, and
// words of the interface written into the program would show as they are.
TEST_F(UiGameTest, EveryTextTheShellShowsIsAStringOfTheData) {
    const std::set<uint32_t> english = EnglishIds();
    std::vector<std::string> shown;
    const auto checkBox = [&](FrameId box, bool ownBody) {
        ASSERT_NE(0u, box);
        if (ownBody)
            shown.push_back(BodyText(box));
        for (const uint32_t button : {2u, 4u, 6u})
            if (FrameGetChild(box, button))
                shown.push_back(ButtonText(box, button));
    };
    CreateRoot();
    const FrameId game = UiGetGameFrame();
    const uint32_t codes[] = {GC_RESULT_NO_SERVER,
                              GC_RESULT_DISCONNECTED,
                              GC_RESULT_NOT_LOGGED_IN,
                              GC_RESULT_BAD_LOGIN,
                              GC_RESULT_PROTOCOL,
                              GC_RESULT_LOGIN_UNAVAILABLE,
                              203};
    for (const uint32_t code : codes) {
        checkBox(UiErrorDialogFromCode(game, 20, code), true);
        FrameDestroy(FrameGetChild(game, 20));
    }
    checkBox(UiErrorDialogNet(game, 20, GC_RESULT_NO_SERVER, u"auth.example.invalid"), true);
    FrameDestroy(FrameGetChild(game, 20));
    checkBox(UiAuthDialogCreate(game, 20), true);
    FrameDestroy(FrameGetChild(game, 20));
    checkBox(UiMessageDialogCreate(game, 20, TextEncode(TEXT_ID_STRING), 0, 0), false);
    FrameDestroy(FrameGetChild(game, 20));
    UiOpenUrl("https://example.com/");
    checkBox(FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_URL_PROMPT), true);
    FrameDestroy(FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_URL_PROMPT));

    const FrameId pregame = GameChild(UI_GAME_CHILD_PREGAME);
    shown.push_back(PlaceholderText(FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN)));
    Apply("notify 5 7");
    shown.push_back(PlaceholderText(GameChild(UI_GAME_CHILD_ACCOUNT_CREATE)));
    Apply("notify 1 6; notify 5 10");
    shown.push_back(PlaceholderText(GameChild(UI_GAME_CHILD_STORE)));
    Apply("notify 4 6; login 0");
    shown.push_back(PlaceholderText(FrameGetChild(pregame, UI_PREGAME_CHILD_CHAR_SELECT)));
    ASSERT_TRUE(UiShowExitPrompt());
    checkBox(FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_EXIT_PROMPT), true);
    FrameDestroy(FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_EXIT_PROMPT));
    UiNetWaitBegin(GC_KIND_CHARACTER);
    frametest::Step(3100);
    checkBox(GameChild(UI_GAME_CHILD_NET_WAIT), true);
    UiNetWaitEnd();
    Apply("loading");
    shown.push_back(PlaceholderText(GameChild(UI_GAME_CHILD_LOADING)));
    Apply("loaded");
    shown.push_back(PlaceholderText(GameChild(UI_GAME_CHILD_LOADING)));
    Apply("agentinit");
    shown.push_back(PlaceholderText(GameChild(UI_GAME_CHILD_VIEW)));
    ASSERT_TRUE(UiShowExitPrompt());
    checkBox(FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_EXIT_PROMPT), true);
    FrameDestroy(FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_EXIT_PROMPT));
    Apply("closed 1");
    checkBox(GameChild(UI_GAME_CHILD_RECONNECT), true);

    EXPECT_GT(shown.size(), 40u);
    for (const std::string& text : shown) {
        unsigned id = 0;
        char end = 0;
        const bool isId = sscanf(text.c_str(), "[#%u%c", &id, &end) == 2 && end == ']' &&
                          text == "[#" + std::to_string(id) + "]";
        EXPECT_TRUE(isId) << "a text that is not one of the string files: \"" << text << "\"";
        EXPECT_TRUE(!isId || english.count(id)) << "no English text for id " << id;
    }
}

TEST_F(UiGameTest, ALogoutReturnsToTheLogin) {
    CreateRoot();
    Apply("login 0; loading; agentinit");
    UiGameLogout();
    EXPECT_EQ(UI_STATE_LOGIN, UiGetState());
    EXPECT_EQ("5", GameChildren());
}

// The player's own online status follows the stay in the game: online on
// entering it, still online across a map change, offline on leaving it, and
// not set once logged out.
TEST_F(UiGameTest, TheOwnStatusFollowsTheStayInTheGame) {
    CreateRoot();
    Apply("login 0");
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, FriendGetStatus());
    Apply("loading; agentinit");
    EXPECT_EQ(FRIEND_STATUS_ONLINE, FriendGetStatus());
    FriendSetStatus(3);
    Apply("loading; agentinit");
    EXPECT_EQ(3u, FriendGetStatus()) << "a map change keeps the player's choice";
    Apply("closed 1");
    EXPECT_EQ(FRIEND_STATUS_OFFLINE, FriendGetStatus());
    Apply("click 15 6; loading; agentinit");
    EXPECT_EQ(FRIEND_STATUS_ONLINE, FriendGetStatus());
    UiGameLogout();
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, FriendGetStatus());
}

// A completed login starts the guild client afresh; a failed one leaves it.
TEST_F(UiGameTest, ALoginClearsTheGuild) {
    CreateRoot();
    const uint64_t fresh = IGuildCliGetStateDigest();
    Apply("login 7");
    EXPECT_EQ(fresh, IGuildCliGetStateDigest());
    Apply("click 14 4; login 0");
    const uint64_t refreshed = IGuildCliGetStateDigest();
    EXPECT_NE(fresh, refreshed) << "a fresh record has no hall map yet";
    GuildCliRefresh();
    EXPECT_EQ(refreshed, IGuildCliGetStateDigest());
}

// The net-wait dialog of the start record's login: hidden for 3 seconds,
// then its cancel cancels the login's transaction, whose end (code 1)
// brings the login frame without an error.
TEST_F(UiGameTest, TheStartLoginCanBeCancelled) {
    std::vector<uint32_t> notices;
    GcSetNoticeProc(
        [](uint32_t netEvent, uint32_t, uint32_t, const void* data, uint32_t bytes, void* param) {
            if (netEvent == GC_NET_EVENT_LOGIN && bytes >= 4)
                static_cast<std::vector<uint32_t>*>(param)->push_back(*static_cast<const uint32_t*>(data));
        },
        &notices);
    ASSERT_TRUE(GcSetAuthServerHost(u"127.0.0.1:1"));
    GcPortalLogin(u"player@example.com", u"secret", nullptr);
    CreateRoot(true);
    const FrameId wait = GameChild(UI_GAME_CHILD_NET_WAIT);
    ASSERT_NE(0u, wait);
    Run("step");
    EXPECT_FALSE(FrameIsShown(wait));
    frametest::Step(2000);
    EXPECT_FALSE(FrameIsShown(wait));
    frametest::Step(1100);
    EXPECT_TRUE(FrameIsShown(wait));
    EXPECT_EQ(FrameGetChild(wait, DLG_MSG_CHILD_BUTTON_2), FrameGetFocus());

    Click(wait, DLG_MSG_CHILD_BUTTON_2);
    GcUpdate();
    EXPECT_TRUE(FrameExists(wait)); // the machine ends the wait on the result
    ASSERT_EQ(std::vector<uint32_t>{GC_RESULT_CANCELLED}, notices);
    Result(GC_NET_EVENT_LOGIN, notices[0]);
    EXPECT_EQ(UI_STATE_LOGIN, UiGetState());
    EXPECT_EQ("5", GameChildren());
    GcSetNoticeProc(nullptr, nullptr);
    GcLogout();
}

} // namespace

namespace {

// The frame-rate cap from the option or the preference, held to 15 .. 400.
TEST(UiFrameRate, TheCapFromTheOptionOrThePreference) {
    struct Case {
        uint32_t fps;
        int32_t fpsLimit;
        uint32_t refresh;
        uint32_t cap;
    };
    const Case cases[] = {
        {0, 1, 144, 30},  {0, 2, 144, 60},  {0, 3, 144, 144}, {0, 3, 0, 60},  {0, 3, 1000, 400},
        {0, 0, 144, 400}, {0, 9, 144, 400}, {90, 1, 144, 90}, {5, 2, 60, 15}, {1000, 0, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " " + std::to_string(c.fpsLimit));
        EXPECT_EQ(c.cap, UiComputeFrameRateLimit(c.fps, c.fpsLimit, c.refresh));
    }
}

} // namespace

namespace {

// The interface preferences take effect as they change: the UI scale, and
// the frame-rate cap.
TEST_F(UiGameTest, TheRootAppliesTheInterfacePreferences) {
    PrefInitialize();
    CreateRoot();
    PrefApplyInterface();
    ASSERT_TRUE(PrefSetEnumValue(PREF_ENUM_UI_SCALE, 1));
    EXPECT_EQ(1, FrameGetUiScale());
    ASSERT_TRUE(PrefSetEnumValue(PREF_ENUM_UI_SCALE, 0));
    EXPECT_EQ(0, FrameGetUiScale());
    CTestLogCapture log;
    ASSERT_TRUE(PrefSetEnumValue(PREF_ENUM_FPS_LIMIT, 1));
    EXPECT_EQ(1u, log.CountLines("capped at 30 per second"));
    PrefShutdown();
}

} // namespace
