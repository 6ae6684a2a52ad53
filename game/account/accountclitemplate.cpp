// The template store: the player's templates as code files under the user's
// data folder, with ids for the dialogs and the data of loaded templates.
//
// The rules that keep the files safe, stated once:
// - Every path the store touches is its type's folder joined with a path
//   made of cleaned segments (ICleanPath): no segment is empty, "." or "..",
//   and none holds a "/" or ":", so no path leaves its type's folder.
// - Links are never followed: the scans leave them out, a load of one fails,
//   and a save through a linked folder or onto a link fails.
// - A file above ACCOUNT_TEMPLATE_FILE_BYTES_MAX is no template and is not
//   read.
// - A save writes the whole file through the file layer, which replaces the
//   old file only once the new content is on disk.
#include "game/account/accountcliint.h"

#include "game/const/constskill.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/core/osstr.h"
#include "base/os/file.h"
#include "base/os/install/install.h"
#include "base/os/path.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"

namespace {

// Indexed by template type, so the order has to follow the type constants.
const char16_t* const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates\\Skills", u"Templates\\Equipment"};
const char16_t s_extension[] = u".txt";

// Refresh takes a type from not loaded through loading to ready, and Rescan takes it back.
enum : uint32_t {
    TEMPLATE_STATE_NOT_LOADED = 0,
    TEMPLATE_STATE_LOADING = 1,
    TEMPLATE_STATE_READY = 2,
};

void IBroadcast(uint32_t msgId, uint32_t value) {
    const uint32_t words[] = {value};
    FrameBroadcast(msgId, words, nullptr);
}

// The nine characters are compared as bytes, so only characters below 0x80 get that far: U+012F
// cut to a byte would be 0x2F, a "/". The "\" is not among them because ICleanPath has already
// split the path there.
bool IIsForbidden(char16_t ch) {
    return ch < 0x20 || (ch < 0x80 && StrChrA(".*:/<>|\"?", (char)ch, 9));
}

// One segment by the name rules: leading blanks and then full stops go,
// characters below 0x20 and the nine forbidden ones are dropped, trailing
// blanks go. Appends to dst at *length, at most up to dstChars - 1.
void ICleanSegment(const char16_t* first, const char16_t* last, char16_t dst[], unsigned* length,
                   unsigned dstChars) {
    while (first < last && *first <= 0x20)
        ++first;
    while (first < last && *first == u'.')
        ++first;
    const unsigned start = *length;
    // Full stops inside a segment go too, so "my.build?" becomes "mybuild". A segment too long for
    // dst is cut without an error; the + 1 keeps room for the terminator.
    for (; first < last && *length + 1 < dstChars; ++first) {
        if (!IIsForbidden(*first))
            dst[(*length)++] = *first;
    }
    // Goes back no further than start, so it cannot eat into the segments before.
    while (*length > start && dst[*length - 1] <= 0x20)
        --*length;
    dst[*length] = 0;
}

// The cleaned path, segment by segment; empty segments and leading
// separators go. False when nothing is left.
bool ICleanPath(const char16_t src[], char16_t dst[ACCOUNT_TEMPLATE_PATH_CHARS]) {
    ASSERT(src);
    unsigned length = 0;
    dst[0] = 0;
    // Traced: "\a\..\b " gives "a\b". The first segment is empty, ".." is cleaned to nothing and
    // takes its separator back, and the blank after the b is trimmed.
    for (const char16_t* segment = src; *segment;) {
        const char16_t* end = segment;
        while (*end && *end != u'\\')
            ++end;
        const unsigned before = length;
        // The separator is written before it is known whether the segment leaves anything, and
        // taken back below if not. Once dst is full, the rest of the path adds nothing.
        if (before && before + 1 < ACCOUNT_TEMPLATE_PATH_CHARS)
            dst[length++] = u'\\';
        const unsigned segmentStart = length;
        ICleanSegment(segment, end, dst, &length, ACCOUNT_TEMPLATE_PATH_CHARS);
        if (length == segmentStart) {
            length = before; // an empty segment leaves no separator either
            dst[length] = 0;
        }
        segment = *end ? end + 1 : end;
    }
    return length != 0;
}

uint32_t IPathHash(const char16_t path[], uint32_t store, uint32_t type) {
    // The hash ignores case because the lookups compare with StrCmpI: names that compare equal
    // must hash equal. Type and store are mixed in so that the same path under both types gets
    // different hashes.
    return StrHashI(path) ^ (type * 0x9E3779B1u) ^ (store * 0x85EBCA6Bu);
}

// The type's folder, without a trailing separator; empty when the user's
// data folder is unknown.
void ITypeFolder(uint32_t type, char16_t path[OS_MAX_PATH]) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    char16_t userData[OS_MAX_PATH];
    InstallGetUserDataPath(userData, OS_MAX_PATH);
    if (!userData[0] || !PathMake(path, OS_MAX_PATH, nullptr, userData, s_directory[type], nullptr))
        path[0] = 0;
}

