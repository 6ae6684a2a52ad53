// Logging in, the account the login reply describes, the machine id and the
// map-server requests.
//
// The password is held, packed as UTF-8, only inside the login transaction
// from the call until its request goes out (the request needs the server's
// greeting first); it is wiped when the request is encrypted, when the login
// ends any other way, and never logged.
#include "net/gamelib/gcauthint.h"
#include "net/gamelib/gcauthkeyint.h"
#include "net/gamelib/gcint.h"
#include "net/gamelib/gcseam.h"
#include "net/gamelib/gcserviceint.h"

#include "base/crypt/cptapi.h"
#include "base/os/entropy.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/install/install.h"
#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// The most UTF-8 bytes one packed secret may take (its count is one byte).
constexpr uint32_t GC_SECRET_BYTES_MAX = 255;
constexpr uint32_t GC_MACHINE_GUID_PATH_CHARS = 260;

// The server key set at run time. The bytes are copied in, so the caller's buffers may go once
// GcSetAuthServerKey returns. While set is false the other fields mean nothing and the built-in
// key is used.
struct GcKeySetting {
    bool set;
    uint8_t modulus[GC_AUTH_CREDENTIALS_MAX];
    uint32_t modulusBytes;
    uint8_t exponent[GC_AUTH_CREDENTIALS_MAX];
    uint32_t exponentBytes;
};

GcKeySetting s_key;
uint32_t s_serverStats[2];
// An override for the machine id's file; empty means the default name in the user data folder.
char16_t s_machineGuidPath[GC_MACHINE_GUID_PATH_CHARS];
// True once s_machineGuid holds the id, read or newly made. Changing the path clears it.
bool s_machineGuidKnown;
uint8_t s_machineGuid[GC_GUID_BYTES];
// The account name of the last login, for a login without one.
char16_t s_lastAccountName[GC_ACCOUNT_NAME_CHARS];

// The returned key only points at its bytes, here into s_key or at the built-in key. Use it before
// the next GcSetAuthServerKey, which overwrites s_key in place.
CryptRsaKey ICurrentKey() {
    if (s_key.set)
        return {s_key.modulus, s_key.modulusBytes, s_key.exponent, s_key.exponentBytes};
    CryptRsaKey key{};
    const uint8_t* exponent = nullptr;
    key.modulus = IGcAuthGetBuiltinKey(&key.modulusBytes, &exponent, &key.exponentBytes);
    key.exponent = exponent;
    return key;
}

// Reports a login that failed or never started. Fields other than the code and name stay zero; a
// successful login builds its fuller result in CGcLogin::Complete.
void IPostLoginResult(uint32_t code, const char16_t accountName[]) {
    GcLoginResult result{};
    result.code = code;
    if (accountName)
        StrCopy(result.accountName, accountName, GC_ACCOUNT_NAME_CHARS);
    IGcPostNotice(GC_NET_EVENT_LOGIN, GC_KIND_LOGIN, code, &result, sizeof(result));
}

// One login, from packed credentials to notices. Character entries arrive first and gather in
// m_characters; the login reply then ends the exchange, and only an accepted one replaces the
// account. A refused or broken login therefore leaves the previous account data as it was.
class CGcLogin : public CGcTransaction {
public:
    CGcLogin() : CGcTransaction(GC_KIND_LOGIN, GC_NET_EVENT_LOGIN) {}
    // Covers a login that never reaches Send, such as one whose Init packed the name and then
    // failed on the password.
    ~CGcLogin() override { MemWipe(m_secret, sizeof(m_secret)); }

    // False when the account name or password cannot be packed.
    bool Init(const char16_t accountName[], const char16_t password[], const char16_t characterName[]) {
        StrCopy(m_accountName, accountName, GC_ACCOUNT_NAME_CHARS);
        if (characterName)
            StrCopy(m_characterName, characterName, GC_NAME_CHARS);
        // The order matters: the name is packed first and the password right behind it, each after
        // its count byte. Name "ab" with password "xyz" gives 2 a b 3 x y z, and m_secretBytes
        // ends at 7. The length tests are strict because each limit includes the terminator. A
        // character name that is too long fails the login too.
        return StrLen(accountName) < GC_ACCOUNT_NAME_CHARS && StrLen(password) < GC_PASSWORD_CHARS &&
               (!characterName || StrLen(characterName) < GC_NAME_CHARS) &&
               IGcAuthPackSecret(m_secret, sizeof(m_secret), &m_secretBytes, accountName) &&
               IGcAuthPackSecret(m_secret, sizeof(m_secret), &m_secretBytes, password);
    }

