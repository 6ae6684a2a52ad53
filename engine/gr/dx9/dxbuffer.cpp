// Vertex and index buffers: small requests share 256 KB buffers, large ones
// get a buffer of their own. Per-frame data goes to dynamic buffers that
// start over at every frame end; freeing is deferred to the frame end so the
// GPU never reads memory reused within the frame.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/pool.h"

#include <cstring>
#include <new>

// Hands out byte ranges of device vertex and index buffers and fills them with the dynaset and
// geoset data the draw code asks for. An allocation record outlives its buffer: when a buffer is
// destroyed or compacted, the record's buffer pointer goes null, and the geoset path takes that as
// the sign to rebuild. The usual order is allocate, lock, write, unlock, bind, then the frame end,
// which frees released records, retires idle buffers and advances the frame number. That number
// decides both which locks discard and which buffers count as idle.
enum : uint32_t {
    KIND_SHARED_INDEX,
    KIND_DEDICATED_INDEX,
    KIND_SHARED_VERTEX,
    KIND_DEDICATED_VERTEX,
    KINDS,
};

// Owns all buffers and allocation records of one context. A buffer sits on the LRU list and on one
// kind list; a record sits on allocs, on its buffer's own list while placed, and on releases once
// it is due to be freed.
struct DxBufferAllocator {
    LIST_DECLARE(DxBufferAlloc, allocLink) allocs;
    LIST_DECLARE(DxBuffer, lruLink) buffers; // least recently drawn first
    // ICreateBuffer links a new buffer only to the LRU list, so its caller must add it here.
    // IDxBufferDestroy finds buffers through these lists alone.
    LIST_DECLARE(DxBuffer, kindLink) kinds[KINDS];
    // Records waiting for IDxBufferEndFrame. Dynamic ones are put here as soon as they are
    // allocated, static ones by IDxBufferRelease.
    LIST_DECLARE(DxBufferAlloc, releaseLink) releases;
    uint32_t frame = 1;
    CPool pool;
};

