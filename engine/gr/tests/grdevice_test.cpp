// The graphics device over the recording driver.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmaterialint.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtextureint.h"
#include "tests/support/grtestdriver.h"

#include <vector>

namespace {

using grtest::GetDriver;
using grtest::Record;

constexpr uint32_t BLACK = 0xFF000000u;

// The fake file clock counts units of 100 ns, so 10000 of them make a millisecond. It belongs to
// the process and is not put back between tests, so tests only add to it and compare differences.
uint64_t s_fileTime = 1000000000ull;
// The value of the second fake clock. No test in this fixture moves it, so whatever reads it sees
// no time pass.
uint32_t s_ms = 5000;

// Gives each test one device that has become the default, with the engine running on the fake
// clocks. The device's starting settings are still pending when the test body begins, so a test
// that counts records calls Settle first, while the tests about creation and first settings look
// at the device as it is.
class GrDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clocks go in before the device is created, so the device never reads real time. The
        // lambdas capture nothing and read the statics, which lets a test move time by changing
        // s_fileTime.
        IGrSetClocks([] { return s_fileTime; }, [] { return s_ms; });
        m_device = grtest::CreateDevice();
        m_id = IGrDeviceGetDefaultId();
    }
    void TearDown() override {
        // Some tests close the device themselves and set m_device to null, so this line also runs
        // with null. Without that reset the same handle would be closed twice.
        HandleCloseSafe((HHandle)m_device);
        // Passing null for both takes the fake clocks out again, after the device that used them
        // is closed.
        IGrSetClocks(nullptr, nullptr);
    }
    // Sends the settings a new device starts with, and forgets the records.
    void Settle() {
        // A failed ASSERT returns from Settle only: the test body still goes on, with the old
        // records not cleared.
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // Clearing also restarts the hand-over numbers, so the first hand-over after it has index
        // 0.
        GetDriver().Clear();
    }

    HGrDevice m_device = nullptr;
    // The id the driver and the callbacks know the device by. It is read through the default,
    // which works because the first device created takes that place.
    uint32_t m_id = 0;
};

TEST_F(GrDeviceTest, CreationHandsTheDriverTheCallbackTableAndBecomesTheDefault) {
    const std::vector<Record> creates = GetDriver().OfType(DDI_CMD_CREATE_DEVICE);
    ASSERT_EQ(1u, creates.size());
    EXPECT_EQ(m_id, creates[0].deviceId);
    EXPECT_EQ(IGrGetCallbacks(), creates[0].Payload<DdiCmdCreateDevice>().callbacks);
    EXPECT_TRUE(GrDeviceExists());
    EXPECT_EQ(1u, IGrDeviceGetCount());
    EXPECT_EQ(DDI_INTERFACE_DX9, GrDeviceGetInterface(nullptr));

    // A second device does not take the default over.
    const HGrDevice second = GrDeviceCreate(DDI_INTERFACE_DX9, 0, m_device);
    ASSERT_TRUE(second);
    // The default is still the first device, so taking it over needs the explicit call that
    // follows.
    EXPECT_EQ(m_id, IGrDeviceGetDefaultId());
    GrDeviceSetDefault(second);
    EXPECT_NE(m_id, IGrDeviceGetDefaultId());
    HandleClose((HHandle)second);
    // Destruction tells the driver and leaves no default behind.
    EXPECT_EQ(DDI_CMD_DESTROY_DEVICE, GetDriver().records.back().type);
    // The first device still lives, as the count of 1 below shows, but it does not move up to be
    // the default again. GrDeviceExists therefore answers for the default and not for the number
    // of devices.
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(1u, IGrDeviceGetCount());
}

TEST_F(GrDeviceTest, RefusedCreationAnswersNull) {
    // Answers are kept by record type, so the refusal meets any creation the recording driver is
    // handed from here on.
    GetDriver().answers[DDI_CMD_CREATE_DEVICE] = DDI_RESULT_NO_DEVICE;
    EXPECT_EQ(nullptr, GrDeviceCreate(DDI_INTERFACE_DX9, 7, nullptr));
    EXPECT_EQ(nullptr, GrDeviceCreate(DDI_INTERFACE_NULL, 0, nullptr)); // the null driver answers 7
    // A refused creation leaves no half-made device in the count and does not touch the default.
    EXPECT_EQ(1u, IGrDeviceGetCount());
    EXPECT_EQ(m_id, IGrDeviceGetDefaultId());
}

TEST_F(GrDeviceTest, NullDeviceIsTheDefaultAndFatalWithoutOne) {
    Settle();
    const uint32_t color = BLACK;
    // Null stands for the default device, and the record must carry that device's id instead of
    // some empty one.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &color);
    EXPECT_TRUE(GrDeviceFlush(nullptr));
    ASSERT_EQ(1u, GetDriver().OfType(DDI_CMD_CLEAR).size());
    EXPECT_EQ(m_id, GetDriver().OfType(DDI_CMD_CLEAR)[0].deviceId);
    HandleClose((HHandle)m_device);
    m_device = nullptr;
    // Closing the default left none to stand in for null. The statement of a death test runs in a
    // child process, so whatever it changes there is not seen by the rest of the test.
    EXPECT_DEATH(GrDeviceFlush(nullptr), "Assertion: ptr");
}

TEST_F(GrDeviceTest, SelectionSkipsTheNullDriverAndReferenceDevices) {
    GetDriver().Clear();
    EXPECT_EQ(DDI_INTERFACE_DX9, GrDeviceSelectInterface());
    const std::vector<Record> queries = GetDriver().OfType(DDI_CMD_QUERY_CAPS);
    // One query in all reaches the recording driver: the first interface that answers ends the
    // selection.
    ASSERT_EQ(1u, queries.size());
    // The query goes out under device id 0 although m_device exists, because it asks about an
    // interface and not about a device.
    EXPECT_EQ(0u, queries[0].deviceId);
    const DdiCmdQueryCaps query = queries[0].Payload<DdiCmdQueryCaps>();
    // The selection only needs the capabilities, so it passes no place for the description or the
    // memory size.
    EXPECT_TRUE(query.caps && !query.desc && !query.videoMemory);

    EXPECT_EQ(DDI_RESULT_FAILED, GrNullDdiExecute(0, 0, nullptr));
    // An interface number without a case is a caller's error and stops the program. It is not
    // answered with false as a refused query is.
    EXPECT_DEATH(GrDeviceQueryCaps(5, 0, 0, nullptr, nullptr, nullptr),
                 "Assertion: No valid case for switch variable 'interfaceId'");
}

