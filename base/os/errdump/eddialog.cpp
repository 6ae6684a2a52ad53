// The crash dialog, in a process of its own.
//
// The crashed process must not show windows from inside its fatal signal
// handler: it starts a copy of the program with ERR_CRASH_DIALOG_ARGUMENT,
// hands it the dialog texts, the report and the reply address through a
// socket pair (nothing of it on the command line, which other users can
// read), and waits until the copy ends. The copy asks the user with an SDL
// message box; without a display it answers "don't send" at once.

#include "base/os/errdump/edint.h"
#include "base/os/errdump/edmailint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/osvideosdl.h"
#include "base/rtl/core/str.h"

#include <SDL.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The hand-over holds at most the report and its small fields.
constexpr size_t HANDOVER_MAX_BYTES = ERR_REPORT_TEXT_BYTES + 64 * 1024;
// What "Show details" shows of the report: a message box is no viewer.
constexpr size_t DETAILS_MAX_BYTES = 4096;

char s_program[ERR_PATH_BYTES] = "/proc/self/exe";

// Shown instead of the request to send when mailing is off.
constexpr char SAVED_TEXT[] =
    "A serious error has occurred that prevents the program from continuing to run. "
    "The error report was written to the file Quillbex.log.";

// ---------------------------------------------------------------------------
// The crashed process's side: runs inside the fatal signal handler, so only
// system calls that are safe there.

bool ISendAll(int socket, const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (bytes) {
        const ssize_t sent = send(socket, at, bytes, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        bytes -= (size_t)sent;
    }
    return true;
}

bool ISendField(int socket, const char text[]) {
    const size_t length = IErrStrLen(text, ERR_REPORT_TEXT_BYTES);
    char copy[256];
    // Texts are read safely: a caller's bad pointer gives an empty field.
    if (length < sizeof(copy)) {
        if (!IErrMemRead(copy, (uintptr_t)text, length))
            return ISendAll(socket, "", 1);
        copy[length] = 0;
        return ISendAll(socket, copy, length + 1);
    }
    return ISendAll(socket, text, length) && ISendAll(socket, "", 1);
}

void IHandOver(int socket, const char programFile[], const char kind[], const char sourceFile[], int line,
               size_t reportBytes, const char reportText[]) {
    for (unsigned index = 0; index < ERR_DIALOG_TEXTS; ++index) {
        if (!ISendField(socket, ErrGetDialogText(index)))
            return;
    }
    char lineText[16];
    IErrFormat(lineText, sizeof(lineText), "%d", line);
    const size_t reportLength = IErrStrLen(reportText, reportBytes);
    if (ISendField(socket, kind) && ISendField(socket, sourceFile) && ISendField(socket, lineText) &&
        ISendField(socket, programFile) && ISendField(socket, ErrGetReplyAddress()))
        ISendAll(socket, reportText, reportLength);
}

void IDialogSpawn(const char programFile[], const char kind[], const char sourceFile[], int line,
                  size_t reportBytes, char reportText[]) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair))
        return;
    char argument[sizeof(ERR_CRASH_DIALOG_ARGUMENT)];
    memcpy(argument, ERR_CRASH_DIALOG_ARGUMENT, sizeof(argument));
    char name[256];
    IErrFormat(name, sizeof(name), "%s", programFile);
    char* const argv[] = {name, argument, nullptr};
    // _Fork runs no fork handlers, so it is safe here; the child only
    // replaces itself.
    const pid_t child = _Fork();
    if (!child) {
        if (dup2(pair[1], STDIN_FILENO) < 0)
            _exit(127);
        execve(s_program, argv, environ);
        _exit(127);
    }
    close(pair[1]);
    if (child > 0)
        IHandOver(pair[0], programFile, kind, sourceFile, line, reportBytes, reportText);
    close(pair[0]);
    if (child < 0)
        return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// ---------------------------------------------------------------------------
// The dialog's side

void ITellHeadless(const char message[]) {
    IErrWriteStderr(message, strlen(message));
    IErrWriteStderr("\n", 1);
}

