// The install record: what only the install module itself uses.
#pragma once

#include "base/os/install/install.h"

#include <cstdint>

// A text value of the record: under the current user, else under the local
// machine. Answers where it was found as the variant of the install that
// wrote it (INSTALL_ACTION_USER or INSTALL_ACTION_MACHINE), or 0 with dst
// empty.
uint32_t IInstallReadRecordString(const char16_t value[], unsigned chars, char16_t dst[]);

// Whether the user may write a folder; otherwise install text 5 is shown.
bool IInstallCanWriteFolder(const char16_t folder[]);

// Shows an install text in a message box over the current plain window,
// under the caption of install text 0, and logs it.
void IInstallShowMessage(unsigned textIndex);
