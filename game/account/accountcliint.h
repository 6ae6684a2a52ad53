// What only the account client uses: its record, the template store inside
// it, and the checks its tests and fuzz targets read.
#pragma once

#include "game/account/accountcli.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/idmgr.h"

#include <cstdint>

struct AccountCliFeature {
    uint32_t feature;
    uint32_t total;
    uint32_t used;
};

// Times are seconds of TimeGetSeconds; warned holds one bit per warning.
struct AccountCliPromotion {
    uint32_t promotion;
    uint32_t duration;
    uint32_t expireA;
    uint32_t expireB;
    uint32_t warned;
};

// An unlock's values are count values of the values array from start.
struct AccountCliPvpUnlock {
    uint32_t unlock;
    uint32_t start;
    uint32_t count;
};

// Template store -------------------------------------------------------------

struct AccountTemplateDir {
    uint32_t dirId;
    char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS];
    uint32_t type;
    THashLink hashLink;
};

struct AccountTemplateRecord {
    uint32_t templateId;
    char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS];
    uint32_t store;
    uint32_t type;
    // Present when its first word (profPrimary, itemCount) is not 0.
    union {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
    } data;
    THashLink hashLink;
};

// Ids name records through an id manager: slot 0 is none, and a released id
// is the next one handed out.
template <class T>
class CAccountIdManager {
public:
    uint32_t Add(T* record) { return m_ids.Register(record); }
    void Release(uint32_t id) {
        m_ids.Unregister(id);
        m_ids.Flush();
    }
    bool Validate(uint32_t id) const { return m_ids.Find(id) != nullptr; }
    T* Get(uint32_t id) const { return m_ids.Find(id); }
    uint32_t SlotCount() const { return m_ids.SlotCount(); }

private:
    TIdMgr<T> m_ids;
};

class CAccountTemplateStore {
public:
    CAccountTemplateStore();
    // Every template is forgotten, announced as it goes.
    ~CAccountTemplateStore();
    CAccountTemplateStore(const CAccountTemplateStore&) = delete;
    CAccountTemplateStore& operator=(const CAccountTemplateStore&) = delete;

    void Refresh(uint32_t type);
    bool IsReady(uint32_t type) const;
    void Rescan(uint32_t type);
    bool DirFind(uint32_t type, const char16_t filter[], uint32_t* dirId) const;
    bool FindByPath(uint32_t type, const char16_t filter[], uint32_t* templateId) const;
    const char16_t* DirGetPath(uint32_t dirId) const;
    const char16_t* GetName(uint32_t templateId) const;
    uint32_t GetStore(uint32_t templateId) const;
    uint32_t GetType(uint32_t templateId) const;
    bool LoadSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error);
    bool LoadEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error);
    bool SaveSkill(uint32_t store, const char16_t name[], const AccountTemplateDataSkill& data,
                   uint32_t* error);
    bool SaveEquip(uint32_t store, const char16_t name[], const AccountTemplateDataEquip& data,
                   uint32_t* error);
    bool Delete(uint32_t templateId, uint32_t* error);
    void Rename(uint32_t templateId, const char16_t newName[], uint32_t* error);

private:
    AccountTemplateRecord* GetRecord(uint32_t templateId) const;
    AccountTemplateRecord* FindRecord(const char16_t path[], uint32_t store, uint32_t type) const;
    AccountTemplateDir* FindDir(const char16_t path[], uint32_t type) const;
    void AddDir(const char16_t path[], uint32_t type);
    AccountTemplateRecord* AddRecord(const char16_t path[], uint32_t store, uint32_t type);
    void RemoveRecord(AccountTemplateRecord* record);
    void ScanDirs(uint32_t type);
    void ScanFiles(uint32_t type);
    bool ReadCode(const AccountTemplateRecord& record, TArray<char16_t>* code, uint32_t* error) const;
    bool Save(uint32_t store, uint32_t type, const char16_t name[], const void* data, bool overwrite,
              uint32_t* error);
    bool LoadData(AccountTemplateRecord* record, uint32_t type, uint32_t* error);

    uint32_t m_state[ACCOUNT_TEMPLATE_TYPES];
    CAccountIdManager<AccountTemplateDir> m_templateDirIdManager;
    HASH_DECLARE(AccountTemplateDir, hashLink) m_dirTable;
    CAccountIdManager<AccountTemplateRecord> m_templateIdManager;
    HASH_DECLARE(AccountTemplateRecord, hashLink) m_templateTable;
};

// The record -----------------------------------------------------------------

struct AccountCliContext {
    TArray<AccountCliFeature> m_features;     // sorted by feature, one record each
    TArray<AccountCliPromotion> m_promotions; // in arrival order
    CAccountTemplateStore m_templates;
    CBitArray m_unlockFlags;
    TArray<uint32_t> m_pvpValues;
    TArray<AccountCliPvpUnlock> m_pvpIndex; // sorted by unlock, one record for each unlocked bit
    CBitArray m_pvpUnlocked;
    // The list the server is streaming; it replaces the three above whole.
    TArray<uint32_t> m_pendingValues;
    TArray<AccountCliPvpUnlock> m_pendingIndex;
    CBitArray m_pendingUnlocked;
    CBitArray m_skillsUnlocked;
    uint32_t m_unlockState; // bit 0: a complete unlock list arrived
};

AccountCliContext* IAccountCliGetContext();

// The record of the unlock in the sorted index, or null.
AccountCliPvpUnlock* IAccountCliFindUnlock(TArray<AccountCliPvpUnlock>* index, uint32_t unlock);

// A digest of every member the server's messages reach: equal digests before
// and after a refused message show that it changed nothing.
uint64_t IAccountCliGetStateDigest();
// Null while the unlock members agree (one sorted record for each set bit,
// every record's values inside the values array); else the first broken rule.
const char* IAccountCliCheckInvariants();
