// Descriptors of the account, character, friend, chat and store messages
// (records in gcauthmsg.h).
#include "net/gamelib/gcauthmsg.h"

namespace {

// Building blocks shared by the descriptors below. A descriptor starts with the message id and
// then lists its fields in the order of the record, so adding, dropping or moving a field means
// changing the record in gcauthmsg.h as well.
constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField GUID = MsgFieldBlock(GC_GUID_BYTES);
constexpr MsgField NAME = MsgFieldWstr(GC_NAME_CHARS);
constexpr MsgField ADDRESS = MsgFieldWstr(GC_ACCOUNT_NAME_CHARS);
constexpr MsgField STORE_TEXT = MsgFieldWstr(GC_STORE_TEXT_CHARS);
// Stands directly before CREDENTIALS wherever it is used, and both take the same limit, so a count
// that passes the check fits the array. PRODUCTS_COUNT and PRODUCTS pair up the same way.
constexpr MsgField CREDENTIALS_COUNT = MsgFieldCount16(GC_AUTH_CREDENTIALS_MAX);
constexpr MsgField CREDENTIALS = MsgFieldArray(0, GC_AUTH_CREDENTIALS_MAX);
constexpr MsgField PRODUCTS_COUNT = MsgFieldCount16(GC_STORE_PRODUCTS_MAX);
// The first argument is 2 for product tables and 0 for credential bytes, so the two array fields
// cannot stand in for each other.
constexpr MsgField PRODUCTS = MsgFieldArray(2, GC_STORE_PRODUCTS_MAX);

// One layout for several messages: the template argument gives each id an array of its own. Fields
// a message does not need are still present, so a password change has an empty address and a
// password reset a credential count of 0.
template <uint32_t Id>
constexpr MsgField s_account[] = {Id, U32, ADDRESS, CREDENTIALS_COUNT, CREDENTIALS};
template <uint32_t Id>
constexpr MsgField s_plain[] = {Id, U32};
// Both names are part of all four character messages; select and delete leave the second one
// empty.
template <uint32_t Id>
constexpr MsgField s_character[] = {Id, U32, NAME, NAME};
// Serves the friend update and the friend rename. The last word is there for the rename too,
// although GcFriendRename takes no operation.
template <uint32_t Id>
constexpr MsgField s_friendUpdate[] = {Id, U32, GUID, NAME, U32};
// Shared by the phone purchase and the phone status request, so the status message has room for a
// phone text that GcStoreRequestPhoneStatus does not take.
template <uint32_t Id>
constexpr MsgField s_phone[] = {Id, U32, U32, U32, U32, MsgFieldWstr(GC_STORE_PHONE_CHARS)};
// Two texts under one limit. GcServerTextNotice has 512 units for each, so check that size before
// raising GC_SERVER_TEXT_CHARS.
template <uint32_t Id>
constexpr MsgField s_serverText[] = {Id, U32, U32, MsgFieldWstr(GC_SERVER_TEXT_CHARS),
                                     MsgFieldWstr(GC_SERVER_TEXT_CHARS)};

// Same shape as s_plain, but GcAuthSubmitChoice fills this word with the choice itself.
constexpr MsgField s_submitChoice[] = {GC_AUTH_CMSG_SUBMIT_CHOICE, U32};
constexpr MsgField s_submitCode[] = {GC_AUTH_CMSG_SUBMIT_CODE, U32, MsgFieldWstr(GC_CARD_CODE_CHARS)};
constexpr MsgField s_friendAdd[] = {GC_AUTH_CMSG_FRIEND_ADD, U32, NAME, NAME, U32};
constexpr MsgField s_friendStatus[] = {GC_AUTH_CMSG_FRIEND_STATUS, U32};
constexpr MsgField s_channelText[] = {GC_AUTH_CMSG_CHANNEL_TEXT, MsgFieldWstr(GC_CHAT_TEXT_CHARS)};
constexpr MsgField s_storeItem[] = {GC_AUTH_CMSG_STORE_ITEM, U32, U32};
// Two lists, each with its own count, for the product ids and quantities of
// GcStoreRequestProducts. Nothing in the descriptor forces the two counts to agree.
constexpr MsgField s_storeProducts[] = {
    GC_AUTH_CMSG_STORE_PRODUCTS, U32, PRODUCTS_COUNT, PRODUCTS, PRODUCTS_COUNT, PRODUCTS};
// After the two product lists come four words and twelve texts. GcStoreOrder has fourteen texts;
// the card number and security code are secrets and belong in the credentials at the end, not in a
// STORE_TEXT.
constexpr MsgField s_storePurchase[] = {GC_AUTH_CMSG_STORE_PURCHASE,
                                        U32,
                                        PRODUCTS_COUNT,
                                        PRODUCTS,
                                        PRODUCTS_COUNT,
                                        PRODUCTS,
                                        U32,
                                        U32,
                                        U32,
                                        U32,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        STORE_TEXT,
                                        CREDENTIALS_COUNT,
                                        CREDENTIALS};
constexpr MsgField s_storeRequestBilling[] = {GC_AUTH_CMSG_STORE_REQUEST_BILLING, U32, ADDRESS,
                                              CREDENTIALS_COUNT, CREDENTIALS};
// Six words, one more than the five numbers GcStoreSetBilling takes, then sixteen texts, which is
// GC_STORE_BILLING_TEXTS. If that constant changes, this list has to change with it.
constexpr MsgField s_storeSetBilling[] = {GC_AUTH_CMSG_STORE_SET_BILLING,
                                          U32,
                                          U32,
                                          U32,
                                          U32,
                                          U32,
                                          U32,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT,
                                          STORE_TEXT};

constexpr MsgField s_whisper[] = {GC_AUTH_SMSG_WHISPER, U32, NAME, MsgFieldWstr(GC_CHAT_TEXT_CHARS)};
// The two names have the same field type, so the descriptor cannot reveal a mix-up; their meaning
// rests on the order in the record.
constexpr MsgField s_friendEntry[] = {GC_AUTH_SMSG_FRIEND_ENTRY, U32, GUID, NAME, NAME, U32};
constexpr MsgField s_friendStatusPush[] = {GC_AUTH_SMSG_FRIEND_STATUS, GUID, NAME, NAME, U32};
constexpr MsgField s_friendRemoved[] = {GC_AUTH_SMSG_FRIEND_REMOVED, GUID};
constexpr MsgField s_filterFile[] = {GC_AUTH_SMSG_FILTER_FILE, U32};
constexpr MsgField s_friendMap[] = {GC_AUTH_SMSG_FRIEND_MAP, NAME, U32, U32, U32, U32};
// The common answer: the requests of gcaccount.cpp wait for it, except the account content
// request. The default Parse takes the code and m_value from it.
constexpr MsgField s_result[] = {GC_AUTH_SMSG_RESULT, U32, U32, U32};
// The two words after the repeat form one entry, hours and count, and up to 32 entries may follow,
// 64 words in all. This is the bound that the content request's Parse refers to.
constexpr MsgField s_accountContent[] = {GC_AUTH_SMSG_ACCOUNT_CONTENT,           U32, U32, U32,
                                         MsgFieldRepeat(GC_ACCOUNT_CONTENT_MAX), U32, U32};
constexpr MsgField s_friendReply[] = {GC_AUTH_SMSG_FRIEND_REPLY, U32, U32, U32, GUID, NAME, NAME};
// Five words, one product table and three price tables of equal size, matching the three rows of
// prices in GcStoreCatalogResult. Unlike in the product requests, no count field precedes the
// arrays.
constexpr MsgField s_storeCatalog[] = {GC_AUTH_SMSG_STORE_CATALOG,
                                       U32,
                                       U32,
                                       U32,
                                       U32,
                                       U32,
                                       MsgFieldArray(2, GC_STORE_PRODUCTS_MAX),
                                       MsgFieldArray(2, GC_STORE_PRICES),
                                       MsgFieldArray(2, GC_STORE_PRICES),
                                       MsgFieldArray(2, GC_STORE_PRICES)};
// Six words: the five of GcStoreSubtotalResult and one in front. The purchase reply below likewise
// has one more than the four of GcStorePurchaseResult.
constexpr MsgField s_storeSubtotal[] = {GC_AUTH_SMSG_STORE_SUBTOTAL, U32, U32, U32, U32, U32, U32};
constexpr MsgField s_storePurchaseReply[] = {GC_AUTH_SMSG_STORE_PURCHASE, U32, U32, U32, U32, U32};
constexpr MsgField s_storePhoneStatus[] = {
    GC_AUTH_SMSG_STORE_PHONE_STATUS, U32, U32, U32, U32, U32, STORE_TEXT, STORE_TEXT};

} // namespace