TEST_F(GrDeviceTest, QueriesClearTheirOutputsAndReportTheDriver) {
    GetDriver().caps = 0x1234;
    GetDriver().modes = {{800, 600, 32, 60}, {1024, 768, 32, 75}};
    // The outputs start with leftover values, so the checks can tell a cleared output from one
    // that was never written.
    char16_t desc[16] = u"stale";
    uint32_t caps = 99;
    uint64_t memory = 99;
    EXPECT_TRUE(GrDeviceQueryCaps(DDI_INTERFACE_DX9, 0, 16, desc, &caps, &memory));
    EXPECT_EQ(0x1234u, caps);
    // The size is in bytes: 64 << 20 is 67108864.
    EXPECT_EQ(64u << 20, memory);
    EXPECT_EQ(std::u16string(u"Test"), desc);

    GetDriver().answers[DDI_CMD_QUERY_CAPS] = DDI_RESULT_NO_DEVICE;
    // On refusal the outputs must come back cleared, not holding what the successful query above
    // left in them.
    EXPECT_FALSE(GrDeviceQueryCaps(DDI_INTERFACE_DX9, 3, 16, desc, &caps, &memory));
    EXPECT_EQ(0u, caps);
    EXPECT_EQ(0u, memory);
    EXPECT_EQ(u'\0', desc[0]);

    uint32_t w = 1, h = 1, bits = 1, rate = 1;
    // The mode index counts from 0, so index 1 is the second entry of the list: 1024 x 768 at 75.
    EXPECT_TRUE(GrDeviceEnumMode(0, 0, 1, &w, &h, &bits, &rate));
    EXPECT_EQ(1024u, w);
    EXPECT_EQ(75u, rate);
    // Index 2 is one past the two modes. The false answer is how a caller that counts upwards
    // finds the end, and the outputs are zeroed with it.
    EXPECT_FALSE(GrDeviceEnumMode(0, 0, 2, &w, &h, &bits, &rate));
    EXPECT_EQ(0u, w);
    // Index 0 exists, so the missing place for the colour bits is the only thing wrong with this
    // call.
    EXPECT_DEATH(GrDeviceEnumMode(0, 0, 0, &w, &h, nullptr, &rate), "Assertion: colorBits");
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(GrDeviceTest, ANewDeviceSendsEveryButTheBorderlessBitOnceAndOnlyOnce) {
    GetDriver().Clear();
    EXPECT_TRUE(GrDeviceValidate(m_device));
    ASSERT_EQ(1u, GetDriver().records.size());
    // The mask is all 32 bits but 0x00080000. That is the bit which, in the table of the next
    // test, comes with the borderless metric alone.
    EXPECT_EQ(0xFFF7FFFFu, GetDriver().records[0].Payload<DdiCmdApplySettings>().settings);
    // The driver reported the mode it applied.
    EXPECT_EQ(GR_MODE_HIDDEN, GrDeviceGetMode(m_device));
    EXPECT_TRUE(GrDeviceValidate(m_device));
    // The second validation found nothing pending, so the count stays at the one hand-over of the
    // first.
    EXPECT_EQ(1u, GetDriver().handovers.size());
}

TEST_F(GrDeviceTest, MetricsRaiseTheirSettingsBitInTheCurrentModeOnly) {
    Settle();
    struct Case {
        uint32_t metric;
        uint32_t bit;
    };
    // Pairs each metric with the exact mask it must raise. The borderless metric raises three
    // bits, 0x80000 | 0x2000 | 0x400 = 0x82400, of which 0x2000 is also the height's and 0x400 the
    // window row's. A bit of 0 means that the value is stored and nothing is sent.
    static const Case kCases[] = {
        {GR_METRIC_COLOR_BITS, 0x1},     {1, 0x4},
        {GR_METRIC_TRIPLE_BUFFER, 0x8},  {GR_METRIC_GAMMA, 0x20},
        {GR_METRIC_WINDOW_Y, 0x400},     {GR_METRIC_VSYNC, 0x800},
        {GR_METRIC_HEIGHT, 0x2000},      {GR_METRIC_SHADER_OPTION, 0x20000},
        {GR_METRIC_BORDERLESS, 0x82400}, {GR_METRIC_DEVICE_ID, 0},
        {GR_METRIC_VIDEO_MEMORY, 0},
    };
    // Each round ends with its settings sent, so no bit is carried into the next one and the mask
    // can be compared exactly.
    for (const Case& c : kCases) {
        GetDriver().Clear();
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, c.metric, 5); // not the current mode
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, c.metric, 7);
        EXPECT_TRUE(GrDeviceValidate(m_device));
        const std::vector<Record> applied = GetDriver().OfType(DDI_CMD_APPLY_SETTINGS);
        EXPECT_EQ(c.bit ? 1u : 0u, applied.size()) << c.metric;
        if (!applied.empty()) {
            EXPECT_EQ(c.bit, applied[0].Payload<DdiCmdApplySettings>().settings) << c.metric;
        }
        // The values 5 and 7 differ so that the two modes' stores can be told apart: the plain
        // getter reads the current mode, the other one the mode it is given.
        EXPECT_EQ(7, GrDeviceGetMetric(m_device, c.metric));
        EXPECT_EQ(5, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, c.metric));
    }
    // This metric can't be set through the mode metrics at all, whatever the mode.
    EXPECT_DEATH(GrDeviceSetModeMetric(m_device, 0, GR_METRIC_TEXTURE_MAX_CX, 1),
                 "Assertion: metric != GR_METRIC_TEXTURE_MAX_CX");
    EXPECT_DEATH(GrDeviceGetModeMetric(m_device, GR_MODES, 0), "Assertion: mode < GR_MODES");
}

TEST_F(GrDeviceTest, UnsetMetricsReadZeroAndTheShaderLevelDefaultsToThree) {
    Settle();
    EXPECT_EQ(0, GrDeviceGetMetric(m_device, GR_METRIC_WIDTH));
    EXPECT_EQ(0, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA));
    // Nothing has set the level in this mode. It is the exception to the rule that an unset metric
    // reads 0.
    EXPECT_EQ(3, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_SHADER_LEVEL));
    EXPECT_EQ(3u, IGrDeviceGetShaderLevel(m_id));
    // What the driver reports through slot 7 is read back; unset stays unset.
    int32_t value = -1;
    const DdiCallbacks& cb = GetDriver().callbacks;
    // The callback tells an unset metric from a zero one: it answers false and leaves the output
    // alone, so value keeps its -1. GrDeviceGetMetric reads 0 for the same metric.
    EXPECT_FALSE(cb.deviceGetMetric(m_id, GR_METRIC_WIDTH, &value));
    EXPECT_EQ(-1, value);
    // The last argument is markDirty. With 0 the value is only stored, which suits a driver
    // reporting what it already has: marking it would send the driver's own value back as a
    // change.
    cb.deviceSetMetric(m_id, GR_MODE_HIDDEN, GR_METRIC_WIDTH, 640, 0);
    EXPECT_TRUE(cb.deviceGetMetric(m_id, GR_METRIC_WIDTH, &value));
    EXPECT_EQ(640, value);
    EXPECT_EQ(640, GrDeviceGetMetric(m_device, GR_METRIC_WIDTH));
    EXPECT_TRUE(GetDriver().records.empty()); // no dirty mark without markDirty
    cb.deviceSetMetric(m_id, GR_MODE_HIDDEN, GR_METRIC_SHADER_LEVEL, 1, 1);
    EXPECT_EQ(1u, IGrDeviceGetShaderLevel(m_id));
    // The comma operator makes the validation run first and then picks the record it produced. The
    // mask holds the shader level alone, so the width reported above without a mark raised
    // nothing.
    EXPECT_EQ(GR_SETTING_SHADER_LEVEL, (GrDeviceValidate(m_device),
                                        GetDriver().records.back().Payload<DdiCmdApplySettings>().settings));
}

TEST_F(GrDeviceTest, AModeChangeLeavesExactlyAllButTheBorderlessBitPending) {
    Settle();
    GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_BORDERLESS, 1); // raises 0x80000 too
    GrDeviceSetMode(m_device, GR_MODE_HIDDEN);                                // the same mode: nothing
    // The change sets the pending mask and does not add to it. The borderless metric has just
    // raised 0x80000, and adding would give 0xFFFFFFFF where 0xFFF7FFFF is expected.
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(0xFFF7FFFFu, GetDriver().records.back().Payload<DdiCmdApplySettings>().settings);
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(m_device));
    GetDriver().Clear();
    // Asking for the mode already in force must leave nothing pending, or each such call would
    // make the driver apply everything again.
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_TRUE(GetDriver().records.empty());
}

