// One table of command records, answered alike by the drawing driver (over
// the fake binding, and over the real GL binding off screen where drawing
// is involved) and by the tests' recording driver: good records, records of
// the wrong size, records for a device without a driver context, unknown
// types and broken framing.

#include "engine/gr/dx9/tests/dxfake.h"

#include "tests/support/grtestdriver.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The parts are laid end to end with no padding, so in a joined hand-over the next record's head
// starts right where the previous one's bytes stop. An empty part adds nothing.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A record whose head claims other bytes than it holds.
Bytes Claiming(Bytes record, uint32_t bytes) {
    // Only the byte count in the head changes: the type is read back and kept, and the vector
    // keeps its real length. A row can therefore claim 24 bytes for a single clear, or 32 for two
    // clears that pass as one record.
    DdiWriteHead(record.data(), bytes, DdiReadHead(record.data()).type);
    return record;
}

// The plain good record: the table sends it alone, after other records to show that stepping
// reached it, and with a false size through Claiming.
Bytes Clear() {
    return Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF204060u});
}

// count planes in the head, planes planes after it.
Bytes ClipPlanes(uint32_t count, uint32_t planes) {
    // A plane takes four floats, 16 bytes, so ClipPlanes(3, 2) counts 48 bytes and holds 32. With
    // a count of 0x10000000 the product is 2^32, which wraps to 0 in 32 bits and would then match
    // the zero planes held; that row demands that the size check is not fooled.
    Bytes record = Record(DDI_CMD_SET_CLIP_PLANES, DdiCmdSetClipPlanes{1, count});
    record.resize(record.size() + planes * 4 * sizeof(float));
    // Record wrote the head before the planes were added. Without the new size the framing would
    // be wrong too, and the rows could not test the plane count alone.
    DdiWriteHead(record.data(), (uint32_t)record.size(), DDI_CMD_SET_CLIP_PLANES);
    return record;
}

// A batch head, its nested records and a batch size of their sum plus extra.
Bytes Batch(const Bytes& nested, int32_t extra) {
    const Bytes head = Record(DDI_CMD_DRAW_BATCH, DdiCmdDrawBatch{0xFF000000u, 0});
    Bytes batch = Join({head, nested});
    // The batch size counts the batch head as well as the nested records, so it is known only
    // after the join, and the zero written first is replaced. A negative extra of -60 brings the
    // size below that of the batch head itself; 16 with nothing nested reaches 16 bytes past the
    // end.
    DdiWritePayload(batch.data(), DdiCmdDrawBatch{0xFF000000u, (uint32_t)((int32_t)batch.size() + extra)});
    return batch;
}

// Records carry the raw addresses of these four, and they run after Cases() has returned, so the
// targets have static storage.
void* s_window;
uint32_t s_caps;
uint32_t s_mode[4];
uint32_t s_pixels[4 * 4];

// Ignores the source, so it works whether or not the driver has pixels to hand over, and writes
// four bytes a pixel.
void ZeroFill(void* destBits, uint32_t, const DdiDims* destDims, const void*, uint32_t, const DdiDims*,
              uint32_t) {
    memset(destBits, 0, (size_t)destDims->width * destDims->height * 4);
}

// Width and height must stay in step with s_pixels: 4 x 4 pixels of four bytes fill its 64 bytes
// exactly, and a larger size would make ZeroFill write past it.
DdiCmdReadBack ReadBack() {
    DdiCmdReadBack cmd = {};
    cmd.readBack = ZeroFill;
    cmd.width = 4;
    cmd.height = 4;
    cmd.bits = s_pixels;
    return cmd;
}

// Must differ from the DDI_RESULT_ values the table uses, since Run takes this value as the sign
// to expect a death.
constexpr uint32_t NONE = ~0u; // no answer: the record is fatal

struct Case {
    const char* title;
    Bytes records;
    bool withContext; // for the device that was created, else for an index without a context
    // The answer of the last record in the hand-over: an unknown type followed by a clear gives
    // DDI_RESULT_OK.
    uint32_t answer;
    // Matched as a regular expression against the dying process's error output; null in rows that
    // answer.
    const char* death; // with NONE
    // False in every fatal row, so the GL run starts no death tests.
    bool onGl;         // also over the real GL binding
};

