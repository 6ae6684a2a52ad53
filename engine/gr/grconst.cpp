// Named shader constants.
//
// Entries are never removed while the program runs, so an index, and the
// name returned for it, stay valid to the end; the table and its entries go
// at exit. The table's order is the order of registration.
#include "engine/gr/grconst.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <new>

namespace {

// One block per constant: the entry, then the name and its terminator.
struct CIGrConstEntry {
    THashLink m_hashLink;
    uint32_t m_index;
    uint32_t m_registerCount;

    const char* Name() const { return (const char*)(this + 1); }
};

class CIGrConstTable {
public:
    ~CIGrConstTable() {
        while (CIGrConstEntry* const entry = m_entries.Head()) {
            entry->~CIGrConstEntry();
            MemFree(entry);
        }
    }

    CIGrConstEntry* Find(const char name[], uint32_t hash) const {
        return m_entries.Find(hash,
                              [name](const CIGrConstEntry& entry) { return !StrCmpA(entry.Name(), name); });
    }

    CIGrConstEntry* Add(const char name[], uint32_t hash, uint32_t registerCount) {
        const unsigned nameBytes = StrLenA(name) + 1;
        void* const block = MEM_ALLOC(sizeof(CIGrConstEntry) + nameBytes);
        CIGrConstEntry* const entry = new (block) CIGrConstEntry;
        entry->m_index = m_nextIndex++;
        entry->m_registerCount = registerCount;
        MemCopy((char*)(entry + 1), name, nameBytes);
        m_entries.Insert(entry, hash);
        return entry;
    }

    const CIGrConstEntry* Head() const { return m_entries.Head(); }
    const CIGrConstEntry* Next(const CIGrConstEntry* entry) const { return m_entries.Next(entry); }

private:
    HASH_DECLARE(CIGrConstEntry, m_hashLink) m_entries;
    uint32_t m_nextIndex = 0;
};

// Built on first use, so static initialisers elsewhere may already ask for
// indices; destroyed at exit.
CIGrConstTable& Table() {
    static CIGrConstTable s_table;
    return s_table;
}

} // namespace

uint32_t GrMaterialConstRegister(const char name[], uint32_t registerCount) {
    ASSERT(name);
    CIGrConstTable& table = Table();
    const uint32_t hash = StrHashA(name);
    CIGrConstEntry* const entry = table.Find(name, hash);
    if (!entry)
        return table.Add(name, hash, registerCount)->m_index;
    // Shaders that disagree on a constant's size are drawn with the smaller,
    // so neither reads past what the other set.
    if (registerCount != entry->m_registerCount) {
        LogPrintA(2, "Constant %s already specified as %u registers not %u.", name, entry->m_registerCount,
                  registerCount);
        if (registerCount < entry->m_registerCount)
            entry->m_registerCount = registerCount;
    }
    return entry->m_index;
}

uint32_t GrMaterialConstGetIndex(const char name[]) {
    return GrMaterialConstRegister(name, 1);
}

const char* DdiMaterialConstGetName(uint32_t index) {
    const CIGrConstTable& table = Table();
    for (const CIGrConstEntry* entry = table.Head(); entry; entry = table.Next(entry)) {
        if (entry->m_index == index)
            return entry->Name();
    }
    return "";
}
