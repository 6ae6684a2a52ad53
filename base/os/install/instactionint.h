// Install actions: what only the install module itself uses.
//
// Each action applies one step of an install and undoes it again. An action
// that was applied undoes exactly what it changed, restoring what it
// replaced; an action that was only built (as for uninstalling) removes what
// an install would have made.
#pragma once

#include "base/os/osreg.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"

#include <cstddef>
#include <cstdint>

// Action flags.
enum : uint32_t {
    INSTALL_ACTION_MACHINE = 1, // the machine-wide variant
    INSTALL_ACTION_USER = 2,    // the per-user variant
    INSTALL_ACTION_VARIANTS = 3,
    INSTALL_ACTION_OPTIONAL = 4, // a failure does not stop the install
};

class CInstallAction {
public:
    explicit CInstallAction(uint32_t flags) : m_flags(flags) {}
    virtual ~CInstallAction() = default;
    CInstallAction(const CInstallAction&) = delete;
    CInstallAction& operator=(const CInstallAction&) = delete;

    // Applies the action; true on success.
    bool Perform();
    // Undoes it; nothing after a failed apply, which changed nothing.
    void Revert();

    uint32_t Flags() const { return m_flags; }

    TLink m_link;

protected:
    virtual bool Apply() = 0;
    virtual void Undo() = 0;

    // During the undo: whether the action was applied, or only built.
    bool Applied() const { return m_state == STATE_APPLIED; }

private:
    enum : unsigned { STATE_BUILT, STATE_APPLIED, STATE_FAILED };

    uint32_t m_flags;
    unsigned m_state = STATE_BUILT;
};

// The list of an install; deleting it deletes its actions.
class CInstallActionList : public TList<CInstallAction> {
public:
    CInstallActionList() = default;
    ~CInstallActionList() { DeleteAll(); }
    CInstallActionList(const CInstallActionList&) = delete;
    CInstallActionList& operator=(const CInstallActionList&) = delete;

    // Appends an action the list then owns.
    void Add(CInstallAction* action);
};

// A folder made with its parents. The undo of an applied action removes the
// folders it made; otherwise the folder alone, when it is empty: its parents
// may be the user's own.
class CInstallCreateFolder : public CInstallAction {
public:
    CInstallCreateFolder(const char16_t folder[], uint32_t flags, bool kept = false);

protected:
    bool Apply() override;
    void Undo() override;

private:
    char16_t m_folder[OS_MAX_PATH];
    char16_t m_created[OS_MAX_PATH]; // the topmost folder the apply made
    bool m_kept;                     // the undo leaves the folder
};

// The same, left in place by the undo: a folder that others share.
class CInstallCreateFolderKept : public CInstallCreateFolder {
public:
    CInstallCreateFolderKept(const char16_t folder[], uint32_t flags)
        : CInstallCreateFolder(folder, flags, true) {}
};

// A file written whole with a mode; the undo deletes it.
class CInstallWriteFile : public CInstallAction {
public:
    CInstallWriteFile(const char16_t path[], const void* data, size_t bytes, unsigned mode, uint32_t flags);

protected:
    bool Apply() override;
    void Undo() override;
    // Lets a derived action make its content first; false when it cannot.
    CInstallWriteFile(const char16_t path[], unsigned mode, uint32_t flags);
    TArray<uint8_t> m_data;
    bool m_valid = true;

private:
    char16_t m_path[OS_MAX_PATH];
    unsigned m_mode;
};

// A desktop entry that starts the program, with an "Uninstall" action when
// asked.
class CInstallShortcut : public CInstallWriteFile {
public:
    CInstallShortcut(const char16_t path[], const char16_t name[], const char16_t program[], bool uninstall,
                     unsigned mode, uint32_t flags);
};

// A desktop entry that opens a web address.
class CInstallWebShortcut : public CInstallWriteFile {
public:
    CInstallWebShortcut(const char16_t path[], const char16_t name[], const char url[], unsigned mode,
                        uint32_t flags);
};

// Nothing to apply; the undo deletes the files that match a pattern.
class CInstallDeleteOnUndo : public CInstallAction {
public:
    CInstallDeleteOnUndo(const char16_t pattern[], uint32_t flags);

protected:
    bool Apply() override { return true; }
    void Undo() override;

private:
    char16_t m_pattern[OS_MAX_PATH];
};