    // A login has to run while no account is logged in.
    bool NeedsLogin() const override { return false; }

    uint32_t Send() override {
        GcAuthMsgLogin msg{};
        msg.id = GC_AUTH_CMSG_LOGIN;
        msg.transId = TransId();
        GcGetMachineGuid(msg.machineGuid);
        msg.build = ProductGetBuild();
        StrCopy(msg.characterName, m_characterName, GC_NAME_CHARS);

        // The server's nonce goes first, then the packed name and password. The buffer is sized
        // for a full m_secret, so the copy below fits whatever Init packed.
        uint8_t plain[GC_AUTH_NONCE_BYTES + sizeof(m_secret)];
        const bool greeted = IGcAuthGetNonce(plain);
        memcpy(plain + GC_AUTH_NONCE_BYTES, m_secret, m_secretBytes);
        // Without a nonce the encryption is skipped, but control still passes through both wipes
        // below before the failure is returned.
        const bool encrypted = greeted && IGcAuthEncrypt(plain, GC_AUTH_NONCE_BYTES + m_secretBytes,
                                                         msg.credentials, &msg.credentialBytes);
        MemWipe(plain, sizeof(plain));
        // The secret is gone from here on, whether or not the encryption worked, so a login can be
        // sent only once. Another try needs a new CGcLogin.
        MemWipe(m_secret, sizeof(m_secret));
        if (!encrypted)
            return GC_RESULT_LOGIN_UNAVAILABLE;
        return IGcAuthSend(sizeof(msg), &msg) ? GC_RESULT_OK : GC_RESULT_DISCONNECTED;
    }

    // Returns true when the login is over, with its outcome in code, and false while more replies
    // are expected. The casts rely on record being the decoded form of the message that msgId
    // names.
    bool OnReply(uint32_t msgId, const void* record, uint32_t* code) override {
        switch (msgId) {
        case GC_AUTH_SMSG_CHARACTER:
            return OnCharacter(*static_cast<const GcAuthMsgCharacter*>(record), code);
        case GC_AUTH_SMSG_LOGIN_REPLY:
            *code = OnLoginReply(*static_cast<const GcAuthMsgLoginReply*>(record));
            return true;
        case GC_AUTH_SMSG_REQUEST_FAILED:
            *code = static_cast<const GcAuthMsgRequestFailed*>(record)->code;
            if (*code == GC_RESULT_OK)
                *code = GC_RESULT_PROTOCOL; // a failure that says success is no answer
            return true;
        default:
            // An unexpected message ends the login as a protocol error instead of being skipped.
            LogPrintA(1, "GcAuth: message %u is no answer to a login", msgId);
            *code = GC_RESULT_PROTOCOL;
            return true;
        }
    }