// Counts the listener's calls. It stands outside the test because the lambda captures nothing and
// can only reach something static.
uint32_t s_modeNotices;

TEST_F(GrDeviceTest, TheModeListenerHearsOfNewDisplayModesTheDriverTook) {
    Settle();
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    // The listener is set after the switch to windowed has been sent, so that switch is not
    // counted.
    GrDeviceSetModeListener([] { ++s_modeNotices; });
    struct Case {
        const char* title;
        uint32_t mode, metric;
        int32_t value;
        uint32_t notices;
    };
    // The first five rows change what the current mode looks like and are heard once each. The
    // next two are sent to the driver without a notice, and the last belongs to a mode that is not
    // current.
    const Case cases[] = {
        {"multisampling", GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, 2, 1},
        {"size", GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1280, 1},
        {"refresh rate", GR_MODE_WINDOWED, GR_METRIC_REFRESH_RATE, 75, 1},
        {"window style", GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 2, 1},
        {"buffering", GR_MODE_WINDOWED, GR_METRIC_TRIPLE_BUFFER, 1, 1},
        {"gamma is no display mode", GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x10000, 0},
        {"nor the shader level", GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL, 1, 0},
        {"a mode not shown", GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        s_modeNotices = 0;
        // Setting a metric only marks it as pending. The notice belongs to the validation below,
        // where the driver accepts the change.
        GrDeviceSetModeMetric(m_device, c.mode, c.metric, c.value);
        EXPECT_EQ(0u, s_modeNotices) << "nothing before the driver has it";
        ASSERT_TRUE(GrDeviceValidate(m_device));
        EXPECT_EQ(c.notices, s_modeNotices);
    }

    // A switch of mode is heard once, and only when the driver took it.
    s_modeNotices = 0;
    GetDriver().answers[DDI_CMD_APPLY_SETTINGS] = DDI_RESULT_SETTINGS_FAILED;
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
    // The refused switch stays pending, and that is what lets it succeed further down without
    // being asked for again.
    EXPECT_FALSE(GrDeviceValidate(m_device));
    EXPECT_EQ(0u, s_modeNotices);
    GetDriver().answers.clear();
    // Asking for the mode submits the pending settings first. No validation stands between lifting
    // the refusal and this line, yet the switch is made and the listener hears of it.
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(m_device));
    EXPECT_EQ(1u, s_modeNotices);

    // Another device's modes are not the screen's.
    const HGrDevice second = GrDeviceCreate(DDI_INTERFACE_DX9, 0, m_device);
    ASSERT_TRUE(second);
    // The second device is not the default, so its switch succeeds and the count stays where it
    // was.
    GrDeviceSetMode(second, GR_MODE_WINDOWED);
    EXPECT_TRUE(GrDeviceValidate(second));
    EXPECT_EQ(1u, s_modeNotices);
    HandleClose((HHandle)second);

    // The listener is not set on a device, so it has to be taken away by hand. The switch that
    // follows shows that null is accepted and silences it.
    GrDeviceSetModeListener(nullptr);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(1u, s_modeNotices);
}

TEST_F(GrDeviceTest, RefusedSettingsStayPendingAndAccumulate) {
    Settle();
    GetDriver().answers[DDI_CMD_APPLY_SETTINGS] = DDI_RESULT_FAILED;
    GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_GAMMA, 0x10000);
    // A failed validation must not drop the gamma bit, or the driver would never learn of the
    // change.
    EXPECT_FALSE(GrDeviceValidate(m_device));
    GetDriver().answers.clear();
    GrDeviceSetTitle(m_device, u"Kestrune \u00e9");
    // The title's bit joins the gamma bit left from the refusal, and both go out in one record,
    // which the second mask below shows.
    EXPECT_TRUE(GrDeviceValidate(m_device));
    const std::vector<Record> applied = GetDriver().OfType(DDI_CMD_APPLY_SETTINGS);
    ASSERT_EQ(2u, applied.size());
    EXPECT_EQ(GR_SETTING_GAMMA, applied[0].Payload<DdiCmdApplySettings>().settings);
    EXPECT_EQ(GR_SETTING_GAMMA | GR_SETTING_TITLE, applied[1].Payload<DdiCmdApplySettings>().settings);
    // The title is given in UTF-16 and kept for the driver in UTF-8: the one unit U+00E9 becomes
    // the two bytes C3 A9.
    EXPECT_STREQ("Kestrune \xC3\xA9", GetDriver().callbacks.deviceGetTitle(m_id));
}

TEST_F(GrDeviceTest, DeviceCallbacksAnswerFromTheDevice) {
    const DdiCallbacks& cb = GetDriver().callbacks;
    uint32_t mode = 9;
    EXPECT_FALSE(cb.deviceGetMode(m_id, &mode)); // none chosen before the first settings
    // On a false answer the callback leaves the output as it was.
    EXPECT_EQ(9u, mode);
    EXPECT_STREQ("Untitled", cb.deviceGetTitle(m_id));
    EXPECT_EQ(nullptr, cb.deviceGetParentWindow(m_id));
    const float value[4] = {1, 2, 3, 4};
    // Setting index 2 on a device without constants makes the list three long, and the skipped
    // ones read zero. The pointer handed out is a flat run of floats, four to a constant, so the
    // last component of index 2 is at 2 * 4 + 3 = 11.
    GrDeviceSetConstant(m_device, 2, value);
    uint32_t count = 0;
    const float* constants = nullptr;
    cb.deviceGetConstants(m_id, &count, &constants);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0.0f, constants[0]);
    EXPECT_EQ(4.0f, constants[11]);
    // A mode switch reported with markAllDirty makes every setting pending.
    Settle();
    cb.deviceSetMode(m_id, GR_MODE_FULLSCREEN, 1);
    // Reading the mode also submits what is pending, which is why the last record below is already
    // the apply with the full mask.
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(m_device));
    EXPECT_EQ(0xFFF7FFFFu, GetDriver().records.back().Payload<DdiCmdApplySettings>().settings);
    // An id without a device is fatal in the callbacks. The driver gets no null title to check
    // for.
    EXPECT_DEATH(cb.deviceGetTitle(m_id + 1), "Assertion: index < m_refArray.Count\\(\\)");
}

// ---------------------------------------------------------------------------
// Fog, viewport, clip planes

TEST_F(GrDeviceTest, PoppingFogRestoresTheDriversFog) {
    Settle();
    const uint32_t base = 0xFF102030u, inner = 0xFFFFFFFFu;
    GrDeviceSetFog(m_device, &base, 10, 100);
    GrDeviceSetFogHeight(m_device, 1, 2);
    // The push must keep the colour, the distances and the heights, since all of them are
    // overwritten before the pop.
    GrDevicePushFog(m_device);
    GrDeviceSetFog(m_device, &inner, 5, 50);
    GrDeviceSetFogHeight(m_device, 3, 4);
    GrDevicePopFog(m_device);
    EXPECT_TRUE(GrDeviceValidate(m_device));
    // Each fog call queues its own record, so the last one is what the driver ends up with. The
    // pop has to queue the old values again, because restoring only the device's copy would leave
    // the inner fog in force.
    const DdiCmdSetFog fog = GetDriver().OfType(DDI_CMD_SET_FOG).back().Payload<DdiCmdSetFog>();
    EXPECT_EQ(base, fog.color);
    EXPECT_EQ(10.0f, fog.start);
    EXPECT_EQ(100.0f, fog.end);
    // No frame is open, so the record only hands over the values. The fog bit in the settings
    // checked below is what makes them count.
    EXPECT_EQ(0u, fog.applyNow);
    const DdiCmdSetFogHeight height =
        GetDriver().OfType(DDI_CMD_SET_FOG_HEIGHT).back().Payload<DdiCmdSetFogHeight>();
    EXPECT_EQ(1.0f, height.low);
    EXPECT_EQ(2.0f, height.high);
    EXPECT_EQ(GR_SETTING_FOG,
              GetDriver().OfType(DDI_CMD_APPLY_SETTINGS).back().Payload<DdiCmdApplySettings>().settings);
    // The pop above took the only entry, so this one finds the stack empty.
    EXPECT_DEATH(GrDevicePopFog(m_device), "Assertion: m_count");
}

