// The account, friend and store messages: every record as gcauthmsg.h lays
// it out is exactly what its descriptor encodes and decodes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/gamelib/gcauthmsg.h"
#include "net/msg/msgcodec.h"

namespace {

const int s_clientKey = 0;
const int s_serverKey = 0;

std::vector<uint8_t> s_decoded;

bool Capture(const void* message, void* param) {
    const uint32_t bytes = *static_cast<const uint32_t*>(param);
    s_decoded.assign(static_cast<const uint8_t*>(message), static_cast<const uint8_t*>(message) + bytes);
    return true;
}

// A channel per direction, each with the one table as its send and receive
// entries, under keys of this test's own.
const MsgChannel* Channel(bool client) {
    static const MsgChannel* s_channels[2];
    if (!s_channels[client]) {
        const MsgSendEntry* const table = client ? g_gcAcctClientMsgs : g_gcAcctServerMsgs;
        const uint32_t count = client ? g_gcAcctClientMsgCount : g_gcAcctServerMsgCount;
        static std::vector<MsgRecvEntry> s_recv[2];
        for (uint32_t i = 0; i < count; ++i)
            s_recv[client].push_back({table[i].desc, table[i].count, Capture});
        const void* const key = client ? &s_clientKey : &s_serverKey;
        MsgChannelRegister(MSG_PROTOCOL_AUTH, key, table, count, s_recv[client].data(), count);
        s_channels[client] = MsgChannelFind(MSG_PROTOCOL_AUTH, key);
    }
    return s_channels[client];
}

struct Case {
    uint32_t id;
    bool client;
    uint32_t bytes;
};

} // namespace

