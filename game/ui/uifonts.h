// The interface's fonts and text styles as the program registers them at
// start, from the constant tables.
#pragma once

// Registers them; once, before the frame system draws any text.
void UiRegisterFonts();
