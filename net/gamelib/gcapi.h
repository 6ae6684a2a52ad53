// The game client's server connections: the authentication server (login,
// account, characters, friends, map-server requests) and the game server.
//
// Everything runs on the owner's thread. The owner calls GcUpdate once per
// step: it reads every connection, runs the transactions' time limits and
// flushes the send queues. The socket thread only moves bytes.
//
// Requests to the authentication server are transactions: each has a kind
// (GC_KIND_*), which GcCancelTransactions names, and ends exactly once with
// a notice carrying its result record (code 0 success, 1 cancelled, any
// other value an error code). Pushes of the server arrive as notices too.
//
// Notices. This layer stands below the event system, so it posts nothing
// itself: every notice goes to the one procedure its owner set
// (GcSetNoticeProc), as {net event, kind, value} and a payload record. The
// program turns them into posted events; tests capture them.
//
// Secrets. Passwords are copied only into the buffer that encrypts them, are
// wiped as soon as they are sent (or the request fails), and are never
// logged. Every count and string the server sends is checked before use.
#pragma once

#include <cstddef>
#include <cstdint>

struct MsgConn;
struct NetAddr;

constexpr uint32_t GC_GUID_BYTES = 16;
constexpr uint32_t GC_NAME_CHARS = 20;         // character and friend names, terminator included
constexpr uint32_t GC_ACCOUNT_NAME_CHARS = 64; // account names (e-mail addresses), terminator included
constexpr uint32_t GC_PASSWORD_CHARS = 64;     // terminator included
constexpr uint32_t GC_CHARACTER_SUMMARY_BYTES = 64;
constexpr uint32_t GC_TRAVEL_DATA_BYTES = 16;
constexpr uint32_t GC_CHAT_TEXT_CHARS = 256;
constexpr uint32_t GC_FEATURES_MAX = 64; // feature entries a login reply may carry
constexpr uint32_t GC_CHARACTERS_MAX = 64;
// The region argument of the map-server requests that means "the account's current one".
constexpr int32_t GC_REGION_CURRENT = -3;
// Feature ids with counts.
constexpr uint32_t GC_FEATURE_EXTRA_CHARACTER_SLOTS = 1;
constexpr uint32_t GC_FEATURE_PAID_RENAMES = 89;
// A deleted character's first word.
constexpr uint32_t GC_CHARACTER_HIDDEN_DELETED = 3600;

// Net events: the first word of every notice.
enum : uint32_t {
    GC_NET_EVENT_TERRITORY = 10,              // u32 territory value of the server's greeting
    GC_NET_EVENT_ACCOUNT_CREATE = 13,         // GcResult
    GC_NET_EVENT_LOGIN = 14,                  // GcLoginResult
    GC_NET_EVENT_EMAIL_STATUS = 15,           // u32 e-mail validation status
    GC_NET_EVENT_CHANGE_EMAIL = 16,           // GcChangeEmailResult
    GC_NET_EVENT_VALIDATION_MAIL = 17,        // GcResult
    GC_NET_EVENT_PASSWORD_RESET = 18,         // GcPasswordResetResult
    GC_NET_EVENT_PASSWORD_CHANGE = 19,        // GcResult
    GC_NET_EVENT_LOGIN_REPLY = 20,            // GcResult: the login reply has been stored
    GC_NET_EVENT_ACCOUNT_CONTENT = 25,        // GcAccountContentResult
    GC_NET_EVENT_FEATURES_UPDATED = 26,       // GcResult
    GC_NET_EVENT_MAP_SERVER = 29,             // GcMapServerResult
    GC_NET_EVENT_GAME_CONNECT = 30,           // GcGameConnectResult
    GC_NET_EVENT_GAME_CLOSED = 31,            // GcGameClosed
    GC_NET_EVENT_CHARACTER_DELETE = 33,       // GcCharacterDeleteResult
    GC_NET_EVENT_CHARACTER_SELECT = 35,       // GcResult
    GC_NET_EVENT_CHARACTER_RENAME = 37,       // GcCharacterRenameResult
    GC_NET_EVENT_FRIEND = 38,                 // GcFriendNotice
    GC_NET_EVENT_FRIEND_RENAME = 39,          // GcFriendRenameNotice
    GC_NET_EVENT_FRIEND_MAP = 40,             // GcFriendMapNotice
    GC_NET_EVENT_FRIEND_STATUS = 44,          // GcFriendStatusNotice
    GC_NET_EVENT_WHISPER = 45,                // GcWhisperNotice
    GC_NET_EVENT_SERVER_TEXT = 46,            // GcServerTextNotice
    GC_NET_EVENT_FRIEND_REMOVED = 48,         // GcGuidNotice
    GC_NET_EVENT_SERVER_COUNT = 50,           // GcCountNotice
    GC_NET_EVENT_MOTD_STORED = 51,            // no payload
    GC_NET_EVENT_STORE_ITEM = 55,             // GcStoreBillingResult (item and billing requests)
    GC_NET_EVENT_STORE_CATALOG = 56,          // GcStoreCatalogResult
    GC_NET_EVENT_STORE_PURCHASE = 59,         // GcStorePurchaseResult
    GC_NET_EVENT_STORE_SUBTOTAL = 60,         // GcStoreSubtotalResult
    GC_NET_EVENT_STORE_CARDS = 62,            // GcResult
    GC_NET_EVENT_STORE_PHONE_STATUS = 190,    // GcStorePhoneStatusResult
    GC_NET_EVENT_STORE_PHONE_PURCHASE = 201,  // GcResult
    GC_NET_EVENT_CARD_ANSWER = 191,           // GcResult
    GC_NET_EVENT_RESTRICTION = 193,           // GcRestrictionResult
    GC_NET_EVENT_CHARACTER_RENAME_PAID = 203, // GcCharacterRenameResult
    GC_NET_EVENT_SECONDARY_AUTH = 205,        // u32 value
};

