// Server messages through the cinematic client's handlers, with the game
// camera's frames between them: every receive entry gets messages built
// from its descriptor (any values, lengths inside and beyond their maxima,
// stray bytes), decoded by the game channel's decoder, in any order, and
// while a script is loaded the camera is read after a frame of up to 2.55 s.
// Tracks are mostly drawn from a few so that the played ones exist, and the
// game view answers the script's camera query with a camera from the input
// (straight above its look-at at times). A refused message must leave the
// record as it was, with one log line; every camera must be finite, with a
// field of view inside the screen's range; a reset must leave nothing
// loaded.
#include "game/cinematic/cinecli.h"
#include "game/cinematic/cinecliseam.h"
#include "game/cinematic/cinescript.h"

#include "engine/text/text.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

CTestFuzzInput* s_input;

void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& input) {
    if (id != CINE_MSG_PLAY_TRACK)
        return;
    const uint8_t selector = input.Byte();
    if (selector % 4 != 0)
        TestMsgFuzzPut(wire, 2, selector / 4 % 3, 1);
}

void IAnswerGameCamera(uint32_t msgId, const void* msg) {
    if (msgId != UI_MSG_CINE_GET_GAME_CAMERA)
        return;
    const CineGameCameraQuery& query = *static_cast<const CineGameCameraQuery*>(msg);
    CTestFuzzInput& input = *s_input;
    const float x = (float)(int8_t)input.Byte();
    const float y = (float)(int8_t)input.Byte();
    const float z = (float)(int8_t)input.Byte();
    *query.lookAt = {0.0f, 0.0f, 0.0f};
    *query.position = {x, y, z};
    *query.fov = 1.0f;
}

bool IIsFinite(const Coord3f& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

const char* IFrame(CTestFuzzInput& input) {
    Coord3f position;
    Coord3f lookAt;
    float fov;
    uint32_t flags;
    CineCliGetCamera(input.Byte() / 100.0f, &position, &lookAt, &fov, &flags);
    if (!IIsFinite(position) || !IIsFinite(lookAt))
        return "a camera that is not finite";
    if (!(fov >= 0.5235988f && fov <= 2.3561945f))
        return "a field of view out of range";
    if (flags & ~(uint32_t)(CINE_CLI_CAMERA_ENDED | CINE_CLI_CAMERA_LOOKAT_MOVING))
        return "unknown camera flags";
    const bool ended = (flags & CINE_CLI_CAMERA_ENDED) != 0;
    if (ended == CineCliIsRunning())
        return "the end flag and the loaded script disagree";
    return "";
}

void IFail(const char* fault) {
    fprintf(stderr, "cinecli fuzz: %s\n", fault);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids =
        TestMsgFuzzRecvIds(s_channel, CINE_MSG_RECV_FIRST, CINE_MSG_RECV_LAST);
    {
        // A fresh record for every input, so that one input's state cannot
        // hide another's fault.
        const CTestPropScope scope;
        CTestBroadcastSpy spy({{UI_MSG_CINE_GET_GAME_CAMERA, sizeof(CineGameCameraQuery)}});
        spy.onBroadcast = IAnswerGameCamera;
        CTestFuzzInput input(data, size);
        s_input = &input;
        for (uint32_t round = 0; round < 32 && !input.AtEnd(); ++round) {
            const TestMsgFuzzResult result =
                TestMsgFuzzRun(s_channel, s_ids, ICineCliGetStateDigest, input, 1 + input.Byte() % 4, IShape);
            if (!result.failure.empty())
                IFail(result.failure.c_str());
            for (uint32_t frames = input.Byte() % 4; frames && CineCliIsRunning(); --frames) {
                const char* const fault = IFrame(input);
                if (fault[0])
                    IFail(fault);
            }
            spy.Take();
        }
        CineCliContextReset();
        if (CineCliIsRunning())
            IFail("a script survived the reset");
        s_input = nullptr;
    }
    TextReleaseTempBuffers();
    return 0;
}