TEST_F(GrDeviceTest, StateSetInsideAFrameAppliesAtOnceAndOutsideWaitsForTheSettings) {
    Settle();
    const GrViewport viewport = {0, 0, 0.5f, 1};
    const float plane[4] = {0, 1, 0, -2};
    // Outside a frame each state call does two things: it queues its values with applyNow 0 and
    // marks its settings bit as pending.
    GrDeviceSetViewport(m_device, &viewport);
    GrDeviceSetClipPlanes(m_device, 1, plane);
    const uint32_t color = BLACK;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color); // begins the frame, sending the settings first
    GrDeviceSetViewport(m_device, &viewport);
    GrDeviceSetClipPlanes(m_device, 1, plane);
    EXPECT_TRUE(GrDeviceFlush(m_device));

    // The first two records must come ahead of the settings, because the settings name the
    // viewport and the planes and the driver needs their values by then. The pair after the clear
    // carries applyNow and so needs no second settings record.
    const std::vector<uint32_t> expected = {DDI_CMD_SET_VIEWPORT,   DDI_CMD_SET_CLIP_PLANES,
                                            DDI_CMD_APPLY_SETTINGS, DDI_CMD_CLEAR,
                                            DDI_CMD_SET_VIEWPORT,   DDI_CMD_SET_CLIP_PLANES};
    EXPECT_EQ(expected, GetDriver().Types());
    const std::vector<Record>& r = GetDriver().records;
    EXPECT_EQ(GR_SETTING_VIEWPORT | GR_SETTING_CLIP_PLANES, r[2].Payload<DdiCmdApplySettings>().settings);
    EXPECT_EQ(0u, r[0].Payload<DdiCmdSetViewport>().applyNow);
    EXPECT_EQ(1u, r[4].Payload<DdiCmdSetViewport>().applyNow);
    EXPECT_EQ(0.5f, r[4].Payload<DdiCmdSetViewport>().x1);
    EXPECT_EQ(1u, r[5].Payload<DdiCmdSetClipPlanes>().applyNow);
    EXPECT_EQ(1u, r[5].Payload<DdiCmdSetClipPlanes>().count);
    // The planes follow the fixed part of the record as plain floats, four to a plane, so a count
    // of 1 means four values.
    EXPECT_EQ((std::vector<float>{0, 1, 0, -2}), (r[5].Tail<DdiCmdSetClipPlanes, float>()));

    // The edges are fractions of the whole, at most 1, so 1.5 is fatal and is not cut down to fit.
    const GrViewport bad = {0, 0, 1.5f, 1};
    EXPECT_DEATH(GrDeviceSetViewport(m_device, &bad), "Assertion: viewport.x1 <= 1");
}

// ---------------------------------------------------------------------------
// Frames and submission

TEST_F(GrDeviceTest, ImmediateOperationsAreRefusedInsideASubFrame) {
    Settle();
    const uint32_t color = BLACK;
    // A clear opens the frame and a sub-frame if none is open. The sub-frame stays open until a
    // flush or the end of the frame, and the three calls below need the driver's answer at once,
    // so they are refused until then.
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    EXPECT_DEATH(GrDeviceValidate(m_device), "Assertion: !ptr->InSubFrame\\(\\)");
    EXPECT_DEATH(GrDeviceGetWindow(m_device), "Assertion: !ptr->InSubFrame\\(\\)");
    EXPECT_DEATH(GrDeviceImeCommand(m_device, DDI_IME_ON, 0, 0), "Assertion: !ptr->InSubFrame\\(\\)");
    EXPECT_TRUE(GrDeviceFlush(m_device));
    // The recording driver gives its own address as the window, which proves that the answer came
    // from the driver.
    EXPECT_EQ((void*)&GetDriver(), GrDeviceGetWindow(m_device));
    EXPECT_TRUE(GrDeviceImeCommand(m_device, DDI_IME_SELECT_CANDIDATE, 4, 5));
    const DdiCmdImeCommand ime = GetDriver().records.back().Payload<DdiCmdImeCommand>();
    EXPECT_EQ(DDI_IME_SELECT_CANDIDATE, ime.op);
    EXPECT_EQ(5u, ime.b);
    GetDriver().answers[DDI_CMD_DISABLE_CAPS] = DDI_RESULT_FAILED;
    // The driver's refusal comes back to the caller as false and is not fatal.
    EXPECT_FALSE(GrDeviceDisableCaps(m_device, 0x8000));
}

TEST_F(GrDeviceTest, QueuesReachTheDriverReleasesFirstThenTexturesThenDrawing) {
    Settle();
    // A new object starts without a counted reference. The IncRef takes the one that
    // IGrIdObjectRelease gives back below.
    CIGrIdObject* const texture = new CIGrIdObject(DDI_ID_TEXTURE);
    texture->IncRef();
    const uint32_t textureId = texture->GetId();
    // Called here in the driver's place, so that the device counts as a user of the id before its
    // release is queued.
    GetDriver().callbacks.idReference(m_id, DDI_ID_TEXTURE, textureId);
    const uint32_t color = BLACK;
    // The calls are made in the order drawing, texture, release, and the driver must see them the
    // other way round. The order comes from the queues and not from the calls.
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    IGrIdReferenceTextures(m_id, 1, &textureId, 1, 0.5f);
    IGrIdObjectRelease(texture); // queues the release
    EXPECT_TRUE(GrDeviceFlush(m_device));

    // One hand-over for each of the three queues, although each holds a single record.
    ASSERT_EQ(3u, GetDriver().handovers.size());
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_RELEASE, DDI_CMD_REFERENCE_TEXTURES, DDI_CMD_CLEAR}),
              GetDriver().Types());
    const std::vector<Record>& r = GetDriver().records;
    EXPECT_EQ(DDI_ID_TEXTURE, r[0].Payload<DdiCmdRelease>().type);
    EXPECT_EQ(textureId, r[0].Payload<DdiCmdRelease>().id);
    // The record carries one bit for each texture id, 32 to a word. An id of 3 would give the
    // single word 1 << 3 = 8; an id of 32 or more would need a second word.
    EXPECT_EQ((std::vector<uint32_t>{1u << textureId}), (r[1].Tail<DdiCmdReferenceTextures, uint32_t>()));

    // From the first use on, every submission carries the (now clear) bits.
    GetDriver().Clear();
    EXPECT_TRUE(GrDeviceFlush(m_device));
    ASSERT_EQ(1u, GetDriver().records.size());
    EXPECT_EQ((std::vector<uint32_t>{0}), (GetDriver().records[0].Tail<DdiCmdReferenceTextures, uint32_t>()));
}

