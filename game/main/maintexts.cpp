// The texts the platform layer shows before the game's own text system runs:
// the crash dialog's and the install steps'. They come from the texts
// embedded in the program, in the system's language where it has them.

#include "game/main/mainint.h"

#include "game/const/consttext.h"

#include "base/os/errdump/errdump.h"
#include "base/os/install/instr.h"

namespace {

// The crash dialog's texts, in its order: the embedded texts from the send
// button's on.
constexpr uint32_t CRASH_TEXT_FIRST = 42;

// The embedded text of each install text; NO_TEXT leaves it null.
constexpr uint32_t NO_TEXT = 0xFFFFFFFF;
constexpr uint32_t s_installTextIds[INSTALL_STRINGS] = {
    27,      // product
    28,      // "&Location": the folder label
    26,      // the virus scanner hint
    30,      // "Select installation folder": the dialog's title
    31,      // "Invalid folder name": a missing path
    32,      // "Error: unable to create folder.": other folder errors
    33,      // OK
    34,      // Cancel
    NO_TEXT, // a default folder: the platform's own
    36,      // the web site's name
    37,      // the support web site's name
    38,      // the web site's address
    39,      // the support web site's address
    40,      // the free space needed and found
    41,      // uninstalled
};

// The install dialog draws plain text: the labels lose their mnemonic
// marks. Room for the longest label.
constexpr unsigned LABEL_BYTES = 128;
char s_plainTexts[INSTALL_STRINGS][LABEL_BYTES];

const char* WithoutMnemonic(unsigned index, const char text[]) {
    char* const out = s_plainTexts[index];
    unsigned length = 0;
    for (const char* in = text; *in && length + 1 < LABEL_BYTES; ++in) {
        if (*in == '&' && in[1] != '&')
            continue;
        out[length++] = *in == '&' ? *++in : *in;
    }
    out[length] = 0;
    return out;
}

// The game's instance id, under which the install registers its entries.
const uint8_t s_instanceId[INSTALL_INSTANCE_ID_BYTES] = {
    0x4b, 0x73, 0x74, 0x72, 0x75, 0x6e, 0x65, 0x2d, 0x9e, 0x37, 0x79, 0xb9, 0x7f, 0x4a, 0x7c, 0x15,
};

} // namespace

void IMainSetTexts() {
    for (unsigned index = 0; index < ERR_DIALOG_TEXTS; ++index)
        ErrSetDialogText(index, ConstTextEmbGet(CRASH_TEXT_FIRST + index));
    static const char* installTexts[INSTALL_STRINGS];
    for (unsigned index = 0; index < INSTALL_STRINGS; ++index) {
        const uint32_t id = s_installTextIds[index];
        installTexts[index] = id == NO_TEXT ? nullptr : WithoutMnemonic(index, ConstTextEmbGet(id));
    }
    InstallSetRegistryFolder(installTexts, s_instanceId);
}
