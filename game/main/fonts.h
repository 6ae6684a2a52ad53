// The interface's fonts and text styles as the program registers them at
// start: the body font of the game's archive for every font index, at the
// first font set and scale step, and the body text style.
#pragma once

// Registers them; once, before the frame system draws any text.
void GameRegisterFonts();
