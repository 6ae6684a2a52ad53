// Install lists: running and undoing them, and the list of this program's
// install.

#include "base/os/install/install.h"
#include "base/os/install/instactionint.h"
#include "base/os/install/instrint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

namespace {

constexpr char16_t INSTALL_MAKER_KEY[] = u"Software\\Quillbex";
// Menu entries are for reading and running; launchers on the desktop must
// be executable for file managers to start them.
constexpr unsigned INSTALL_ENTRY_MODE = 0644;
constexpr unsigned INSTALL_LAUNCHER_MODE = 0755;

// An action of one variant is skipped once the install took the other.
bool ISkipped(const CInstallAction* action, uint32_t done) {
    const uint32_t variant = action->Flags() & INSTALL_ACTION_VARIANTS;
    return ((done & INSTALL_ACTION_MACHINE) && (variant & INSTALL_ACTION_USER)) ||
           ((done & INSTALL_ACTION_USER) && (variant & INSTALL_ACTION_MACHINE));
}

// The desktop-file id of the entries: the maker's and the product's names
// in lower case, "quillbex-kestrune".
void IEntryName(char16_t dst[], unsigned chars, const char16_t suffix[]) {
    char16_t product[64];
    StrCopyLower(product, ProductGetName(), 64);
    StrPrintf(dst, chars, u"quillbex-%s%s.desktop", product, suffix);
}

// A file in a folder; false when it does not fit.
bool IJoin(char16_t dst[], const char16_t folder[], const char16_t name[]) {
    return StrPrintf(dst, OS_MAX_PATH, u"%s\\%s", folder, name) + 1 < (int)OS_MAX_PATH;
}

// The entries in one folder: the program's, with its Uninstall action and
// the support links in the menus.
void IAddEntries(CInstallActionList* list, unsigned folderId, const char16_t program[], uint32_t flags) {
    char16_t folder[OS_MAX_PATH];
    if (!InstallGetSpecialFolder(folderId, false, OS_MAX_PATH, folder))
        return;
    const bool menu = folderId != INSTALL_FOLDER_USER_DESKTOP;
    const char16_t* name = IInStrGetLocalizedGameName();
    if (!name[0])
        name = ProductGetName();
    char16_t file[OS_MAX_PATH];
    char16_t path[OS_MAX_PATH];
    list->Add(new CInstallCreateFolderKept(folder, flags));
    IEntryName(file, OS_MAX_PATH, u"");
    if (IJoin(path, folder, file))
        list->Add(new CInstallShortcut(path, name, program, menu,
                                       menu ? INSTALL_ENTRY_MODE : INSTALL_LAUNCHER_MODE, flags));
    if (!menu)
        return;
    static const struct {
        unsigned nameText;
        unsigned urlText;
        const char16_t* suffix;
    } s_links[] = {
        {INSTALL_TEXT_SUPPORT_NAME_1, INSTALL_TEXT_SUPPORT_URL_1, u"-support-1"},
        {INSTALL_TEXT_SUPPORT_NAME_2, INSTALL_TEXT_SUPPORT_URL_2, u"-support-2"},
    };
    for (const auto& link : s_links) {
        char16_t linkName[256];
        InstallGetString(link.nameText, linkName, 256);
        const char* const url = InstallGetString(link.urlText);
        IEntryName(file, OS_MAX_PATH, link.suffix);
        if (linkName[0] && url[0] && IJoin(path, folder, file))
            list->Add(new CInstallWebShortcut(path, linkName, url, INSTALL_ENTRY_MODE, flags));
    }
}

// A registry value in both variants.
void IAddRecordValue(CInstallActionList* list, const char16_t key[], const char16_t value[],
                     const char16_t text[]) {
    list->Add(new CInstallRegString(OS_REG_ROOT_LOCAL_MACHINE, key, value, text, INSTALL_ACTION_MACHINE));
    list->Add(new CInstallRegString(OS_REG_ROOT_CURRENT_USER, key, value, text, INSTALL_ACTION_USER));
}

} // namespace

