// The store's requests: catalogue, prices, card and phone purchases, the
// billing account.
#include "net/gamelib/gcacctint.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// A request answered by RESULT: the notice is {code} or {code, value}.
class CGcStoreResultRequest final : public CGcRequest {
public:
    CGcStoreResultRequest(uint32_t netEvent, bool withValue, uint32_t bytes, const void* record)
        : CGcRequest(GC_KIND_STORE, netEvent, GC_AUTH_SMSG_RESULT, bytes, record), m_withValue(withValue) {}

private:
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        if (!m_withValue)
            return 0;
        ASSERT(capacity >= sizeof(m_value));
        memcpy(out, &m_value, sizeof(m_value));
        return sizeof(m_value);
    }

    bool m_withValue;
};

// A request whose reply record, after {id, transId}, is the notice itself
// ({code, ...}). Check, when set, refuses a reply whose fields make no sense.
class CGcStoreDataRequest final : public CGcRequest {
public:
    using Check = bool (*)(const void* notice);
    CGcStoreDataRequest(uint32_t netEvent, uint32_t replyId, uint32_t noticeBytes, Check check,
                        uint32_t bytes, const void* record)
        : CGcRequest(GC_KIND_STORE, netEvent, replyId, bytes, record), m_noticeBytes(noticeBytes),
          m_check(check) {
        ASSERT(noticeBytes >= sizeof(uint32_t) && noticeBytes <= sizeof(m_notice));
    }

private:
    bool Parse(const void* reply, uint32_t* code) override {
        memcpy(m_notice, static_cast<const uint8_t*>(reply) + sizeof(GcAuthHeader), m_noticeBytes);
        memcpy(code, m_notice, sizeof(*code));
        if (m_check && !m_check(m_notice)) {
            LogPrint(2, u"Auth: store reply for event %u refused", NetEvent());
            *code = GC_RESULT_PROTOCOL;
        }
        return true;
    }
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        const uint32_t bytes = m_noticeBytes - sizeof(uint32_t);
        ASSERT(bytes <= capacity);
        memcpy(out, m_notice + sizeof(uint32_t), bytes);
        return bytes;
    }

    uint32_t m_noticeBytes;
    Check m_check;
    uint8_t m_notice[sizeof(GcStoreCatalogResult)] = {};
};

// The catalogue's item count bounds what the store window reads of it.
bool CheckCatalog(const void* notice) {
    uint32_t itemCount = 0;
    memcpy(&itemCount, static_cast<const uint8_t*>(notice) + offsetof(GcStoreCatalogResult, itemCount),
           sizeof(itemCount));
    return itemCount <= GC_STORE_CATALOG_ITEMS_MAX;
}

static_assert(sizeof(GcStoreCatalogResult) == sizeof(GcAuthMsgStoreCatalog) - sizeof(GcAuthHeader));
static_assert(sizeof(GcStoreSubtotalResult) == sizeof(GcAuthMsgStoreSubtotal) - sizeof(GcAuthHeader));
static_assert(sizeof(GcStorePurchaseResult) == sizeof(GcAuthMsgStorePurchaseReply) - sizeof(GcAuthHeader));
static_assert(sizeof(GcStorePhoneStatusResult) == sizeof(GcAuthMsgStorePhoneStatus) - sizeof(GcAuthHeader));

void StartCatalog(uint32_t msgId) {
    const GcAuthMsgPlain record = {msgId, 0};
    IGcRequestStart(new CGcStoreDataRequest(GC_NET_EVENT_STORE_CATALOG, GC_AUTH_SMSG_STORE_CATALOG,
                                            sizeof(GcStoreCatalogResult), CheckCatalog, sizeof(record),
                                            &record),
                    GC_RESULT_OK);
}

// Copies the order's products; false when the count is 0 or too large.
template <typename Record>
bool CopyProducts(Record* record, uint32_t count, const uint32_t productIds[], const uint32_t quantities[]) {
    if (!count || count > GC_STORE_PRODUCTS_MAX || !productIds || !quantities)
        return false;
    record->productCount = count;
    record->quantityCount = count;
    memcpy(record->productIds, productIds, count * sizeof(uint32_t));
    memcpy(record->quantities, quantities, count * sizeof(uint32_t));
    return true;
}

