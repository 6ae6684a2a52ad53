// The report mail: settings, and the exchange driven over the program's own
// host lookup and sockets.
//
// The caller waits while the lookup thread and the socket thread carry the
// exchange. At the deadline it sets the cancel flag, cancels the lookup or
// the connect and shuts the connection down; the threads then end their part
// by themselves. The run's record is shared by reference count, so a thread
// that answers late still finds it.

#include "base/os/errdump/edmailint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeint.h"
#include "base/os/exe/exesocket.h"
#include "base/os/osreg.h"
#include "base/os/core/osstr.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cstring>
#include <ctime>

const char16_t ERR_MAIL_SETTINGS_KEY[] = u"Software\\Quillbex\\Kestrune\\CrashReport";

namespace {

// The maker's report service; every value can be replaced in the settings.
constexpr char DEFAULT_SERVER[] = "reports.quillbex.com:6112";
constexpr char DEFAULT_SENDER[] = "crash@quillbex.com";
constexpr char DEFAULT_RECIPIENTS[] = "kestrune-crash@quillbex.com";
constexpr char DEFAULT_HELO_DOMAIN[] = "client.kestrune.quillbex.com";

// The report server on a port other than SMTP's own takes this byte first:
// it picks the mail service among the server's protocols.
constexpr uint8_t REPORT_SERVICE_BYTE = 0x08;
constexpr unsigned SMTP_PORT = 25;
constexpr unsigned MAX_ADDRESSES = 8;
// How often the waiting caller looks at the clock.
constexpr uint32_t POLL_MS = 50;
// How long a cancelled run waits for the threads to let go of it.
constexpr uint32_t RELEASE_WAIT_MS = 5000;
constexpr uint32_t RELEASE_POLL_MS = 5;

uint64_t ISystemClockMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

std::atomic<ErrMailClockProc> s_clock{ISystemClockMs};

enum MailPhase : uint32_t {
    MAIL_PHASE_LOOKUP,
    MAIL_PHASE_CONNECT,
    MAIL_PHASE_SESSION,
    MAIL_PHASE_FINISHED,
};

struct MailRun {
    std::atomic<uint32_t> references;
    CCritSect lock;
    CExeEvent finished{EXE_EVENT_MANUAL}; // the outcome is known
    MailPhase phase = MAIL_PHASE_LOOKUP;
    bool cancelled = false;
    ErrMailFailure failure = ERR_MAIL_FAILURE_NONE;
    unsigned reply = 0;

    unsigned port = SMTP_PORT;
    uint32_t lookupId = 0;
    NetAddr addresses[MAX_ADDRESSES] = {};
    unsigned addressCount = 0;
    unsigned nextAddress = 0;
    uint32_t socketId = 0;
    CExeSocket* socket = nullptr; // once connected, until the disconnect

