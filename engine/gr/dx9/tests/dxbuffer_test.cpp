// The vertex and index buffer allocator over the fake binding's buffers:
// placement, per-frame recycling, lock flags, idle and compacted buffers,
// device loss; and the back-to-front triangle sort.

#include "engine/gr/dx9/tests/dxfake.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Runs the allocator against a CFakeDevice that writes what it sees into m_state: buffers alive,
// pools asked for, evictions, and each lock's offset, size and flags. The tests compare that
// record with the fields of the DxBufferAlloc and DxBuffer the allocator hands back. No present
// happens here, so a test ends a frame itself by calling IDxBufferEndFrame.
class DxBuffers : public ::testing::Test {
protected:
    void SetUp() override { m_context.device = new CFakeDevice(&m_state, DxPresentParams{}); }
    void TearDown() override {
        // The allocator goes first, so that the zero count below shows each test's buffers were
        // given back, including those a test never released. The device is let go last because the
        // buffers came from it.
        IDxBufferDestroy(&m_context);
        EXPECT_EQ(0, m_state.liveBuffers);
        m_context.device->Release();
    }
    DxBufferAlloc* Vertices(uint32_t stride, uint32_t count, bool dynamic = false) {
        DxBufferAlloc* const alloc = IDxBufferAllocate(&m_context, true, stride, count, dynamic);
        // The creation test asks for allocations that are meant to fail, so a null result is
        // passed through to the caller instead of being written to.
        if (alloc)
            alloc->fvf = DXFVF_XYZ;
        return alloc;
    }
    // Returns the flags of the newest entry in the fake's lock log. The lock is real to the
    // allocator, so calling this uses up a dynamic buffer's one discard of the frame.
    uint32_t LockFlags(DxBufferAlloc* alloc) {
        EXPECT_NE(nullptr, IDxBufferLock(&m_context, alloc));
        IDxBufferUnlock(alloc);
        return m_state.locks.back().flags;
    }
    void EndFrames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            IDxBufferEndFrame(&m_context);
    }

    FakeState m_state;
    DxContext m_context{};
};

// The shared size is 262,144 bytes, and a request of 174,762 or more gets a buffer of exactly its
// own size. The rows sit on both sides of that limit: 1 x 174,761 and 2 x 87,380 = 174,760 share,
// while 2 x 87,381 = 174,762 does not.
TEST_F(DxBuffers, SmallRequestsShareAndLargeOnesGetTheirOwnBuffer) {
    const struct {
        bool vertex;
        uint32_t stride, count;
        bool dynamic;
        uint32_t bufferSize;
    } cases[] = {
        {true, 1, 174761, false, DX_BUFFER_SHARED_SIZE}, // just below two thirds
        {true, 2, 87381, false, 174762},                 // two thirds: exactly its size
        {false, 2, 87380, true, DX_BUFFER_SHARED_SIZE},
        {false, 2, 100000, true, 200000},
        {true, 36, 10, true, DX_BUFFER_SHARED_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stride * c.count);
        DxBufferAlloc* const alloc = IDxBufferAllocate(&m_context, c.vertex, c.stride, c.count, c.dynamic);
        ASSERT_NE(nullptr, alloc);
        ASSERT_NE(nullptr, alloc->buffer);
        EXPECT_EQ(BUFFER_GUARD_VALUE, alloc->guardValue);
        EXPECT_EQ(c.bufferSize, alloc->buffer->size);
        EXPECT_EQ(c.vertex, alloc->buffer->vertex != nullptr);
        EXPECT_EQ(!c.vertex, alloc->buffer->index != nullptr);
        EXPECT_EQ(c.dynamic, alloc->buffer->dynamic);
        // Each row differs from the others in kind or in being dedicated, so each one opens a new
        // buffer and starts at offset 0. That is also why five pool entries are expected after the
        // loop.
        EXPECT_EQ(0u, alloc->offset);
        EXPECT_EQ(c.stride * c.count, alloc->used);
        uint32_t first = 9, count = 0;
        IDxBufferGetRange(alloc, &first, &count);
        EXPECT_EQ(0u, first);
        EXPECT_EQ(c.count, count);
    }
    // Every buffer asked for is write-only and dynamic, in the default pool.
    EXPECT_EQ(std::vector<uint32_t>(5, DXPOOL_DEFAULT), m_state.bufferPools);
}

