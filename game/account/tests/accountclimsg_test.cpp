// The account messages as scripted exchanges with the fake game server over
// the real game connection: each server message through its descriptor and
// handler, with the broadcasts the screens hear and the state read back; a
// refused message leaves the state as it was, logs its reason and closes the
// connection. Then what survives the end of a game connection.
#include <gtest/gtest.h>

#include "game/account/accountcli.h"
#include "game/account/accountcliint.h"
#include "game/account/accountclimsg.h"

#include "game/const/constitem.h"
#include "game/const/conststore.h"
#include "game/item/itemcli.h"

#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Seen = std::vector<TestBroadcast>;

// The bytes in memory order and without the terminating null, to match what the copier for
// UI_MSG_ACCOUNT_NOTICE in Start keeps.
Bytes IUtf16Bytes(const std::u16string& text) {
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(text.data());
    return Bytes(first, first + text.size() * sizeof(char16_t));
}

TestBroadcast IMsg(uint32_t msgId, std::initializer_list<uint32_t> words) {
    return {msgId, TestBroadcastWords(words)};
}

TestBroadcast IPlain(uint32_t msgId) {
    return {msgId, {}};
}

// Payload size in bytes of each broadcast the spy records: 12 is three 32-bit words. The notice
// and the added PvP unlock stand at 0 because Start gives them copiers of their own; they carry
// text, which a fixed size cannot describe.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_ACCOUNT_UNLOCK_CHANGED, 12}, {UI_MSG_ACCOUNT_FLAG_CLEARED, 4},
    {UI_MSG_PVP_UNLOCK_REMOVED, 4},      {UI_MSG_SKILL_LOCKED, 4},
    {UI_MSG_ACCOUNT_FLAG_SET, 16},       {UI_MSG_ACCOUNT_FLAGS_LOADED, 0},
    {UI_MSG_PVP_UNLOCK_ADDED, 0},        {UI_MSG_SKILL_UNLOCKED, 8},
    {UI_MSG_SKILL_UNLOCKS_LOADED, 0},    {UI_MSG_ACCOUNT_NOTICE, 0},
    {UI_MSG_PVP_UNLOCKS_LOADED, 0},      {UI_MSG_PROMOTION_REMOVED, 4},
    {UI_MSG_PROMOTION_CHANGED, 16},      {UI_MSG_PROMOTION_WARNING, 12},
};

// The context clock in seconds when a row begins. It moves only by TimeAdvance, so expected end
// times can be written as exact sums.
constexpr uint32_t kStart = TEST_PROP_START_SECONDS;

// Builds message 25. The count grows with the values stored, so the two agree; the list has to fit
// the record's values array, as nothing here checks it. A quiet of 1 suppresses the broadcast.
AccountMsgPvpUnlockAdd IAdd(uint32_t unlock, uint32_t quiet, std::initializer_list<uint32_t> values) {
    AccountMsgPvpUnlockAdd record = {ACCOUNT_MSG_PVP_UNLOCK_ADD, unlock, quiet, 0, {}};
    for (const uint32_t value : values)
        record.values[record.count++] = value;
    return record;
}

// Builds message 26, one entry of the list that message 27 later puts in place of the account's
// unlocks. Its values have to fit the array, as in IAdd.
AccountMsgPvpUnlockPending IPending(uint32_t unlock, std::initializer_list<uint32_t> values) {
    AccountMsgPvpUnlockPending record = {ACCOUNT_MSG_PVP_UNLOCK_PENDING, unlock, 0, {}};
    for (const uint32_t value : values)
        record.values[record.count++] = value;
    return record;
}

AccountMsgNotice INotice(const char16_t text[]) {
    AccountMsgNotice record = {ACCOUNT_MSG_NOTICE, {}};
    StrCopy(record.notice, text, ACCOUNT_NOTICE_CHARS);
    return record;
}

// The live context and not a copy: tests read its members through this, and two of them set a bit
// in it to make a state the messages alone do not produce.
AccountCliContext& IContext() {
    return *IAccountCliGetContext();
}

// The pool that all unlock records share. A record owns the run of count values from its start,
// and runs no record owns may lie between them.
std::vector<uint32_t> IValues() {
    const TArray<uint32_t>& values = IContext().m_pvpValues;
    return std::vector<uint32_t>(values.begin(), values.end());
}

// Unlock, start, count of each record of the index.
std::vector<uint32_t> IIndex() {
    std::vector<uint32_t> words;
    // Three words per record, so {7, 4, 4, 9, 3, 1} reads as unlock 7 with four values from
    // position 4 and unlock 9 with one value from position 3.
    for (const AccountCliPvpUnlock& record : IContext().m_pvpIndex)
        words.insert(words.end(), {record.unlock, record.start, record.count});
    return words;
}

