// The texts the platform layer shows before the game's own text system runs:
// the crash dialog's and the install steps'. They are the shell's to give,
// as they name the game; they stay English until the installer is
// localised.

#include "game/main/mainint.h"

#include "base/os/errdump/errdump.h"
#include "base/os/install/instr.h"

namespace {

const char* const s_crashTexts[ERR_DIALOG_TEXTS] = {
    "&Send report to Quillbex",
    "Don't send",
    ("Kestrune has met a serious error and cannot go on. You can help prevent this error in the future by "
     "reporting it to Quillbex: please press the send button."),
    ("Your help in tracking this error is greatly appreciated; your email address will be used only in "
     "relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Quillbex. Thank you for your help!",
    "An error prevented your report from being sent to Quillbex.",
    "Cancel send:%u",
    "Sho&w details >>",
};

const char* const s_installTexts[INSTALL_STRINGS] = {
    "Kestrune",
    "Install Kestrune to:",
    "Choose a folder below, or type its path.",
    "Kestrune Setup",
    "The install folder cannot be made:",
    "Kestrune cannot use this folder; please choose a folder of your own:",
    "OK",
    "Cancel",
    nullptr,
    "Kestrune Support",
    "Kestrune Website",
    "https://support.kestrune.example/",
    "https://www.kestrune.example/",
    "Kestrune needs %u MB of free space; the folder's disk has %u MB free.",
    "Kestrune has been removed from this computer.",
};

// The game's instance id, under which the install registers its entries.
const uint8_t s_instanceId[INSTALL_INSTANCE_ID_BYTES] = {
    0x4b, 0x73, 0x74, 0x72, 0x75, 0x6e, 0x65, 0x2d, 0x9e, 0x37, 0x79, 0xb9, 0x7f, 0x4a, 0x7c, 0x15,
};

} // namespace

void IMainSetTexts() {
    for (unsigned index = 0; index < ERR_DIALOG_TEXTS; ++index)
        ErrSetDialogText(index, s_crashTexts[index]);
    InstallSetRegistryFolder(s_installTexts, s_instanceId);
}