TEST_F(GrDeviceTest, ARefusedQueueFailsTheSubmissionThoughTheDrawingQueueIsDone) {
    Settle();
    CIGrIdObject* const texture = new CIGrIdObject(DDI_ID_TEXTURE);
    texture->IncRef();
    const uint32_t textureId = texture->GetId();
    GetDriver().callbacks.idReference(m_id, DDI_ID_TEXTURE, textureId);
    IGrIdReferenceTextures(m_id, 1, &textureId, 1, 0);
    // Once a texture has been referenced, each submission carries a texture queue. The second case
    // and the settings check at the end rely on that to have something to refuse.
    ASSERT_TRUE(GrDeviceFlush(m_device)); // from now on every submission references textures

    struct Case {
        const char* title;
        uint32_t refused;
        bool release; // queue a release first
    };
    static const Case kCases[] = {
        {"the release queue", DDI_CMD_RELEASE, true},
        {"the texture queue", DDI_CMD_REFERENCE_TEXTURES, false},
        {"the drawing queue", DDI_CMD_CLEAR, false},
    };
    const uint32_t color = BLACK;
    for (const Case& c : kCases) {
        GetDriver().Clear();
        // Assigning the whole table also drops the refusal of the case before, so exactly one
        // record type fails in each round.
        GetDriver().answers = {{c.refused, DDI_RESULT_FAILED}};
        // Without an object let go first the release queue would be empty, and there would be
        // nothing for the driver to refuse.
        if (c.release) {
            CIGrIdObject* const doomed = new CIGrIdObject(DDI_ID_TEXTURE);
            doomed->IncRef();
            GetDriver().callbacks.idReference(m_id, DDI_ID_TEXTURE, doomed->GetId());
            IGrIdObjectRelease(doomed);
        }
        GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
        // The failure of an early queue is remembered and does not stop the later ones: the clear
        // still arrives and the flush still answers false.
        EXPECT_FALSE(GrDeviceFlush(m_device)) << c.title;
        // Nothing after the refusal was held back.
        EXPECT_EQ(DDI_CMD_CLEAR, GetDriver().records.back().type) << c.title;
    }
    // Settings sent with a refused queue stay pending.
    GetDriver().answers = {{DDI_CMD_REFERENCE_TEXTURES, DDI_RESULT_FAILED}};
    // The driver accepts the gamma itself here. The texture queue of the same submission is
    // refused, so the submission as a whole fails and the bit must be sent again by the next
    // validation.
    GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_GAMMA, 1);
    EXPECT_FALSE(GrDeviceValidate(m_device));
    GetDriver().answers.clear();
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(GR_SETTING_GAMMA,
              GetDriver().OfType(DDI_CMD_APPLY_SETTINGS).back().Payload<DdiCmdApplySettings>().settings);
    IGrIdObjectRelease(texture);
}

TEST_F(GrDeviceTest, ARecordQueuedFromACallbackDuringTheDrawingQueueArrivesFirstNextTime) {
    Settle();
    // The hook runs while the driver is still working through the drawing queue, so the record is
    // added to a queue that is being handed over.
    GetDriver().onRecord = [this](const Record& record) {
        if (record.type != DDI_CMD_CLEAR)
            return;
        // The allocation returns room inside the queue, not a finished record. The head with its
        // size and type and then the payload must be filled in before the queue is handed over.
        void* const queued = IGrDeviceAllocCommand(m_id, GR_QUEUE_DRAW, DdiRecordBytes<DdiCmdDebug>());
        DdiWriteHead(queued, DdiRecordBytes<DdiCmdDebug>(), DDI_CMD_DEBUG);
        DdiWritePayload(queued, DdiCmdDebug{1});
    };
    const uint32_t color = BLACK;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    // The new record is neither run in this submission nor lost.
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_CLEAR}), GetDriver().Types());
    // The hook captures the fixture, so it must not stay in the driver after the test.
    GetDriver().onRecord = nullptr;
    GetDriver().Clear();
    const uint32_t fog = 0;
    GrDeviceSetFog(m_device, &fog, 0, 0);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_DEBUG, DDI_CMD_SET_FOG}), GetDriver().Types());
    EXPECT_EQ(0u, GetDriver().records[0].handover); // queue 0, before the drawing queue
    EXPECT_EQ(1u, GetDriver().records[1].handover);
}

TEST_F(GrDeviceTest, EndFrameSamplesTheFrameTimePresentsAndCountsTheFrame) {
    Settle();
    s_fileTime += 200000; // 20 ms
    // The counter is a total for the whole process and includes the frames of earlier tests, so
    // only the difference means anything.
    const uint32_t frames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL);
    GrDeviceEndFrame(m_device);
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_PERF_GRAPH_SAMPLE, DDI_CMD_PRESENT}), GetDriver().Types());
    const Record& sample = GetDriver().records[0];
    // The first sample is the raw frame time in milliseconds, the second the smoothed time that is
    // shown. The smoothed one depends on earlier frames and is left to the next test.
    ASSERT_EQ(2u, sample.samples.size());
    EXPECT_FLOAT_EQ(20.0f, sample.samples[0]);
    EXPECT_EQ(0u, GetDriver().records[1].Payload<DdiCmdPresent>().skip);
    EXPECT_EQ(frames + 1, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL));
    EXPECT_TRUE(GrDeviceValidate(m_device)); // the frame and its sub-frame are over
}

TEST_F(GrDeviceTest, AHitchShowsTheRawTimePlusTheCarryAndResetsIt) {
    Settle();
    // The smoothing outlives devices: a hitch first clears the carry, and the
    // next frame's sample is then the smoothed time itself.
    s_fileTime += 2500000;
    GrDeviceEndFrame(m_device);
    s_fileTime += 1000000;
    GrDeviceEndFrame(m_device);
    // The sample is in milliseconds and the smoothing works in seconds. With the carry cleared by
    // the hitch, this frame shows the smoothed time with nothing added, so it can be read back as
    // the start of the mirror.
    float smoothed = GetDriver().OfType(DDI_CMD_PERF_GRAPH_SAMPLE).back().samples[1] / 1000;
    // The carry is the time that has passed and was not shown. It was 0 before this frame, so what
    // is left is the frame's 0.1 s minus the time shown.
    float carry = 0.1f - smoothed;
    // Mirror of the smoothing over frames of 100 ms, in single precision.
    for (int i = 0; i < 3; ++i) {
        s_fileTime += 1000000;
        GrDeviceEndFrame(m_device);
        // Each frame moves the smoothed time an eighth of the way to the raw one and pays out an
        // eighth of the carry. From smoothed 0.02 and carry 0.08 a frame of 0.1 s gives smoothed
        // 0.03, shown 0.03 + 0.01 = 0.04 and a new carry of 0.08 + 0.1 - 0.04 = 0.14.
        smoothed = smoothed + (0.1f - smoothed) * 0.125f;
        const float shown = smoothed + 0.125f * carry;
        carry = carry + 0.1f - shown;
        EXPECT_FLOAT_EQ(shown * 1000, GetDriver().OfType(DDI_CMD_PERF_GRAPH_SAMPLE).back().samples[1]);
    }
    // Guards the check that follows: with hardly any carry, the raw time plus the carry could not
    // be told from the raw time alone.
    ASSERT_GT(carry, 0.01f);
    s_fileTime += 2500000; // exactly a quarter second
    GrDeviceEndFrame(m_device);
    // A quarter second already counts as a hitch. The time is not smoothed, and the whole carry is
    // paid out at once.
    EXPECT_FLOAT_EQ((0.25f + carry) * 1000, GetDriver().OfType(DDI_CMD_PERF_GRAPH_SAMPLE).back().samples[1]);
    // The carry is gone and the smoothed time is where the hitch left it.
    s_fileTime += 1000000;
    GrDeviceEndFrame(m_device);
    // The step starts from the value before the hitch, so the long frame did not pull the average
    // up. Nothing is added for the carry, which shows that it was cleared.
    smoothed = smoothed + (0.1f - smoothed) * 0.125f;
    EXPECT_FLOAT_EQ(smoothed * 1000, GetDriver().OfType(DDI_CMD_PERF_GRAPH_SAMPLE).back().samples[1]);
}

