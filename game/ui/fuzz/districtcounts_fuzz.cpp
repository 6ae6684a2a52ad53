// District counts answers of any values through the game channel's decoder:
// a few pairs asked first, the answers' maps and territories drawn mostly
// from them so that answers meet their records, the rest anything. A
// refused answer must leave every record as it was.

#include "game/ui/uidistrict.h"
#include "game/ui/uiseam.h"

#include "net/gamelib/gcgame.h"
#include "net/msg/msg.h"

#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t ASKED_MISSIONS[] = {0, 28, 876};
constexpr int32_t ASKED_TERRITORIES[] = {0, 2, -2};

// Bytes 2.. of the wire are the mission, 6.. the territory.
void Shape(uint32_t, std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    if (wire->size() < 10 || input.Byte() & 1)
        return;
    const uint32_t mission = ASKED_MISSIONS[input.Byte() % 3];
    const int32_t territory = ASKED_TERRITORIES[input.Byte() % 3];
    memcpy(wire->data() + 2, &mission, 4);
    memcpy(wire->data() + 6, &territory, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids = {GC_GAME_MSG_DISTRICT_COUNTS};
    const CTestPropScope scope;
    DistrictCountsReset();
    for (const uint32_t mission : ASKED_MISSIONS) {
        for (const int32_t territory : ASKED_TERRITORIES)
            DistrictCountsQuery(mission, territory);
    }
    CTestFuzzInput input(data, size);
    const TestMsgFuzzResult result =
        TestMsgFuzzRun(s_channel, s_ids, IDistrictCountsGetStateDigest, input, 64, Shape);
    if (!result.failure.empty()) {
        fprintf(stderr, "districtcounts fuzz: %s\n", result.failure.c_str());
        abort();
    }
    // Whatever came, a count stays within what a district number carries.
    for (const uint32_t mission : ASKED_MISSIONS) {
        for (const int32_t territory : ASKED_TERRITORIES) {
            for (uint32_t language = 0; language < GC_GAME_DISTRICT_LANGUAGES; ++language) {
                if (DistrictCountsGet(mission, territory, language) > DISTRICT_COUNT_MAX)
                    abort();
            }
        }
    }
    return 0;
}
