// The model viewer on a frame: a model file of the data archive shown in
// the controls' model view, drawn at every step of the frame system by the
// real driver on the headless binding and read back from the device.
//
// The view fills the screen, so that where it puts a model can be worked
// out here from its camera alone: a point straight ahead of the eye lands
// on the screen's centre and the rest follows from the vertical field of
// view (0.8 radians) over the screen's height.

#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeltimeint.h"
#include "engine/model/modelupdateint.h"
#include "engine/model/modelviewint.h"
#include "engine/model/modelviewer.h"

#include "engine/controls/ctlmodel.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"

#include "base/os/osinput.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testarchive.h"
#include "tests/support/testframe.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"
#include "tests/support/testworldview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;
constexpr uint32_t BACKGROUND = 0xFF102030u;
constexpr uint32_t PLACEHOLDER_WHITE = 0xFFFFFFFFu;
// Where the walking figure may reach, in model units: half its width as its
// body turns and its head nods, and its head's top as its legs bob.
constexpr float FIGURE_REACH = 12;
constexpr float FIGURE_TOP = 62;
constexpr int SHOWN_SECONDS = 60;
// tan(0.4): half the view's vertical field of view.
const float HALF_VIEW = std::tan(0.4f);

// A file id of the archive copy that holds no model: bytes the loader
// cannot read.
constexpr FileId BROKEN_FILE_ID = MODELGEN_DEMO_FIRST + 0xF0;

struct Pixel {
    int32_t x, y;
};

class ModelViewerTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        IModelSetRetainUnused(false);
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        // A copy of the data archive: the loader writes the expanded form of
        // a stored model beside it.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "viewer", FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(m_archive);
        frametest::CreateWorldView(BACKGROUND);
        frametest::ClientSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        FrameTest::TearDown();
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        FileCloseArchive(m_archive);
        HandleCloseSafe((HHandle)m_device);
    }

    // A viewer over the whole screen, its camera at eye looking along +y at
    // the height of the eye.
    FrameId CreateViewer(const float eye[3]) {
        const FrameId view = ModelViewerCreate(m_root, 0, FRAME_STYLE_FILL_PARENT);
        const float target[3] = {eye[0], 0, eye[2]};
        Ctl3dModelSetCameraPos(view, eye);
        Ctl3dModelSetTarget(view, target);
        const float light[3] = {-1, 1, -1};
        Ctl3dModelSetLight(view, light, 0xFFFFFF, 1.0f, 0x404040, 0.5f);
        m_eye[0] = eye[0];
        m_eye[1] = eye[1];
        m_eye[2] = eye[2];
        return view;
    }

    // A model shows once its textures are in, fading in from there: steps
    // until the update has drawn it whole. The textures load on the file
    // layer's side, and every step draws on the software renderer: on a
    // loaded machine of two cores that takes far longer than the usual wait.
    static void WaitShown(HModel model) {
        const CModel* const instance = IModelGet(model);
        ASSERT_TRUE(TestWaitUntil(
            [instance] {
                frametest::Step(16);
                return instance->AreMaterialsReady() &&
                       (instance->m_updateFlags & MODEL_STATE_TEXTURES_READY) &&
                       !(instance->m_updateFlags & MODEL_STATE_FADE_PENDING);
            },
            SHOWN_SECONDS));
        EXPECT_EQ(instance->m_fade, MODEL_ALPHA_OPAQUE);
    }

    // Two steps, as a screen shows after its first drawing, then the
    // frame the device shows.
    std::vector<uint32_t> Draw() {
        frametest::Step(16);
        frametest::Step(16);
        return TestGlDeviceCapture(m_device, WIDTH, HEIGHT).pixels;
    }

    // Where the camera puts a point of the model (world and model space
    // are one: the viewer's model stands on the origin).
    Pixel Project(float x, float y, float z) const {
        const float depth = y - m_eye[1];
        const float scale = (HEIGHT / 2.0f) / (depth * HALF_VIEW);
        return {(int32_t)std::lround(WIDTH / 2.0f + (x - m_eye[0]) * scale),
                (int32_t)std::lround(HEIGHT / 2.0f - (z - m_eye[2]) * scale)};
    }

    static uint32_t At(const std::vector<uint32_t>& frame, Pixel p) {
        EXPECT_TRUE(p.x >= 0 && p.x < (int32_t)WIDTH && p.y >= 0 && p.y < (int32_t)HEIGHT);
        return frame[(size_t)p.y * WIDTH + p.x] | 0xFF000000u;
    }

    HGrDevice m_device = nullptr;
    HArchive m_archive = nullptr;
    float m_eye[3] = {};
};