TEST_F(GrDeviceTest, ACaptureReadsTheFrameThroughTheDriversReadBack) {
    Settle();
    // The driver's side: a 3 x 2 frame of ARGB 8888 words, rows 16 bytes apart.
    static const uint32_t kFrame[2][4] = {{0x11, 0x12, 0x13, 0}, {0x21, 0x22, 0x23, 0}};
    struct Case {
        const char* title;
        bool answered; // the driver calls the read-back function
        bool source;   // with the frame's bits
        uint32_t sourceFormat;
        uint32_t format;
        bool result;
        std::vector<uint32_t> pixels; // 2 x 3
    };
    // The asked image is 2 wide and 3 high, the frame 3 wide and 2 high, so they share 2 x 2
    // pixels: 0x13 and 0x23 are left out and the third row keeps its 0x77. The conversion from a
    // format without alpha fills it in, so 0x11 becomes 0xFF000011. In each failing row the whole
    // image is zeroed.
    const Case cases[] = {
        {"the same format: the common rectangle",
         true,
         true,
         GR_FORMAT_ARGB8888,
         GR_FORMAT_ARGB8888,
         true,
         {0x11, 0x12, 0x21, 0x22, 0x77, 0x77}},
        {"no frame to read", true, false, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, false, {0, 0, 0, 0, 0, 0}},
        {"another format: converted",
         true,
         true,
         GR_FORMAT_XRGB8888,
         GR_FORMAT_ARGB8888,
         true,
         {0xFF000011, 0xFF000012, 0xFF000021, 0xFF000022, 0x77, 0x77}},
        {"a format without a conversion",
         true,
         true,
         GR_FORMAT_ARGB8888,
         GR_FORMAT_R32F,
         false,
         {0, 0, 0, 0, 0, 0}},
        {"a driver without a frame", false, false, 0, GR_FORMAT_XRGB8888, false, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        GetDriver().Clear();
        // The hook refers to the loop's case, so it is set anew in each round and removed once the
        // loop is done.
        GetDriver().onRecord = [&c](const Record& record) {
            if (record.type != DDI_CMD_READ_BACK || !c.answered)
                return;
            const DdiCmdReadBack cmd = record.Payload<DdiCmdReadBack>();
            const DdiDims dest = {cmd.width, cmd.height}, source = {3, 2};
            // The rows are 16 bytes apart though three pixels take only 12, so reading the frame
            // as if it were packed would take the second row from the wrong place.
            cmd.readBack(cmd.bits, cmd.format, &dest, c.source ? kFrame : nullptr, c.sourceFormat, &source,
                         16);
        };
        // A clear leaves the sub-frame open: it goes to the driver first.
        const uint32_t color = BLACK;
        GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
        // The filling of 0x77 separates three outcomes: copied pixels, pixels outside the common
        // rectangle that stay as they were, and the zeros of a failed capture.
        std::vector<uint32_t> pixels(6, 0x77);
        const Coord2u dims = {2, 3};
        EXPECT_EQ(c.result, GrDeviceCaptureImage(m_device, c.format, &dims, pixels.data())) << c.title;
        EXPECT_EQ(c.pixels, pixels) << c.title;
        // The clear goes out ahead of the read-back. Otherwise the capture would miss what was
        // drawn in the open sub-frame.
        EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_CLEAR, DDI_CMD_READ_BACK}), GetDriver().Types()) << c.title;
        const DdiCmdReadBack cmd = GetDriver().records.back().Payload<DdiCmdReadBack>();
        EXPECT_EQ(c.format, cmd.format);
        EXPECT_EQ(2u, cmd.width);
        EXPECT_EQ(3u, cmd.height);
        EXPECT_TRUE(GrDeviceValidate(m_device)) << c.title; // no sub-frame is left open
    }
    GetDriver().onRecord = nullptr;
    const Coord2u dims = {1, 1};
    uint32_t pixel = 0;
    // A compressed format can't be the target of a capture. That is fatal, unlike a format for
    // which there is merely no conversion, which answers false.
    EXPECT_DEATH(GrDeviceCaptureImage(m_device, GR_FORMAT_DXT1, &dims, &pixel),
                 "Assertion: !\\(flags & IMG_FMT_COMPRESSED\\)");
}

TEST_F(GrDeviceTest, ADriverResetIsCountedAndSkipsTheNextPresent) {
    Settle();
    // The loss is reported from inside the driver's handling of the reset, so the device must cope
    // with the callback while a record is being run.
    GetDriver().onRecord = [this](const Record& record) {
        if (record.type == DDI_CMD_RESET_DEVICE)
            GetDriver().callbacks.deviceNotifyLost(m_id);
    };
    GrDeviceReset(m_device);
    EXPECT_EQ(2u, GrDeviceGetResetCount(m_device));
    EXPECT_EQ(m_id, GetDriver().OfType(DDI_CMD_RESET_DEVICE).at(0).deviceId);
    // Two frames are ended because the skip holds for one present only: the first carries it and
    // the second must be back to normal.
    GrDeviceEndFrame(m_device);
    GrDeviceEndFrame(m_device);
    const std::vector<Record> presents = GetDriver().OfType(DDI_CMD_PRESENT);
    ASSERT_EQ(2u, presents.size());
    EXPECT_EQ(1u, presents[0].Payload<DdiCmdPresent>().skip);
    EXPECT_EQ(0u, presents[1].Payload<DdiCmdPresent>().skip);
}

// ---------------------------------------------------------------------------
// Textures of the device: render targets, the cursor, preloads, copies

uint32_t TextureId(HGrTexture texture) {
    return IGrTextureGetId(IGrTextureFromHandle(texture));
}

// Makes a 32 x 32 opaque black cursor image. Modification is enabled because some tests adjust it
// after it is made. The caller owns the handle and has to close it.
HGrTexture CreateCursor() {
    std::vector<uint32_t> pixels(32 * 32, BLACK);
    void* bits[1] = {pixels.data()};
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, {32, 32}, 1,
                           GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION);
}

