// Saving the chat log: the lines of the channels not filtered, decoded in
// the player's language, into a new numbered file of the "ChatDumps" folder.
//
// The format is what users' tools read: UTF-16 little-endian without a
// byte-order mark, lines ended by CR LF, and a final U+0000. Names run
// "ks001.txt" to "ks999.txt": the number after the largest in the folder,
// or, once 999 is taken, the lowest free one.
//
// The folder lies in the user's documents, where others may have placed
// things: a file is only ever made anew, for the user alone, never opened
// where one exists or through a link at its name.
#include "game/chat/chatlogint.h"

#include "game/comm/commcli.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "base/os/core/err.h"
#include "base/os/install/install.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"

namespace {

constexpr uint32_t TEXT_DUMP_WRITTEN = 37650;
constexpr uint32_t TEXT_DUMP_FULL = 37651;
constexpr uint32_t TEXT_LINE_END = 2;
constexpr uint32_t DUMP_NUMBERS = 1000;
constexpr unsigned DUMP_NUMBER_DIGITS = 3;

enum : uint32_t {
    DUMP_PATH_FOUND = 0,
    DUMP_PATH_NO_FOLDER = 1,
    DUMP_PATH_NO_NUMBER = 2, // the path holds the folder
};

// The number of a dump file's name: the three characters before its
// extension; DUMP_NUMBERS when they are none.
uint32_t IDumpNumber(const char16_t path[]) {
    const char16_t* const name = PathFindFileName(path);
    const char16_t* const extension = PathFindExtension(name);
    if (extension - name < (ptrdiff_t)DUMP_NUMBER_DIGITS)
        return DUMP_NUMBERS;
    char16_t digits[DUMP_NUMBER_DIGITS + 1];
    StrCopy(digits, extension - DUMP_NUMBER_DIGITS, DUMP_NUMBER_DIGITS + 1);
    const uint32_t number = StrToUnsigned(digits, nullptr, 10);
    return number < DUMP_NUMBERS ? number : DUMP_NUMBERS;
}

uint32_t ChatLogFindDumpPath(unsigned chars, char16_t path[]) {
    char16_t userData[OS_MAX_PATH];
    InstallGetUserDataPath(userData, OS_MAX_PATH);
    char16_t folder[OS_MAX_PATH];
    if (!userData[0] || !PathJoin(folder, userData, u"ChatDumps", OS_MAX_PATH) ||
        PathCreateDirectory(folder, PATH_CREATE_PARENTS) != PATH_CREATE_OK)
        return DUMP_PATH_NO_FOLDER;
    char16_t pattern[OS_MAX_PATH];
    if (!PathJoin(pattern, folder, u"ks???.txt", OS_MAX_PATH))
        return DUMP_PATH_NO_FOLDER;
    // Whatever stands at a name counts as taken, a dangling link too.
    TArray<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES | PATH_FIND_SYSTEM | PATH_FIND_HIDDEN);
    CBitArray used;
    used.SetBit(0);
    uint32_t largest = 0;
    for (const PathFoundFile& file : found) {
        const uint32_t number = IDumpNumber(file.path);
        if (number >= DUMP_NUMBERS)
            continue;
        used.SetBit(number);
        if (number > largest)
            largest = number;
    }
    int32_t next = (int32_t)largest + 1;
    if (next >= (int32_t)DUMP_NUMBERS)
        next = used.FindFirstClear(0);
    if (next < 0 || next >= (int32_t)DUMP_NUMBERS) {
        StrCopy(path, folder, chars);
        return DUMP_PATH_NO_NUMBER;
    }
    char16_t name[16];
    StrPrintf(name, 16, u"ks%03u.txt", (uint32_t)next);
    return PathJoin(path, folder, name, chars) ? DUMP_PATH_FOUND : DUMP_PATH_NO_FOLDER;
}

// The text as the file holds it: CR LF for every LF, the terminator kept,
// each character low byte first.
void IEncodeDump(const char16_t text[], TArray<uint8_t>* bytes) {
    const auto put = [bytes](char16_t ch) {
        bytes->Add((uint8_t)(ch & 0xFF));
        bytes->Add((uint8_t)(ch >> 8));
    };
    for (const char16_t* ch = text;; ++ch) {
        if (*ch == u'\n')
            put(u'\r');
        put(*ch);
        if (!*ch)
            break;
    }
}

bool IWriteNewFile(const char16_t path[], const TArray<uint8_t>& bytes) {
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_NEW, &error);
    if (!file) {
        LogPrint(2, u"Chat: the log cannot be saved as %s (error %u)", path, error);
        return false;
    }
    FileWrite(file, bytes.Data(), bytes.Count());
    const bool written = FileWaitWritten(file);
    FileClose(file);
    // The file is ours: a write that did not reach the disk leaves nothing.
    if (!written)
        PathDeleteFile(path);
    return written;
}

void ChatLogWriteDump(void*, const char16_t text[]) {
    ASSERTMSG(text, "string");
    char16_t path[OS_MAX_PATH];
    switch (ChatLogFindDumpPath(OS_MAX_PATH, path)) {
    case DUMP_PATH_NO_FOLDER:
        return;
    case DUMP_PATH_NO_NUMBER:
        CommCliPostCoded(CHAT_CHANNEL_NOTICE, TextEncodeParams(TEXT_DUMP_FULL, TEXT_PARAM_LITERAL1, path, 0));
        return;
    default:
        break;
    }
    TArray<uint8_t> bytes;
    IEncodeDump(text, &bytes);
    if (IWriteNewFile(path, bytes))
        CommCliPostCoded(CHAT_CHANNEL_NOTICE,
                         TextEncodeParams(TEXT_DUMP_WRITTEN, TEXT_PARAM_LITERAL1, path, 0));
}

} // namespace

void ChatLogSave() {
    if (!IChatLogExists())
        return;
    TArray<char16_t> buffer;
    uint32_t position = 0;
    uint32_t channel = 0;
    uint64_t time = 0;
    while (const char16_t* const line = ChatLogGetLine(&position, &channel, &time)) {
        if (ChatIsChannelFiltered(channel))
            continue;
        TextBufferAppendCoded(&buffer, line);
        TextBufferAppend(&buffer, TEXT_LINE_END);
        TextBufferAppend(&buffer, TEXT_LINE_END);
    }
    if (!buffer.Count())
        return;
    TextDecode(buffer.Data(), ChatLogWriteDump, nullptr);
}
