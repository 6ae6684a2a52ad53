// Inside the authentication client: the requests after the login (account,
// characters, friends, chat, store) on the transaction framework.
#pragma once

#include "net/gamelib/gcauthint.h"
#include "net/gamelib/gcserviceint.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// A request whose record is fixed when it starts and whose answer is one
// reply message. The record is wiped when the request ends, and so are the
// secrets it holds until the greeting's nonce lets them be encrypted.
class CGcRequest : public CGcTransaction {
public:
    CGcRequest(uint32_t kind, uint32_t netEvent, uint32_t replyId, uint32_t bytes, const void* record);
    ~CGcRequest() override;

    uint32_t Send() override;
    bool OnReply(uint32_t msgId, const void* record, uint32_t* code) override;
    void Complete(uint32_t code) override;
    bool NeedsLogin() const override { return m_needsLogin; }

    void SetNeedsLogin(bool needsLogin) { m_needsLogin = needsLogin; }
    // Secrets to encrypt into the record's credential count and bytes (at
    // those offsets) when it is sent; copied here, wiped after use.
    bool AddSecret(const char16_t text[], uint32_t maxChars);
    void SetCredentialField(uint32_t countOffset, uint32_t bytesOffset);

protected:
    // The reply, when its id is the awaited one: sets *code and keeps what
    // the notice needs. The default reads a RESULT record.
    virtual bool Parse(const void* reply, uint32_t* code);
    // The notice's payload after the code (none by default).
    virtual uint32_t Payload(uint8_t out[], uint32_t capacity) const;
    // Runs when the request ended with code 0.
    virtual void OnSuccess() {}

    uint32_t m_value = 0; // a RESULT's value

private:
    uint32_t EncryptSecrets();

    TArray<uint8_t> m_record;
    uint32_t m_replyId;
    bool m_needsLogin = true;
    uint32_t m_countOffset = 0;
    uint32_t m_bytesOffset = 0;
    uint32_t m_secretCount = 0;
    char16_t m_secrets[2][GC_PASSWORD_CHARS] = {};
};

// Starts the request, or ends it at once with code when code is not 0 (bad
// arguments found before anything is sent).
void IGcRequestStart(CGcRequest* request, uint32_t code);
// Copies text into dst of chars units; false (nothing logged: it may be a
// secret) when text is null, empty while required, or too long.
bool IGcCopyText(char16_t dst[], uint32_t chars, const char16_t text[], bool required);

// Friend list, kept from the server's pushes and the friend answers.
void IGcFriendStore(const GcFriendInfo& info);
void IGcFriendRemove(const uint8_t guid[GC_GUID_BYTES]);
GcFriendInfo* IGcFriendFind(const uint8_t guid[GC_GUID_BYTES]);
// Forgets the list (logout).
void IGcFriendReset();
