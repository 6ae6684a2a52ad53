// The chat log's net notices of any payload, as the interactive context
// delivers what the program's notice procedure posted: whispers, server
// notices, friend information, waiting counts and other events, with
// payloads of their own size and of any other, names and texts without
// terminators, any notice code and count. Between notices whisper delivery
// pauses and resumes, the whisper rule switches, chat lines of any channel
// are added and read back, and now and then the game ends and starts again.
// Every line the log posts must be a valid coded string (the comm client
// asserts it), and the log must read back whole.
#include "game/chat/chat.h"

#include "game/comm/commcli.h"
#include "game/pref/pref.h"

#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testfuzzinput.h"

#include "base/os/core/err.h"

#include <cstdint>
#include <cstring>

namespace {

const uint32_t kEvents[] = {GC_NET_EVENT_WHISPER, GC_NET_EVENT_SERVER_TEXT, GC_NET_EVENT_FRIEND_REMOVED,
                            GC_NET_EVENT_SERVER_COUNT, GC_NET_EVENT_FRIEND};
// Notice codes with a text and without, the special ones among them.
const uint32_t kCodes[] = {2, 118, 231, 23, 1, 0, 117, 0xFFFFFFFF};

uint32_t IPayloadBytes(uint32_t netEvent) {
    switch (netEvent) {
    case GC_NET_EVENT_WHISPER:
        return sizeof(GcWhisperNotice);
    case GC_NET_EVENT_SERVER_TEXT:
        return sizeof(GcServerTextNotice);
    case GC_NET_EVENT_FRIEND_REMOVED:
        return sizeof(GcGuidNotice);
    case GC_NET_EVENT_SERVER_COUNT:
        return sizeof(GcCountNotice);
    default:
        return 8;
    }
}

void IReadBack() {
    uint32_t position = 0;
    uint32_t channel = 0;
    uint64_t time = 0;
    uint32_t lines = 0;
    while (const char16_t* const line = ChatLogGetLine(&position, &channel, &time)) {
        ASSERT(TextValidateCoded(line));
        ASSERT(channel < COMM_TYPES && ChatIsLoggedChannel(channel));
        ++lines;
    }
    ASSERT(lines <= CHAT_LOG_LINES && channel == COMM_TYPES);
}

void IStep(CTestFuzzInput& input) {
    const uint8_t choice = input.Byte();
    switch (choice) {
    case 0xF0:
        ChatShutdown();
        ChatInitialize();
        return;
    case 0xF1:
        ChatLogPauseWhispers();
        return;
    case 0xF2:
        ChatLogResumeWhispers();
        return;
    case 0xF3:
        PrefSetFlag(PREF_FLAG_IGNORE_NON_FRIEND_WHISPERS, input.Byte() & 1);
        return;
    case 0xF4:
        ChatLogAdd(TextEncodeParams(TEXT_ID_NUMBER, TEXT_PARAM_NUMBER1, input.Byte(), 0), input.Byte() % 20);
        return;
    case 0xF5:
        IReadBack();
        return;
    default:
        break;
    }
    TestGcNotice notice = {kEvents[choice % (sizeof(kEvents) / sizeof(kEvents[0]))], 0, 0, {}};
    // Mostly the record's own size, at times another.
    uint32_t bytes = IPayloadBytes(notice.netEvent);
    if (input.Byte() >= 0xE0)
        bytes = input.Byte() * 2;
    notice.data.resize(bytes);
    // Few distinct bytes, so that senders meet again; at times no zero at all.
    const uint8_t spread = input.Byte() | 1;
    const uint8_t floor = input.Byte() >= 0xC0 ? 1 : 0;
    for (uint8_t& byte : notice.data)
        byte = (uint8_t)(floor + input.Byte() % spread);
    if (notice.netEvent == GC_NET_EVENT_SERVER_TEXT && bytes >= 4) {
        const uint32_t code = kCodes[input.Byte() % (sizeof(kCodes) / sizeof(kCodes[0]))];
        memcpy(notice.data.data(), &code, sizeof(code));
    }
    TestDeliverNotice(notice, ChatOnNetEvent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTestFuzzInput input(data, size);
    ChatInitialize();
    for (uint32_t step = 0; step < 256 && !input.AtEnd(); ++step) {
        IStep(input);
        TextReleaseTempBuffers();
    }
    IReadBack();
    ChatShutdown();
    PrefSetFlag(PREF_FLAG_IGNORE_NON_FRIEND_WHISPERS, 0);
    TextReleaseTempBuffers();
    return 0;
}
