// Account and character requests after the login.
#include "net/gamelib/gcacctint.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// ACCOUNT_CREATE, CHANGE_EMAIL, CHANGE_PASSWORD, PASSWORD_RESET: an address
// and up to two secrets. The notice may echo the addresses.
class CGcAccountRequest final : public CGcRequest {
public:
    // The base class keeps its record private, so the address is copied again for the notice and
    // for OnSuccess. The two offsets tell the base where to put the credential count and bytes
    // once the secrets are encrypted at send time.
    CGcAccountRequest(uint32_t netEvent, const GcAuthMsgAccount& record)
        : CGcRequest(GC_KIND_ACCOUNT, netEvent, GC_AUTH_SMSG_RESULT, sizeof(record), &record) {
        SetCredentialField(offsetof(GcAuthMsgAccount, credentialBytes),
                           offsetof(GcAuthMsgAccount, credentials));
        memcpy(m_address, record.address, sizeof(m_address));
        // The old address is taken now because OnSuccess overwrites accountName; read later, the
        // notice could show the new address twice. Without an account it stays all zeros.
        if (const GcAuthAccount* const account = IGcAuthGetAccount())
            memcpy(m_oldAddress, account->accountName, sizeof(m_oldAddress));
    }

private:
    // The bytes written here follow the code in the notice, so their order has to match the result
    // record in gcapi.h. Account creation and password change add nothing and arrive as a bare
    // GcResult.
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        switch (NetEvent()) {
        case GC_NET_EVENT_CHANGE_EMAIL: {
            // Two addresses of 64 two-byte units make 256 bytes, old before new as in
            // GcChangeEmailResult.
            const uint32_t bytes = 2 * sizeof(m_address);
            ASSERT(bytes <= capacity);
            memcpy(out, m_oldAddress, sizeof(m_oldAddress));
            memcpy(out + sizeof(m_oldAddress), m_address, sizeof(m_address));
            return bytes;
        }
        case GC_NET_EVENT_PASSWORD_RESET:
            ASSERT(sizeof(m_address) <= capacity);
            memcpy(out, m_address, sizeof(m_address));
            return sizeof(m_address);
        default:
            return 0;
        }
    }
    void OnSuccess() override {
        // The account is known by its address from now on.
        GcAuthAccount* const account = IGcAuthGetAccount();
        // The event test matters because a creation or a reset also carries an address, which need
        // not belong to the account logged in. The account is looked up again, since it may be
        // gone by the time the answer comes.
        if (NetEvent() == GC_NET_EVENT_CHANGE_EMAIL && account)
            memcpy(account->accountName, m_address, sizeof(m_address));
    }

    char16_t m_address[GC_ACCOUNT_NAME_CHARS];
    char16_t m_oldAddress[GC_ACCOUNT_NAME_CHARS] = {};
};