// The type's folder joined with a cleaned template path and the extension;
// false when it does not fit.
bool IFilePath(uint32_t type, const char16_t templatePath[], char16_t path[OS_MAX_PATH]) {
    char16_t folder[OS_MAX_PATH];
    ITypeFolder(type, folder);
    if (!folder[0])
        return false;
    const unsigned folderLength = StrLen(folder);
    const unsigned pathLength = StrLen(templatePath);
    // A folder of 20 characters and a template path of 10 make 20 + 1 + 10 + 4 = 35, and the
    // terminator needs one more: hence >=. A path cut short would name another file.
    if ((uint64_t)folderLength + 1 + pathLength + StrLen(s_extension) >= OS_MAX_PATH)
        return false;
    StrPrintf(path, OS_MAX_PATH, u"%s\\%s%s", folder, templatePath, s_extension);
    return true;
}

// The length of the type's folder in a file path of IFilePath.
unsigned IFolderLength(const char16_t filePath[], const char16_t templatePath[]) {
    // Undoes the sum in IFilePath: 35 - 10 - 4 - 1 = 20, the index of the separator after the
    // folder.
    return StrLen(filePath) - StrLen(templatePath) - StrLen(s_extension) - 1;
}

// Whether the entry at path is a link; a missing entry is none.
bool IIsLink(const char16_t path[]) {
    const uint32_t attributes = OsGetFileAttributes(path);
    return attributes != OS_FILE_ATTR_INVALID && (attributes & OS_FILE_ATTR_REPARSE);
}

// Whether a folder between the type's folder and the file is a link: the file
// would land wherever it points.
bool IPassesLink(const char16_t filePath[], unsigned folderLength) {
    // Cuts the path at each separator from folderLength on and tests what stands before it, so the
    // type's folder itself is tested first. The file at the end is left to the callers. A folder
    // that does not exist yet counts as no link, so a save into a new one can pass.
    char16_t prefix[OS_MAX_PATH];
    StrCopy(prefix, filePath, OS_MAX_PATH);
    for (unsigned i = folderLength; prefix[i]; ++i) {
        if (prefix[i] != u'\\')
            continue;
        prefix[i] = 0;
        const bool link = IIsLink(prefix);
        prefix[i] = u'\\';
        if (link)
            return true;
    }
    return false;
}

// The found entry's path below folder, without its extension when asked,
// cleaned.
bool IRelativePath(const PathFoundFile& entry, unsigned folderChars, bool dropExtension,
                   char16_t dst[ACCOUNT_TEMPLATE_PATH_CHARS]) {
    char16_t relative[OS_MAX_PATH];
    // folderChars counts the separator after the folder, so the copy starts with the first name
    // below it.
    StrCopy(relative, entry.path + folderChars, OS_MAX_PATH);
    // Before the cleaning, which drops full stops: "a.txt" would turn into "atxt".
    if (dropExtension)
        *PathFindExtension(relative) = 0;
    return ICleanPath(relative, dst);
}

bool IDataPresent(const AccountTemplateRecord& record) {
    // An equipment template without items reads as not present, so each load of one goes to the
    // file again.
    return record.data.skill.profPrimary != 0; // itemCount shares the word
}

} // namespace

CAccountTemplateStore::CAccountTemplateStore() {
    for (uint32_t& state : m_state)
        state = TEMPLATE_STATE_NOT_LOADED;
}

