#include <gtest/gtest.h>

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthint.h"
#include "net/gamelib/gcint.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include "tests/support/testgameserver.h"
#include "tests/support/testnet.h"

#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

const CharacterInfo kNoCharacter = {};

CharacterInfo ICharacter(const char16_t* name, uint8_t guidByte, uint32_t hidden = 0,
                         uint32_t summaryBytes = 5) {
    CharacterInfo info{};
    info.hidden = hidden;
    info.summaryBytes = summaryBytes;
    memset(info.guid, guidByte, sizeof(info.guid));
    StrCopy(info.characterName, name, GC_NAME_CHARS);
    for (uint32_t i = 0; i < GC_CHARACTER_SUMMARY_BYTES; ++i)
        info.summary[i] = (uint8_t)(i < summaryBytes ? guidByte + i : 0);
    return info;
}

TestAuthAccount IAccount() {
    TestAuthAccount account;
    account.name = u"ayla@example.com";
    account.password = u"correct horse";
    account.accountId = 9;
    account.access = 0x8000000100000003ull;
    account.features = 0x4000000000000020ull;
    account.homeRegion = 2;
    account.region = 3;
    account.currentCharacter = u"Ayla Brightwater";
    account.featureList = {{GC_FEATURE_EXTRA_CHARACTER_SLOTS, 2}, {GC_FEATURE_PAID_RENAMES, 3}};
    account.characters = {ICharacter(u"Ayla Brightwater", 0x11), ICharacter(u"Old One", 0x22, 3600),
                          ICharacter(u"Mira", 0x33)};
    account.emailStatus = 2;
    account.paidRenamesUsed = 1;
    for (uint32_t i = 0; i < GC_AUTH_LOGIN_IDS_BYTES; ++i)
        account.loginIds[i] = (uint8_t)(0xA0 + i);
    return account;
}

bool IContains(const std::vector<uint8_t>& haystack, const void* needle, size_t bytes) {
    const uint8_t* const begin = static_cast<const uint8_t*>(needle);
    return std::search(haystack.begin(), haystack.end(), begin, begin + bytes) != haystack.end();
}

// The clock the time limits read, moved only by the tests.
struct CClockScope {
    CClockScope() {
        TestClock().Reset(1000, 0);
        TestClock().Install();
    }
    ~CClockScope() { TestClock().Remove(); }
};

class GcAuth : public ::testing::Test {
protected:
    void SetUp() override { server.AddAccount(IAccount()); }

    // Logs in and pumps; the login notices.
    std::vector<TestGcNotice> ILogin(const char16_t* name, const char16_t* password,
                                     const char16_t* character = nullptr) {
        GcPortalLogin(name, password, character);
        server.Pump();
        return server.NoticesOf(GC_NET_EVENT_LOGIN);
    }

    CClockScope clock;
    CTestAuthServer server;
};

} // namespace