// A request of secretCount secrets (0 to 2) and, when addressed, an address.
void StartAccountRequest(uint32_t msgId, uint32_t netEvent, bool needsLogin, bool addressed,
                         const char16_t address[], uint32_t secretCount, const char16_t secret1[],
                         const char16_t secret2[]) {
    // Zeroed first, so a request without an address or secrets carries an empty text and a
    // credential count of 0.
    GcAuthMsgAccount record = {};
    record.id = msgId;
    const bool addressOk = IGcCopyText(record.address, GC_ACCOUNT_NAME_CHARS, address, addressed);
    // The request is created even when the address is bad, because a refused call must still end
    // with a notice.
    CGcAccountRequest* const request = new CGcAccountRequest(netEvent, record);
    request->SetNeedsLogin(needsLogin);
    const char16_t* const secrets[] = {secret1, secret2};
    bool secretsOk = true;
    // AddSecret stands left of && so that the second secret is handed over even if the first was
    // refused. One failure sticks: a bad first and a good second give true && false, which is
    // false. secretCount may not exceed 2, the size of both this array and m_secrets.
    for (uint32_t i = 0; i < secretCount; ++i)
        secretsOk = request->AddSecret(secrets[i], GC_PASSWORD_CHARS) && secretsOk;
    if (!addressOk || !secretsOk)
        LogPrint(2, u"Auth: account request %u refused: a name or password is missing or too long", msgId);
    // Bad arguments end the request here with 248 and nothing is sent; an address of 64
    // characters, for example, leaves no room for its terminator. The request is handed over by
    // this call and may already have ended when it returns, so it must not be used afterwards.
    IGcRequestStart(request, addressOk && secretsOk ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

// Requests without fields.
class CGcPlainRequest final : public CGcRequest {
public:
    CGcPlainRequest(uint32_t netEvent, const GcAuthMsgPlain& record)
        : CGcRequest(GC_KIND_ACCOUNT, netEvent, GC_AUTH_SMSG_RESULT, sizeof(record), &record) {}

private:
    // For the restriction request, m_value from the RESULT reply becomes the offer word of
    // GcRestrictionResult. The validation mail has no payload.
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        if (NetEvent() != GC_NET_EVENT_RESTRICTION)
            return 0;
        ASSERT(capacity >= sizeof(m_value));
        memcpy(out, &m_value, sizeof(m_value));
        return sizeof(m_value);
    }
};

// Its answer is a message of its own instead of RESULT, so it replaces Parse and keeps the decoded
// content until the notice is built.
class CGcContentRequest final : public CGcRequest {
public:
    explicit CGcContentRequest(const GcAuthMsgPlain& record)
        : CGcRequest(GC_KIND_ACCOUNT, GC_NET_EVENT_ACCOUNT_CONTENT, GC_AUTH_SMSG_ACCOUNT_CONTENT,
                     sizeof(record), &record) {}

private:
    // The code goes out through the pointer and m_result.code stays 0, since Payload skips that
    // member.
    bool Parse(const void* reply, uint32_t* code) override {
        const GcAuthMsgAccountContent* const content = static_cast<const GcAuthMsgAccountContent*>(reply);
        *code = content->code;
        m_result.minutes = content->minutes;
        // The decoder already bounds the repeat; its count is copied as checked.
        m_result.count = content->count <= GC_ACCOUNT_CONTENT_MAX ? content->count : 0;
        // The loop runs on the checked count. A count of 32 copies all entries, while 33 would
        // have become 0 and copy none.
        for (uint32_t i = 0; i < m_result.count; ++i) {
            m_result.entries[i].hours = content->entries[i].hours;
            m_result.entries[i].count = content->entries[i].count;
        }
        return true;
    }
    // Sends everything after the code: 4 + 4 + 32 * 8 = 264 bytes, whatever the count. This relies
    // on code being the first member of GcAccountContentResult.
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        const uint32_t bytes = sizeof(m_result) - sizeof(m_result.code);
        ASSERT(bytes <= capacity);
        memcpy(out, reinterpret_cast<const uint8_t*>(&m_result) + sizeof(m_result.code), bytes);
        return bytes;
    }

    // Starts zeroed, so a request that ends without an answer reports no entries, and unused
    // entries read as zeros.
    GcAccountContentResult m_result = {};
};

// The default RESULT parsing and empty payload are enough here. The code is part of the record,
// which the base wipes when the request ends.
class CGcCodeRequest final : public CGcRequest {
public:
    explicit CGcCodeRequest(const GcAuthMsgSubmitCode& record)
        : CGcRequest(GC_KIND_ACCOUNT, GC_NET_EVENT_CARD_ANSWER, GC_AUTH_SMSG_RESULT, sizeof(record),
                     &record) {}
};

