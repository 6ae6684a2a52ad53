// Install actions: the steps of an install, each with its undo.

#include "base/os/install/instactionint.h"

#include "base/os/core/err.h"
#include "base/os/file.h"
#include "base/os/fileint.h"
#include "base/os/osupdate.h"
#include "base/os/path.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path of a message, as the system writes it.
struct CShownPath {
    explicit CShownPath(const char16_t path[]) { PathToSystemForm(m_text, path, OS_MAX_PATH); }
    char16_t m_text[OS_MAX_PATH];
};

// Registry values of the record are short; a longer one is not restored but
// deleted, never restored cut.
constexpr unsigned INSTALL_REG_TEXT_CHARS = 1024;

void ICopyPath(char16_t dst[], const char16_t src[]) {
    ASSERT(src);
    ASSERT(StrLen(src) < OS_MAX_PATH);
    StrCopy(dst, src, OS_MAX_PATH);
}

// The folder part of a path, without its trailing separator.
void IParentOf(const char16_t path[], char16_t parent[]) {
    StrCopy(parent, path, OS_MAX_PATH);
    char16_t* const name = PathFindFileName(parent);
    *name = 0;
    unsigned length = StrLen(parent);
    while (length > 1 && (parent[length - 1] == u'\\' || parent[length - 1] == u'/'))
        parent[--length] = 0;
}