// A button text without its keyboard marker ("&Send" -> "Send").
void IButtonText(char dst[], size_t dstBytes, const char text[]) {
    size_t length = 0;
    for (const char* at = text; *at && length + 1 < dstBytes; ++at) {
        if (*at == '&' && at[1] != '&')
            continue;
        dst[length++] = *at;
        if (*at == '&')
            ++at; // "&&" is a literal '&'
    }
    dst[length] = 0;
}

bool IOpenDisplay() {
    if (!OsVideoHasDisplay())
        return false;
    return SDL_WasInit(SDL_INIT_VIDEO) || OsVideoStart(0);
}

enum : int {
    BUTTON_SEND = 1,
    BUTTON_DONT_SEND = 2,
    BUTTON_DETAILS = 3,
};

int ISystemAsk(const char title[], const char message[], bool canSend, const char report[]) {
    if (!IOpenDisplay()) {
        ITellHeadless("Crash dialog: no display; the report is not sent");
        return ERR_DIALOG_ANSWER_DONT_SEND;
    }
    char sendText[128], dontSendText[128], detailsText[128];
    IButtonText(sendText, sizeof(sendText), ErrGetDialogText(0));
    IButtonText(dontSendText, sizeof(dontSendText), ErrGetDialogText(1));
    IButtonText(detailsText, sizeof(detailsText), ErrGetDialogText(9));
    SDL_MessageBoxButtonData buttons[3] = {};
    int count = 0;
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, BUTTON_DONT_SEND, dontSendText};
    buttons[count++] = {0, BUTTON_DETAILS, detailsText};
    if (canSend)
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, BUTTON_SEND, sendText};
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = title;
    box.message = message;
    box.numbuttons = count;
    box.buttons = buttons;
    for (;;) {
        int pressed = BUTTON_DONT_SEND;
        if (SDL_ShowMessageBox(&box, &pressed) < 0) {
            ITellHeadless("Crash dialog: the message box failed; the report is not sent");
            return ERR_DIALOG_ANSWER_DONT_SEND;
        }
        if (pressed == BUTTON_SEND)
            return ERR_DIALOG_ANSWER_SEND;
        if (pressed != BUTTON_DETAILS)
            return ERR_DIALOG_ANSWER_DONT_SEND;
        // The start of the report, cut at a line end.
        char details[DETAILS_MAX_BYTES + 1];
        StrCopyA(details, report, sizeof(details));
        if (StrLenA(details) == DETAILS_MAX_BYTES) {
            char* const lastLine = strrchr(details, '\n');
            if (lastLine)
                lastLine[1] = 0;
        }
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, details, nullptr);
    }
}

void ISystemTell(const char title[], const char message[]) {
    if (!IOpenDisplay() || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, message, nullptr) < 0)
        ITellHeadless(message);
}

const ErrDialogUi s_systemUi = {ISystemAsk, ISystemTell};
std::atomic<const ErrDialogUi*> s_ui{&s_systemUi};

int IRunDialog(const char programFile[], const char kind[], const char sourceFile[], int line,
               size_t reportBytes, const char reportText[], const char replyAddress[]) {
    ErrMailSettings settings;
    ErrMailGetSettings(&settings);
    char message[2048];
    if (settings.enabled)
        StrPrintfA(message, sizeof(message), "%s\n\n%s", ErrGetDialogText(2), ErrGetDialogText(3));
    else
        StrCopyA(message, SAVED_TEXT, sizeof(message));
    const ErrDialogUi* const ui = s_ui.load();
    const size_t reportLength = reportText ? strnlen(reportText, reportBytes) : 0;
    char* const report = static_cast<char*>(MEM_ALLOC(reportLength + 1));
    memcpy(report, reportText ? reportText : "", reportLength);
    report[reportLength] = 0;

    int answer = ui->ask(programFile, message, settings.enabled, report);
    if (answer == ERR_DIALOG_ANSWER_SEND && settings.enabled) {
        ErrMailRequest request = {};
        request.programFile = programFile;
        request.kind = kind;
        request.sourceFile = sourceFile;
        request.line = line;
        request.report = report;
        request.reportBytes = reportLength;
        request.replyAddress = replyAddress;
        request.includeReplyAddress = true;
        const ErrMailResult result = IErrMailSendWith(request, settings, nullptr);
        ui->tell(programFile, ErrGetDialogText(result == ERR_MAIL_SENT ? 6 : 7));
    } else {
        answer = ERR_DIALOG_ANSWER_DONT_SEND;
    }
    MemFree(report);
    return answer;
}

