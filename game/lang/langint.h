// What only the language list and its tests use.
#pragma once

// Builds the display order from the user's locale again. The module's
// static initialiser does it once at start-up; tests that change the locale
// variables call it after.
void ILangBuildOrder();