bool IInstallActionsApply(CInstallActionList* list, uint32_t* done) {
    ASSERT(list);
    ASSERT(done);
    uint32_t variant = 0;
    CInstallAction* stopped = nullptr;
    for (CInstallAction* action = list->Head(); action; action = list->Next(action)) {
        if (ISkipped(action, variant))
            continue;
        if (action->Perform()) {
            variant |= action->Flags() & INSTALL_ACTION_VARIANTS;
            continue;
        }
        const uint32_t own = action->Flags() & INSTALL_ACTION_VARIANTS;
        if (!own || variant) {
            if (action->Flags() & INSTALL_ACTION_OPTIONAL)
                continue;
            stopped = action;
            break;
        }
        // The first variant that fails leaves the install to the other:
        // without the rights for every user, the install is the user's own.
        variant = own == INSTALL_ACTION_MACHINE ? INSTALL_ACTION_USER : INSTALL_ACTION_MACHINE;
    }
    *done = variant;
    if (!stopped)
        return true;
    for (CInstallAction* action = stopped; action; action = list->Prev(action)) {
        if (!ISkipped(action, variant))
            action->Revert();
    }
    return false;
}

void IInstallActionsUndo(CInstallActionList* list, uint32_t done) {
    ASSERT(list);
    for (CInstallAction* action = list->Tail(); action; action = list->Prev(action)) {
        if (!ISkipped(action, done))
            action->Revert();
    }
}

void IInstallBuildActions(CInstallActionList* list, const char16_t program[], const void* image,
                          size_t bytes) {
    ASSERT(list);
    ASSERT(program);
    const char16_t* const recordKey = IInstallGetRegistryFolder();
    // The program's folder, with its separator: the log pattern goes on it.
    char16_t folder[OS_MAX_PATH];
    StrCopy(folder, program, OS_MAX_PATH);
    *PathFindFileName(folder) = 0;

    list->Add(new CInstallCreateFolder(folder, 0));
    list->Add(new CInstallProgram(program, image, bytes, 0));
    IAddRecordValue(list, INSTALL_MAKER_KEY, u"", u"");
    IAddRecordValue(list, recordKey, u"Path", program);
    char16_t running[OS_MAX_PATH];
    if (!PathGetProgramFile(running, OS_MAX_PATH))
        running[0] = 0;
    IAddRecordValue(list, recordKey, u"Src", running);
    if (!bytes)
        LogPrintA(1, "Install: the system has no games folder and no Media Center: not available");

    // All users' menu, the user's menu, the user's desktop: there is no
    // desktop for all users.
    IAddEntries(list, INSTALL_FOLDER_MACHINE_APPLICATIONS, program,
                INSTALL_ACTION_MACHINE | INSTALL_ACTION_OPTIONAL);
    IAddEntries(list, INSTALL_FOLDER_USER_APPLICATIONS, program,
                INSTALL_ACTION_USER | INSTALL_ACTION_OPTIONAL);
    IAddEntries(list, INSTALL_FOLDER_USER_DESKTOP, program, INSTALL_ACTION_USER | INSTALL_ACTION_OPTIONAL);

    if (!image) {
        // What the program leaves beside itself: its archive, an update's
        // copy, its logs.
        char16_t pattern[OS_MAX_PATH];
        StrCopy(pattern, program, OS_MAX_PATH);
        char16_t* const extension = PathFindExtension(pattern);
        StrCopy(extension, u".dat", (unsigned)(OS_MAX_PATH - (extension - pattern)));
        list->Add(new CInstallDeleteOnUndo(pattern, 0));
        if (OsPatchGetTempPath(program, OS_PATCH_TMP_NAME, pattern, OS_MAX_PATH))
            list->Add(new CInstallDeleteOnUndo(pattern, 0));
        if (StrPrintf(pattern, OS_MAX_PATH, u"%s*.log", folder) + 1 < (int)OS_MAX_PATH)
            list->Add(new CInstallDeleteOnUndo(pattern, 0));
    }
}