std::vector<Case> Cases() {
    // Fatal when sent alone. Inside the batch with the short size it is only filler, as that row
    // expects the batch size to be refused.
    const Bytes geoset = Record(DDI_CMD_DRAW_GEOSET, DdiCmdDrawEntry{});
    // A material and an item of it with nothing to draw (dynaset 0 is empty).
    const Bytes emptyItem = Join({Record(DDI_CMD_BATCH_MATERIAL, DdiCmdBatchMaterial{1, 0}),
                                  Record(DDI_CMD_DRAW_DYNASET, DdiCmdDrawEntry{})});
    const Bytes present = Record(DDI_CMD_PRESENT, DdiCmdPresent{0});
    return {
        {"a clear", Clear(), true, DDI_RESULT_OK, nullptr, true},
        {"a viewport set at once", Record(DDI_CMD_SET_VIEWPORT, DdiCmdSetViewport{0, 0, 1, 0.5f, 1}), true,
         DDI_RESULT_OK, nullptr, true},
        {"two clip planes", ClipPlanes(2, 2), true, DDI_RESULT_OK, nullptr, true},
        {"no clip planes", ClipPlanes(0, 0), true, DDI_RESULT_OK, nullptr, false},
        {"a present", present, true, DDI_RESULT_OK, nullptr, true},
        {"a read-back", Record(DDI_CMD_READ_BACK, ReadBack()), true, DDI_RESULT_OK, nullptr, true},
        {"the title", Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTING_TITLE}), true,
         DDI_RESULT_OK, nullptr, true},
        {"the back buffer as the target",
         Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{DDI_INVALID_ID, 1}), true, DDI_RESULT_OK,
         nullptr, true},
        {"the window", Record(DDI_CMD_GET_WINDOW, DdiCmdGetWindow{&s_window}), true, DDI_RESULT_OK, nullptr,
         false},
        {"a texture release", Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_TEXTURE, 1}), true, DDI_RESULT_OK,
         nullptr, false},
        {"a caps query without a device",
         Record(DDI_CMD_QUERY_CAPS, DdiCmdQueryCaps{0, 0, nullptr, &s_caps, nullptr}), false, DDI_RESULT_OK,
         nullptr, false},
        {"a caps query of a missing adapter",
         Record(DDI_CMD_QUERY_CAPS, DdiCmdQueryCaps{5, 0, nullptr, &s_caps, nullptr}), false,
         DDI_RESULT_NO_DEVICE, nullptr, false},
        {"a mode past the last",
         Record(DDI_CMD_ENUM_MODE, DdiCmdEnumMode{0, 1000, &s_mode[0], &s_mode[1], &s_mode[2], &s_mode[3]}),
         false, DDI_RESULT_BAD_MODE, nullptr, false},
        {"types that name no command", Join({HeadOnly(19), HeadOnly(31), HeadOnly(DDI_CMDS), HeadOnly(~0u)}),
         true, DDI_RESULT_UNKNOWN_COMMAND, nullptr, false},
        {"a batch's material record at top level", Record(DDI_CMD_BATCH_MATERIAL, DdiCmdBatchMaterial{1, 0}),
         true, DDI_RESULT_UNKNOWN_COMMAND, nullptr, false},
        {"a failing record, then a good one", Join({HeadOnly(19), Clear()}), true, DDI_RESULT_OK, nullptr,
         true},
        {"a batch steps over its nested records", Join({Batch(emptyItem, 0), Clear()}), true, DDI_RESULT_OK,
         nullptr, true},

        {"a draw outside a batch", geoset, true, NONE, "Encountered draw command outside of draw batch",
         false},
        {"a clear for a device without a context", Clear(), false, NONE, "Assertion: context", false},
        {"a present for a device without a context", present, false, NONE, "Assertion: context", false},
        {"a record shorter than its command", Claiming(HeadOnly(DDI_CMD_CLEAR), 8), true, NONE,
         "Assertion: sizeFits", false},
        {"a record longer than its command", Claiming(Join({Clear(), Clear()}), 32), true, NONE,
         "Assertion: sizeFits", false},
        {"clip planes counting more than they hold", ClipPlanes(3, 2), true, NONE, "Assertion: sizeFits",
         false},
        {"clip planes counting past four billion bytes", ClipPlanes(0x10000000u, 0), true, NONE,
         "Assertion: sizeFits", false},
        {"a head shorter than itself", Claiming(Clear(), 4), true, NONE, "Assertion: framed", false},
        {"a size off the word grid", Claiming(Clear(), 14), true, NONE, "Assertion: framed", false},
        {"a record running past its hand-over", Claiming(Clear(), 24), true, NONE, "Assertion: framed",
         false},
        {"a hand-over ending inside a head", Join({Clear(), Bytes(4)}), true, NONE,
         "Assertion: bytesLeft >= DDI_CMD_HEAD_BYTES", false},
        {"a batch head shorter than itself", Batch(geoset, -60), true, NONE, "Assertion: batchFits", false},
        {"a batch running past its hand-over", Batch({}, 16), true, NONE, "Assertion: batchFits", false},
    };
}

