// Installing and uninstalling.

#include "base/os/install/install.h"
#include "base/os/install/instactionint.h"
#include "base/os/install/instr.h"
#include "base/os/install/instrecordint.h"
#include "base/os/install/instrint.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/core/log.h"

bool InstallRun(const void* image, size_t bytes, const char16_t target[],
                const uint8_t sha256[OS_PATCH_DIGEST_BYTES], bool imageFlag) {
    ASSERT(target);
    ASSERT(image || !bytes);
    ASSERT(sha256 || !bytes);
    // Checked before anything is written, so a wrong image leaves the system as it was. With bytes
    // at 0 there is no image and no check.
    if (bytes && !OsPatchCheckImage(image, bytes, sha256))
        return false;
    char16_t program[OS_MAX_PATH];
    if (!PathFromString(program, target, OS_MAX_PATH)) {
        LogPrint(2, u"Install: the program path %s cannot be used", target);
        return false;
    }
    uint32_t done;
    bool installed;
    {
        // The inner scope destroys the list before the result is logged and before OsPatchApply
        // runs.
        CInstallActionList list;
        IInstallBuildActions(&list, program, image, bytes);
        // Sets done to the variant that took the install, which the log line below reports.
        installed = IInstallActionsApply(&list, &done);
    }
    char16_t shown[OS_MAX_PATH];
    PathToSystemForm(shown, program, OS_MAX_PATH);
    if (!installed) {
        LogPrint(2, u"Install: installing %s failed and was undone", shown);
        return false;
    }
    LogPrint(1, u"Install: installed %s %s", shown,
             done == INSTALL_ACTION_MACHINE ? u"for every user" : u"for this user");
    // Reached only after every required step has succeeded. The answer stays true whatever comes
    // of this call.
    OsPatchApply(image, bytes, program, sha256, imageFlag);
    return true;
}

void InstallUninstall() {
    char16_t recorded[OS_MAX_PATH];
    char16_t program[OS_MAX_PATH];
    // The root that holds the path also decides which variant gets undone, the user's before the
    // machine's.
    const uint32_t where = IInstallReadRecordString(u"Path", OS_MAX_PATH, recorded);
    if (!where || !recorded[0] || !PathFromString(program, recorded, OS_MAX_PATH)) {
        LogPrintA(1, "Uninstall: no install is recorded");
        return;
    }
    {
        CInstallActionList list;
        // Rebuilds the steps from the recorded path alone. No image is passed, since the list is
        // only undone and never applied.
        IInstallBuildActions(&list, program, nullptr, 0);
        IInstallActionsUndo(&list, where);
    }
    // The variant that was not installed may hold another install's record.
    OsRegDeleteKey(where == INSTALL_ACTION_USER ? OS_REG_ROOT_CURRENT_USER : OS_REG_ROOT_LOCAL_MACHINE,
                   IInstallGetRegistryFolder());
    IInstallShowMessage(INSTALL_TEXT_UNINSTALLED);
}