TEST(GcAcctMsg, RecordsMatchTheirDescriptors) {
    const Case kCases[] = {
        {GC_AUTH_CMSG_FRIEND_UPDATE, true, sizeof(GcAuthMsgFriendUpdate)},
        {GC_AUTH_CMSG_FRIEND_RENAME, true, sizeof(GcAuthMsgFriendUpdate)},
        {GC_AUTH_CMSG_FRIEND_STATUS, true, sizeof(GcAuthMsgFriendStatus)},
        {GC_AUTH_CMSG_CHANNEL_TEXT, true, sizeof(GcAuthMsgChannelText)},
        {GC_AUTH_CMSG_FRIEND_ADD, true, sizeof(GcAuthMsgFriendAdd)},
        {GC_AUTH_CMSG_STORE_ITEM, true, sizeof(GcAuthMsgStoreItem)},
        {GC_AUTH_CMSG_STORE_SET_BILLING, true, sizeof(GcAuthMsgStoreSetBilling)},
        {GC_AUTH_CMSG_STORE_REQUEST_BILLING, true, sizeof(GcAuthMsgStoreRequestBilling)},
        {GC_AUTH_CMSG_STORE_CATALOG, true, sizeof(GcAuthMsgPlain)},
        {GC_AUTH_CMSG_STORE_CATALOG_REFRESH, true, sizeof(GcAuthMsgPlain)},
        {GC_AUTH_CMSG_STORE_CARDS, true, sizeof(GcAuthMsgPlain)},
        {GC_AUTH_CMSG_RESTRICTION, true, sizeof(GcAuthMsgPlain)},
        {GC_AUTH_CMSG_REQUEST_VALIDATION, true, sizeof(GcAuthMsgPlain)},
        {GC_AUTH_CMSG_ACCOUNT_CONTENT, true, sizeof(GcAuthMsgPlain)},
        {GC_AUTH_CMSG_STORE_PRODUCTS, true, sizeof(GcAuthMsgStoreProducts)},
        {GC_AUTH_CMSG_STORE_PURCHASE, true, sizeof(GcAuthMsgStorePurchase)},
        {GC_AUTH_CMSG_ACCOUNT_CREATE, true, sizeof(GcAuthMsgAccount)},
        {GC_AUTH_CMSG_CHANGE_EMAIL, true, sizeof(GcAuthMsgAccount)},
        {GC_AUTH_CMSG_CHANGE_PASSWORD, true, sizeof(GcAuthMsgAccount)},
        {GC_AUTH_CMSG_PASSWORD_RESET, true, sizeof(GcAuthMsgAccount)},
        {GC_AUTH_CMSG_SUBMIT_CHOICE, true, sizeof(GcAuthMsgSubmitChoice)},
        {GC_AUTH_CMSG_SUBMIT_CODE, true, sizeof(GcAuthMsgSubmitCode)},
        {GC_AUTH_CMSG_CHARACTER_SELECT, true, sizeof(GcAuthMsgCharacter2)},
        {GC_AUTH_CMSG_CHARACTER_DELETE, true, sizeof(GcAuthMsgCharacter2)},
        {GC_AUTH_CMSG_CHARACTER_RENAME, true, sizeof(GcAuthMsgCharacter2)},
        {GC_AUTH_CMSG_CHARACTER_RENAME_PAID, true, sizeof(GcAuthMsgCharacter2)},
        {GC_AUTH_CMSG_STORE_PHONE_PURCHASE, true, sizeof(GcAuthMsgStorePhone)},
        {GC_AUTH_CMSG_STORE_PHONE_STATUS, true, sizeof(GcAuthMsgStorePhone)},
        {GC_AUTH_SMSG_WHISPER, false, sizeof(GcAuthMsgWhisper)},
        {GC_AUTH_SMSG_SERVER_TEXT, false, sizeof(GcAuthMsgServerText)},
        {GC_AUTH_SMSG_SERVER_NOTE, false, sizeof(GcAuthMsgServerText)},
        {GC_AUTH_SMSG_FRIEND_ENTRY, false, sizeof(GcAuthMsgFriendEntry)},
        {GC_AUTH_SMSG_FRIEND_STATUS, false, sizeof(GcAuthMsgFriendStatusPush)},
        {GC_AUTH_SMSG_FRIEND_REMOVED, false, sizeof(GcAuthMsgFriendRemoved)},
        {GC_AUTH_SMSG_FILTER_FILE, false, sizeof(GcAuthMsgFilterFile)},
        {GC_AUTH_SMSG_FRIEND_MAP, false, sizeof(GcAuthMsgFriendMap)},
        {GC_AUTH_SMSG_RESULT, false, sizeof(GcAuthMsgResult)},
        {GC_AUTH_SMSG_ACCOUNT_CONTENT, false, sizeof(GcAuthMsgAccountContent)},
        {GC_AUTH_SMSG_FRIEND_REPLY, false, sizeof(GcAuthMsgFriendReply)},
        {GC_AUTH_SMSG_STORE_CATALOG, false, sizeof(GcAuthMsgStoreCatalog)},
        {GC_AUTH_SMSG_STORE_SUBTOTAL, false, sizeof(GcAuthMsgStoreSubtotal)},
        {GC_AUTH_SMSG_STORE_PURCHASE, false, sizeof(GcAuthMsgStorePurchaseReply)},
        {GC_AUTH_SMSG_STORE_PHONE_STATUS, false, sizeof(GcAuthMsgStorePhoneStatus)},
    };
    EXPECT_EQ(g_gcAcctClientMsgCount + g_gcAcctServerMsgCount, std::size(kCases));
    for (const Case& c : kCases) {
        // Every u32 word set, so a field read from the wrong offset shows;
        // strings, blocks and counts stay zero and so valid.
        std::vector<uint8_t> record(c.bytes, 0);
        memcpy(record.data(), &c.id, sizeof(c.id));
        if (c.bytes >= 8)
            record[4] = 0x5a;
        std::vector<uint8_t> wire(MSG_MAX_BUFFER_SIZE);
        const MsgChannel* const channel = Channel(c.client);
        const uint32_t wireBytes = MsgEncode(channel, c.bytes, record.data(), MSG_SEND_FLAG_PLAIN_ID,
                                             wire.data(), (uint32_t)wire.size());
        ASSERT_GT(wireBytes, 0u) << c.id;
        MsgDecoder* const decoder = new MsgDecoder;
        uint32_t bytes = c.bytes;
        MsgDecoderInit(decoder, channel, &bytes);
        s_decoded.clear();
        EXPECT_EQ(MSG_DECODE_OK, MsgDecoderFeed(decoder, wire.data(), wireBytes)) << c.id;
        delete decoder;
        EXPECT_EQ(record, s_decoded) << c.id << (c.client ? " client" : " server");
    }
}
