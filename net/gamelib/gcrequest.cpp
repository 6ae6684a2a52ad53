#include "net/gamelib/gcacctint.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

CGcRequest::CGcRequest(uint32_t kind, uint32_t netEvent, uint32_t replyId, uint32_t bytes, const void* record)
    : CGcTransaction(kind, netEvent), m_replyId(replyId) {
    ASSERT(bytes >= sizeof(GcAuthHeader));
    ASSERT(record);
    m_record.SetCount(bytes);
    memcpy(m_record.Data(), record, bytes);
}

CGcRequest::~CGcRequest() {
    MemWipe(m_record.Data(), m_record.Count());
    MemWipe(m_secrets, sizeof(m_secrets));
}

bool CGcRequest::AddSecret(const char16_t text[], uint32_t maxChars) {
    ASSERT(m_secretCount < sizeof(m_secrets) / sizeof(m_secrets[0]));
    ASSERT(maxChars <= GC_PASSWORD_CHARS);
    return IGcCopyText(m_secrets[m_secretCount++], maxChars, text, true);
}

void CGcRequest::SetCredentialField(uint32_t countOffset, uint32_t bytesOffset) {
    ASSERT(countOffset + sizeof(uint32_t) <= m_record.Count());
    ASSERT(bytesOffset + GC_AUTH_CREDENTIALS_MAX <= m_record.Count());
    m_countOffset = countOffset;
    m_bytesOffset = bytesOffset;
}

// The secrets go out as one block encrypted to the server's key over the
// greeting's nonce, so a captured request cannot be replayed in another
// session. Plain copies are wiped whatever happens.
uint32_t CGcRequest::EncryptSecrets() {
    if (!m_secretCount)
        return GC_RESULT_OK;
    uint8_t plain[GC_AUTH_CREDENTIALS_MAX];
    uint32_t used = GC_AUTH_NONCE_BYTES;
    bool ok = IGcAuthGetNonce(plain);
    for (uint32_t i = 0; ok && i < m_secretCount; ++i)
        ok = IGcAuthPackSecret(plain, sizeof(plain), &used, m_secrets[i]);
    uint32_t cipherBytes = 0;
    ok = ok && IGcAuthEncrypt(plain, used, m_record.Data() + m_bytesOffset, &cipherBytes);
    MemWipe(plain, sizeof(plain));
    MemWipe(m_secrets, sizeof(m_secrets));
    m_secretCount = 0;
    if (!ok) {
        LogPrint(2, u"Auth: the request's secrets cannot be encrypted to the server's key");
        return GC_RESULT_LOGIN_UNAVAILABLE;
    }
    memcpy(m_record.Data() + m_countOffset, &cipherBytes, sizeof(cipherBytes));
    return GC_RESULT_OK;
}

uint32_t CGcRequest::Send() {
    const uint32_t code = EncryptSecrets();
    if (code != GC_RESULT_OK)
        return code;
    const uint32_t transId = TransId();
    memcpy(m_record.Data() + offsetof(GcAuthHeader, transId), &transId, sizeof(transId));
    const bool sent = IGcAuthSend(m_record.Count(), m_record.Data());
    // The record may hold encrypted secrets; it is not needed again.
    MemWipe(m_record.Data(), m_record.Count());
    return sent ? GC_RESULT_OK : GC_RESULT_DISCONNECTED;
}

bool CGcRequest::OnReply(uint32_t msgId, const void* record, uint32_t* code) {
    if (msgId == GC_AUTH_SMSG_REQUEST_FAILED) {
        const uint32_t failed = static_cast<const GcAuthMsgRequestFailed*>(record)->code;
        *code = failed ? failed : GC_RESULT_PROTOCOL;
        return true;
    }
    if (msgId != m_replyId) {
        LogPrint(2, u"Auth: reply %u to a request that awaits %u", msgId, m_replyId);
        *code = GC_RESULT_PROTOCOL;
        return true;
    }
    return Parse(record, code);
}

bool CGcRequest::Parse(const void* reply, uint32_t* code) {
    const GcAuthMsgResult* const result = static_cast<const GcAuthMsgResult*>(reply);
    *code = result->code;
    m_value = result->value;
    return true;
}

uint32_t CGcRequest::Payload(uint8_t out[], uint32_t capacity) const {
    (void)out;
    (void)capacity;
    return 0;
}

void CGcRequest::Complete(uint32_t code) {
    if (code == GC_RESULT_OK)
        OnSuccess();
    // The code is the payload's first word.
    static uint8_t s_payload[GC_NOTICE_MAX_BYTES];
    memcpy(s_payload, &code, sizeof(code));
    const uint32_t capacity = GC_NOTICE_MAX_BYTES - sizeof(code);
    const uint32_t bytes = Payload(s_payload + sizeof(code), capacity);
    ASSERT(bytes <= capacity);
    IGcPostNotice(NetEvent(), Kind(), code, s_payload, (uint32_t)sizeof(code) + bytes);
}

void IGcRequestStart(CGcRequest* request, uint32_t code) {
    ASSERT(request);
    if (code == GC_RESULT_OK) {
        IGcAuthStart(request);
        return;
    }
    request->Complete(code);
    delete request;
}

bool IGcCopyText(char16_t dst[], uint32_t chars, const char16_t text[], bool required) {
    ASSERT(dst && chars);
    memset(dst, 0, chars * sizeof(char16_t));
    if (!text)
        return !required;
    const uint32_t length = StrLen(text);
    if ((required && !length) || length >= chars)
        return false;
    memcpy(dst, text, length * sizeof(char16_t));
    return true;
}