// A null text becomes a visible word, so that a missing name fails a comparison instead of
// crashing it.
std::u16string IText(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

// The texts the account's values give, as the item client names them.
std::pair<std::u16string, std::u16string> INamed(uint32_t unlock, std::vector<uint32_t> values) {
    // Both start as null, so a text the call leaves unset shows up as "(null)".
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliGetPvpUnlockName(unlock, 1, (uint32_t)values.size(), values.data(), &name, &description);
    return {IText(name), IText(description)};
}

// What the account client says of an unlock. Compared with INamed for a known list of values, it
// shows which values the account passed on. An unlock whose bit is set has to have its record, or
// the call ends in an assertion.
std::pair<std::u16string, std::u16string> IDescribed(uint32_t unlock) {
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    AccountCliUnlockDescribe(unlock, 1, &name, &description);
    return {IText(name), IText(description)};
}

// Runs each test on an open game connection, with a spy that records the broadcasts and the unlock
// members checked for agreement at the end.
class AccountCliMsgTest : public CTestGameFixture {
public:
    void SetUp() override { Start(); }
    void TearDown() override {
        // Checked before the base class tears down, while the state the test left behind is still
        // in place.
        EXPECT_EQ(nullptr, IAccountCliCheckInvariants());
        CTestGameFixture::TearDown();
    }

    // Opens a connection with the spy in place. The table test calls it again for each row, after
    // CloseGame. The copiers are set before ConnectGame, so that they already apply to whatever
    // arrives over the connection.
    void Start() {
        OpenGame(kBroadcasts);
        m_spy->CopyWith(UI_MSG_ACCOUNT_NOTICE, [](const void* msg) {
            const char16_t* const text = static_cast<const char16_t*>(msg);
            // StrLen sets the end, so the null is left out and the payload compares with
            // IUtf16Bytes.
            return Bytes((const uint8_t*)text, (const uint8_t*)(text + StrLen(text)));
        });
        // The texts as their names compare; the rest as words.
        m_spy->CopyWith(UI_MSG_PVP_UNLOCK_ADDED, [this](const void* msg) {
            const AccountCliUnlockAdded& added = *static_cast<const AccountCliUnlockAdded*>(msg);
            // The message holds pointers, whose values mean nothing to a comparison. The texts are
            // copied while the broadcast is being handled, and only the two numbers go into the
            // recorded payload.
            m_addedTexts.push_back({IText(added.name), IText(added.description)});
            return TestBroadcastWords({added.unlock, added.value});
        });
        ConnectGame();
    }

    // One pair of name and description per UI_MSG_PVP_UNLOCK_ADDED, in order of arrival. Start
    // does not empty it, so the table test clears it for each row.
    std::vector<std::pair<std::u16string, std::u16string>> m_addedTexts;
};

using Step = std::function<void(AccountCliMsgTest&)>;

// One server message and what has to follow from it. Null steps are skipped.
struct RecvCase {
    const char* title;
    // Brings about the state the message meets; the broadcasts it causes are thrown away.
    Step before;
    // The whole message record, beginning with its 32-bit id, from which the test learns which
    // message the row covers.
    Bytes record;
    Seen broadcasts;
    const char* refusal; // null: handled
    // Runs after the broadcasts were compared, so it may push further messages and take their
    // broadcasts itself.
    Step check;
};

// Each title begins with the number of the message under test. The table is built before main, so
// its initializers may use constant tables and plain helpers but nothing that needs a connection;
// such work belongs in the before and check steps. Rows do not depend on each other, as each one
// gets a new connection.
const RecvCase kRecvCases[] = {
    // Features.
    {"15 adds a feature",
     nullptr,
     TestRecordBytes(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 4, 5, 2}),
     {IMsg(UI_MSG_ACCOUNT_UNLOCK_CHANGED, {4, 5, 2})},
     nullptr,
     [](AccountCliMsgTest&) {
         EXPECT_EQ(5u, AccountCliFeatureGetTotal(4));
         // Available is total less used, 5 - 2.
         EXPECT_EQ(3u, AccountCliFeatureGetAvailable(4));
         // Features 5 and 3 have no record, and both getters answer 0 for that.
         EXPECT_EQ(0u, AccountCliFeatureGetTotal(5));
         EXPECT_EQ(0u, AccountCliFeatureGetAvailable(3));
     }},
    {"15 for a new feature between two others keeps the order",
     [](AccountCliMsgTest& t) {
         // Sent as 9, 1 and then 4, the records have to end up as 1, 4, 9: the array is kept
         // sorted by feature.
         t.Push(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 9, 1, 0});
         t.Push(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 1, 1, 0});
     },
     TestRecordBytes(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 4, 2, 0}),
     {IMsg(UI_MSG_ACCOUNT_UNLOCK_CHANGED, {4, 2, 0})},
     nullptr,
     [](AccountCliMsgTest&) {
         // Fatal on failure, because the lines below index the array.
         ASSERT_EQ(3u, IContext().m_features.Count());
         EXPECT_EQ(1u, IContext().m_features[0].feature);
         EXPECT_EQ(4u, IContext().m_features[1].feature);
         EXPECT_EQ(9u, IContext().m_features[2].feature);
         EXPECT_EQ(2u, AccountCliFeatureGetAvailable(4));
     }},
    {"15 again replaces total and used; nothing is available once used reaches total",
     [](AccountCliMsgTest& t) {
         t.Push(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 4, 5, 2});
     },
     TestRecordBytes(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 4, 3, 3}),
     {IMsg(UI_MSG_ACCOUNT_UNLOCK_CHANGED, {4, 3, 3})},
     nullptr,
     [](AccountCliMsgTest& t) {
         EXPECT_EQ(1u, IContext().m_features.Count());
         EXPECT_EQ(3u, AccountCliFeatureGetTotal(4));
         EXPECT_EQ(0u, AccountCliFeatureGetAvailable(4));
         // Used may exceed total. A plain unsigned 3 - 7 would wrap to 4294967292, so the getter
         // has to stop at 0.
         t.Push(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 4, 3, 7});
         EXPECT_EQ(0u, AccountCliFeatureGetAvailable(4));
     }},
    {"15 beyond the feature table is refused",
     nullptr,
     TestRecordBytes(AccountMsgFeature{ACCOUNT_MSG_FEATURE, ACCOUNT_FEATURES, 1, 0}),
     {},
     "feature beyond ACCOUNT_FEATURES",
     nullptr},

    // Flags.
    {"23 sets a flag and announces it",
     nullptr,
     TestRecordBytes(AccountMsgFlagSet{ACCOUNT_MSG_FLAG_SET, 200, 1, 0x12345678, 3, 0}),
     {IMsg(UI_MSG_ACCOUNT_FLAG_SET, {200, 1, 0x12345678, 3})},
     nullptr,
     [](AccountCliMsgTest&) { EXPECT_TRUE(IContext().m_unlockFlags.BitTest(200)); }},
    {"23 quiet sets it without a word",
     nullptr,
     TestRecordBytes(AccountMsgFlagSet{ACCOUNT_MSG_FLAG_SET, 5, 1, 2, 3, 1}),
     {},
     nullptr,
     [](AccountCliMsgTest&) { EXPECT_TRUE(IContext().m_unlockFlags.BitTest(5)); }},
    {"16 clears a flag, trimming the set",
     [](AccountCliMsgTest& t) {
         // Flag 40 is bit 8 of the second word. Once it is cleared both words are zero, and the
         // set drops trailing zero words, which is why the row expects a word count of 0 and not
         // 2.
         t.Push(AccountMsgFlagSet{ACCOUNT_MSG_FLAG_SET, 40, 0, 0, 0, 1});
     },
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_FLAG_CLEAR, 40}),
     {IMsg(UI_MSG_ACCOUNT_FLAG_CLEARED, {40})},
     nullptr,
     [](AccountCliMsgTest&) { EXPECT_EQ(0u, IContext().m_unlockFlags.WordCount()); }},
    {"24 replaces every flag",
     [](AccountCliMsgTest& t) {
         // A flag the loaded words do not contain, so that a load that merged instead of replacing
         // would show.
         t.Push(AccountMsgFlagSet{ACCOUNT_MSG_FLAG_SET, 5, 0, 0, 0, 1});
     },
     TestRecordBytes(AccountMsgFlags{ACCOUNT_MSG_FLAGS_LOAD, 2, {0, 0x80000000}}),
     {IPlain(UI_MSG_ACCOUNT_FLAGS_LOADED)},
     nullptr,
     [](AccountCliMsgTest&) {
         EXPECT_FALSE(IContext().m_unlockFlags.BitTest(5));
         // The top bit of the second word: 32 + 31 = 63.
         EXPECT_TRUE(IContext().m_unlockFlags.BitTest(63));
     }},

    // Skills.
    {"28 unlocks a skill",
     nullptr,
     TestRecordBytes(AccountMsgSkillUnlock{ACCOUNT_MSG_SKILL_UNLOCK, 3000, 0}),
     {IMsg(UI_MSG_SKILL_UNLOCKED, {3000, 0})},
     nullptr,
     [](AccountCliMsgTest&) {
         // Read through the public getter, which hands out a pointer to the set; the rows below
         // look at the member directly.
         const CBitArray* unlocked = nullptr;
         AccountCliGetUnlockedSkills(&unlocked);
         EXPECT_TRUE(unlocked->BitTest(3000));
     }},
    {"28 quiet changes the set without a broadcast",
     nullptr,
     TestRecordBytes(AccountMsgSkillUnlock{ACCOUNT_MSG_SKILL_UNLOCK, 7, 1}),
     {},
     nullptr,
     [](AccountCliMsgTest&) { EXPECT_TRUE(IContext().m_skillsUnlocked.BitTest(7)); }},
    {"18 locks a skill again",
     [](AccountCliMsgTest& t) {
         t.Push(AccountMsgSkillUnlock{ACCOUNT_MSG_SKILL_UNLOCK, 7, 1});
     },
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_SKILL_LOCK, 7}),
     {IMsg(UI_MSG_SKILL_LOCKED, {7})},
     nullptr,
     [](AccountCliMsgTest&) { EXPECT_FALSE(IContext().m_skillsUnlocked.BitTest(7)); }},
    {"29 replaces every unlocked skill",
     [](AccountCliMsgTest& t) {
         // Skill 7 lies in word 0, which the load sends as zero, so it has to be gone afterwards.
         t.Push(AccountMsgSkillUnlock{ACCOUNT_MSG_SKILL_UNLOCK, 7, 1});
     },
     [] {
         AccountMsgSkills record = {ACCOUNT_MSG_SKILLS_LOAD, ACCOUNT_SKILL_WORDS_MAX, {}};
         // Bit 31 of word 127 is skill 127 * 32 + 31 = 4095, the last one in 128 words.
         record.words[127] = 1u << 31;
         return TestRecordBytes(record);
     }(),
     {IPlain(UI_MSG_SKILL_UNLOCKS_LOADED)},
     nullptr,
     [](AccountCliMsgTest&) {
         EXPECT_FALSE(IContext().m_skillsUnlocked.BitTest(7));
         EXPECT_TRUE(IContext().m_skillsUnlocked.BitTest(4095));
     }},
    {"28 beyond the skill set is refused",
     nullptr,
     TestRecordBytes(AccountMsgSkillUnlock{ACCOUNT_MSG_SKILL_UNLOCK, ACCOUNT_SKILL_UNLOCK_BITS, 0}),
     {},
     "skill beyond ACCOUNT_SKILL_UNLOCK_BITS",
     nullptr},
    {"18 beyond the skill set is refused",
     nullptr,
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_SKILL_LOCK, 0xFFFF}),
     {},
     "skill beyond ACCOUNT_SKILL_UNLOCK_BITS",
     nullptr},

    // The notice.
    {"22 hands the notice text to the screens",
     nullptr,
     TestRecordBytes(INotice(u"Maintenance at noon")),
     {{UI_MSG_ACCOUNT_NOTICE, IUtf16Bytes(u"Maintenance at noon")}},
     nullptr,
     nullptr},

    // Promotions.
    {"20 of 4000 s ending in 100 s passes four warnings and announces 100 s",
     nullptr,
     TestRecordBytes(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 3, 4000, 100}),
     {IMsg(UI_MSG_PROMOTION_CHANGED, {3, 100, 100, kStart + 100})},
     nullptr,
     [](AccountCliMsgTest&) {
         ASSERT_EQ(1u, IContext().m_promotions.Count());
         const AccountCliPromotion& p = IContext().m_promotions[0];
         // One bit per warning already dealt with. With 100 s left four warnings lie behind, so
         // adding the promotion marks the low four bits without announcing them, and a later
         // message cannot bring them up.
         EXPECT_EQ(0xFu, p.warned);
         // The first time of the message sets expireA, the second expireB. The announcement counts
         // the nearer end, here 100 s of expireB, though expireA is 4000 s away.
         EXPECT_EQ(kStart + 4000, p.expireA);
         // The getter answers with the first promotion in the array.
         EXPECT_EQ(3u, AccountCliGetPromotionValue());
     }},
    {"21 with 50 s left announces 60 only, and with 20 s left then 30",
     [](AccountCliMsgTest& t) {
         // Leaves the four early warnings marked, so the shortening to 50 s has just the one for
         // 60 s left to give.
         t.Push(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 3, 4000, 100});
     },
     TestRecordBytes(AccountMsgPromotionShorten{ACCOUNT_MSG_PROMOTION_SHORTEN, 3, 50}),
     {IMsg(UI_MSG_PROMOTION_WARNING, {3, 50, 0})},
     nullptr,
     [](AccountCliMsgTest& t) {
         // Shortening moves expireA alone, here from 4000 s to 50 s after the start.
         EXPECT_EQ(kStart + 50, IContext().m_promotions[0].expireA);
         // The clock has not moved, so 20 s are left and the warning for 30 s falls due.
         t.Push(AccountMsgPromotionShorten{ACCOUNT_MSG_PROMOTION_SHORTEN, 3, 20});
         EXPECT_EQ((Seen{IMsg(UI_MSG_PROMOTION_WARNING, {3, 20, 0})}), t.Take());
         t.Push(AccountMsgPromotionShorten{ACCOUNT_MSG_PROMOTION_SHORTEN, 3, 10});
         EXPECT_EQ(Seen{}, t.Take()) << "every warning is given once";
     }},
    {"21 later keeps the earlier end and counts down on the context clock",
     [](AccountCliMsgTest& t) {
         // Here expireA is the nearer end. At 700 s two warnings are already behind.
         t.Push(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 3, 700, 4000});
         // TimeAdvance takes milliseconds, so this is 200 s and leaves 500 of the 700.
         TimeAdvance(200 * 1000);
     },
     TestRecordBytes(AccountMsgPromotionShorten{ACCOUNT_MSG_PROMOTION_SHORTEN, 3, 900}),
     {IMsg(UI_MSG_PROMOTION_WARNING, {3, 500, 0})},
     nullptr,
     [](AccountCliMsgTest&) {
         // 900 s from now would be 1100 s after the start, later than the 700 already set, so the
         // old end stays.
         EXPECT_EQ(kStart + 700, IContext().m_promotions[0].expireA);
         EXPECT_EQ(700u, IContext().m_promotions[0].duration);
         // The two bits from the start at 700 s, plus the third warning, which was given at 500 s.
         EXPECT_EQ(0x7u, IContext().m_promotions[0].warned);
     }},
    {"20 for a promotion that is not the first changes it silently",
     [](AccountCliMsgTest& t) {
         t.Push(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 3, 4000, 100});
     },
     TestRecordBytes(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 5, 1000, 2000}),
     {},
     nullptr,
     [](AccountCliMsgTest&) {
         ASSERT_EQ(2u, IContext().m_promotions.Count());
         // Promotion 3 is still the first and the one the getter names, so this one is stored
         // without a broadcast.
         const AccountCliPromotion& p = IContext().m_promotions[1];
         EXPECT_EQ(5u, p.promotion);
         EXPECT_EQ(kStart + 1000, p.expireA);
         EXPECT_EQ(kStart + 2000, p.expireB);
         // The nearer end is 1000 s away, with two warnings behind it.
         EXPECT_EQ(0x3u, p.warned);
         EXPECT_EQ(3u, AccountCliGetPromotionValue());
     }},
    {"19 removes the first and starts the next one's countdown",
     [](AccountCliMsgTest& t) {
         t.Push(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 3, 4000, 100});
         t.Push(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 5, 1000, 2000});
         // Ten seconds tell a countdown that is restarted from one that keeps running.
         TimeAdvance(10 * 1000);
     },
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_PROMOTION_REMOVE, 3}),
     {IMsg(UI_MSG_PROMOTION_REMOVED, {3}), IMsg(UI_MSG_PROMOTION_CHANGED, {5, 1000, 1990, kStart + 2000})},
     nullptr,
     [](AccountCliMsgTest&) {
         // The new first promotion gets its full 1000 s from the moment of removal, while expireB
         // stays at 2000 s after the start and has 1990 s left. The broadcast carries both, with
         // the nearer one first.
         EXPECT_EQ(kStart + 10 + 1000, IContext().m_promotions[0].expireA);
         EXPECT_EQ(5u, AccountCliGetPromotionValue());
     }},
    {"19 of the last promotion leaves none",
     [](AccountCliMsgTest& t) {
         // Once this one is removed the getter answers ACCOUNT_PROMOTIONS, which no record can
         // hold, since message 20 refuses it as an id.
         t.Push(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 3, 4000, 100});
     },
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_PROMOTION_REMOVE, 3}),
     {IMsg(UI_MSG_PROMOTION_REMOVED, {3})},
     nullptr,
     [](AccountCliMsgTest&) { EXPECT_EQ(ACCOUNT_PROMOTIONS, AccountCliGetPromotionValue()); }},
    {"19 for a promotion without a record does nothing",
     nullptr,
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_PROMOTION_REMOVE, 4}),
     {},
     nullptr,
     nullptr},
    {"21 for a promotion without a record does nothing",
     nullptr,
     TestRecordBytes(AccountMsgPromotionShorten{ACCOUNT_MSG_PROMOTION_SHORTEN, 4, 10}),
     {},
     nullptr,
     nullptr},
    {"20 beyond the promotion table is refused",
     nullptr,
     TestRecordBytes(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, ACCOUNT_PROMOTIONS, 10, 10}),
     {},
     "promotion beyond ACCOUNT_PROMOTIONS",
     nullptr},

    // PvP unlocks.
    {"25 adds an unlock and announces its name with the account's values",
     nullptr,
     TestRecordBytes(IAdd(7, 0, {11, 12, 13})),
     {{UI_MSG_PVP_UNLOCK_ADDED,
       TestBroadcastWords({7, ConstItemPvpGetUnlock(7)->codeCount ? ConstItemPvpGetUnlock(7)->code[0] : 0})}},
     nullptr,
     [](AccountCliMsgTest& t) {
         EXPECT_EQ((std::vector<uint32_t>{7, 0, 3}), IIndex());
         // The value in the broadcast is the first code of the constant table, or 0 if the unlock
         // has none; the account's own values show in the texts alone.
         ASSERT_EQ(1u, t.m_addedTexts.size());
         EXPECT_EQ(INamed(7, {11, 12, 13}), t.m_addedTexts[0]);
         EXPECT_EQ(INamed(7, {11, 12, 13}), IDescribed(7));
         const CBitArray* unlocked = nullptr;
         AccountCliGetUnlockedPvpItems(&unlocked);
         EXPECT_TRUE(unlocked->BitTest(7));
     }},
    {"25 with three new values over three overwrites them in place",
     [](AccountCliMsgTest& t) {
         // Puts 1, 2, 3 at positions 0 to 2 and 20 at position 3, so an overwrite that ran too far
         // would hit the value of unlock 9.
         t.Push(IAdd(7, 1, {1, 2, 3}));
         t.Push(IAdd(9, 1, {20}));
     },
     TestRecordBytes(IAdd(7, 1, {4, 5, 6})),
     {},
     nullptr,
     [](AccountCliMsgTest&) {
         // Three values fit the run of three, so neither start moves and 20 stays where it was.
         EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 20}), IValues());
         EXPECT_EQ((std::vector<uint32_t>{7, 0, 3, 9, 3, 1}), IIndex());
     }},
    {"25 with four values appends them and moves the start",
     [](AccountCliMsgTest& t) {
         t.Push(IAdd(7, 1, {1, 2, 3}));
         t.Push(IAdd(9, 1, {20}));
     },
     TestRecordBytes(IAdd(7, 1, {4, 5, 6, 7})),
     {},
     nullptr,
     [](AccountCliMsgTest&) {
         // Four values do not fit the old run of three and go to the end at position 4. The old 1,
         // 2, 3 remain as unowned values: three of eight is not more than half, so the pool is not
         // packed.
         EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 20, 4, 5, 6, 7}), IValues());
         // The index stays ordered by unlock, even though the values of 7 now lie behind those of
         // 9.
         EXPECT_EQ((std::vector<uint32_t>{7, 4, 4, 9, 3, 1}), IIndex());
         EXPECT_EQ(INamed(7, {4, 5, 6, 7}), IDescribed(7));
     }},
    {"values no record uses go once they are more than half",
     [](AccountCliMsgTest& t) {
         t.Push(IAdd(7, 1, {1, 2, 3}));
         // Appends again, which leaves seven values of which the first three are unowned, still
         // under half.
         t.Push(IAdd(7, 1, {4, 5, 6, 7}));
     },
     TestRecordBytes(IAdd(7, 1, {9})),
     {},
     nullptr,
     [](AccountCliMsgTest&) {
         // With a single value in use, far more than half of the pool is unowned. It is packed
         // down to that value and the start goes back to 0.
         EXPECT_EQ((std::vector<uint32_t>{9}), IValues());
         EXPECT_EQ((std::vector<uint32_t>{7, 0, 1}), IIndex());
     }},
    {"17 removes an unlock and its values",
     [](AccountCliMsgTest& t) {
         t.Push(IAdd(7, 1, {1, 2, 3}));
         t.Push(IAdd(9, 1, {20}));
     },
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_PVP_UNLOCK_REMOVE, 7}),
     {IMsg(UI_MSG_PVP_UNLOCK_REMOVED, {7})},
     nullptr,
     [](AccountCliMsgTest&) {
         // The three values of unlock 7 leave the pool, so the start of unlock 9 has to follow its
         // value from 3 to 0.
         EXPECT_EQ((std::vector<uint32_t>{20}), IValues());
         EXPECT_EQ((std::vector<uint32_t>{9, 0, 1}), IIndex());
         // Bit and record go together; describing an unlock with a bit but no record is fatal.
         EXPECT_FALSE(IContext().m_pvpUnlocked.BitTest(7));
         const ItemPvpUnlock* const defaults = ConstItemPvpGetUnlock(7);
         // With no record to draw on, the texts come from the codes of the constant table.
         EXPECT_EQ(INamed(7, std::vector<uint32_t>(defaults->code, defaults->code + defaults->codeCount)),
                   IDescribed(7))
             << "without the unlock its defaults name it";
     }},
    {"17 for an unlock the account lacks does nothing",
     nullptr,
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_PVP_UNLOCK_REMOVE, 7}),
     {},
     nullptr,
     nullptr},
    {"17 for an unlocked bit without its record is refused",
     [](AccountCliMsgTest&) { IContext().m_pvpUnlocked.SetBit(8); },
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_PVP_UNLOCK_REMOVE, 8}),
     {},
     "deleted",
     [](AccountCliMsgTest&) { IContext().m_pvpUnlocked.Clear(); }},
    {"17 beyond the unlock table is refused",
     nullptr,
     TestRecordBytes(AccountMsgValue{ACCOUNT_MSG_PVP_UNLOCK_REMOVE, ITEM_PVP_UNLOCK_COUNT}),
     {},
     "unlock beyond ITEM_PVP_UNLOCK_COUNT",
     nullptr},
    {"25 beyond the unlock table is refused",
     nullptr,
     TestRecordBytes(IAdd(ITEM_PVP_UNLOCK_COUNT, 0, {1})),
     {},
     "unlock beyond ITEM_PVP_UNLOCK_COUNT",
     nullptr},
    {"26 and 27 replace the unlocks; an unsorted list is still found",
     [](AccountCliMsgTest& t) {
         // An unlock of the old list that the new one lacks, to show that the commit replaces and
         // does not merge.
         t.Push(IAdd(7, 1, {1}));
         // Sent as 9 and then 3, out of order on purpose.
         t.Push(IPending(9, {5, 6}));
         t.Push(IPending(3, {7}));
         // Message 26 collects its entries apart from the live unlocks, and the flag stays false
         // until message 27 commits them.
         EXPECT_EQ(2u, IContext().m_pendingIndex.Count());
         EXPECT_FALSE(AccountCliGetUnlockFlag());
     },
     TestRecordBytes(AccountMsgEmpty{ACCOUNT_MSG_PVP_UNLOCKS_COMMIT}),
     {IPlain(UI_MSG_PVP_UNLOCKS_LOADED)},
     nullptr,
     [](AccountCliMsgTest&) {
         EXPECT_TRUE(AccountCliGetUnlockFlag());
         // The commit sorts the index but leaves the values in order of arrival, 5, 6, 7: unlock 9
         // owns two from position 0, unlock 3 one from position 2.
         EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 9, 0, 2}), IIndex());
         // Both have to be found by unlock, which fails if the index is left in order of arrival.
         EXPECT_EQ(INamed(9, {5, 6}), IDescribed(9));
         EXPECT_EQ(INamed(3, {7}), IDescribed(3));
         EXPECT_FALSE(IContext().m_pvpUnlocked.BitTest(7));
         // All three pending members are emptied, so the next list starts from nothing.
         EXPECT_EQ(0u, IContext().m_pendingIndex.Count() + IContext().m_pendingValues.Count() +
                           IContext().m_pendingUnlocked.WordCount());
     }},
    {"27 without 26 empties the unlocks and still marks the list complete",
     [](AccountCliMsgTest& t) { t.Push(IAdd(7, 1, {1})); },
     TestRecordBytes(AccountMsgEmpty{ACCOUNT_MSG_PVP_UNLOCKS_COMMIT}),
     {IPlain(UI_MSG_PVP_UNLOCKS_LOADED)},
     nullptr,
     [](AccountCliMsgTest&) {
         // The flag tells that a list has arrived, not that it holds anything.
         EXPECT_TRUE(AccountCliGetUnlockFlag());
         EXPECT_EQ(std::vector<uint32_t>{}, IIndex());
         EXPECT_EQ(0u, IContext().m_pvpUnlocked.WordCount());
     }},
    {"26 naming an unlock twice in one list is refused",
     [](AccountCliMsgTest& t) { t.Push(IPending(9, {1})); },
     TestRecordBytes(IPending(9, {2})),
     {},
     "unlock listed twice",
     nullptr},
    {"26 beyond the unlock table is refused",
     nullptr,
     TestRecordBytes(IPending(0xFFFF, {})),
     {},
     "unlock beyond ITEM_PVP_UNLOCK_COUNT",
     nullptr},
};