// Character requests: the notice echoes the names.
class CGcCharacterRequest final : public CGcRequest {
public:
    CGcCharacterRequest(uint32_t netEvent, const GcAuthMsgCharacter2& record)
        : CGcRequest(GC_KIND_CHARACTER, netEvent, GC_AUTH_SMSG_RESULT, sizeof(record), &record) {
        memcpy(m_name, record.name, sizeof(m_name));
        memcpy(m_newName, record.newName, sizeof(m_newName));
    }

private:
    // Searches when the answer arrives instead of keeping a pointer from the start, as the account
    // or its list may have changed meanwhile. The index is held below both the stored count and
    // the array size. Null means no account or no such name.
    CharacterInfo* FindEntry() const {
        GcAuthAccount* const account = IGcAuthGetAccount();
        for (uint32_t i = 0; account && i < account->characterCount && i < GC_CHARACTERS_MAX; ++i) {
            if (!StrCmp(account->characters[i].characterName, m_name, GC_NAME_CHARS))
                return &account->characters[i];
        }
        return nullptr;
    }
    void OnSuccess() override {
        GcAuthAccount* const account = IGcAuthGetAccount();
        // Must come before the switch: a rename replaces the very name this search uses.
        CharacterInfo* const entry = FindEntry();
        switch (NetEvent()) {
        case GC_NET_EVENT_CHARACTER_SELECT:
            // Selecting needs the account but no list entry, so a name missing from the list is
            // still stored.
            if (account)
                memcpy(account->currentCharacter, m_name, sizeof(m_name));
            break;
        case GC_NET_EVENT_CHARACTER_DELETE:
            // The entry is marked, not removed, so the other characters keep their indexes.
            if (entry)
                entry->hidden = GC_CHARACTER_HIDDEN_DELETED;
            break;
        default: // the renames
            if (entry) {
                // m_name keeps the old name, which the comparison with currentCharacter below
                // still needs. Status 0 makes the character playable again, for example after 107,
                // where the server demanded a new name.
                memcpy(entry->characterName, m_newName, sizeof(m_newName));
                entry->status = 0;
            }
            // Checked apart from the entry, so the current character follows the rename even when
            // the list does not hold it.
            if (account && !StrCmp(account->currentCharacter, m_name, GC_NAME_CHARS))
                memcpy(account->currentCharacter, m_newName, sizeof(m_newName));
            break;
        }
    }
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        switch (NetEvent()) {
        case GC_NET_EVENT_CHARACTER_SELECT:
            return 0;
        case GC_NET_EVENT_CHARACTER_DELETE:
            ASSERT(sizeof(m_name) <= capacity);
            memcpy(out, m_name, sizeof(m_name));
            return sizeof(m_name);
        default:
            // Two names of 20 two-byte units make 80 bytes, new before old as in
            // GcCharacterRenameResult. The change of address above uses the opposite order.
            ASSERT(2 * sizeof(m_name) <= capacity);
            memcpy(out, m_newName, sizeof(m_newName));
            memcpy(out + sizeof(m_newName), m_name, sizeof(m_name));
            return 2 * sizeof(m_name);
        }
    }

    char16_t m_name[GC_NAME_CHARS];
    char16_t m_newName[GC_NAME_CHARS];
};

