// The character summary record's writer and reader. The reader takes each
// version's layout into one plain record and then converts it a version at
// a time, as the record's history went, so that a later version's rule
// (bit 14 known, the extra byte) applies to every older record alike.
#include "game/mission/missionclisummary.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/memprim.h"

namespace {

// Together with MISSION_SUMMARY_VERSION this bounds what the decoder accepts: a version outside
// the range is refused before any other field is read.
constexpr uint32_t SUMMARY_VERSION_OLDEST = 3;
// Version 3 keeps its pieces right after n, four bytes each.
constexpr uint32_t SUMMARY_V3_PIECES_OFFSET = 33;
constexpr uint32_t SUMMARY_OLD_PIECE_BYTES = 4;
constexpr uint32_t SUMMARY_PIECE_BYTES = 5;

// The word at 28.
constexpr uint32_t SUMMARY_FLAGS_MASK = 0xF;
constexpr uint32_t SUMMARY_VALUE5_SHIFT = 4;
constexpr uint32_t SUMMARY_VALUE5_MASK = 0x1F;
constexpr uint32_t SUMMARY_BIT9_SHIFT = 9;
constexpr uint32_t SUMMARY_VALUE4_SHIFT = 10;
constexpr uint32_t SUMMARY_VALUE4_MASK = 0xF;
constexpr uint32_t SUMMARY_BIT14_SHIFT = 14;
// Covers value5 (bits 4 to 8), bit 9 and value4 (bits 10 to 13), the fields that a version 3
// record has no source for.
constexpr uint32_t SUMMARY_BITS_4_TO_13 = 0x3FF0;

// Version 3 knew two kinds of flags, told apart by the appearance word's
// bits 20-23.
constexpr uint32_t SUMMARY_V3_KIND_SHIFT = 20;
constexpr uint32_t SUMMARY_V3_KIND_MASK = 0xF;
constexpr uint32_t SUMMARY_V3_FLAGS_OF_KINDS_7_8 = 2;
constexpr uint32_t SUMMARY_V3_FLAGS_OTHER = 1;

// One piece in memory; versions before 6 store only the first two fields, so extra stays zero for
// them.
struct Piece {
    uint16_t compositeId;
    uint16_t color;
    uint8_t extra;
};

// Any version's fields, as version 6 names them.
struct Record {
    uint32_t version;
    uint16_t mapId;
    uint32_t tag;
    uint32_t appearance;
    uint32_t position[4];
    uint32_t bits; // the word at 28
    uint32_t pieceCount;
    uint32_t reserved;
    Piece pieces[MISSION_SUMMARY_PIECES_MAX];
};

// The least size a record must have, counted from its version word. The sum is made in 64 bits so
// that no piece count can wrap it. Two pieces add 8 bytes in versions 4 and 5, but 10 in version
// 6.
uint64_t IRecordBytes(uint32_t version, uint32_t pieceCount) {
    if (version == 3) {
        const uint64_t bytes = SUMMARY_V3_PIECES_OFFSET + (uint64_t)SUMMARY_OLD_PIECE_BYTES * pieceCount;
        // A version 3 record with no pieces comes to 33 bytes, and is still required to fill the
        // common header.
        return bytes < MISSION_SUMMARY_HEADER_BYTES ? MISSION_SUMMARY_HEADER_BYTES : bytes;
    }
    const uint32_t pieceBytes =
        version == MISSION_SUMMARY_VERSION ? SUMMARY_PIECE_BYTES : SUMMARY_OLD_PIECE_BYTES;
    return MISSION_SUMMARY_HEADER_BYTES + (uint64_t)pieceBytes * pieceCount;
}

// Reads the layout of record->version; false when the bytes do not hold it.
bool IRead(CByteReader* reader, Record* record) {
    const uint32_t version = record->version;
    record->mapId = reader->ReadLe16();
    record->tag = reader->ReadLe32();
    record->appearance = reader->ReadLe32();
    // Version 3 has four extra bytes here, which move its position to offset 16, and no word of
    // bits after it. The piece count therefore falls at offset 32 in every version.
    if (version == 3)
        reader->Skip(4);
    for (uint32_t& word : record->position)
        word = reader->ReadLe32();
    if (version != 3)
        record->bits = reader->ReadLe32();
    record->pieceCount = reader->ReadU8();
    if (version != 3)
        record->reserved = reader->ReadLe32();
    // One check covers the fields above, and it must come before pieceCount is used as a size or a
    // loop bound.
    if (reader->Failed())
        return false;
    // More pieces than the record's room: no conversion makes it whole.
    if (record->pieceCount > MISSION_SUMMARY_PIECES_MAX)
        return false;
    // Only a shorter input is refused; bytes beyond the last piece are ignored.
    if (reader->Size() < IRecordBytes(version, record->pieceCount))
        return false;
    for (uint32_t i = 0; i < record->pieceCount; ++i) {
        Piece& piece = record->pieces[i];
        piece.compositeId = reader->ReadLe16();
        piece.color = reader->ReadLe16();
        if (version == MISSION_SUMMARY_VERSION)
            piece.extra = reader->ReadU8();
    }
    return !reader->Failed();
}

// Derives the flags that version 3 did not store. An appearance of 0x00700000 gives kind 7 and so
// flags 2; kind 1 gives flags 1.
void IUpgradeFrom3(Record* record) {
    const uint32_t kind = (record->appearance >> SUMMARY_V3_KIND_SHIFT) & SUMMARY_V3_KIND_MASK;
    const uint32_t flags = (kind == 7 || kind == 8) ? SUMMARY_V3_FLAGS_OF_KINDS_7_8 : SUMMARY_V3_FLAGS_OTHER;
    record->bits = (record->bits & ~(SUMMARY_FLAGS_MASK | SUMMARY_BITS_4_TO_13)) | flags;
    record->reserved = 0;
    record->version = 4;
}

// Sets bit 14 whatever the record held, so a version 3 record with flags 2 leaves here with bits
// 0x4002.
void IUpgradeFrom4(Record* record) {
    record->bits |= 1u << SUMMARY_BIT14_SHIFT;
    record->version = 5;
}

void IUpgradeFrom5(Record* record) {
    for (Piece& piece : record->pieces)
        piece.extra = 0;
    record->version = 6;
}

// Spreads the record over the flat value array, with ids, colours and extras in separate runs.
// Slots past the piece count stay zero, and the reserved word is not handed out.
void IUnpack(const Record& record, uint32_t values[MISSION_SUMMARY_VALUES]) {
    MemZero(values, sizeof(uint32_t) * MISSION_SUMMARY_VALUES);
    values[MISSION_SUMMARY_APPEARANCE] = record.appearance;
    values[MISSION_SUMMARY_FLAGS] = record.bits & SUMMARY_FLAGS_MASK;
    for (uint32_t i = 0; i < 4; ++i)
        values[MISSION_SUMMARY_POSITION + i] = record.position[i];
    values[MISSION_SUMMARY_PIECES] = record.pieceCount;
    for (uint32_t i = 0; i < record.pieceCount; ++i) {
        values[MISSION_SUMMARY_PIECE_ID + i] = record.pieces[i].compositeId;
        values[MISSION_SUMMARY_COLOR + i] = record.pieces[i].color;
        values[MISSION_SUMMARY_EXTRA + i] = record.pieces[i].extra;
    }
    values[MISSION_SUMMARY_VALUE5] = (record.bits >> SUMMARY_VALUE5_SHIFT) & SUMMARY_VALUE5_MASK;
    values[MISSION_SUMMARY_MAP_ID] = record.mapId;
    values[MISSION_SUMMARY_TAG] = record.tag;
    values[MISSION_SUMMARY_BIT9] = (record.bits >> SUMMARY_BIT9_SHIFT) & 1;
    values[MISSION_SUMMARY_VALUE4] = (record.bits >> SUMMARY_VALUE4_SHIFT) & SUMMARY_VALUE4_MASK;
    values[MISSION_SUMMARY_BIT14] = (record.bits >> SUMMARY_BIT14_SHIFT) & 1;
}

} // namespace