// Reads the hand-over from standard input; null when there is none.
char* IReadHandover(size_t* bytes) {
    char* data = static_cast<char*>(MEM_ALLOC(HANDOVER_MAX_BYTES));
    size_t length = 0;
    while (length < HANDOVER_MAX_BYTES) {
        const ssize_t got = read(STDIN_FILENO, data + length, HANDOVER_MAX_BYTES - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += (size_t)got;
    }
    *bytes = length;
    return data;
}

} // namespace

// ---------------------------------------------------------------------------

bool IErrDialogHandoverDecode(char data[], size_t bytes, ErrDialogHandover* handover) {
    ASSERT(handover);
    memset(handover, 0, sizeof(*handover));
    constexpr unsigned FIELDS = ERR_DIALOG_TEXTS + 5;
    const char* fields[FIELDS];
    size_t at = 0;
    for (unsigned index = 0; index < FIELDS; ++index) {
        const void* const zero = at < bytes ? memchr(data + at, 0, bytes - at) : nullptr;
        if (!zero)
            return false;
        fields[index] = data + at;
        at = (size_t)(static_cast<const char*>(zero) - data) + 1;
    }
    for (unsigned index = 0; index < ERR_DIALOG_TEXTS; ++index)
        handover->texts[index] = fields[index];
    const char* end = nullptr;
    handover->kind = fields[ERR_DIALOG_TEXTS];
    handover->sourceFile = fields[ERR_DIALOG_TEXTS + 1];
    handover->line = StrToIntA(fields[ERR_DIALOG_TEXTS + 2], &end, 10);
    if (end == fields[ERR_DIALOG_TEXTS + 2] || *end)
        return false;
    handover->programFile = fields[ERR_DIALOG_TEXTS + 3];
    handover->replyAddress = fields[ERR_DIALOG_TEXTS + 4];
    handover->report = data + at;
    handover->reportBytes = bytes - at;
    return true;
}

void IErrDialogSetUi(const ErrDialogUi* ui) {
    s_ui.store(ui ? ui : &s_systemUi);
}

void IErrDialogSetProgram(const char path[]) {
    StrCopyA(s_program, path ? path : "/proc/self/exe", sizeof(s_program));
    ErrSetDialogProc(IDialogSpawn);
}

int ErrCrashDialog(const char programFile[], const char kind[], const char sourceFile[], int line,
                   size_t reportBytes, const char reportText[]) {
    return IRunDialog(programFile, kind, sourceFile, line, reportBytes, reportText, ErrGetReplyAddress());
}

void ErrCrashDialogMain(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], ERR_CRASH_DIALOG_ARGUMENT)) {
        IErrDialogSetProgram(nullptr);
        return;
    }
    size_t bytes = 0;
    char* const data = IReadHandover(&bytes);
    ErrDialogHandover handover;
    if (!IErrDialogHandoverDecode(data, bytes, &handover)) {
        ITellHeadless("Crash dialog: no report was handed over");
        _exit(2);
    }
    // The crashed program's texts, which may be translated; they live until
    // this process ends.
    for (unsigned index = 0; index < ERR_DIALOG_TEXTS; ++index)
        ErrSetDialogText(index, handover.texts[index]);
    IRunDialog(handover.programFile, handover.kind, handover.sourceFile, handover.line, handover.reportBytes,
               handover.report, handover.replyAddress);
    // Nothing of this process needs an orderly end; its threads may still
    // hold a connection that the deadline cut.
    _exit(0);
}