constexpr uint32_t DEVICE = 1;
// No test creates a device at this index. The rows that expect "Assertion: context" depend on
// that, and the caps and mode queries use it to show that they need no device.
constexpr uint32_t NO_CONTEXT = 2;

// A driver under test: its entry, and a device at index DEVICE made by
// the same records the graphics layer sends, windowed at 320 x 240.
class DxConformance : public ::testing::Test {
protected:
    void SetUp() override {
        g_layer = &m_layer;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = 320;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = 240;
        // Replaces the whole table, so it has to come before the geometry and material calls
        // below, which add their entries to it.
        m_calls = FakeCallbacks();
        // Batches reach the layer's geometry and materials.
        m_geometry.dynasets[0] = FakeDynaset{GR_FVF_POSITION, 0, 0, 0};
        g_geometry = &m_geometry;
        FakeGeometryCallbacks(&m_calls);
        g_materials = &m_materials;
        FakeAddMaterialCallbacks(&m_calls);
    }
    void TearDown() override {
        IDxDdiResetForTest();
        IDxBindSetForTest(nullptr);
        // These pointers lead into the fixture, which gtest deletes after the test. They are
        // cleared only after the driver's reset, so the layer is still reachable while that runs.
        g_layer = nullptr;
        g_geometry = nullptr;
        g_materials = nullptr;
    }
    bool CreateDevice(DdiExecuteProc execute) {
        const Bytes create = Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, &m_calls});
        const Bytes apply = Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTINGS_ALL});
        // Two separate hand-overs, in this order: settings need the device that the first one
        // makes, and a failed create skips them.
        return execute(DEVICE, (uint32_t)create.size(), create.data()) == DDI_RESULT_OK &&
               execute(DEVICE, (uint32_t)apply.size(), apply.data()) == DDI_RESULT_OK;
    }
    // Rows run in table order on one device, so whatever state a row leaves is there for the next
    // one.
    void Run(DdiExecuteProc execute, bool glOnly) {
        for (const Case& c : Cases()) {
            if (glOnly && !c.onGl)
                continue;
            const Bytes& bytes = c.records;
            const uint32_t device = c.withContext ? DEVICE : NO_CONTEXT;
            if (c.answer == NONE) {
                // The statement runs in a child process, so the assertion ends only that child,
                // and the device here is unchanged for the rows that follow.
                EXPECT_DEATH(execute(device, (uint32_t)bytes.size(), bytes.data()), c.death) << c.title;
                continue;
            }
            EXPECT_EQ(c.answer, execute(device, (uint32_t)bytes.size(), bytes.data())) << c.title;
        }
    }

    FakeLayer m_layer;
    FakeGeometry m_geometry;
    FakeMaterialLayer m_materials;
    // The create record passes this table's address, not a copy, so it is a member that lasts as
    // long as the test body.
    DdiCallbacks m_calls = {};
};

TEST_F(DxConformance, TheRecordingDriver) {
    grtest::InstallDriver();
    ASSERT_TRUE(CreateDevice(grtest::TestDdiExecute));
    Run(grtest::TestDdiExecute, false);
}

TEST_F(DxConformance, TheDrawingDriverOverTheFakeBinding) {
    FakeState state;
    CFakeBinding binding(&state);
    // Has to come before CreateDevice, or the device would be made over the driver's real binding,
    // as in the GL test below.
    IDxBindSetForTest(&binding);
    ASSERT_TRUE(CreateDevice(DxDdiExecute));
    Run(DxDdiExecute, false);
}

TEST_F(DxConformance, TheDrawingDriverOverGlOffScreen) {
    ASSERT_TRUE(CreateDevice(DxDdiExecute));
    // A context can exist without a device, as after a create on a missing adapter, so the device
    // itself is checked before drawing rows run.
    ASSERT_TRUE(IDxContextGet(DEVICE)->device);
    Run(DxDdiExecute, true);
    // Sent here as a record of its own, so that tearing down a real GL device is also seen to
    // answer with success.
    const Bytes destroy = HeadOnly(DDI_CMD_DESTROY_DEVICE);
    EXPECT_EQ(DDI_RESULT_OK, DxDdiExecute(DEVICE, (uint32_t)destroy.size(), destroy.data()));
}

} // namespace