namespace {

constexpr uint32_t BUFFER_CREATE_TRIES = 3;

// Created on first use, so a context that never allocates has none, and an allocation after
// IDxBufferDestroy starts a new one at frame 1.
DxBufferAllocator* IGetAllocator(DxContext* context) {
    if (!context->buffers.allocator)
        context->buffers.allocator = new DxBufferAllocator;
    return context->buffers.allocator;
}

// The next allocator frame; 0 is never one.
uint32_t INextFrame(uint32_t frame) {
    // At 0xFFFFFFFF the sum wraps to 0, so the result is 1.
    return frame + 1 ? frame + 1 : 1;
}

// Returns null when there is no device or when every attempt fails. The new buffer has no kind
// yet.
DxBuffer* ICreateBuffer(DxContext* context, DxBufferAllocator* allocator, bool vertex, uint32_t size,
                        bool dynamic) {
    IDxDevice* const device = context->device;
    if (!device)
        return nullptr;
    // The first try uses video memory, the second repeats it after managed resources were evicted,
    // and the last falls back to system memory.
    static const uint32_t pools[BUFFER_CREATE_TRIES] = {DXPOOL_DEFAULT, DXPOOL_DEFAULT, DXPOOL_SYSTEMMEM};
    // Static buffers get dynamic usage too, because the discard and no-overwrite locks used on
    // them are only valid on buffers created that way.
    const uint32_t usage = DXUSAGE_WRITEONLY | DXUSAGE_DYNAMIC;
    IDxVertexBuffer* vertexBuffer = nullptr;
    IDxIndexBuffer* indexBuffer = nullptr;
    for (uint32_t attempt = 0; attempt < BUFFER_CREATE_TRIES; ++attempt) {
        const DxResult result =
            vertex ? device->CreateVertexBuffer(size, usage, 0, pools[attempt], &vertexBuffer)
                   : device->CreateIndexBuffer(size, usage, DXFMT_INDEX16, pools[attempt], &indexBuffer);
        if (!DxFailed(result))
            break;
        // Both pointers must be null after a failed try, since the test below the loop tells
        // success by them.
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
        // An internal driver error makes further tries pointless: the device is marked for reset
        // and the loop is left at once.
        if (result == DXERR_DRIVER_INTERNAL) {
            IDxDeviceMarkForReset(context);
            return nullptr;
        }
        // Room in video memory may come back once managed resources leave it.
        if (attempt == 0)
            device->EvictManagedResources();
    }
    if (!vertexBuffer && !indexBuffer) {
        LogPrintA(2, "%s buffer of %u bytes could not be created", vertex ? "Vertex" : "Index", size);
        return nullptr;
    }
    DxBuffer* const buffer = new DxBuffer{};
    buffer->vertex = vertexBuffer;
    buffer->index = indexBuffer;
    buffer->dynamic = dynamic;
    buffer->size = size;
    // Counts as drawn now, so the idle test at the frame end measures from creation.
    buffer->lastDrawnFrame = allocator->frame;
    allocator->buffers.Link(buffer);
    return buffer;
}

// Releases the device object and detaches every allocation still placed in it. The records
// themselves survive with a null buffer until their owners release them.
void IDestroyBuffer(DxContext* context, DxBuffer* buffer) {
    // A buffer made later at the same address must not pass for this one.
    DxDrawState& state = context->drawState;
    if (buffer->vertex && state.vertexBuffer == buffer->vertex)
        state.vertexBuffer = nullptr;
    if (buffer->index && state.indexBuffer == buffer->index)
        state.indexBuffer = nullptr;
    if (buffer->vertex)
        buffer->vertex->Release();
    if (buffer->index)
        buffer->index->Release();
    while (DxBufferAlloc* const alloc = buffer->allocs.Head()) {
        alloc->buffer = nullptr;
        buffer->allocs.Unlink(alloc);
    }
    delete buffer; // its links unlink it from the allocator's lists
}

// Takes the next bytes at the cursor. With cursor 100, pad 20 and 240 bytes used, the offset is
// 120, reserved is 260 and the cursor moves to 360. The pad is counted in live as well, so
// subtracting reserved on release takes away exactly what was added.
void IPlace(DxBufferAlloc* alloc, DxBuffer* buffer, uint32_t pad) {
    alloc->buffer = buffer;
    alloc->offset = buffer->cursor + pad;
    alloc->reserved = alloc->used + pad;
    buffer->cursor += alloc->reserved;
    buffer->live += alloc->reserved;
    buffer->allocs.Link(alloc);
}

// Places a small request in a shared buffer of its kind, making one when
// none has room.
bool IPlaceShared(DxContext* context, DxBufferAllocator* allocator, DxBufferAlloc* alloc, bool vertex,
                  bool dynamic) {
    auto& shared = allocator->kinds[vertex ? KIND_SHARED_VERTEX : KIND_SHARED_INDEX];
    const uint32_t stride = alloc->stride;
    for (DxBuffer* buffer = shared.Head(); buffer; buffer = shared.Next(buffer)) {
        // Static and dynamic data never share a buffer, because the frame end rewinds a dynamic
        // one without looking at what is in it.
        if (buffer->dynamic != dynamic)
            continue;
        // Rounds the start up to a multiple of the stride, which IDxBufferGetRange relies on to
        // turn the offset into a vertex or index number. With cursor 100 and stride 24 the
        // remainder is 4 and the pad 20; the outer modulo turns a full stride into 0 when the
        // cursor is already aligned.
        const uint32_t pad = (stride - buffer->cursor % stride) % stride;
        // Compared in 64 bits so that used plus pad can't wrap.
        if ((uint64_t)buffer->size - buffer->cursor >= (uint64_t)alloc->used + pad) {
            IPlace(alloc, buffer, pad);
            return true;
        }
    }
    DxBuffer* const buffer = ICreateBuffer(context, allocator, vertex, DX_BUFFER_SHARED_SIZE, dynamic);
    if (!buffer)
        return false;
    shared.Link(buffer, LIST_LINK_AFTER);
    IPlace(alloc, buffer, 0);
    return true;
}

// The record was built with placement new in pool memory, so it is destroyed by hand before the
// memory goes back. Its destructor takes it off every list it is on, which is what lets the loops
// that free list heads come to an end.
void IFreeAlloc(DxBufferAllocator* allocator, DxBufferAlloc* alloc) {
    alloc->guardValue = BUFFER_FREED_VALUE;
    alloc->~DxBufferAlloc();
    allocator->pool.Free(alloc);
}

// Moves the buffer to the recently drawn end of the LRU list and restarts its idle count.
void ITouch(DxBufferAllocator* allocator, DxBuffer* buffer) {
    buffer->lastDrawnFrame = allocator->frame;
    allocator->buffers.Link(buffer);
}

// Every allocation in the buffer loses it; their owners rebuild at the next draw.
void ICompact(DxBuffer* buffer) {
    while (DxBufferAlloc* const alloc = buffer->allocs.Head()) {
        alloc->buffer = nullptr;
        buffer->allocs.Unlink(alloc);
    }
    // Rewinding the cursor means old offsets will be handed out again, while later locks of a
    // static buffer promise not to overwrite data in use. The discard lock below keeps that
    // promise true: the driver supplies fresh storage and the GPU can finish with the old.
    buffer->cursor = 0;
    buffer->live = 0;
    void* data = nullptr;
    if (buffer->vertex) {
        if (!DxFailed(buffer->vertex->Lock(0, 0, &data, DXLOCK_DISCARD)))
            buffer->vertex->Unlock();
    } else if (!DxFailed(buffer->index->Lock(0, 0, &data, DXLOCK_DISCARD))) {
        buffer->index->Unlock();
    }
}

} // namespace