std::u16string DemoPath(const char name[]) {
    return ModelGenDemoFilePath(TestModelFind(name).fileId);
}

// A key as the keyboard gives it to the focused frame.
void PressKey(uint32_t code) {
    static uint32_t stop;
    const EventKeyData key = {code, 0, 0};
    IFrameInputHandler(EVENT_KEY_DOWN)({0, EVENT_KEY_DOWN, sizeof(key), &stop, nullptr}, &key);
    IFrameInputHandler(EVENT_KEY_UP)({0, EVENT_KEY_UP, sizeof(key), &stop, nullptr}, &key);
}

void PressSpace() {
    PressKey(OS_KEY_SPACE);
}

uint32_t PlayingId(HModel model) {
    const ModelSequence* sequence = IModelGet(model)->m_anim.primary.sequence;
    return sequence ? sequence->id : 0;
}

// The figure's legs (a box 12 wide, 8 deep and 24 high on the root bone,
// which no sequence of the figure moves) seen square from the front: the
// inside of their front face is the figure's, the ground beside them at
// their height is the background.
TEST_F(ModelViewerTest, TheFigureOfTheArchiveIsDrawnWhereTheCameraPutsIt) {
    const float eye[3] = {0, -150, 12};
    const FrameId view = CreateViewer(eye);
    CTestLogCapture log;
    Ctl3dModelSetModel(view, DemoPath("figure").c_str());
    const HModel model = ModelViewerGetModel(view);
    ASSERT_TRUE(model);
    EXPECT_EQ(ModelIsBuilt(model), 1) << log.Text();
    WaitShown(model);
    const std::vector<uint32_t> frame = Draw();

    const Pixel topLeft = Project(-6, -4, 24), bottomRight = Project(6, -4, 0);
    for (int32_t y = topLeft.y + 3; y <= bottomRight.y - 3; y += 6) {
        for (int32_t x = topLeft.x + 3; x <= bottomRight.x - 3; x += 6)
            ASSERT_NE(At(frame, {x, y}), BACKGROUND) << x << ", " << y;
    }
    // Beside the legs, outside the body's 16 and the legs' 12 of width.
    const Pixel left = Project(-11, -5, 12), right = Project(11, -5, 12);
    EXPECT_EQ(At(frame, left), BACKGROUND);
    EXPECT_EQ(At(frame, right), BACKGROUND);
    EXPECT_EQ(At(frame, {2, 2}), BACKGROUND);
}

// The legs' front face wears the figure's texture once across: a checker of
// two cells a side in blue (0x5070C0) and grey (0x9098A8), lit alike by the
// view's light. The middles of the four cells show the blue on one
// diagonal and the grey on the other, never the placeholder's white or one
// flat colour.
TEST_F(ModelViewerTest, TheFigureWearsItsTexture) {
    const float eye[3] = {0, -150, 12};
    const FrameId view = CreateViewer(eye);
    Ctl3dModelSetModel(view, DemoPath("figure").c_str());
    const HModel model = ModelViewerGetModel(view);
    ASSERT_TRUE(model);
    WaitShown(model);
    const std::vector<uint32_t> frame = Draw();

    // Blue over red of a pixel: about 2.4 on the blue cells, 1.2 on the grey.
    const auto blueness = [&frame, this](float x, float z) {
        const uint32_t argb = At(frame, Project(x, -4, z));
        EXPECT_NE(argb, PLACEHOLDER_WHITE);
        EXPECT_NE(argb, BACKGROUND);
        return float(argb & 0xFF) / float(std::max(1u, (argb >> 16) & 0xFF));
    };
    const float cells[2][2] = {{blueness(-3, 18), blueness(3, 18)}, {blueness(-3, 6), blueness(3, 6)}};
    const bool blueFirst = cells[0][0] > cells[0][1];
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t column = 0; column < 2; ++column) {
            const bool blue = ((row + column) % 2 == 0) == blueFirst;
            if (blue)
                EXPECT_GT(cells[row][column], 2.0f) << row << ", " << column;
            else
                EXPECT_LT(cells[row][column], 1.5f) << row << ", " << column;
        }
    }
}

