// String files: reading and writing the layout of textfile.h.

#include "engine/text/textfile.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

// Turns string-file bytes into checked views and texts into string-file bytes. The parse tests the
// whole file and fills a view that points into the caller's bytes; the lookup relies on those
// tests, so it must get a view the parse filled. It hands out units as stored: for a marked id the
// caller deciphers a writable copy with TextFileCipherString. The writer uses the same mark test
// and cipher, which keeps both directions in step. No state is kept between calls.
constexpr uint8_t TEXT_FILE_MAGIC[4] = {'K', 'S', 'T', 'F'};

// Empties the view along with giving the reason, so no failed check leaves a half-filled view. The
// reason is kept as a pointer, so it has to be a literal.
bool Refuse(TextFileView* view, const char** reason, const char text[]) {
    *view = {};
    *reason = text;
    return false;
}

// Every entry names text inside the area, or none at all.
bool CheckEntries(CByteReader entries, uint32_t textUnits) {
    while (!entries.AtEnd()) {
        // Held in 64 bits so that the sum below cannot wrap: offset 0xFFFFFFFF with 2 units would
        // come to 1 in 32 bits and pass.
        const uint64_t offset = entries.ReadLe32();
        const uint64_t units = entries.ReadLe32();
        if (units == TEXT_FILE_NO_STRING) {
            if (offset)
                return false;
            continue;
        }
        // An empty string may start exactly at the end of the text area.
        if (offset + units > textUnits)
            return false;
    }
    return !entries.Failed();
}

} // namespace

bool TextFileParse(const void* data, size_t bytes, TextFileView* view, const char** reason) {
    ASSERT(view);
    ASSERT(reason);
    ASSERT(data || !bytes);
    CByteReader reader(data, bytes);
    const uint8_t* const magic = reader.ReadSpan(sizeof(TEXT_FILE_MAGIC));
    const uint16_t version = reader.ReadLe16();
    const uint16_t reserved = reader.ReadLe16();
    const uint32_t firstId = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    const uint32_t textUnits = reader.ReadLe32();
    // One check covers all the header reads, and has to come before the magic is compared through
    // its pointer.
    if (reader.Failed())
        return Refuse(view, reason, "shorter than its header");
    if (MemCmp(magic, TEXT_FILE_MAGIC, sizeof(TEXT_FILE_MAGIC)))
        return Refuse(view, reason, "not a string file");
    if (version != TEXT_FILE_VERSION || reserved)
        return Refuse(view, reason, "an unknown version");
    // First id 0x7FFFFFFF with one string still fits; with two the sum passes 0x80000000 and the
    // file is refused.
    if (count > TEXT_FILE_MAX_STRINGS || (uint64_t)firstId + count > TEXT_FILE_MAX_ID)
        return Refuse(view, reason, "ids beyond the limits");
    const CByteReader entries = reader.ReadSub((uint64_t)count * TEXT_FILE_ENTRY_BYTES);
    const uint8_t* const text = reader.ReadSpan((uint64_t)textUnits * 2);
    if (reader.Failed())
        return Refuse(view, reason, "truncated");
    if (!reader.AtEnd())
        return Refuse(view, reason, "longer than its strings");
    if (!CheckEntries(entries, textUnits))
        return Refuse(view, reason, "a string outside its text");
    view->firstId = firstId;
    view->count = count;
    // CheckEntries took its reader by value, so this one still stands at the first entry.
    view->entries = entries.Data();
    view->text = text;
    view->textUnits = textUnits;
    return true;
}

bool TextFileGetString(const TextFileView& view, uint32_t id, const uint8_t** bytes, uint32_t* units) {
    ASSERT(bytes);
    ASSERT(units);
    *bytes = nullptr;
    *units = 0;
    // The first test keeps the subtraction from wrapping. With first id 1024 and 1024 strings, id
    // 2047 is entry 1023 and 2048 is outside; an empty view has no ids at all.
    if (id < view.firstId || id - view.firstId >= view.count)
        return false;
    CByteReader entry(view.entries + (size_t)(id - view.firstId) * TEXT_FILE_ENTRY_BYTES,
                      TEXT_FILE_ENTRY_BYTES);
    const uint32_t offset = entry.ReadLe32();
    const uint32_t length = entry.ReadLe32();
    // The parse checked every entry against the text area.
    ASSERT(!entry.Failed());
    if (length == TEXT_FILE_NO_STRING)
        return false;
    ASSERT((uint64_t)offset + length <= view.textUnits);
    *bytes = view.text + (size_t)offset * 2;
    *units = length;
    // A string of zero units counts as found, unlike an id without text.
    return true;
}

