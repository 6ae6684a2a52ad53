#include "base/services/riff.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

namespace {

enum : uint32_t {
    CHUNK_FLAG_WRITE_LOCK = 1,
};

// The chunk header as it lies in an image: id, then data bytes. Read and
// written field by field; the structure gives its size.
struct ChunkHdr {
    uint32_t id;
    uint32_t bytes;
};

constexpr uint32_t RIFF_WRITE_GROWTH = 256;

struct RiffChunk {
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t readLock = 0;
    uint32_t bytes = 0;
    const uint8_t* data = nullptr;         // into the image or the write array
    TArray<uint8_t>* writeArray = nullptr; // made on the chunk's first write
    THashLink hashLink;
};

class CRiff : public CRefObject {
public:
    ~CRiff() override;

    RiffChunk* Find(uint32_t id) const {
        return chunks.Find(HashDword(id), [id](const RiffChunk& chunk) { return chunk.id == id; });
    }
    RiffChunk* Add(uint32_t id) {
        RiffChunk* const chunk = new RiffChunk;
        chunk->id = id;
        chunks.Insert(chunk, HashDword(id));
        return chunk;
    }

    uint32_t type = RIFF_TYPE_INVALID;
    uint32_t flags = 0;
    uint64_t bytes = RIFF_HEADER_BYTES; // the saved size
    const uint8_t* image = nullptr;
    HASH_DECLARE(RiffChunk, hashLink) chunks;
};

CRiff::~CRiff() {
    while (RiffChunk* const chunk = chunks.Head()) {
        chunks.Remove(chunk);
        delete chunk->writeArray;
        delete chunk;
    }
    if (!(flags & RIFF_OPEN_IN_PLACE))
        MemFree(const_cast<uint8_t*>(image));
}

CRiff* IRiffGet(HRiff hRiff) {
    return static_cast<CRiff*>(HandleGet((HHandle)hRiff, 0));
}

// Takes the chunks of an image in order, while a whole chunk header remains
// and the chunk's data fits before the end; the first that does not fit ends
// them.
void IRiffReadChunks(CRiff* riff, size_t imageBytes) {
    CByteReader image(riff->image, imageBytes);
    image.Skip(RIFF_HEADER_BYTES);
    while (image.Remaining() >= sizeof(ChunkHdr)) {
        const uint32_t id = image.ReadLe32();
        const uint32_t dataBytes = image.ReadLe32();
        const uint8_t* const data = image.ReadSpan(dataBytes);
        if (!data)
            break;
        if (!dataBytes) {
            LogPrint(1, u"Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        RiffChunk* chunk = riff->Find(id);
        if (chunk)
            riff->bytes -= chunk->bytes + sizeof(ChunkHdr); // the later data replaces it
        else
            chunk = riff->Add(id);
        chunk->data = data;
        chunk->bytes = dataBytes;
        riff->bytes += dataBytes + sizeof(ChunkHdr);
    }
}

HRiff IRiffMakeHandle(CRiff* riff) {
    return (HRiff)HandleCreate(riff, "HRiff", 0, nullptr, nullptr);
}

} // namespace

uint32_t RiffGetType(size_t bytes, const void* data) {
    ASSERT(data);
    if (bytes < RIFF_HEADER_BYTES)
        return RIFF_TYPE_INVALID;
    CByteReader header(data, bytes);
    const uint32_t signature = header.ReadLe32();
    const uint8_t type = header.ReadU8();
    if (signature != RIFF_SIGNATURE || type >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return type;
}

HRiff RiffOpen(uint32_t flags, size_t dataBytes, const void* data) {
    if (!dataBytes || !data) {
        LogPrint(1, u"Riff: No data to open");
        return nullptr;
    }
    // A damaged file must not end the program: an image that is no container
    // fails the open.
    const uint32_t type = RiffGetType(dataBytes, data);
    if (type == RIFF_TYPE_INVALID) {
        LogPrint(1, u"Riff: Not a chunk container (%zu bytes)", dataBytes);
        return nullptr;
    }

    CRiff* const riff = new CRiff;
    riff->type = type;
    riff->flags = flags;
    if (flags & RIFF_OPEN_IN_PLACE)
        riff->image = static_cast<const uint8_t*>(data);
    else
        riff->image = static_cast<const uint8_t*>(MemDup(data, dataBytes, 0, __FILE__, __LINE__));
    IRiffReadChunks(riff, dataBytes);
    return IRiffMakeHandle(riff);
}

HRiff RiffCreate(uint32_t type) {
    ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
    CRiff* const riff = new CRiff;
    riff->type = type;
    riff->flags = RIFF_CREATE_WRITE;
    return IRiffMakeHandle(riff);
}

void RiffClose(HRiff hRiff) {
    HandleClose((HHandle)hRiff);
}

const void* RiffLockChunk(HRiff hRiff, uint32_t id, uint32_t* bytes) {
    ASSERT(bytes);
    *bytes = 0;
    CRiff* const riff = IRiffGet(hRiff);
    ASSERT(riff);
    RiffChunk* const chunk = riff->Find(id);
    if (!chunk)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    if (!chunk->bytes)
        return nullptr;
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffUnlockChunk(HRiff hRiff, uint32_t id) {
    CRiff* const riff = IRiffGet(hRiff);
    ASSERT(riff);
    RiffChunk* const chunk = riff->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    --chunk->readLock;
}

TArray<uint8_t>* RiffBeginChunk(HRiff hRiff, uint32_t id) {
    CRiff* const riff = IRiffGet(hRiff);
    ASSERT(riff);
    ASSERT(riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    RiffChunk* chunk = riff->Find(id);
    if (chunk) {
        ASSERT(!(riff->flags & RIFF_CREATE_APPEND));
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->readLock);
        // Only a chunk with data was counted in the container's size: one
        // that was ended empty has nothing to give back.
        if (chunk->bytes) {
            ASSERT(riff->bytes > chunk->bytes + sizeof(ChunkHdr));
            riff->bytes -= chunk->bytes + sizeof(ChunkHdr);
        }
        chunk->data = nullptr;
        chunk->bytes = 0;
        if (chunk->writeArray)
            chunk->writeArray->Clear(); // its storage is kept for the new data
    } else {
        chunk = riff->Add(id);
    }
    if (!chunk->writeArray)
        chunk->writeArray = new TArray<uint8_t>(RIFF_WRITE_GROWTH);
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    return chunk->writeArray;
}

void RiffEndChunk(HRiff hRiff, uint32_t id) {
    CRiff* const riff = IRiffGet(hRiff);
    ASSERT(riff);
    RiffChunk* const chunk = riff->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    chunk->data = chunk->writeArray->Data();
    chunk->bytes = chunk->writeArray->Count();
    if (chunk->bytes)
        riff->bytes += chunk->bytes + sizeof(ChunkHdr);
}

void RiffSave(HRiff hRiff, TArray<uint8_t>* array) {
    CRiff* const riff = IRiffGet(hRiff);
    ASSERT(riff);
    ASSERT(array);
    const uint32_t start = array->Count();
    ASSERT(start + riff->bytes < MAX_ALLOC);
    array->SetCount(start + (uint32_t)riff->bytes);

    CByteWriter out(array->Data() + start, (size_t)riff->bytes);
    out.WriteLe32(RIFF_SIGNATURE);
    out.WriteU8((uint8_t)riff->type);
    for (const RiffChunk* chunk = riff->chunks.Head(); chunk; chunk = riff->chunks.Next(chunk)) {
        if (!chunk->bytes)
            continue;
        out.WriteLe32(chunk->id);
        out.WriteLe32(chunk->bytes);
        out.WriteBytes(chunk->data, chunk->bytes);
    }
    // The counted size and the chunks must agree to the byte.
    ASSERT(!out.Failed() && out.Remaining() == 0);
}
