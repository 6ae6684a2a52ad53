// The crash report mail and the crash dialog: the SMTP exchange on its own,
// the message text, and the whole send against a scripted server on a
// loopback socket.

#include <gtest/gtest.h>

#include "base/os/core/err.h"
#include "base/os/errdump/edmailint.h"
#include "base/os/errdump/errdump.h"
#include "base/os/osreg.h"
#include "tests/support/testnet.h"
#include "tests/support/testsupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing::ExitedWithCode;

namespace {

// ---------------------------------------------------------------------------
// The exchange on its own

struct Transcript {
    // The bytes of each accepted send, joined in order, so a test can check the whole client side
    // of the dialogue as one text.
    std::string sent;
    // While set, CollectSend reports failure and records nothing, which stands in for a connection
    // that no longer takes data.
    bool refuse = false;
};

// The send callback handed to IErrSmtpBegin; param is the Transcript passed beside it. Its return
// value tells the session whether the bytes went out.
bool CollectSend(void* param, const void* data, uint32_t bytes) {
    Transcript* const transcript = static_cast<Transcript*>(param);
    if (transcript->refuse)
        return false;
    transcript->sent.append(static_cast<const char*>(data), bytes);
    return true;
}

// Already in its final form, with the closing line that holds a lone full stop. The exchange must
// pass it on byte for byte, and the session gets sizeof - 1 so that the string's closing zero is
// not mailed.
const char kMessage[] = "Subject: x\r\n\r\nbody\r\n.\r\n";

// One session with its scripted surroundings. The session is given the address of the transcript
// member, so an Exchange has to stay where it was built: a copy would go on writing into the first
// object's transcript.
struct Exchange {
    ErrSmtpSession session;
    Transcript transcript;
    std::string pending; // what the exchange has not consumed yet