CAccountTemplateStore::~CAccountTemplateStore() {
    // Forgets through Rescan, so the listeners hear of each local template removed here too.
    for (uint32_t type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
        Rescan(type);
}

// The id must still be in use: once its template is deleted, renamed or forgotten by Rescan, it is
// not.
AccountTemplateRecord* CAccountTemplateStore::GetRecord(uint32_t templateId) const {
    ASSERT(m_templateIdManager.Validate(templateId));
    return m_templateIdManager.Get(templateId);
}

// The path has to be cleaned already, since it is compared as it stands apart from case. The
// comparison also tells apart records whose hashes merely collide.
AccountTemplateRecord* CAccountTemplateStore::FindRecord(const char16_t path[], uint32_t store,
                                                         uint32_t type) const {
    return m_templateTable.Find(IPathHash(path, store, type), [&](const AccountTemplateRecord& record) {
        return record.store == store && record.type == type && !StrCmpI(record.path, path);
    });
}

AccountTemplateDir* CAccountTemplateStore::FindDir(const char16_t path[], uint32_t type) const {
    return m_dirTable.Find(IPathHash(path, 0, type), [&](const AccountTemplateDir& dir) {
        return dir.type == type && !StrCmpI(dir.path, path);
    });
}

void CAccountTemplateStore::AddDir(const char16_t path[], uint32_t type) {
    if (FindDir(path, type))
        return;
    AccountTemplateDir* const dir = new AccountTemplateDir();
    StrCopy(dir->path, path, ACCOUNT_TEMPLATE_PATH_CHARS);
    dir->type = type;
    // The id manager and the table both point at the same folder; Rescan takes it out of both
    // before it deletes it.
    dir->dirId = m_templateDirIdManager.Add(dir);
    m_dirTable.Insert(dir, IPathHash(path, 0, type));
}

// Does not look for an existing record, so callers use FindRecord first. No file is read: the data
// comes with Save or the first load.
AccountTemplateRecord* CAccountTemplateStore::AddRecord(const char16_t path[], uint32_t store,
                                                        uint32_t type) {
    AccountTemplateRecord* const record = new AccountTemplateRecord();
    StrCopy(record->path, path, ACCOUNT_TEMPLATE_PATH_CHARS);
    record->store = store;
    record->type = type;
    record->templateId = m_templateIdManager.Add(record);
    m_templateTable.Insert(record, IPathHash(path, store, type));
    return record;
}

void CAccountTemplateStore::RemoveRecord(AccountTemplateRecord* record) {
    // Kept aside because the record is deleted before the broadcast. When the listeners hear the
    // id it no longer leads to this template, so they can only drop it.
    const uint32_t templateId = record->templateId;
    m_templateIdManager.Release(templateId);
    m_templateTable.Remove(record);
    delete record;
    IBroadcast(UI_MSG_TEMPLATES_CHANGED, templateId);
}

// Scans -------------------------------------------------------------------------

void CAccountTemplateStore::ScanDirs(uint32_t type) {
    char16_t folder[OS_MAX_PATH];
    ITypeFolder(type, folder);
    char16_t pattern[OS_MAX_PATH];
    if (!folder[0] || !PathMake(pattern, OS_MAX_PATH, nullptr, folder, u"*", nullptr))
        return;
    TArray<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FIND_FOLDERS | PATH_FIND_RECURSE);
    const unsigned folderChars = StrLen(folder) + 1;
    for (const PathFoundFile& entry : found) {
        char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS];
        if (!(entry.flags & PATH_FOUND_LINK) && IRelativePath(entry, folderChars, false, path))
            AddDir(path, type);
    }
}