    // A failure posts one notice, under the name the caller gave. A success posts three in a fixed
    // order: email status, login reply, then the login result with the agreement and card data.
    void Complete(uint32_t code) override {
        const GcAuthAccount& account = *IGcAuthGetAccount();
        if (code != GC_RESULT_OK) {
            IPostLoginResult(code, m_accountName);
            return;
        }
        const uint32_t emailStatus = m_reply.emailStatus;
        IGcPostNotice(GC_NET_EVENT_EMAIL_STATUS, GC_KIND_LOGIN, emailStatus, &emailStatus,
                      sizeof(emailStatus));
        const GcResult replied{GC_RESULT_OK};
        IGcPostNotice(GC_NET_EVENT_LOGIN_REPLY, GC_KIND_LOGIN, 0, &replied, sizeof(replied));
        GcLoginResult result{};
        result.code = GC_RESULT_OK;
        // This is the name from the server's reply, stored by OnLoginReply, and not the one passed
        // to Init.
        StrCopy(result.accountName, account.accountName, GC_ACCOUNT_NAME_CHARS);
        result.agreementVersion = m_reply.agreementVersion;
        result.cardFlag = m_reply.cardFlag;
        memcpy(result.cardCells, m_reply.cardCells, sizeof(result.cardCells));
        IGcPostNotice(GC_NET_EVENT_LOGIN, GC_KIND_LOGIN, 0, &result, sizeof(result));
    }

private:
    // Keeps one character entry and returns false so that the login goes on waiting. An entry that
    // does not fit ends the whole login; nothing is cut short.
    bool OnCharacter(const GcAuthMsgCharacter& msg, uint32_t* code) {
        // Both bounds must hold before anything is written: the count guards the slot in
        // m_characters, the summary size guards the copy at the end.
        if (m_characterCount >= GC_CHARACTERS_MAX || msg.summaryBytes > GC_CHARACTER_SUMMARY_BYTES) {
            LogPrintA(1, "GcAuth: character entry %u (summary of %u bytes) refused", m_characterCount,
                      msg.summaryBytes);
            *code = GC_RESULT_PROTOCOL;
            return true;
        }
        CharacterInfo& info = m_characters[m_characterCount++];
        // Clearing the slot leaves zeros behind a summary shorter than its array.
        info = {};
        info.hidden = msg.hidden;
        info.summaryBytes = msg.summaryBytes;
        memcpy(info.guid, msg.guid, sizeof(info.guid));
        StrCopy(info.characterName, msg.characterName, GC_NAME_CHARS);
        memcpy(info.summary, msg.summary, msg.summaryBytes);
        info.status = msg.status;
        return false;
    }

    uint32_t OnLoginReply(const GcAuthMsgLoginReply& msg) {
        // A refusal returns before the account, the login ids or the remembered name are touched.
        if (msg.code != GC_RESULT_OK)
            return msg.code;
        m_reply = msg;
        GcAuthAccount& account = *IGcAuthGetAccount();
        // Starts from an empty account, so nothing of an earlier login, such as its characters or
        // features, shows through.
        account = {};
        account.loggedIn = true;
        StrCopy(account.accountName, msg.accountName, GC_ACCOUNT_NAME_CHARS);
        account.accountId = msg.accountId;
        // The cast widens the high half before the shift, which would otherwise push it out of 32
        // bits. High 1 and low 2 give 0x100000002.
        account.access = (uint64_t)msg.accessHigh << 32 | msg.accessLow;
        account.features = (uint64_t)msg.featuresHigh << 32 | msg.featuresLow;
        // The effective values start out equal to the granted ones; the getters choose between the
        // two by their flag.
        account.effectiveAccess = account.access;
        account.effectiveFeatures = account.features;
        account.homeRegion = msg.homeRegion;
        account.region = msg.region;
        account.paidRenamesUsed = msg.paidRenamesUsed;
        memcpy(account.loginIds, msg.loginIds, sizeof(account.loginIds));
        static_assert(GC_GAME_LOGIN_IDS_BYTES == GC_AUTH_LOGIN_IDS_BYTES, "the connect record's login ids");
        // Hands the ids to the game connection, which writes them into the record at the next
        // GcGameConnect. A record already built keeps the ids it has.
        IGcSetLoginIds(msg.loginIds);
        StrCopy(account.currentCharacter, msg.currentCharacter, GC_NAME_CHARS);
        account.featureCount = msg.featureCount; // bounded by the decoder
        memcpy(account.featureList, msg.features, msg.featureCount * sizeof(msg.features[0]));
        // Takes over the entries gathered so far, so the server must send all characters before
        // the login reply.
        account.characterCount = m_characterCount;
        memcpy(account.characters, m_characters, m_characterCount * sizeof(m_characters[0]));
        // Remembered only on success, so a mistyped name never becomes the default for a later
        // login.
        StrCopy(s_lastAccountName, msg.accountName, GC_ACCOUNT_NAME_CHARS);
        return GC_RESULT_OK;
    }

    char16_t m_accountName[GC_ACCOUNT_NAME_CHARS] = {};
    char16_t m_characterName[GC_NAME_CHARS] = {};
    uint8_t m_secret[2 * (1 + GC_SECRET_BYTES_MAX)] = {};
    // Bytes used in m_secret, without the closing zero. It is also the position at which the next
    // secret is packed.
    uint32_t m_secretBytes = 0;
    uint32_t m_characterCount = 0;
    CharacterInfo m_characters[GC_CHARACTERS_MAX] = {};
    // Filled only by an accepted reply; Complete reads it only on success.
    GcAuthMsgLoginReply m_reply = {};
};

