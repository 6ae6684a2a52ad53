// Server messages through the authentication client while a login waits for
// its answer. The input is what the server sends after its greeting, as
// message bytes that its stream enciphers. Whatever comes, the client must
// neither read out of bounds nor keep what it could not check; each run ends
// with a logout, so runs do not see each other.

#include "net/msg/msgseam.h"
#include "net/gamelib/gcapi.h"
#include "tests/support/testauthserver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input gets a link of its own, keyed once for the whole run.
    IMsgKeyReuseForFuzzing();
    if (size > 1 << 16)
        return 0;
    CTestAuthServer server;
    server.hold = true;
    server.decrypt = false;
    GcPortalLogin(u"fuzz@example.com", u"a password", nullptr);
    server.Pump();
    server.PushRaw(data, (uint32_t)size);
    server.Pump();
    // Whatever was kept must read back within its bounds.
    CharacterInfo info;
    for (uint32_t i = 0; GcGetCharacterInfo(i, &info); ++i)
        GcFindCharacterInfo(info.characterName, &info);
    GcGetAccountFeatureCount(GC_FEATURE_PAID_RENAMES);
    return 0;
}