// Offsets must be whole multiples of the stride, because a draw names its first vertex by number
// and not by byte.
TEST_F(DxBuffers, PlacementPadsToTheStrideAndKeepsKindsApart) {
    DxBufferAlloc* const first = Vertices(4, 25);
    DxBufferAlloc* const padded = Vertices(36, 2);
    EXPECT_EQ(first->buffer, padded->buffer);
    EXPECT_EQ(108u, padded->offset); // cursor 100, pad 8
    // The padding is charged to the allocation that needed it: 8 bytes of pad plus 2 x 36 = 72
    // bytes of data. The buffer's live count can then fall back by the same amount on release.
    EXPECT_EQ(80u, padded->reserved);
    EXPECT_EQ(180u, first->buffer->cursor);
    EXPECT_EQ(180u, first->buffer->live);
    uint32_t start = 0, count = 0;
    IDxBufferGetRange(padded, &start, &count);
    // The range is in vertices: byte offset 108 divided by stride 36 gives 3.
    EXPECT_EQ(3u, start);
    EXPECT_EQ(2u, count);
    // Dynamic and static data, vertices and indices never share a buffer.
    DxBufferAlloc* const dynamic = Vertices(4, 1, true);
    DxBufferAlloc* const indices = IDxBufferAllocate(&m_context, false, 2, 3, false);
    EXPECT_NE(first->buffer, dynamic->buffer);
    EXPECT_NE(first->buffer, indices->buffer);
    EXPECT_EQ(0u, dynamic->offset);
    EXPECT_EQ(0u, indices->offset);
    // One buffer each for static vertices, dynamic vertices and static indices; the padded
    // allocation added none.
    EXPECT_EQ(3, m_state.liveBuffers);
}

// Buffers of one kind are searched from newest to oldest, and a new one is made only when none has
// room.
TEST_F(DxBuffers, AFullSharedBufferIsFollowedByANewOneTriedFirst) {
    DxBufferAlloc* const a = Vertices(1, 100000);
    DxBufferAlloc* const b = Vertices(1, 100000);
    DxBufferAlloc* const c = Vertices(1, 100000); // 62,144 bytes left in the first
    DxBufferAlloc* const d = Vertices(1, 50000);  // fits both: the newer is tried first
    DxBufferAlloc* const e = Vertices(1, 62144);  // fits the first exactly
    EXPECT_EQ(a->buffer, b->buffer);
    EXPECT_EQ(100000u, b->offset);
    EXPECT_NE(a->buffer, c->buffer);
    EXPECT_EQ(c->buffer, d->buffer);
    EXPECT_EQ(100000u, d->offset);
    EXPECT_EQ(c->buffer, e->buffer);
    EXPECT_EQ(150000u, e->offset);
    // The newer buffer's cursor is now at 212,144, which leaves 50,000 bytes, so the search falls
    // back to the older one. There 200,000 + 62,144 ends exactly on the shared size, which shows
    // that a request filling the last byte is accepted.
    DxBufferAlloc* const f = Vertices(1, 62144);
    EXPECT_EQ(a->buffer, f->buffer);
    EXPECT_EQ(200000u, f->offset);
    EXPECT_EQ(DX_BUFFER_SHARED_SIZE, a->buffer->cursor);
}

// A discard lets the driver hand out fresh memory for the whole buffer, so it may happen only
// before anything else has been written in the frame. Later locks promise not to touch data
// already there. Static buffers hold data across frames and therefore get the no-overwrite flag
// even on their first lock.
TEST_F(DxBuffers, DynamicBuffersDiscardOncePerFrameAndStartOverAtTheFrameEnd) {
    DxBufferAlloc* const fixed = Vertices(16, 4);
    DxBufferAlloc* a = Vertices(16, 10, true);
    DxBufferAlloc* const b = Vertices(16, 10, true);
    EXPECT_EQ(DXLOCK_NOOVERWRITE, LockFlags(fixed));
    // The discard goes to whichever allocation is locked first, not to the one placed first: b
    // sits at offset 160 and still takes it, and a then gets the no-overwrite flag.
    EXPECT_EQ(DXLOCK_DISCARD, LockFlags(b));
    EXPECT_EQ(DXLOCK_NOOVERWRITE, LockFlags(a));
    EXPECT_EQ(160u, m_state.locks[1].offset);
    EXPECT_EQ(0u, m_state.locks.front().offset);
    EXPECT_EQ(64u, m_state.locks.front().bytes);
    // The buffer pointer is kept because the records of a and b do not outlive the frame end,
    // while the buffer does.
    DxBuffer* const buffer = a->buffer;
    EXPECT_EQ(320u, buffer->cursor);

    IDxBufferEndFrame(&m_context); // frees a and b without being asked
    EXPECT_EQ(0u, buffer->cursor);
    EXPECT_EQ(0u, buffer->live);
    a = Vertices(16, 3, true);
    EXPECT_EQ(buffer, a->buffer);
    EXPECT_EQ(0u, a->offset); // wrapped round to the start
    EXPECT_EQ(DXLOCK_DISCARD, LockFlags(a));
    EXPECT_EQ(DXLOCK_NOOVERWRITE, LockFlags(a));
    EXPECT_EQ(DXLOCK_NOOVERWRITE, LockFlags(fixed));
    EXPECT_EQ(64u, fixed->buffer->live); // static data stays

    m_context.desc.compatFlags = COMPAT_NO_LOCK_FLAGS;
    IDxBufferEndFrame(&m_context);
    // This would be the first dynamic lock of a new frame and so a discard, but the compatibility
    // flag clears the lock flags for dynamic and static data alike.
    EXPECT_EQ(0u, LockFlags(Vertices(16, 3, true)));
    EXPECT_EQ(0u, LockFlags(fixed));
}

