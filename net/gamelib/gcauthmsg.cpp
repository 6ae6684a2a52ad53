// The authentication protocol's descriptors (the records are in gcauthmsg.h).
#include "net/gamelib/gcauthmsg.h"

namespace {

// Describes, field by field, how the login, logout and map server messages and the server's
// answers are laid out, and gathers the descriptors into one table per direction. Each descriptor
// starts with the message id and then follows its record in gcauthmsg.h member by member, so a
// change to one needs the same change to the other.
constexpr MsgField U32 = MSG_FIELD_U32;

// The count field fills credentialBytes and the array after it fills credentials, so the two must
// stay adjacent and in this order.
const MsgField s_login[] = {GC_AUTH_CMSG_LOGIN,
                            U32,
                            MsgFieldBlock(GC_GUID_BYTES),
                            U32,
                            MsgFieldCount16(GC_AUTH_CREDENTIALS_MAX),
                            MsgFieldArray(0, GC_AUTH_CREDENTIALS_MAX),
                            MsgFieldWstr(GC_NAME_CHARS)};
const MsgField s_logout[] = {GC_AUTH_CMSG_LOGOUT};
const MsgField s_mapServer[] = {
    GC_AUTH_CMSG_MAP_SERVER,    U32, U32, U32, U32, U32, U32, MsgFieldBlock(GC_GUID_BYTES),
    MsgFieldWstr(GC_NAME_CHARS)};
// Repeats the plain map server layout and appends the travel data, so a field added to one request
// usually belongs in both.
const MsgField s_mapServerTravel[] = {GC_AUTH_CMSG_MAP_SERVER_TRAVEL,
                                      U32,
                                      U32,
                                      U32,
                                      U32,
                                      U32,
                                      U32,
                                      MsgFieldBlock(GC_GUID_BYTES),
                                      MsgFieldWstr(GC_NAME_CHARS),
                                      MsgFieldBlock(GC_TRAVEL_DATA_BYTES)};

const MsgField s_hello[] = {GC_AUTH_SMSG_HELLO, U32, MsgFieldBlock(GC_AUTH_NONCE_BYTES)};
// The four U32 after the account name are the low and high halves of access and features. The
// repeat comes last: its count fills featureCount, and the two U32 after it describe one
// GcAuthFeature, a feature id and its count.
const MsgField s_loginReply[] = {GC_AUTH_SMSG_LOGIN_REPLY,
                                 U32, // transaction
                                 U32, // code
                                 U32, // account id
                                 MsgFieldWstr(GC_ACCOUNT_NAME_CHARS),
                                 U32,
                                 U32, // access
                                 U32,
                                 U32, // features
                                 U32, // home region
                                 U32, // region
                                 U32, // agreement version
                                 U32, // card flag
                                 MsgFieldArray(2, 3),
                                 U32, // e-mail status
                                 U32, // paid renames used
                                 MsgFieldBlock(GC_AUTH_LOGIN_IDS_BYTES),
                                 MsgFieldWstr(GC_NAME_CHARS),
                                 MsgFieldRepeat(GC_FEATURES_MAX),
                                 U32,
                                 U32};
const MsgField s_character[] = {GC_AUTH_SMSG_CHARACTER,
                                U32,
                                U32,
                                U32,
                                MsgFieldBlock(GC_GUID_BYTES),
                                MsgFieldWstr(GC_NAME_CHARS),
                                MsgFieldBlock(GC_CHARACTER_SUMMARY_BYTES),
                                U32};
// The 24 must equal the size of serverAddr in GcAuthMsgMapServerReply.
const MsgField s_mapServerReply[] = {
    GC_AUTH_SMSG_MAP_SERVER_REPLY, U32, U32, U32, U32, U32, MsgFieldBlock(24), U32};
const MsgField s_requestFailed[] = {GC_AUTH_SMSG_REQUEST_FAILED, U32, U32};

} // namespace

const MsgSendEntry g_gcAuthClientMsgs[] = {MsgSend(s_login), MsgSend(s_logout), MsgSend(s_mapServer),
                                           MsgSend(s_mapServerTravel)};
// Exported because other files see the table only as an array of unknown size, where sizeof cannot
// be used.
const uint32_t g_gcAuthClientMsgCount = sizeof(g_gcAuthClientMsgs) / sizeof(g_gcAuthClientMsgs[0]);

const MsgSendEntry g_gcAuthServerMsgs[] = {MsgSend(s_hello), MsgSend(s_loginReply), MsgSend(s_character),
                                           MsgSend(s_mapServerReply), MsgSend(s_requestFailed)};
const uint32_t g_gcAuthServerMsgCount = sizeof(g_gcAuthServerMsgs) / sizeof(g_gcAuthServerMsgs[0]);