// Returns a placed record or null; after null there is nothing for the caller to release. The
// contents are undefined until the range is locked and written.
DxBufferAlloc* IDxBufferAllocate(DxContext* context, bool vertex, uint32_t stride, uint32_t count,
                                 bool dynamic) {
    // IPlaceShared divides by the stride.
    ASSERT(stride);
    // Multiplied in 64 bits so an oversized request is refused instead of wrapping: 200,000,000
    // items of 32 bytes are 6,400,000,000 bytes, which would otherwise turn into 2,105,032,704.
    const uint64_t bytes = (uint64_t)stride * count;
    if (bytes > UINT32_MAX) {
        LogPrintA(2, "Buffer request of %u x %u bytes is too large", count, stride);
        return nullptr;
    }
    DxBufferAllocator* const allocator = IGetAllocator(context);
    DxBufferAlloc* const alloc = new (POOL_ALLOC(allocator->pool, sizeof(DxBufferAlloc))) DxBufferAlloc{};
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    alloc->used = (uint32_t)bytes;
    allocator->allocs.Link(alloc);
    // Per-frame data is freed at the frame end without being asked.
    if (dynamic)
        allocator->releases.Link(alloc);

    bool placed = false;
    if (alloc->used < DX_BUFFER_SHARED_LIMIT) {
        placed = IPlaceShared(context, allocator, alloc, vertex, dynamic);
    } else if (DxBuffer* const buffer = ICreateBuffer(context, allocator, vertex, alloc->used, dynamic)) {
        // Created at exactly the requested size and placed without a pad, so reserved equals the
        // buffer size. The frame end recognises a dedicated buffer by that.
        allocator->kinds[vertex ? KIND_DEDICATED_VERTEX : KIND_DEDICATED_INDEX].Link(buffer);
        IPlace(alloc, buffer, 0);
        placed = true;
    }
    if (!placed) {
        // Also takes the record off allocs and, if dynamic, off releases, so the frame end never
        // meets a record that was not placed.
        IFreeAlloc(allocator, alloc);
        return nullptr;
    }
    return alloc;
}

// Maps just this allocation's bytes for writing; null means the lock failed and no unlock is due.
// The allocation must still have its buffer.
void* IDxBufferLock(DxContext* context, DxBufferAlloc* alloc) {
    ASSERT(alloc);
    DxBuffer* const buffer = alloc->buffer;
    ASSERT(buffer);
    const uint32_t frame = context->buffers.allocator->frame;
    // A dynamic buffer is discarded once per frame and appended to after.
    uint32_t flags =
        buffer->dynamic && buffer->lastLockedFrame != frame ? DXLOCK_DISCARD : DXLOCK_NOOVERWRITE;
    // With no flags the driver has to synchronise with the GPU by itself, at the price of possible
    // waits.
    if (context->desc.compatFlags & COMPAT_NO_LOCK_FLAGS)
        flags = 0;
    void* data = nullptr;
    const DxResult result = buffer->vertex ? buffer->vertex->Lock(alloc->offset, alloc->used, &data, flags)
                                           : buffer->index->Lock(alloc->offset, alloc->used, &data, flags);
    if (DxFailed(result)) {
        if (result == DXERR_DRIVER_INTERNAL)
            IDxDeviceMarkForReset(context);
        return nullptr;
    }
    // Set only on success, so when a frame's first lock of a dynamic buffer fails, the next one
    // still discards.
    buffer->lastLockedFrame = frame;
    return data;
}

void IDxBufferUnlock(DxBufferAlloc* alloc) {
    ASSERT(alloc);
    DxBuffer* const buffer = alloc->buffer;
    ASSERT(buffer);
    if (buffer->vertex)
        buffer->vertex->Unlock();
    else
        buffer->index->Unlock();
}

// Only queues the record. It and its bytes stay valid for draws already made this frame, and
// IDxBufferEndFrame does the freeing.
void IDxBufferRelease(DxContext* context, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->buffers.allocator);
    context->buffers.allocator->releases.Link(alloc);
}

// Gives the position in whole elements, because buffers are bound from byte 0. An offset of 120
// and 240 bytes used at stride 24 give first 5 and count 10.
void IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT((alloc->offset % alloc->stride) == 0);
    ASSERT((alloc->used % alloc->stride) == 0);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