    explicit Exchange(const char recipients[] = "a@x.org") {
        IErrSmtpBegin(&session, "from@x.org", recipients, "client.x.org",
                      reinterpret_cast<const uint8_t*>(kMessage), sizeof(kMessage) - 1, CollectSend,
                      &transcript);
    }
    // Feeds server bytes as the socket layer does: what is not consumed is
    // presented again with the next bytes.
    std::string Feed(const std::string& bytes) {
        // Remembering the old length lets Feed return only what this call made the client send,
        // while the transcript keeps the whole dialogue.
        const size_t before = transcript.sent.size();
        pending += bytes;
        const uint32_t used = IErrSmtpFeed(&session, reinterpret_cast<const uint8_t*>(pending.data()),
                                           (uint32_t)pending.size());
        // Checked before the erase, because erase cuts a count that is too large down to the
        // text's length and would hide the mistake.
        EXPECT_LE(used, pending.size());
        pending.erase(0, used);
        return transcript.sent.substr(before);
    }
};

// Each server reply releases exactly one client step. The recipient list is split at semicolons,
// with or without a space after them, and every address gets its own rcpt command.
TEST(ErrSmtp, WholeDialogueWithOneRcptPerRecipient) {
    Exchange exchange("first@x.org; second@y.org;third@z.org");
    EXPECT_EQ("helo client.x.org\r\n", exchange.Feed("220 mail.x.org ready\r\n"));
    EXPECT_EQ("mail from:<from@x.org>\r\n", exchange.Feed("250 hello\r\n"));
    EXPECT_EQ("rcpt to:<first@x.org>\r\n", exchange.Feed("250 ok\r\n"));
    EXPECT_EQ("rcpt to:<second@y.org>\r\n", exchange.Feed("250 ok\r\n"));
    // For a recipient, 251 counts as acceptance just as 250 does, so the dialogue goes on to data.
    EXPECT_EQ("rcpt to:<third@z.org>\r\n", exchange.Feed("251 will forward\r\n"));
    EXPECT_EQ("data\r\n", exchange.Feed("250 ok\r\n"));
    EXPECT_EQ(kMessage, exchange.Feed("354 go on\r\n"));
    // Sending the message is not enough: accepted turns true only with the 250 that answers it.
    EXPECT_FALSE(exchange.session.accepted);
    EXPECT_EQ("quit\r\n", exchange.Feed("250 queued\r\n"));
    EXPECT_TRUE(exchange.session.accepted);
    // After a good mail the session still waits for the answer to quit. A bad reply, by contrast,
    // finishes it at once.
    EXPECT_FALSE(IErrSmtpFinished(&exchange.session));
    exchange.Feed("221 bye\r\n");
    EXPECT_TRUE(IErrSmtpFinished(&exchange.session));
    EXPECT_FALSE(exchange.session.failed);
    // Position 0 shows that helo is the first thing sent and that nothing slips in between it and
    // the next command.
    EXPECT_EQ(0u, exchange.transcript.sent.find("helo client.x.org\r\nmail from:"));
}

TEST(ErrSmtp, MultiLineRepliesSplitAcrossReadsWaitForTheirLastLine) {
    Exchange exchange;
    EXPECT_EQ("", exchange.Feed("220-first"));
    // This completes the first line, whose hyphen after the code announces more, and leaves the
    // start of a second line hanging.
    EXPECT_EQ("", exchange.Feed(" line\r\n22"));
    // "220-" lines and a final line cut in the middle do not answer yet.
    EXPECT_EQ("", exchange.Feed("0-second line\r\n220"));
    EXPECT_EQ("helo client.x.org\r\n", exchange.Feed(" last\r\n"));
    EXPECT_EQ("", exchange.Feed("250-x.org\r\n250-SIZE 1000\r\n"));
    EXPECT_EQ("mail from:<from@x.org>\r\n", exchange.Feed("250 HELP\n")); // a bare line feed ends a line too
    EXPECT_EQ("rcpt to:<a@x.org>\r\n", exchange.Feed("250\r\n"));         // a code alone is a whole reply
    // Once whole lines have been answered nothing may be left over, or those bytes would be
    // presented again in front of the next reply.
    EXPECT_EQ("", exchange.pending);
}

// Each case plays some good replies, then one that does not fit that step. The client must say
// quit, finish without waiting for an answer, and record the code it was refused with.
TEST(ErrSmtp, AnyOtherReplyEndsTheExchangeAtOnce) {
    struct Case {
        unsigned answered; // replies that go well before the bad one
        const char* bad;
        // The code expected in failedReply; 0 when the line does not begin with a well-formed
        // three-digit code.
        unsigned reply;
    };
    // The good replies in order for a single recipient: greeting, helo, mail from, rcpt to, data.
    // With answered = 4 the data command is already out, so another 250 is wrong there although it
    // was right one step earlier.
    const char* const good[] = {"220 hi\r\n", "250 hi\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n"};
    static const Case kCases[] = {
        {0, "421 busy\r\n", 421},    {1, "502 no helo\r\n", 502}, {2, "550 no sender\r\n", 550},
        {3, "550 no user\r\n", 550}, {4, "250 ok\r\n", 250},    // DATA wants 354
        {5, "552 too big\r\n", 552}, {0, "hello there\r\n", 0}, // no reply at all
        {2, "25x ok\r\n", 0},        {1, "2500 ok\r\n", 0},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.bad);
        Exchange exchange;
        for (unsigned step = 0; step < test.answered; ++step)
            exchange.Feed(good[step]);
        const std::string answer = exchange.Feed(test.bad);
        EXPECT_EQ("quit\r\n", answer);
        EXPECT_TRUE(IErrSmtpFinished(&exchange.session));
        // failed covers every bad end, while refused marks one caused by what the server said. A
        // closed connection or a failed send leaves refused false.
        EXPECT_TRUE(exchange.session.failed && exchange.session.refused);
        EXPECT_FALSE(exchange.session.accepted);
        // For "2500 ok" this expects 0 rather than 250: a fourth digit spoils the code instead of
        // being cut off.
        EXPECT_EQ(test.reply, exchange.session.failedReply);
        // Nothing more is acted on.
        EXPECT_EQ("", exchange.Feed("250 ok\r\n"));
    }
}

// Bounds how long the client waits for a line end. The limit counts the bytes of both feeds
// together: one short of it is still waited for, and the next byte is treated as a refusal.
TEST(ErrSmtp, ALineWithoutEndFailsOnceTooLong) {
    Exchange exchange;
    EXPECT_EQ("", exchange.Feed(std::string(ERR_SMTP_LINE_BYTES - 1, '2')));
    EXPECT_FALSE(IErrSmtpFinished(&exchange.session));
    exchange.Feed("2");
    EXPECT_TRUE(exchange.session.refused);
}

