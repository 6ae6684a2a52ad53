// The account client's messages on the game channel: their ids and their
// records as the handlers read them (each field in a 32-bit word, strings and
// repeats at their full size; see net/msg/msg.h for the record form). The
// server's messages run from 15 to 29; the client sends none.
#pragma once

#include <cstdint>

// Server -> client.
enum : uint32_t {
    ACCOUNT_MSG_FEATURE = 15,            // AccountMsgFeature
    ACCOUNT_MSG_FLAG_CLEAR = 16,         // AccountMsgValue {flag}
    ACCOUNT_MSG_PVP_UNLOCK_REMOVE = 17,  // AccountMsgValue {unlock}
    ACCOUNT_MSG_SKILL_LOCK = 18,         // AccountMsgValue {skill}
    ACCOUNT_MSG_PROMOTION_REMOVE = 19,   // AccountMsgValue {promotion}
    ACCOUNT_MSG_PROMOTION_ADD = 20,      // AccountMsgPromotionAdd
    ACCOUNT_MSG_PROMOTION_SHORTEN = 21,  // AccountMsgPromotionShorten
    ACCOUNT_MSG_NOTICE = 22,             // AccountMsgNotice
    ACCOUNT_MSG_FLAG_SET = 23,           // AccountMsgFlagSet
    ACCOUNT_MSG_FLAGS_LOAD = 24,         // AccountMsgFlags
    ACCOUNT_MSG_PVP_UNLOCK_ADD = 25,     // AccountMsgPvpUnlockAdd
    ACCOUNT_MSG_PVP_UNLOCK_PENDING = 26, // AccountMsgPvpUnlockPending
    ACCOUNT_MSG_PVP_UNLOCKS_COMMIT = 27, // AccountMsgEmpty
    ACCOUNT_MSG_SKILL_UNLOCK = 28,       // AccountMsgSkillUnlock
    ACCOUNT_MSG_SKILLS_LOAD = 29,        // AccountMsgSkills
};
constexpr uint32_t ACCOUNT_MSG_RECV_FIRST = 15;
constexpr uint32_t ACCOUNT_MSG_RECV_LAST = 29;
constexpr uint32_t ACCOUNT_MSG_RECV_IDS = 15;

constexpr uint32_t ACCOUNT_NOTICE_CHARS = 122; // with the terminator
constexpr uint32_t ACCOUNT_FLAG_WORDS_MAX = 8;
constexpr uint32_t ACCOUNT_SKILL_WORDS_MAX = 128;

struct AccountMsgEmpty {
    uint32_t id;
};
struct AccountMsgValue {
    uint32_t id;
    uint32_t value;
};
struct AccountMsgFeature {
    uint32_t id;
    uint32_t feature;
    uint32_t total;
    uint32_t used;
};
struct AccountMsgPromotionAdd {
    uint32_t id;
    uint32_t promotion;
    uint32_t duration; // seconds
    uint32_t endsIn;   // seconds
};
struct AccountMsgPromotionShorten {
    uint32_t id;
    uint32_t promotion;
    uint32_t duration;
};
struct AccountMsgNotice {
    uint32_t id;
    char16_t notice[ACCOUNT_NOTICE_CHARS];
};
struct AccountMsgFlagSet {
    uint32_t id;
    uint32_t flag;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t quiet;
};
struct AccountMsgFlags {
    uint32_t id;
    uint32_t count;
    uint32_t words[ACCOUNT_FLAG_WORDS_MAX];
};
struct AccountMsgPvpUnlockAdd {
    uint32_t id;
    uint32_t unlock;
    uint32_t quiet;
    uint32_t count;
    uint32_t values[64];
};
struct AccountMsgPvpUnlockPending {
    uint32_t id;
    uint32_t unlock;
    uint32_t count;
    uint32_t values[64];
};
struct AccountMsgSkillUnlock {
    uint32_t id;
    uint32_t skill;
    uint32_t quiet;
};
struct AccountMsgSkills {
    uint32_t id;
    uint32_t count;
    uint32_t words[ACCOUNT_SKILL_WORDS_MAX];
};