void CAccountTemplateStore::ScanFiles(uint32_t type) {
    char16_t folder[OS_MAX_PATH];
    ITypeFolder(type, folder);
    char16_t pattern[OS_MAX_PATH];
    if (!folder[0] || !PathMake(pattern, OS_MAX_PATH, nullptr, folder, u"*.txt", nullptr))
        return;
    TArray<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_RECURSE);
    const unsigned folderChars = StrLen(folder) + 1;
    for (const PathFoundFile& entry : found) {
        char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS];
        if ((entry.flags & PATH_FOUND_LINK) || !IRelativePath(entry, folderChars, true, path))
            continue;
        // A template saved before the first scan has its record already, and two file names may
        // clean to the same path; either way one record is kept.
        if (!FindRecord(path, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
            AddRecord(path, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }
}

void CAccountTemplateStore::Refresh(uint32_t type) {
    ASSERT(type < arrsize(m_state));
    // Scans once: files that come into the folder later are seen only after a Rescan and another
    // Refresh.
    if (m_state[type] != TEMPLATE_STATE_NOT_LOADED)
        return;
    m_state[type] = TEMPLATE_STATE_LOADING;
    ScanDirs(type);
    ScanFiles(type);
    // Set before the broadcast, so that a listener finds IsReady true.
    m_state[type] = TEMPLATE_STATE_READY;
    IBroadcast(UI_MSG_TEMPLATES_READY, type);
}

bool CAccountTemplateStore::IsReady(uint32_t type) const {
    ASSERT(type < arrsize(m_state));
    return m_state[type] == TEMPLATE_STATE_READY;
}

void CAccountTemplateStore::Rescan(uint32_t type) {
    ASSERT(type < arrsize(m_state));
    // Only forgets what was found; the disk is read by the next Refresh. The ids of this type's
    // folders and local templates end here, and a new scan need not give the same ones.
    for (AccountTemplateDir* dir = m_dirTable.Head(); dir;) {
        // Read now, since dir cannot be asked for it once it is deleted.
        AccountTemplateDir* const next = m_dirTable.Next(dir);
        if (dir->type == type) {
            m_templateDirIdManager.Release(dir->dirId);
            m_dirTable.Remove(dir);
            delete dir;
        }
        dir = next;
    }
    for (AccountTemplateRecord* record = m_templateTable.Head(); record;) {
        AccountTemplateRecord* const next = m_templateTable.Next(record);
        if (record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            RemoveRecord(record);
        record = next;
    }
    m_state[type] = TEMPLATE_STATE_NOT_LOADED;
}

// Lookups -----------------------------------------------------------------------

namespace {

// Whether the path holds the filter with no "\" after its first occurrence.
bool IPathMatches(const char16_t path[], const char16_t filter[]) {
    // With the filter "a\", the path "a\b" matches and "a\b\c" does not, so a filter ending in a
    // separator lists one folder level. The filter may stand anywhere: "x\a\b" matches too.
    const char16_t* const at = StrStrI(path, filter);
    return at && !StrChr(at + StrLen(filter), u'\\');
}

} // namespace

bool CAccountTemplateStore::DirFind(uint32_t type, const char16_t filter[], uint32_t* dirId) const {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    ASSERT(filter);
    ASSERT(dirId);
    // The caller starts with 0 and passes the last id back in to get the next; at the end it is
    // set to 0 again, ready for a new search. An id of 0 is therefore never returned as a match.
    for (uint32_t id = *dirId + 1; id < m_templateDirIdManager.SlotCount(); ++id) {
        const AccountTemplateDir* const dir = m_templateDirIdManager.Get(id);
        if (dir && dir->type == type && IPathMatches(dir->path, filter)) {
            *dirId = id;
            return true;
        }
    }
    *dirId = 0;
    return false;
}

bool CAccountTemplateStore::FindByPath(uint32_t type, const char16_t filter[], uint32_t* templateId) const {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    ASSERT(filter);
    ASSERT(templateId);
    for (uint32_t id = *templateId + 1; id < m_templateIdManager.SlotCount(); ++id) {
        const AccountTemplateRecord* const record = m_templateIdManager.Get(id);
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            IPathMatches(record->path, filter)) {
            *templateId = id;
            return true;
        }
    }
    *templateId = 0;
    return false;
}

const char16_t* CAccountTemplateStore::DirGetPath(uint32_t dirId) const {
    ASSERT(m_templateDirIdManager.Validate(dirId));
    // The text belongs to the folder's record and goes with it in Rescan.
    return m_templateDirIdManager.Get(dirId)->path;
}

const char16_t* CAccountTemplateStore::GetName(uint32_t templateId) const {
    const char16_t* const path = GetRecord(templateId)->path;
    // For "Groups\Ranger" this is "Ranger"; the pointer leads into the record and lasts as long as
    // it does.
    const char16_t* const separator = StrRChr(path, u'\\');
    return separator ? separator + 1 : path;
}

uint32_t CAccountTemplateStore::GetStore(uint32_t templateId) const {
    return GetRecord(templateId)->store;
}

uint32_t CAccountTemplateStore::GetType(uint32_t templateId) const {
    return GetRecord(templateId)->type;
}

// Loading -----------------------------------------------------------------------

bool CAccountTemplateStore::ReadCode(const AccountTemplateRecord& record, TArray<char16_t>* code,
                                     uint32_t* error) const {
    char16_t path[OS_MAX_PATH];
    if (!IFilePath(record.type, record.path, path)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // The entry as it lies in its folder, link or not, with its size.
    TArray<PathFoundFile> found;
    // Hidden and system files are asked for so that such an entry is found as well. A hidden one
    // is then read, a system one refused below.
    PathFindFiles(&found, path, PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM);
    const PathFoundFile* entry = nullptr;
    for (const PathFoundFile& candidate : found) {
        if (!StrCmp(candidate.path, path))
            entry = &candidate;
    }
    if (!entry || (entry->flags & (PATH_FOUND_LINK | PATH_FOUND_SYSTEM)) ||
        IPassesLink(path, IFolderLength(path, record.path))) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // Checked before the file is opened, so a huge one is never read in.
    if (entry->size > ACCOUNT_TEMPLATE_FILE_BYTES_MAX) {
        LogPrintA(2, "Template %S is no template: %llu bytes", record.path, (unsigned long long)entry->size);
        *error = ACCOUNT_TEMPLATE_ERROR_DATA;
        return false;
    }
    uint32_t fileError = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &fileError);
    if (!file) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    uint32_t bytes = 0;
    const char* const text = static_cast<const char*>(FileLock(file, &bytes));
    if (!text) {
        FileClose(file);
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // The file may have grown since it was listed.
    const bool fits = bytes <= ACCOUNT_TEMPLATE_FILE_BYTES_MAX;
    if (fits) {
        // One character more than the file has bytes, for the terminator: 40 bytes take 41.
        code->SetCount(bytes + 1);
        StrToWide(code->Data(), text, bytes + 1);
    }
    // Released before fits is acted on, so the refusal leaves no open file.
    FileUnlock(file, text);
    FileClose(file);
    if (!fits) {
        *error = ACCOUNT_TEMPLATE_ERROR_DATA;
        return false;
    }
    return true;
}

bool CAccountTemplateStore::LoadData(AccountTemplateRecord* record, uint32_t type, uint32_t* error) {
    // Data once read or saved is served from memory, so a change made to the file by another
    // program shows only after a Rescan.
    if (IDataPresent(*record))
        return true;
    ASSERT(ACCOUNT_TEMPLATE_STORE_LOCAL == record->store);
    TArray<char16_t> code;
    if (!ReadCode(*record, &code, error))
        return false;
    // Skill and equipment data share the same memory in the record, so type must be the record's
    // own.
    const bool valid = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                           ? AccountTemplateSkillFromCode(code.Data(), &record->data.skill, error)
                           : AccountTemplateEquipFromCode(code.Data(), &record->data.equip, error);
    if (!valid) {
        // A decoder that fails may have filled part of the data. Zeroed, it counts as not present
        // and the next load tries the file again.
        MemZero(&record->data, sizeof(record->data));
        *error = ACCOUNT_TEMPLATE_ERROR_DATA;
    }
    return valid;
}

bool CAccountTemplateStore::LoadSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error) {
    ASSERT(data);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // Cleared first, so the caller has an empty template after a failure instead of old data.
    MemZero(data, sizeof(*data));
    AccountTemplateRecord* const recordBase = GetRecord(templateId);
    ASSERT(ACCOUNT_TEMPLATE_TYPE_SKILL == recordBase->type);
    if (!LoadData(recordBase, ACCOUNT_TEMPLATE_TYPE_SKILL, error))
        return false;
    *data = recordBase->data.skill;
    return true;
}

bool CAccountTemplateStore::LoadEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error) {
    ASSERT(data);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    MemZero(data, sizeof(*data));
    AccountTemplateRecord* const recordBase = GetRecord(templateId);
    ASSERT(recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP);
    if (!LoadData(recordBase, ACCOUNT_TEMPLATE_TYPE_EQUIP, error))
        return false;
    *data = recordBase->data.equip;
    return true;
}