// Messages from the client to the server. A new one needs both a descriptor above and an entry
// here; for a shared layout, the entry is also what creates the array for its id.
const MsgSendEntry g_gcAcctClientMsgs[] = {
    MsgSend(s_friendUpdate<GC_AUTH_CMSG_FRIEND_UPDATE>),
    MsgSend(s_friendStatus),
    MsgSend(s_channelText),
    MsgSend(s_friendAdd),
    MsgSend(s_friendUpdate<GC_AUTH_CMSG_FRIEND_RENAME>),
    MsgSend(s_storeItem),
    MsgSend(s_storeSetBilling),
    MsgSend(s_storeRequestBilling),
    MsgSend(s_plain<GC_AUTH_CMSG_STORE_CATALOG>),
    MsgSend(s_storeProducts),
    MsgSend(s_plain<GC_AUTH_CMSG_STORE_CARDS>),
    MsgSend(s_plain<GC_AUTH_CMSG_STORE_CATALOG_REFRESH>),
    MsgSend(s_plain<GC_AUTH_CMSG_RESTRICTION>),
    MsgSend(s_storePurchase),
    MsgSend(s_account<GC_AUTH_CMSG_ACCOUNT_CREATE>),
    MsgSend(s_account<GC_AUTH_CMSG_CHANGE_EMAIL>),
    MsgSend(s_account<GC_AUTH_CMSG_CHANGE_PASSWORD>),
    MsgSend(s_account<GC_AUTH_CMSG_PASSWORD_RESET>),
    MsgSend(s_plain<GC_AUTH_CMSG_REQUEST_VALIDATION>),
    MsgSend(s_plain<GC_AUTH_CMSG_ACCOUNT_CONTENT>),
    MsgSend(s_submitChoice),
    MsgSend(s_submitCode),
    MsgSend(s_character<GC_AUTH_CMSG_CHARACTER_SELECT>),
    MsgSend(s_character<GC_AUTH_CMSG_CHARACTER_DELETE>),
    MsgSend(s_character<GC_AUTH_CMSG_CHARACTER_RENAME>),
    MsgSend(s_character<GC_AUTH_CMSG_CHARACTER_RENAME_PAID>),
    MsgSend(s_phone<GC_AUTH_CMSG_STORE_PHONE_PURCHASE>),
    MsgSend(s_phone<GC_AUTH_CMSG_STORE_PHONE_STATUS>),
};
// Computed from the array, so it follows when entries are added or removed. It has to stay in this
// file, where the array's size is known.
const uint32_t g_gcAcctClientMsgCount = sizeof(g_gcAcctClientMsgs) / sizeof(g_gcAcctClientMsgs[0]);

// Messages from the server to the client. The entries are built with MsgSend here as well,
// although the client receives these, so the table an entry stands in decides its direction.
const MsgSendEntry g_gcAcctServerMsgs[] = {
    MsgSend(s_whisper),
    MsgSend(s_serverText<GC_AUTH_SMSG_SERVER_TEXT>),
    MsgSend(s_serverText<GC_AUTH_SMSG_SERVER_NOTE>),
    MsgSend(s_friendEntry),
    MsgSend(s_friendStatusPush),
    MsgSend(s_friendRemoved),
    MsgSend(s_filterFile),
    MsgSend(s_friendMap),
    MsgSend(s_result),
    MsgSend(s_accountContent),
    MsgSend(s_friendReply),
    MsgSend(s_storeCatalog),
    MsgSend(s_storeSubtotal),
    MsgSend(s_storePurchaseReply),
    MsgSend(s_storePhoneStatus),
};
const uint32_t g_gcAcctServerMsgCount = sizeof(g_gcAcctServerMsgs) / sizeof(g_gcAcctServerMsgs[0]);
