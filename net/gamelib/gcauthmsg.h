// The authentication server's messages (protocol 3): ids and records.
//
// This is the one table of the protocol: the client's modules and the fake
// server of the tests both speak it. Every message travels as msg.h lays it
// out (16-bit id, fields by descriptor) over the enciphered message
// connection of msgconn.h. Client and server ids are separate spaces.
//
// Transactions. A request carries a 32-bit transaction id (never 0) chosen by
// the client, right after the message id; every reply to it carries the same
// id at the same place, so replies match their request whatever the order.
// A reply may come in several messages (the login's character entries come
// before its reply); the last one ends the transaction. Server pushes carry
// no transaction id.
//
// Session. After the key agreement the server greets first (HELLO: its
// territory value and a fresh 16-byte nonce). The client sends nothing else
// before the greeting.
//
// Credentials. LOGIN carries the account name and password encrypted with
// RSA-OAEP (SHA-1, MGF1-SHA-1, empty label) to the server's public key. The
// plaintext is
//     nonce (16 bytes, the greeting's), u8 name bytes n, n bytes of the
//     account name in UTF-8, u8 password bytes m, m bytes of the password in
//     UTF-8
// so a captured login cannot be replayed into another session. It must fit
// the key's OAEP capacity (modulus bytes - 42); a longer one is refused
// before anything is sent.
//
// Login reply. CHARACTER messages (one per entry of the account's character
// list, at most GC_CHARACTERS_MAX) precede LOGIN_REPLY, which carries the
// result code and, on success, the account's data. A non-zero code ends the
// login with that code and nothing is kept.
//
// Map server. MAP_SERVER (or MAP_SERVER_TRAVEL with the travel data when the
// game type's low five bits are 2) asks where to play; MAP_SERVER_REPLY
// answers with the game server's address and token.
#pragma once

#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"

#include <cstdint>

// The largest RSA modulus the credentials may be encrypted to: 4096 bits.
constexpr uint32_t GC_AUTH_CREDENTIALS_MAX = 512;
constexpr uint32_t GC_AUTH_NONCE_BYTES = 16;
constexpr uint32_t GC_AUTH_LOGIN_IDS_BYTES = 16;
// OAEP with SHA-1 costs 2 * 20 + 2 bytes of the modulus.
constexpr uint32_t GC_AUTH_OAEP_OVERHEAD = 42;

// Client to server.
enum : uint32_t {
    GC_AUTH_CMSG_LOGIN = 1,
    GC_AUTH_CMSG_LOGOUT = 2,
    GC_AUTH_CMSG_MAP_SERVER_TRAVEL = 37,
    GC_AUTH_CMSG_MAP_SERVER = 41,
};

// Server to client.
enum : uint32_t {
    GC_AUTH_SMSG_HELLO = 1,
    GC_AUTH_SMSG_LOGIN_REPLY = 2,
    GC_AUTH_SMSG_CHARACTER = 3,
    GC_AUTH_SMSG_MAP_SERVER_REPLY = 4,
    GC_AUTH_SMSG_REQUEST_FAILED = 5, // a request the server could not even start
};

// Every transaction's request and reply begin so.
struct GcAuthHeader {
    uint32_t id;
    uint32_t transId;
};

struct GcAuthMsgLogin {
    uint32_t id;
    uint32_t transId;
    uint8_t machineGuid[GC_GUID_BYTES];
    uint32_t build;
    uint32_t credentialBytes;
    uint8_t credentials[GC_AUTH_CREDENTIALS_MAX];
    char16_t characterName[GC_NAME_CHARS];
};

struct GcAuthMsgLogout {
    uint32_t id;
};

// MAP_SERVER and MAP_SERVER_TRAVEL; the plain request has no travel data.
struct GcAuthMsgMapServer {
    uint32_t id;
    uint32_t transId;
    uint32_t gameType;
    uint32_t mapId;
    uint32_t district;
    int32_t region;
    uint32_t language;
    uint8_t characterId[GC_GUID_BYTES];
    char16_t characterName[GC_NAME_CHARS];
};

struct GcAuthMsgMapServerTravel {
    uint32_t id;
    uint32_t transId;
    uint32_t gameType;
    uint32_t mapId;
    uint32_t district;
    int32_t region;
    uint32_t language;
    uint8_t characterId[GC_GUID_BYTES];
    char16_t characterName[GC_NAME_CHARS];
    uint8_t travelData[GC_TRAVEL_DATA_BYTES];
};

struct GcAuthMsgHello {
    uint32_t id;
    int32_t territory;
    uint8_t nonce[GC_AUTH_NONCE_BYTES];
};

struct GcAuthFeature {
    uint32_t featureId;
    uint32_t count;
};

struct GcAuthMsgLoginReply {
    uint32_t id;
    uint32_t transId;
    uint32_t code;
    uint32_t accountId; // the account type value
    char16_t accountName[GC_ACCOUNT_NAME_CHARS];
    uint32_t accessLow, accessHigh;
    uint32_t featuresLow, featuresHigh;
    int32_t homeRegion;
    int32_t region;
    uint32_t agreementVersion;
    uint32_t cardFlag;
    uint32_t cardCells[3];
    uint32_t emailStatus;
    uint32_t paidRenamesUsed;
    uint8_t loginIds[GC_AUTH_LOGIN_IDS_BYTES]; // names the session to the game servers
    char16_t currentCharacter[GC_NAME_CHARS];
    uint32_t featureCount;
    GcAuthFeature features[GC_FEATURES_MAX];
};

struct GcAuthMsgCharacter {
    uint32_t id;
    uint32_t transId;
    uint32_t hidden;
    uint32_t summaryBytes; // at most GC_CHARACTER_SUMMARY_BYTES
    uint8_t guid[GC_GUID_BYTES];
    char16_t characterName[GC_NAME_CHARS];
    uint8_t summary[GC_CHARACTER_SUMMARY_BYTES];
    uint32_t status;
};

struct GcAuthMsgMapServerReply {
    uint32_t id;
    uint32_t transId;
    uint32_t result;
    uint32_t gameId;
    uint32_t mapId;
    uint32_t detail;
    uint8_t serverAddr[24]; // a NetAddr: family 2, port and address in network order
    uint32_t gameToken;
};

struct GcAuthMsgRequestFailed {
    uint32_t id;
    uint32_t transId;
    uint32_t code;
};

// The descriptors, for the client's channel and the fake server's.
extern const MsgSendEntry g_gcAuthClientMsgs[];
extern const uint32_t g_gcAuthClientMsgCount;
// The server's: the ids and descriptors of its messages (dispatch left null;
// the client and the fake server each add their handlers).
extern const MsgSendEntry g_gcAuthServerMsgs[];
extern const uint32_t g_gcAuthServerMsgCount;