// A release only queues the space. Draws already issued in the frame may still read it, so the
// live count and the dedicated buffer change at the frame end.
TEST_F(DxBuffers, ReleasedSpaceStaysTakenUntilTheFrameEnd) {
    DxBufferAlloc* const kept = Vertices(8, 100);
    DxBufferAlloc* const freed = Vertices(8, 100);
    // 8 x 30,000 = 240,000 bytes is past the sharing limit, so this is the second of the two live
    // buffers.
    DxBufferAlloc* const dedicated = Vertices(8, 30000);
    EXPECT_EQ(2, m_state.liveBuffers);
    IDxBufferRelease(&m_context, freed);
    IDxBufferRelease(&m_context, dedicated);
    EXPECT_EQ(1600u, kept->buffer->live);
    EXPECT_EQ(BUFFER_GUARD_VALUE, freed->guardValue);
    IDxBufferEndFrame(&m_context);
    EXPECT_EQ(800u, kept->buffer->live);
    // The cursor does not move back when space in the middle or at the end is freed: 800 bytes are
    // live, but new static data would still be placed after byte 1,600.
    EXPECT_EQ(1600u, kept->buffer->cursor);
    EXPECT_EQ(1, m_state.liveBuffers); // the dedicated buffer went with its data
}

// Setting a buffer as stream source counts as use and restarts its idle time. Both buffers outlast
// 601 frame ends after their last use and go at the 602nd; drawn was used one frame later, so it
// goes one frame later.
TEST_F(DxBuffers, ABufferIdleFor601FramesIsDestroyed) {
    DxBufferAlloc* const drawn = Vertices(12, 3);
    DxBufferAlloc* const idle = IDxBufferAllocate(&m_context, false, 2, 3, false);
    IDxBufferSetStreamSource(&m_context, drawn);
    EndFrames(1);
    IDxBufferSetStreamSource(&m_context, drawn); // drawn at frame 2
    EndFrames(600);                              // idle made at frame 1: 600 frames ago now
    EXPECT_NE(nullptr, idle->buffer);
    EndFrames(1);
    // Destroying a buffer clears the pointer in the records that were placed in it. A null buffer
    // is how an owner learns that its data must be made again.
    EXPECT_EQ(nullptr, idle->buffer);
    EXPECT_NE(nullptr, drawn->buffer);
    EXPECT_EQ(1, m_state.liveBuffers);
    EndFrames(1);
    EXPECT_EQ(nullptr, drawn->buffer);
    EXPECT_EQ(0, m_state.liveBuffers);
    // The records stay live until their owners notice and release them.
    EXPECT_EQ(BUFFER_GUARD_VALUE, drawn->guardValue);
    // Releasing a record whose buffer is already gone has to work, since owners find out only
    // afterwards.
    IDxBufferRelease(&m_context, drawn);
    IDxBufferRelease(&m_context, idle);
    EndFrames(1);
}

// Compaction needs two things at a frame end: the cursor above three quarters of the shared size
// (196,608) and live data below one quarter (65,536). Both are needed, as a nearly empty buffer
// with room left is still useful.
TEST_F(DxBuffers, AMostlyFreedStaticBufferIsCompacted) {
    std::vector<DxBufferAlloc*> allocs;
    for (int i = 0; i < 4; ++i)
        allocs.push_back(Vertices(1, 50000)); // cursor 200,000: above three quarters
    DxBuffer* const buffer = allocs[0]->buffer;
    for (int i = 0; i < 2; ++i)
        IDxBufferRelease(&m_context, allocs[i]);
    EndFrames(1);
    EXPECT_EQ(allocs[3]->buffer, buffer); // live 100,000: not below a quarter
    // Live data drops from 100,000 to 50,000 bytes at the next frame end, which is below 65,536
    // while the cursor still stands at 200,000.
    IDxBufferRelease(&m_context, allocs[2]);
    m_state.locks.clear();
    EndFrames(1);
    // The surviving data is not moved. Its record loses the buffer just as it does after idling,
    // and the owner has to fill a new allocation.
    EXPECT_EQ(nullptr, allocs[3]->buffer);
    EXPECT_EQ(0u, buffer->cursor);
    EXPECT_EQ(0u, buffer->live);
    ASSERT_EQ(1u, m_state.locks.size());
    // The buffer object is kept and only its contents are dropped, by one lock of size 0 with the
    // discard flag.
    EXPECT_EQ(0u, m_state.locks[0].bytes);
    EXPECT_EQ(DXLOCK_DISCARD, m_state.locks[0].flags);
    // The emptied buffer is ready for use again at once, so no second buffer is made.
    EXPECT_EQ(buffer, Vertices(1, 8)->buffer);
    IDxBufferRelease(&m_context, allocs[3]);
}

