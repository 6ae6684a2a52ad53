// Names as the server gives them cut by ChatExtractName into rooms of any
// size, and the friend list's notices of any payload handed to the friend
// list and then to the enabled edit line, between whisper partners of any
// characters and sent lines recalled at random. The cut name must be a
// prefix of its source that fits its room, nothing may be written past the
// room, and the name set must stay a row of valid coded strings.
#include "game/chat/chatedit.h"

#include "game/friend/friend.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"
#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testfuzzinput.h"
#include "tests/support/testprop.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Few characters, the ones the cut looks at among them: blanks, brackets,
// controls that a coded literal escapes, a lone surrogate.
const char16_t kAlphabet[] = {u'a', u'B', u' ', u'\t', u'\v', u'(', u'[', u')', 0x01, 0x1F, 0xD800, 0xE9};
constexpr uint32_t FUZZ_TEXT_CHARS = 48;
constexpr uint32_t FUZZ_ROOM_CHARS = 64;

void ITakeText(CTestFuzzInput& input, char16_t text[FUZZ_TEXT_CHARS + 1], uint32_t minChars) {
    const uint32_t length = minChars + input.Byte() % (FUZZ_TEXT_CHARS + 1 - minChars);
    for (uint32_t i = 0; i < length; ++i)
        text[i] = kAlphabet[input.Byte() % (sizeof(kAlphabet) / sizeof(kAlphabet[0]))];
    text[length] = 0;
}

void ICheck(bool condition) {
    if (!condition)
        abort();
}

void ICut(CTestFuzzInput& input) {
    char16_t source[FUZZ_TEXT_CHARS + 1];
    ITakeText(input, source, 0);
    const uint32_t room = 1 + input.Byte() % FUZZ_ROOM_CHARS;
    char16_t dest[FUZZ_ROOM_CHARS + 1];
    for (char16_t& c : dest)
        c = 0xFFFF;
    ChatExtractName(dest, source, room);
    const uint32_t length = StrLen(dest);
    ICheck(length < room);
    for (uint32_t i = 0; i < length; ++i)
        ICheck(dest[i] == source[i]);
    for (uint32_t i = room; i <= FUZZ_ROOM_CHARS; ++i)
        ICheck(dest[i] == 0xFFFF);
}

const uint32_t kEvents[] = {GC_NET_EVENT_FRIEND, GC_NET_EVENT_FRIEND_MAP, GC_NET_EVENT_FRIEND_STATUS,
                            GC_NET_EVENT_WHISPER};

void INotice(CTestFuzzInput& input) {
    TestGcNotice notice = {kEvents[input.Byte() % (sizeof(kEvents) / sizeof(kEvents[0]))], 0, 0, {}};
    uint32_t bytes =
        notice.netEvent == GC_NET_EVENT_FRIEND_STATUS ? sizeof(GcFriendStatusNotice) : sizeof(GcFriendNotice);
    if (input.Byte() >= 0xE0)
        bytes = input.Byte() * 2;
    notice.data.resize(bytes);
    // Few distinct bytes, so that names and guids meet again.
    const uint8_t spread = input.Byte() | 1;
    for (uint8_t& byte : notice.data)
        byte = input.Byte() % spread;
    TestDeliverNotice(notice, FriendOnNetEvent);
    TestDeliverNotice(notice, ChatEditOnNetEvent);
}

void IHistory(CTestFuzzInput& input) {
    switch (input.Byte() % 4) {
    case 0: {
        char16_t line[FUZZ_TEXT_CHARS + 1];
        ITakeText(input, line, 1);
        ChatEditHistoryAdd(line);
        break;
    }
    case 1:
        ChatEditHistoryOlder();
        break;
    case 2:
        ChatEditHistoryNewer();
        break;
    default:
        ChatEditHistoryResetCursor();
        break;
    }
}

void ICheckNameSet() {
    TArray<char16_t> set;
    ChatEditGetEncodedTextSet(&set);
    uint32_t at = 0;
    while (at < set.Count()) {
        ICheck(TextValidateCoded(set.Data() + at));
        at += StrLen(set.Data() + at) + 1;
    }
    ICheck(at == set.Count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CTestPropScope scope;
    CTestFuzzInput input(data, size);
    FriendTableClear();
    ChatEditReset();
    ChatEditEnable();
    for (uint32_t step = 0; step < 256 && !input.AtEnd(); ++step) {
        switch (input.Byte() % 4) {
        case 0:
            ICut(input);
            break;
        case 1:
            INotice(input);
            break;
        case 2: {
            char16_t name[FUZZ_TEXT_CHARS + 1];
            ITakeText(input, name, 0);
            ChatEditAddWhisperPartner(name);
            break;
        }
        default:
            IHistory(input);
            break;
        }
        ICheckNameSet();
        TextReleaseTempBuffers();
    }
    ChatEditDisable();
    ChatEditShutdown();
    FriendTableClear();
    return 0;
}