// The dividing point is the server's 250 after the message. Before it a close means the mail may
// be lost; after it the mail is the server's, and a missing answer to quit does not matter.
TEST(ErrSmtp, CloseBeforeTheMailIsTakenIsAFailureAfterIsNot) {
    Exchange early;
    // Five replies in one piece take the session through to the sent message, which shows that a
    // single feed can work through several replies. The sixth, the one that takes the mail, is
    // left out.
    early.Feed("220 hi\r\n250 hi\r\n250 ok\r\n250 ok\r\n354 go\r\n");
    IErrSmtpClosed(&early.session);
    EXPECT_TRUE(early.session.failed);
    EXPECT_FALSE(early.session.refused);
    EXPECT_FALSE(early.session.accepted);

    Exchange late;
    late.Feed("220 hi\r\n250 hi\r\n250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
    IErrSmtpClosed(&late.session);
    EXPECT_TRUE(late.session.accepted);
    EXPECT_FALSE(late.session.failed);
}

TEST(ErrSmtp, ASendThatFailsEndsTheExchange) {
    Exchange exchange;
    // Set after the session has begun; the first send is the helo that answers the greeting, so
    // that is the one that fails.
    exchange.transcript.refuse = true;
    exchange.Feed("220 hi\r\n");
    EXPECT_TRUE(IErrSmtpFinished(&exchange.session));
    // The greeting itself was good, so the failure must not be put down to the server.
    EXPECT_FALSE(exchange.session.refused);
}

// ---------------------------------------------------------------------------
// Settings and the message

ErrMailSettings TestSettings(const std::string& server) {
    // Zeroed first, so any field not set below is empty or false.
    ErrMailSettings settings = {};
    settings.enabled = true;
    // strcpy checks no length, so a server text passed in must fit the field with its closing
    // zero.
    strcpy(settings.server, server.c_str());
    strcpy(settings.sender, "crash@maker.example");
    strcpy(settings.recipients, "one@maker.example; two@maker.example");
    strcpy(settings.heloDomain, "client.example");
    return settings;
}

// The first read must come before the key is written, since it captures the defaults that the last
// check compares against.
TEST(ErrMailSettings, OffByDefaultAndReadFromTheUsersKey) {
    ErrMailSettings settings;
    ErrMailGetSettings(&settings);
    EXPECT_FALSE(settings.enabled);
    EXPECT_STRNE("", settings.server);
    EXPECT_STRNE("", settings.sender);
    EXPECT_STRNE("", settings.recipients);
    EXPECT_NE(nullptr, strstr(settings.server, ":6112"));

    const HOsRegKey key = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, ERR_MAIL_SETTINGS_KEY, OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    OsRegSetDword(key, u"MailEnabled", 1);
    OsRegSetString(key, u"MailServer", u"smtp.example:587");
    OsRegSetString(key, u"MailRecipients", u"me@example");
    OsRegCloseKey(key);
    // A separate struct, so nothing from the first read can carry over and pass for a stored or
    // default value.
    ErrMailSettings stored;
    ErrMailGetSettings(&stored);
    EXPECT_TRUE(stored.enabled);
    EXPECT_STREQ("smtp.example:587", stored.server);
    EXPECT_STREQ("me@example", stored.recipients);
    EXPECT_STREQ(settings.sender, stored.sender); // what is not stored keeps its default
}

// Without a port the SMTP port 25 is used. The port text follows C number forms: 0x19 is 1 * 16 +
// 9 = 25, and 010 is octal, so 8. Ports run from 1 to 65535; an empty host, an empty port or
// trailing characters reject the whole text.
TEST(ErrMailSettings, ServerTextsAndAddresses) {
    struct Case {
        const char* server;
        bool ok;
        const char* host;
        unsigned port;
    };
    static const Case kCases[] = {
        {"mail.example", true, "mail.example", 25},
        {"mail.example:6112", true, "mail.example", 6112},
        {"mail.example:0x19", true, "mail.example", 25},
        {"mail.example:010", true, "mail.example", 8},
        {"mail.example:0", false, "", 0},
        {"mail.example:65536", false, "", 0},
        {"mail.example:", false, "", 0},
        {":25", false, "", 0},
        {"mail.example:25x", false, "", 0},
        {"mail example", false, "", 0},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.server);
        char host[ERR_MAIL_TEXT_BYTES] = {};
        unsigned port = 0;
        EXPECT_EQ(test.ok, IErrMailSplitServer(test.server, host, sizeof(host), &port));
        // The outputs are compared only after success; the test asks nothing of them when the text
        // is rejected.
        if (test.ok) {
            EXPECT_STREQ(test.host, host);
            EXPECT_EQ(test.port, port);
        }
    }
    EXPECT_TRUE(IErrMailRecipientsValid("a@x; b@y;c@z"));
    // Blanks around an address and an empty entry after the last semicolon are tolerated, but at
    // least one real address has to remain.
    EXPECT_TRUE(IErrMailRecipientsValid(" a@x ;"));
    EXPECT_FALSE(IErrMailRecipientsValid(" ; "));
    // Anything that could end a command or start another is refused.
    EXPECT_FALSE(IErrMailRecipientsValid("a@x\r\ndata"));
    // The address is put between angle brackets in the rcpt command, so a bracket inside it would
    // close it early.
    EXPECT_FALSE(IErrMailRecipientsValid("a@x>"));
    // The length is given explicitly; 5 covers the whole text, so the space inside is what rejects
    // it.
    EXPECT_FALSE(IErrMailAddressValid("a b@x", 5));
}