// One map-server request. GcRequestMapServer fills the public members before the start; m_result
// already repeats what was asked, so a failure can still be matched to its request.
class CGcMapServer : public CGcTransaction {
public:
    CGcMapServer() : CGcTransaction(GC_KIND_MAP_SERVER, GC_NET_EVENT_MAP_SERVER) {}

    uint32_t Send() override {
        GcAuthMsgMapServerTravel msg = m_request;
        msg.transId = TransId();
        if (m_travel)
            return IGcAuthSend(sizeof(GcAuthMsgMapServerTravel), &msg) ? GC_RESULT_OK
                                                                       : GC_RESULT_DISCONNECTED;
        // The plain request is cut from the front of the travel request. The assert below compares
        // sizes only: the shared fields must also stay in the same order and at the same offsets
        // in both structs.
        msg.id = GC_AUTH_CMSG_MAP_SERVER;
        GcAuthMsgMapServer plain;
        static_assert(sizeof(plain) <= sizeof(msg), "the plain request is the travel request's head");
        memcpy(&plain, &msg, sizeof(plain));
        return IGcAuthSend(sizeof(plain), &plain) ? GC_RESULT_OK : GC_RESULT_DISCONNECTED;
    }

    bool OnReply(uint32_t msgId, const void* record, uint32_t* code) override {
        if (msgId == GC_AUTH_SMSG_MAP_SERVER_REPLY) {
            const GcAuthMsgMapServerReply& reply = *static_cast<const GcAuthMsgMapServerReply*>(record);
            NetAddr addr;
            memcpy(&addr, reply.serverAddr, sizeof(addr));
            // The address is checked only for a success, since a refusal need not carry a usable
            // one. A success with another family is turned into a protocol error before any of the
            // reply reaches m_result.
            if (reply.result == GC_RESULT_OK && addr.family != NET_FAMILY_INET) {
                LogPrintA(1, "GcAuth: map server address of family %u refused", addr.family);
                *code = GC_RESULT_PROTOCOL;
                return true;
            }
            m_result.gameId = reply.gameId;
            m_result.mapId = reply.mapId;
            m_result.detail = reply.detail;
            memcpy(m_result.serverAddr, reply.serverAddr, sizeof(m_result.serverAddr));
            m_result.gameToken = reply.gameToken;
            *code = reply.result;
            return true;
        }
        *code = msgId == GC_AUTH_SMSG_REQUEST_FAILED
                    ? static_cast<const GcAuthMsgRequestFailed*>(record)->code
                    : (uint32_t)GC_RESULT_PROTOCOL;
        // A reply that reaches this line brought no server, so it must not count as success;
        // Complete would otherwise announce a result with an empty address.
        if (*code == GC_RESULT_OK)
            *code = GC_RESULT_PROTOCOL;
        return true;
    }

    // On failure the address is zeroed so that no listener connects to it, while the fields
    // describing the request stay.
    void Complete(uint32_t code) override {
        m_result.result = code;
        if (code != GC_RESULT_OK)
            memset(m_result.serverAddr, 0, sizeof(m_result.serverAddr));
        IGcPostNotice(GC_NET_EVENT_MAP_SERVER, GC_KIND_MAP_SERVER, code, &m_result, sizeof(m_result));
    }

    GcAuthMsgMapServerTravel m_request = {};
    bool m_travel = false;
    GcMapServerResult m_result = {};
};

// Succeeds only for a file of exactly GC_GUID_BYTES bytes. On failure s_machineGuid is unchanged
// and the caller makes a new id.
bool IReadMachineGuid(const char16_t path[]) {
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const bool ok = data && bytes == GC_GUID_BYTES;
    if (ok)
        memcpy(s_machineGuid, data, GC_GUID_BYTES);
    // The lock must be given back before the file is closed, also when the size was wrong.
    if (data)
        FileUnlock(file, data);
    FileClose(file);
    return ok;
}