// When video memory runs out the allocator evicts managed resources once, tries the default pool
// again, and then falls back to system memory. A driver internal error stops after the first try
// and asks for a device reset, since more attempts would not help.
TEST_F(DxBuffers, CreationRetriesAfterEvictionThenInSystemMemory) {
    const struct {
        int failures;
        DxResult failure;
        bool made;
        std::vector<uint32_t> pools;
        bool needReset;
    } cases[] = {
        {1, DXERR_OUT_OF_VIDEO_MEMORY, true, {DXPOOL_DEFAULT, DXPOOL_DEFAULT}, false},
        {2, DXERR_OUT_OF_VIDEO_MEMORY, true, {DXPOOL_DEFAULT, DXPOOL_DEFAULT, DXPOOL_SYSTEMMEM}, false},
        {3, DXERR_OUT_OF_VIDEO_MEMORY, false, {DXPOOL_DEFAULT, DXPOOL_DEFAULT, DXPOOL_SYSTEMMEM}, false},
        {1, DXERR_DRIVER_INTERNAL, false, {DXPOOL_DEFAULT}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        m_state.bufferPools.clear();
        m_state.evictions = 0;
        // The fake fails this many creations in a row. With 2, both default-pool tries fail and
        // the third, in system memory, succeeds; with 3 nothing is left and the allocation is
        // null.
        m_state.bufferFailures = c.failures;
        m_state.bufferFailure = c.failure;
        m_context.needReset = false;
        const int before = m_state.liveBuffers;
        // Dedicated, so that every request makes a buffer.
        EXPECT_EQ(c.made, Vertices(1, 200000, true) != nullptr);
        EXPECT_EQ(c.pools, m_state.bufferPools);
        // Eviction happens once per request however many tries follow, and not at all for the
        // internal error.
        EXPECT_EQ(c.failure == DXERR_OUT_OF_VIDEO_MEMORY ? 1u : 0u, m_state.evictions);
        EXPECT_EQ(c.needReset, m_context.needReset);
        EXPECT_EQ(before + (c.made ? 1 : 0), m_state.liveBuffers);
    }
}

// The invalid call comes first because needReset stays set once raised; the other order could not
// show that an ordinary failure leaves it alone.
TEST_F(DxBuffers, AFailedLockGivesNothingAndAnInternalErrorAsksForAReset) {
    DxBufferAlloc* const alloc = Vertices(4, 4);
    m_state.lockFailure = DXERR_INVALID_CALL;
    EXPECT_EQ(nullptr, IDxBufferLock(&m_context, alloc));
    EXPECT_FALSE(m_context.needReset);
    m_state.lockFailure = DXERR_DRIVER_INTERNAL;
    EXPECT_EQ(nullptr, IDxBufferLock(&m_context, alloc));
    EXPECT_TRUE(m_context.needReset);
}

TEST_F(DxBuffers, GuardsAndAlignmentAreAsserted) {
    DxBufferAlloc* const alloc = Vertices(4, 4);
    uint32_t first = 0, count = 0;
    // Offset 2 is not a multiple of stride 4. The death checks run the call in a child process, so
    // the test goes on here and can put each field back before teardown meets the record.
    alloc->offset = 2;
    EXPECT_DEATH(IDxBufferGetRange(alloc, &first, &count), "\\(alloc->offset % alloc->stride\\) == 0");
    alloc->offset = 0;
    alloc->guardValue = BUFFER_FREED_VALUE;
    EXPECT_DEATH(IDxBufferGetRange(alloc, &first, &count), "alloc->guardValue == BUFFER_GUARD_VALUE");
    alloc->guardValue = BUFFER_GUARD_VALUE;
}

// The driver ends the allocator's frame at present, frees a released
// geoset's data, and drops every buffer before its device resets.
TEST_F(DxDriver, BuffersFollowPresentReleaseAndReset) {
    DxContext* const context = CreateWindowed(64, 64);
    DxBufferAlloc* const dynamic = IDxBufferAllocate(context, true, 16, 4, true);
    DxBufferAlloc* const vertices = IDxBufferAllocate(context, true, 16, 4, false);
    DxBufferAlloc* const indices = IDxBufferAllocate(context, false, 2, 6, false);
    context->buffers.geosetVertices.SetCount(6);
    context->buffers.geosetIndices.SetCount(6);
    context->buffers.geosetVertices.Zero(0, 6);
    context->buffers.geosetIndices.Zero(0, 6);
    // Slot 5 is filled by hand, as if a geoset with that id had been drawn; the other slots stay
    // zeroed.
    context->buffers.geosetVertices[5] = {vertices, DXFVF_XYZ, false};
    context->buffers.geosetIndices[5] = {indices, 4};

    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0})));
    EXPECT_EQ(0u, dynamic->buffer ? dynamic->buffer->cursor : 1u);
    // Id 2 is an empty slot and id 40 lies past the six slots. Both must be accepted without
    // effect before id 5 frees the real data.
    for (const uint32_t id : {2u, 40u, 5u})
        EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_GEOSET, id})));
    EXPECT_EQ(nullptr, context->buffers.geosetVertices[5].vertex);
    EXPECT_EQ(nullptr, context->buffers.geosetIndices[5].index);
    EXPECT_EQ(64u, vertices->buffer->live); // until the frame end
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0})));
    EXPECT_EQ(3, m_state.liveBuffers); // emptied, not yet idle

    context->buffers.geosetVertices.SetCount(2);
    // The next command that runs, here a clear, notices the lost device and resets it. All buffers
    // must be gone before that, and the geoset table is emptied so that no slot points at a
    // destroyed allocation.
    context->devLost = true;
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR, 0})));
    EXPECT_FALSE(context->devLost);
    EXPECT_EQ(0, m_state.liveBuffers);
    EXPECT_EQ(nullptr, context->buffers.allocator);
    EXPECT_EQ(0u, context->buffers.geosetVertices.Count());
    // Destroying leaves the allocator pointer null, and the next allocation builds a new allocator
    // without any setup call.
    DxBufferAlloc* const again = IDxBufferAllocate(context, true, 16, 4, false);
    ASSERT_NE(nullptr, again);
    EXPECT_NE(nullptr, IDxBufferLock(context, again));
    IDxBufferUnlock(again);
}