// Copies by count because the message is a byte array, not a zero-terminated string.
std::string Build(const ErrMailRequest& request, const ErrMailSettings& settings) {
    TArray<uint8_t> message;
    IErrMailBuildMessage(request, settings, &message);
    return std::string(reinterpret_cast<const char*>(message.Data()), message.Count());
}

// A complete request except for the notes, which stay unset until a test adds them. reportBytes
// leaves out the closing zero.
ErrMailRequest TestRequest(const char report[]) {
    ErrMailRequest request = {};
    request.programFile = "kestrune";
    request.kind = "Assertion";
    request.sourceFile = "base/rtl/str.cpp";
    request.line = 42;
    request.report = report;
    request.reportBytes = strlen(report);
    request.replyAddress = "PlayerOne";
    request.includeReplyAddress = true;
    return request;
}

TEST(ErrMailMessage, HeadersBodyAndEnd) {
    const ErrMailSettings settings = TestSettings("x");
    ErrMailRequest request = TestRequest("*--> Crash <--*\r\nAssertion: x\r\n");
    request.notes = "It broke\nwhen I jumped";
    EXPECT_EQ("From: crash@maker.example <crash@maker.example>\r\n"
              "To: one@maker.example; two@maker.example\r\n"
              "Subject: Error:Assertion kestrune (str.cpp:42) (notes)\r\n"
              "Content-Type: text/plain; charset=\"utf-8\"\r\n"
              "\r\n"
              "*--> Crash <--*\r\nAssertion: x\r\n"
              "\r\n*--> Email from <--*\r\nPlayerOne\r\n\r\n"
              "User notes:\r\nIt broke\r\nwhen I jumped\r\n"
              "\r\n.\r\n",
              Build(request, settings));

    // Without notes and without the reply address: the sender's address.
    request.notes = "";
    // The request still holds PlayerOne, so the checks below show that the flag alone keeps the
    // name out of the mail, with the sender's address in its place.
    request.includeReplyAddress = false;
    const std::string plain = Build(request, settings);
    EXPECT_NE(std::string::npos, plain.find("Subject: Error:Assertion kestrune (str.cpp:42)\r\n"));
    EXPECT_NE(std::string::npos, plain.find("*--> Email from <--*\r\ncrash@maker.example\r\n\r\n\r\n.\r\n"));
    EXPECT_EQ(std::string::npos, plain.find("User notes"));
    EXPECT_EQ(std::string::npos, plain.find("PlayerOne"));
}

// In SMTP a line with a lone full stop ends the mail, so a full stop at the start of a line is
// doubled and the receiver takes one away again.
TEST(ErrMailMessage, LinesThatBeginWithAFullStopAreDoubled) {
    const ErrMailSettings settings = TestSettings("x");
    // Covers the first line, one after CR LF, one after a bare line feed, one that already starts
    // with two, and the last line without an end. "..two" becomes "...two", while "end." stays as
    // it is because its full stop is not at the start.
    ErrMailRequest request = TestRequest(".\r\nline\r\n.hidden\n..two\r\nend.\r\n.");
    request.notes = ".\n.notes";
    const std::string message = Build(request, settings);
    EXPECT_NE(std::string::npos, message.find("\r\n..\r\nline\r\n..hidden\r\n...two\r\nend.\r\n..\r\n"));
    EXPECT_NE(std::string::npos, message.find("User notes:\r\n..\r\n..notes\r\n"));
    // The only line that is a lone full stop is the last, and every line
    // ends in CR LF.
    EXPECT_EQ(message.size() - 5, message.find("\r\n.\r\n"));
    // Visits each line feed in turn. Looking one byte back is valid because the message begins
    // with a header, not with a line feed.
    for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at + 1))
        EXPECT_EQ('\r', message[at - 1]) << at;
}

