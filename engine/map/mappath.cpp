// Dependency chunks: the files a kind's data refers to.

#include "engine/map/mapdata.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

namespace {

// Converts between a dependency chunk and file names held as null-terminated 16-bit strings laid
// end to end. Reading checks the five-byte header, a 32-bit signature and a version byte, then
// appends to the caller's array; writing appends the same header and the names in little-endian
// order. Both hold names to the same length limits, but a bad name fails a read and asserts in a
// write.
constexpr uint32_t HEADER_BYTES = 5;

bool IsNameValid(uint32_t chars) {
    return chars >= 1 && chars <= MAP_PATH_MAX_CHARS;
}

} // namespace

bool MapPath(uint32_t bytes, const void* data, TArray<char16_t>* names) {
    ASSERTMSG(bytes, "dataLength");
    ASSERT(data);
    ASSERTMSG(names, "filenames");
    CByteReader reader(data, bytes);
    if (bytes < HEADER_BYTES) {
        LogPrint(2, u"MapPath: Invalid size");
        return false;
    }
    const uint32_t signature = reader.ReadLe32();
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogPrint(2, u"MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE, signature);
        return false;
    }
    const uint32_t version = reader.ReadU8();
    if (version != MAP_PATH_VERSION) {
        LogPrint(2, u"MapPath: Invalid version (found %u, expected %u)", version, (uint32_t)MAP_PATH_VERSION);
        return false;
    }
    // Entries already in the array are the caller's, so a bad name cuts back to this count and no
    // further.
    const uint32_t countBefore = names->Count();
    // Names are taken while a terminator is left; units after the last one
    // (and an odd last byte) end the list.
    TArray<char16_t> name(MAP_PATH_MAX_CHARS + 1);
    while (reader.Remaining() >= 2) {
        name.Clear();
        const size_t start = reader.Offset();
        char16_t unit = 1;
        while (reader.Remaining() >= 2 && (unit = (char16_t)reader.ReadLe16()) != 0)
            name.Add(unit);
        if (unit != 0) {
            reader.Seek(start);
            break;
        }
        if (!IsNameValid(name.Count())) {
            // The log's %s needs a terminator, which the name does not have yet.
            name.Add(0);
            LogPrint(2, u"MapPath: Invalid filename '%s'", name.Data());
            names->Shrink(countBefore);
            return false;
        }
        name.Add(0);
        names->AddRange(name.Data(), name.Count());
    }
    return true;
}

// An empty string must close names: it stops the loop and is not written, so an empty list gives
// the header alone.
void MapPathWrite(const char16_t names[], TArray<uint8_t>* out) {
    ASSERTMSG(names, "filenames");
    ASSERTMSG(out, "buffer");
    uint8_t header[HEADER_BYTES];
    ByteStoreLe32(header, MAP_PATH_SIGNATURE);
    header[4] = MAP_PATH_VERSION;
    out->AddRange(header, sizeof(header));
    for (const char16_t* name = names; *name; name += StrLen(name) + 1) {
        const uint32_t chars = StrLen(name);
        ASSERTMSG(IsNameValid(chars), "pathValid");
        // Includes the terminator, since the reader drops a last name without one: "ab" takes 6
        // bytes.
        for (uint32_t i = 0; i <= chars; ++i) {
            uint8_t unit[2];
            ByteStoreLe16(unit, name[i]);
            out->AddRange(unit, sizeof(unit));
        }
    }
}
