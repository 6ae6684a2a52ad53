// The reconnect record: which game the travelling character stood in, so
// that a client that lost its connection can return within ten minutes.
//
// Archive file 11 holds exactly 73 bytes, little-endian, without padding:
// version (1), build, game id, map id, reconnectable, the server's 24-byte
// address, game token, request flag, the character's 16-byte id, the minute
// of writing (since 2001) and a CRC over everything before it. A record of
// another size, version or build, with a wrong CRC, written in the future or
// more than ten minutes ago counts as absent.
#include "game/mission/missioncliint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/product.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"

namespace {

constexpr uint8_t RECORD_VERSION = 1;
constexpr uint32_t RECORD_CRC_AT = MISSION_RECONNECT_RECORD_BYTES - 4;

// The address travels as its bytes in memory: the port and the address keep
// network order there.
void IPutAddress(uint8_t* at, const NetAddr& address) {
    MemCopy(at, &address, sizeof(address));
}

} // namespace

void IMissionCliPackReconnectRecord(const MissionCliContext* context, uint32_t minutes,
                                    uint8_t record[MISSION_RECONNECT_RECORD_BYTES]) {
    const MissionCliGame& game = context->current;
    record[0] = RECORD_VERSION;
    ByteStoreLe32(record + 1, ProductGetBuild());
    ByteStoreLe32(record + 5, game.gameId);
    ByteStoreLe32(record + 9, game.mapId);
    ByteStoreLe32(record + 13, game.reconnectable);
    IPutAddress(record + 17, game.serverAddress);
    ByteStoreLe32(record + 41, game.gameToken);
    ByteStoreLe32(record + 45, game.requestFlag);
    MemCopy(record + 49, context->characterGuid, MISSION_GUID_BYTES);
    ByteStoreLe32(record + 65, minutes);
    ByteStoreLe32(record + RECORD_CRC_AT, CrcCompute(0, record, RECORD_CRC_AT));
}

void IMissionCliWriteReconnectRecord() {
    const MissionCliContext* const context = IMissionCliGetContext();
    // A game that cannot be returned to, or one the server marked as not
    // counting (message 392), leaves no record.
    if (!context->current.reconnectable || (context->transferFlags & MISSION_TRANSFER_CONTEXT)) {
        MissionCliClearReconnectRecord();
        return;
    }
    uint8_t record[MISSION_RECONNECT_RECORD_BYTES];
    IMissionCliPackReconnectRecord(context, TimeGetMinutes(), record);
    uint32_t error = 0;
    const HFile file = FileOpenId(MISSION_RECONNECT_FILE_ID, FILE_OPEN_WRITE, &error);
    if (!file)
        return;
    FileWrite(file, record, sizeof(record));
    FileClose(file);
}

bool IMissionCliParseReconnectRecord(const void* data, uint32_t bytes, uint32_t nowMinutes,
                                     MissionCliGame* game, uint8_t guid[MISSION_GUID_BYTES]) {
    ASSERT(game && guid);
    MemZero(game, sizeof(*game));
    MemZero(guid, MISSION_GUID_BYTES);
    if (bytes != MISSION_RECONNECT_RECORD_BYTES)
        return false;
    if (CrcCompute(0, data, RECORD_CRC_AT) != ByteLoadLe32(static_cast<const uint8_t*>(data) + RECORD_CRC_AT))
        return false;
    CByteReader reader(data, bytes);
    const uint8_t version = reader.ReadU8();
    const uint32_t build = reader.ReadLe32();
    MissionCliGame stored = {};
    stored.gameId = reader.ReadLe32();
    stored.mapId = reader.ReadLe32();
    stored.reconnectable = reader.ReadLe32();
    reader.ReadBytes(&stored.serverAddress, sizeof(stored.serverAddress));
    stored.gameToken = reader.ReadLe32();
    stored.requestFlag = reader.ReadLe32();
    uint8_t storedGuid[MISSION_GUID_BYTES];
    reader.ReadBytes(storedGuid, sizeof(storedGuid));
    const uint32_t minutes = reader.ReadLe32();
    if (reader.Failed() || version != RECORD_VERSION || build != ProductGetBuild())
        return false;
    if (minutes > nowMinutes || nowMinutes - minutes > MISSION_RECONNECT_MINUTES)
        return false;
    *game = stored;
    MemCopy(guid, storedGuid, MISSION_GUID_BYTES);
    return true;
}

bool IMissionCliReadReconnectRecord(MissionCliGame* game, uint8_t guid[MISSION_GUID_BYTES]) {
    uint32_t error = 0;
    const HFile file = FileOpenId(MISSION_RECONNECT_FILE_ID, FILE_OPEN_READ, &error);
    if (!file) {
        MemZero(game, sizeof(*game));
        MemZero(guid, MISSION_GUID_BYTES);
        return false;
    }
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const bool valid = IMissionCliParseReconnectRecord(data, bytes, TimeGetMinutes(), game, guid);
    FileUnlock(file, data);
    FileClose(file);
    return valid;
}

bool MissionCliIsReconnectTarget(const uint8_t guid[MISSION_GUID_BYTES]) {
    ASSERT(guid);
    MissionCliGame game;
    uint8_t stored[MISSION_GUID_BYTES];
    return IMissionCliReadReconnectRecord(&game, stored) && MemCmp(stored, guid, MISSION_GUID_BYTES) == 0;
}

void MissionCliGetReconnectAddress(NetAddr* address) {
    ASSERT(address);
    MissionCliGame game;
    uint8_t guid[MISSION_GUID_BYTES];
    IMissionCliReadReconnectRecord(&game, guid);
    *address = game.serverAddress;
}

bool MissionCliClearReconnectRecord() {
    return FileDeleteId(nullptr, MISSION_RECONNECT_FILE_ID);
}