// Registers, addresses and logs stay; dumped memory goes. Code and Stack keep their headings with
// a note in place of the bytes, the memory lines under the registers vanish, and a Trace line is
// cut before Arg, since arguments are raw values too.
TEST(ErrMailMessage, RawMemoryStaysOutOfTheMail) {
    const char report[] =
        "*--> Thread 0x10 <--*\r\nrax=0000000000000001 rbx=0000000000000002\r\n\r\n"
        "rax-32 0x7ffd00000000  41414141 41414141 41414141 41414141 \r\n"
        "rdi+16 0x7ffd00000010  42424242 42424242 42424242 42424242 \r\n\r\n"
        "*--> Code <--*\r\n0x401000  90909090 90909090 90909090 90909090 ................\r\n\r\n"
        "*--> Trace <--*\r\nPc:0000000000401000 Fr:00007ffd00000000 Rt:0000000000000000 Arg:4343434343434343 "
        "0 0 0 \r\n\r\n"
        "*--> Stack <--*\r\n0x7ffd00000000  44444444 44444444 44444444 44444444 DDDDDDDDDDDDDDDD\r\n\r\n"
        "*--> Error Logs <--*\r\n(0) kept\r\n\r\n";
    TArray<uint8_t> copy;
    IErrMailReportCopy(report, sizeof(report) - 1, &copy);
    const std::string text(reinterpret_cast<const char*>(copy.Data()), copy.Count());
    // Three line ends follow the registers: the blank lines before and after the dropped memory
    // lines both remain.
    EXPECT_EQ("*--> Thread 0x10 <--*\r\nrax=0000000000000001 rbx=0000000000000002\r\n\r\n\r\n"
              "*--> Code <--*\r\n(not mailed)\r\n\r\n"
              "*--> Trace <--*\r\nPc:0000000000401000 Fr:00007ffd00000000 Rt:0000000000000000\r\n\r\n"
              "*--> Stack <--*\r\n(not mailed)\r\n\r\n"
              "*--> Error Logs <--*\r\n(0) kept\r\n\r\n",
              text);
}

// The data is a row of zero-terminated fields, first the dialog texts, then five more with the
// line number as decimal text. The report comes last, without a terminator, and takes whatever
// remains.
TEST(ErrDialogHandover, DecodesWholeDataOnly) {
    std::string data;
    for (unsigned index = 0; index < ERR_DIALOG_TEXTS; ++index)
        data += "text" + std::to_string(index) + '\0';
    data +=
        std::string("Assertion") + '\0' + "a/b.cpp" + '\0' + "17" + '\0' + "kestrune" + '\0' + "Me" + '\0';
    data += "the report";
    std::vector<char> buffer(data.begin(), data.end());
    ErrDialogHandover handover;
    ASSERT_TRUE(IErrDialogHandoverDecode(buffer.data(), buffer.size(), &handover));
    EXPECT_STREQ("text9", handover.texts[9]);
    EXPECT_STREQ("a/b.cpp", handover.sourceFile);
    EXPECT_EQ(17, handover.line);
    EXPECT_STREQ("Me", handover.replyAddress);
    // Built from pointer and length, because no zero follows the report.
    EXPECT_EQ("the report", std::string(handover.report, handover.reportBytes));

    // Cut anywhere before the report, or with a line that is no number.
    for (size_t cut = 0; cut < data.size() - 10; cut += 7) {
        // The report is the last 10 bytes, so each cut loses at least the zero that closes the
        // reply address. The first cut, 0, also covers empty data.
        std::vector<char> part(data.begin(), data.begin() + (long)cut);
        EXPECT_FALSE(IErrDialogHandoverDecode(part.data(), part.size(), &handover)) << cut;
    }
    std::string badLine = data;
    // The search takes the first "17" in the data, which is the line field only while the texts
    // before it stop short of "text17". The replacement has the same length, so only the number is
    // wrong.
    badLine.replace(badLine.find("17"), 2, "1x");
    std::vector<char> bad(badLine.begin(), badLine.end());
    EXPECT_FALSE(IErrDialogHandoverDecode(bad.data(), bad.size(), &handover));
}

// ---------------------------------------------------------------------------
// The whole send against a scripted server

// The server text the mail settings take for a fake server.
std::string ServerText(const CTestNetServer& server) {
    return "127.0.0.1:" + std::to_string(server.Port());
}