// ---------------------------------------------------------------------------
// Device loss on the OpenGL binding

struct ColorVertex {
    float x, y, z, rhw;
    uint32_t argb;
};
constexpr uint32_t COLOR_FVF = DXFVF_XYZRHW | DXFVF_DIFFUSE;

// Draws through the allocator on a real OpenGL-backed device and reads pixels back, so that a
// wrong offset, lock or reset shows up as a wrong colour.
class DxGlBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        m_binding = IDxBindCreateGl();
        ASSERT_TRUE(m_binding);
        m_window = m_binding->CreateGameWindow("Buffers", DxRect{0, 0, 8, 8}, nullptr);
        ASSERT_NE(0u, m_window);
        m_params.width = m_params.height = 8;
        m_params.format = DXFMT_X8R8G8B8;
        m_params.backBufferCount = 1;
        m_params.window = m_window;
        m_params.windowed = true;
        ASSERT_EQ(DX_OK, m_binding->CreateDevice(0, DXCREATE_HARDWARE_VERTEXPROCESSING, m_params,
                                                 &m_context.device));
    }
    void TearDown() override {
        // Teardown also runs when an assertion in SetUp failed, so the device and the window are
        // each checked. The stream is unbound first so that the device does not hold on to a
        // vertex buffer while the allocator destroys it.
        if (m_context.device) {
            m_context.device->SetStreamSource(0, nullptr, 0, 0);
            IDxBufferDestroy(&m_context);
            m_context.device->Release();
        }
        if (m_window)
            m_binding->DestroyGameWindow(m_window);
    }

    // Fills the 8 x 8 back buffer with one colour from an allocation, as a
    // frame does: allocate, lock, write, unlock, set, draw.
    void DrawFrame(uint32_t argb, bool dynamic) {
        IDxDevice* const device = m_context.device;
        // Clearing to black first means that a draw which does nothing cannot pass by leaving the
        // previous frame's colour behind.
        ASSERT_EQ(DX_OK, device->Clear(DXCLEAR_TARGET, 0, 1.0f, 0));
        DxBufferAlloc* const alloc = IDxBufferAllocate(&m_context, true, sizeof(ColorVertex), 4, dynamic);
        ASSERT_NE(nullptr, alloc);
        alloc->fvf = COLOR_FVF;
        // Direct3D 9 puts pixel centres on whole coordinates, so a quad from -0.5 to 7.5 covers
        // the eight pixels 0 to 7 exactly. The positions are already in screen space, with rhw 1.
        const ColorVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, argb},
                                     {7.5f, -0.5f, 0.5f, 1, argb},
                                     {-0.5f, 7.5f, 0.5f, 1, argb},
                                     {7.5f, 7.5f, 0.5f, 1, argb}};
        void* const data = IDxBufferLock(&m_context, alloc);
        ASSERT_NE(nullptr, data);
        memcpy(data, quad, sizeof(quad));
        IDxBufferUnlock(alloc);
        ASSERT_EQ(DX_OK, device->SetFVF(COLOR_FVF));
        IDxBufferSetStreamSource(&m_context, alloc);
        uint32_t first = 0, count = 0;
        IDxBufferGetRange(alloc, &first, &count);
        ASSERT_EQ(DX_OK, device->DrawPrimitive(DXPT_TRIANGLESTRIP, first, 2));
        // Static data stays until it is released, whereas the frame end takes back dynamic data by
        // itself.
        if (!dynamic)
            IDxBufferRelease(&m_context, alloc);
        IDxBufferEndFrame(&m_context);
    }
    // The back buffer's top-left pixel as X8R8G8B8.
    uint32_t ReadPixel() {
        IDxDevice* const device = m_context.device;
        IDxSurface* back = nullptr;
        IDxSurface* copy = nullptr;
        EXPECT_EQ(DX_OK, device->GetBackBuffer(&back));
        // GetRenderTargetData copies only into a system-memory surface of the same size and
        // format, which is why this one repeats the back buffer's 8 x 8 and X8R8G8B8.
        EXPECT_EQ(DX_OK, device->CreateOffscreenPlainSurface(8, 8, DXFMT_X8R8G8B8, &copy));
        if (!back || !copy)
            return 0;
        EXPECT_EQ(DX_OK, device->GetRenderTargetData(back, copy));
        DxLockedRect locked = {};
        EXPECT_EQ(DX_OK, copy->LockRect(&locked, nullptr, DXLOCK_READONLY));
        uint32_t pixel = 0;
        memcpy(&pixel, locked.bits, sizeof(pixel));
        copy->UnlockRect();
        copy->Release();
        // Direct3D 9 refuses to reset a device while a reference to its back buffer is held, so
        // this one must not outlive the read.
        back->Release();
        // The X byte has no defined value and is masked off, so 0xFF00FF00 is compared as
        // 0x00FF00.
        return pixel & 0xFFFFFF;
    }

    IDxBinding* m_binding = nullptr;
    uint32_t m_window = 0;
    DxPresentParams m_params = {};
    DxContext m_context{};
};

