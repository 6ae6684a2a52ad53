// What only the game's dialog look and its tests use.
#pragma once

#include <cstdint>

// The title bar's text: the title, and the hot key in brackets after two
// blanks when there is one; cut to fit chars (terminator included).
void IUiCtlDlgFormatTitle(const char16_t title[], const char16_t hotkey[], char16_t dst[], uint32_t chars);