TEST_F(GcAuth, LoginKeepsTheAccountTheReplyDescribes) {
    const std::vector<TestGcNotice> results = ILogin(u"ayla@example.com", u"correct horse", u"Mira");
    ASSERT_EQ(1u, results.size());
    const GcLoginResult result = results[0].As<GcLoginResult>();
    EXPECT_EQ(GC_RESULT_OK, result.code);
    EXPECT_EQ(GC_KIND_LOGIN, results[0].kind);
    EXPECT_EQ(std::u16string(u"ayla@example.com"), result.accountName);

    // The greeting's territory, the e-mail status and the reply come before the result.
    std::vector<uint32_t> order;
    for (const TestGcNotice& notice : server.notices)
        order.push_back(notice.netEvent);
    EXPECT_EQ((std::vector<uint32_t>{GC_NET_EVENT_TERRITORY, GC_NET_EVENT_EMAIL_STATUS,
                                     GC_NET_EVENT_LOGIN_REPLY, GC_NET_EVENT_LOGIN}),
              order);
    EXPECT_EQ(2u, server.notices[1].As<uint32_t>());
    int32_t territory = 0;
    EXPECT_EQ(2, GcGetServerStatus(&territory));

    // What the server got: the credentials under its key, bound to this session.
    ASSERT_EQ(1u, server.logins.size());
    EXPECT_EQ(u"ayla@example.com", server.logins[0].name);
    EXPECT_EQ(u"correct horse", server.logins[0].password);
    EXPECT_TRUE(server.logins[0].nonceMatched);
    EXPECT_EQ(TestAuthGetKey().modulusBytes, server.logins[0].credentialBytes);
    EXPECT_EQ(u"Mira", server.logins[0].characterName);

    EXPECT_TRUE(GcIsLoggedIn());
    EXPECT_EQ(0, GcCheckAuthConnection());
    EXPECT_EQ(9u, GcGetAccountId());
    EXPECT_EQ(0x8000000100000003ull, GcGetAccountAccess(0));
    EXPECT_EQ(0x8000000100000003ull, GcGetAccountAccess(1));
    EXPECT_EQ(0x4000000000000020ull, GcGetAccountFeatures(0));
    EXPECT_EQ(2u, GcGetAccountFeatureCount(GC_FEATURE_EXTRA_CHARACTER_SLOTS));
    EXPECT_EQ(3u, GcGetAccountFeatureCount(GC_FEATURE_PAID_RENAMES));
    EXPECT_EQ(0u, GcGetAccountFeatureCount(7));
    EXPECT_EQ(2, GcGetHomeRegion());
    EXPECT_EQ(3, GcGetRegion());
    GcSetRegion(GC_REGION_CURRENT);
    EXPECT_EQ(3, GcGetRegion());
    char16_t name[GC_ACCOUNT_NAME_CHARS];
    GcGetAccountName(name, GC_ACCOUNT_NAME_CHARS);
    EXPECT_EQ(std::u16string(u"ayla@example.com"), name);

    const TestAuthAccount account = IAccount();
    CharacterInfo info;
    for (uint32_t i = 0; i < account.characters.size(); ++i) {
        ASSERT_EQ(1, GcGetCharacterInfo(i, &info)) << i;
        EXPECT_EQ(0, memcmp(&account.characters[i], &info, sizeof(info))) << i;
    }
    memset(&info, 0xCC, sizeof(info));
    EXPECT_EQ(0, GcGetCharacterInfo((uint32_t)account.characters.size(), &info));
    EXPECT_EQ(0, memcmp(&info, &kNoCharacter, sizeof(info)));

    GcFindCharacterInfo(u"mira", &info);
    EXPECT_EQ(std::u16string(u"Mira"), info.characterName);
    GcFindCharacterInfo(nullptr, &info);
    EXPECT_EQ(std::u16string(u"Ayla Brightwater"), info.characterName);
    EXPECT_EQ(0x15, info.summary[4]);
    GcFindCharacterInfo(u"Nobody", &info);
    EXPECT_EQ(0, memcmp(&info, &kNoCharacter, sizeof(info)));
}

TEST_F(GcAuth, TheSecretsNeverTravelInTheClear) {
    ILogin(u"ayla@example.com", u"correct horse");
    ASSERT_EQ(GC_RESULT_OK, server.NoticesOf(GC_NET_EVENT_LOGIN).at(0).As<GcLoginResult>().code);
    // The channel is enciphered anyway; the credentials' own encryption must
    // not rely on it, so look at the record the client encoded too.
    const std::vector<uint8_t>& wire = server.ClientBytes();
    ASSERT_FALSE(wire.empty());
    EXPECT_FALSE(IContains(wire, "correct horse", 13));
    EXPECT_FALSE(IContains(wire, u"correct horse", 26));
    EXPECT_FALSE(IContains(wire, "ayla@example", 12));
}

