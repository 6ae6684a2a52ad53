// The character client's messages on the game channel: ids and records as
// the packers build them and the handlers receive them. A record is laid
// out as msg.h describes: the 32-bit id, then the fields in descriptor order.
#pragma once

#include <cstdint>

// Client -> server.
enum : uint32_t {
    CHAR_MSG_HERO_SET_TARGET = 20,
    CHAR_MSG_HERO_CLEAR_TARGET = 21,
};

// Server -> client.
enum : uint32_t {
    CHAR_MSG_QUEST_DONE = 73,
    CHAR_MSG_QUEST_DONE_BITS = 74,
    CHAR_MSG_CLIENT_FLAGS = 90,
    CHAR_MSG_CONTROLLED_EFFECT = 91,
    CHAR_MSG_REPORTED_VALUE_A = 123,
    CHAR_MSG_REPORTED_VALUE_B = 124,
    CHAR_MSG_CONTROLLED_NAME = 174,
};

struct CharMsgHeroSetTarget {
    uint32_t id;
    uint32_t hero;
    uint32_t target;
};
struct CharMsgHeroClearTarget {
    uint32_t id;
    uint32_t hero;
};

// One 32-bit value: messages 73, 90, 123, 124.
struct CharMsgValue {
    uint32_t id;
    uint32_t value;
};

// An effect on a target that the controlled character's view shows.
struct CharMsgControlledEffect {
    uint32_t id;
    uint32_t agent;
    uint32_t target;
    uint32_t value;
};

constexpr uint32_t CHAR_QUEST_DONE_WORDS_MAX = 64;
struct CharMsgQuestDoneBits {
    uint32_t id;
    uint32_t count;
    uint32_t words[CHAR_QUEST_DONE_WORDS_MAX];
};

constexpr uint32_t CHAR_CONTROLLED_NAME_CHARS = 32;
struct CharMsgControlledName {
    uint32_t id;
    char16_t name[CHAR_CONTROLLED_NAME_CHARS];
};