// Bytes that are no model in the bloated stream of a file id of the
// archive: the loader logs the file and the viewer draws the white placeholder, a prism 72 wide
// hanging from the origin along the world's up (minus z).
TEST_F(ModelViewerTest, ABrokenFileDrawsThePlaceholderAndLogsIt) {
    uint32_t error = 0;
    const HFile file = FileOpenStream(nullptr, BROKEN_FILE_ID, MDL_STREAM_BLOATED, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file) << error;
    const std::string junk = "this is not a model file";
    FileWrite(file, junk.data(), (uint32_t)junk.size());
    FileClose(file);

    const float eye[3] = {0, -300, -36};
    const FrameId view = CreateViewer(eye);
    CTestLogCapture log;
    Ctl3dModelSetModel(view, ModelGenDemoFilePath(BROKEN_FILE_ID).c_str());
    const HModel model = ModelViewerGetModel(view);
    ASSERT_TRUE(model);
    EXPECT_EQ(ModelIsBuilt(model), 0);
    EXPECT_EQ(log.CountLines("Model: invalid model file '0x7800f0'"), 1u) << log.Text();
    const std::vector<uint32_t> frame = Draw();
    EXPECT_EQ(At(frame, Project(0, -36, -36)), PLACEHOLDER_WHITE);
    EXPECT_EQ(At(frame, Project(0, -36, -60)), PLACEHOLDER_WHITE);
    EXPECT_EQ(At(frame, Project(0, -36, 10)), BACKGROUND);
    EXPECT_EQ(At(frame, Project(60, -36, -36)), BACKGROUND);

    // Another file replaces the instance; no file, or a graphics model of
    // the caller's, lets it go.
    Ctl3dModelSetModel(view, DemoPath("box").c_str());
    EXPECT_EQ(ModelIsBuilt(ModelViewerGetModel(view)), 1);
    EXPECT_EQ(IModelLiveCount(), 1u);
    Ctl3dModelSetGrModel(view, nullptr);
    EXPECT_FALSE(ModelViewerGetModel(view));
    Ctl3dModelSetModel(view, DemoPath("box").c_str());
    Ctl3dModelSetModel(view, u"");
    EXPECT_FALSE(ModelViewerGetModel(view));
    EXPECT_EQ(IModelLiveCount(), 0u);
}

} // namespace

namespace {

// The figure's sequences are its idle and its walk, in order of id. It
// starts on the first, looping; Space crossfades to the next id and from
// the last back to the first; the model clock runs with the frame steps.
TEST_F(ModelViewerTest, TheFirstSequenceLoopsAndSpacePlaysTheNext) {
    const float eye[3] = {0, -150, 12};
    const FrameId view = CreateViewer(eye);
    Ctl3dModelSetModel(view, DemoPath("figure").c_str());
    const HModel model = ModelViewerGetModel(view);
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    ASSERT_EQ(ids.Count(), 2u);
    ASSERT_LT(ids[0], ids[1]);
    const CModel* instance = IModelGet(model);
    EXPECT_EQ(PlayingId(model), ids[0]);
    EXPECT_EQ(instance->m_anim.primary.flags & MODEL_PLAY_ONCE, 0u);

    // Each frame update advances the clock and the model's sequence.
    const int64_t before = IModelTimeNow();
    const int32_t start = instance->m_anim.primary.time;
    frametest::Step(16);
    frametest::Step(16);
    EXPECT_GT(IModelTimeNow(), before);
    EXPECT_NE(instance->m_anim.primary.time, start);
    // The viewer's camera was the top view for its own update alone.
    EXPECT_EQ(IModelViewCount(), 1u);

    FrameSetFocus(view);
    PressSpace();
    EXPECT_EQ(PlayingId(model), ids[1]);
    ASSERT_TRUE(instance->m_anim.secondary.sequence);
    EXPECT_EQ(instance->m_anim.secondary.sequence->id, ids[0]);
    EXPECT_NE(instance->m_anim.total, 0);
    PressSpace();
    EXPECT_EQ(PlayingId(model), ids[0]);

    // A screen's own choice plays as it asks.
    Ctl3dModelPlayAnimation(view, ids[1], MODEL_PLAY_ONCE);
    EXPECT_EQ(PlayingId(model), ids[1]);
    EXPECT_NE(instance->m_anim.primary.flags & MODEL_PLAY_ONCE, 0u);

    // The placeholder has no sequence: Space changes nothing.
    Ctl3dModelSetModel(view, u"no such model");
    PressSpace();
    EXPECT_EQ(PlayingId(ModelViewerGetModel(view)), 0u);
}

} // namespace

