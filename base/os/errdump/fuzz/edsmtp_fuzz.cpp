// Fuzz target: what a mail server sends to the crash report's SMTP exchange,
// fed in pieces as the socket layer presents them, and the crash dialog's
// hand-over, which the dialog's process reads from its standard input.

#include "base/os/errdump/edmailint.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool IgnoreSend(void*, const void* data, uint32_t bytes) {
    // The exchange only ever sends what it owns.
    volatile uint8_t sink = 0;
    if (bytes)
        sink = static_cast<const uint8_t*>(data)[bytes - 1];
    (void)sink;
    return true;
}

const char kMessage[] = "body\r\n.\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the piece size.
    const size_t piece = size ? (size_t)data[0] % 64 + 1 : 1;
    ErrSmtpSession session;
    IErrSmtpBegin(&session, "a@x", "b@y; c@z", "client.x", reinterpret_cast<const uint8_t*>(kMessage),
                  sizeof(kMessage) - 1, IgnoreSend, nullptr);
    std::vector<uint8_t> pending;
    for (size_t at = size ? 1 : 0; at < size && !IErrSmtpFinished(&session); at += piece) {
        const size_t take = size - at < piece ? size - at : piece;
        pending.insert(pending.end(), data + at, data + at + take);
        const uint32_t used = IErrSmtpFeed(&session, pending.data(), (uint32_t)pending.size());
        if (used > pending.size())
            __builtin_trap();
        pending.erase(pending.begin(), pending.begin() + used);
        // Whatever is kept is an incomplete line that still fits.
        if (!IErrSmtpFinished(&session) && pending.size() >= ERR_SMTP_LINE_BYTES)
            __builtin_trap();
    }
    if (session.accepted && session.state < ERR_SMTP_QUIT)
        __builtin_trap();

    std::vector<char> handover(data, data + size);
    ErrDialogHandover decoded;
    if (IErrDialogHandoverDecode(handover.data(), handover.size(), &decoded)) {
        if (decoded.report < handover.data() ||
            decoded.report + decoded.reportBytes != handover.data() + size)
            __builtin_trap();
    }

    TArray<uint8_t> copy;
    IErrMailReportCopy(reinterpret_cast<const char*>(data), size, &copy);
    if (copy.Count() > size + size / 2 * 14 + 16)
        __builtin_trap();
    return 0;
}