TEST(GcAuthLogin, EveryFailedLoginEndsOnceWithItsCode) {
    const CClockScope clock;
    using Script = std::function<void(CTestAuthServer&)>;
    struct Case {
        const char* title;
        const char16_t* name;
        const char16_t* password;
        Script before; // on the server, before the login
        Script after;  // after the first pumping
        uint32_t code;
        uint32_t logins; // requests the server decrypted
    };
    const Script kPastReplyLimit = [](CTestAuthServer& s) {
        TestClock().AdvanceMs(30000);
        s.Pump();
    };
    const Script kPastConnectLimit = [](CTestAuthServer& s) {
        TestClock().AdvanceMs(20000);
        s.Pump();
    };
    const std::u16string longPassword(GC_PASSWORD_CHARS, u'x');
    const Case kCases[] = {
        {"wrong password", u"ayla@example.com", u"wrong horse", nullptr, nullptr, GC_RESULT_BAD_LOGIN, 1},
        {"unknown account", u"nobody@example.com", u"correct horse", nullptr, nullptr, GC_RESULT_BAD_LOGIN,
         1},
        {"server down", u"ayla@example.com", u"correct horse", [](CTestAuthServer& s) { s.down = true; },
         nullptr, GC_RESULT_NO_SERVER, 0},
        {"server never greets", u"ayla@example.com", u"correct horse",
         [](CTestAuthServer& s) { s.silent = true; }, kPastConnectLimit, GC_RESULT_NO_SERVER, 0},
        {"server drops mid-login", u"ayla@example.com", u"correct horse",
         [](CTestAuthServer& s) { s.dropOnRequest = GC_AUTH_CMSG_LOGIN; }, nullptr, GC_RESULT_DISCONNECTED,
         0},
        {"server never answers", u"ayla@example.com", u"correct horse",
         [](CTestAuthServer& s) { s.hold = true; }, kPastReplyLimit, GC_RESULT_DISCONNECTED, 1},
        {"server refuses the request", u"ayla@example.com", u"correct horse",
         [](CTestAuthServer& s) { s.failCode = 3039; }, nullptr, 3039, 0},
        {"a refusal that says success", u"ayla@example.com", u"correct horse",
         [](CTestAuthServer& s) { s.failCode = 0; }, nullptr, GC_RESULT_PROTOCOL, 0},
        {"no password", u"ayla@example.com", nullptr, nullptr, nullptr, GC_RESULT_LOGIN_UNAVAILABLE, 0},
        {"password too long", u"ayla@example.com", longPassword.c_str(), nullptr, nullptr,
         GC_RESULT_LOGIN_UNAVAILABLE, 0},
        {"empty account name", u"", u"correct horse", nullptr, nullptr, GC_RESULT_LOGIN_UNAVAILABLE, 0},
        {"a summary longer than its room", u"ayla@example.com", u"correct horse",
         [](CTestAuthServer& s) {
             TestAuthAccount account = IAccount();
             account.characters[1].summaryBytes = GC_CHARACTER_SUMMARY_BYTES + 1;
             s.AddAccount(account);
         },
         nullptr, GC_RESULT_PROTOCOL, 1},
        {"more characters than the list holds", u"ayla@example.com", u"correct horse",
         [](CTestAuthServer& s) {
             TestAuthAccount account = IAccount();
             account.characters.resize(GC_CHARACTERS_MAX + 1, ICharacter(u"Clone", 0x44));
             s.AddAccount(account);
         },
         nullptr, GC_RESULT_PROTOCOL, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CTestAuthServer server;
        if (c.before)
            c.before(server); // an account added here comes first
        server.AddAccount(IAccount());
        GcPortalLogin(c.name, c.password, nullptr);
        server.Pump();
        if (c.after)
            c.after(server);
        const std::vector<TestGcNotice> results = server.NoticesOf(GC_NET_EVENT_LOGIN);
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(c.code, results[0].As<GcLoginResult>().code);
        EXPECT_EQ(c.code, results[0].value);
        EXPECT_EQ(c.logins, server.logins.size());
        EXPECT_FALSE(GcIsLoggedIn());
        CharacterInfo info;
        EXPECT_EQ(0, GcGetCharacterInfo(0, &info));
        EXPECT_TRUE(server.NoticesOf(GC_NET_EVENT_LOGIN_REPLY).empty());
        // Nothing more comes later.
        TestClock().AdvanceMs(60000);
        server.Pump();
        EXPECT_EQ(1u, server.NoticesOf(GC_NET_EVENT_LOGIN).size());
    }
}

TEST_F(GcAuth, MapServerRequestsPickTheirMessageAndAnswerWithTheAddress) {
    ILogin(u"ayla@example.com", u"correct horse");
    ASSERT_TRUE(GcIsLoggedIn());
    NetAddr gameAddr{};
    ASSERT_TRUE(AddrFromString(&gameAddr, u"10.1.2.3:9112", 0));
    memcpy(server.mapReply.serverAddr, &gameAddr, sizeof(gameAddr));
    server.mapReply.gameId = 77;
    server.mapReply.mapId = 248;
    server.mapReply.detail = 5;
    server.mapReply.gameToken = 0xC0FFEE;

    struct Case {
        uint32_t gameType;
        int32_t region;
        uint32_t message;
        int32_t sentRegion;
    };
    const Case kCases[] = {
        {2, GC_REGION_CURRENT, GC_AUTH_CMSG_MAP_SERVER_TRAVEL, 3},
        {2 | 32, 5, GC_AUTH_CMSG_MAP_SERVER_TRAVEL, 5},
        {1, 4, GC_AUTH_CMSG_MAP_SERVER, 4},
        {3, GC_REGION_CURRENT, GC_AUTH_CMSG_MAP_SERVER, 3},
    };
    uint8_t characterId[GC_GUID_BYTES], travel[GC_TRAVEL_DATA_BYTES];
    for (uint32_t i = 0; i < GC_GUID_BYTES; ++i) {
        characterId[i] = (uint8_t)(0x40 + i);
        travel[i] = (uint8_t)(0x80 + i);
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.gameType);
        server.notices.clear();
        server.requestIds.clear();
        server.mapRequests.clear();
        GcRequestMapServer(c.gameType, 248, 1, c.region, u"Mira", characterId, travel, 9);
        server.Pump();
        ASSERT_EQ(1u, server.mapRequests.size());
        EXPECT_EQ(std::vector<uint32_t>{c.message}, server.requestIds);
        const GcAuthMsgMapServerTravel& sent = server.mapRequests[0];
        EXPECT_EQ(c.gameType, sent.gameType);
        EXPECT_EQ(248u, sent.mapId);
        EXPECT_EQ(c.sentRegion, sent.region);
        EXPECT_EQ(9u, sent.language);
        EXPECT_EQ(0, memcmp(characterId, sent.characterId, GC_GUID_BYTES));
        EXPECT_EQ(std::u16string(u"Mira"), sent.characterName);
        const uint8_t none[GC_TRAVEL_DATA_BYTES] = {};
        const bool travels = c.message == GC_AUTH_CMSG_MAP_SERVER_TRAVEL;
        EXPECT_EQ(0, memcmp(travels ? travel : none, sent.travelData, GC_TRAVEL_DATA_BYTES));

        const std::vector<TestGcNotice> results = server.NoticesOf(GC_NET_EVENT_MAP_SERVER);
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(GC_KIND_MAP_SERVER, results[0].kind);
        // The notice as its readers take it: the result at the fourth word, the
        // address at the eighteenth, the token after it.
        std::vector<uint32_t> words = {results[0].netEvent, results[0].kind, results[0].value};
        words.resize(3 + results[0].data.size() / 4);
        memcpy(words.data() + 3, results[0].data.data(), results[0].data.size());
        EXPECT_EQ(GC_RESULT_OK, words[3]);
        EXPECT_EQ(77u, words[4]);
        EXPECT_EQ(248u, words[5]);
        EXPECT_EQ(5u, words[6]);
        EXPECT_EQ(0, memcmp(&gameAddr, &words[17], sizeof(gameAddr)));
        EXPECT_EQ(0xC0FFEEu, words[23]);
    }

    server.notices.clear();
    server.mapRequests.clear();
    GcRequestDefaultMapServer();
    server.Pump();
    ASSERT_EQ(1u, server.mapRequests.size());
    EXPECT_EQ(11u, server.mapRequests[0].gameType);
    EXPECT_EQ(0u, server.mapRequests[0].mapId);
    EXPECT_EQ(3, server.mapRequests[0].region);
    EXPECT_EQ(0, server.mapRequests[0].characterName[0]);

    // An answer with an address that is no address is refused.
    server.notices.clear();
    server.mapReply.serverAddr[0] = 7;
    GcRequestDefaultMapServer();
    server.Pump();
    ASSERT_EQ(1u, server.NoticesOf(GC_NET_EVENT_MAP_SERVER).size());
    const GcMapServerResult refused = server.NoticesOf(GC_NET_EVENT_MAP_SERVER)[0].As<GcMapServerResult>();
    EXPECT_EQ(GC_RESULT_PROTOCOL, refused.result);
    EXPECT_EQ(0, refused.serverAddr[0]);
}