TEST_F(DxGlBuffers, ALostDeviceWithBuffersInUseResetsAndDrawsAgain) {
    DrawFrame(0xFF00FF00u, true);
    EXPECT_EQ(0x00FF00u, ReadPixel());
    DrawFrame(0xFF0000FFu, false);
    EXPECT_EQ(0x0000FFu, ReadPixel());
    DrawFrame(0xFFFF0000u, true); // the wrapped dynamic buffer, discarded
    EXPECT_EQ(0xFF0000u, ReadPixel());

    IDxDevice* const device = m_context.device;
    IDxBindGlLoseDeviceForTest(device);
    EXPECT_EQ(DXERR_DEVICE_LOST, device->TestCooperativeLevel());
    // The first query after the loss reports it, and the second says that the device can now be
    // reset.
    EXPECT_EQ(DXERR_DEVICE_NOT_RESET, device->TestCooperativeLevel());
    // The allocator still owns its dynamic and static buffers although their allocations are
    // finished, and default-pool buffers block a reset.
    EXPECT_EQ(DXERR_INVALID_CALL, device->Reset(m_params)) << "the allocator's buffers are alive";
    IDxBufferDestroy(&m_context); // as the driver does before it resets
    ASSERT_EQ(DX_OK, device->Reset(m_params));

    DrawFrame(0xFF00FFFFu, true);
    EXPECT_EQ(0x00FFFFu, ReadPixel());
    DrawFrame(0xFFFFFF00u, false);
    EXPECT_EQ(0xFFFF00u, ReadPixel());
}

// ---------------------------------------------------------------------------
// Geoset vertices

struct SkinVertex {
    float position[3];
    uint32_t group;
    float normal[3];
};
constexpr uint32_t SKIN_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;

TEST_F(DxBuffers, GeosetFormatsFollowTheMaterialAndTheBoneLimit) {
    constexpr uint32_t P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE;
    constexpr uint32_t TBN = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT, F = GR_FVF_TANGENT_FRAME;
    // Groups are dropped when bones must be applied on the processor. A lit material adds a normal
    // only if the source has no diffuse colour, while DX_MATERIAL_NORMALS adds it regardless. A
    // tangent-frame material replaces a normal, with or without tangent and bitangent, by the
    // packed frame.
    const struct {
        uint32_t source, material, compat, lastGroup, target;
        bool software;
    } cases[] = {
        {P | G | N, 0, 0, 3, P | G | N, false},
        {P | G | N, 0, 0, 4, P | N, true}, // the group equals the bone count
        {P | G | N, 0, COMPAT_SOFTWARE_SKINNING, 0, P | N, true},
        {P, DX_MATERIAL_LIT, 0, 0, P | N, false},
        {P | D, DX_MATERIAL_LIT, 0, 0, P | D, false},
        {P | D, DX_MATERIAL_NORMALS, 0, 0, P | D | N, false},
        {P | TBN, DX_MATERIAL_TANGENT_FRAME, 0, 0, P | F, false},
        {P | F, DX_MATERIAL_TANGENT_FRAME, 0, 0, P | F, false},
        {P | N, DX_MATERIAL_TANGENT_FRAME, 0, 0, P | F, false},
    };
    m_context.maxBones = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.source << " " << c.material);
        m_context.desc.compatFlags = c.compat;
        // Only the last vertex's group counts.
        std::vector<uint8_t> vertices(GrFvfGetStride(c.source) * 2, 0);
        // The group follows the three position floats, 12 bytes into the vertex. With a 28-byte
        // stride the last vertex's group is at byte 28 + 12 = 40.
        if (c.source & GR_FVF_GROUP)
            vertices[GrFvfGetStride(c.source) + 12] = (uint8_t)c.lastGroup;
        // Starts as the opposite of the expected answer, so the check below fails if the function
        // leaves it unwritten.
        bool software = !c.software;
        EXPECT_EQ(c.target,
                  IDxBufferGeosetFvf(&m_context, c.source, vertices.data(), 2, c.material, &software));
        EXPECT_EQ(c.software, software);
    }
}

