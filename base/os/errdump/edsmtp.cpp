// The report mail's SMTP exchange and message text.
//
// The exchange is a state machine fed with what the server sends: every
// step waits for the final line of a reply (a multi-line reply's "250-" lines
// only lead up to it) and goes on only on the reply it expects. Any other
// reply, or a line that is no reply at all, ends the exchange at once instead
// of waiting for the deadline.

#include "base/os/errdump/edmailint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Sending

bool ISendText(ErrSmtpSession* session, const char text[]) {
    if (session->failed)
        return false;
    if (!session->send(session->sendParam, text, StrLenA(text))) {
        session->failed = true;
        session->failedIn = session->state;
        return false;
    }
    return true;
}

// "prefix<address>" CR LF; the address is length bytes of text.
bool ISendCommand(ErrSmtpSession* session, const char prefix[], const char address[], size_t length) {
    char line[ERR_MAIL_TEXT_BYTES + 32];
    StrPrintfA(line, sizeof(line), "%s<%.*s>\r\n", prefix, (int)length, address);
    return ISendText(session, line);
}

// The next address of the recipients list from at: leading blanks skipped,
// up to the next ';'. False at the end of the list.
bool INextRecipient(const char* at, const char** address, size_t* length, const char** next) {
    for (;;) {
        while (*at == ' ' || *at == '\t')
            ++at;
        if (!*at)
            return false;
        const char* end = at;
        while (*end && *end != ';')
            ++end;
        const char* trimmed = end;
        while (trimmed > at && (trimmed[-1] == ' ' || trimmed[-1] == '\t'))
            --trimmed;
        *next = *end ? end + 1 : end;
        if (trimmed > at) {
            *address = at;
            *length = (size_t)(trimmed - at);
            return true;
        }
        at = *next; // an empty entry between two ';'
    }
}

bool ISendNextRecipient(ErrSmtpSession* session) {
    const char* address = nullptr;
    size_t length = 0;
    const char* next = nullptr;
    if (!INextRecipient(session->nextRecipient, &address, &length, &next))
        return false;
    session->nextRecipient = next;
    return ISendCommand(session, "rcpt to:", address, length);
}

// ---------------------------------------------------------------------------
// Replies

void IFail(ErrSmtpSession* session, unsigned reply) {
    session->failed = true;
    session->refused = true;
    session->failedReply = reply;
    session->failedIn = session->state;
    // A polite end; whether it arrives no longer matters.
    session->send(session->sendParam, "quit\r\n", 6);
    session->state = ERR_SMTP_DONE;
}

// The final reply of the current step has arrived.
void IOnReply(ErrSmtpSession* session, unsigned code) {
    const unsigned expected = session->state == ERR_SMTP_DATA ? 354 : 0;
    const bool positive = expected ? code == expected : code / 100 == 2;
    if (session->state == ERR_SMTP_QUIT) {
        session->state = ERR_SMTP_DONE;
        return;
    }
    if (!positive) {
        IFail(session, code);
        return;
    }
    switch (session->state) {
    case ERR_SMTP_GREETING: {
        char line[ERR_MAIL_TEXT_BYTES + 16];
        StrPrintfA(line, sizeof(line), "helo %s\r\n", session->heloDomain);
        ISendText(session, line);
        session->state = ERR_SMTP_HELO;
        break;
    }
    case ERR_SMTP_HELO:
        ISendCommand(session, "mail from:", session->sender, StrLenA(session->sender));
        session->state = ERR_SMTP_MAIL;
        break;
    case ERR_SMTP_MAIL:
        ISendNextRecipient(session);
        session->state = ERR_SMTP_RCPT;
        break;
    case ERR_SMTP_RCPT:
        if (!ISendNextRecipient(session)) {
            ISendText(session, "data\r\n");
            session->state = ERR_SMTP_DATA;
        }
        break;
    case ERR_SMTP_DATA:
        if (!session->failed && !session->send(session->sendParam, session->message, session->messageBytes)) {
            session->failed = true;
            session->failedIn = session->state;
        }
        session->state = ERR_SMTP_MESSAGE;
        break;
    case ERR_SMTP_MESSAGE:
        // Taken: the mail is sent whatever becomes of the goodbye.
        session->accepted = true;
        ISendText(session, "quit\r\n");
        session->state = ERR_SMTP_QUIT;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(session->state);
    }
    if (session->failed)
        session->state = ERR_SMTP_DONE;
}

bool IIsDigit(uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

// One line without its line end. A reply line is three digits, then a
// hyphen (more lines follow), a space or nothing.
void IOnLine(ErrSmtpSession* session, const uint8_t line[], uint32_t length) {
    if (length < 3 || !IIsDigit(line[0]) || !IIsDigit(line[1]) || !IIsDigit(line[2]) ||
        (length > 3 && line[3] != ' ' && line[3] != '-')) {
        IFail(session, 0);
        return;
    }
    const unsigned code = (unsigned)(line[0] - '0') * 100 + (unsigned)(line[1] - '0') * 10 + (line[2] - '0');
    if (length > 3 && line[3] == '-')
        return;
    IOnReply(session, code);
}

} // namespace

