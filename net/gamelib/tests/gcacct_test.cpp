// The requests after the login against the fake authentication server:
// account, character, friend, chat and store, a table per family.
#include <gtest/gtest.h>

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testclock.h"

#include "base/rtl/core/str.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

CharacterInfo ICharacter(const char16_t* name, uint8_t guidByte) {
    CharacterInfo info{};
    memset(info.guid, guidByte, sizeof(info.guid));
    StrCopy(info.characterName, name, GC_NAME_CHARS);
    return info;
}

TestAuthAccount IAccount() {
    TestAuthAccount account;
    account.name = u"ayla@example.com";
    account.password = u"correct horse";
    account.currentCharacter = u"Ayla";
    account.characters = {ICharacter(u"Ayla", 0x11), ICharacter(u"Mira", 0x22)};
    account.paidRenamesUsed = 1;
    return account;
}

std::u16string IText(const char16_t* text) {
    return std::u16string(text, std::char_traits<char16_t>::length(text));
}

// What the server saw of one request.
struct Seen {
    uint32_t id = 0;
    uint32_t transId = 0;
    std::vector<std::u16string> secrets;
    bool nonceMatched = false;
    std::vector<std::u16string> texts; // the request's text fields, in order
    std::vector<uint32_t> words;       // its number fields after the transaction id
};

class GcAcct : public ::testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
        server.AddAccount(IAccount());
        server.onRequest = [this](const void* record) { OnRequest(record); };
    }
    void TearDown() override { TestClock().Remove(); }

    void ILogin() {
        GcPortalLogin(u"ayla@example.com", u"correct horse", nullptr);
        server.Pump();
        ASSERT_TRUE(GcIsLoggedIn());
        server.notices.clear();
    }

    // Runs a call and answers its request with reply (its transaction id
    // filled in); the notices of netEvent it ended with.
    std::vector<TestGcNotice> IRun(const std::function<void()>& call, std::vector<uint8_t> reply,
                                   uint32_t netEvent) {
        m_reply = std::move(reply);
        seen.clear();
        server.notices.clear();
        call();
        server.Pump();
        return server.NoticesOf(netEvent);
    }

    void OnRequest(const void* record) {
        Seen s;
        s.id = *static_cast<const uint32_t*>(record) & ~MSG_ID_FLAG_CLIENT;
        s.transId = static_cast<const GcAuthHeader*>(record)->transId;
        IDescribe(record, &s);
        seen.push_back(s);
        if (m_reply.size() >= sizeof(GcAuthHeader)) {
            memcpy(m_reply.data() + offsetof(GcAuthHeader, transId), &s.transId, sizeof(s.transId));
            server.Push(m_reply.data(), (uint32_t)m_reply.size());
        }
    }

    void ISecrets(uint32_t bytes, const uint8_t data[], Seen* s) {
        s->secrets = server.DecryptSecrets(bytes, data, &s->nonceMatched);
    }

    // The fields of the requests the tests look into.
    void IDescribe(const void* record, Seen* s) {
        switch (s->id) {
        case GC_AUTH_CMSG_ACCOUNT_CREATE:
        case GC_AUTH_CMSG_CHANGE_EMAIL:
        case GC_AUTH_CMSG_CHANGE_PASSWORD:
        case GC_AUTH_CMSG_PASSWORD_RESET: {
            const auto& msg = *static_cast<const GcAuthMsgAccount*>(record);
            s->texts = {msg.address};
            if (msg.credentialBytes)
                ISecrets(msg.credentialBytes, msg.credentials, s);
            break;
        }
        case GC_AUTH_CMSG_SUBMIT_CODE:
            s->texts = {static_cast<const GcAuthMsgSubmitCode*>(record)->code};
            break;
        case GC_AUTH_CMSG_SUBMIT_CHOICE:
            s->words = {static_cast<const GcAuthMsgSubmitChoice*>(record)->value};
            break;
        case GC_AUTH_CMSG_CHARACTER_SELECT:
        case GC_AUTH_CMSG_CHARACTER_DELETE:
        case GC_AUTH_CMSG_CHARACTER_RENAME:
        case GC_AUTH_CMSG_CHARACTER_RENAME_PAID: {
            const auto& msg = *static_cast<const GcAuthMsgCharacter2*>(record);
            s->texts = {msg.name, msg.newName};
            break;
        }
        case GC_AUTH_CMSG_FRIEND_ADD: {
            const auto& msg = *static_cast<const GcAuthMsgFriendAdd*>(record);
            s->texts = {msg.characterName, msg.friendName};
            s->words = {msg.category};
            break;
        }
        case GC_AUTH_CMSG_FRIEND_UPDATE:
        case GC_AUTH_CMSG_FRIEND_RENAME: {
            const auto& msg = *static_cast<const GcAuthMsgFriendUpdate*>(record);
            s->texts = {msg.friendName};
            s->words = {msg.operation, msg.guid[0]};
            break;
        }
        case GC_AUTH_CMSG_FRIEND_STATUS:
            s->words = {static_cast<const GcAuthMsgFriendStatus*>(record)->status};
            break;
        case GC_AUTH_CMSG_CHANNEL_TEXT:
            s->texts = {static_cast<const GcAuthMsgChannelText*>(record)->text};
            break;
        case GC_AUTH_CMSG_STORE_ITEM:
            s->words = {static_cast<const GcAuthMsgStoreItem*>(record)->value};
            break;
        case GC_AUTH_CMSG_STORE_PRODUCTS: {
            const auto& msg = *static_cast<const GcAuthMsgStoreProducts*>(record);
            s->words.assign(msg.productIds, msg.productIds + msg.productCount);
            s->words.insert(s->words.end(), msg.quantities, msg.quantities + msg.quantityCount);
            break;
        }
        case GC_AUTH_CMSG_STORE_PURCHASE: {
            const auto& msg = *static_cast<const GcAuthMsgStorePurchase*>(record);
            s->words.assign(msg.productIds, msg.productIds + msg.productCount);
            s->words.insert(s->words.end(), {msg.optionType, msg.issueNumber, msg.startMonth, msg.startYear});
            for (const auto& text : msg.texts)
                s->texts.push_back(text);
            ISecrets(msg.credentialBytes, msg.credentials, s);
            break;
        }
        case GC_AUTH_CMSG_STORE_PHONE_PURCHASE:
        case GC_AUTH_CMSG_STORE_PHONE_STATUS: {
            const auto& msg = *static_cast<const GcAuthMsgStorePhone*>(record);
            s->words = {msg.productId, msg.quantity, msg.offerFlag};
            s->texts = {msg.phone};
            break;
        }
        case GC_AUTH_CMSG_STORE_REQUEST_BILLING: {
            const auto& msg = *static_cast<const GcAuthMsgStoreRequestBilling*>(record);
            s->texts = {msg.accountName};
            ISecrets(msg.credentialBytes, msg.credentials, s);
            break;
        }
        case GC_AUTH_CMSG_STORE_SET_BILLING: {
            const auto& msg = *static_cast<const GcAuthMsgStoreSetBilling*>(record);
            s->words = {msg.year, msg.month, msg.day, msg.words[0], msg.words[1]};
            for (const auto& text : msg.texts)
                s->texts.push_back(text);
            break;
        }
        default:
            break;
        }
    }

    CTestAuthServer server;
    std::vector<Seen> seen;