    ErrMailSettings settings = {};
    TArray<uint8_t> message;
    ErrSmtpSession smtp = {};
};

// The last hold frees the run.
void IRelease(MailRun* run) {
    if (run->references.fetch_sub(1) == 1)
        delete run;
}

// Under the run's lock.
void IFinish(MailRun* run, ErrMailFailure failure) {
    if (run->phase == MAIL_PHASE_FINISHED)
        return;
    run->phase = MAIL_PHASE_FINISHED;
    run->failure = failure;
    run->finished.Set();
}

bool ISmtpSend(void* param, const void* data, uint32_t bytes) {
    MailRun* const run = static_cast<MailRun*>(param);
    return run->socket && SocketSend(run->socket, data, bytes);
}

// Under the run's lock: the outcome, once the exchange has one. A mail the
// server has taken is sent, whether or not its goodbye follows.
void IFinishFromSmtp(MailRun* run) {
    if (run->smtp.accepted) {
        IFinish(run, ERR_MAIL_FAILURE_NONE);
    } else if (IErrSmtpFinished(&run->smtp)) {
        run->reply = run->smtp.failedReply;
        IFinish(run, run->smtp.refused ? ERR_MAIL_FAILURE_REPLY : ERR_MAIL_FAILURE_CLOSED);
    }
}

bool IMailNotify(CExeSocket* socket, unsigned event, void* record, uintptr_t* userData);

// Under the run's lock: connects to the next address; false when none is
// left or the socket layer refused at once (its failure event follows).
bool IConnectNext(MailRun* run) {
    if (run->nextAddress >= run->addressCount)
        return false;
    const NetAddr* const addr = &run->addresses[run->nextAddress++];
    const bool lead = run->port != SMTP_PORT;
    // The socket's hold on the run, given back with its last event.
    run->references.fetch_add(1);
    SocketConnect(&run->socketId, addr, IMailNotify, run, lead ? &REPORT_SERVICE_BYTE : nullptr, lead ? 1 : 0,
                  0, 0);
    return true;
}

bool IMailNotify(CExeSocket* socket, unsigned event, void* record, uintptr_t* userData) {
    if (event == SOCKET_EVENT_FAILED) {
        MailRun* const run = static_cast<MailRun*>(static_cast<SocketConnectRecord*>(record)->param);
        {
            CCritSectLock lock(run->lock);
            if (run->phase == MAIL_PHASE_CONNECT && (run->cancelled || !IConnectNext(run)))
                IFinish(run, run->cancelled ? ERR_MAIL_FAILURE_DEADLINE : ERR_MAIL_FAILURE_CONNECT);
        }
        IRelease(run);
        return false;
    }
    if (event == SOCKET_EVENT_CONNECTED) {
        MailRun* const run = static_cast<MailRun*>(static_cast<SocketConnectRecord*>(record)->param);
        *userData = reinterpret_cast<uintptr_t>(run);
        CCritSectLock lock(run->lock);
        if (run->cancelled || run->phase != MAIL_PHASE_CONNECT)
            return false; // the disconnect event still follows and lets go
        run->socket = socket;
        run->phase = MAIL_PHASE_SESSION;
        return true;
    }

    MailRun* const run = reinterpret_cast<MailRun*>(*userData);
    if (event == SOCKET_EVENT_DISCONNECTED) {
        {
            CCritSectLock lock(run->lock);
            if (run->phase == MAIL_PHASE_SESSION) {
                IErrSmtpClosed(&run->smtp);
                IFinishFromSmtp(run);
                IFinish(run, ERR_MAIL_FAILURE_CLOSED);
            }
            run->socket = nullptr;
        }
        SocketClose(socket);
        IRelease(run);
        return false;
    }
    if (event != SOCKET_EVENT_DATA)
        return true;

    SocketDataRecord* const data = static_cast<SocketDataRecord*>(record);
    CCritSectLock lock(run->lock);
    if (run->cancelled || run->phase != MAIL_PHASE_SESSION) {
        data->consumed = data->bytes;
        return false;
    }
    data->consumed = IErrSmtpFeed(&run->smtp, data->data, data->bytes);
    IFinishFromSmtp(run);
    // Once the exchange is over the connection goes: after "quit" the
    // server's goodbye is not waited for.
    return !IErrSmtpFinished(&run->smtp);
}

void IMailLookup(void* param, const char16_t[], unsigned count, const NetAddr addresses[]) {
    MailRun* const run = static_cast<MailRun*>(param);
    {
        CCritSectLock lock(run->lock);
        if (run->phase == MAIL_PHASE_LOOKUP) {
            run->addressCount = count < MAX_ADDRESSES ? count : MAX_ADDRESSES;
            for (unsigned index = 0; index < run->addressCount; ++index) {
                run->addresses[index] = addresses[index];
                AddrSetPort(run->port, &run->addresses[index]);
            }
            if (run->cancelled) {
                IFinish(run, ERR_MAIL_FAILURE_DEADLINE);
            } else if (!run->addressCount) {
                IFinish(run, ERR_MAIL_FAILURE_LOOKUP);
            } else {
                run->phase = MAIL_PHASE_CONNECT;
                IConnectNext(run);
            }
        }
    }
    IRelease(run);
}

// Under the run's lock: stops whatever is under way. The threads answer
// with their last events and let go of the run.
void ICancel(MailRun* run) {
    run->cancelled = true;
    switch (run->phase) {
    case MAIL_PHASE_LOOKUP:
        AddrLookupCancel(IMailLookup, run->lookupId);
        break;
    case MAIL_PHASE_CONNECT:
        SocketConnectCancel(IMailNotify, run->socketId);
        break;
    case MAIL_PHASE_SESSION:
    case MAIL_PHASE_FINISHED:
        if (run->socket)
            SocketDisconnect(run->socket, true);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(run->phase);
    }
    IFinish(run, ERR_MAIL_FAILURE_DEADLINE);
}

const char* IFailureName(ErrMailFailure failure) {
    static const char* const s_names[ERR_MAIL_FAILURES] = {
        "none",          "mailing is off",        "unusable settings", "no address for the server",
        "no connection", "refused by the server", "connection ended",  "deadline passed",
    };
    return failure < ERR_MAIL_FAILURES ? s_names[failure] : "?";
}

bool ISettingsUsable(const ErrMailSettings& settings, char host[], unsigned* port) {
    return IErrMailSplitServer(settings.server, host, ERR_MAIL_TEXT_BYTES, port) &&
           IErrMailAddressValid(settings.sender, StrLenA(settings.sender)) &&
           IErrMailRecipientsValid(settings.recipients) &&
           IErrMailAddressValid(settings.heloDomain, StrLenA(settings.heloDomain));
}

ErrMailResult IAnswer(ErrMailFailure failure, unsigned reply, ErrMailOutcome* outcome) {
    if (outcome) {
        outcome->failure = failure;
        outcome->reply = reply;
    }
    // The outcome only: the addresses and the text stay out of the log.
    if (failure == ERR_MAIL_FAILURE_NONE)
        LogPrintA(2, "Crash report mail: sent");
    else
        LogPrintA(2, "Crash report mail: not sent (%s, reply %u)", IFailureName(failure), reply);
    return failure == ERR_MAIL_FAILURE_NONE ? ERR_MAIL_SENT : ERR_MAIL_NOT_SENT;
}

void IReadSetting(HOsRegKey key, const char16_t name[], char value[]) {
    char16_t text[ERR_MAIL_TEXT_BYTES];
    if (key && OsRegQueryString(key, name, ERR_MAIL_TEXT_BYTES, text) && text[0])
        StrToNarrow(value, text, ERR_MAIL_TEXT_BYTES);
}

} // namespace