// Transaction kinds, as GcCancelTransactions names them.
enum : uint32_t {
    GC_KIND_LOGIN = 1, // cancelling it also drops the connection attempt
    GC_KIND_ACCOUNT = 2,
    GC_KIND_CHARACTER = 3,
    GC_KIND_FRIEND = 4,
    GC_KIND_STORE = 5,
    GC_KIND_MAP_SERVER = 15,
    GC_KIND_GAME_CONNECT = 16,
};

// Result codes this side makes; others come from the server as they stand.
enum : uint32_t {
    GC_RESULT_OK = 0,
    GC_RESULT_CANCELLED = 1,
    GC_RESULT_NO_SERVER = 7,           // the server could not be reached
    GC_RESULT_DISCONNECTED = 8,        // the connection closed or went silent mid-request
    GC_RESULT_NOT_LOGGED_IN = 9,       // the request needs a login
    GC_RESULT_BAD_LOGIN = 11,          // wrong account name or password
    GC_RESULT_PROTOCOL = 12,           // the server's answer made no sense
    GC_RESULT_LOGIN_UNAVAILABLE = 248, // the login could not run (arguments, key, busy)
};

// The notice procedure: payload records start after the three header words.
// A payload is at most GC_NOTICE_MAX_BYTES (below, with the store's records).
using GcNoticeProc = void (*)(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data,
                              uint32_t bytes, void* param);

// ---------------------------------------------------------------------------
// Records

// One entry of the account's character list.
struct CharacterInfo {
    uint32_t hidden;       // non-zero: not listed (GC_CHARACTER_HIDDEN_DELETED once deleted)
    uint32_t summaryBytes; // used bytes of summary
    uint8_t guid[GC_GUID_BYTES];
    char16_t characterName[GC_NAME_CHARS]; // zero-terminated
    uint8_t summary[GC_CHARACTER_SUMMARY_BYTES];
    uint32_t status; // 0 playable, 107 the server requires a new name, else an error code
};
static_assert(sizeof(CharacterInfo) == 132, "the character list entry layout");

// Net event 14.
struct GcLoginResult {
    uint32_t code;
    char16_t accountName[GC_ACCOUNT_NAME_CHARS];
    uint32_t agreementVersion; // of the user agreement the account has accepted
    uint32_t cardFlag;         // non-zero: the server asks for a grid card answer
    uint32_t cardCells[3];
};

// A result with nothing but its code.
struct GcResult {
    uint32_t code;
};

struct GcChangeEmailResult {
    uint32_t code;
    char16_t oldAddress[GC_ACCOUNT_NAME_CHARS];
    char16_t newAddress[GC_ACCOUNT_NAME_CHARS];
};

struct GcPasswordResetResult {
    uint32_t code;
    char16_t address[GC_ACCOUNT_NAME_CHARS];
};