void IDxBufferSetStreamSource(DxContext* context, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->buffers.allocator);
    DxBuffer* const vertexBuffer = alloc->buffer;
    ASSERT(vertexBuffer);
    ASSERT(vertexBuffer->vertex);
    ASSERT(alloc->fvf);
    // Must come before the early return: a buffer that stays bound from draw to draw would
    // otherwise look idle and be destroyed while in use.
    ITouch(context->buffers.allocator, vertexBuffer);
    DxDrawState& state = context->drawState;
    // The stride is part of the test because one shared buffer can hold vertices of different
    // sizes.
    if (state.vertexBuffer == vertexBuffer->vertex && state.stride == alloc->stride)
        return;
    context->device->SetStreamSource(0, vertexBuffer->vertex, 0, alloc->stride);
    state.vertexBuffer = vertexBuffer->vertex;
    state.stride = alloc->stride;
}

// Works like the vertex binding, but needs no stride check since the index format is fixed when
// the buffer is created.
void IDxBufferSetIndices(DxContext* context, DxBufferAlloc* indexAlloc) {
    ASSERT(indexAlloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->buffers.allocator);
    DxBuffer* const indexBuffer = indexAlloc->buffer;
    ASSERT(indexBuffer);
    ITouch(context->buffers.allocator, indexBuffer);
    DxDrawState& state = context->drawState;
    if (state.indexBuffer == indexBuffer->index)
        return;
    context->device->SetIndices(indexBuffer->index);
    state.indexBuffer = indexBuffer->index;
}

// Drops whatever is cached for the geoset. An id past the end of an array was never cached there,
// and the two arrays are checked separately.
void IDxBufferReleaseGeoset(DxContext* context, uint32_t geosetId) {
    if (geosetId < context->buffers.geosetVertices.Count()) {
        DxGeosetVertices& entry = context->buffers.geosetVertices[geosetId];
        if (entry.vertex)
            IDxBufferRelease(context, entry.vertex);
        // Cleared at once, since the record is freed at the frame end and a later draw must not
        // find it here.
        entry = {};
    }
    if (geosetId < context->buffers.geosetIndices.Count()) {
        DxGeosetIndices& entry = context->buffers.geosetIndices[geosetId];
        if (entry.index)
            IDxBufferRelease(context, entry.index);
        entry = {};
    }
}

// Releases are handled first so that the live counts are current when the loop over buffers
// decides on compaction. The frame number advances last, so every age is measured against the
// frame that just ended.
void IDxBufferEndFrame(DxContext* context) {
    DxBufferAllocator* const allocator = context->buffers.allocator;
    if (!allocator)
        return;
    while (DxBufferAlloc* const alloc = allocator->releases.Head()) {
        ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
        // Null when the buffer was already destroyed or compacted; then there is no count to
        // correct and only the record is freed.
        if (DxBuffer* const buffer = alloc->buffer) {
            if (alloc->reserved == buffer->size)
                IDestroyBuffer(context, buffer); // a dedicated buffer goes with its allocation
            else
                buffer->live -= alloc->reserved;
        }
        IFreeAlloc(allocator, alloc);
    }
    DxBuffer* next = nullptr;
    for (DxBuffer* buffer = allocator->buffers.Head(); buffer; buffer = next) {
        // Read before the body runs, because the buffer may be deleted in it.
        next = allocator->buffers.Next(buffer);
        // Unsigned subtraction keeps the age small across the wrap: last drawn at 0xFFFFFFFF and
        // now at frame 1 gives 2.
        if (allocator->frame - buffer->lastDrawnFrame >= DX_BUFFER_IDLE_FRAMES) {
            IDestroyBuffer(context, buffer);
        } else if (buffer->dynamic) {
            // All allocations in a dynamic buffer were on releases and are gone by now, so it can
            // be refilled from the start. The next frame's first lock discards the old contents.
            buffer->cursor = 0;
            buffer->live = 0;
        } else if (buffer->cursor > buffer->size / 4 * 3 && buffer->live < buffer->size / 4) {
            // Reached when over three quarters of the buffer is handed out but under a quarter is
            // still live. For 262,144 bytes that means a cursor above 196,608 and live below
            // 65,536. A dedicated buffer stays fully live until it is released, so it never
            // qualifies.
            ICompact(buffer);
        }
    }
    allocator->frame = INextFrame(allocator->frame);
}

void IDxBufferDestroy(DxContext* context) {
    ASSERT(!context->buffers.inBatch);
    DxBufferAllocator* const allocator = context->buffers.allocator;
    if (allocator) {
        // Buffers go before records, because IDestroyBuffer walks its allocations and writes to
        // them.
        for (auto& kind : allocator->kinds) {
            while (DxBuffer* const buffer = kind.Head())
                IDestroyBuffer(context, buffer);
        }
        while (DxBufferAlloc* const alloc = allocator->allocs.Head())
            IFreeAlloc(allocator, alloc);
        delete allocator;
    }
    // The cached entries point to records just freed, so both arrays are emptied.
    context->buffers.geosetIndices.SetCountExact(0);
    context->buffers.geosetVertices.SetCountExact(0);
    context->buffers.allocator = nullptr;
    // Forgetting the bound state makes the first bind afterwards reach the device instead of being
    // skipped as a repeat.
    context->drawState.fvf = 0;
    context->drawState.vertexBuffer = nullptr;
    context->drawState.stride = 0;
    context->drawState.indexBuffer = nullptr;
}