// Writes the newest version only. The caller keeps the piece count within the maximum, because it
// sizes both the stack buffer's use and the loop below.
void MissionCliEncodeSummary(const uint32_t values[MISSION_SUMMARY_VALUES], TArray<uint8_t>* bytes) {
    ASSERT(values && bytes);
    const uint32_t pieceCount = values[MISSION_SUMMARY_PIECES];
    ASSERT(pieceCount <= MISSION_SUMMARY_PIECES_MAX);
    // Each value is cut to its field's width so that it cannot spill into its neighbour: a value5
    // of 33 is stored as 1. Flags 2, value5 3, bit9 1, value4 5 and bit14 1 pack to 0x5632.
    const uint32_t bits = (values[MISSION_SUMMARY_FLAGS] & SUMMARY_FLAGS_MASK) |
                          (values[MISSION_SUMMARY_VALUE5] & SUMMARY_VALUE5_MASK) << SUMMARY_VALUE5_SHIFT |
                          (values[MISSION_SUMMARY_BIT9] & 1) << SUMMARY_BIT9_SHIFT |
                          (values[MISSION_SUMMARY_VALUE4] & SUMMARY_VALUE4_MASK) << SUMMARY_VALUE4_SHIFT |
                          (values[MISSION_SUMMARY_BIT14] & 1) << SUMMARY_BIT14_SHIFT;
    uint8_t record[MISSION_SUMMARY_RECORD_BYTES_MAX];
    CByteWriter writer(record, sizeof(record));
    writer.WriteLe16((uint16_t)MISSION_SUMMARY_VERSION);
    writer.WriteLe16((uint16_t)values[MISSION_SUMMARY_MAP_ID]);
    writer.WriteLe32(values[MISSION_SUMMARY_TAG]);
    writer.WriteLe32(values[MISSION_SUMMARY_APPEARANCE]);
    for (uint32_t i = 0; i < 4; ++i)
        writer.WriteLe32(values[MISSION_SUMMARY_POSITION + i]);
    writer.WriteLe32(bits);
    writer.WriteU8((uint8_t)pieceCount);
    // The reserved word is written as zero, so one read from an older record does not survive
    // re-encoding.
    writer.WriteLe32(0);
    for (uint32_t i = 0; i < pieceCount; ++i) {
        writer.WriteLe16((uint16_t)values[MISSION_SUMMARY_PIECE_ID + i]);
        writer.WriteLe16((uint16_t)values[MISSION_SUMMARY_COLOR + i]);
        writer.WriteU8((uint8_t)values[MISSION_SUMMARY_EXTRA + i]);
    }
    ASSERT(!writer.Failed());
    // Hands over just the bytes written, not the whole buffer: 37 before the pieces and 5 for
    // each, so 47 for two.
    bytes->AddRange(record, (uint32_t)writer.Offset());
}

