// Server messages through the mission client's handlers: every receive entry
// of the module gets messages built from its descriptor (any values, counts
// and lengths inside and beyond their maxima, stray bytes), decoded by the
// game channel's decoder. A refused message must leave the record as it was,
// with one log line.
//
// The move to another game server (420) and the error redirect (400) are left
// out: what they do is open a connection to whatever the bytes name. Their
// refusals are the unit tests'.
#include "game/mission/missioncli.h"
#include "game/mission/missioncliclock.h"
#include "game/mission/missionclifeat.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missioncliseam.h"
#include "game/mission/missionteam.h"

#include "tests/support/testarchive.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<uint32_t> IIds(const MsgChannel* channel) {
    std::vector<uint32_t> ids;
    for (uint32_t id = MISSION_RECV_FIRST; id <= MISSION_RECV_LAST; ++id) {
        if (id != MISSION_MSG_MOVE && id != MISSION_MSG_ERROR_REDIRECT && MsgChannelGetRecv(channel, id))
            ids.push_back(id);
    }
    return ids;
}

// Bar ids, score indexes, feat lists and team keys drawn from a few, so that
// messages meet the bars, entries, lists and teams made before them. The
// wire's fields follow its 16-bit id.
void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    if ((id >= MISSION_MSG_BAR_CREATE && id <= MISSION_MSG_BAR_TEXT) ||
        (id >= MISSION_MSG_SCORE_SET && id <= MISSION_MSG_SCORE_STOP))
        TestMsgFuzzPut(wire, 2, input.Byte() % 4, 1);
    if (id == MISSION_MSG_FEAT_LINE || id == MISSION_MSG_FEATS_DONE) {
        // group u16, then (401) a value byte, then the item byte
        TestMsgFuzzPut(wire, 2, input.Byte() % 2, 2);
        TestMsgFuzzPut(wire, id == MISSION_MSG_FEAT_LINE ? 5 : 4, input.Byte() % 2, 1);
    }
    if (id == MISSION_MSG_TEAM_NOTICE) // notice u8, team key u32
        TestMsgFuzzPut(wire, 3, input.Byte() % 3, 4);
    if (id == TEAM_MSG_ADD) // party u16, team key u32
        TestMsgFuzzPut(wire, 4, input.Byte() % 3, 4);
}

// Whatever rates and fills the server sent, a frame leaves every bar's fill
// within 0..1.
bool IBarsHold() {
    MissionCliAdvanceProgressBars(0.25f);
    for (uint32_t barId = 0; barId < MISSION_PROGRESS_BARS; ++barId) {
        MissionCliProgress progress;
        if (MissionCliGetProgress(barId, &progress) && !(progress.fill >= 0.0f && progress.fill <= 1.0f))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids = IIds(s_channel);
    // The reconnect record and the map files live in an archive of the
    // fuzzer's own.
    TestOpenScratchDefaultArchive("missioncli");
    // A fresh record for every input, so that one input's state cannot hide
    // another's fault.
    const CTestPropScope scope;
    CTestFuzzInput input(data, size);
    // Team notices read the team table on a game map only.
    if (input.Byte() & 1)
        IMissionCliSetMap(MISSION_MAP_GAME);
    const TestMsgFuzzResult result =
        TestMsgFuzzRun(s_channel, s_ids, IMissionCliGetStateDigest, input, 64, IShape);
    if (!result.failure.empty()) {
        fprintf(stderr, "missioncli fuzz: %s\n", result.failure.c_str());
        abort();
    }
    if (!IBarsHold()) {
        fprintf(stderr, "missioncli fuzz: a bar's fill left 0..1\n");
        abort();
    }
    return 0;
}