TEST_F(GcAuth, RequestsThatNeedTheLoginEndAtOnceWithout) {
    GcRequestDefaultMapServer();
    server.Pump();
    ASSERT_EQ(1u, server.NoticesOf(GC_NET_EVENT_MAP_SERVER).size());
    EXPECT_EQ(GC_RESULT_NOT_LOGGED_IN, server.NoticesOf(GC_NET_EVENT_MAP_SERVER)[0].value);
    EXPECT_EQ(0u, server.connects);
}

TEST_F(GcAuth, CancelEndsOnlyItsKindAndLateRepliesAreDropped) {
    ILogin(u"ayla@example.com", u"correct horse");
    server.notices.clear();
    server.hold = true;
    GcRequestDefaultMapServer();
    GcRequestDefaultMapServer();
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    server.Pump();
    ASSERT_EQ(2u, server.mapRequests.size());
    ASSERT_EQ(2u, server.logins.size());
    EXPECT_TRUE(server.notices.empty());

    GcCancelTransactions(GC_KIND_MAP_SERVER);
    server.Pump();
    const std::vector<TestGcNotice> cancelled = server.NoticesOf(GC_NET_EVENT_MAP_SERVER);
    ASSERT_EQ(2u, cancelled.size());
    EXPECT_EQ(GC_RESULT_CANCELLED, cancelled[0].As<GcMapServerResult>().result);
    EXPECT_EQ(GC_RESULT_CANCELLED, cancelled[1].As<GcMapServerResult>().result);
    EXPECT_TRUE(server.NoticesOf(GC_NET_EVENT_LOGIN).empty());

    // The server answers the cancelled requests after all: nothing more.
    GcAuthMsgMapServerReply late = server.mapReply;
    late.transId = server.mapRequests[0].transId;
    server.Push(late);
    server.Pump();
    EXPECT_EQ(2u, server.NoticesOf(GC_NET_EVENT_MAP_SERVER).size());

    GcCancelTransactions(GC_KIND_LOGIN);
    server.Pump();
    ASSERT_EQ(1u, server.NoticesOf(GC_NET_EVENT_LOGIN).size());
    EXPECT_EQ(GC_RESULT_CANCELLED, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].As<GcLoginResult>().code);
}