// ---------------------------------------------------------------------------
// Geoset vertices

uint32_t IDxBufferGeosetFvf(const DxContext* context, uint32_t sourceFvf, const void* vertices,
                            uint32_t vertexCount, uint32_t materialFlags, bool* softwareSkin) {
    constexpr uint32_t directions = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    uint32_t target = sourceFvf;
    // Lit vertices without a colour of their own need a normal for the lighting.
    if ((materialFlags & DX_MATERIAL_LIT) && !(sourceFvf & GR_FVF_DIFFUSE))
        target |= GR_FVF_NORMAL;
    if (materialFlags & DX_MATERIAL_NORMALS)
        target |= GR_FVF_NORMAL;
    // Comes after the normal tests because it clears all three direction bits, including one they
    // may just have set. A source that has the tangent frame but not all three directions is left
    // as it is.
    if ((materialFlags & DX_MATERIAL_TANGENT_FRAME) &&
        (!(sourceFvf & GR_FVF_TANGENT_FRAME) || (sourceFvf & directions) == directions))
        target = (target & ~directions) | GR_FVF_TANGENT_FRAME;
    *softwareSkin = false;
    if (!(target & GR_FVF_GROUP))
        return target;
    bool software = (context->desc.compatFlags & COMPAT_SOFTWARE_SKINNING) != 0;
    // Without vertices there is no last one to read, so only the compatibility flag decides.
    if (!software && vertexCount) {
        // The layer sorts a geoset's vertices by group: the last has the highest.
        const uint32_t stride = DdiFvfGetStride(sourceFvf);
        // Stepped with the source stride, since the data is still in the source layout.
        const uint8_t* const last = (const uint8_t*)vertices + (size_t)(vertexCount - 1) * stride;
        uint32_t word = 0;
        // The group word follows the position, three floats or 12 bytes, or comes first when there
        // is no position. Copied bytewise so its alignment doesn't matter.
        memcpy(&word, last + ((sourceFvf & GR_FVF_POSITION) ? 12 : 0), sizeof(word));
        const uint32_t group = word & 0xFF;
        // Valid bone numbers end at maxBones - 1: with maxBones 20, a highest group of 19 stays in
        // hardware and 20 switches to software.
        software = group >= context->maxBones;
    }
    if (software) {
        target &= ~(uint32_t)GR_FVF_GROUP;
        *softwareSkin = true;
    }
    return target;
}

// Has three outcomes: null when nothing was allocated, a record with filled false when the lock
// failed, and a record with filled true. In the second case a static record is still the caller's
// to release. The stride and conversion follow targetFvf, while fvf is only stored in the record
// for binding.
DxBufferAlloc* IDxBufferFillVertices(DxContext* context, uint32_t fvf, uint32_t targetFvf, const void* source,
                                     uint32_t sourceFvf, uint32_t count, const GrMatrix* transforms,
                                     bool dynamic, bool* filled) {
    ASSERT(fvf);
    // Only vertices rebuilt every frame lose their group words here.
    const bool dynamicVertices = dynamic;
    if ((sourceFvf & GR_FVF_GROUP) && !(targetFvf & GR_FVF_GROUP))
        ASSERT(dynamicVertices);
    *filled = false;
    DxBufferAlloc* const alloc = IDxBufferAllocate(context, true, DdiFvfGetStride(targetFvf), count, dynamic);
    if (!alloc)
        return nullptr;
    alloc->fvf = fvf;
    void* const data = IDxBufferLock(context, alloc);
    if (!data)
        return alloc;
    IDxCallbacks().convertFvf(data, targetFvf, source, sourceFvf, count, transforms);
    IDxBufferUnlock(alloc);
    *filled = true;
    return alloc;
}

// ---------------------------------------------------------------------------
// Depth sort of triangles