// Runs each row of the table on a new connection, then makes sure that no receive id of the module
// went without a row.
TEST_F(AccountCliMsgTest, EveryServerMessageThroughItsHandler) {
    std::set<uint32_t> covered;
    for (const RecvCase& c : kRecvCases) {
        SCOPED_TRACE(c.title);
        // SetUp or the row before left a connection behind, and a refused message has closed its
        // session, so each row begins anew.
        CloseGame();
        Start();
        m_addedTexts.clear();
        if (c.before) {
            c.before(*this);
            // Drops the broadcasts of the preparation, so that the comparison below sees those of
            // the record alone.
            Take();
            m_addedTexts.clear();
        }
        uint32_t id = 0;
        // Copied out, as a byte vector gives no right to read it as a 32-bit integer in place.
        memcpy(&id, c.record.data(), sizeof(id));
        covered.insert(id);
        // Taken after the preparation and before the message, so that a refusal is measured
        // against the state it met.
        const uint64_t digest = IAccountCliGetStateDigest();
        // Starts after the preparation too, so the line counted below comes from this message.
        CTestLogCapture log;
        PushBytes(c.record);
        EXPECT_EQ(c.broadcasts, Take());
        if (c.refusal) {
            EXPECT_TRUE(m_session->IsClosed());
            EXPECT_EQ(digest, IAccountCliGetStateDigest()) << "a refused message changes nothing";
            // Exactly one line, with the message number and the reason in full, so a message
            // refused for another reason fails the row.
            EXPECT_EQ(
                1u, log.CountLines(std::string("message ") + std::to_string(id) + " refused: " + c.refusal));
        } else {
            EXPECT_FALSE(m_session->IsClosed());
        }
        // Has to come before the invariants: the row that sets an unlocked bit without a record
        // clears it again in this step.
        if (c.check)
            c.check(*this);
        EXPECT_EQ(nullptr, IAccountCliCheckInvariants());
    }
    for (uint32_t id = ACCOUNT_MSG_RECV_FIRST; id <= ACCOUNT_MSG_RECV_LAST; ++id)
        EXPECT_TRUE(covered.count(id)) << "no row for message " << id;
}

