// The program store of the OpenGL binding: reading, checking and writing
// the file of linked program binaries (the layout is in dxbindglint.h).
//
// What the file holds reaches the driver as code, so it lives in the user's
// own cache folder, and a file that breaks any rule is dropped whole: a
// store is a cache, and the next start links from source and writes it
// again.

#include "engine/gr/dx9/dxbindglint.h"

#include "base/os/core/err.h"
#include "base/os/process.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// Keeps linked program binaries in memory, looked up by the hashes and lengths of their vertex and
// pixel sources, and moves them to and from one file. A load runs IGlStoreLoad, IGlStoreParse and
// IReadEntry; a save runs IGlStoreSave and IGlStoreSerialize, which must write fields in the order
// the parser reads them. The store owns its entries, and its dirty flag says that memory and file
// differ. The driver tag in the head ties the file to one driver, so binaries of another are
// thrown away unread.
constexpr uint32_t KEY_BYTES = 8 + 4 + 8 + 4;
// An entry is its 24-byte key, the format and the binary's length, 32 bytes in all, followed by
// the binary itself.
constexpr uint32_t ENTRY_HEAD_BYTES = KEY_BYTES + 4 + 4;

bool ISameKey(const GlProgramKey& a, const GlProgramKey& b) {
    return a.vertexHash == b.vertexHash && a.vertexLength == b.vertexLength && a.pixelHash == b.pixelHash &&
           a.pixelLength == b.pixelLength;
}

// The fields are read without a check after each one; a single test of the reader at the end
// covers them. The binary is returned as a pointer into the reader's data and lives no longer than
// that data.
bool IReadEntry(CByteReader* reader, GlProgramKey* key, uint32_t* format, const uint8_t** binary,
                uint32_t* bytes) {
    key->vertexHash = reader->ReadLe64();
    key->vertexLength = reader->ReadLe32();
    key->pixelHash = reader->ReadLe64();
    key->pixelLength = reader->ReadLe32();
    *format = reader->ReadLe32();
    *bytes = reader->ReadLe32();
    // The length is checked before the span is taken, so an empty or oversized binary fails the
    // entry.
    if (!*bytes || *bytes > GL_STORE_MAX_BINARY)
        reader->Fail();
    *binary = reader->ReadSpan(*bytes);
    return !reader->Failed();
}

} // namespace

GlProgramStore::~GlProgramStore() {
    IGlStoreClear(this);
}

uint64_t IGlSourceHash(const char source[], uint32_t length) {
    // FNV-1a: the key pairs it with the length, and a store of a few
    // hundred programs is far from its collisions.
    uint64_t hash = 0xCBF29CE484222325ull;
    // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which would
    // make the hash differ between platforms.
    for (uint32_t i = 0; i < length; ++i)
        hash = (hash ^ (uint8_t)source[i]) * 0x100000001B3ull;
    return hash;
}

// Leaves the dirty flag alone; callers set it to suit their case.
void IGlStoreClear(GlProgramStore* store) {
    for (GlStoredProgram* const entry : store->entries)
        delete entry;
    store->entries.Clear();
}

// A plain walk over the entries. The store keeps ownership, so the pointer is good until the entry
// is removed or the store cleared.
GlStoredProgram* IGlStoreFind(const GlProgramStore& store, const GlProgramKey& key) {
    for (GlStoredProgram* const entry : store.entries) {
        if (ISameKey(entry->key, key))
            return entry;
    }
    return nullptr;
}

// The key must be new to the store. An empty or oversized binary, or one arriving at a full store,
// is dropped without a word: the program is merely not kept.
void IGlStoreAdd(GlProgramStore* store, const GlProgramKey& key, uint32_t format, const uint8_t* binary,
                 uint32_t bytes) {
    ASSERT(!IGlStoreFind(*store, key));
    if (!bytes || bytes > GL_STORE_MAX_BINARY || store->entries.Count() >= GL_STORE_MAX_ENTRIES)
        return;
    GlStoredProgram* const entry = new GlStoredProgram;
    entry->key = key;
    entry->format = format;
    entry->binary.Assign(binary, bytes);
    store->entries.Add(entry);
    store->dirty = true;
}

// The entry must be in this store and is deleted here, so the caller's pointer is dead afterwards.
void IGlStoreRemove(GlProgramStore* store, GlStoredProgram* entry) {
    uint32_t index = 0;
    while (index < store->entries.Count() && store->entries[index] != entry)
        ++index;
    ASSERT(index < store->entries.Count());
    store->entries.RemoveAt(index);
    delete entry;
    store->dirty = true;
}

