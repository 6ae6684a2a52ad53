// Net notices of any payload through the friend list's handler, as the
// interactive context delivers what the program's notice procedure posted:
// the friend events and others, with payloads of their own size and of
// any other, names without terminators, any category, status, map and guid.
// After each notice the table's bookkeeping must hold (its assertions end
// the run otherwise), and now and then the table is cleared.
#include "game/friend/friend.h"
#include "game/friend/friendseam.h"

#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testfuzzinput.h"

#include <cstdint>

namespace {

const uint32_t kEvents[] = {GC_NET_EVENT_FRIEND, GC_NET_EVENT_FRIEND_RENAME, GC_NET_EVENT_FRIEND_MAP,
                            GC_NET_EVENT_FRIEND_STATUS, GC_NET_EVENT_WHISPER};

uint32_t IPayloadBytes(uint32_t netEvent) {
    switch (netEvent) {
    case GC_NET_EVENT_FRIEND:
        return sizeof(GcFriendNotice);
    case GC_NET_EVENT_FRIEND_RENAME:
        return sizeof(GcFriendRenameNotice);
    case GC_NET_EVENT_FRIEND_MAP:
        return sizeof(GcFriendMapNotice);
    case GC_NET_EVENT_FRIEND_STATUS:
        return sizeof(GcFriendStatusNotice);
    default:
        return 8;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTestFuzzInput input(data, size);
    FriendTableClear();
    for (uint32_t step = 0; step < 256 && !input.AtEnd(); ++step) {
        const uint8_t choice = input.Byte();
        if (choice == 0xFF) {
            FriendTableClear();
            continue;
        }
        TestGcNotice notice = {kEvents[choice % (sizeof(kEvents) / sizeof(kEvents[0]))], 0, 0, {}};
        // Mostly the record's own size, at times another.
        uint32_t bytes = IPayloadBytes(notice.netEvent);
        if (input.Byte() >= 0xE0)
            bytes = input.Byte() * 2;
        notice.data.resize(bytes);
        // Few distinct bytes, so that names and guids meet again.
        const uint8_t spread = input.Byte() | 1;
        for (uint8_t& byte : notice.data)
            byte = input.Byte() % spread;
        TestDeliverNotice(notice, FriendOnNetEvent);
        IFriendCheckTable();
        TextReleaseTempBuffers();
    }
    FriendTableClear();
    return 0;
}