// Fills both kinds of state and resets the context: features, promotions and the unfinished list
// go, while unlocks, skills and flags stay.
TEST_F(AccountCliMsgTest, TheEndOfAGameConnectionKeepsWhatBelongsToTheAccount) {
    Push(AccountMsgFeature{ACCOUNT_MSG_FEATURE, 4, 5, 2});
    Push(AccountMsgPromotionAdd{ACCOUNT_MSG_PROMOTION_ADD, 3, 4000, 100});
    Push(IAdd(7, 1, {1, 2}));
    Push(AccountMsgSkillUnlock{ACCOUNT_MSG_SKILL_UNLOCK, 7, 1});
    Push(AccountMsgFlagSet{ACCOUNT_MSG_FLAG_SET, 5, 0, 0, 0, 1});
    // A list begun but not committed when the reset comes.
    Push(IPending(9, {5}));
    // Called directly, with the connection left open, so messages can still be pushed below.
    AccountCliContextReset();
    EXPECT_EQ(0u, AccountCliFeatureGetTotal(4));
    // The answer for no promotion at all.
    EXPECT_EQ(ACCOUNT_PROMOTIONS, AccountCliGetPromotionValue());
    EXPECT_EQ(0u, IContext().m_pendingIndex.Count() + IContext().m_pendingValues.Count() +
                      IContext().m_pendingUnlocked.WordCount());
    // The live unlock keeps its record and both its values.
    EXPECT_EQ((std::vector<uint32_t>{7, 0, 2}), IIndex());
    EXPECT_TRUE(IContext().m_skillsUnlocked.BitTest(7));
    EXPECT_TRUE(IContext().m_unlockFlags.BitTest(5));
    // A list begun anew after the reset holds only what came after it.
    Push(IPending(3, {1}));
    Push(AccountMsgEmpty{ACCOUNT_MSG_PVP_UNLOCKS_COMMIT});
    // A start of 0 shows that the pending value of unlock 9 went with the reset; had it stayed, 3
    // would start at 1. Unlock 7 is gone because the commit replaces the whole list.
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 1}), IIndex());
}

TEST_F(AccountCliMsgTest, DescribingAnUnlockedBitWithoutItsRecordIsFatal) {
    // Sets the bit alone, a state in which the members disagree.
    IContext().m_pvpUnlocked.SetBit(8);
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    // The call runs in a child process, so its end does not take this test along. The carriage
    // return in the pattern pins the end of the asserted expression.
    EXPECT_DEATH(AccountCliUnlockDescribe(8, 1, &name, &description), "Assertion: unlock\r");
    // The bit is still set in this process and would fail the invariant check in TearDown.
    IContext().m_pvpUnlocked.Clear();
}

} // namespace