bool IWriteFile(const char16_t path[], const void* data, size_t bytes, unsigned mode) {
    char system[OS_SYSTEM_PATH_BYTES];
    if (!IOsPathToSystem(system, sizeof(system), path))
        return false;
    // No link is followed: the entries' folders are the user's to arrange.
    const int fd = open(system, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = !fchmod(fd, mode);
    const uint8_t* next = static_cast<const uint8_t*>(data);
    for (size_t left = bytes; ok && left;) {
        const ssize_t written = write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok) {
            next += written;
            left -= (size_t)written;
        }
    }
    ok = !close(fd) && ok;
    if (!ok)
        unlink(system);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------

bool CInstallAction::Perform() {
    const bool applied = Apply();
    m_state = applied ? STATE_APPLIED : STATE_FAILED;
    return applied;
}

void CInstallAction::Revert() {
    if (m_state != STATE_FAILED)
        Undo();
    m_state = STATE_BUILT;
}

// ---------------------------------------------------------------------------

void CInstallActionList::Add(CInstallAction* action) {
    ASSERT(action);
    // CInstallAction has virtual operations, so offsetof cannot tell.
    if (LinkOffset() == LINK_OFFSET_UNINIT)
        SetLinkOffset((uintptr_t)&action->m_link - (uintptr_t)action);
    Link(action);
}

// ---------------------------------------------------------------------------

CInstallCreateFolder::CInstallCreateFolder(const char16_t folder[], uint32_t flags, bool kept)
    : CInstallAction(flags), m_kept(kept) {
    ICopyPath(m_folder, folder);
    // One spelling for the folder, so that it compares with its parents'.
    unsigned length = StrLen(m_folder);
    while (length > 1 && (m_folder[length - 1] == u'\\' || m_folder[length - 1] == u'/'))
        m_folder[--length] = 0;
    m_created[0] = 0;
}

bool CInstallCreateFolder::Apply() {
    // Find the topmost folder that is missing: the undo removes up to it.
    char16_t probe[OS_MAX_PATH];
    StrCopy(probe, m_folder, OS_MAX_PATH);
    m_created[0] = 0;
    while (probe[0] && OsGetFileAttributes(probe) == OS_FILE_ATTR_INVALID) {
        StrCopy(m_created, probe, OS_MAX_PATH);
        char16_t parent[OS_MAX_PATH];
        IParentOf(probe, parent);
        if (!StrCmp(parent, probe))
            break;
        StrCopy(probe, parent, OS_MAX_PATH);
    }
    if (PathCreateDirectory(m_folder, PATH_CREATE_PARENTS) == PATH_CREATE_OK)
        return true;
    LogPrint(2, u"Install: cannot create the folder %s", CShownPath(m_folder).m_text);
    m_created[0] = 0;
    return false;
}

void CInstallCreateFolder::Undo() {
    if (m_kept)
        return;
    if (!Applied()) {
        PathRemoveDirectory(m_folder, 0);
        return;
    }
    char16_t folder[OS_MAX_PATH];
    StrCopy(folder, m_folder, OS_MAX_PATH);
    for (;;) {
        if (!PathRemoveDirectory(folder, 0) || !StrCmp(folder, m_created))
            break;
        char16_t parent[OS_MAX_PATH];
        IParentOf(folder, parent);
        StrCopy(folder, parent, OS_MAX_PATH);
    }
    m_created[0] = 0;
}

// ---------------------------------------------------------------------------

CInstallWriteFile::CInstallWriteFile(const char16_t path[], const void* data, size_t bytes, unsigned mode,
                                     uint32_t flags)
    : CInstallWriteFile(path, mode, flags) {
    ASSERT(data || !bytes);
    ASSERT(bytes < UINT32_MAX);
    m_data.Assign(static_cast<const uint8_t*>(data), (uint32_t)bytes);
}

CInstallWriteFile::CInstallWriteFile(const char16_t path[], unsigned mode, uint32_t flags)
    : CInstallAction(flags), m_mode(mode) {
    ICopyPath(m_path, path);
}

bool CInstallWriteFile::Apply() {
    if (m_valid && IWriteFile(m_path, m_data.Data(), m_data.Count(), m_mode))
        return true;
    LogPrint(2, u"Install: cannot write %s", CShownPath(m_path).m_text);
    return false;
}

void CInstallWriteFile::Undo() {
    PathDeleteFile(m_path);
}

CInstallShortcut::CInstallShortcut(const char16_t path[], const char16_t name[], const char16_t program[],
                                   bool uninstall, unsigned mode, uint32_t flags)
    : CInstallWriteFile(path, mode, flags) {
    char nameText[OS_SYSTEM_PATH_BYTES];
    char programText[OS_SYSTEM_PATH_BYTES];
    TArray<char> entry;
    m_valid = StrToUtf8(nameText, name, sizeof(nameText)) &&
              IOsPathToSystem(programText, sizeof(programText), program) &&
              IInstallDesktopMakeApplication(&entry, nameText, programText, uninstall);
    m_data.Assign((const uint8_t*)entry.Data(), entry.Count());
}

CInstallWebShortcut::CInstallWebShortcut(const char16_t path[], const char16_t name[], const char url[],
                                         unsigned mode, uint32_t flags)
    : CInstallWriteFile(path, mode, flags) {
    char nameText[OS_SYSTEM_PATH_BYTES];
    TArray<char> entry;
    m_valid = StrToUtf8(nameText, name, sizeof(nameText)) && IInstallDesktopMakeLink(&entry, nameText, url);
    m_data.Assign((const uint8_t*)entry.Data(), entry.Count());
}

// ---------------------------------------------------------------------------

CInstallDeleteOnUndo::CInstallDeleteOnUndo(const char16_t pattern[], uint32_t flags) : CInstallAction(flags) {
    ICopyPath(m_pattern, pattern);
}

void CInstallDeleteOnUndo::Undo() {
    TArray<PathFoundFile> found;
    PathFindFiles(&found, m_pattern, PATH_FIND_FILES);
    for (const PathFoundFile& file : found)
        PathDeleteFile(file.path);
}

// ---------------------------------------------------------------------------

CInstallRegValue::CInstallRegValue(uint32_t root, const char16_t key[], const char16_t value[],
                                   const char16_t text[], uint32_t flags)
    : CInstallAction(flags), m_root(root), m_isText(true) {
    ASSERT(text);
    ICopyPath(m_key, key);
    ICopyPath(m_value, value);
    m_text.Assign(text, StrLen(text) + 1);
}

CInstallRegValue::CInstallRegValue(uint32_t root, const char16_t key[], const char16_t value[],
                                   uint32_t number, uint32_t flags)
    : CInstallAction(flags), m_root(root), m_number(number), m_isText(false) {
    ICopyPath(m_key, key);
    ICopyPath(m_value, value);
}

CInstallRegValue::~CInstallRegValue() {
    OsRegCloseKey(m_handle);
}

bool CInstallRegValue::Store(unsigned type, const char16_t text[], uint32_t number) {
    return type == PREVIOUS_TEXT ? OsRegSetString(m_handle, m_value, text)
                                 : OsRegSetDword(m_handle, m_value, number);
}

bool CInstallRegValue::Apply() {
    const HOsRegKey existing = OsRegOpenKey(m_root, m_key, OS_REG_ACCESS_READ);
    m_keyMade = !existing;
    m_previous = PREVIOUS_NONE;
    if (existing && m_value[0]) {
        char16_t text[INSTALL_REG_TEXT_CHARS];
        if (OsRegQueryString(existing, m_value, INSTALL_REG_TEXT_CHARS, text) &&
            StrLen(text) + 1 < INSTALL_REG_TEXT_CHARS) {
            m_previous = PREVIOUS_TEXT;
            m_previousText.Assign(text, StrLen(text) + 1);
        } else if (OsRegQueryDword(existing, m_value, &m_previousNumber)) {
            m_previous = PREVIOUS_NUMBER;
        }
    }
    OsRegCloseKey(existing);

    m_handle = OsRegCreateKey(m_root, m_key, OS_REG_ACCESS_ALL);
    if (!m_handle)
        return false;
    if (!m_value[0] || Store(m_isText ? PREVIOUS_TEXT : PREVIOUS_NUMBER, m_text.Data(), m_number))
        return true;
    // A value that was not stored is a failure, and one of a variant that is
    // then skipped is never undone: leave the key as it was found.
    LogPrint(2, u"Install: cannot write the registry value %s\\%s", m_key, m_value);
    OsRegCloseKey(m_handle);
    m_handle = nullptr;
    if (m_keyMade)
        OsRegDeleteKey(m_root, m_key);
    return false;
}

void CInstallRegValue::Undo() {
    if (!Applied()) {
        // Built only: remove what an install makes.
        OsRegDeleteKey(m_root, m_key);
        return;
    }
    if (m_value[0]) {
        if (m_previous == PREVIOUS_NONE)
            OsRegDeleteValue(m_handle, m_value);
        else
            Store(m_previous, m_previousText.Data(), m_previousNumber);
    }
    OsRegCloseKey(m_handle);
    m_handle = nullptr;
    if (m_keyMade)
        OsRegDeleteKey(m_root, m_key);
}

// ---------------------------------------------------------------------------

CInstallProgram::CInstallProgram(const char16_t path[], const void* image, size_t bytes, uint32_t flags)
    : CInstallAction(flags), m_image(image), m_bytes(bytes) {
    ASSERT(image || !bytes);
    ICopyPath(m_path, path);
    m_saved[0] = 0;
}

CInstallProgram::~CInstallProgram() {
    if (m_saved[0])
        PathDeleteFile(m_saved);
}

bool CInstallProgram::Apply() {
    if (!m_bytes) {
        // Registering the program that is there.
        if (PathIsFile(m_path))
            return true;
        LogPrint(2, u"Install: no program at %s", CShownPath(m_path).m_text);
        return false;
    }
    char system[OS_SYSTEM_PATH_BYTES];
    if (!IOsPathToSystem(system, sizeof(system), m_path))
        return false;
    if (PathIsFile(m_path)) {
        // A second name for the file that is replaced; a numbered name, so a
        // crash leaves nothing that the next start would not clear away.
        for (unsigned number = 0; number < OS_PATCH_NUMBERED_NAMES; ++number) {
            char savedSystem[OS_SYSTEM_PATH_BYTES];
            if (!OsPatchGetTempPath(m_path, number, m_saved, OS_MAX_PATH) ||
                !IOsPathToSystem(savedSystem, sizeof(savedSystem), m_saved)) {
                m_saved[0] = 0;
                break;
            }
            if (!link(system, savedSystem))
                break;
            m_saved[0] = 0;
            if (errno != EEXIST)
                break;
        }
        if (!m_saved[0])
            LogPrint(2, u"Install: %s is replaced without a way back", CShownPath(m_path).m_text);
    }
    if (OsPatch(m_path, m_image, m_bytes))
        return true;
    LogPrint(2, u"Install: cannot write the program %s", CShownPath(m_path).m_text);
    if (m_saved[0])
        PathDeleteFile(m_saved);
    m_saved[0] = 0;
    return false;
}

void CInstallProgram::Undo() {
    if (Applied() && !m_bytes)
        return; // registered, not written: the program was there before
    if (m_saved[0]) {
        char from[OS_SYSTEM_PATH_BYTES];
        char to[OS_SYSTEM_PATH_BYTES];
        if (IOsPathToSystem(from, sizeof(from), m_saved) && IOsPathToSystem(to, sizeof(to), m_path) &&
            !rename(from, to)) {
            m_saved[0] = 0;
            return;
        }
        LogPrint(2, u"Install: cannot put back %s", CShownPath(m_path).m_text);
    }
    // A running program may delete its own file: the system keeps the image.
    if (!PathDeleteFile(m_path) && errno != ENOENT)
        LogPrint(2, u"Install: cannot delete %s", CShownPath(m_path).m_text);
}