void IErrSmtpBegin(ErrSmtpSession* session, const char sender[], const char recipients[],
                   const char heloDomain[], const uint8_t message[], uint32_t messageBytes,
                   ErrSmtpSendProc send, void* param) {
    ASSERT(session && sender && recipients && heloDomain && send);
    memset(session, 0, sizeof(*session));
    session->state = ERR_SMTP_GREETING;
    session->sender = sender;
    session->recipients = recipients;
    session->nextRecipient = recipients;
    session->heloDomain = heloDomain;
    session->message = message;
    session->messageBytes = messageBytes;
    session->send = send;
    session->sendParam = param;
}

uint32_t IErrSmtpFeed(ErrSmtpSession* session, const uint8_t data[], uint32_t bytes) {
    uint32_t used = 0;
    while (!IErrSmtpFinished(session)) {
        if (used == bytes)
            break;
        const uint8_t* const start = data + used;
        const void* const end = memchr(start, '\n', bytes - used);
        if (!end) {
            if (bytes - used >= ERR_SMTP_LINE_BYTES)
                IFail(session, 0);
            break;
        }
        const uint32_t lineBytes = (uint32_t)(static_cast<const uint8_t*>(end) - start) + 1;
        uint32_t length = lineBytes - 1;
        if (length && start[length - 1] == '\r')
            --length;
        used += lineBytes;
        IOnLine(session, start, length);
    }
    // After the end nothing more is read: what is left is dropped.
    return IErrSmtpFinished(session) ? bytes : used;
}

void IErrSmtpClosed(ErrSmtpSession* session) {
    if (IErrSmtpFinished(session))
        return;
    if (!session->accepted) {
        session->failed = true;
        session->failedIn = session->state;
    }
    session->state = ERR_SMTP_DONE;
}

bool IErrSmtpFinished(const ErrSmtpSession* session) {
    return session->state == ERR_SMTP_DONE || session->failed;
}

// ---------------------------------------------------------------------------
// Settings

bool IErrMailAddressValid(const char address[], size_t length) {
    if (!length || length >= ERR_MAIL_TEXT_BYTES)
        return false;
    for (size_t index = 0; index < length; ++index) {
        const unsigned char ch = (unsigned char)address[index];
        if (ch <= ' ' || ch > '~' || ch == '<' || ch == '>' || ch == ';')
            return false;
    }
    return true;
}

bool IErrMailRecipientsValid(const char recipients[]) {
    const char* at = recipients;
    const char* address = nullptr;
    size_t length = 0;
    const char* next = nullptr;
    unsigned count = 0;
    while (INextRecipient(at, &address, &length, &next)) {
        if (!IErrMailAddressValid(address, length))
            return false;
        ++count;
        at = next;
    }
    return count > 0;
}

bool IErrMailSplitServer(const char server[], char host[], size_t hostBytes, unsigned* port) {
    const char* const colon = StrChrA(server, ':');
    const size_t hostLength = colon ? (size_t)(colon - server) : StrLenA(server);
    if (!hostLength || hostLength >= hostBytes)
        return false;
    for (size_t index = 0; index < hostLength; ++index) {
        const unsigned char ch = (unsigned char)server[index];
        if (ch <= ' ' || ch > '~')
            return false;
    }
    memcpy(host, server, hostLength);
    host[hostLength] = 0;
    *port = 25;
    if (!colon)
        return true;
    if (!IIsDigit((uint8_t)colon[1]))
        return false;
    const char* end = nullptr;
    const uint32_t value = StrToUnsignedA(colon + 1, &end, 0);
    if (*end || !value || value > 0xFFFF)
        return false;
    *port = value;
    return true;
}

// ---------------------------------------------------------------------------
// The report copy

namespace {

bool IStartsWith(const char line[], size_t length, const char prefix[]) {
    const size_t prefixLength = StrLenA(prefix);
    return length >= prefixLength && !memcmp(line, prefix, prefixLength);
}

// A row of the memory around a register: "rax-32 ...", "rdi+48 ...".
bool IIsRegisterMemoryRow(const char line[], size_t length) {
    static const char* const s_registers[] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi"};
    for (const char* name : s_registers) {
        if (IStartsWith(line, length, name) && length > 4 &&
            (line[3] == '+' || line[3] == '-' || line[3] == ' '))
            return true;
    }
    return false;
}

void IAppend(TArray<uint8_t>* out, const char text[], size_t bytes) {
    out->AddRange(reinterpret_cast<const uint8_t*>(text), (uint32_t)bytes);
}

} // namespace