private:
    std::vector<uint8_t> m_reply;
};

template <class T>
std::vector<uint8_t> IBytes(const T& record) {
    const uint8_t* const p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

std::vector<uint8_t> IResult(uint32_t code, uint32_t value = 0) {
    return IBytes(GcAuthMsgResult{GC_AUTH_SMSG_RESULT, 0, code, value});
}

// The notice's payload after its code.
std::vector<uint8_t> ITail(const TestGcNotice& notice) {
    return notice.data.size() < 4 ? std::vector<uint8_t>()
                                  : std::vector<uint8_t>(notice.data.begin() + 4, notice.data.end());
}

uint32_t ICode(const TestGcNotice& notice) {
    uint32_t code = ~0u;
    if (notice.data.size() >= 4)
        memcpy(&code, notice.data.data(), 4);
    return code;
}

std::vector<uint8_t> IWide(const char16_t* text, uint32_t chars) {
    std::vector<uint8_t> out(chars * 2, 0);
    memcpy(out.data(), text, std::char_traits<char16_t>::length(text) * 2);
    return out;
}

std::vector<uint8_t> IJoin(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A reply record past {id, transId, code}: what its notice carries after the code.
std::vector<uint8_t> IReplyTail(const std::vector<uint8_t>& reply) {
    return std::vector<uint8_t>(reply.begin() + 12, reply.end());
}

std::vector<uint8_t> IWord(uint32_t value) {
    return IBytes(value);
}

} // namespace

TEST_F(GcAcct, AccountRequests) {
    ILogin();
    struct Case {
        const char* name;
        std::function<void()> call;
        uint32_t requestId;
        std::vector<std::u16string> texts;
        std::vector<std::u16string> secrets;
        std::vector<uint8_t> reply;
        uint32_t netEvent;
        uint32_t code;
        std::vector<uint8_t> payload;
    };
    const Case kCases[] = {
        {"create",
         [] { GcAccountCreate(u"new@example.com", u"pa55 word"); },
         GC_AUTH_CMSG_ACCOUNT_CREATE,
         {u"new@example.com"},
         {u"pa55 word"},
         IResult(0),
         GC_NET_EVENT_ACCOUNT_CREATE,
         0,
         {}},
        {"create refused by the server",
         [] { GcAccountCreate(u"taken@example.com", u"x"); },
         GC_AUTH_CMSG_ACCOUNT_CREATE,
         {u"taken@example.com"},
         {u"x"},
         IResult(21),
         GC_NET_EVENT_ACCOUNT_CREATE,
         21,
         {}},
        {"change password",
         [] { GcAccountChangePassword(u"correct horse", u"battery staple"); },
         GC_AUTH_CMSG_CHANGE_PASSWORD,
         {u""},
         {u"correct horse", u"battery staple"},
         IResult(0),
         GC_NET_EVENT_PASSWORD_CHANGE,
         0,
         {}},
        {"password reset",
         [] { GcAccountRequestPasswordReset(u"ayla@example.com"); },
         GC_AUTH_CMSG_PASSWORD_RESET,
         {u"ayla@example.com"},
         {},
         IResult(0),
         GC_NET_EVENT_PASSWORD_RESET,
         0,
         IWide(u"ayla@example.com", GC_ACCOUNT_NAME_CHARS)},
        {"validation mail",
         [] { GcAccountRequestValidation(); },
         GC_AUTH_CMSG_REQUEST_VALIDATION,
         {},
         {},
         IResult(0),
         GC_NET_EVENT_VALIDATION_MAIL,
         0,
         {}},
        {"restriction",
         [] { GcAccountRequestRestriction(); },
         GC_AUTH_CMSG_RESTRICTION,
         {},
         {},
         IResult(0, 77),
         GC_NET_EVENT_RESTRICTION,
         0,
         IWord(77)},
        {"card answer",
         [] { GcAuthSubmitCode(u"A1B2C3"); },
         GC_AUTH_CMSG_SUBMIT_CODE,
         {u"A1B2C3"},
         {},
         IResult(0),
         GC_NET_EVENT_CARD_ANSWER,
         0,
         {}},
        {"a reply of another request's kind",
         [] { GcAccountRequestValidation(); },
         GC_AUTH_CMSG_REQUEST_VALIDATION,
         {},
         {},
         IBytes(GcAuthMsgFriendReply{GC_AUTH_SMSG_FRIEND_REPLY, 0, 0, 0, {}, {}, {}}),
         GC_NET_EVENT_VALIDATION_MAIL,
         GC_RESULT_PROTOCOL,
         {}},
        {"change e-mail, last: the account is renamed",
         [] { GcAccountChangeEmail(u"new@example.com", u"correct horse"); },
         GC_AUTH_CMSG_CHANGE_EMAIL,
         {u"new@example.com"},
         {u"correct horse"},
         IResult(0),
         GC_NET_EVENT_CHANGE_EMAIL,
         0,
         IJoin({IWide(u"ayla@example.com", GC_ACCOUNT_NAME_CHARS),
                IWide(u"new@example.com", GC_ACCOUNT_NAME_CHARS)})},
    };
    for (const Case& c : kCases) {
        const std::vector<TestGcNotice> notices = IRun(c.call, c.reply, c.netEvent);
        ASSERT_EQ(1u, seen.size()) << c.name;
        EXPECT_EQ(c.requestId, seen[0].id) << c.name;
        EXPECT_NE(0u, seen[0].transId) << c.name;
        if (!c.texts.empty()) {
            EXPECT_EQ(c.texts[0], seen[0].texts.at(0)) << c.name;
        }
        // Secrets reach the server only inside the block its key opens,
        // bound to this session's nonce.
        EXPECT_EQ(c.secrets, seen[0].secrets) << c.name;
        if (!c.secrets.empty()) {
            EXPECT_TRUE(seen[0].nonceMatched) << c.name;
        }
        ASSERT_EQ(1u, notices.size()) << c.name;
        EXPECT_EQ(c.code, ICode(notices[0])) << c.name;
        EXPECT_EQ(c.code, notices[0].value) << c.name;
        EXPECT_EQ(GC_KIND_ACCOUNT, notices[0].kind) << c.name;
        EXPECT_EQ(c.payload, ITail(notices[0])) << c.name;
    }
    char16_t name[GC_ACCOUNT_NAME_CHARS];
    GcGetAccountName(name, GC_ACCOUNT_NAME_CHARS);
    EXPECT_EQ(std::u16string(u"new@example.com"), name);

    // Content lists: the entries as the server counted them.
    GcAuthMsgAccountContent content{};
    content.id = GC_AUTH_SMSG_ACCOUNT_CONTENT;
    content.minutes = 90;
    content.count = 2;
    content.entries[0] = {5, 1};
    content.entries[1] = {10, 3};
    const std::vector<TestGcNotice> notices =
        IRun([] { GcAccountRequestContent(); }, IBytes(content), GC_NET_EVENT_ACCOUNT_CONTENT);
    ASSERT_EQ(1u, notices.size());
    const GcAccountContentResult result = notices[0].As<GcAccountContentResult>();
    EXPECT_EQ(0u, result.code);
    EXPECT_EQ(90u, result.minutes);
    ASSERT_EQ(2u, result.count);
    EXPECT_EQ(10u, result.entries[1].hours);
    EXPECT_EQ(3u, result.entries[1].count);

    // The agreement choice goes out without a transaction or an answer.
    IRun([] { GcAuthSubmitChoice(3); }, {}, 0);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(GC_AUTH_CMSG_SUBMIT_CHOICE, seen[0].id);
    EXPECT_EQ(std::vector<uint32_t>{3}, seen[0].words);
}

TEST_F(GcAcct, BadArgumentsEndAtOnceWithoutARequest) {
    ILogin();
    const std::u16string tooLongPassword(GC_PASSWORD_CHARS, u'p');
    const std::u16string tooLongName(GC_NAME_CHARS, u'n');
    const std::u16string tooLongText(GC_CHAT_TEXT_CHARS, u't');
    const std::u16string tooLongPhone(GC_STORE_PHONE_NUMBER_CHARS, u'5');
    const std::u16string tooLongBilling(GC_STORE_BILLING_PASSWORD_CHARS, u'b');
    const uint32_t ids[GC_STORE_ORDER_MAX + 1] = {};
    struct Case {
        const char* name;
        std::function<void()> call;
        uint32_t netEvent;
    };
    const Case kCases[] = {
        {"no address", [] { GcAccountCreate(nullptr, u"pw"); }, GC_NET_EVENT_ACCOUNT_CREATE},
        {"no password", [] { GcAccountCreate(u"a@b", nullptr); }, GC_NET_EVENT_ACCOUNT_CREATE},
        {"empty old password", [] { GcAccountChangePassword(u"", u"new"); }, GC_NET_EVENT_PASSWORD_CHANGE},
        {"password too long", [&] { GcAccountChangePassword(u"old", tooLongPassword.c_str()); },
         GC_NET_EVENT_PASSWORD_CHANGE},
        {"card answer empty", [] { GcAuthSubmitCode(u""); }, GC_NET_EVENT_CARD_ANSWER},
        {"card answer too long", [] { GcAuthSubmitCode(u"1234567890"); }, GC_NET_EVENT_CARD_ANSWER},
        {"rename without a new name", [] { GcCharacterRename(u"Mira", nullptr); },
         GC_NET_EVENT_CHARACTER_RENAME},
        {"character name too long", [&] { GcCharacterSelect(tooLongName.c_str()); },
         GC_NET_EVENT_CHARACTER_SELECT},
        {"friend category 4", [] { GcFriendAdd(u"Ayla", u"Bo", 4); }, GC_NET_EVENT_FRIEND},
        {"friend without a name", [] { GcFriendAdd(u"Ayla", nullptr, 1); }, GC_NET_EVENT_FRIEND},
        {"no products", [&] { GcStoreRequestProducts(0, ids, ids); }, GC_NET_EVENT_STORE_SUBTOTAL},
        {"too many products", [&] { GcStoreRequestProducts(GC_STORE_ORDER_MAX + 1, ids, ids); },
         GC_NET_EVENT_STORE_SUBTOTAL},
        {"phone number too long", [&] { GcStorePhonePurchase(1, 1, 0, tooLongPhone.c_str()); },
         GC_NET_EVENT_STORE_PHONE_PURCHASE},
        {"billing password too long", [&] { GcStoreRequestBilling(u"ayla", tooLongBilling.c_str()); },
         GC_NET_EVENT_STORE_ITEM},
    };
    for (const Case& c : kCases) {
        const std::vector<TestGcNotice> notices = IRun(c.call, IResult(0), c.netEvent);
        EXPECT_TRUE(seen.empty()) << c.name;
        ASSERT_EQ(1u, notices.size()) << c.name;
        EXPECT_EQ(GC_RESULT_LOGIN_UNAVAILABLE, ICode(notices[0])) << c.name;
    }
    // Text that cannot go out is dropped with a log line.
    IRun([&] { GcSendChannelText(tooLongText.c_str()); }, {}, 0);
    IRun([] { GcSetFriendStatus(5); }, {}, 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(GcAcct, RequestsThatNeedALoginWaitForNone) {
    // Before any login: the account creation and reset go out, the rest end
    // with "not logged in" and send nothing.
    std::vector<TestGcNotice> notices =
        IRun([] { GcAccountRequestValidation(); }, IResult(0), GC_NET_EVENT_VALIDATION_MAIL);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(GC_RESULT_NOT_LOGGED_IN, ICode(notices[0]));
    EXPECT_TRUE(seen.empty());
    notices =
        IRun([] { GcAccountCreate(u"new@example.com", u"pw"); }, IResult(0), GC_NET_EVENT_ACCOUNT_CREATE);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(GC_RESULT_OK, ICode(notices[0]));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(std::vector<std::u16string>{u"pw"}, seen[0].secrets);
    // Chat and status need a connection: nothing goes out without one.
    GcLogout();
    server.Pump();
    IRun([] { GcSendChannelText(u"hello"); }, {}, 0);
    IRun([] { GcSetFriendStatus(1); }, {}, 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(GcAcct, CharacterRequests) {
    ILogin();
    struct Case {
        const char* name;
        std::function<void()> call;
        uint32_t requestId;
        uint32_t code;
        uint32_t netEvent;
        std::vector<uint8_t> payload;
        const char16_t* current; // the account's character afterwards
        const char16_t* second;  // the name of list entry 1 afterwards
        uint32_t secondHidden;
    };
    const auto names = [](const char16_t* a, const char16_t* b) {
        return IJoin({IWide(a, GC_NAME_CHARS), IWide(b, GC_NAME_CHARS)});
    };
    const Case kCases[] = {
        {"select",
         [] { GcCharacterSelect(u"Mira"); },
         GC_AUTH_CMSG_CHARACTER_SELECT,
         0,
         GC_NET_EVENT_CHARACTER_SELECT,
         {},
         u"Mira",
         u"Mira",
         0},
        {"rename refused", [] { GcCharacterRename(u"Mira", u"Taken"); }, GC_AUTH_CMSG_CHARACTER_RENAME, 30,
         GC_NET_EVENT_CHARACTER_RENAME, names(u"Taken", u"Mira"), u"Mira", u"Mira", 0},
        {"rename", [] { GcCharacterRename(u"Mira", u"Mirabel"); }, GC_AUTH_CMSG_CHARACTER_RENAME, 0,
         GC_NET_EVENT_CHARACTER_RENAME, names(u"Mirabel", u"Mira"), u"Mirabel", u"Mirabel", 0},
        {"paid rename", [] { GcCharacterRenamePaid(u"Mirabel", u"Mara"); },
         GC_AUTH_CMSG_CHARACTER_RENAME_PAID, 0, GC_NET_EVENT_CHARACTER_RENAME_PAID,
         names(u"Mara", u"Mirabel"), u"Mara", u"Mara", 0},
        {"delete refused", [] { GcCharacterDelete(u"Mara"); }, GC_AUTH_CMSG_CHARACTER_DELETE, 40,
         GC_NET_EVENT_CHARACTER_DELETE, IWide(u"Mara", GC_NAME_CHARS), u"Mara", u"Mara", 0},
        {"delete", [] { GcCharacterDelete(u"Mara"); }, GC_AUTH_CMSG_CHARACTER_DELETE, 0,
         GC_NET_EVENT_CHARACTER_DELETE, IWide(u"Mara", GC_NAME_CHARS), u"Mara", u"Mara",
         GC_CHARACTER_HIDDEN_DELETED},
    };
    for (const Case& c : kCases) {
        const std::vector<TestGcNotice> notices = IRun(c.call, IResult(c.code), c.netEvent);
        ASSERT_EQ(1u, seen.size()) << c.name;
        EXPECT_EQ(c.requestId, seen[0].id) << c.name;
        ASSERT_EQ(1u, notices.size()) << c.name;
        EXPECT_EQ(c.code, ICode(notices[0])) << c.name;
        EXPECT_EQ(GC_KIND_CHARACTER, notices[0].kind) << c.name;
        EXPECT_EQ(c.payload, ITail(notices[0])) << c.name;
        CharacterInfo info;
        GcFindCharacterInfo(nullptr, &info);
        EXPECT_EQ(IText(c.current), info.characterName) << c.name;
        ASSERT_EQ(1, GcGetCharacterInfo(1, &info));
        EXPECT_EQ(IText(c.second), info.characterName) << c.name;
        EXPECT_EQ(c.secondHidden, info.hidden) << c.name;
    }
    EXPECT_EQ(1u, GcGetPaidRenameCount());
    GcAddPaidRename();
    EXPECT_EQ(2u, GcGetPaidRenameCount());
}

TEST_F(GcAcct, FriendRequestsKeepTheList) {
    ILogin();
    GcAuthMsgFriendReply reply{};
    reply.id = GC_AUTH_SMSG_FRIEND_REPLY;
    reply.category = 2;
    memset(reply.guid, 0x42, sizeof(reply.guid));
    StrCopy(reply.characterName, u"Bo Ranger", GC_NAME_CHARS);
    StrCopy(reply.friendName, u"Bo", GC_NAME_CHARS);
    std::vector<TestGcNotice> notices =
        IRun([] { GcFriendAdd(u"Ayla", u"Bo", 2); }, IBytes(reply), GC_NET_EVENT_FRIEND);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_ADD, seen[0].id);
    EXPECT_EQ((std::vector<std::u16string>{u"Ayla", u"Bo"}), seen[0].texts);
    ASSERT_EQ(1u, notices.size());
    GcFriendNotice notice = notices[0].As<GcFriendNotice>();
    EXPECT_EQ(0u, notice.result);
    EXPECT_EQ(2u, notice.category);
    EXPECT_EQ(std::u16string(u"Bo Ranger"), notice.characterName);
    GcFriendInfo info;
    ASSERT_TRUE(GcFindFriendInfo(reply.guid, &info));
    EXPECT_EQ(std::u16string(u"Bo"), info.friendName);
    EXPECT_EQ(2u, info.category);

    notices = IRun([&] { GcFriendRename(reply.guid, u"Bobby"); }, IResult(0), GC_NET_EVENT_FRIEND_RENAME);
    ASSERT_EQ(1u, notices.size());
    const GcFriendRenameNotice renamed = notices[0].As<GcFriendRenameNotice>();
    EXPECT_EQ(0u, renamed.result);
    EXPECT_EQ(0x42, renamed.guid[0]);
    EXPECT_EQ(std::u16string(u"Bobby"), renamed.newName);
    ASSERT_TRUE(GcFindFriendInfo(reply.guid, &info));
    EXPECT_EQ(std::u16string(u"Bobby"), info.friendName);

    // Operation 0 removes the entry once the server agrees.
    reply.category = 0;
    notices = IRun([&] { GcFriendUpdate(reply.guid, u"Bobby", 0); }, IBytes(reply), GC_NET_EVENT_FRIEND);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_UPDATE, seen.at(0).id);
    EXPECT_FALSE(GcFindFriendInfo(reply.guid, &info));
    EXPECT_EQ(0u, info.guid[0]);
}

TEST_F(GcAcct, PushesBecomeNotices) {
    ILogin();
    uint8_t guid[GC_GUID_BYTES];
    memset(guid, 0x51, sizeof(guid));
    GcAuthMsgFriendEntry entry{GC_AUTH_SMSG_FRIEND_ENTRY, 1, {}, {}, {}, 2};
    memcpy(entry.guid, guid, sizeof(guid));
    StrCopy(entry.characterName, u"Kit", GC_NAME_CHARS);
    StrCopy(entry.friendName, u"Kitty", GC_NAME_CHARS);
    GcAuthMsgFriendEntry badCategory = entry;
    badCategory.category = 7;
    badCategory.guid[0] = 0x52;
    GcAuthMsgFriendStatusPush status{GC_AUTH_SMSG_FRIEND_STATUS, {}, {}, {}, 4};
    memcpy(status.guid, guid, sizeof(guid));
    StrCopy(status.characterName, u"Kit Two", GC_NAME_CHARS);
    GcAuthMsgWhisper whisper{GC_AUTH_SMSG_WHISPER, 6, {}, {}};
    StrCopy(whisper.senderName, u"Kit", GC_NAME_CHARS);
    StrCopy(whisper.text, u"psst", GC_CHAT_TEXT_CHARS);
    static GcAuthMsgServerText text{GC_AUTH_SMSG_SERVER_TEXT, 3, 4, {}, {}};
    StrCopy(text.text1, u"maintenance", GC_SERVER_TEXT_CHARS);
    static GcAuthMsgServerText count{GC_AUTH_SMSG_SERVER_NOTE, 0, 1234, {}, {}};
    static GcAuthMsgServerText note{GC_AUTH_SMSG_SERVER_NOTE, 9, 1, {}, {}};
    GcAuthMsgFriendMap map{GC_AUTH_SMSG_FRIEND_MAP, {}, 77, {1, 2, 3}};
    StrCopy(map.friendName, u"Kitty", GC_NAME_CHARS);
    GcAuthMsgFriendRemoved removed{GC_AUTH_SMSG_FRIEND_REMOVED, {}};
    memcpy(removed.guid, guid, sizeof(guid));

    struct Case {
        const char* name;
        std::vector<uint8_t> push;
        uint32_t netEvent; // 0: none
        std::function<void(const TestGcNotice&)> check;
    };
    const Case kCases[] = {
        {"friend entry", IBytes(entry), GC_NET_EVENT_FRIEND,
         [&](const TestGcNotice& n) {
             EXPECT_EQ(std::u16string(u"Kitty"), n.As<GcFriendNotice>().friendName);
             GcFriendInfo info;
             ASSERT_TRUE(GcFindFriendInfo(guid, &info));
             EXPECT_EQ(2u, info.status);
         }},
        {"friend entry of an unknown category", IBytes(badCategory), 0, nullptr},
        {"friend status", IBytes(status), GC_NET_EVENT_FRIEND_STATUS,
         [&](const TestGcNotice& n) {
             EXPECT_EQ(4u, n.As<GcFriendStatusNotice>().status);
             GcFriendInfo info;
             ASSERT_TRUE(GcFindFriendInfo(guid, &info));
             EXPECT_EQ(4u, info.status);
             EXPECT_EQ(std::u16string(u"Kit Two"), info.characterName);
         }},
        {"whisper", IBytes(whisper), GC_NET_EVENT_WHISPER,
         [](const TestGcNotice& n) {
             EXPECT_EQ(6u, n.As<GcWhisperNotice>().value);
             EXPECT_EQ(std::u16string(u"psst"), n.As<GcWhisperNotice>().text);
         }},
        {"server text", IBytes(text), GC_NET_EVENT_SERVER_TEXT,
         [](const TestGcNotice& n) {
             EXPECT_EQ(3u, n.As<GcServerTextNotice>().code);
             EXPECT_EQ(std::u16string(u"maintenance"), n.As<GcServerTextNotice>().text1);
         }},
        {"server count", IBytes(count), GC_NET_EVENT_SERVER_COUNT,
         [](const TestGcNotice& n) { EXPECT_EQ(1234u, n.As<GcCountNotice>().count); }},
        {"server note with a code", IBytes(note), GC_NET_EVENT_SERVER_TEXT,
         [](const TestGcNotice& n) { EXPECT_EQ(9u, n.As<GcServerTextNotice>().code); }},
        {"friend map", IBytes(map), GC_NET_EVENT_FRIEND_MAP,
         [](const TestGcNotice& n) {
             EXPECT_EQ(77u, n.As<GcFriendMapNotice>().mapId);
             EXPECT_EQ(3u, n.As<GcFriendMapNotice>().values[2]);
         }},
        {"friend removed", IBytes(removed), GC_NET_EVENT_FRIEND_REMOVED,
         [&](const TestGcNotice& n) {
             EXPECT_EQ(0x51, n.As<GcGuidNotice>().guid[0]);
             GcFriendInfo info;
             EXPECT_FALSE(GcFindFriendInfo(guid, &info));
         }},
    };
    for (const Case& c : kCases) {
        server.notices.clear();
        server.Push(c.push.data(), (uint32_t)c.push.size());
        server.Pump();
        ASSERT_EQ(c.netEvent ? 1u : 0u, server.notices.size()) << c.name;
        if (c.netEvent) {
            EXPECT_EQ(c.netEvent, server.notices[0].netEvent) << c.name;
            c.check(server.notices[0]);
        }
    }
    uint8_t badGuid[GC_GUID_BYTES];
    memcpy(badGuid, badCategory.guid, sizeof(badGuid));
    GcFriendInfo info;
    EXPECT_FALSE(GcFindFriendInfo(badGuid, &info));

    // The message-of-the-day file: updating until the server says it is
    // complete, which is told once.
    server.notices.clear();
    server.Push(GcAuthMsgFilterFile{GC_AUTH_SMSG_FILTER_FILE, 1});
    server.Pump();
    EXPECT_TRUE(GcIsFilterFileUpdating());
    server.Push(GcAuthMsgFilterFile{GC_AUTH_SMSG_FILTER_FILE, 0});
    server.Push(GcAuthMsgFilterFile{GC_AUTH_SMSG_FILTER_FILE, 0});
    server.Pump();
    EXPECT_FALSE(GcIsFilterFileUpdating());
    EXPECT_EQ(1u, server.NoticesOf(GC_NET_EVENT_MOTD_STORED).size());

    // The list goes with the login.
    server.Push(entry);
    server.Pump();
    ASSERT_TRUE(GcFindFriendInfo(guid, &info));
    GcLogout();
    EXPECT_FALSE(GcFindFriendInfo(guid, &info));
}

TEST_F(GcAcct, ChatAndStatusGoOutWithoutAnswer) {
    ILogin();
    IRun([] { GcSendChannelText(u"hello all"); }, {}, 0);
    IRun([] { GcSetFriendStatus(3); }, {}, 0);
    // seen holds the last run only.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_STATUS, seen[0].id);
    EXPECT_EQ(std::vector<uint32_t>{3}, seen[0].words);
    const std::u16string longest(GC_CHAT_TEXT_CHARS - 1, u'x');
    IRun([&] { GcSendChannelText(longest.c_str()); }, {}, 0);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(GC_AUTH_CMSG_CHANNEL_TEXT, seen[0].id);
    EXPECT_EQ(longest, seen[0].texts.at(0));
}

TEST_F(GcAcct, StoreRequests) {
    ILogin();
    static GcAuthMsgStoreCatalog catalog{};
    catalog.id = GC_AUTH_SMSG_STORE_CATALOG;
    catalog.currency = 840;
    catalog.itemCount = 3;
    catalog.productIds[2] = 9003;
    catalog.prices[2][511] = 1999;
    static GcAuthMsgStoreCatalog tooMany = catalog;
    tooMany.itemCount = 79;
    const GcAuthMsgStoreSubtotal subtotal{GC_AUTH_SMSG_STORE_SUBTOTAL, 0, 0, 840, 1000, 80, 1080};
    const GcAuthMsgStorePurchaseReply purchase{GC_AUTH_SMSG_STORE_PURCHASE, 0, 0, 5, 840, 424242};
    GcAuthMsgStorePhoneStatus phone{GC_AUTH_SMSG_STORE_PHONE_STATUS, 0, 0, 978, 300, 49, {}, {}};
    StrCopy(phone.text2, u"SMS", GC_STORE_TEXT_CHARS);
    static const uint32_t kIds[] = {9001, 9003};
    static const uint32_t kQuantities[] = {1, 2};
    static const char16_t* const kBilling[GC_STORE_BILLING_TEXTS] = {u"Ayla", u"Street 1", nullptr};

    struct Case {
        const char* name;
        std::function<void()> call;
        uint32_t requestId;
        std::vector<uint8_t> reply;
        uint32_t netEvent;
        uint32_t code;
        std::vector<uint8_t> payload;
    };
    const Case kCases[] = {
        {"item",
         [] { GcStoreRequestItem(17); },
         GC_AUTH_CMSG_STORE_ITEM,
         IResult(0),
         GC_NET_EVENT_STORE_ITEM,
         0,
         {}},
        {"catalogue", [] { GcStoreRequestCatalog(); }, GC_AUTH_CMSG_STORE_CATALOG, IBytes(catalog),
         GC_NET_EVENT_STORE_CATALOG, 0, IReplyTail(IBytes(catalog))},
        {"catalogue over 78 items", [] { GcStoreRequestCatalogRefresh(); },
         GC_AUTH_CMSG_STORE_CATALOG_REFRESH, IBytes(tooMany), GC_NET_EVENT_STORE_CATALOG, GC_RESULT_PROTOCOL,
         IReplyTail(IBytes(tooMany))},
        {"prices", [] { GcStoreRequestProducts(2, kIds, kQuantities); }, GC_AUTH_CMSG_STORE_PRODUCTS,
         IBytes(subtotal), GC_NET_EVENT_STORE_SUBTOTAL, 0,
         IJoin({IWord(840), IWord(1000), IWord(80), IWord(1080)})},
        {"phone purchase",
         [] { GcStorePhonePurchase(9001, 1, 1, u"+4912345"); },
         GC_AUTH_CMSG_STORE_PHONE_PURCHASE,
         IResult(0),
         GC_NET_EVENT_STORE_PHONE_PURCHASE,
         0,
         {}},
        {"phone status", [] { GcStoreRequestPhoneStatus(9001, 0); }, GC_AUTH_CMSG_STORE_PHONE_STATUS,
         IBytes(phone), GC_NET_EVENT_STORE_PHONE_STATUS, 0, IReplyTail(IBytes(phone))},
        {"billing account", [] { GcStoreRequestBilling(u"ayla", u"billpass"); },
         GC_AUTH_CMSG_STORE_REQUEST_BILLING, IResult(0, 8), GC_NET_EVENT_STORE_ITEM, 0, IWord(8)},
        {"billing record", [] { GcStoreSetBilling(2026, 12, 15, 1, 2, kBilling); },
         GC_AUTH_CMSG_STORE_SET_BILLING, IResult(3, 4), GC_NET_EVENT_STORE_ITEM, 3, IWord(4)},
        {"cards",
         [] { GcStoreRequestCards(); },
         GC_AUTH_CMSG_STORE_CARDS,
         IResult(0),
         GC_NET_EVENT_STORE_CARDS,
         0,
         {}},
        {"purchase",
         [] {
             GcStoreOrder order{};
             order.count = 2;
             order.productIds = kIds;
             order.quantities = kQuantities;
             order.optionType = 1;
             order.startYear = 2024;
             order.name = u"Ayla B";
             order.expiry = u"5/27";
             order.cardNumber = u"4111111111111111";
             order.securityCode = u"123";
             GcStorePurchase(order);
         },
         GC_AUTH_CMSG_STORE_PURCHASE, IBytes(purchase), GC_NET_EVENT_STORE_PURCHASE, 0,
         IJoin({IWord(5), IWord(840), IWord(424242)})},
    };
    for (const Case& c : kCases) {
        const std::vector<TestGcNotice> notices = IRun(c.call, c.reply, c.netEvent);
        ASSERT_EQ(1u, seen.size()) << c.name;
        EXPECT_EQ(c.requestId, seen[0].id) << c.name;
        ASSERT_EQ(1u, notices.size()) << c.name;
        EXPECT_EQ(c.code, ICode(notices[0])) << c.name;
        EXPECT_EQ(GC_KIND_STORE, notices[0].kind) << c.name;
        EXPECT_EQ(c.payload, ITail(notices[0])) << c.name;
    }
    // What the last requests carried.
    const Seen& order = seen[0];
    EXPECT_EQ((std::vector<uint32_t>{9001, 9003, 1, 0, 0, 2024}), order.words);
    EXPECT_EQ(u"Ayla B", order.texts.at(0));
    EXPECT_EQ(u"05/27", order.texts.at(6)); // the month gets its leading zero
    EXPECT_EQ((std::vector<std::u16string>{u"4111111111111111", u"123"}), order.secrets);
    EXPECT_TRUE(order.nonceMatched);
}

TEST_F(GcAcct, CancelByKindEndsOnlyThatKind) {
    ILogin();
    server.hold = true;
    GcStoreRequestCatalog();
    GcCharacterSelect(u"Mira");
    server.Pump();
    server.notices.clear();
    GcCancelTransactions(GC_KIND_STORE);
    server.Pump();
    const std::vector<TestGcNotice> store = server.NoticesOf(GC_NET_EVENT_STORE_CATALOG);
    ASSERT_EQ(1u, store.size());
    EXPECT_EQ(GC_RESULT_CANCELLED, ICode(store[0]));
    EXPECT_TRUE(server.NoticesOf(GC_NET_EVENT_CHARACTER_SELECT).empty());
    // A late answer to the cancelled request changes nothing.
    server.hold = false;
    GcCancelTransactions(GC_KIND_CHARACTER);
    server.Pump();
    const std::vector<TestGcNotice> select = server.NoticesOf(GC_NET_EVENT_CHARACTER_SELECT);
    ASSERT_EQ(1u, select.size());
    EXPECT_EQ(GC_RESULT_CANCELLED, ICode(select[0]));
    CharacterInfo info;
    GcFindCharacterInfo(nullptr, &info);
    EXPECT_EQ(std::u16string(u"Ayla"), info.characterName);
}