// Saving, deleting, renaming ----------------------------------------------------

bool CAccountTemplateStore::Save(uint32_t store, uint32_t type, const char16_t name[], const void* data,
                                 bool overwrite, uint32_t* error) {
    // The file comes first and the record last: a failure on the way leaves the records as they
    // were and sends no message.
    ASSERT(store < ACCOUNT_TEMPLATE_STORES);
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    ASSERT(name);
    ASSERT(data);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS];
    if (!ICleanPath(name, path)) {
        *error = ACCOUNT_TEMPLATE_ERROR_NAME;
        return false;
    }
    TArray<char16_t> code;
    // data has no type of its own; type alone decides how it is read here and where it is stored
    // below.
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AccountTemplateSkillToCode(*static_cast<const AccountTemplateDataSkill*>(data), &code);
    else
        AccountTemplateEquipToCode(*static_cast<const AccountTemplateDataEquip*>(data), &code);

    char16_t filePath[OS_MAX_PATH];
    if (!IFilePath(type, path, filePath)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    const unsigned folderLength = IFolderLength(filePath, path);
    const uint32_t attributes = OsGetFileAttributes(filePath);
    const bool exists = attributes != OS_FILE_ATTR_INVALID;
    // The order matters: the links are tested before PathCreateDirectory, which would otherwise
    // make folders wherever a link leads. A link in the file's place is refused even with
    // overwrite, and an existing file is refused without it.
    if (IPassesLink(filePath, folderLength) ||
        (exists && ((attributes & OS_FILE_ATTR_REPARSE) || !overwrite)) ||
        PathCreateDirectory(filePath, PATH_CREATE_PARENTS | PATH_CREATE_FILE_PATH) != PATH_CREATE_OK) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }
    // The alphabet is ASCII: the code page's bytes are the characters.
    TArray<char> text;
    text.SetCount(code.Count());
    const unsigned bytes = StrToNarrow(text.Data(), code.Data(), text.Count());
    uint32_t fileError = 0;
    if (!FileWriteWhole(filePath, text.Data(), bytes, &fileError)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return false;
    }

    // A template saved again keeps its id and is announced as updated; a new path gets a record
    // and an id.
    AccountTemplateRecord* record = FindRecord(path, store, type);
    const bool added = !record;
    if (added)
        record = AddRecord(path, store, type);
    // Kept in the record too, so a later load can do without the file.
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        record->data.skill = *static_cast<const AccountTemplateDataSkill*>(data);
    else
        record->data.equip = *static_cast<const AccountTemplateDataEquip*>(data);
    IBroadcast(added ? UI_MSG_TEMPLATE_ADDED : UI_MSG_TEMPLATE_UPDATED, record->templateId);
    return true;
}