constexpr uint32_t GC_ACCOUNT_CONTENT_MAX = 32;
struct GcAccountContentResult {
    uint32_t code;
    uint32_t minutes;
    uint32_t count;
    struct {
        uint32_t hours;
        uint32_t count;
    } entries[GC_ACCOUNT_CONTENT_MAX];
};

// Net event 29: the answer to a map-server request.
struct GcMapServerResult {
    uint32_t result;
    uint32_t gameId;
    uint32_t mapId;
    uint32_t detail;
    uint32_t gameType;
    uint32_t district;
    int32_t region;
    uint32_t language;
    uint8_t characterId[GC_GUID_BYTES];
    uint32_t reserved[2];
    uint8_t serverAddr[24]; // a NetAddr
    uint32_t gameToken;
};
static_assert(offsetof(GcMapServerResult, serverAddr) == 14 * 4, "the address is the eighteenth notice word");

// Net event 30: a game-server connection attempt ended.
struct GcGameConnectResult {
    uint32_t result;
    uint32_t gameId;
    uint32_t mapId;
    uint32_t detail[6];
};

// Net event 31: the game-server connection closed.
struct GcGameClosed {
    uint32_t reason;
};

struct GcCharacterDeleteResult {
    uint32_t code;
    char16_t characterName[GC_NAME_CHARS];
};

// Net events 37 and 203.
struct GcCharacterRenameResult {
    uint32_t code;
    char16_t newName[GC_NAME_CHARS];
    char16_t oldName[GC_NAME_CHARS];
};

struct GcRestrictionResult {
    uint32_t code;
    uint32_t offer;
};

// An entry of the authentication server's friend list.
struct GcFriendInfo {
    uint8_t guid[GC_GUID_BYTES];
    char16_t friendName[GC_NAME_CHARS];
    char16_t characterName[GC_NAME_CHARS];
    uint32_t category;
    uint32_t status;
};

struct GcFriendNotice {
    uint32_t result;
    uint32_t category;
    uint8_t guid[GC_GUID_BYTES];
    char16_t characterName[GC_NAME_CHARS];
    char16_t friendName[GC_NAME_CHARS];
};

struct GcFriendRenameNotice {
    uint32_t result;
    uint8_t guid[GC_GUID_BYTES];
    char16_t newName[GC_NAME_CHARS];
};

struct GcFriendMapNotice {
    char16_t friendName[GC_NAME_CHARS];
    uint32_t mapId;
    uint32_t values[3];
};

struct GcFriendStatusNotice {
    uint8_t guid[GC_GUID_BYTES];
    char16_t friendName[GC_NAME_CHARS];
    char16_t characterName[GC_NAME_CHARS];
    uint32_t status;
};

struct GcWhisperNotice {
    uint32_t value;
    char16_t senderName[GC_NAME_CHARS];
    char16_t text[GC_CHAT_TEXT_CHARS];
};

struct GcServerTextNotice {
    uint32_t code;
    uint32_t number;
    char16_t text1[512];
    char16_t text2[512];
};

struct GcGuidNotice {
    uint8_t guid[GC_GUID_BYTES];
};

struct GcCountNotice {
    uint32_t count;
};

struct GcPortalAccountList {
    const char16_t* const* names;
    uint32_t count;
};

// ---------------------------------------------------------------------------
// Driving

// The one notice procedure; null drops notices.
void GcSetNoticeProc(GcNoticeProc proc, void* param);
// Once per step on the owner's thread.
void GcUpdate();
// Cancels the pending transactions of a kind: each ends with code 1.
void GcCancelTransactions(uint32_t kind);

// ---------------------------------------------------------------------------
// Authentication server

// The settings: the server's address (null brings back the default) and the
// public key the credentials are encrypted to, as big-endian modulus and
// exponent bytes (null brings back the built-in key).
void GcSetAuthServerAddr(const NetAddr* addr);
// The server by its text: a dotted address or a host name, with an optional
// ":port" (6112 by default); null or empty brings back the default. A host
// name is looked up, in the background, at every connect (the connect time
// limit covers the lookup; a name not found fails the connect like a server
// that cannot be reached). False, and the setting unchanged, for a name of
// more than 127 characters.
bool GcSetAuthServerHost(const char16_t host[]);
// The address set, or the last one a host name gave.
void GcGetAuthServerAddr(NetAddr* addr);
// The server as a user would name it: the host name set (as given, with its
// port when one was), else the address and port.
void GcGetAuthServerName(char16_t dst[], unsigned dstChars);
void GcSetAuthServerKey(const uint8_t modulus[], uint32_t modulusBytes, const uint8_t exponent[],
                        uint32_t exponentBytes);

