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

// ---------------------------------------------------------------------------
// Account, character, friend, chat and store messages (gcaccount.cpp,
// gcfriend.cpp, gcstore.cpp; descriptors in gcacctmsg.cpp).
//
// Requests are transactions ({id, transId} first) unless marked "no reply".
// Most answers are RESULT {transId, code, value}; the few that carry data
// have their own reply. Secrets (passwords, a card's number and security
// code) travel as the login's do: one RSA-OAEP block to the server's key
// over the greeting's nonce followed by each secret as u8 byte count and
// UTF-8 bytes, in the order the record names them.
//
// Pushes (no transaction id) keep the friend list and carry chat; their
// numbers are those the server has always used for them.

constexpr uint32_t GC_STORE_PRODUCTS_MAX = GC_STORE_ORDER_MAX;
constexpr uint32_t GC_STORE_CATALOG_ITEMS_MAX = 78;
constexpr uint32_t GC_STORE_PRICE_TABLES = 3;
constexpr uint32_t GC_STORE_PRICES = 4 * GC_STORE_PRODUCTS_MAX;
constexpr uint32_t GC_STORE_TEXT_CHARS = GC_STORE_FIELD_CHARS;
constexpr uint32_t GC_STORE_PHONE_CHARS = GC_STORE_PHONE_NUMBER_CHARS;
constexpr uint32_t GC_SERVER_TEXT_CHARS = 512;
constexpr uint32_t GC_CARD_CODE_CHARS = 10; // nine characters and the terminator

// Client to server.
enum : uint32_t {
    GC_AUTH_CMSG_FRIEND_UPDATE = 12,
    GC_AUTH_CMSG_FRIEND_STATUS = 14, // no reply
    GC_AUTH_CMSG_CHANNEL_TEXT = 17,  // no reply
    GC_AUTH_CMSG_FRIEND_ADD = 26,
    GC_AUTH_CMSG_FRIEND_RENAME = 27,
    GC_AUTH_CMSG_STORE_ITEM = 29,
    GC_AUTH_CMSG_STORE_SET_BILLING = 31,
    GC_AUTH_CMSG_STORE_REQUEST_BILLING = 36,
    GC_AUTH_CMSG_STORE_CATALOG = 39,
    GC_AUTH_CMSG_STORE_PRODUCTS = 43,
    GC_AUTH_CMSG_STORE_CARDS = 45,
    GC_AUTH_CMSG_STORE_CATALOG_REFRESH = 48,
    GC_AUTH_CMSG_RESTRICTION = 53,
    GC_AUTH_CMSG_STORE_PURCHASE = 54,
    GC_AUTH_CMSG_ACCOUNT_CREATE = 60,
    GC_AUTH_CMSG_CHANGE_EMAIL = 61,
    GC_AUTH_CMSG_CHANGE_PASSWORD = 62,
    GC_AUTH_CMSG_PASSWORD_RESET = 63,
    GC_AUTH_CMSG_REQUEST_VALIDATION = 64,
    GC_AUTH_CMSG_ACCOUNT_CONTENT = 65,
    GC_AUTH_CMSG_SUBMIT_CHOICE = 66, // no reply
    GC_AUTH_CMSG_SUBMIT_CODE = 67,
    GC_AUTH_CMSG_CHARACTER_SELECT = 70,
    GC_AUTH_CMSG_CHARACTER_DELETE = 71,
    GC_AUTH_CMSG_CHARACTER_RENAME = 72,
    GC_AUTH_CMSG_CHARACTER_RENAME_PAID = 73,
    GC_AUTH_CMSG_STORE_PHONE_PURCHASE = 74,
    GC_AUTH_CMSG_STORE_PHONE_STATUS = 75,
};

// Server to client.
enum : uint32_t {
    GC_AUTH_SMSG_WHISPER = 12,
    GC_AUTH_SMSG_SERVER_TEXT = 13,
    GC_AUTH_SMSG_SERVER_NOTE = 19, // code 0: a count; else a text like SERVER_TEXT
    GC_AUTH_SMSG_FRIEND_ENTRY = 20,
    GC_AUTH_SMSG_FRIEND_STATUS = 21,
    GC_AUTH_SMSG_FRIEND_REMOVED = 22,
    GC_AUTH_SMSG_FILTER_FILE = 23,
    GC_AUTH_SMSG_FRIEND_MAP = 32,
    GC_AUTH_SMSG_RESULT = 40,
    GC_AUTH_SMSG_ACCOUNT_CONTENT = 41,
    GC_AUTH_SMSG_FRIEND_REPLY = 42,
    GC_AUTH_SMSG_STORE_CATALOG = 43,
    GC_AUTH_SMSG_STORE_SUBTOTAL = 44,
    GC_AUTH_SMSG_STORE_PURCHASE = 45,
    GC_AUTH_SMSG_STORE_PHONE_STATUS = 46,
};