// Vertices whose bones do not fit the device are transformed on the
// processor, each by its group's matrix, as a plain loop does it.
TEST_F(DxDriver, SkinnedVerticesMatchAReferenceTransform) {
    m_calls.convertFvf = DdiConvertFvf;
    DxContext* const context = CreateWindowed(64, 64);
    context->maxBones = 2;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    GrMatrix matrices[3] = {};
    for (GrMatrix& matrix : matrices)
        for (auto& row : matrix.m)
            for (float& m : row)
                m = value(random);
    std::vector<SkinVertex> source(30);
    for (uint32_t i = 0; i < source.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            source[i].position[k] = value(random);
            source[i].normal[k] = value(random);
        }
        source[i].group = i / 10; // the last in group 2, past the bone limit
    }
    bool software = false;
    // The last vertex has group 29 / 10 = 2, which equals the bone limit, so the whole geoset goes
    // to the processor, including the vertices of groups 0 and 1.
    const uint32_t target = IDxBufferGeosetFvf(context, SKIN_FVF, source.data(), 30, 0, &software);
    ASSERT_TRUE(software);
    ASSERT_EQ(GR_FVF_POSITION | GR_FVF_NORMAL, target);
    bool filled = false;
    DxBufferAlloc* const alloc = IDxBufferFillVertices(context, DXFVF_XYZ | DXFVF_NORMAL, target,
                                                       source.data(), SKIN_FVF, 30, matrices, true, &filled);
    ASSERT_NE(nullptr, alloc);
    ASSERT_TRUE(filled);
    // Position and normal take 12 bytes each; the 4-byte group is gone from the output.
    EXPECT_EQ(24u, alloc->stride);
    const float* const out = (const float*)IDxBufferLock(context, alloc);
    ASSERT_NE(nullptr, out);
    for (uint32_t i = 0; i < source.size(); ++i) {
        const GrMatrix& matrix = matrices[source[i].group];
        for (int row = 0; row < 3; ++row) {
            const float* const m = matrix.m[row];
            const float* const p = source[i].position;
            const float* const n = source[i].normal;
            // The comparison is exact, so the order of the additions matters: summing the same
            // products differently could round to another float. Only the position gets the
            // translation in m[3].
            EXPECT_EQ(m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], out[i * 6 + row]) << i;
            EXPECT_EQ(m[0] * n[0] + m[1] * n[1] + m[2] * n[2], out[i * 6 + 3 + row]) << i;
        }
    }
    IDxBufferUnlock(alloc);
}

// Once vertex programs are turned off no bone reaches a program, so a
// buffer made after that skins even the lowest group on the processor.
TEST_F(DxDriver, TurningVertexProgramsOffSkinsOnTheProcessor) {
    DxContext* const context = CreateWindowed(64, 64);
    context->desc.devCaps |= DXDEVCAPS_VS_1_1;
    context->maxBones = 20;
    // The vertices are zeroed, so both are in group 0, well inside the limit of 20. Only the lost
    // capability can change the answer between the two calls.
    std::vector<SkinVertex> source(2);
    bool software = true;
    IDxBufferGeosetFvf(context, SKIN_FVF, source.data(), 2, 0, &software);
    ASSERT_FALSE(software);
    EXPECT_EQ(DDI_RESULT_OK, IDxDeviceDisableCaps(context, DdiCmdDisableCaps{DXDEVCAPS_VS_1_1}));
    EXPECT_FALSE(context->desc.devCaps & DXDEVCAPS_VS_1_1);
    const uint32_t target = IDxBufferGeosetFvf(context, SKIN_FVF, source.data(), 2, 0, &software);
    EXPECT_TRUE(software);
    EXPECT_FALSE(target & GR_FVF_GROUP);
}

// ---------------------------------------------------------------------------
// Triangle sort

using Indices = std::vector<uint16_t>;

// Triangle by triangle: the key as the flag picks it, larger keys first,
// ties by the index triple.
Indices SlowSort(const Indices& indices, const std::vector<float>& distances, uint32_t flag) {
    // Fewer than two triangles leave nothing to reorder, so lists of 0, 3 and 5 indices come back
    // as they are.
    if (indices.size() < 6)
        return indices;
    struct Tri {
        float key;
        std::array<uint16_t, 3> index;
    };
    std::vector<Tri> tris;
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const float d[3] = {distances[indices[t]], distances[indices[t + 1]], distances[indices[t + 2]]};
        const float key = flag == 0x20000   ? std::min({d[0], d[1], d[2]})
                          : flag == 0x40000 ? d[0] + d[1] + d[2]
                                            : std::max({d[0], d[1], d[2]});
        tris.push_back({key, {indices[t], indices[t + 1], indices[t + 2]}});
    }
    // Breaking ties by the triple makes the order complete: triangles that still compare equal are
    // identical, so the unstable std::sort gives one possible result.
    std::sort(tris.begin(), tris.end(),
              [](const Tri& a, const Tri& b) { return a.key != b.key ? a.key > b.key : a.index < b.index; });
    Indices sorted;
    for (const Tri& tri : tris)
        sorted.insert(sorted.end(), tri.index.begin(), tri.index.end());
    // Indices that do not make up a whole triangle keep their place at the end: of 8 indices, 6
    // are sorted and the last 2 are copied.
    sorted.insert(sorted.end(), indices.begin() + (indices.size() / 3 * 3), indices.end());
    return sorted;
}

