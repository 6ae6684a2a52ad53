// Install texts and the install record's location.

#include "base/os/install/instrint.h"

#include "base/os/core/err.h"
#include "base/os/osreg.h"
#include "base/os/path.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstring>

namespace {

// Pointers only, never copies of the texts, so the strings passed to InstallSetRegistryFolder must
// stay valid as long as InstallGetString may be called.
const char* s_installStrings[INSTALL_STRINGS];
uint8_t s_instanceId[INSTALL_INSTANCE_ID_BYTES];
// Empty until InstallSetRegistryFolder has run. The asserts in this file use that emptiness as the
// sign that the set-up is still to come.
char16_t s_registryFolder[OS_MAX_PATH];
// Sized for any product name a translation may give.
char16_t s_localizedGameName[256];

// A value of the install record: under the current user, else under the
// local machine.
bool IReadRecordString(const char16_t value[], unsigned chars, char16_t dst[]) {
    ASSERT(s_registryFolder[0]);
    for (const uint32_t root : {OS_REG_ROOT_CURRENT_USER, OS_REG_ROOT_LOCAL_MACHINE}) {
        const HOsRegKey key = OsRegOpenKey(root, s_registryFolder, OS_REG_ACCESS_READ);
        // Only a query that fails moves the search on to the local machine.
        const bool found = OsRegQueryString(key, value, chars, dst);
        OsRegCloseKey(key);
        if (found)
            return true;
    }
    dst[0] = 0;
    return false;
}

} // namespace

void InstallSetRegistryFolder(const char* const strings[INSTALL_STRINGS],
                              const uint8_t instanceId[INSTALL_INSTANCE_ID_BYTES]) {
    ASSERT(strings);
    ASSERT(instanceId);
    ASSERT(!s_registryFolder[0]);
    // The texts must be in place before the product name is widened below, because
    // InstallGetString reads them from s_installStrings.
    for (unsigned i = 0; i < INSTALL_STRINGS; ++i)
        s_installStrings[i] = strings[i];
    memcpy(s_instanceId, instanceId, sizeof(s_instanceId));
    StrFromUtf8(s_localizedGameName, InstallGetString(INSTALL_TEXT_PRODUCT),
                (unsigned)arrsize(s_localizedGameName));
    // The key is built from ProductGetName and not from the localised name, so a changed
    // translation does not move the record.
    StrPrintf(s_registryFolder, OS_MAX_PATH, u"Software\\Quillbex\\%s", ProductGetName());
}

const char* InstallGetString(unsigned index) {
    ASSERT(index < arrsize(s_installStrings));
    return s_installStrings[index] ? s_installStrings[index] : "";
}

void InstallGetString(unsigned index, char16_t dst[], unsigned chars) {
    ASSERT(dst);
    ASSERT(chars);
    StrFromUtf8(dst, InstallGetString(index), chars);
}

const char16_t* IInStrGetLocalizedGameName() {
    return s_localizedGameName;
}

void InstallGetPath(unsigned chars, char16_t dst[]) {
    ASSERT(dst);
    ASSERT(chars);
    char16_t recorded[OS_MAX_PATH];
    // A missing value, an empty one and one that PathFromString refuses all end the same way, with
    // dst empty.
    if (!IReadRecordString(u"Path", OS_MAX_PATH, recorded) || !recorded[0] ||
        !PathFromString(dst, recorded, chars))
        dst[0] = 0;
}

const char16_t* IInstallGetRegistryFolder() {
    ASSERT(s_registryFolder[0]);
    return s_registryFolder;
}