namespace {

// Carries the indices along with the key, so sorting moves whole triangles and leaves the order of
// corners within each one alone.
struct DxSortTriangle {
    float key;
    uint16_t index[3];
};

// Drawn back to front: larger keys first, equal keys by their index triple.
bool IBefore(const DxSortTriangle& a, const DxSortTriangle& b) {
    // A NaN key differs from every key but is larger than none, so neither of the two comes before
    // the other.
    if (a.key != b.key)
        return a.key > b.key;
    for (uint32_t i = 0; i < 3; ++i) {
        if (a.index[i] != b.index[i])
            return a.index[i] < b.index[i];
    }
    return false;
}

using DxSortKey = float (*)(float a, float b, float c);

// The three key functions reduce a triangle's corner distances to one number. Distances 2, 5 and 9
// give 2 here, 16 for the sum and 9 for the farthest.
float IKeyNearest(float a, float b, float c) {
    const float least = a < b ? a : b;
    return least < c ? least : c;
}
float IKeySum(float a, float b, float c) {
    // Not divided by three, as that would not change the order.
    return a + b + c;
}
float IKeyFarthest(float a, float b, float c) {
    const float most = a > b ? a : b;
    return most > c ? most : c;
}

// In place, with an explicit stack and the middle element as pivot; any
// keys (NaN included) end the scans, as the pivot value stops both.
void IQuickSort(DxSortTriangle* items, uint32_t count) {
    // Signed because j can step below the first item: sorting keys 5, 1 ends its first pass with j
    // at -1.
    struct Range {
        int32_t low, high;
    };
    TArray<Range> stack;
    // A count of 0 gives the range 0 to -1, which is dropped like a single item.
    stack.Add(Range{0, (int32_t)count - 1});
    while (stack.Count()) {
        const Range range = stack.Last();
        stack.Shrink(stack.Count() - 1);
        if (range.low >= range.high)
            continue;
        // A copy, because the swaps below can move the pivot element.
        const DxSortTriangle pivot = items[range.low + (range.high - range.low) / 2];
        int32_t i = range.low;
        int32_t j = range.high;
        while (i <= j) {
            while (IBefore(items[i], pivot))
                ++i;
            while (IBefore(pivot, items[j]))
                --j;
            if (i <= j) {
                const DxSortTriangle swap = items[i];
                items[i++] = items[j];
                items[j--] = swap;
            }
        }
        // After the pass nothing in low..j belongs after anything in i..high, so the parts are
        // sorted independently. Keys 1, 3, 2 have pivot 3 and become 3, 1, 2 with i 1 and j 0; the
        // range 1 to 2 is then sorted to give 3, 2, 1.
        stack.Add(Range{range.low, j});
        stack.Add(Range{i, range.high});
    }
}

// Shared by all contexts, so sorts must not run at the same time. The distances are the sort's
// input, which is why they have an array of their own.
TArray<DxSortTriangle> s_sortScratch;
TArray<float> s_distanceScratch;

} // namespace

DxBufferAlloc* IDxBufferSortedIndices(DxContext* context, const uint16_t* indices, uint32_t indexCount,
                                      const void* vertices, uint32_t fvf, uint32_t vertexCount,
                                      const float (*planes)[4], uint32_t itemFlags) {
    // Each index is used to look up a distance, so it must lie within the vertex array.
    for (uint32_t i = 0; i < indexCount; ++i)
        ASSERT(indices[i] < vertexCount);
    s_distanceScratch.SetCount(vertexCount);
    // Computed once per vertex, so triangles that share a vertex share the result.
    IDxCallbacks().fvfPlaneDistances(s_distanceScratch.Data(), vertices, fvf, vertexCount, planes);
    // Dynamic, because the order depends on the planes passed in for this draw.
    DxBufferAlloc* const alloc = IDxBufferAllocate(context, false, 2, indexCount, true);
    if (!alloc)
        return nullptr;
    uint16_t* const dest = (uint16_t*)IDxBufferLock(context, alloc);
    if (!dest)
        return nullptr; // dynamic: freed at the frame end
    memcpy(dest, indices, (size_t)indexCount * 2);
    IDxBufferSortTriangles(dest, indexCount, s_distanceScratch.Data(), itemFlags);
    IDxBufferUnlock(alloc);
    return alloc;
}

void IDxBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* distances,
                            uint32_t itemFlags) {
    // Tested in this order, so the first flag found wins when several are set. One of them must be
    // set, since the key function is called for every triangle.
    const DxSortKey func = (itemFlags & 0x20000)   ? IKeyNearest
                           : (itemFlags & 0x40000) ? IKeySum
                           : (itemFlags & 0x80000) ? IKeyFarthest
                                                   : nullptr;
    ASSERT(func);
    // Fewer than two triangles have no order to change.
    if (indexCount < 6)
        return;
    // Indices beyond the last whole triangle stay where they are: 7 indices make 2 triangles and
    // the seventh is not touched.
    const uint32_t triangles = indexCount / 3;
    s_sortScratch.SetCount(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        DxSortTriangle& item = s_sortScratch[t];
        const uint16_t* const source = indices + (size_t)t * 3;
        item.index[0] = source[0];
        item.index[1] = source[1];
        item.index[2] = source[2];
        item.key = func(distances[source[0]], distances[source[1]], distances[source[2]]);
    }
    IQuickSort(s_sortScratch.Data(), triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        uint16_t* const dest = indices + (size_t)t * 3;
        dest[0] = s_sortScratch[t].index[0];
        dest[1] = s_sortScratch[t].index[1];
        dest[2] = s_sortScratch[t].index[2];
    }
}

