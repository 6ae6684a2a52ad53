// The crash report mail's internals: the SMTP exchange as a pure state
// machine, the message text, and the seams the tests use.
//
// Unlike the rest of the reporter, none of this runs in a signal handler: the
// mail goes out from the crash dialog's own process.
#pragma once

#include "base/os/errdump/errdump.h"
#include "base/rtl/core/array.h"

#include <cstddef>
#include <cstdint>

// The longest reply line the exchange accepts, CR LF included; a server that
// sends more without a line end has failed.
constexpr uint32_t ERR_SMTP_LINE_BYTES = 1460;

enum ErrSmtpState : uint32_t {
    ERR_SMTP_GREETING, // waiting for 2xx, then HELO
    ERR_SMTP_HELO,     // 2xx, then MAIL FROM
    ERR_SMTP_MAIL,     // 2xx, then the first RCPT TO
    ERR_SMTP_RCPT,     // 2xx, then the next RCPT TO or DATA
    ERR_SMTP_DATA,     // 354, then the message
    ERR_SMTP_MESSAGE,  // 2xx: the server took the mail; then QUIT
    ERR_SMTP_QUIT,     // any reply or the close ends the exchange
    ERR_SMTP_DONE,
    ERR_SMTP_STATES,
};

// Sends bytes to the server; false when they cannot go.
using ErrSmtpSendProc = bool (*)(void* param, const void* data, uint32_t bytes);

struct ErrSmtpSession {
    ErrSmtpState state;
    const char* sender;        // address of MAIL FROM
    const char* recipients;    // addresses separated by ';'
    const char* nextRecipient; // the RCPT TO still to send, in recipients
    const char* heloDomain;
    const uint8_t* message; // the DATA, dot-stuffed and ended with "." CR LF
    uint32_t messageBytes;
    ErrSmtpSendProc send;
    void* sendParam;
    bool accepted;         // the server answered the message with 2xx
    bool failed;           // the exchange ended without the mail taken
    bool refused;          // by a reply other than the one expected, or a line that is no reply
    unsigned failedReply;  // the reply code that ended the exchange, 0 when none
    ErrSmtpState failedIn; // the state the exchange failed in
};

// Starts the exchange; nothing is sent before the server's greeting.
// Recipients must hold at least one address.
void IErrSmtpBegin(ErrSmtpSession* session, const char sender[], const char recipients[],
                   const char heloDomain[], const uint8_t message[], uint32_t messageBytes,
                   ErrSmtpSendProc send, void* param);

// Takes what the server sent: every complete line is acted on, and the bytes
// of those lines are answered; the rest (a line still incomplete) must be
// presented again, followed by what comes next.
uint32_t IErrSmtpFeed(ErrSmtpSession* session, const uint8_t data[], uint32_t bytes);

// The server closed the connection or it broke.
void IErrSmtpClosed(ErrSmtpSession* session);

// Whether the exchange is over (sent, failed, or quit after the mail).
bool IErrSmtpFinished(const ErrSmtpSession* session);

// ---------------------------------------------------------------------------
// The message

// Whether an address can stand between < and > in a command: printable
// ASCII without blanks, '<', '>' or ';', and not empty.
bool IErrMailAddressValid(const char address[], size_t length);
// Whether every address of a ';'-separated list (blanks after ';' allowed)
// is valid and there is at least one.
bool IErrMailRecipientsValid(const char recipients[]);

// Splits "host[:port]"; the port is read in any of C's bases and must be
// 1-65535, 25 without one. False for an empty host or a bad port.
bool IErrMailSplitServer(const char server[], char host[], size_t hostBytes, unsigned* port);

// The report as the mail carries it: the dumps of raw memory (the Code and
// Stack sections, the memory around the registers, the words a trace line
// shows as arguments) are left out.
void IErrMailReportCopy(const char report[], size_t bytes, TArray<uint8_t>* copy);

// The DATA of the mail: headers, the report copy, the reply address and the
// notes; every line ends in CR LF, lines that begin with '.' get another one,
// and the final "." line ends it.
void IErrMailBuildMessage(const ErrMailRequest& request, const ErrMailSettings& settings,
                          TArray<uint8_t>* message);

// ---------------------------------------------------------------------------
// Seams

// The millisecond clock of the deadline (null: the executive's).
using ErrMailClockProc = uint64_t (*)();
void IErrMailSetClock(ErrMailClockProc clock);

// Sends with these settings instead of the stored ones.
ErrMailResult IErrMailSendWith(const ErrMailRequest& request, const ErrMailSettings& settings,
                               ErrMailOutcome* outcome);

// The crash dialog's questions to the user, replaceable by tests.
enum : int {
    ERR_DIALOG_ANSWER_DONT_SEND = 0,
    ERR_DIALOG_ANSWER_SEND = 1,
};
struct ErrDialogUi {
    // Answers ERR_DIALOG_ANSWER_...; canSend false offers no send.
    int (*ask)(const char title[], const char message[], bool canSend, const char report[]);
    // Shows the outcome of a send.
    void (*tell)(const char title[], const char message[]);
};
// Null restores the system's (an SDL message box, or the headless answer).
void IErrDialogSetUi(const ErrDialogUi* ui);

// The copy of the program that shows the dialog (null: this program) and
// whether crash reports start it at all.
void IErrDialogSetProgram(const char path[]);

// The hand-over from the crashed process to the dialog's: the dialog texts,
// the kind, source file, line, program file name, reply address and report,
// each ended by a zero byte (the report by the end of the data). Decodes in
// place; false when the data is not whole.
struct ErrDialogHandover {
    const char* texts[ERR_DIALOG_TEXTS];
    const char* kind;
    const char* sourceFile;
    int line;
    const char* programFile;
    const char* replyAddress;
    const char* report;
    size_t reportBytes;
};
bool IErrDialogHandoverDecode(char data[], size_t bytes, ErrDialogHandover* handover);