TEST_F(GcAuth, CancellingALoginBeforeTheGreetingDropsTheAttempt) {
    server.silent = true;
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    server.Pump();
    EXPECT_EQ(-1, GcCheckAuthConnection());
    GcCancelTransactions(GC_KIND_LOGIN);
    server.Pump();
    ASSERT_EQ(1u, server.NoticesOf(GC_NET_EVENT_LOGIN).size());
    EXPECT_EQ(GC_RESULT_CANCELLED, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);
    // The attempt is gone: checking starts a new one.
    EXPECT_EQ(1u, server.connects);
    EXPECT_EQ(-1, GcCheckAuthConnection());
    EXPECT_EQ(2u, server.connects);
}

TEST_F(GcAuth, ALostConnectionEndsTheLoginStateAndCanBeRemade) {
    ILogin(u"ayla@example.com", u"correct horse");
    ASSERT_TRUE(GcIsLoggedIn());
    server.hold = true;
    GcRequestDefaultMapServer();
    server.Pump();
    server.Drop();
    server.Pump();
    EXPECT_FALSE(GcIsLoggedIn());
    ASSERT_EQ(1u, server.NoticesOf(GC_NET_EVENT_MAP_SERVER).size());
    EXPECT_EQ(GC_RESULT_DISCONNECTED, server.NoticesOf(GC_NET_EVENT_MAP_SERVER)[0].value);
    // The list stays readable for the screens until a logout.
    CharacterInfo info;
    EXPECT_EQ(1, GcGetCharacterInfo(0, &info));

    EXPECT_EQ(-1, GcCheckAuthConnection());
    server.Pump();
    EXPECT_EQ(2u, server.connects);
    EXPECT_EQ(0, GcCheckAuthConnection());
}