// A server that takes the mail, its replies cut at awkward places.
void TakeTheMail(CTestNetPeer& server, unsigned) {
    // The client sends one byte of value 8 ahead of any SMTP, so the script consumes it before it
    // greets.
    server.ReadUntil(std::string(1, '\x08'));
    // The code of the final greeting line is split over two sends. TCP may still deliver them
    // joined, so the exact splits are covered by the ErrSmtp tests.
    server.Send("220-fake.example ESMTP\r\n22");
    server.Send("0 ready\r\n");
    server.ReadUntil("\r\n"); // helo
    server.Send("250-fake.example\r\n250-SIZE 1000000\r\n");
    server.Send("250 HELP\r\n");
    server.ReadUntil("\r\n"); // mail from
    server.Send("250 ok\r\n");
    // The script reads two rcpt commands, so it fits only settings with two recipients, as
    // TestSettings and StoreSettings both give.
    server.ReadUntil("\r\n"); // rcpt 1
    server.Send("250 ok\r\n");
    server.ReadUntil("\r\n"); // rcpt 2
    server.Send("250 ok\r\n");
    server.ReadUntil("\r\n"); // data
    server.Send("354 end with .\r\n");
    // Finds the true end only because full stops in the body are doubled; the lone one in kReport
    // would otherwise stop this read early.
    server.ReadUntil("\r\n.\r\n");
    server.Send("250 2.0.0 queued\r\n");
    server.ReadUntil("\r\n"); // quit
    server.Send("221 bye\r\n");
}

// Holds both things the mail must change on the way: a line with a lone full stop, and a stack
// dump whose AAAA is easy to look for in what the server received.
const char kReport[] =
    "*--> Crash <--*\r\nAssertion: x\r\n.\r\n*--> Stack <--*\r\n0x1  41414141 AAAA\r\n\r\n";

TEST(ErrMailSend, WholeExchangeOverALoopbackSocket) {
    CTestNetServer server(TakeTheMail);
    // Starts with values that differ from a good result, so the check below shows that the send
    // filled the outcome in.
    ErrMailOutcome outcome = {ERR_MAIL_FAILURES, 1};
    const ErrMailRequest request = TestRequest(kReport);
    EXPECT_EQ(ERR_MAIL_SENT, IErrMailSendWith(request, TestSettings(ServerText(server)), &outcome));
    EXPECT_EQ(ERR_MAIL_FAILURE_NONE, outcome.failure);

    const std::string received = server.Received();
    const std::string head = std::string("\x08") + "helo client.example\r\n"
                                                   "mail from:<crash@maker.example>\r\n"
                                                   "rcpt to:<one@maker.example>\r\n"
                                                   "rcpt to:<two@maker.example>\r\n"
                                                   "data\r\n"
                                                   "From: crash@maker.example <crash@maker.example>\r\n";
    EXPECT_EQ(0u, received.find(head)) << received;
    // The report's lone full stop arrived doubled, its stack dump not at all.
    EXPECT_NE(std::string::npos, received.find("Assertion: x\r\n..\r\n*--> Stack <--*\r\n(not mailed)\r\n"));
    EXPECT_EQ(std::string::npos, received.find("AAAA"));
    // The end mark and quit together are 11 bytes. As find returns the first match, this says that
    // they close the stream.
    EXPECT_EQ(received.size() - 11, received.find("\r\n.\r\nquit\r\n")) << received;
}

// One refused recipient gives up the whole mail: the second address is not tried and no message is
// sent, only quit.
TEST(ErrMailSend, ARefusedRecipientEndsWithQuitAndNotSent) {
    CTestNetServer server([](CTestNetPeer& server, unsigned) {
        server.ReadUntil(std::string(1, '\x08'));
        server.Send("220 ready\r\n");
        server.ReadUntil("\r\n");
        server.Send("250 hi\r\n");
        server.ReadUntil("\r\n");
        server.Send("250 ok\r\n");
        server.ReadUntil("\r\n");
        server.Send("550 5.1.1 no such user\r\n");
        server.ReadUntil("\r\n");
    });
    ErrMailOutcome outcome = {};
    EXPECT_EQ(ERR_MAIL_NOT_SENT,
              IErrMailSendWith(TestRequest(kReport), TestSettings(ServerText(server)), &outcome));
    EXPECT_EQ(ERR_MAIL_FAILURE_REPLY, outcome.failure);
    EXPECT_EQ(550u, outcome.reply);
    const std::string received = server.Received();
    // "quit" and its line end are 6 bytes, so nothing follows them.
    EXPECT_EQ(received.size() - 6, received.find("quit\r\n")) << received;
    EXPECT_EQ(std::string::npos, received.find("data"));
}

// The script ends after reading helo. No bad reply was given, so the outcome must name the closed
// connection and not a reply.
TEST(ErrMailSend, AServerThatHangsUpBeforeTakingTheMail) {
    CTestNetServer server([](CTestNetPeer& server, unsigned) {
        server.ReadUntil(std::string(1, '\x08'));
        server.Send("220 ready\r\n");
        server.ReadUntil("\r\n");
    });
    ErrMailOutcome outcome = {};
    EXPECT_EQ(ERR_MAIL_NOT_SENT,
              IErrMailSendWith(TestRequest(kReport), TestSettings(ServerText(server)), &outcome));
    EXPECT_EQ(ERR_MAIL_FAILURE_CLOSED, outcome.failure);
}