void StartCharacterRequest(uint32_t msgId, uint32_t netEvent, const char16_t name[], const char16_t newName[],
                           bool renaming) {
    GcAuthMsgCharacter2 record = {};
    record.id = msgId;
    // newName is required just for renames; select and delete pass null. A bad first name skips
    // the second copy, which leaves newName empty. The limit of 20 includes the terminator, so 19
    // characters fit.
    const bool ok = IGcCopyText(record.name, GC_NAME_CHARS, name, true) &&
                    IGcCopyText(record.newName, GC_NAME_CHARS, newName, renaming);
    if (!ok)
        LogPrint(2, u"Auth: character request %u refused: a name is missing or too long", msgId);
    IGcRequestStart(new CGcCharacterRequest(netEvent, record),
                    ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

} // namespace

// Runs without a login, as does the password reset.
void GcAccountCreate(const char16_t email[], const char16_t password[]) {
    StartAccountRequest(GC_AUTH_CMSG_ACCOUNT_CREATE, GC_NET_EVENT_ACCOUNT_CREATE, false, true, email, 1,
                        password, nullptr);
}

void GcAccountChangeEmail(const char16_t newEmail[], const char16_t password[]) {
    StartAccountRequest(GC_AUTH_CMSG_CHANGE_EMAIL, GC_NET_EVENT_CHANGE_EMAIL, true, true, newEmail, 1,
                        password, nullptr);
}

// The old password is added first and the new one second; swapping them would swap their places
// among the secrets. No address is sent.
void GcAccountChangePassword(const char16_t oldPassword[], const char16_t newPassword[]) {
    StartAccountRequest(GC_AUTH_CMSG_CHANGE_PASSWORD, GC_NET_EVENT_PASSWORD_CHANGE, true, false, nullptr, 2,
                        oldPassword, newPassword);
}

void GcAccountRequestPasswordReset(const char16_t email[]) {
    StartAccountRequest(GC_AUTH_CMSG_PASSWORD_RESET, GC_NET_EVENT_PASSWORD_RESET, false, true, email, 0,
                        nullptr, nullptr);
}

void GcAccountRequestValidation() {
    const GcAuthMsgPlain record = {GC_AUTH_CMSG_REQUEST_VALIDATION, 0};
    IGcRequestStart(new CGcPlainRequest(GC_NET_EVENT_VALIDATION_MAIL, record), GC_RESULT_OK);
}

void GcAccountRequestContent() {
    const GcAuthMsgPlain record = {GC_AUTH_CMSG_ACCOUNT_CONTENT, 0};
    IGcRequestStart(new CGcContentRequest(record), GC_RESULT_OK);
}

void GcAccountRequestRestriction() {
    const GcAuthMsgPlain record = {GC_AUTH_CMSG_RESTRICTION, 0};
    IGcRequestStart(new CGcPlainRequest(GC_NET_EVENT_RESTRICTION, record), GC_RESULT_OK);
}

// Not a transaction: the choice is sent directly and no notice follows. Without a connection it is
// dropped with a log line.
void GcAuthSubmitChoice(uint8_t value) {
    const GcAuthMsgSubmitChoice record = {GC_AUTH_CMSG_SUBMIT_CHOICE, value};
    if (!IGcAuthSend(sizeof(record), &record))
        LogPrint(2, u"Auth: the agreement choice is not sent: no connection");
}

void GcAuthSubmitCode(const char16_t code[]) {
    GcAuthMsgSubmitCode record = {};
    record.id = GC_AUTH_CMSG_SUBMIT_CODE;
    const bool ok = IGcCopyText(record.code, GC_CARD_CODE_CHARS, code, true);
    IGcRequestStart(new CGcCodeRequest(record), ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
    // Has to follow the constructor, which reads the record. The wipe clears this stack copy on
    // the refused path too.
    MemWipe(&record, sizeof(record));
}

void GcCharacterSelect(const char16_t name[]) {
    StartCharacterRequest(GC_AUTH_CMSG_CHARACTER_SELECT, GC_NET_EVENT_CHARACTER_SELECT, name, nullptr, false);
}

void GcCharacterDelete(const char16_t name[]) {
    StartCharacterRequest(GC_AUTH_CMSG_CHARACTER_DELETE, GC_NET_EVENT_CHARACTER_DELETE, name, nullptr, false);
}

void GcCharacterRename(const char16_t oldName[], const char16_t newName[]) {
    StartCharacterRequest(GC_AUTH_CMSG_CHARACTER_RENAME, GC_NET_EVENT_CHARACTER_RENAME, oldName, newName,
                          true);
}

void GcCharacterRenamePaid(const char16_t oldName[], const char16_t newName[]) {
    StartCharacterRequest(GC_AUTH_CMSG_CHARACTER_RENAME_PAID, GC_NET_EVENT_CHARACTER_RENAME_PAID, oldName,
                          newName, true);
}

uint32_t GcGetPaidRenameCount() {
    const GcAuthAccount* const account = IGcAuthGetAccount();
    return account ? account->paidRenamesUsed : 0;
}

// Changes the local count and sends nothing. A successful paid rename does not raise it in
// OnSuccess, so the caller has to do so.
void GcAddPaidRename() {
    GcAuthAccount* const account = IGcAuthGetAccount();
    if (account)
        ++account->paidRenamesUsed;
}