TEST_F(GrDeviceTest, ARenderTargetOpensAPassAndIsHeldUntilTheBackBufferReplacesIt) {
    Settle();
    // One target has a depth buffer of its own and the other has none; the passes below choose for
    // themselves whether depth is used.
    const HGrTexture target = GrTextureCreateRenderTarget({64, 64}, true);
    const HGrTexture other = GrTextureCreateRenderTarget({64, 64}, false);
    const uint32_t id = TextureId(target);
    EXPECT_DEATH(GrDeviceSetRenderTarget(m_device, nullptr, false),
                 "Assertion: texture \\|\\| useDepthBuffer");

    GrDeviceSetTitle(m_device, u"Target"); // pending: sent before the target
    GrDeviceSetRenderTarget(m_device, target, false);
    // The test gives up its handle while the pass is open, so from here only the device's own
    // reference keeps the texture alive.
    HandleClose((HHandle)target);
    EXPECT_TRUE(DdiTextureIsValid(id)) << "the device holds its render target";
    // The pass into the target is a sub-frame: nothing that changes the
    // device as a whole inside it.
    EXPECT_DEATH(GrDeviceSetRenderTarget(m_device, other, true), "Assertion: !ptr->InSubFrame\\(\\)");
    EXPECT_DEATH(GrDeviceCopyToTexture(m_device, other), "Assertion: !ptr->InSubFrame\\(\\)");
    const uint32_t color = BLACK;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_APPLY_SETTINGS, DDI_CMD_SET_RENDER_TARGET, DDI_CMD_CLEAR}),
              GetDriver().Types());
    const DdiCmdSetRenderTarget set = GetDriver().records[1].Payload<DdiCmdSetRenderTarget>();
    EXPECT_EQ(id, set.textureId);
    EXPECT_EQ(0u, set.useDepthBuffer);
    EXPECT_LT(GetDriver().records[0].handover, GetDriver().records[1].handover);

    // The back buffer ends the pass at once and lets the target go.
    GrDeviceSetRenderTarget(m_device, other, true);
    GetDriver().Clear();
    GrDeviceSetRenderTarget(m_device, nullptr, true);
    const std::vector<Record> sets = GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET);
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(TextureId(other), sets[0].Payload<DdiCmdSetRenderTarget>().textureId);
    EXPECT_EQ(DDI_INVALID_ID, sets[1].Payload<DdiCmdSetRenderTarget>().textureId);
    EXPECT_EQ(1u, sets[1].Payload<DdiCmdSetRenderTarget>().useDepthBuffer);
    // The test closed its handle long ago and the device now holds neither target, so nothing
    // keeps the first one. The second is still held by the test's handle.
    EXPECT_FALSE(DdiTextureIsValid(id));
    EXPECT_TRUE(GrDeviceValidate(m_device)) << "no sub-frame is left open";
    HandleClose((HHandle)other);
}

TEST_F(GrDeviceTest, ACursorIsFinishedFirstHeldAndSentWithTheNextSubmission) {
    Settle();
    const HGrTexture cursor = CreateCursor();
    CIGrTexture* const object = IGrTextureFromHandle(cursor);
    const uint32_t id = IGrTextureGetId(object);
    // Edits beyond the frame's budget wait in the texture's queue.
    GrTextureSetModifyBudget(true);
    IGrTextureResetBudget();
    // The loop runs from 0 up to and including the budget, one edit more than a frame allows, so
    // at least one is left waiting.
    for (int i = 0; i <= (int)GR_TEXTURE_MODIFY_BUDGET; ++i)
        GrTextureAdjust(cursor, 1.0f / 256, 1, 0, 1, 1);
    EXPECT_FALSE(IGrTextureIsReady(object));

    const int32_t hotSpot[2] = {3, 5};
    GetDriver().Clear();
    GrDeviceSetTitle(m_device, u"Cursor"); // pending: sent at once
    GrDeviceSetCursor(m_device, cursor, hotSpot);
    // Setting the cursor carries out the waiting edits whatever the budget says, or the driver
    // would copy an image that is only partly edited.
    EXPECT_TRUE(IGrTextureIsReady(object)) << "the driver copies a whole image";
    EXPECT_EQ(std::vector<uint32_t>{DDI_CMD_APPLY_SETTINGS}, GetDriver().Types()) << "the cursor is queued";
    HandleClose((HHandle)cursor);
    EXPECT_TRUE(DdiTextureIsValid(id)) << "the device holds its cursor";
    EXPECT_TRUE(GrDeviceFlush(m_device));
    std::vector<Record> sets = GetDriver().OfType(DDI_CMD_SET_CURSOR);
    ASSERT_EQ(1u, sets.size());
    const DdiCmdSetCursor set = sets[0].Payload<DdiCmdSetCursor>();
    EXPECT_EQ(id, set.textureId);
    EXPECT_EQ(3, set.hotSpotX);
    EXPECT_EQ(5, set.hotSpotY);

    // Removing the image is allowed inside a sub-frame and lets the texture go.
    GetDriver().Clear();
    const uint32_t color = BLACK;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    const int32_t origin[2] = {0, 0};
    GrDeviceSetCursor(m_device, nullptr, origin);
    // The reference is dropped by the call itself, while the record that removes the cursor still
    // waits for the flush.
    EXPECT_FALSE(DdiTextureIsValid(id));
    EXPECT_TRUE(GrDeviceFlush(m_device));
    sets = GetDriver().OfType(DDI_CMD_SET_CURSOR);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(DDI_INVALID_ID, sets[0].Payload<DdiCmdSetCursor>().textureId);
}

// The frame system draws at the render message and updates the cursor after
// it, inside the frame's sub-frame: the image waits for the sub-frame to
// close and reaches the driver after the frame's drawing, on its own
// submission. The last image set wins, and removing the image drops one
// still waiting.
TEST_F(GrDeviceTest, ACursorSetInsideASubFrameIsSentAsTheSubFrameCloses) {
    Settle();
    const HGrTexture first = CreateCursor();
    const HGrTexture second = CreateCursor();
    // The ids are noted while the handles are open, since a closed handle can no longer be asked
    // for one.
    const uint32_t ids[2] = {TextureId(first), TextureId(second)};
    GetDriver().Clear();
    const uint32_t color = BLACK;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    const int32_t hotSpots[2][2] = {{1, 2}, {7, 9}};
    GrDeviceSetCursor(m_device, first, hotSpots[0]);
    // The second image takes the place of the first, which was never sent. With the test's handles
    // closed, whether an id is still valid shows exactly what the device holds.
    GrDeviceSetCursor(m_device, second, hotSpots[1]);
    HandleClose((HHandle)first);
    HandleClose((HHandle)second);
    EXPECT_FALSE(DdiTextureIsValid(ids[0])) << "a replaced image waiting is let go";
    EXPECT_TRUE(DdiTextureIsValid(ids[1])) << "the image waiting is held";
    // Nothing may be sent while the sub-frame is open, not even the first image when the second
    // replaces it.
    EXPECT_TRUE(GetDriver().OfType(DDI_CMD_SET_CURSOR).empty());
    GrDeviceEndFrame(m_device);
    ASSERT_FALSE(GetDriver().records.empty());
    EXPECT_EQ((uint32_t)DDI_CMD_SET_CURSOR, GetDriver().Types().back()) << "after the frame's drawing";
    const std::vector<Record> sets = GetDriver().OfType(DDI_CMD_SET_CURSOR);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(ids[1], sets[0].Payload<DdiCmdSetCursor>().textureId);
    EXPECT_EQ(7, sets[0].Payload<DdiCmdSetCursor>().hotSpotX);
    EXPECT_EQ(9, sets[0].Payload<DdiCmdSetCursor>().hotSpotY);
    // The present belongs to an earlier hand-over, so the cursor goes out on its own once the
    // frame is finished.
    EXPECT_LT(GetDriver().OfType(DDI_CMD_PRESENT)[0].handover, sets[0].handover);
    EXPECT_TRUE(DdiTextureIsValid(ids[1])) << "the device holds its cursor";

    // A flush closes the sub-frame too; a removal drops the image waiting.
    const HGrTexture third = CreateCursor();
    const uint32_t thirdId = TextureId(third);
    GetDriver().Clear();
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    GrDeviceSetCursor(m_device, third, hotSpots[0]);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    ASSERT_EQ(1u, GetDriver().OfType(DDI_CMD_SET_CURSOR).size());
    EXPECT_EQ(thirdId, GetDriver().OfType(DDI_CMD_SET_CURSOR)[0].Payload<DdiCmdSetCursor>().textureId);
    GetDriver().Clear();
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    // The texture is now held twice by the device: as the cursor sent by the flush above, and as
    // the image waiting with a new hot spot.
    GrDeviceSetCursor(m_device, third, hotSpots[1]);
    const int32_t origin[2] = {0, 0};
    GrDeviceSetCursor(m_device, nullptr, origin);
    HandleClose((HHandle)third);
    // The removal has to give up both of those holds. If either were kept, the texture would
    // outlive the test's handle.
    EXPECT_FALSE(DdiTextureIsValid(thirdId));
    GrDeviceEndFrame(m_device);
    const std::vector<Record> removals = GetDriver().OfType(DDI_CMD_SET_CURSOR);
    // Only the removal is sent. If the waiting image were sent as well, the cursor would come back
    // or flicker.
    ASSERT_EQ(1u, removals.size());
    EXPECT_EQ(DDI_INVALID_ID, removals[0].Payload<DdiCmdSetCursor>().textureId);
}