// On failure returns false with values and upgraded left untouched, so the caller must check the
// result before using either.
bool MissionCliDecodeSummary(uint32_t bytes, const void* data, uint32_t values[MISSION_SUMMARY_VALUES],
                             bool* upgraded) {
    ASSERT(values && upgraded);
    ASSERT(data || !bytes);
    CByteReader reader(data, bytes);
    // The zeroing matters: IRead leaves bits, reserved and extra alone where a version lacks them.
    Record record = {};
    record.version = reader.ReadLe16();
    if (reader.Failed() || record.version < SUMMARY_VERSION_OLDEST ||
        record.version > MISSION_SUMMARY_VERSION)
        return false;
    if (!IRead(&reader, &record))
        return false;
    // Taken before the upgrades overwrite the version. Versions 4 and 5 are converted as well but
    // report false.
    const bool fromVersion3 = record.version == 3;
    // These are separate tests in ascending order, not alternatives: each step raises the version
    // so that the next one matches, and a version 3 record passes through all three.
    if (record.version == 3)
        IUpgradeFrom3(&record);
    if (record.version == 4)
        IUpgradeFrom4(&record);
    if (record.version == 5)
        IUpgradeFrom5(&record);
    ASSERT(record.version == MISSION_SUMMARY_VERSION);
    IUnpack(record, values);
    *upgraded = fromVersion3;
    return true;
}