void TextFileCipherString(const char16_t stringKey[], uint32_t id, uint8_t bytes[], uint32_t count) {
    ASSERT(stringKey);
    ASSERT(bytes || !count);
    const unsigned keyChars = StrLen(stringKey);
    ASSERT(keyChars <= TEXT_STRING_KEY_MAX_CHARS);
    uint8_t material[TEXT_STRING_KEY_MAX_CHARS * 2 + 4];
    CByteWriter writer(material, sizeof(material));
    writer.WriteUtf16(stringKey, keyChars);
    writer.WriteLe32(id);
    ASSERT(!writer.Failed());
    TArray<uint8_t> folded;
    // Folds only the bytes written, not the whole buffer: a key of 10 characters gives 20 + 4 = 24
    // bytes.
    CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, (uint32_t)writer.Offset(), material, &folded);
    // A new key for each call starts the RC4 stream from its beginning, which is why a second call
    // undoes the first.
    const HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, folded.Count(), folded.Data());
    TArray<uint8_t> output;
    CryptKeyProcess(key, &output, count, bytes);
    HandleClose((HHandle)key);
    MemCopy(bytes, output.Data(), count);
}

bool TextFileIsMarked(const uint8_t bits[], uint32_t bitCount, uint32_t id) {
    if (!bits || id >= bitCount)
        return false;
    // Id 13 is bit 5 of byte 1.
    return (bits[id >> 3] >> (id & 7)) & 1;
}

// Sizes everything first, so each refusal comes before out is touched, then writes the entries and
// the texts in two passes. The texts "ab", null, "cde" give entries {0, 2}, {0,
// TEXT_FILE_NO_STRING}, {2, 3} and 20 + 24 + 10 = 54 bytes.
bool TextFileWrite(const TextFileSource& source, TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(source.texts || !source.count);
    if (source.count > TEXT_FILE_MAX_STRINGS || (uint64_t)source.firstId + source.count > TEXT_FILE_MAX_ID)
        return false;
    uint64_t textUnits = 0;
    for (uint32_t i = 0; i < source.count; ++i) {
        if (source.texts[i])
            textUnits += StrLen(source.texts[i]);
    }
    // Keeps each length and offset below the value that marks an id without text.
    if (textUnits >= TEXT_FILE_NO_STRING)
        return false;
    const uint64_t bytes =
        TEXT_FILE_HEADER_BYTES + (uint64_t)source.count * TEXT_FILE_ENTRY_BYTES + textUnits * 2;
    if (bytes > UINT32_MAX)
        return false;
    out->SetCount((uint32_t)bytes);
    CByteWriter writer(out->Data(), out->Count());
    writer.WriteBytes(TEXT_FILE_MAGIC, sizeof(TEXT_FILE_MAGIC));
    writer.WriteLe16(TEXT_FILE_VERSION);
    writer.WriteLe16(0);
    writer.WriteLe32(source.firstId);
    writer.WriteLe32(source.count);
    writer.WriteLe32((uint32_t)textUnits);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < source.count; ++i) {
        if (!source.texts[i]) {
            writer.WriteLe32(0);
            writer.WriteLe32(TEXT_FILE_NO_STRING);
            continue;
        }
        const uint32_t units = StrLen(source.texts[i]);
        writer.WriteLe32(offset);
        writer.WriteLe32(units);
        offset += units;
    }
    // Must visit the texts in the order of the entry pass and skip the same nulls, since the
    // offsets already written depend on it.
    for (uint32_t i = 0; i < source.count; ++i) {
        if (!source.texts[i])
            continue;
        const uint32_t units = StrLen(source.texts[i]);
        uint8_t* const stored = writer.WriteSpan((uint64_t)units * 2);
        if (!stored)
            break;
        CByteWriter(stored, (size_t)units * 2).WriteUtf16(source.texts[i], units);
        const uint32_t id = source.firstId + i;
        // Enciphering works on the little-endian bytes already in place and keeps their length, so
        // the entry stays right.
        if (TextFileIsMarked(source.encryptedBits, source.encryptedCount, id)) {
            ASSERT(source.stringKey);
            TextFileCipherString(source.stringKey, id, stored, units * 2);
        }
    }
    ASSERT(!writer.Failed() && writer.Offset() == bytes);
    return true;
}
