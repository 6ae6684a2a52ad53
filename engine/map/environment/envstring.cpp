// The strings of every record, interned and counted: many records name
// the same textures.

#include "engine/map/environment/envint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

#include <atomic>

namespace {

// One interned string, alive while its count is above zero. The entry owns text, and that same
// pointer is what the settings hold.
struct EnvString {
    char16_t* text;
    std::atomic<uint32_t> refs;
    THashLink link;
};

HASH_DECLARE(EnvString, link) & Cache() {
    static HASH_DECLARE(EnvString, link) cache;
    return cache;
}

EnvString* FindString(const char16_t text[]) {
    // Case is ignored, so "A.dds" and "a.dds" share one entry, spelt as it was first acquired.
    return Cache().Find(StrHashI(text), [text](const EnvString& s) { return !StrCmpI(s.text, text); });
}

const char16_t* Acquire(const char16_t text[]) {
    if (!text)
        return nullptr;
    EnvString* entry = FindString(text);
    if (!entry) {
        entry = new (MEM_ALLOC_ZERO(sizeof(EnvString))) EnvString();
        entry->text = StrDup(text);
        Cache().Insert(entry, StrHashI(text));
    }
    // A new entry starts at zero, so this gives it its first reference.
    entry->refs.fetch_add(1);
    return entry->text;
}

void Release(const char16_t text[]) {
    if (!text)
        return;
    EnvString* const obj = FindString(text);
    ASSERTMSG(obj, "obj");
    // fetch_sub returns the count before the drop: 1 means the last reference has just gone.
    if (obj->refs.fetch_sub(1) != 1)
        return;
    // The entry leaves the table before its text is freed, because lookups compare that text.
    Cache().Remove(obj);
    MemFree(obj->text);
    obj->~EnvString();
    MemFree(obj);
}

// Acquiring and releasing both walk this list, which keeps the counts balanced; a new string field
// has to be added here.
template <class Visit>
void EachString(EnvSettings* s, Visit visit) {
    visit(&s->clouds.texture);
    visit(&s->label);
    visit(&s->sky.rampTexture);
    visit(&s->sky.cloudTexture1);
    visit(&s->sky.cloudTexture2);
    visit(&s->sky.sunTexture);
    visit(&s->water.patternTexture);
    visit(&s->water.perturbTexture);
}

} // namespace

void IEnvAcquireStrings(EnvSettings* settings) {
    EachString(settings, [](const char16_t** field) { *field = Acquire(*field); });
}

// The fields keep their old pointers, so the caller must overwrite or drop them.
void IEnvReleaseStrings(EnvSettings* settings) {
    EachString(settings, [](const char16_t** field) { Release(*field); });
}

uint32_t EnvStringRefs(const char16_t text[]) {
    const EnvString* const entry = FindString(text);
    return entry ? entry->refs.load() : 0;
}

uint32_t EnvStringCount() {
    uint32_t count = 0;
    for (const EnvString* s = Cache().Head(); s; s = Cache().Next(s))
        ++count;
    return count;
}