std::atomic<uint64_t> s_fakeNowMs;
uint64_t FakeClock() {
    // Every look at the clock is half the deadline later.
    return s_fakeNowMs.fetch_add(ERR_MAIL_DEADLINE_MS / 2);
}

TEST(ErrMailSend, TheDeadlineShutsASilentConnectionDown) {
    std::atomic<bool> sawEnd{false};
    CTestNetServer server([&sawEnd](CTestNetPeer& server, unsigned) {
        // Never greets; the client's shut-down ends the read.
        server.ReadUntil(std::string(1, '\x08'));
        // Both parts matter: no further line arrived, and the read stopped because the client
        // ended the connection.
        sawEnd = !server.ReadUntil("\r\n") && server.Ended();
    });
    // The counter is static, so it is set back before the clock is put in place.
    s_fakeNowMs = 0;
    IErrMailSetClock(FakeClock);
    ErrMailOutcome outcome = {};
    const ErrMailResult result =
        IErrMailSendWith(TestRequest(kReport), TestSettings(ServerText(server)), &outcome);
    // Without this, later tests in the same process would go on using FakeClock.
    IErrMailSetClock(nullptr);
    EXPECT_EQ(ERR_MAIL_NOT_SENT, result);
    EXPECT_EQ(ERR_MAIL_FAILURE_DEADLINE, outcome.failure);
    server.Received();
    EXPECT_TRUE(sawEnd);
}

// Both refusals have to come before any connection is made; the server's script fails the test if
// one arrives.
TEST(ErrMailSend, NothingGoesOutWhenOffOrUnusable) {
    CTestNetServer server([](CTestNetPeer&, unsigned) { ADD_FAILURE() << "connected"; });
    ErrMailSettings settings = TestSettings(ServerText(server));
    ErrMailOutcome outcome = {};
    settings.enabled = false;
    EXPECT_EQ(ERR_MAIL_NOT_SENT, IErrMailSendWith(TestRequest(kReport), settings, &outcome));
    EXPECT_EQ(ERR_MAIL_FAILURE_DISABLED, outcome.failure);
    // The stored settings are off unless the user turned mailing on.
    EXPECT_EQ(ERR_MAIL_NOT_SENT, ErrMailSend(TestRequest(kReport), &outcome));
    EXPECT_EQ(ERR_MAIL_FAILURE_DISABLED, outcome.failure);

    // Mailing is turned on again, or the disabled check would answer first and the bad recipients
    // would not be looked at.
    settings.enabled = true;
    strcpy(settings.recipients, "a@x\r\nrset");
    EXPECT_EQ(ERR_MAIL_NOT_SENT, IErrMailSendWith(TestRequest(kReport), settings, &outcome));
    EXPECT_EQ(ERR_MAIL_FAILURE_SETTINGS, outcome.failure);
}

TEST(ErrMailSend, NoServerListening) {
    uint16_t port;
    {
        // A port that was free a moment ago.
        CTestNetListener probe;
        // Read while the probe still exists. The probe ends with this block, so nothing listens on
        // the port when the send tries it.
        port = probe.Port();
    }
    ErrMailOutcome outcome = {};
    EXPECT_EQ(
        ERR_MAIL_NOT_SENT,
        IErrMailSendWith(TestRequest(kReport), TestSettings("127.0.0.1:" + std::to_string(port)), &outcome));
    EXPECT_EQ(ERR_MAIL_FAILURE_CONNECT, outcome.failure);
}

// ---------------------------------------------------------------------------
// The dialog

struct DialogRecord {
    // What the scripted dialog will answer. Tests set it after resetting the record, since a fresh
    // record declines to send.
    int answer = ERR_DIALOG_ANSWER_DONT_SEND;
    bool asked = false;
    bool canSend = false;
    std::string told;
};
// The callbacks of kScriptedUi capture nothing, so the tests and the callbacks meet in this one
// record. Each test replaces it before opening a dialog.
DialogRecord s_dialog;

// Stands in for the real dialog. The first callback gives the prepared answer even when canSend is
// false, which lets a test check that the caller does not rely on the dialog for that. The second
// keeps the text shown afterwards.
const ErrDialogUi kScriptedUi = {
    [](const char*, const char*, bool canSend, const char*) {
        s_dialog.asked = true;
        s_dialog.canSend = canSend;
        return s_dialog.answer;
    },
    [](const char*, const char message[]) { s_dialog.told = message; },
};