// ---------------------------------------------------------------------------

void ErrMailGetSettings(ErrMailSettings* settings) {
    ASSERT(settings);
    memset(settings, 0, sizeof(*settings));
    StrCopyA(settings->server, DEFAULT_SERVER, sizeof(settings->server));
    StrCopyA(settings->sender, DEFAULT_SENDER, sizeof(settings->sender));
    StrCopyA(settings->recipients, DEFAULT_RECIPIENTS, sizeof(settings->recipients));
    StrCopyA(settings->heloDomain, DEFAULT_HELO_DOMAIN, sizeof(settings->heloDomain));
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, ERR_MAIL_SETTINGS_KEY, OS_REG_ACCESS_READ);
    uint32_t enabled = 0;
    settings->enabled = key && OsRegQueryDword(key, u"MailEnabled", &enabled) && enabled;
    IReadSetting(key, u"MailServer", settings->server);
    IReadSetting(key, u"MailSender", settings->sender);
    IReadSetting(key, u"MailRecipients", settings->recipients);
    IReadSetting(key, u"MailHeloDomain", settings->heloDomain);
    OsRegCloseKey(key);
}

ErrMailResult ErrMailSend(const ErrMailRequest& request, ErrMailOutcome* outcome) {
    ErrMailSettings settings;
    ErrMailGetSettings(&settings);
    return IErrMailSendWith(request, settings, outcome);
}

ErrMailResult IErrMailSendWith(const ErrMailRequest& request, const ErrMailSettings& settings,
                               ErrMailOutcome* outcome) {
    if (!settings.enabled)
        return IAnswer(ERR_MAIL_FAILURE_DISABLED, 0, outcome);
    char host[ERR_MAIL_TEXT_BYTES];
    unsigned port = SMTP_PORT;
    if (!ISettingsUsable(settings, host, &port))
        return IAnswer(ERR_MAIL_FAILURE_SETTINGS, 0, outcome);

    const ErrMailClockProc clock = s_clock.load();
    const uint64_t start = clock();
    MailRun* const run = new MailRun;
    // The caller's hold and the lookup's.
    run->references.store(2);
    run->settings = settings;
    run->port = port;
    IErrMailBuildMessage(request, run->settings, &run->message);
    IErrSmtpBegin(&run->smtp, run->settings.sender, run->settings.recipients, run->settings.heloDomain,
                  run->message.Data(), run->message.Count(), ISmtpSend, run);

    char16_t wideHost[ERR_MAIL_TEXT_BYTES];
    StrToWide(wideHost, host, ERR_MAIL_TEXT_BYTES);
    {
        CCritSectLock lock(run->lock);
        AddrLookupHost(&run->lookupId, IMailLookup, wideHost, port, run);
    }

    while (!run->finished.Wait(POLL_MS)) {
        if (clock() - start < ERR_MAIL_DEADLINE_MS)
            continue;
        CCritSectLock lock(run->lock);
        ICancel(run);
    }
    ErrMailFailure failure;
    unsigned reply;
    {
        CCritSectLock lock(run->lock);
        failure = run->failure;
        reply = run->reply;
        // A finished exchange still holds its connection: let it go now.
        if (!run->cancelled)
            ICancel(run);
    }
    // The threads let go of the run soon after a cancel; one held up longer
    // (a resolver that does not return) frees it by itself later.
    for (uint32_t waited = 0; run->references.load() > 1 && waited < RELEASE_WAIT_MS;
         waited += RELEASE_POLL_MS) {
        const timespec pause = {0, RELEASE_POLL_MS * 1000000L};
        nanosleep(&pause, nullptr);
    }
    IRelease(run);
    return IAnswer(failure, reply, outcome);
}

void IErrMailSetClock(ErrMailClockProc clock) {
    s_clock.store(clock ? clock : ISystemClockMs);
}