void IErrMailReportCopy(const char report[], size_t bytes, TArray<uint8_t>* copy) {
    if (!bytes)
        return;
    const void* const zero = memchr(report, 0, bytes);
    if (zero)
        bytes = (size_t)(static_cast<const char*>(zero) - report);
    bool dropping = false;
    bool trace = false;
    for (size_t at = 0; at < bytes;) {
        const char* const line = report + at;
        const void* const lineEnd = memchr(line, '\n', bytes - at);
        const size_t lineBytes =
            lineEnd ? (size_t)(static_cast<const char*>(lineEnd) - line) + 1 : bytes - at;
        at += lineBytes;
        size_t length = lineBytes;
        while (length && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            --length;

        if (IStartsWith(line, length, "*--> ")) {
            dropping =
                IStartsWith(line, length, "*--> Code <--*") || IStartsWith(line, length, "*--> Stack <--*");
            trace = IStartsWith(line, length, "*--> Trace <--*");
            IAppend(copy, line, lineBytes);
            if (dropping)
                IAppend(copy, "(not mailed)\r\n", 14);
            continue;
        }
        if (dropping && length)
            continue;
        if (IIsRegisterMemoryRow(line, length))
            continue;
        if (trace) {
            // The argument words are raw stack contents.
            const char* const args = static_cast<const char*>(memmem(line, length, " Arg:", 5));
            if (args) {
                IAppend(copy, line, (size_t)(args - line));
                IAppend(copy, "\r\n", 2);
                continue;
            }
        }
        IAppend(copy, line, lineBytes);
    }
}

// ---------------------------------------------------------------------------
// The message

namespace {

// Appends text as message lines: every line end becomes CR LF and a line
// that begins with '.' gets a second one, so no line of the text can end
// the message early. lineStart tells whether the text begins a line.
void IAppendStuffed(TArray<uint8_t>* message, const char text[], size_t bytes, bool* lineStart) {
    for (size_t index = 0; index < bytes; ++index) {
        const char ch = text[index];
        if (ch == '\r' || ch == '\n') {
            // CR LF, a lone CR and a lone LF each end one line.
            if (ch == '\r' && index + 1 < bytes && text[index + 1] == '\n')
                ++index;
            IAppend(message, "\r\n", 2);
            *lineStart = true;
            continue;
        }
        if (*lineStart && ch == '.')
            message->Add('.');
        message->Add((uint8_t)ch);
        *lineStart = false;
    }
}

void IAppendStuffedText(TArray<uint8_t>* message, const char text[], bool* lineStart) {
    IAppendStuffed(message, text, StrLenA(text), lineStart);
}

// The source file's name after its last folder separator.
const char* IFileName(const char path[]) {
    const char* name = path;
    for (const char* at = path; *at; ++at) {
        if (*at == '/' || *at == '\\')
            name = at + 1;
    }
    return name;
}

// Header text keeps to one line.
void IOneLine(char text[]) {
    for (char* at = text; *at; ++at) {
        if (*at == '\r' || *at == '\n')
            *at = ' ';
    }
}

} // namespace

void IErrMailBuildMessage(const ErrMailRequest& request, const ErrMailSettings& settings,
                          TArray<uint8_t>* message) {
    const bool notes = request.notes && request.notes[0];
    const char* const reply = request.includeReplyAddress && request.replyAddress && request.replyAddress[0]
                                  ? request.replyAddress
                                  : settings.sender;
    char header[3 * ERR_MAIL_TEXT_BYTES + 640];
    char subject[512];
    StrPrintfA(subject, sizeof(subject), "Error:%s %s (%s:%u)%s", request.kind ? request.kind : "",
               request.programFile ? request.programFile : "",
               IFileName(request.sourceFile ? request.sourceFile : ""), (unsigned)request.line,
               notes ? " (notes)" : "");
    IOneLine(subject);
    StrPrintfA(
        header, sizeof(header),
        "From: %s <%s>\r\nTo: %s\r\nSubject: %s\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n",
        settings.sender, settings.sender, settings.recipients, subject);

    bool lineStart = true;
    IAppendStuffedText(message, header, &lineStart);
    TArray<uint8_t> report;
    if (request.report)
        IErrMailReportCopy(request.report, request.reportBytes, &report);
    IAppendStuffed(message, reinterpret_cast<const char*>(report.Data()), report.Count(), &lineStart);
    IAppendStuffedText(message, "\r\n*--> Email from <--*\r\n", &lineStart);
    IAppendStuffedText(message, reply, &lineStart);
    IAppendStuffedText(message, "\r\n\r\n", &lineStart);
    if (notes) {
        IAppendStuffedText(message, "User notes:\r\n", &lineStart);
        IAppendStuffedText(message, request.notes, &lineStart);
        IAppendStuffedText(message, "\r\n", &lineStart);
    }
    if (!lineStart)
        IAppend(message, "\r\n", 2);
    IAppend(message, "\r\n.\r\n", 5);
}
