// Install texts and the install record's location.
//
// The application shell hands the platform layer the localised texts of the
// install steps (the folder dialog, the folder check's messages, shortcut
// names) and the game's instance id once at start-up; the install record
// lives in the registry under "Software\Quillbex\Kestrune". Reading a value
// of the record looks under the current user first and then under the local
// machine.
#pragma once

#include <cstdint>

constexpr unsigned INSTALL_STRINGS = 15;

// The roles of the install texts (UTF-8).
enum : unsigned {
    INSTALL_TEXT_PRODUCT = 0,      // product display name: captions, shortcut and folder names
    INSTALL_TEXT_FOLDER_LABEL = 1, // the folder dialog's first label
    INSTALL_TEXT_FOLDER_HINT = 2,  // the folder dialog's second label
    INSTALL_TEXT_FOLDER_TITLE = 3, // the folder dialog's title
    INSTALL_TEXT_FOLDER_CHECK = 4, // caption of the folder messages, lead of a missing path
    INSTALL_TEXT_FOLDER_ERROR = 5, // lead of other folder errors; rights that cannot be had
    INSTALL_TEXT_OK = 6,
    INSTALL_TEXT_CANCEL = 7,
    INSTALL_TEXT_SUPPORT_NAME_1 = 9,
    INSTALL_TEXT_SUPPORT_NAME_2 = 10,
    INSTALL_TEXT_SUPPORT_URL_1 = 11,
    INSTALL_TEXT_SUPPORT_URL_2 = 12,
    INSTALL_TEXT_LOW_DISK = 13, // format: the MB needed, the MB free (two %u)
    INSTALL_TEXT_UNINSTALLED = 14,
};

// Bytes of the game's instance id.
constexpr unsigned INSTALL_INSTANCE_ID_BYTES = 16;

// Keeps the texts (which live as long as the program) and the instance id,
// and fixes the install record's key. Once only.
void InstallSetRegistryFolder(const char* const strings[INSTALL_STRINGS],
                              const uint8_t instanceId[INSTALL_INSTANCE_ID_BYTES]);

// An install text ("" for one the shell left null); the second form widens it
// into dst.
const char* InstallGetString(unsigned index);
void InstallGetString(unsigned index, char16_t dst[], unsigned chars);

// The recorded program path ("Path") as a full path, or empty.
void InstallGetPath(unsigned chars, char16_t dst[]);