bool CAccountTemplateStore::SaveSkill(uint32_t store, const char16_t name[],
                                      const AccountTemplateDataSkill& data, uint32_t* error) {
    // The true is overwrite: a template of the same name is replaced without asking.
    return Save(store, ACCOUNT_TEMPLATE_TYPE_SKILL, name, &data, true, error);
}

bool CAccountTemplateStore::SaveEquip(uint32_t store, const char16_t name[],
                                      const AccountTemplateDataEquip& data, uint32_t* error) {
    return Save(store, ACCOUNT_TEMPLATE_TYPE_EQUIP, name, &data, true, error);
}

bool CAccountTemplateStore::Delete(uint32_t templateId, uint32_t* error) {
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    AccountTemplateRecord* const record = GetRecord(templateId);
    // The file goes first: if it cannot be deleted, the record stays and the template remains
    // listed.
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        char16_t path[OS_MAX_PATH];
        uint32_t fileError = 0;
        if (!IFilePath(record->type, record->path, path) || !FileDelete(path, &fileError)) {
            *error = ACCOUNT_TEMPLATE_ERROR_FILE;
            return false;
        }
    }
    RemoveRecord(record);
    return true;
}

void CAccountTemplateStore::Rename(uint32_t templateId, const char16_t newName[], uint32_t* error) {
    ASSERT(newName);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    AccountTemplateRecord* const record = GetRecord(templateId);
    // Only the case may differ: the file system may take both names for one
    // file, and the record is found by either.
    char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS];
    // Rename saves first and deletes after: going from "Bow" to "bow", the delete could take the
    // file just written. A name that cleans to nothing passes this test and gets its error from
    // Save.
    if (ICleanPath(newName, path) && !StrCmpI(path, record->path)) {
        *error = ACCOUNT_TEMPLATE_ERROR_FILE;
        return;
    }
    // A template never loaded has no data yet: what is written under the
    // new name must be what the old file holds, never an empty template.
    if (!LoadData(record, record->type, error))
        return;
    // Written without overwrite, so a template that already has the new name is not lost. The data
    // pointer stays good while Save adds a record, since each record is allocated on its own.
    if (!Save(ACCOUNT_TEMPLATE_STORE_LOCAL, record->type, newName, &record->data, false, error))
        return;
    // Deleted last, so a failure before this keeps the old template; if this fails, both remain
    // and error says so. After success the template has a new id and templateId is no longer
    // valid.
    Delete(templateId, error);
}

