// The comm client: the chat's link to the servers and to the interface.
//
// Every line the player types, and every slash command another screen
// builds, goes to the game server as one game message (98). The last
// COMM_SENT_TEXTS texts sent are remembered in the order they went out: the
// game server names one by its place in that order (message 261) when it
// wants it forwarded to the authentication server. Coded chat lines of every
// module reach the interface through CommCliPostCoded, with the player ids
// among their parameters replaced by the players' names.
//
// The state is one ring for the process; everything runs on the
// interactive context's thread.
#pragma once

#include <cstdint>

using AgentId = uint32_t;
using PlayerId = uint32_t;

// Chat channels run below COMM_TYPES.
constexpr uint32_t COMM_TYPES = 15;

// The texts remembered for forwarding.
constexpr uint32_t COMM_SENT_TEXTS = 16;
// A chat line goes to the game server cut to this many characters; the
// remembered copy is whole.
constexpr uint32_t COMM_CHAT_CHARS = 137;

// Sends the text to the game server (target: the agent a slash command is
// aimed at, 0 for none) and remembers a whole copy at the next place of the
// ring. Needs a game connection.
void CommCliSendChat(const char16_t text[], AgentId target);
// Sends the text remembered at index to the authentication server; nothing
// for an index beyond the ring or an empty place.
void CommCliForwardText(uint32_t index);
// Forgets every text and starts counting from 0 again: with each new game
// connection the server counts anew.
void CommCliReset();
// Forgets every text; the count goes on.
void CommCliClearHistory();

// Shows a coded chat line on the channel: UI_MSG_CHAT_MESSAGE with the line,
// its player parameters (types 13 to 15) replaced by the players' names. The
// text must be a valid coded string: callers that relay server text
// validate it first.
void CommCliPostCoded(uint32_t channel, const char16_t codedText[]);

// Who names the players of posted lines: the character client registers its
// query at start-up. Without one a player parameter stays a number.
using CommCliPlayerNameFn = const char16_t* (*)(PlayerId playerId);
void CommCliRegisterPlayerNames(CommCliPlayerNameFn fn);

// The text that explains a result code of the authentication server, 0 for
// a code without one.
uint32_t CommCliGetResultTextId(uint32_t resultCode);

// Game messages.
enum : uint32_t {
    COMM_MSG_CHAT = 98,         // client -> server: CommMsgChat
    COMM_MSG_FORWARD_TEXT = 261 // server -> client: CommMsgForwardText
};
constexpr uint32_t COMM_MSG_CHAT_CHARS = COMM_CHAT_CHARS + 1;
struct CommMsgChat {
    uint32_t id;
    uint32_t target;
    char16_t text[COMM_MSG_CHAT_CHARS];
};
struct CommMsgForwardText {
    uint32_t id;
    uint32_t index;
};

// A chat line for the chat log and the chat window. The text lives only for
// the broadcast.
constexpr uint32_t UI_MSG_CHAT_MESSAGE = 0x1000007e;
struct CommChatMessage {
    uint32_t channel;
    const char16_t* codedText;
};