namespace {

// Walking, the figure is posed anew at every frame: two frames a quarter of
// a second apart differ where the figure stands and nowhere else, its legs
// stay where the camera puts them, and the first frame is the walk's
// picture (a loose match: only the figure's pose may move it).
TEST_F(ModelViewerTest, TheWalkingFigureIsPosedAtEveryFrame) {
    const float eye[3] = {0, -150, 28};
    const FrameId view = CreateViewer(eye);
    Ctl3dModelSetModel(view, DemoPath("figure").c_str());
    // Shown whole before the walk starts: the frames compared are the
    // pose's alone, and the first at the same time of the walk at every run.
    WaitShown(ModelViewerGetModel(view));
    TArray<uint32_t> ids;
    ModelGetSequenceIds(ModelViewerGetModel(view), &ids);
    ASSERT_EQ(ids.Count(), 2u);
    Ctl3dModelPlayAnimation(view, ids[1], MODEL_PLAY_NO_BLEND);
    const std::vector<uint32_t> first = Draw();
    EXPECT_NE(At(first, Project(0, -4, 12)), BACKGROUND);
    frametest::Step(250);
    const std::vector<uint32_t> later = Draw();

    // Where the figure may reach as it sways and nods: 16 wide at most,
    // turned by at most 0.15 about its feet, up to its head's top.
    const Pixel topLeft = Project(-FIGURE_REACH, -8, FIGURE_TOP), bottomRight = Project(FIGURE_REACH, -8, -2);
    size_t inside = 0;
    size_t outside = 0;
    for (int32_t y = 0; y < (int32_t)HEIGHT; ++y) {
        for (int32_t x = 0; x < (int32_t)WIDTH; ++x) {
            const size_t n = (size_t)y * WIDTH + x;
            if ((first[n] & 0xFFFFFF) == (later[n] & 0xFFFFFF))
                continue;
            const bool there = x >= topLeft.x && x <= bottomRight.x && y >= topLeft.y && y <= bottomRight.y;
            ++(there ? inside : outside);
        }
    }
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(outside, 0u);

    // The figure's box, halved by averaging, against its reference.
    TestGoldenImage picture;
    picture.width = (uint32_t)(bottomRight.x - topLeft.x + 1) / 2;
    picture.height = (uint32_t)(bottomRight.y - topLeft.y + 1) / 2;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            uint32_t sum[3] = {};
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t argb = At(
                    first, {topLeft.x + (int32_t)(2 * x + (k & 1)), topLeft.y + (int32_t)(2 * y + (k >> 1))});
                for (uint32_t c = 0; c < 3; ++c)
                    sum[c] += argb >> (8 * c) & 0xFF;
            }
            picture.pixels.push_back(0xFF000000u | (sum[2] / 4) << 16 | (sum[1] / 4) << 8 | sum[0] / 4);
        }
    }
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "viewer_figure_walk", picture, {30, 96}));
}

} // namespace

namespace {

// O steps through the overlay kinds and round to none. The seventh is the
// skeleton's second extent, which the figure leaves at its default: a
// cylinder 36 wide hanging from the origin to z = -72, drawn see-through
// grey below the figure's feet.
TEST_F(ModelViewerTest, KeyOCyclesTheOverlayKinds) {
    const float eye[3] = {0, -250, -20};
    const FrameId view = CreateViewer(eye);
    Ctl3dModelSetModel(view, DemoPath("figure").c_str());
    const HModel model = ModelViewerGetModel(view);
    ASSERT_TRUE(model);
    const Pixel extent = Project(0, -36, -40);
    EXPECT_EQ(At(Draw(), extent), BACKGROUND);

    FrameSetFocus(view);
    constexpr uint32_t KEY_O = OS_KEY_A + ('O' - 'A');
    for (uint32_t kind = 1; kind <= 7; ++kind) {
        PressKey(KEY_O);
        EXPECT_EQ(IModelGet(model)->m_effectModelIndex, kind);
    }
    ASSERT_TRUE(IModelGet(model)->m_grEffectModel);
    const uint32_t shown = At(Draw(), extent);
    EXPECT_NE(shown, BACKGROUND);
    // Half the grey over the background.
    EXPECT_NEAR((shown >> 16) & 0xFF, (0x80 + 0x10) / 2, 8);

    for (uint32_t kind = 8; kind <= 11; ++kind)
        PressKey(KEY_O);
    EXPECT_EQ(IModelGet(model)->m_effectModelIndex, 0u);
    EXPECT_FALSE(IModelGet(model)->m_grEffectModel);
    EXPECT_EQ(At(Draw(), extent), BACKGROUND);
}

} // namespace