// Logs in: connects when needed and sends the account name and password
// encrypted to the server's key. Null arguments take the account name of the
// last login and no character. Ends with net event 14 and, on success, 20.
void GcPortalLogin(const char16_t accountName[], const char16_t password[], const char16_t characterName[]);
// The portal calls: no portal account exists, so the list is empty, a
// selection logs nothing and a secondary code ends the login in 248.
void GcPortalGetGameAccountList(GcPortalAccountList* list);
void GcPortalSelectGameAccount(const char16_t name[]);
void GcPortalLoginSecondaryAuth(const char16_t code[], bool remember);

// Cancels everything pending, closes the connections and forgets the login
// (the program calls it at quit too). The game server's connection goes as
// well: an attempt under way ends with net event 30 code 1, an open
// connection with net event 31 GC_GAME_CLOSED_LOGOUT, and GcGameConnFlush
// does not connect again until the next GcGameConnect.
void GcLogout();
// Whether a character is selected and the login stands.
bool GcIsLoggedIn();
// 0 when the connection is usable, -1 while one is being made (a new one is
// started when needed), else an error code.
int GcCheckAuthConnection();
// The territory value of the server's greeting: -1 until it came.
int GcGetServerStatus(int32_t* value);

void GcGetAccountName(char16_t out[], uint32_t chars);
uint32_t GcGetAccountId();
// flag 0: as the login reply had them; 1: effective, after local changes.
uint64_t GcGetAccountAccess(uint32_t flag);
uint64_t GcGetAccountFeatures(uint32_t flag);
uint32_t GcGetAccountFeatureCount(uint32_t featureId);
int32_t GcGetRegion();
void GcSetRegion(int32_t region);
int32_t GcGetHomeRegion();

// 1 and the entry, or 0 and zeros past the end.
int GcGetCharacterInfo(uint32_t index, CharacterInfo* info);
// By name, or the account's current character for null; zeros when absent.
void GcFindCharacterInfo(const char16_t name[], CharacterInfo* info);

// The machine's own 16-byte id, made once and kept in the user folder.
void GcGetMachineGuid(uint8_t guid[GC_GUID_BYTES]);
void GcSetServerStats(uint32_t value1, uint32_t value2);
void GcGetServerStats(uint32_t* value1, uint32_t* value2);

// Map-server requests: net event 29. The character id goes into the next
// game connect record.
void GcRequestMapServer(uint32_t gameType, uint32_t mapId, uint32_t district, int32_t region,
                        const char16_t characterName[], const uint8_t characterId[GC_GUID_BYTES],
                        const uint8_t travelData[GC_TRAVEL_DATA_BYTES], uint32_t language);
void GcRequestDefaultMapServer();

// Account, character, friend and chat requests.
void GcAccountCreate(const char16_t email[], const char16_t password[]);
void GcAccountChangeEmail(const char16_t newEmail[], const char16_t password[]);
void GcAccountChangePassword(const char16_t oldPassword[], const char16_t newPassword[]);
void GcAccountRequestPasswordReset(const char16_t email[]);
void GcAccountRequestValidation();
void GcAccountRequestContent();
void GcAccountRequestRestriction();
void GcAuthSubmitChoice(uint8_t value);
void GcAuthSubmitCode(const char16_t code[]);
void GcCharacterSelect(const char16_t name[]);
void GcCharacterDelete(const char16_t name[]);
void GcCharacterRename(const char16_t oldName[], const char16_t newName[]);
void GcCharacterRenamePaid(const char16_t oldName[], const char16_t newName[]);
uint32_t GcGetPaidRenameCount();
void GcAddPaidRename();
void GcFriendAdd(const char16_t characterName[], const char16_t friendName[], uint32_t category);
void GcFriendUpdate(const uint8_t guid[GC_GUID_BYTES], const char16_t friendName[], uint32_t operation);
void GcFriendRename(const uint8_t guid[GC_GUID_BYTES], const char16_t newName[]);
void GcSetFriendStatus(uint32_t status);
bool GcFindFriendInfo(const uint8_t guid[GC_GUID_BYTES], GcFriendInfo* info);
void GcSendChannelText(const char16_t text[]);
bool GcIsFilterFileUpdating();

// ---------------------------------------------------------------------------
// Game server (gcgame.cpp)