// Requests with one name or address (ACCOUNT_CREATE, CHANGE_EMAIL,
// PASSWORD_RESET) and their secrets.
struct GcAuthMsgAccount {
    uint32_t id;
    uint32_t transId;
    char16_t address[GC_ACCOUNT_NAME_CHARS];
    uint32_t credentialBytes;                     // ACCOUNT_CREATE, CHANGE_EMAIL: the password;
    uint8_t credentials[GC_AUTH_CREDENTIALS_MAX]; // CHANGE_PASSWORD: old, new
};

// Requests without fields (REQUEST_VALIDATION, ACCOUNT_CONTENT, RESTRICTION,
// STORE_CATALOG, STORE_CATALOG_REFRESH, STORE_CARDS).
struct GcAuthMsgPlain {
    uint32_t id;
    uint32_t transId;
};

struct GcAuthMsgSubmitChoice {
    uint32_t id;
    uint32_t value;
};

struct GcAuthMsgSubmitCode {
    uint32_t id;
    uint32_t transId;
    char16_t code[GC_CARD_CODE_CHARS];
};

// CHARACTER_SELECT and DELETE use the first name only.
struct GcAuthMsgCharacter2 {
    uint32_t id;
    uint32_t transId;
    char16_t name[GC_NAME_CHARS];
    char16_t newName[GC_NAME_CHARS];
};

struct GcAuthMsgFriendAdd {
    uint32_t id;
    uint32_t transId;
    char16_t characterName[GC_NAME_CHARS];
    char16_t friendName[GC_NAME_CHARS];
    uint32_t category;
};

// FRIEND_UPDATE (operation 0 removes, else the new category) and
// FRIEND_RENAME (operation unused).
struct GcAuthMsgFriendUpdate {
    uint32_t id;
    uint32_t transId;
    uint8_t guid[GC_GUID_BYTES];
    char16_t friendName[GC_NAME_CHARS];
    uint32_t operation;
};

struct GcAuthMsgFriendStatus {
    uint32_t id;
    uint32_t status;
};

struct GcAuthMsgChannelText {
    uint32_t id;
    char16_t text[GC_CHAT_TEXT_CHARS];
};

struct GcAuthMsgStoreItem {
    uint32_t id;
    uint32_t transId;
    uint32_t value;
};

// STORE_PRODUCTS: count16 products with their quantities.
struct GcAuthMsgStoreProducts {
    uint32_t id;
    uint32_t transId;
    uint32_t productCount;
    uint32_t productIds[GC_STORE_PRODUCTS_MAX];
    uint32_t quantityCount; // equals productCount
    uint32_t quantities[GC_STORE_PRODUCTS_MAX];
};

struct GcAuthMsgStorePurchase {
    uint32_t id;
    uint32_t transId;
    uint32_t productCount;
    uint32_t productIds[GC_STORE_PRODUCTS_MAX];
    uint32_t quantityCount;
    uint32_t quantities[GC_STORE_PRODUCTS_MAX];
    uint32_t optionType;
    uint32_t issueNumber;
    uint32_t startMonth;
    uint32_t startYear;
    char16_t texts[12][GC_STORE_TEXT_CHARS]; // GC_STORE_PURCHASE_TEXT_*
    uint32_t credentialBytes;                // card number, security code
    uint8_t credentials[GC_AUTH_CREDENTIALS_MAX];
};

struct GcAuthMsgStorePhone {
    uint32_t id;
    uint32_t transId;
    uint32_t productId;
    uint32_t quantity; // PHONE_STATUS: unused
    uint32_t offerFlag;
    char16_t phone[GC_STORE_PHONE_CHARS];
};