// "5/27" becomes "05/27": the payment service reads two month digits.
bool CopyExpiry(char16_t dst[], const char16_t expiry[]) {
    if (!expiry)
        return IGcCopyText(dst, GC_STORE_TEXT_CHARS, expiry, false);
    const bool oneDigitMonth =
        expiry[0] >= u'0' && expiry[0] <= u'9' && !(expiry[1] >= u'0' && expiry[1] <= u'9');
    if (!oneDigitMonth)
        return IGcCopyText(dst, GC_STORE_TEXT_CHARS, expiry, false);
    if (!IGcCopyText(dst + 1, GC_STORE_TEXT_CHARS - 1, expiry, false))
        return false;
    dst[0] = u'0';
    return true;
}

enum : uint32_t {
    PURCHASE_NAME,
    PURCHASE_ADDRESS,
    PURCHASE_CITY,
    PURCHASE_STATE,
    PURCHASE_COUNTRY,
    PURCHASE_POSTAL_CODE,
    PURCHASE_EXPIRY,
    PURCHASE_OTHER_STATE,
    PURCHASE_REGION,
    PURCHASE_BANK_A,
    PURCHASE_BANK_B,
    PURCHASE_BANK_C,
    PURCHASE_TEXTS
};
static_assert(PURCHASE_TEXTS ==
              sizeof(GcAuthMsgStorePurchase::texts) / sizeof(GcAuthMsgStorePurchase::texts[0]));

// A card number and security code fit a password's room.
constexpr uint32_t CARD_SECRET_CHARS = 32;

} // namespace

void GcStoreRequestItem(uint32_t value) {
    const GcAuthMsgStoreItem record = {GC_AUTH_CMSG_STORE_ITEM, 0, value};
    IGcRequestStart(new CGcStoreResultRequest(GC_NET_EVENT_STORE_ITEM, false, sizeof(record), &record),
                    GC_RESULT_OK);
}

void GcStoreRequestCatalog() {
    StartCatalog(GC_AUTH_CMSG_STORE_CATALOG);
}

void GcStoreRequestCatalogRefresh() {
    StartCatalog(GC_AUTH_CMSG_STORE_CATALOG_REFRESH);
}