void GcGameConnect(uint32_t gameId, uint32_t mapId, const NetAddr* serverAddr, uint32_t gameToken,
                   uint32_t guildInvitationId, uint32_t requestFlag);
MsgConn* GcGetGameConn();
void GcGameConnFlush();
void GcSetQueueFlushInterval(uint32_t ms);
void GcGetPingStats(uint32_t* latestMs, uint32_t* averageMs);

// ---------------------------------------------------------------------------
// Store (gcstore.cpp). Every request ends with the notice its line names.

constexpr uint32_t GC_STORE_ORDER_MAX = 128;  // products of one order
constexpr uint32_t GC_STORE_ITEMS_MAX = 128;  // product ids of a catalogue
constexpr uint32_t GC_STORE_FIELD_CHARS = 64; // every text of an order or billing record, terminator included
constexpr uint32_t GC_STORE_PHONE_NUMBER_CHARS = 18;
constexpr uint32_t GC_STORE_BILLING_PASSWORD_CHARS = 17; // sixteen characters and the terminator
constexpr uint32_t GC_STORE_BILLING_TEXTS = 16;

struct GcStoreBillingResult {
    uint32_t code;
    uint32_t word;
};

struct GcStoreCatalogResult {
    uint32_t code;
    uint32_t currency;
    uint32_t discountMode;
    uint32_t itemCount; // at most 78
    uint32_t productIds[GC_STORE_ITEMS_MAX];
    uint32_t prices[3][4 * GC_STORE_ITEMS_MAX];
};

struct GcStoreSubtotalResult {
    uint32_t code;
    uint32_t currency;
    uint32_t subtotal;
    uint32_t tax;
    uint32_t total;
};

struct GcStorePurchaseResult {
    uint32_t code;
    uint32_t word;
    uint32_t currency;
    uint32_t orderNumber;
};

struct GcStorePhoneStatusResult {
    uint32_t code;
    uint32_t currency;
    uint32_t price;
    uint32_t countryCode;
    char16_t text1[GC_STORE_FIELD_CHARS];
    char16_t text2[GC_STORE_FIELD_CHARS];
};

// A card order. The card number and security code are secrets: encrypted to
// the server's key, wiped once sent, never logged.
struct GcStoreOrder {
    uint32_t count; // 1 to GC_STORE_ORDER_MAX
    const uint32_t* productIds;
    const uint32_t* quantities;
    uint32_t optionType;
    uint32_t issueNumber;
    uint32_t startMonth;
    uint32_t startYear;
    const char16_t* name;
    const char16_t* address;
    const char16_t* city;
    const char16_t* stateCode;
    const char16_t* countryCode;
    const char16_t* cardNumber;
    const char16_t* postalCode;
    const char16_t* expiry; // "M/YY" or "MM/YY"; a one-digit month gets its leading zero
    const char16_t* otherState;
    const char16_t* region;
    const char16_t* bankA;
    const char16_t* bankB;
    const char16_t* bankC;
    const char16_t* securityCode;
};

// The largest payload record of any notice: the catalogue. Whoever passes
// notices on (a posted event, a queue) sizes its record by this.
constexpr uint32_t GC_NOTICE_MAX_BYTES = sizeof(GcStoreCatalogResult);
static_assert(sizeof(GcServerTextNotice) <= GC_NOTICE_MAX_BYTES &&
                  sizeof(GcWhisperNotice) <= GC_NOTICE_MAX_BYTES &&
                  sizeof(GcAccountContentResult) <= GC_NOTICE_MAX_BYTES &&
                  sizeof(GcStorePhoneStatusResult) <= GC_NOTICE_MAX_BYTES,
              "the catalogue is the largest notice");

void GcStoreRequestItem(uint32_t value);
void GcStoreRequestCatalog();
void GcStoreRequestCatalogRefresh();
void GcStoreRequestProducts(uint32_t count, const uint32_t productIds[], const uint32_t quantities[]);
void GcStorePurchase(const GcStoreOrder& order);
void GcStorePhonePurchase(uint32_t productId, uint32_t quantity, uint32_t offerFlag, const char16_t phone[]);
void GcStoreRequestPhoneStatus(uint32_t productId, uint32_t offerFlag);
void GcStoreRequestBilling(const char16_t accountName[], const char16_t password[]);
void GcStoreSetBilling(uint32_t year, uint32_t month, uint32_t day, uint32_t word1, uint32_t word2,
                       const char16_t* const texts[GC_STORE_BILLING_TEXTS]);
void GcStoreRequestCards();