TEST_F(GrDeviceTest, PreloadedTexturesReachTheDriverAtOnceAndCopiesAnswerWhatItSays) {
    Settle();
    const uint32_t color = BLACK;
    const HGrTexture textures[3] = {GrBuildColorTexture(&color), GrBuildColorTexture(&color),
                                    GrTextureCreateRenderTarget({64, 64}, false)};
    // No flush follows: the call submits by itself. Only the first two of the three textures are
    // passed.
    GrDevicePreloadTextures(m_device, 2, textures);
    const std::vector<Record> refs = GetDriver().OfType(DDI_CMD_REFERENCE_TEXTURES);
    ASSERT_EQ(1u, refs.size());
    // The words reach up to the highest id referenced, here taken from the second texture because
    // it was made after the first. Ids 3 and 35, for example, would give two words, each with the
    // value 8.
    std::vector<uint32_t> expected(TextureId(textures[1]) / 32 + 1, 0);
    for (int i = 0; i < 2; ++i)
        expected[TextureId(textures[i]) / 32] |= 1u << (TextureId(textures[i]) % 32);
    EXPECT_EQ(expected, (refs[0].Tail<DdiCmdReferenceTextures, uint32_t>()));
    const HGrTexture none = nullptr;
    // A null texture inside the array is fatal and is not skipped.
    EXPECT_DEATH(GrDevicePreloadTextures(m_device, 1, &none), "Assertion: texturePtr");

    GetDriver().Clear();
    EXPECT_TRUE(GrDeviceCopyToTexture(m_device, textures[2]));
    const std::vector<Record> copies = GetDriver().OfType(DDI_CMD_COPY_TO_TEXTURE);
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ(TextureId(textures[2]), copies[0].Payload<DdiCmdCopyToTexture>().textureId);
    GetDriver().answers[DDI_CMD_COPY_TO_TEXTURE] = DDI_RESULT_FAILED;
    // The copy needs the driver's answer, so a refusal shows in the result of the call itself.
    EXPECT_FALSE(GrDeviceCopyToTexture(m_device, textures[2]));
    for (const HGrTexture texture : textures)
        HandleClose((HHandle)texture);
}

TEST_F(GrDeviceTest, AMaterialIsValidatedByTheDriversAnswerWhateverItsTexturesState) {
    Settle();
    // A texture with edits still queued: the material waits for it, yet
    // whether the driver can draw the material does not depend on it.
    const HGrTexture pending = CreateCursor();
    GrTextureSetModifyBudget(true);
    IGrTextureResetBudget();
    // One edit more than the budget leaves the texture unfinished, and a material made to wait for
    // its textures is then not ready either.
    for (int i = 0; i <= (int)GR_TEXTURE_MODIFY_BUDGET; ++i)
        GrTextureAdjust(pending, 1.0f / 256, 1, 0, 1, 1);
    const uint32_t op = GR_TEXOP_LOAD;
    const HGrMaterial material =
        GrMaterialCreate(1, &pending, &op, nullptr, nullptr, nullptr, GR_MATERIAL_WAIT_TEXTURES, 0);
    ASSERT_FALSE(GrMaterialIsReady(material));
    uint32_t shaderId = 0, shaderFlags = 0, setId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetInfo(IGrMaterialFromHandle(material), &shaderId, &shaderFlags, &setId, &flags, &sortOrder);

    EXPECT_TRUE(GrDeviceValidateMaterial(nullptr, material));
    std::vector<Record> asked = GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL);
    ASSERT_EQ(1u, asked.size());
    // The field is called materialId, but what it carries is the id of the material's shader.
    EXPECT_EQ(shaderId, asked[0].Payload<DdiCmdValidateMaterial>().materialId);
    GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    EXPECT_FALSE(GrDeviceValidateMaterial(m_device, material));

    // A material that cannot be used is refused without asking the driver.
    GetDriver().Clear();
    const uint8_t junk[16] = {'J', 'U', 'N', 'K'};
    // Data that can't be read still gives a handle, so the caller learns only from the validation
    // that the material is of no use.
    const HGrMaterial invalid = GrMaterialCreateFromData(sizeof(junk), junk, 0, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(GrDeviceValidateMaterial(m_device, invalid));
    EXPECT_TRUE(GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).empty());

    // Inside a sub-frame the driver is asked on a hand-over of its own: the
    // clear queued before it reaches the driver with the flush, as drawn.
    const uint32_t color = BLACK;
    GetDriver().Clear();
    // The refusal set earlier is still in the table, so it has to be overwritten before a good
    // answer can be expected.
    GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_OK;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &color);
    // Unlike GrDeviceValidate, this call is allowed while a sub-frame is open.
    EXPECT_TRUE(GrDeviceValidateMaterial(m_device, material));
    GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    EXPECT_FALSE(GrDeviceValidateMaterial(m_device, material));
    asked = GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL);
    ASSERT_EQ(2u, asked.size());
    EXPECT_NE(asked[0].handover, asked[1].handover);
    // Asking twice must not push out the drawing queued before it: the clear is still waiting here
    // and arrives only with the flush.
    EXPECT_TRUE(GetDriver().OfType(DDI_CMD_CLEAR).empty());
    EXPECT_TRUE(GrDeviceFlush(m_device));
    const std::vector<Record> clears = GetDriver().OfType(DDI_CMD_CLEAR);
    ASSERT_EQ(1u, clears.size());
    EXPECT_GT(clears[0].handover, asked[1].handover);
    EXPECT_DEATH(GrDeviceValidateMaterial(m_device, nullptr), "Assertion: ");
    HandleClose((HHandle)invalid);
    HandleClose((HHandle)material);
    HandleClose((HHandle)pending);
    // The budget switch is not part of the device and would stay on after it is closed, so it is
    // turned off here.
    GrTextureSetModifyBudget(false);
}

TEST_F(GrDeviceTest, DestroyingTheDeviceLetsItsCursorAndRenderTargetGo) {
    Settle();
    const HGrTexture cursor = CreateCursor();
    const HGrTexture target = GrTextureCreateRenderTarget({64, 64}, true);
    const uint32_t ids[2] = {TextureId(cursor), TextureId(target)};
    const int32_t hotSpot[2] = {1, 1};
    // The cursor is set before the render target because the target opens a sub-frame, and a
    // cursor set inside one would have to wait for it to close.
    GrDeviceSetCursor(m_device, cursor, hotSpot);
    GrDeviceSetRenderTarget(m_device, target, true);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    HandleClose((HHandle)cursor);
    HandleClose((HHandle)target);
    // Both handles of the test are closed, so the device is now the only holder of either texture.
    EXPECT_TRUE(DdiTextureIsValid(ids[0]));
    EXPECT_TRUE(DdiTextureIsValid(ids[1]));
    HandleClose((HHandle)m_device);
    // Keeps TearDown from closing the same handle a second time.
    m_device = nullptr;
    EXPECT_FALSE(DdiTextureIsValid(ids[0]));
    EXPECT_FALSE(DdiTextureIsValid(ids[1]));
}

} // namespace