// A failed write is only logged: the id still serves this run, but the next run will not find it.
void IWriteMachineGuid(const char16_t path[]) {
    uint32_t error = 0;
    if (FileWriteWhole(path, s_machineGuid, GC_GUID_BYTES, &error))
        return;
    if (error)
        LogPrintA(1, "GcAuth: the machine id cannot be kept (error %u)", error);
    else
        LogPrintA(1, "GcAuth: the machine id was not written");
}

// Gives an empty path when there is no user data folder or the joined path does not fit; the id is
// then neither read nor written.
void IMachineGuidPath(char16_t path[], uint32_t chars) {
    if (s_machineGuidPath[0]) {
        StrCopy(path, s_machineGuidPath, chars);
        return;
    }
    char16_t folder[GC_MACHINE_GUID_PATH_CHARS];
    InstallGetUserDataPath(folder, GC_MACHINE_GUID_PATH_CHARS);
    if (!folder[0] || !PathJoin(path, folder, u"MachineId.dat", chars))
        path[0] = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Credentials

bool IGcAuthPackSecret(uint8_t buffer[], uint32_t capacity, uint32_t* used, const char16_t text[]) {
    ASSERT(buffer && used && text);
    // Empty text is allowed: it has 0 bytes here and packs as a single count byte of 0.
    const uint32_t bytes = StrUtf8Bytes(text) - 1; // without the terminator
    // Counts the bytes in use, the count byte, the text and the encoder's terminator, in 64 bits
    // so that the sum cannot wrap. With 3 bytes used and a text of 3, it asks for 8, although used
    // only grows to 7.
    if (bytes > GC_SECRET_BYTES_MAX || (uint64_t)*used + 1 + bytes + 1 > capacity)
        return false;
    buffer[*used] = (uint8_t)bytes;
    // The encoder writes a terminator too: the room checked above holds it.
    const uint32_t written = StrToUtf8((char*)buffer + *used + 1, text, bytes + 1);
    // used has not moved yet, so a failed pack adds nothing to the counted bytes.
    if (written != bytes)
        return false;
    *used += 1 + bytes;
    // This zero lies outside the count, and the next secret's count byte overwrites it.
    buffer[*used] = 0;
    return true;
}

// The out buffer must hold GC_AUTH_CREDENTIALS_MAX bytes. On every failure outBytes is 0.
bool IGcAuthEncrypt(const uint8_t plain[], uint32_t plainBytes, uint8_t out[], uint32_t* outBytes) {
    const CryptRsaKey key = ICurrentKey();
    *outBytes = 0;
    // OAEP padding uses part of the modulus, so the limit lies below the key's size.
    if (plainBytes > CryptRsaOaepGetMaxDataBytes(key)) {
        LogPrintA(1, "GcAuth: the credentials do not fit the server's key");
        return false;
    }
    TArray<uint8_t> cipher;
    if (!CryptRsaOaepEncrypt(key, 0, nullptr, plainBytes, plain, &cipher))
        return false;
    if (cipher.Count() > GC_AUTH_CREDENTIALS_MAX)
        return false;
    memcpy(out, cipher.Data(), cipher.Count());
    *outBytes = cipher.Count();
    return true;
}

void GcSetAuthServerKey(const uint8_t modulus[], uint32_t modulusBytes, const uint8_t exponent[],
                        uint32_t exponentBytes) {
    // A null modulus drops the override, and ICurrentKey returns to the built-in key.
    if (!modulus) {
        s_key = {};
        return;
    }
    ASSERT(modulusBytes <= GC_AUTH_CREDENTIALS_MAX && exponentBytes <= GC_AUTH_CREDENTIALS_MAX);
    ASSERT(exponent);
    s_key.set = true;
    memcpy(s_key.modulus, modulus, modulusBytes);
    s_key.modulusBytes = modulusBytes;
    memcpy(s_key.exponent, exponent, exponentBytes);
    s_key.exponentBytes = exponentBytes;
}

// ---------------------------------------------------------------------------
// Login

void GcPortalLogin(const char16_t accountName[], const char16_t password[], const char16_t characterName[]) {
    // Without a name the last accepted login's is used. Before any such login it is empty, and the
    // test below refuses the call.
    const char16_t* const name = accountName ? accountName : s_lastAccountName;
    CGcLogin* const login = new CGcLogin;
    // The tests run left to right, so Init never sees an empty name or a null password. A call
    // refused here leaves a login already in progress running, since the cancel comes only later.
    if (!name[0] || !password || !login->Init(name, password, characterName)) {
        // Not even started: no request, but the one result all the same.
        LogPrintA(1, "GcAuth: a login without a usable account name or password");
        delete login;
        IPostLoginResult(GC_RESULT_LOGIN_UNAVAILABLE, name);
        return;
    }
    // A new login replaces one in progress.
    GcCancelTransactions(GC_KIND_LOGIN);
    // The transaction is handed over here and must not be touched or deleted afterwards.
    IGcAuthStart(login);
}

// Always gives an empty list, with a null names pointer.
void GcPortalGetGameAccountList(GcPortalAccountList* list) {
    ASSERT(list);
    list->names = nullptr;
    list->count = 0;
}

void GcPortalSelectGameAccount(const char16_t[]) {
    LogPrintA(1, "GcAuth: no portal account to select");
}

// Answers at once with a failed login notice, so a caller waiting for the login event still gets
// one.
void GcPortalLoginSecondaryAuth(const char16_t[], bool) {
    IPostLoginResult(GC_RESULT_LOGIN_UNAVAILABLE, s_lastAccountName);
}

// ---------------------------------------------------------------------------
// The account

void GcGetAccountName(char16_t out[], uint32_t chars) {
    StrCopy(out, IGcAuthGetAccount()->accountName, chars);
}

uint32_t GcGetAccountId() {
    return IGcAuthGetAccount()->accountId;
}

uint64_t GcGetAccountAccess(uint32_t flag) {
    const GcAuthAccount& account = *IGcAuthGetAccount();
    return flag ? account.effectiveAccess : account.access;
}

uint64_t GcGetAccountFeatures(uint32_t flag) {
    const GcAuthAccount& account = *IGcAuthGetAccount();
    return flag ? account.effectiveFeatures : account.features;
}

// Gives 0 both for a feature the account lacks and for one listed with a count of 0.
uint32_t GcGetAccountFeatureCount(uint32_t featureId) {
    const GcAuthAccount& account = *IGcAuthGetAccount();
    for (uint32_t i = 0; i < account.featureCount; ++i)
        if (account.featureList[i].featureId == featureId)
            return account.featureList[i].count;
    return 0;
}

int32_t GcGetRegion() {
    return IGcAuthGetAccount()->region;
}

// GC_REGION_CURRENT stands for the region already chosen, so storing it would lose the real value;
// it is ignored.
void GcSetRegion(int32_t region) {
    if (region != GC_REGION_CURRENT)
        IGcAuthGetAccount()->region = region;
}

int32_t GcGetHomeRegion() {
    return IGcAuthGetAccount()->homeRegion;
}

// Changes only the local copy, which the next accepted login overwrites.
void IGcAuthSetHomeRegion(int32_t territory) {
    IGcAuthGetAccount()->homeRegion = territory;
}

// Returns 1 and the entry, or 0 and a zeroed info when index is past the last character.
int GcGetCharacterInfo(uint32_t index, CharacterInfo* info) {
    ASSERT(info);
    const GcAuthAccount& account = *IGcAuthGetAccount();
    if (index >= account.characterCount) {
        memset(info, 0, sizeof(*info));
        return 0;
    }
    *info = account.characters[index];
    return 1;
}

void GcFindCharacterInfo(const char16_t name[], CharacterInfo* info) {
    ASSERT(info);
    const GcAuthAccount& account = *IGcAuthGetAccount();
    // A null name asks for the character the login reply named as current.
    const char16_t* const wanted = name ? name : account.currentCharacter;
    // A zeroed info is the only sign of no match. Because it is cleared before the search, name
    // must not point into it.
    memset(info, 0, sizeof(*info));
    // An empty name would otherwise match an entry that has none.
    if (!wanted[0])
        return;
    for (uint32_t i = 0; i < account.characterCount; ++i) {
        // Case is ignored, and the first match wins.
        if (!StrCmpI(account.characters[i].characterName, wanted, GC_NAME_CHARS)) {
            *info = account.characters[i];
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Machine id and statistics

void IGcAuthSetMachineGuidPath(const char16_t path[]) {
    if (path)
        StrCopy(s_machineGuidPath, path, GC_MACHINE_GUID_PATH_CHARS);
    else
        s_machineGuidPath[0] = 0;
    // Forces the next GcGetMachineGuid to read from the new path, or make an id there, instead of
    // returning the cached one.
    s_machineGuidKnown = false;
}

void GcGetMachineGuid(uint8_t guid[GC_GUID_BYTES]) {
    ASSERTMSG(guid, "guid");
    if (!s_machineGuidKnown) {
        char16_t path[GC_MACHINE_GUID_PATH_CHARS];
        IMachineGuidPath(path, GC_MACHINE_GUID_PATH_CHARS);
        if (!path[0] || !IReadMachineGuid(path)) {
            // A missing, unreadable or wrongly sized file ends up here and gets a fresh random id,
            // which then replaces the file's content.
            if (!OsGetRandomBytes(s_machineGuid, GC_GUID_BYTES))
                FATAL("GcAuth: no random bytes for the machine id");
            if (path[0])
                IWriteMachineGuid(path);
        }
        // Set even when the id could not be saved, so every later call in this run returns the
        // same one.
        s_machineGuidKnown = true;
    }
    memcpy(guid, s_machineGuid, GC_GUID_BYTES);
}

void GcSetServerStats(uint32_t value1, uint32_t value2) {
    s_serverStats[0] = value1;
    s_serverStats[1] = value2;
}

void GcGetServerStats(uint32_t* value1, uint32_t* value2) {
    *value1 = s_serverStats[0];
    *value2 = s_serverStats[1];
}

// ---------------------------------------------------------------------------
// Map servers

void GcRequestMapServer(uint32_t gameType, uint32_t mapId, uint32_t district, int32_t region,
                        const char16_t characterName[], const uint8_t characterId[GC_GUID_BYTES],
                        const uint8_t travelData[GC_TRAVEL_DATA_BYTES], uint32_t language) {
    CGcMapServer* const trans = new CGcMapServer;
    GcAuthMsgMapServerTravel& msg = trans->m_request;
    // Only the low five bits of gameType decide: 34 & 31 is 2, a travel request, while 11 & 31 is
    // 11, a plain one. The message still carries the full value.
    trans->m_travel = (gameType & 31) == 2;
    msg.id = trans->m_travel ? GC_AUTH_CMSG_MAP_SERVER_TRAVEL : GC_AUTH_CMSG_MAP_SERVER;
    msg.gameType = gameType;
    msg.mapId = mapId;
    msg.district = district;
    // Resolved now, so the request and the result both carry the actual region and a later
    // GcSetRegion does not affect them.
    msg.region = region == GC_REGION_CURRENT ? GcGetRegion() : region;
    msg.language = language;
    // The optional inputs, when null, leave the zeros that m_request started with. Travel data
    // given for a plain request is dropped.
    if (characterName)
        StrCopy(msg.characterName, characterName, GC_NAME_CHARS);
    if (characterId)
        memcpy(msg.characterId, characterId, GC_GUID_BYTES);
    if (travelData && trans->m_travel)
        memcpy(msg.travelData, travelData, GC_TRAVEL_DATA_BYTES);

    GcMapServerResult& result = trans->m_result;
    result.gameType = gameType;
    result.district = district;
    result.region = msg.region;
    result.language = language;
    memcpy(result.characterId, msg.characterId, GC_GUID_BYTES);
    static_assert(GC_GAME_CHARACTER_ID_BYTES == GC_GUID_BYTES, "the connect record's character id");
    // Takes effect at once, without waiting for the reply. After requests for two characters, the
    // next GcGameConnect carries the second one's id; a null characterId makes it all zeros.
    IGcSetNextCharacterId(msg.characterId);
    // The last step: msg and result refer into trans, which now belongs to the transaction queue's
    // side.
    IGcAuthStart(trans);
}

void GcRequestDefaultMapServer() {
    // Type 11 makes this a plain request. The null character id also clears the one kept for the
    // next connect record.
    GcRequestMapServer(11, 0, 0, GC_REGION_CURRENT, nullptr, nullptr, nullptr, 0);
}