// A value of the registry store (none for an empty value name: the key
// alone). The undo of an applied action restores the value it replaced and
// deletes the key when it made it; otherwise it deletes the key with its
// values (a key with subkeys stays).
class CInstallRegValue : public CInstallAction {
public:
    CInstallRegValue(uint32_t root, const char16_t key[], const char16_t value[], const char16_t text[],
                     uint32_t flags);
    CInstallRegValue(uint32_t root, const char16_t key[], const char16_t value[], uint32_t number,
                     uint32_t flags);
    ~CInstallRegValue() override;

protected:
    bool Apply() override;
    void Undo() override;

private:
    // What a value held before the apply.
    enum : unsigned { PREVIOUS_NONE, PREVIOUS_TEXT, PREVIOUS_NUMBER };

    bool Store(unsigned type, const char16_t text[], uint32_t number);

    uint32_t m_root;
    char16_t m_key[OS_MAX_PATH];
    char16_t m_value[OS_MAX_PATH];
    TArray<char16_t> m_text;
    uint32_t m_number = 0;
    bool m_isText;
    HOsRegKey m_handle = nullptr; // open from a successful apply to its undo
    bool m_keyMade = false;
    unsigned m_previous = PREVIOUS_NONE;
    TArray<char16_t> m_previousText;
    uint32_t m_previousNumber = 0;
};

class CInstallRegString : public CInstallRegValue {
public:
    CInstallRegString(uint32_t root, const char16_t key[], const char16_t value[], const char16_t text[],
                      uint32_t flags)
        : CInstallRegValue(root, key, value, text, flags) {}
};

class CInstallRegDword : public CInstallRegValue {
public:
    CInstallRegDword(uint32_t root, const char16_t key[], const char16_t value[], uint32_t number,
                     uint32_t flags)
        : CInstallRegValue(root, key, value, number, flags) {}
};

// The program file, written from an image; without an image the file that is
// already there. A file that the apply replaced is kept aside (a hard link
// under the updater's first free numbered name) until the action is
// deleted, so that the undo can put it back.
class CInstallProgram : public CInstallAction {
public:
    CInstallProgram(const char16_t path[], const void* image, size_t bytes, uint32_t flags);
    ~CInstallProgram() override;

protected:
    bool Apply() override;
    void Undo() override;

private:
    char16_t m_path[OS_MAX_PATH];
    char16_t m_saved[OS_MAX_PATH]; // the replaced file, or empty
    const void* m_image;
    size_t m_bytes;
};

// Runs a list: applies each action in order, skipping the other variant once
// one variant succeeded (see the source), and undoes the done part in reverse
// when a required action fails. done receives the variant the install took
// (INSTALL_ACTION_*, 0 for none). True when every required action
// succeeded.
bool IInstallActionsApply(CInstallActionList* list, uint32_t* done);

// Undoes every action of a list, last to first, skipping those of the variant
// that done excludes.
void IInstallActionsUndo(CInstallActionList* list, uint32_t done);

// Builds the install list for a program path; image and bytes may be empty
// (uninstalling, registering).
void IInstallBuildActions(CInstallActionList* list, const char16_t program[], const void* image,
                          size_t bytes);

// Desktop entries ----------------------------------------------------------

// Appends text as the value of a string key (escaping "\", line feeds, tabs
// and carriage returns). False for other control characters, which an entry
// cannot hold.
bool IInstallDesktopAppendString(TArray<char>* entry, const char text[]);

// Appends one argument of an Exec key: quoted, with '"', '`', '$' and '\'
// escaped by a backslash and '%' doubled, then escaped as a string value.
bool IInstallDesktopAppendArgument(TArray<char>* entry, const char argument[]);

// The text of an entry (UTF-8): an application starting program with an
// Uninstall action when asked, or a link to url. False when a value cannot
// be written.
bool IInstallDesktopMakeApplication(TArray<char>* entry, const char name[], const char program[],
                                    bool uninstall);
bool IInstallDesktopMakeLink(TArray<char>* entry, const char name[], const char url[]);