// ---------------------------------------------------------------------------
// Dynaset and geoset items

namespace {

// The submodel's transforms; none while no model layer answers.
const GrMatrix* IModelTransforms(const DxItemRecord& item) {
    const GrMatrix* transforms = nullptr;
    if (IDxCallbacks().modelGetTransforms)
        IDxCallbacks().modelGetTransforms(item.modelId, item.submodel, &transforms);
    return transforms;
}

// Makes both arrays long enough to be indexed by the id. New entries are zeroed because a null
// pointer means nothing is cached: growing from 3 entries for id 7 gives 8, with entries 3 to 7
// cleared.
void IGrowGeosetCaches(DxContext* context, uint32_t geosetId) {
    const uint32_t count = geosetId + 1;
    TArray<DxGeosetVertices>& vertices = context->buffers.geosetVertices;
    if (vertices.Count() < count) {
        const uint32_t old = vertices.Count();
        vertices.SetCount(count);
        vertices.Zero(old, count - old);
    }
    TArray<DxGeosetIndices>& indices = context->buffers.geosetIndices;
    if (indices.Count() < count) {
        const uint32_t old = indices.Count();
        indices.SetCount(count);
        indices.Zero(old, count - old);
    }
}

// 16-bit indices copied into a static allocation; null when none could be
// made or filled.
DxBufferAlloc* ICopyIndices(DxContext* context, const uint16_t* indices, uint32_t indexCount) {
    DxBufferAlloc* const alloc = IDxBufferAllocate(context, false, 2, indexCount, false);
    if (!alloc)
        return nullptr;
    void* const data = IDxBufferLock(context, alloc);
    if (!data) {
        // A static record is not freed by itself, so it has to be released here.
        IDxBufferRelease(context, alloc);
        return nullptr;
    }
    memcpy(data, indices, (size_t)indexCount * 2);
    IDxBufferUnlock(alloc);
    return alloc;
}

} // namespace

// Builds fresh per-frame buffers on every call. The result is filled in only at the very end, so
// each early return leaves it empty and the caller sees no vertices.
void IDxBufferDynaset(DxContext* context, const DxItemRecord& item, DxItemBuffers* out) {
    *out = {};
    const DdiCallbacks& calls = IDxCallbacks();
    const uint32_t dynasetId = item.setId;
    const uint32_t grfvf = calls.dynasetGetFvf(dynasetId);
    const uint32_t vertexCount = calls.dynasetGetVertexCount(dynasetId);
    const uint32_t fvf = IDxFvfConvert(grfvf);
    ASSERT(fvf);
    if (!vertexCount)
        return; // nothing to draw; a lock of no bytes would take the whole buffer
    DxBufferAlloc* const vertices =
        IDxBufferAllocate(context, true, DdiFvfGetStride(grfvf), vertexCount, true);
    if (!vertices)
        return;
    vertices->fvf = fvf;
    const GrMatrix* const transforms = IModelTransforms(item);
    const uint32_t indexCount = calls.dynasetGetIndexCount(dynasetId);
    DxBufferAlloc* indices = nullptr;
    // Without indices the item is still output, with a null index allocation.
    if (indexCount) {
        indices = IDxBufferAllocate(context, false, 2, indexCount, true);
        if (!indices)
            return; // both dynamic: freed at the frame end
    }
    void* const vertexData = IDxBufferLock(context, vertices);
    if (!vertexData)
        return;
    uint16_t* indexData = nullptr;
    if (indices) {
        indexData = (uint16_t*)IDxBufferLock(context, indices);
        if (!indexData) {
            // The vertex lock has already succeeded and must be undone before leaving.
            IDxBufferUnlock(vertices);
            return;
        }
    }
    uint32_t softwareTransformed = 0;
    // Writes vertices and indices in one call, which is why both buffers are locked at the same
    // time.
    calls.dynasetOutputVertices(vertexCount, vertexData, grfvf, indexCount, indexData, dynasetId,
                                item.frustumId, transforms, &softwareTransformed, item.itemFlags);
    IDxBufferUnlock(vertices);
    if (indices)
        IDxBufferUnlock(indices);
    out->vertices = vertices;
    out->indices = indices;
    out->fvf = fvf;
    out->vertexCount = vertexCount;
    out->softwareTransformed = softwareTransformed != 0;
}