TEST_F(GcAuth, LogoutTellsTheServerAndForgetsTheAccount) {
    ILogin(u"ayla@example.com", u"correct horse");
    ASSERT_TRUE(GcIsLoggedIn());
    GcLogout();
    server.Pump();
    EXPECT_EQ(1u, server.logouts);
    EXPECT_FALSE(GcIsLoggedIn());
    CharacterInfo info;
    EXPECT_EQ(0, GcGetCharacterInfo(0, &info));
    EXPECT_EQ(0u, GcGetAccountFeatures(1));
    EXPECT_EQ(-1, GcGetServerStatus(nullptr));
    // A login without a name takes the last account's.
    server.notices.clear();
    GcPortalLogin(nullptr, u"correct horse", nullptr);
    server.Pump();
    ASSERT_EQ(1u, server.NoticesOf(GC_NET_EVENT_LOGIN).size());
    EXPECT_EQ(GC_RESULT_OK, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);
}

TEST_F(GcAuth, ANoticeProcedureMayLogOutFromInsideItsNotice) {
    struct Param {
        int results = 0;
    } param;
    GcSetNoticeProc(
        [](uint32_t netEvent, uint32_t, uint32_t, const void*, uint32_t, void* p) {
            if (netEvent != GC_NET_EVENT_LOGIN)
                return;
            if (++static_cast<Param*>(p)->results > 1)
                return;
            GcLogout();
            GcPortalLogin(u"ayla@example.com", nullptr, nullptr); // ends at once, queued behind
        },
        &param);
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    server.Pump();
    EXPECT_EQ(2, param.results);
    EXPECT_FALSE(GcIsLoggedIn());
}

TEST_F(GcAuth, PortalCallsAnswerAsWithoutAPortal) {
    GcPortalAccountList list{reinterpret_cast<const char16_t* const*>(&list), 5};
    GcPortalGetGameAccountList(&list);
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(nullptr, list.names);
    GcPortalSelectGameAccount(u"anything");
    GcPortalLoginSecondaryAuth(u"123456", true);
    server.Pump();
    ASSERT_EQ(1u, server.NoticesOf(GC_NET_EVENT_LOGIN).size());
    EXPECT_EQ(GC_RESULT_LOGIN_UNAVAILABLE, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);
    EXPECT_EQ(0u, server.connects);
}

TEST_F(GcAuth, TheMachineIdIsMadeOnceAndKept) {
    const std::string path = TestGetTempDir() + "/gcauth-machine-id-kept";
    std::remove(path.c_str());
    IGcAuthSetMachineGuidPath(TestWiden(path).c_str());
    uint8_t first[GC_GUID_BYTES], again[GC_GUID_BYTES], zero[GC_GUID_BYTES] = {};
    GcGetMachineGuid(first);
    EXPECT_NE(0, memcmp(first, zero, GC_GUID_BYTES));
    EXPECT_EQ(std::string((const char*)first, GC_GUID_BYTES), TestReadFile(path));
    // Read back from the file by a fresh start.
    IGcAuthSetMachineGuidPath(TestWiden(path).c_str());
    GcGetMachineGuid(again);
    EXPECT_EQ(0, memcmp(first, again, GC_GUID_BYTES));
    // A damaged file is replaced by a new id.
    {
        FILE* const file = fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        fputs("short", file);
        fclose(file);
    }
    IGcAuthSetMachineGuidPath(TestWiden(path).c_str());
    GcGetMachineGuid(again);
    EXPECT_NE(0, memcmp(first, again, GC_GUID_BYTES));
    EXPECT_EQ(GC_GUID_BYTES, TestReadFile(path).size());
    // The login carries it.
    ILogin(u"ayla@example.com", u"correct horse");
    ASSERT_EQ(1u, server.logins.size());
    EXPECT_EQ(0, memcmp(again, server.logins[0].machineGuid, GC_GUID_BYTES));
}

// The two statistics the server sends for the interface are kept as sent,
// each pair replacing the last.
TEST(GcServerStats, KeptUntilTheNextPair) {
    uint32_t first = 1, second = 1;
    GcGetServerStats(&first, &second);
    EXPECT_EQ(0u, first);
    EXPECT_EQ(0u, second);
    for (const auto& [value1, value2] : {std::pair<uint32_t, uint32_t>{7, 0xFFFFFFFF}, {12, 3}}) {
        GcSetServerStats(value1, value2);
        GcGetServerStats(&first, &second);
        EXPECT_EQ(value1, first);
        EXPECT_EQ(value2, second);
    }
}