TEST(DxTriangleSort, MatchesTheReferenceForEveryKey) {
    std::mt19937 random(7);
    const struct {
        uint32_t indexCount, vertexCount, distinctDistances;
    } cases[] = {
        {0, 4, 4}, {3, 4, 4},    {5, 4, 4},          {6, 4, 4},
        {8, 5, 2}, {300, 40, 3}, {3000, 1000, 1000}, {30000, 200, 7},
    };
    for (const uint32_t flag : {0x20000u, 0x40000u, 0x80000u, 0x60000u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << flag << " " << c.indexCount);
            std::vector<float> distances(c.vertexCount);
            // With 7 distinct values the distances run from -1.0 to 2.0 in steps of 0.5. Such
            // values add up exactly in a float, so equal sums are true ties whatever order they
            // are added in.
            for (float& d : distances)
                d = (float)(random() % c.distinctDistances) * 0.5f - 1.0f; // ties on purpose
            Indices indices(c.indexCount);
            for (uint16_t& index : indices)
                index = (uint16_t)(random() % c.vertexCount);
            Indices sorted = indices;
            IDxBufferSortTriangles(sorted.data(), (uint32_t)sorted.size(), distances.data(), flag);
            // Two flags at once: the nearest vertex wins, as it is tested first.
            EXPECT_EQ(SlowSort(indices, distances, flag == 0x60000 ? 0x20000 : flag), sorted);
        }
    }
}

// A sorted list is rebuilt at every draw: drawn twice in a frame it takes
// two dynamic allocations, both recycled at the frame end.
TEST_F(DxDriver, SortedIndicesAreBuiltPerDrawFromTheViewerDistances) {
    m_calls.fvfPlaneDistances = DdiFvfPlaneDistances;
    DxContext* const context = CreateWindowed(64, 64);
    // Four vertices along z; the viewer looks from z = -10 along +z.
    const float vertices[4][3] = {{0, 0, 1}, {0, 0, 4}, {0, 0, 2}, {0, 0, 3}};
    const float planes[1][4] = {{0.0f, 0.0f, 1.0f, 10.0f}};
    // Each triangle repeats a single vertex, so its key depends on that vertex alone and the
    // sorted order can be read straight from the distances.
    const Indices indices = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    // The plane adds 10 to each z, so z = 1, 4, 2, 3 gives 11, 14, 12, 13 and the draw order is 1,
    // 3, 2, 0.
    const std::vector<float> distances = {11, 14, 12, 13};
    DxBufferAlloc* allocs[2] = {};
    for (DxBufferAlloc*& alloc : allocs) {
        alloc = IDxBufferSortedIndices(context, indices.data(), 12, vertices, GR_FVF_POSITION, 4, planes,
                                       0x80000);
        ASSERT_NE(nullptr, alloc);
        // Building the list has already used the frame's discard, so locking again to read it
        // leaves the contents in place.
        const uint16_t* const sorted = (const uint16_t*)IDxBufferLock(context, alloc);
        ASSERT_NE(nullptr, sorted);
        EXPECT_EQ(SlowSort(indices, distances, 0x80000), Indices(sorted, sorted + 12));
        EXPECT_EQ(Indices({1, 1, 1, 3, 3, 3, 2, 2, 2, 0, 0, 0}), Indices(sorted, sorted + 12));
        IDxBufferUnlock(alloc);
    }
    EXPECT_EQ(allocs[0]->buffer, allocs[1]->buffer);
    // The first list takes 12 indices of 2 bytes, so the second starts at byte 24 of the same
    // buffer.
    EXPECT_EQ(24u, allocs[1]->offset);
    DxBuffer* const buffer = allocs[0]->buffer;
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0})));
    EXPECT_EQ(0u, buffer->cursor);
    EXPECT_EQ(0u, buffer->live);
}

TEST(DxTriangleSort, WithoutAKeyFlagItAsserts) {
    uint16_t indices[6] = {0, 1, 2, 2, 1, 0};
    const float distances[3] = {};
    // The flag 0x100 selects none of the three keys. Two full triangles are passed so that the
    // list is long enough to need sorting.
    EXPECT_DEATH(IDxBufferSortTriangles(indices, 6, distances, 0x100), "func");
}

} // namespace