// The account client's entry points ---------------------------------------------

namespace {

// The one store lives in the account client's context, so that context has to exist before an
// entry point that uses the store is called.
CAccountTemplateStore& IStore() {
    return IAccountCliGetContext()->m_templates;
}

} // namespace

// Call this before the lookups: until a type has been scanned, they know no more of it than what
// was saved meanwhile.
void AccountCliTemplateRefresh(uint32_t type) {
    IStore().Refresh(type);
}

bool AccountCliTemplateIsReady(uint32_t type) {
    return IStore().IsReady(type);
}

// Leaves the type empty and not ready until AccountCliTemplateRefresh is called for it.
void AccountCliTemplateRescan(uint32_t type) {
    IStore().Rescan(type);
}

bool AccountCliTemplateDirFind(uint32_t type, const char16_t filter[], uint32_t* dirId) {
    return IStore().DirFind(type, filter, dirId);
}

bool AccountCliTemplateFindByPath(uint32_t type, const char16_t filter[], uint32_t* templateId) {
    return IStore().FindByPath(type, filter, templateId);
}

const char16_t* AccountCliTemplateDirGetPath(uint32_t dirId) {
    return IStore().DirGetPath(dirId);
}

const char16_t* AccountCliTemplateGetName(uint32_t templateId) {
    return IStore().GetName(templateId);
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) {
    return IStore().GetStore(templateId);
}

uint32_t AccountCliTemplateGetType(uint32_t templateId) {
    return IStore().GetType(templateId);
}

void AccountCliTemplateGetFilePath(uint32_t type, uint32_t, char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS]) {
    ASSERT(path);
    ITypeFolder(type, path);
}

bool AccountCliTemplateLoadSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error) {
    // The store asserts that error is given; a caller that does not need the code may pass null,
    // and local takes it.
    uint32_t local = 0;
    return IStore().LoadSkill(templateId, data, error ? error : &local);
}

bool AccountCliTemplateLoadEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error) {
    uint32_t local = 0;
    return IStore().LoadEquip(templateId, data, error ? error : &local);
}

bool AccountCliTemplateSaveSkill(uint32_t store, const char16_t name[], const AccountTemplateDataSkill& data,
                                 uint32_t* error) {
    uint32_t local = 0;
    return IStore().SaveSkill(store, name, data, error ? error : &local);
}

bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t name[], const AccountTemplateDataEquip& data,
                                 uint32_t* error) {
    uint32_t local = 0;
    return IStore().SaveEquip(store, name, data, error ? error : &local);
}

// After success templateId must not be used again; listeners have then had
// UI_MSG_TEMPLATES_CHANGED with it.
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error) {
    uint32_t local = 0;
    return IStore().Delete(templateId, error ? error : &local);
}

void AccountCliTemplateRename(uint32_t templateId, const char16_t newName[], uint32_t* error) {
    // There is no return value, so a caller that passes null is not told whether the rename went
    // through.
    uint32_t local = 0;
    IStore().Rename(templateId, newName, error ? error : &local);
}
