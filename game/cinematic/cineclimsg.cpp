// The cinematic client's side of the game channel: its descriptors and
// tables and the receive thunks of the server's eight messages.
//
// Server values. A chunk carries at most CINE_CHUNK_BYTES_MAX bytes (the
// decoder holds the count to it); a script whose chunks would together pass
// CINE_SCRIPT_BYTES_MAX is refused before anything changes. A character's
// name is a coded string that the script's texts show: one that is not is
// refused.
#include "game/cinematic/cinecli.h"

#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/rtl/core/memprim.h"

namespace {

bool IOnFinish(const void* message, void*) {
    MsgRecord<CineMsgEmpty>(message, CINE_MSG_FINISH);
    CineCliFinish();
    return true;
}

bool IOnNotice(const void* message, void*) {
    const CineMsgPair& record = MsgRecord<CineMsgPair>(message, CINE_MSG_NOTICE);
    CineCliOnNotice(record.a, record.b);
    return true;
}

bool IOnPlayTrack(const void* message, void*) {
    CineCliPlayTrack(MsgRecord<CineMsgValue>(message, CINE_MSG_PLAY_TRACK).value);
    return true;
}

bool IOnBeginEmpty(const void* message, void*) {
    CineCliBeginEmpty(MsgRecord<CineMsgValue>(message, CINE_MSG_BEGIN_EMPTY).value);
    return true;
}

bool IOnAddCharacter(const void* message, void*) {
    const CineMsgCharacter& record = MsgRecord<CineMsgCharacter>(message, CINE_MSG_ADD_CHARACTER);
    if (!TextValidateCoded(record.name))
        MSG_HANDLER_REFUSE(message, "the character's name is no coded string");
    CineCliAddCharacter(record.token, record.agent, record.name);
    return true;
}

bool IOnBegin(const void* message, void*) {
    MsgRecord<CineMsgEmpty>(message, CINE_MSG_BEGIN);
    CineCliBegin();
    return true;
}

bool IOnScript(const void* message, void*) {
    const CineMsgScript& record = MsgRecord<CineMsgScript>(message, CINE_MSG_SCRIPT);
    if (!CineCliReceiveScript(record.count, record.bytes))
        MSG_HANDLER_REFUSE(message, "script bytes <= CINE_SCRIPT_BYTES_MAX");
    return true;
}

bool IOnRequestEnd(const void* message, void*) {
    MsgRecord<CineMsgEmpty>(message, CINE_MSG_REQUEST_END);
    CineCliRequestEnd();
    return true;
}

const MsgField kSkip[] = {CINE_MSG_SKIP};

const MsgField kFinish[] = {CINE_MSG_FINISH};
const MsgField kNotice[] = {CINE_MSG_NOTICE, MSG_FIELD_INT8, MSG_FIELD_INT8};
const MsgField kPlayTrack[] = {CINE_MSG_PLAY_TRACK, MSG_FIELD_INT8};
const MsgField kBeginEmpty[] = {CINE_MSG_BEGIN_EMPTY, MSG_FIELD_INT8};
const MsgField kAddCharacter[] = {CINE_MSG_ADD_CHARACTER, MSG_FIELD_U32, MSG_FIELD_INT16,
                                  MsgFieldWstr(CINE_NAME_CHARS)};
const MsgField kBegin[] = {CINE_MSG_BEGIN};
const MsgField kScript[] = {CINE_MSG_SCRIPT, MsgFieldCount16(CINE_CHUNK_BYTES_MAX),
                            MsgFieldArray(0, CINE_CHUNK_BYTES_MAX)};
const MsgField kRequestEnd[] = {CINE_MSG_REQUEST_END};

const MsgSendEntry kSend[] = {{kSkip, (uint32_t)arrsize(kSkip)}};
const MsgRecvEntry kRecv[] = {
    MsgRecv(kFinish, IOnFinish),
    MsgRecv(kNotice, IOnNotice),
    MsgRecv(kPlayTrack, IOnPlayTrack),
    MsgRecv(kBeginEmpty, IOnBeginEmpty),
    MsgRecv(kAddCharacter, IOnAddCharacter),
    MsgRecv(kBegin, IOnBegin),
    MsgRecv(kScript, IOnScript),
    MsgRecv(kRequestEnd, IOnRequestEnd),
};
static_assert(arrsize(kRecv) == CINE_MSG_RECV_LAST - CINE_MSG_RECV_FIRST + 1,
              "one handler for every server message");

[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