void IDxBufferGeoset(DxContext* context, uint32_t materialFlags, const DxItemRecord& item,
                     DxItemBuffers* out) {
    *out = {};
    const DdiCallbacks& calls = IDxCallbacks();
    const uint32_t geosetId = item.setId;
    // Must come before the references to cache entries are taken below, as growing an array may
    // move its storage.
    IGrowGeosetCaches(context, geosetId);
    const bool sorted = (item.itemFlags & DX_ITEM_SORT) != 0;

    // What the cache still holds.
    bool needVertices = true;
    DxGeosetVertices& geosetVb = context->buffers.geosetVertices[geosetId];
    if (DxBufferAlloc* const vbAlloc = geosetVb.vertex) {
        ASSERT(vbAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(vbAlloc->fvf != 0);
        // A null buffer means the range was lost to idling or compaction. The record is then
        // released and the vertices are built anew.
        if (vbAlloc->buffer) {
            out->vertices = vbAlloc;
            out->fvf = geosetVb.fvf;
            out->softwareTransformed = geosetVb.softwareSkinned;
            needVertices = false;
        } else {
            IDxBufferRelease(context, vbAlloc);
            geosetVb = {};
        }
    }
    bool needIndices = true;
    DxGeosetIndices& geosetIb = context->buffers.geosetIndices[geosetId];
    if (DxBufferAlloc* const ibAlloc = geosetIb.index) {
        ASSERT(ibAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(ibAlloc->fvf == 0);
        // A sorted draw needs its own index order, so it never uses the cached indices and gives
        // them up even when they are intact.
        if (ibAlloc->buffer && !sorted) {
            out->indices = ibAlloc;
            out->vertexCount = geosetIb.vertexCount;
            needIndices = false;
        } else {
            IDxBufferRelease(context, ibAlloc);
            geosetIb = {};
        }
    }

    uint32_t indexCount = 0;
    const uint16_t* indexData = nullptr;
    uint32_t usedVertexCount = 0;
    uint32_t vertexCount = 0;
    const void* vertexData = nullptr;
    uint32_t sourceFvf = 0;
    // Asked for both when either is missing: new vertices may need the used count that comes with
    // the indices, and sorting needs the vertex positions.
    if (needVertices || needIndices) {
        calls.geosetGetIndices(geosetId, &indexCount, &indexData, &usedVertexCount);
        calls.geosetGetVertices(geosetId, &vertexCount, &vertexData, &sourceFvf);
    }
    bool cached = false;

    if (needVertices && vertexCount) {
        bool software = false;
        const uint32_t target =
            IDxBufferGeosetFvf(context, sourceFvf, vertexData, vertexCount, materialFlags, &software);
        // Skinned per draw: only the vertices the indices use.
        ASSERT(usedVertexCount <= vertexCount);
        const uint32_t count = software ? usedVertexCount : vertexCount;
        const GrMatrix* const transforms = software ? IModelTransforms(item) : nullptr;
        const uint32_t fvf = IDxFvfConvert(target);
        bool filled = false;
        DxBufferAlloc* const alloc = IDxBufferFillVertices(context, fvf, target, vertexData, sourceFvf, count,
                                                           transforms, software, &filled);
        if (alloc && !filled && !software)
            IDxBufferRelease(context, alloc); // a dynamic one goes at the frame end anyway
        if (alloc && filled) {
            // Software-skinned vertices hold the pose of this one draw, so they are not cached.
            if (!software) {
                ASSERT(!geosetVb.vertex);
                geosetVb = DxGeosetVertices{alloc, fvf, false};
                cached = true;
            }
            out->vertices = alloc;
            out->fvf = fvf;
            out->softwareTransformed = software;
        }
    }

    if (needIndices && indexCount) {
        DxBufferAlloc* alloc = nullptr;
        if (sorted) {
            const float(*planes)[4] = nullptr;
            ASSERT(calls.modelGetEyePositions);
            calls.modelGetEyePositions(item.frustumId, item.modelId, item.submodel, &planes);
            alloc = IDxBufferSortedIndices(context, indexData, indexCount, vertexData, sourceFvf, vertexCount,
                                           planes, item.itemFlags);
        } else {
            alloc = ICopyIndices(context, indexData, indexCount);
            if (alloc) {
                ASSERT(!geosetIb.index);
                // The used vertex count is kept with the indices because a later draw that finds
                // both caches filled no longer asks for it.
                geosetIb = DxGeosetIndices{alloc, usedVertexCount};
                cached = true;
            }
        }
        // Null when no buffer could be made or filled.
        out->indices = alloc;
        out->vertexCount = usedVertexCount;
    }

    // Skipped when the draw found everything cached or built only per-frame data.
    if (cached)
        calls.idReference(context->deviceIndex, DDI_ID_GEOSET, geosetId);
    if (out->vertices) {
        uint32_t first = 0;
        uint32_t count = 0;
        IDxBufferGetRange(out->vertices, &first, &count);
        calls.perfAddCounter(out->softwareTransformed ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                                      : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                             count);
    }
}