TEST(GcAuthDeath, MachineIdNeedsItsBuffer) {
    EXPECT_DEATH(GcGetMachineGuid(nullptr), "guid");
}

TEST(GcAuthSecret, PackingBoundsEachSecret) {
    uint8_t buffer[64];
    uint32_t used = 0;
    ASSERT_TRUE(IGcAuthPackSecret(buffer, sizeof(buffer), &used, u"\u00e9t\u00e9"));
    EXPECT_EQ(6u, used);
    EXPECT_EQ(5, buffer[0]);
    EXPECT_EQ(0, memcmp(buffer + 1, "\xc3\xa9t\xc3\xa9", 5));
    const std::u16string tooLong(60, u'a');
    EXPECT_FALSE(IGcAuthPackSecret(buffer, sizeof(buffer), &used, tooLong.c_str()));
    EXPECT_EQ(6u, used);
    const std::u16string fits(56, u'a'); // 6 + 1 + 56 and a terminator: 64
    EXPECT_TRUE(IGcAuthPackSecret(buffer, sizeof(buffer), &used, fits.c_str()));
    EXPECT_EQ(63u, used);
}

// The same client over its real socket link, against the server on the loopback.
class GcAuthTcp : public ::testing::Test {
protected:
    void TearDown() override {
        IGcGameShutdown();
        ExeTeardown();
    }
    CTestMsgServerRecordScope record;
};

TEST_F(GcAuthTcp, LoginAndALostConnectionOverTheLoopback) {
    CTestAuthServer server(TEST_AUTH_TCP);
    server.AddAccount(IAccount());
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    ASSERT_TRUE(server.PumpUntil([&] { return !server.NoticesOf(GC_NET_EVENT_LOGIN).empty(); }));
    EXPECT_EQ(GC_RESULT_OK, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);
    EXPECT_TRUE(GcIsLoggedIn());
    CharacterInfo info;
    EXPECT_EQ(1, GcGetCharacterInfo(2, &info));
    EXPECT_EQ(std::u16string(u"Mira"), info.characterName);

    server.hold = true;
    GcRequestDefaultMapServer();
    ASSERT_TRUE(server.PumpUntil([&] { return server.mapRequests.size() == 1; }));
    server.Drop();
    ASSERT_TRUE(server.PumpUntil([&] { return !server.NoticesOf(GC_NET_EVENT_MAP_SERVER).empty(); }));
    EXPECT_EQ(GC_RESULT_DISCONNECTED, server.NoticesOf(GC_NET_EVENT_MAP_SERVER)[0].value);
    EXPECT_FALSE(GcIsLoggedIn());
}

TEST_F(GcAuthTcp, ARefusedConnectEndsTheLoginAsNoServer) {
    CTestNetListener refusing(CTestNetListener::TEST_NET_REFUSE);
    CTestAuthServer server(TEST_AUTH_TCP);
    const NetAddr addr = refusing.Addr();
    GcSetAuthServerAddr(&addr);
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    ASSERT_TRUE(server.PumpUntil([&] { return !server.NoticesOf(GC_NET_EVENT_LOGIN).empty(); }));
    EXPECT_EQ(GC_RESULT_NO_SERVER, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);
    EXPECT_EQ(0u, server.connects);
}

// The server's setting may name a host: it is looked up at the connect, in
// the background; a name that is not found ends the login as no server.
TEST_F(GcAuthTcp, TheServerMayBeNamedByAHostName) {
    CTestAuthServer server(TEST_AUTH_TCP);
    server.AddAccount(IAccount());
    NetAddr addr;
    GcGetAuthServerAddr(&addr);
    const std::u16string name = u"localhost:" + TestWiden(std::to_string(NetToHostShortField(&addr)));
    ASSERT_TRUE(GcSetAuthServerHost(name.c_str()));
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    ASSERT_TRUE(server.PumpUntil([&] { return !server.NoticesOf(GC_NET_EVENT_LOGIN).empty(); }));
    EXPECT_EQ(GC_RESULT_OK, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);
    EXPECT_EQ(1u, server.connects);
    GcLogout();

    // An empty label is refused by the resolver without asking the network.
    server.notices.clear();
    ASSERT_TRUE(GcSetAuthServerHost(u"no..such.host"));
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    ASSERT_TRUE(server.PumpUntil([&] { return !server.NoticesOf(GC_NET_EVENT_LOGIN).empty(); }));
    EXPECT_EQ(GC_RESULT_NO_SERVER, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);
    EXPECT_EQ(1u, server.connects);

    // Too long for a lookup: refused, the setting stays.
    EXPECT_FALSE(GcSetAuthServerHost(std::u16string(200, u'h').c_str()));
    // A dotted address is taken as it stands.
    ASSERT_TRUE(GcSetAuthServerHost(u"127.0.0.1:7"));
    GcGetAuthServerAddr(&addr);
    EXPECT_EQ(7u, NetToHostShortField(&addr));
}