// The store must come in empty, and it is left empty unless the result is GL_STORE_READ.
uint32_t IGlStoreParse(const uint8_t* data, size_t bytes, uint32_t driverTag, GlProgramStore* store) {
    ASSERT(store && !store->entries.Count());
    // Null data is read as zero bytes, so the head fails to read and the file counts as damaged.
    CByteReader reader(data, data ? bytes : 0);
    const uint32_t magic = reader.ReadLe32();
    const uint32_t version = reader.ReadLe32();
    const uint32_t fileTag = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    const uint32_t payloadBytes = reader.ReadLe32();
    const uint32_t crc = reader.ReadLe32();
    if (reader.Failed() || magic != GL_STORE_MAGIC)
        return GL_STORE_DAMAGED;
    // Tested before the size and checksum, so a file of another version or driver is reported as
    // foreign and its payload is not looked at.
    if (version != GL_STORE_VERSION || fileTag != driverTag)
        return GL_STORE_FOREIGN;
    // The size is compared first, so the checksum runs over exactly the bytes that are there. The
    // empty span gives the payload's start without moving the reader.
    if (count > GL_STORE_MAX_ENTRIES || payloadBytes != reader.Remaining() ||
        CrcCompute(0, reader.ReadSpan(0), payloadBytes) != crc)
        return GL_STORE_DAMAGED;
    for (uint32_t i = 0; i < count; ++i) {
        GlProgramKey key = {};
        uint32_t format = 0;
        const uint8_t* binary = nullptr;
        uint32_t binaryBytes = 0;
        // A repeated key counts as damage too; tested here, it never reaches the assertion in
        // IGlStoreAdd.
        if (!IReadEntry(&reader, &key, &format, &binary, &binaryBytes) || IGlStoreFind(*store, key)) {
            IGlStoreClear(store);
            store->dirty = false;
            return GL_STORE_DAMAGED;
        }
        IGlStoreAdd(store, key, format, binary, binaryBytes);
    }
    // Adding entries marked the store dirty, though it now equals the file.
    store->dirty = false;
    // Bytes left after the counted entries break the layout, even under a matching checksum.
    if (!reader.AtEnd()) {
        IGlStoreClear(store);
        return GL_STORE_DAMAGED;
    }
    return GL_STORE_READ;
}

void IGlStoreSerialize(const GlProgramStore& store, uint32_t driverTag, TArray<uint8_t>* file) {
    // Summed in 64 bits so that the assertion sees an overflow instead of a wrapped total. Entries
    // of 1000 and 2000 bytes make 2 * 32 + 3000 = 3064.
    uint64_t payloadBytes = 0;
    for (const GlStoredProgram* const entry : store.entries)
        payloadBytes += ENTRY_HEAD_BYTES + entry->binary.Count();
    ASSERT(payloadBytes <= UINT32_MAX - GL_STORE_HEAD_BYTES);
    file->SetCount(GL_STORE_HEAD_BYTES + (uint32_t)payloadBytes);
    CByteWriter writer(file->Data(), file->Count());
    writer.WriteLe32(GL_STORE_MAGIC);
    writer.WriteLe32(GL_STORE_VERSION);
    writer.WriteLe32(driverTag);
    writer.WriteLe32(store.entries.Count());
    writer.WriteLe32((uint32_t)payloadBytes);
    writer.WriteLe32(0); // the checksum, once the payload is written
    for (const GlStoredProgram* const entry : store.entries) {
        writer.WriteLe64(entry->key.vertexHash);
        writer.WriteLe32(entry->key.vertexLength);
        writer.WriteLe64(entry->key.pixelHash);
        writer.WriteLe32(entry->key.pixelLength);
        writer.WriteLe32(entry->format);
        writer.WriteLe32(entry->binary.Count());
        writer.WriteBytes(entry->binary.Data(), entry->binary.Count());
    }
    // The checksum is the head's last field, so the writer steps back four bytes from the
    // payload's start.
    writer.Seek(GL_STORE_HEAD_BYTES - 4);
    writer.WriteLe32(CrcCompute(0, file->Data() + GL_STORE_HEAD_BYTES, (size_t)payloadBytes));
    ASSERT(!writer.Failed());
}

bool IGlStorePath(char16_t path[], uint32_t chars) {
    if (!OsGetCacheDir(chars, path))
        return false;
    // The array size of the name includes its terminator: a folder of 20 characters and a name of
    // 9 need 30. When that does not fit, the path is emptied so that no bare folder is left in it.
    if (StrLen(path) + arrsize(GL_STORE_FILE) > chars) {
        path[0] = 0;
        return false;
    }
    StrAppend(path, GL_STORE_FILE, chars);
    return true;
}

void IGlStoreLoad(GlProgramStore* store, const char16_t path[], uint32_t driverTag) {
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        // No store yet: the first program linked from source makes one.
        if (error != FILE_ERROR_NOT_FOUND && error != FILE_ERROR_PATH_NOT_FOUND)
            LogPrint(2, u"Cannot read the program store %s (error %u).", path, error);
        return;
    }
    uint32_t bytes = 0;
    const void* const content = FileLock(file, &bytes);
    const uint32_t read = IGlStoreParse((const uint8_t*)content, bytes, driverTag, store);
    FileUnlock(file, content);
    FileClose(file);
    if (read == GL_STORE_READ)
        return;
    LogPrintA(2, read == GL_STORE_FOREIGN ? "Discarding the program store of another driver."
                                          : "Discarding damaged program store.");
    // Marks the now empty store for writing, so that a save replaces the rejected file.
    store->dirty = true;
}

// On failure the store stays dirty, so a later save can try again.
bool IGlStoreSave(GlProgramStore* store, const char16_t path[], uint32_t driverTag) {
    TArray<uint8_t> content;
    IGlStoreSerialize(*store, driverTag, &content);
    // The write reaches the disk before it takes the old file's place: a
    // crash leaves one store or the other.
    uint32_t error = FILE_SUCCESS;
    const bool written = FileWriteWhole(path, content.Data(), content.Count(), &error);
    if (!written) {
        LogPrint(2, u"Cannot write the program store %s (error %u).", path, error);
        return false;
    }
    store->dirty = false;
    return true;
}