void GcStoreRequestProducts(uint32_t count, const uint32_t productIds[], const uint32_t quantities[]) {
    static GcAuthMsgStoreProducts s_record; // 1 KB: kept off the stack
    s_record = {};
    s_record.id = GC_AUTH_CMSG_STORE_PRODUCTS;
    const bool ok = CopyProducts(&s_record, count, productIds, quantities);
    if (!ok)
        LogPrint(2, u"Auth: price request of %u products refused", count);
    IGcRequestStart(new CGcStoreDataRequest(GC_NET_EVENT_STORE_SUBTOTAL, GC_AUTH_SMSG_STORE_SUBTOTAL,
                                            sizeof(GcStoreSubtotalResult), nullptr, sizeof(s_record),
                                            &s_record),
                    ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

void GcStorePurchase(const GcStoreOrder& order) {
    static GcAuthMsgStorePurchase s_record;
    s_record = {};
    s_record.id = GC_AUTH_CMSG_STORE_PURCHASE;
    bool ok = CopyProducts(&s_record, order.count, order.productIds, order.quantities);
    s_record.optionType = order.optionType;
    s_record.issueNumber = order.issueNumber;
    s_record.startMonth = order.startMonth;
    s_record.startYear = order.startYear;
    const char16_t* const texts[PURCHASE_TEXTS] = {
        order.name,   order.address,    order.city,   order.stateCode, order.countryCode, order.postalCode,
        order.expiry, order.otherState, order.region, order.bankA,     order.bankB,       order.bankC};
    for (uint32_t i = 0; ok && i < PURCHASE_TEXTS; ++i) {
        ok = i == PURCHASE_EXPIRY ? CopyExpiry(s_record.texts[i], texts[i])
                                  : IGcCopyText(s_record.texts[i], GC_STORE_TEXT_CHARS, texts[i], false);
    }
    CGcRequest* const request =
        new CGcStoreDataRequest(GC_NET_EVENT_STORE_PURCHASE, GC_AUTH_SMSG_STORE_PURCHASE,
                                sizeof(GcStorePurchaseResult), nullptr, sizeof(s_record), &s_record);
    MemWipe(&s_record, sizeof(s_record));
    request->SetCredentialField(offsetof(GcAuthMsgStorePurchase, credentialBytes),
                                offsetof(GcAuthMsgStorePurchase, credentials));
    ok = ok && request->AddSecret(order.cardNumber, CARD_SECRET_CHARS);
    ok = ok && request->AddSecret(order.securityCode, CARD_SECRET_CHARS);
    if (!ok)
        LogPrint(2, u"Auth: purchase refused: an order field is missing or too long");
    IGcRequestStart(request, ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

void GcStorePhonePurchase(uint32_t productId, uint32_t quantity, uint32_t offerFlag, const char16_t phone[]) {
    GcAuthMsgStorePhone record = {};
    record.id = GC_AUTH_CMSG_STORE_PHONE_PURCHASE;
    record.productId = productId;
    record.quantity = quantity;
    record.offerFlag = offerFlag;
    const bool ok = IGcCopyText(record.phone, GC_STORE_PHONE_CHARS, phone, true);
    if (!ok)
        LogPrint(2, u"Auth: phone purchase refused: the number is missing or too long");
    IGcRequestStart(
        new CGcStoreResultRequest(GC_NET_EVENT_STORE_PHONE_PURCHASE, false, sizeof(record), &record),
        ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

void GcStoreRequestPhoneStatus(uint32_t productId, uint32_t offerFlag) {
    GcAuthMsgStorePhone record = {};
    record.id = GC_AUTH_CMSG_STORE_PHONE_STATUS;
    record.productId = productId;
    record.offerFlag = offerFlag;
    IGcRequestStart(new CGcStoreDataRequest(GC_NET_EVENT_STORE_PHONE_STATUS, GC_AUTH_SMSG_STORE_PHONE_STATUS,
                                            sizeof(GcStorePhoneStatusResult), nullptr, sizeof(record),
                                            &record),
                    GC_RESULT_OK);
}

void GcStoreRequestBilling(const char16_t accountName[], const char16_t password[]) {
    GcAuthMsgStoreRequestBilling record = {};
    record.id = GC_AUTH_CMSG_STORE_REQUEST_BILLING;
    bool ok = IGcCopyText(record.accountName, GC_ACCOUNT_NAME_CHARS, accountName, true);
    CGcRequest* const request =
        new CGcStoreResultRequest(GC_NET_EVENT_STORE_ITEM, true, sizeof(record), &record);
    request->SetCredentialField(offsetof(GcAuthMsgStoreRequestBilling, credentialBytes),
                                offsetof(GcAuthMsgStoreRequestBilling, credentials));
    ok = request->AddSecret(password, GC_STORE_BILLING_PASSWORD_CHARS) && ok;
    if (!ok)
        LogPrint(2, u"Auth: billing request refused: the name or password is missing or too long");
    IGcRequestStart(request, ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

void GcStoreSetBilling(uint32_t year, uint32_t month, uint32_t day, uint32_t word1, uint32_t word2,
                       const char16_t* const texts[GC_STORE_BILLING_TEXTS]) {
    ASSERT(texts);
    static GcAuthMsgStoreSetBilling s_record;
    s_record = {};
    s_record.id = GC_AUTH_CMSG_STORE_SET_BILLING;
    s_record.year = year;
    s_record.month = month;
    s_record.day = day;
    s_record.words[0] = word1;
    s_record.words[1] = word2;
    bool ok = true;
    for (uint32_t i = 0; ok && i < GC_STORE_BILLING_TEXTS; ++i)
        ok = IGcCopyText(s_record.texts[i], GC_STORE_TEXT_CHARS, texts[i], false);
    if (!ok)
        LogPrint(2, u"Auth: billing record refused: a text is too long");
    IGcRequestStart(new CGcStoreResultRequest(GC_NET_EVENT_STORE_ITEM, true, sizeof(s_record), &s_record),
                    ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
    MemWipe(&s_record, sizeof(s_record));
}

void GcStoreRequestCards() {
    const GcAuthMsgPlain record = {GC_AUTH_CMSG_STORE_CARDS, 0};
    IGcRequestStart(new CGcStoreResultRequest(GC_NET_EVENT_STORE_CARDS, false, sizeof(record), &record),
                    GC_RESULT_OK);
}