struct GcAuthMsgStoreRequestBilling {
    uint32_t id;
    uint32_t transId;
    char16_t accountName[GC_ACCOUNT_NAME_CHARS];
    uint32_t credentialBytes; // the password
    uint8_t credentials[GC_AUTH_CREDENTIALS_MAX];
};

struct GcAuthMsgStoreSetBilling {
    uint32_t id;
    uint32_t transId;
    uint32_t year, month, day;
    uint32_t words[2];
    char16_t texts[GC_STORE_BILLING_TEXTS][GC_STORE_TEXT_CHARS];
};

// Pushes.
struct GcAuthMsgWhisper {
    uint32_t id;
    uint32_t value;
    char16_t senderName[GC_NAME_CHARS];
    char16_t text[GC_CHAT_TEXT_CHARS];
};

// SERVER_TEXT and SERVER_NOTE.
struct GcAuthMsgServerText {
    uint32_t id;
    uint32_t code;
    uint32_t number;
    char16_t text1[GC_SERVER_TEXT_CHARS];
    char16_t text2[GC_SERVER_TEXT_CHARS];
};

struct GcAuthMsgFriendEntry {
    uint32_t id;
    uint32_t category;
    uint8_t guid[GC_GUID_BYTES];
    char16_t characterName[GC_NAME_CHARS];
    char16_t friendName[GC_NAME_CHARS];
    uint32_t status;
};

struct GcAuthMsgFriendStatusPush {
    uint32_t id;
    uint8_t guid[GC_GUID_BYTES];
    char16_t friendName[GC_NAME_CHARS];
    char16_t characterName[GC_NAME_CHARS];
    uint32_t status;
};

struct GcAuthMsgFriendRemoved {
    uint32_t id;
    uint8_t guid[GC_GUID_BYTES];
};

// FILTER_FILE: 1 while the message-of-the-day file is being sent, 0 once it
// is complete.
struct GcAuthMsgFilterFile {
    uint32_t id;
    uint32_t updating;
};

struct GcAuthMsgFriendMap {
    uint32_t id;
    char16_t friendName[GC_NAME_CHARS];
    uint32_t mapId;
    uint32_t values[3];
};

// Replies.
struct GcAuthMsgResult {
    uint32_t id;
    uint32_t transId;
    uint32_t code;
    uint32_t value;
};

struct GcAuthMsgAccountContent {
    uint32_t id;
    uint32_t transId;
    uint32_t code;
    uint32_t minutes;
    uint32_t count; // repeat, at most GC_ACCOUNT_CONTENT_MAX
    struct {
        uint32_t hours;
        uint32_t count;
    } entries[GC_ACCOUNT_CONTENT_MAX];
};

struct GcAuthMsgFriendReply {
    uint32_t id;
    uint32_t transId;
    uint32_t code;
    uint32_t category;
    uint8_t guid[GC_GUID_BYTES];
    char16_t characterName[GC_NAME_CHARS];
    char16_t friendName[GC_NAME_CHARS];
};

struct GcAuthMsgStoreCatalog {
    uint32_t id;
    uint32_t transId;
    uint32_t result;
    uint32_t currency;
    uint32_t discountMode;
    uint32_t itemCount; // at most GC_STORE_CATALOG_ITEMS_MAX
    uint32_t productIds[GC_STORE_PRODUCTS_MAX];
    uint32_t prices[GC_STORE_PRICE_TABLES][GC_STORE_PRICES];
};

struct GcAuthMsgStoreSubtotal {
    uint32_t id;
    uint32_t transId;
    uint32_t result;
    uint32_t currency;
    uint32_t subtotal;
    uint32_t tax;
    uint32_t total;
};

struct GcAuthMsgStorePurchaseReply {
    uint32_t id;
    uint32_t transId;
    uint32_t result;
    uint32_t word;
    uint32_t currency;
    uint32_t orderNumber;
};

struct GcAuthMsgStorePhoneStatus {
    uint32_t id;
    uint32_t transId;
    uint32_t result;
    uint32_t currency;
    uint32_t price;
    uint32_t countryCode;
    char16_t text1[GC_STORE_TEXT_CHARS];
    char16_t text2[GC_STORE_TEXT_CHARS];
};

extern const MsgSendEntry g_gcAcctClientMsgs[];
extern const uint32_t g_gcAcctClientMsgCount;
extern const MsgSendEntry g_gcAcctServerMsgs[];
extern const uint32_t g_gcAcctServerMsgCount;