// Writes the current user's mail key, where the values stay until they are written again, so each
// dialog test stores its own. The sender is not written here.
void StoreSettings(const std::string& server, uint32_t enabled) {
    const HOsRegKey key = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, ERR_MAIL_SETTINGS_KEY, OS_REG_ACCESS_ALL);
    OsRegSetDword(key, u"MailEnabled", enabled);
    // Widens byte by byte, which is right for ASCII text such as the loopback address and port.
    std::u16string wide(server.begin(), server.end());
    OsRegSetString(key, u"MailServer", wide.c_str());
    OsRegSetString(key, u"MailRecipients", u"one@maker.example; two@maker.example");
    OsRegCloseKey(key);
}

// The return value is 1 in both halves: it reports that the user chose to send, not that the mail
// got through. The outcome shows only in the text told afterwards, text 6 for sent and text 7 for
// not sent.
TEST(ErrCrashDialog, SendAsTheUserAskedAndTellTheOutcome) {
    CTestNetServer server(TakeTheMail);
    StoreSettings(ServerText(server), 1);
    IErrDialogSetUi(&kScriptedUi);
    s_dialog = DialogRecord();
    s_dialog.answer = ERR_DIALOG_ANSWER_SEND;
    ErrSetReplyAddress(u"Reply Name");
    // sizeof counts the closing zero of kReport, unlike the length that TestRequest sets.
    EXPECT_EQ(1, ErrCrashDialog("kestrune", "Exception", "base/x.cpp", 9, sizeof(kReport), kReport));
    EXPECT_TRUE(s_dialog.canSend);
    EXPECT_EQ(ErrGetDialogText(6), s_dialog.told);
    EXPECT_NE(std::string::npos, server.Received().find("*--> Email from <--*\r\nReply Name\r\n"));

    // A refused send says so.
    CTestNetServer refusing([](CTestNetPeer& server, unsigned) {
        server.ReadUntil(std::string(1, '\x08'));
        // A refusal in place of the greeting, so the exchange fails before helo.
        server.Send("554 no service\r\n");
    });
    StoreSettings(ServerText(refusing), 1);
    // A fresh record, so the text left by the first dialog cannot be mistaken for the answer to
    // this one.
    s_dialog = DialogRecord();
    s_dialog.answer = ERR_DIALOG_ANSWER_SEND;
    EXPECT_EQ(1, ErrCrashDialog("kestrune", "Exception", "base/x.cpp", 9, sizeof(kReport), kReport));
    EXPECT_EQ(ErrGetDialogText(7), s_dialog.told);
    IErrDialogSetUi(nullptr);
}

TEST(ErrCrashDialog, NoSendOfferedWhileMailingIsOff) {
    CTestNetServer server([](CTestNetPeer&, unsigned) { ADD_FAILURE() << "connected"; });
    // The address is a real listening server, so only the stored 0 can keep the client from
    // connecting.
    StoreSettings(ServerText(server), 0);
    IErrDialogSetUi(&kScriptedUi);
    s_dialog = DialogRecord();
    // The script insists on sending although it is not offered; the result must still be 0, with
    // no outcome told.
    s_dialog.answer = ERR_DIALOG_ANSWER_SEND;
    EXPECT_EQ(0, ErrCrashDialog("kestrune", "Assertion", "x.cpp", 1, sizeof(kReport), kReport));
    EXPECT_TRUE(s_dialog.asked);
    EXPECT_FALSE(s_dialog.canSend);
    EXPECT_EQ("", s_dialog.told);
    IErrDialogSetUi(nullptr);
}

// Sets no scripted dialog, so it runs the built-in one and relies on the earlier tests having
// passed nullptr to IErrDialogSetUi.
TEST(ErrCrashDialog, WithoutADisplayTheAnswerIsDontSend) {
    CTestNetServer server([](CTestNetPeer&, unsigned) { ADD_FAILURE() << "connected"; });
    // Mailing is on and the server is there, which leaves the missing display as the only reason
    // not to send.
    StoreSettings(ServerText(server), 1);
    // Both variables have to go, as either one can announce a display. They stay unset for the
    // rest of the process.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Capturing has to begin before the call. GetCapturedStderr below ends it and hands over the
    // text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ErrCrashDialog("kestrune", "Assertion", "x.cpp", 1, sizeof(kReport), kReport));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "Crash dialog: no display; the report is not sent"));
}

} // namespace