// From the login to the game server: the connect record carries the login
// reply's ids and the character id of the map-server request.
TEST_F(GcAuthTcp, AMapServerAnswerLeadsToAnExactConnectRecord) {
    CTestAuthServer server(TEST_AUTH_TCP);
    CTestGameServer game;
    server.AddAccount(IAccount());
    GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
    ASSERT_TRUE(server.PumpUntil([&] { return !server.NoticesOf(GC_NET_EVENT_LOGIN).empty(); }));
    ASSERT_EQ(GC_RESULT_OK, server.NoticesOf(GC_NET_EVENT_LOGIN)[0].value);

    const NetAddr gameAddr = game.Addr();
    memcpy(server.mapReply.serverAddr, &gameAddr, sizeof(gameAddr));
    server.mapReply.gameId = 31;
    server.mapReply.mapId = 248;
    server.mapReply.gameToken = 0x5EED;
    uint8_t characterId[GC_GUID_BYTES];
    for (uint32_t i = 0; i < GC_GUID_BYTES; ++i)
        characterId[i] = (uint8_t)(0xC0 + i);
    GcRequestMapServer(1, 248, 0, GC_REGION_CURRENT, u"Mira", characterId, nullptr, 0);
    ASSERT_TRUE(server.PumpUntil([&] { return !server.NoticesOf(GC_NET_EVENT_MAP_SERVER).empty(); }));
    const GcMapServerResult answer = server.NoticesOf(GC_NET_EVENT_MAP_SERVER)[0].As<GcMapServerResult>();
    ASSERT_EQ(GC_RESULT_OK, answer.result);

    NetAddr addr;
    memcpy(&addr, answer.serverAddr, sizeof(addr));
    GcGameConnect(answer.gameId, answer.mapId, &addr, answer.gameToken, 0, 0);
    ASSERT_TRUE(server.PumpUntil([&] {
        game.Pump();
        return !server.NoticesOf(GC_NET_EVENT_GAME_CONNECT).empty();
    }));
    EXPECT_EQ(GC_RESULT_OK, server.NoticesOf(GC_NET_EVENT_GAME_CONNECT)[0].value);
    ASSERT_EQ(1u, game.records.size());
    const std::vector<uint8_t>& record = game.records[0];
    ASSERT_EQ(64u, record.size());
    EXPECT_EQ(31u, ByteLoadLe32(record.data() + 12));
    EXPECT_EQ(248u, ByteLoadLe32(record.data() + 16));
    EXPECT_EQ(0x5EEDu, ByteLoadLe32(record.data() + 20));
    EXPECT_EQ(0, memcmp(record.data() + 24, IAccount().loginIds, 16));
    EXPECT_EQ(0, memcmp(record.data() + 40, characterId, 16));
}

// A greeting on a greeted connection contradicts the server's own state: the
// client stops reading with one line that says why, and the login ends.
TEST_F(GcAuth, ASecondGreetingEndsTheConnectionWithItsReason) {
    ILogin(u"ayla@example.com", u"correct horse");
    ASSERT_TRUE(GcIsLoggedIn());
    CTestLogCapture log;
    GcAuthMsgHello hello = {};
    hello.id = GC_AUTH_SMSG_HELLO;
    server.Push(hello);
    server.Pump();
    EXPECT_FALSE(GcIsLoggedIn());
    EXPECT_EQ(1u, log.CountLines("Msg: message 1 refused: a second greeting; reading stops")) << log.Text();
    EXPECT_EQ(1u, log.CountLines("reading stops")) << log.Text();
}
