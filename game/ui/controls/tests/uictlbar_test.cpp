// The game's bars: the arithmetic of fills, fades, flashes, arrows and the
// spring against references worked out here, and the bars themselves over
// the engine bar: margins, measures, what each part draws, and that no
// value a server may send moves anything outside a bar.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlbar.h"
#include "game/ui/controls/uictlbarint.h"

#include "game/const/constcolor.h"

#include "engine/controls/ctlprogress.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

using namespace uictltest;

namespace {

// ---------------------------------------------------------------------------
// Arithmetic.

TEST(UiCtlBarMath, SmoothStepFallsFromOneToZero) {
    struct Case {
        float t;
        float d;
        float expected;
    };
    const Case cases[] = {
        {0, 1, 1}, {0.5f, 1, 0.5f}, {1, 1, 0}, {0.2f, 0.4f, 0.5f},
        {3, 0, 1}, {3, -1, 1},      {2, 1, 0}, {-1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(IUiCtlSmoothStep(c.t, c.d), c.expected) << c.t << " of " << c.d;
}

TEST(UiCtlBarMath, AFlashBlendsFromTheOldColourToTheNew) {
    // S(0.25, 0.5) = 0.5: each channel half way, floored.
    struct Case {
        float t;
        uint32_t expected;
    };
    const Case cases[] = {{0, 0xFFFFFFFFu}, {0.25f, 0xFF7F7F7Fu}, {0.5f, 0xFF000000u}, {0.7f, 0xFF000000u}};
    for (const Case& c : cases)
        EXPECT_EQ(IUiCtlFlashBlend(0xFF000000u, 0xFFFFFFFFu, c.t), c.expected) << c.t;
    EXPECT_EQ(IUiCtlFlashBlend(0x80FF0000u, 0x0000FF00u, 0.25f), 0x407F7F00u);
}

TEST(UiCtlBarMath, TheFractionIsHeldWithinTheBar) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        float maximum;
        float expected;
    };
    const Case cases[] = {{5, 10, 0.5f}, {3, 0, 0},    {12, 10, 1}, {-4, 10, 0},   {nan, 10, 0},
                          {5, nan, 0},   {inf, 10, 1}, {5, inf, 0}, {-inf, 10, 0}, {5, -10, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IUiCtlBarFraction(c.value, c.maximum), c.expected) << c.value << " / " << c.maximum;
}

// Action sources: 256 texels, cap 180..186; stat sources: 16 texels, cap
// 5..4 (the cap runs backwards). Bars from 0 to 100, u over 0..1.
const IUiCtlFillArt ACTION_ART = {0, 0, 1, 1, 256, 180, 186};
const IUiCtlFillArt STAT_ART = {0, 0, 1, 1, 16, 5, 4};

struct StripCase {
    const char* name;
    const IUiCtlFillArt* art;
    float fraction;
    std::vector<float> x;
    std::vector<float> u;
};

void ExpectStrip(const StripCase& c, const IUiCtlFillStrip& strip) {
    ASSERT_EQ(strip.columns, c.x.size()) << c.name;
    for (uint32_t i = 0; i < strip.columns; ++i) {
        EXPECT_FLOAT_EQ(strip.x[i], c.x[i]) << c.name << " column " << i;
        EXPECT_FLOAT_EQ(strip.u[i], c.u[i]) << c.name << " column " << i;
    }
}

TEST(UiCtlBarMath, TheFillStripLaysTheCapAtTheFillsEnd) {
    const StripCase cases[] = {
        // p = 0: the strip from -180 to 76, clipped; the last column repeats.
        {"action empty", &ACTION_ART, 0, {0, 76, 100}, {180.0f / 256, 1, 1}},
        // p = round(0.5 x 94) = 47: the strip from -133 to 123.
        {"action half", &ACTION_ART, 0.5f, {0, 100}, {133.0f / 256, 233.0f / 256}},
        // p = 94: from -86 to 170.
        {"action full", &ACTION_ART, 1, {0, 100}, {86.0f / 256, 186.0f / 256}},
        // A maximum of 0 reads as empty.
        {"action 3 of 0", &ACTION_ART, IUiCtlBarFraction(3, 0), {0, 76, 100}, {180.0f / 256, 1, 1}},
        // p = 0, lo = -1: from -6 to 12.
        {"stat empty", &STAT_ART, 0, {0, 12, 100}, {6.0f / 16, 1, 1}},
        // p = round(50.5) = 51, lo = 50: from 45 to 63, both sides repeated.
        {"stat half", &STAT_ART, 0.5f, {0, 45, 63, 100}, {0, 0, 1, 1}},
        // p = 101, lo = 100: from 95, cut at the bar's end.
        {"stat full", &STAT_ART, 1, {0, 95, 100}, {0, 0, 5.0f / 16}},
    };
    for (const StripCase& c : cases) {
        IUiCtlFillStrip strip;
        IUiCtlFillStripCompute(*c.art, c.fraction, 0, 100, &strip);
        ExpectStrip(c, strip);
    }
}

// An overlay's strip is the same strip cut where the art's fill ends: after
// the cap of the action art, at texel 5 of the stat art, whose cap runs
// backwards; nothing when nothing is filled.
TEST(UiCtlBarMath, AnOverlayStripEndsWhereItsArtsFillEnds) {
    const StripCase cases[] = {
        // p = 0: texel 186 at 6.
        {"action empty", &ACTION_ART, 0, {0, 6}, {180.0f / 256, 186.0f / 256}},
        // p = 47: texel 186 at 53, inside the strip's one quad.
        {"action half", &ACTION_ART, 0.5f, {0, 53}, {133.0f / 256, 186.0f / 256}},
        {"action full", &ACTION_ART, 1, {0, 100}, {86.0f / 256, 186.0f / 256}},
        // lo = -1: texel 5 left of the bar.
        {"stat empty", &STAT_ART, 0, {}, {}},
        {"stat 3 of 0", &STAT_ART, IUiCtlBarFraction(3, 0), {}, {}},
        // lo = 50: the repeated first column, then the strip from 45 cut at
        // 50, 5 of its 18 units, where its 16 texels run over 18.
        {"stat half", &STAT_ART, 0.5f, {0, 45, 50}, {0, 0, 5.0f / 18}},
        // The bar's end cuts first.
        {"stat full", &STAT_ART, 1, {0, 95, 100}, {0, 0, 5.0f / 16}},
        // p = round(25.25) = 25, lo = 24: the strip from 19.
        {"stat quarter", &STAT_ART, 0.25f, {0, 19, 24}, {0, 0, 5.0f / 18}},
    };
    for (const StripCase& c : cases) {
        IUiCtlFillStrip strip;
        IUiCtlFillStripComputeFilled(*c.art, c.fraction, 0, 100, &strip);
        ExpectStrip(c, strip);
    }
}

TEST(UiCtlBarMath, NoFractionOrWidthPutsAColumnOutsideTheBar) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float fractions[] = {0, 0.3f, 1, -5, 7, nan, std::numeric_limits<float>::infinity()};
    const float widths[] = {100, 6, 3, 1, 0.5f};
    for (const IUiCtlFillArt* art : {&ACTION_ART, &STAT_ART}) {
        for (const float width : widths) {
            for (const float f : fractions) {
                IUiCtlFillStrip strip;
                IUiCtlFillStripCompute(*art, f, 10, 10 + width, &strip);
                ASSERT_GE(strip.columns, 2u);
                EXPECT_EQ(strip.x[0], 10) << width << " " << f;
                EXPECT_EQ(strip.x[strip.columns - 1], 10 + width) << width << " " << f;
                // The overlay's strip is a part of the whole one.
                IUiCtlFillStrip filled;
                IUiCtlFillStripComputeFilled(*art, f, 10, 10 + width, &filled);
                ASSERT_LE(filled.columns, strip.columns);
                ASSERT_NE(filled.columns, 1u);
                for (uint32_t i = 0; i < filled.columns; ++i) {
                    EXPECT_GE(filled.x[i], 10);
                    EXPECT_LE(filled.x[i], strip.x[strip.columns - 1]);
                    EXPECT_GE(filled.u[i], 0);
                    EXPECT_LE(filled.u[i], 1);
                    if (i) {
                        EXPECT_GE(filled.x[i], filled.x[i - 1]);
                    }
                }
                for (uint32_t i = 0; i < strip.columns; ++i) {
                    EXPECT_GE(strip.x[i], 10);
                    EXPECT_LE(strip.x[i], 10 + width);
                    EXPECT_GE(strip.u[i], 0);
                    EXPECT_LE(strip.u[i], 1);
                    if (i) {
                        EXPECT_GE(strip.x[i], strip.x[i - 1]);
                    }
                }
            }
        }
    }
    IUiCtlFillStrip strip;
    IUiCtlFillStripCompute(ACTION_ART, 0.5f, 10, 10, &strip);
    EXPECT_EQ(strip.columns, 0u);
}

TEST(UiCtlBarMath, RateArrowsSitBesideTheMiddleAndStopAtTheEdge) {
    // Arrows 16 high are 10 wide; with no text they start 15 from the middle.
    const FrameRect bar = {0, 0, 100, 16};
    struct Case {
        int32_t arrows;
        float textWidth;
        uint32_t count;
        uint32_t image;
        float x;
        float step;
    };
    const Case cases[] = {
        {3, 0, 3, 1, 60, 10},        // min (100 - 40, 50 + 15)
        {1, 0, 1, 1, 65, 10},        // beside the middle
        {1, 20, 1, 1, 70, 10},       // beside a text 20 wide
        {-2, 0, 2, 0, 25, -10},      // ends at max (0 + 30, 50 - 15) = 35
        {50, 0, 10, 1, 0, 10},       // as many as fit, from the left edge
        {-50, 0, 10, 0, 90, -10},    // as many as fit, from the right edge
        {INT_MAX, 0, 10, 1, 0, 10},  // no overflow
        {INT_MIN, 0, 10, 0, 90, -10} // no overflow
    };
    for (const Case& c : cases) {
        const IUiCtlArrowRow row = IUiCtlRateArrowsPlace(c.arrows, 16, c.textWidth, bar);
        EXPECT_EQ(row.count, c.count) << c.arrows;
        EXPECT_EQ(row.image, c.image) << c.arrows;
        EXPECT_FLOAT_EQ(row.x, c.x) << c.arrows;
        EXPECT_FLOAT_EQ(row.step, c.step) << c.arrows;
        EXPECT_FLOAT_EQ(row.width, 10);
        const float first = row.x;
        const float last = row.x + row.step * (float)(row.count - 1);
        EXPECT_GE(std::min(first, last), bar.x0) << c.arrows;
        EXPECT_LE(std::max(first, last) + row.width, bar.x1) << c.arrows;
    }
    // A font taller than the bar gives arrows as tall as the bar.
    const IUiCtlArrowRow tall = IUiCtlRateArrowsPlace(1, 64, 0, bar);
    EXPECT_FLOAT_EQ(tall.height, 16);
    EXPECT_FLOAT_EQ(tall.y, 0);
    // A bar too short for one arrow shows none.
    EXPECT_EQ(IUiCtlRateArrowsPlace(4, 16, 0, {0, 0, 9, 16}).count, 0u);
}

TEST(UiCtlBarMath, TheFlashSpringFollowsTheCriticallyDampedClosedForm) {
    // From 1 at rest toward 0 with w = 2 / 0.5: x(t) = (1 + w t) e^(-w t).
    const float w = 4;
    for (const float seconds : {0.1f, 0.5f}) {
        IUiCtlSpring spring = {1, 0, 0};
        const int steps = (int)std::lround(seconds * 60);
        for (int i = 0; i < steps; ++i)
            IUiCtlSpringStep(&spring, 0.5f, 1.0f / 60);
        const float expected = (1 + w * seconds) * std::exp(-w * seconds);
        EXPECT_NEAR(spring.value, expected, 0.002f) << seconds;
        EXPECT_LE(spring.velocity, 0);
    }
    // One step of 0.1 s by hand: x = 0.4, e = 1 / 1.490667.
    IUiCtlSpring spring = {1, 0, 0};
    IUiCtlSpringStep(&spring, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(spring.value, 1.4f / (1 + 0.4f + 0.08f + 0.064f / 6));
}

TEST(UiCtlBarMathDeathTest, RateArrowsNeedACountAndAHeight) {
    EXPECT_DEATH(IUiCtlRateArrowsPlace(0, 16, 0, {0, 0, 100, 16}), "0 != arrows");
    EXPECT_DEATH(IUiCtlRateArrowsPlace(1, 0, 0, {0, 0, 100, 16}), "arrowHeight > 0.0f");
    EXPECT_DEATH(IUiCtlRateArrowsPlace(1, 16, -1, {0, 0, 100, 16}), "textWidth >= 0.0f");
    EXPECT_DEATH(IUiCtlRateArrowsPlace(1, 16, 0, {0, 0, -1, 16}), "MathRectIsValid\\(boundingRect\\)");
}

// ---------------------------------------------------------------------------
// The bars.

class UiCtlBarTest : public UiCtlSkinTest {
protected:
    FrameId Bar(FrameProc proc, FrameRect rect, uint32_t maximum, uint32_t value, uint32_t styles = 0) {
        const FrameId id = Make(proc, styles, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0},
                                m_nextCode++, maximum);
        CtlProgressSetValue(id, value);
        return id;
    }
    static IUiCtlBarInspect Inspect(FrameId id) {
        IUiCtlBarInspect inspect = {};
        EXPECT_EQ(FrameSendMessage(id, IUI_CTL_BAR_MSG_INSPECT, nullptr, &inspect), 1);
        return inspect;
    }
    static FrameSize Measured(FrameId id, FrameSize offered) {
        FrameSize size = {-1, -1};
        FrameMeasure(&size, id, offered);
        return size;
    }
    void Steps(int count) {
        for (int i = 0; i < count; ++i)
            frametest::Step(16);
    }
    uint32_t m_nextCode = 1;
};

TEST_F(UiCtlBarTest, MarginsAndMeasureByKind) {
    const FrameId action = Bar(UiCtlProgressActionProc, {10, 10, 210, 30}, 10, 5);
    const FrameId fill = Bar(UiCtlProgressFillProc, {10, 40, 210, 60}, 10, 5);
    const FrameId model = Bar(UiCtlProgressModelProc, {10, 70, 210, 90}, 10, 5);
    const FrameId stat = Bar(UiCtlProgressStatProc, {10, 100, 210, 120}, 10, 5);
    const FrameId wide =
        Bar(UiCtlProgressStatProc, {10, 130, 210, 150}, 10, 5, UI_CTL_BAR_STAT_STYLE_WIDE_BORDER);
    EXPECT_EQ(MarginsOf(action), (FrameMargins{4, 2, 4, 2}));
    EXPECT_EQ(MarginsOf(fill), (FrameMargins{2, 2, 2, 2}));
    EXPECT_EQ(MarginsOf(model), (FrameMargins{0, 0, 0, 0}));
    EXPECT_EQ(MarginsOf(stat), (FrameMargins{2, 2, 2, 2}));
    EXPECT_NE(MarginsOf(wide), (FrameMargins{2, 2, 2, 2}));
    const float line = FrameGetFontHeight(action);
    for (const FrameId id : {action, fill, stat}) {
        // The measure answers the client; the margins come around it.
        const FrameMargins m = MarginsOf(id);
        const FrameSize size = Measured(id, {150, 300});
        EXPECT_EQ(size.width, 150);
        EXPECT_EQ(size.height, line + 2 + m.bottom + m.top);
    }
    EXPECT_EQ(Measured(model, {150, 300}).height, 3 * FrameGetPixelSize());
}

TEST_F(UiCtlBarTest, TheLabelShowsOnlyOnAWideEnoughHorizontalBar) {
    const char16_t* label = Coded(u"5 / 10");
    const FrameId flat = Bar(UiCtlProgressActionProc, {10, 10, 210, 30}, 10, 5);
    const FrameId turned = Bar(UiCtlProgressActionProc, {230, 10, 250, 210}, 10, 5);
    const FrameId thin = Bar(UiCtlProgressActionProc, {10, 40, 210, 44}, 10, 5);
    const FrameId stat = Bar(UiCtlProgressStatProc, {270, 10, 290, 210}, 10, 5);
    const FrameId statAlways =
        Bar(UiCtlProgressStatProc, {300, 10, 320, 210}, 10, 5, UI_CTL_BAR_STAT_STYLE_TEXT_ALWAYS);
    for (const FrameId id : {flat, turned, thin, stat, statAlways})
        CtlProgressSetText(id, label);
    Steps(3);
    EXPECT_GT(Inspect(flat).layerModels[6], 0u);
    EXPECT_EQ(Inspect(turned).layerModels[6], 0u);
    EXPECT_EQ(Inspect(thin).layerModels[6], 0u);
    EXPECT_EQ(Inspect(stat).layerModels[8], 0u);
    EXPECT_GT(Inspect(statAlways).layerModels[8], 0u);
}

TEST_F(UiCtlBarTest, AStatBarTakesItsSourceAtOnceFromNoneAndCrossFadesBetweenSources) {
    const FrameId stat = Bar(UiCtlProgressStatProc, {10, 10, 210, 30}, 100, 40);
    Steps(2);
    EXPECT_EQ(Inspect(stat).source, 18u);
    // From none: the new source at once, no overlay.
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(1), nullptr);
    Steps(2);
    IUiCtlBarInspect now = Inspect(stat);
    EXPECT_EQ(now.source, 1u);
    EXPECT_EQ(now.fadeTime, 0);
    EXPECT_EQ(now.layerModels[5], 0u);
    // Between sources: the previous one over it while the fade runs.
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(7), nullptr);
    now = Inspect(stat);
    EXPECT_EQ(now.source, 8u);
    EXPECT_FLOAT_EQ(now.fadeTime, 0.2f);
    Steps(2);
    EXPECT_EQ(Inspect(stat).layerModels[5], 1u);
    Steps(20);
    now = Inspect(stat);
    EXPECT_EQ(now.fadeTime, 0);
    EXPECT_EQ(now.layerModels[5], 0u);
    // The team skin takes the team's source; another colour with another
    // skin has none.
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_COLOR, FrameMsgValue(3), nullptr);
    EXPECT_EQ(Inspect(stat).source, 18u);
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(UI_CTL_BAR_STAT_SKIN_TEAM), nullptr);
    EXPECT_EQ(Inspect(stat).source, 13u);
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_COLOR, FrameMsgValue(0), nullptr);
    EXPECT_EQ(Inspect(stat).source, 10u);
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_COLOR, FrameMsgValue(COLOR_IDS), nullptr);
    EXPECT_EQ(Inspect(stat).source, 5u);
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(UI_CTL_PROGRESS_STAT_SKINS), nullptr);
    EXPECT_EQ(Inspect(stat).source, 18u);
}

TEST_F(UiCtlBarTest, TheActionSkinCrossFadesAndAPulseRisesAndFalls) {
    const FrameId bar = Bar(UiCtlProgressActionProc, {10, 10, 210, 30}, 10, 5);
    FrameSendMessage(bar, UI_CTL_BAR_ACTION_MSG_SET_SKIN, FrameMsgValue(0), nullptr);
    Steps(2);
    EXPECT_EQ(Inspect(bar).fadeTime, 0); // from none: at once
    FrameSendMessage(bar, UI_CTL_BAR_ACTION_MSG_SET_SKIN, FrameMsgValue(2), nullptr);
    EXPECT_FLOAT_EQ(Inspect(bar).fadeTime, 0.3f);
    Steps(2);
    EXPECT_EQ(Inspect(bar).layerModels[5], 1u);
    Steps(30);
    EXPECT_EQ(Inspect(bar).fadeTime, 0);
    EXPECT_EQ(Inspect(bar).layerModels[5], 0u);
    FrameSendMessage(bar, UI_CTL_BAR_ACTION_MSG_PULSE, nullptr, nullptr);
    Steps(2);
    EXPECT_EQ(Inspect(bar).layerModels[9], 1u);
    Steps(100);
    EXPECT_EQ(Inspect(bar).layerModels[9], 0u);
}

TEST_F(UiCtlBarTest, RateArrowsFollowTheirCount) {
    const FrameId fill = Bar(UiCtlProgressFillProc, {10, 10, 210, 30}, 10, 5);
    const FrameId stat = Bar(UiCtlProgressStatProc, {10, 40, 210, 60}, 10, 5);
    Steps(2);
    EXPECT_EQ(Inspect(fill).layerModels[6], 0u);
    FrameSendMessage(fill, UI_CTL_BAR_FILL_MSG_SET_ARROWS, FrameMsgValue((uint32_t)-2), nullptr);
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_ARROWS, FrameMsgValue(3), nullptr);
    Steps(2);
    EXPECT_EQ(Inspect(fill).layerModels[6], 2u);
    EXPECT_EQ(Inspect(stat).layerModels[8], 3u);
    FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_ARROWS, FrameMsgValue(0), nullptr);
    Steps(2);
    EXPECT_EQ(Inspect(stat).layerModels[8], 0u);
}

// Hostile values change what a bar shows, never where it draws: the screen
// outside each bar's border stays the background.
TEST_F(UiCtlBarTest, NoValueDrawsOutsideABar) {
    PixelScreen();
    const FrameRect rects[] = {
        {20, 20, 220, 40}, {20, 60, 220, 80}, {20, 100, 220, 120}, {20, 140, 220, 160}, {260, 20, 280, 160}};
    const FrameProc procs[] = {UiCtlProgressActionProc, UiCtlProgressFillProc, UiCtlProgressModelProc,
                               UiCtlProgressStatProc, UiCtlProgressStatProc};
    std::vector<FrameId> bars;
    for (uint32_t i = 0; i < 5; ++i)
        bars.push_back(Bar(procs[i], rects[i], 0, 0xFFFFFFFFu));
    FrameSendMessage(bars[0], UI_CTL_BAR_ACTION_MSG_SET_SKIN, FrameMsgValue(3), nullptr);
    FrameSendMessage(bars[1], UI_CTL_BAR_FILL_MSG_SET_ARROWS, FrameMsgValue((uint32_t)INT_MIN), nullptr);
    for (const FrameId stat : {bars[3], bars[4]}) {
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(2), nullptr);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_ARROWS, FrameMsgValue((uint32_t)INT_MAX), nullptr);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SECOND_VALUE, FrameMsgValue((uint32_t)-7), nullptr);
    }
    const auto outsideIsBackground = [&](const char* when) {
        const TestGoldenImage shot = Capture(320, 200);
        const uint32_t background = shot.pixels[0] & 0xFFFFFFu;
        uint32_t stray = 0;
        for (uint32_t y = 0; y < shot.height; ++y) {
            for (uint32_t x = 0; x < shot.width; ++x) {
                const float fx = (float)x + 0.5f;
                const float fy = (float)(shot.height - 1 - y) + 0.5f;
                bool inside = false;
                for (const FrameRect& r : rects) {
                    // The borders grow by at most 7 along and 3 across.
                    inside |= fx >= r.x0 - 8 && fx <= r.x1 + 8 && fy >= r.y0 - 8 && fy <= r.y1 + 8;
                }
                if (!inside && (shot.pixels[(size_t)y * shot.width + x] & 0xFFFFFFu) != background)
                    ++stray;
            }
        }
        EXPECT_EQ(stray, 0u) << when;
    };
    outsideIsBackground("a maximum of 0");
    for (const FrameId id : bars) {
        CtlProgressSetMax(id, 0xFFFFFFFFu);
        CtlProgressSetValue(id, 0xFFFFFFFFu);
        CtlProgressSetRate(id, std::numeric_limits<float>::max());
    }
    FrameSendMessage(bars[3], UI_CTL_BAR_STAT_MSG_SET_SECOND_VALUE, FrameMsgValue(INT_MAX), nullptr);
    outsideIsBackground("the largest values");
    for (const FrameId id : bars) {
        CtlProgressSetRate(id, 0);
        CtlProgressSetMax(id, 1);
        CtlProgressSetValue(id, 1);
    }
    outsideIsBackground("full");
}

TEST_F(UiCtlBarTest, BarsOfEveryKind) {
    PixelScreen();
    const char16_t* label = Coded(u"Health");
    const uint32_t values[3] = {0, 50, 100};
    for (uint32_t i = 0; i < 3; ++i) {
        const float y = 20 + 40 * (float)i;
        const FrameId action = Bar(UiCtlProgressActionProc, {20, y, 170, y + 18}, 100, values[i]);
        FrameSendMessage(action, UI_CTL_BAR_ACTION_MSG_SET_SKIN, FrameMsgValue(i), nullptr);
        CtlProgressSetText(action, label);
        const FrameId fill = Bar(UiCtlProgressFillProc, {190, y, 340, y + 18}, 100, values[i]);
        FrameSendMessage(fill, UI_CTL_BAR_FILL_MSG_SET_ARROWS, FrameMsgValue(i == 1 ? 2 : (uint32_t)-1),
                         nullptr);
        const FrameId model = Bar(UiCtlProgressModelProc, {360, y + 6, 460, y + 12}, 100, values[i]);
        const uint32_t red = 0xFFC03030u;
        FrameSendMessage(model, UI_CTL_BAR_MODEL_MSG_SET_COLOR, &red, nullptr);
        const FrameId stat = Bar(UiCtlProgressStatProc, {480, y, 630, y + 18}, 100, values[i]);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN,
                         FrameMsgValue(i == 2 ? UI_CTL_BAR_STAT_SKIN_TEAM : i), nullptr);
        // The blue team: its adjustment turns the red team source to blue.
        if (i == 2)
            FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_COLOR, FrameMsgValue(1), nullptr);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_ARROWS, FrameMsgValue(i + 1), nullptr);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_MARKER, FrameMsgValue(i != 0), nullptr);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_MARKER_2, FrameMsgValue(i != 1), nullptr);
        // Half full with a second value of a quarter: its grey, then the fill.
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SECOND_VALUE, FrameMsgValue(i == 1 ? 25 : 0xFFFFFFFFu),
                         nullptr);
        CtlProgressSetText(stat, label);
        // Turned bars: the fill rises.
        const float x = 660 + 30 * (float)i;
        const FrameId turnedAction = Bar(UiCtlProgressActionProc, {x, 20, x + 16, 120}, 100, values[i]);
        FrameSendMessage(turnedAction, UI_CTL_BAR_ACTION_MSG_SET_SKIN, FrameMsgValue(1), nullptr);
        const FrameId turned = Bar(UiCtlProgressStatProc, {x + 100, 20, x + 116, 120}, 100, values[i]);
        FrameSendMessage(turned, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(3), nullptr);
    }
    Steps(40);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "bars", Capture(860, 140), {40, 8}));
}

// The hue of an RGB colour in degrees, and how far it is from grey (0..1).
struct Hue {
    float degrees;
    float saturation;
};

Hue HueOf(uint32_t rgb) {
    const float r = (float)((rgb >> 16) & 0xFF) / 255;
    const float g = (float)((rgb >> 8) & 0xFF) / 255;
    const float b = (float)(rgb & 0xFF) / 255;
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    const float chroma = high - low;
    if (!(chroma > 0))
        return {0, 0};
    float h = 0;
    if (high == r)
        h = std::fmod((g - b) / chroma + 6, 6.0f);
    else if (high == g)
        h = (b - r) / chroma + 2;
    else
        h = (r - g) / chroma + 4;
    return {60 * h, chroma / high};
}

float HueDistance(float a, float b) {
    const float d = std::fabs(a - b);
    return std::min(d, 360 - d);
}

// A full stat bar of the team skin shows its team's colour: its fill has the
// hue of the team's own colour, and the grey team (and 0, which stands for
// it) stays grey. The border's faint face over the fill pales every colour
// a little.
TEST_F(UiCtlBarTest, TheTeamSkinTakesTheTeamsColour) {
    PixelScreen();
    for (uint32_t colorId = 0; colorId < COLOR_IDS; ++colorId) {
        const float y = 20 + 30 * (float)colorId;
        const FrameId stat = Bar(UiCtlProgressStatProc, {20, y, 120, y + 18}, 100, 100);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(UI_CTL_BAR_STAT_SKIN_TEAM),
                         nullptr);
        FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_COLOR, FrameMsgValue(colorId), nullptr);
    }
    Steps(3);
    const TestGoldenImage shot = Capture(140, 260);
    for (uint32_t colorId = 0; colorId < COLOR_IDS; ++colorId) {
        const uint32_t y = 20 + 30 * colorId + 9;
        const uint32_t pixel = shot.pixels[(size_t)(shot.height - 1 - y) * shot.width + 70];
        uint32_t team = 0;
        ConstColorGetTeamColor(&team, colorId ? colorId : 7);
        const Hue expected = HueOf(team);
        const Hue shown = HueOf(pixel);
        if (expected.saturation == 0) {
            EXPECT_LT(shown.saturation, 0.1f) << colorId << " shows " << std::hex << pixel;
            continue;
        }
        EXPECT_GT(shown.saturation, 0.25f) << colorId << " shows " << std::hex << pixel;
        EXPECT_LT(HueDistance(shown.degrees, expected.degrees), 40)
            << colorId << " shows " << std::hex << pixel;
    }
}

uint32_t PixelAt(const TestGoldenImage& shot, float x, float y) {
    return shot.pixels[(size_t)(shot.height - 1 - (uint32_t)y) * shot.width + (uint32_t)x];
}

// A second value lays its own art over the bar's fill only as far as it
// reaches: there it shows its grey art (under the border's faint face),
// and beyond it the bar shows what the same bar without a second value
// shows, its fill and then its empty part. Lying and standing bars alike.
TEST_F(UiCtlBarTest, ASecondValueCoversTheFillOnlyAsFarAsItReaches) {
    PixelScreen();
    struct Case {
        const char* name;
        FrameRect with;    // the bar with a second value
        FrameRect without; // the same bar without one
    };
    const Case cases[] = {
        {"lying", {20, 20, 220, 38}, {20, 60, 220, 78}},
        {"standing", {260, 20, 278, 220}, {300, 20, 318, 220}},
    };
    for (const Case& c : cases) {
        const FrameId with = Bar(UiCtlProgressStatProc, c.with, 100, 75);
        const FrameId without = Bar(UiCtlProgressStatProc, c.without, 100, 75);
        for (const FrameId stat : {with, without})
            FrameSendMessage(stat, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(1), nullptr);
        FrameSendMessage(with, UI_CTL_BAR_STAT_MSG_SET_SECOND_VALUE, FrameMsgValue(25), nullptr);
    }
    const TestGoldenImage shot = Capture(340, 240);
    const auto near = [](uint32_t pixel, uint32_t expected, float tolerance) {
        for (const uint32_t shift : {0u, 8u, 16u}) {
            const float d = (float)((pixel >> shift) & 0xFF) - (float)((expected >> shift) & 0xFF);
            if (std::fabs(d) > tolerance)
                return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        const bool standing = c.with.y1 - c.with.y0 > c.with.x1 - c.with.x0;
        // The client lies 2 inside the frame; the bar fills along x lying,
        // upward standing.
        const float from = (standing ? c.with.y0 : c.with.x0) + 2;
        const float to = (standing ? c.with.y1 : c.with.x1) - 2;
        const float second = from + 0.25f * (to - from);
        const float mainEnd = from + 0.75f * (to - from);
        const auto at = [&](const FrameRect& r, float along) {
            return standing ? PixelAt(shot, (r.x0 + r.x1) / 2, along)
                            : PixelAt(shot, along, (r.y0 + r.y1) / 2);
        };
        // Positions checked and found wrong, within the second value's span
        // and beyond it, with the first wrong one.
        uint32_t checked[2] = {};
        uint32_t wrong[2] = {};
        std::string firstWrong[2];
        for (float along = from + 3; along < to - 3; along += 1) {
            const uint32_t with = at(c.with, along) & 0xFFFFFFu;
            const uint32_t without = at(c.without, along) & 0xFFFFFFu;
            // The bar's own fill is there to be covered or shown.
            if (along < mainEnd - 4) {
                ASSERT_GT(HueOf(without).saturation, 0.25f) << c.name << " at " << along;
            }
            uint32_t zone = 0;
            bool right = false;
            if (along < second - 4) {
                right = HueOf(with).saturation < 0.1f && near(with, 0x707070u, 0x18);
            } else if (along > second + 4) {
                zone = 1;
                right = near(with, without, 2);
            } else {
                continue;
            }
            ++checked[zone];
            if (!right && !wrong[zone]++) {
                std::ostringstream text;
                text << "at " << along << ": " << std::hex << with << " beside " << without;
                firstWrong[zone] = text.str();
            }
        }
        EXPECT_GT(checked[0], 20u) << c.name;
        EXPECT_GT(checked[1], 100u) << c.name;
        EXPECT_EQ(wrong[0], 0u) << c.name << ", the second value's grey, first " << firstWrong[0];
        EXPECT_EQ(wrong[1], 0u) << c.name << ", the bar's own fill beyond it, first " << firstWrong[1];
    }
}

// The fill colour flashes in over half a second, each channel floor (old +
// S(t, 0.5) x (new - old)) with t seconds left, and a colour set during a
// flash starts from the one shown. The colour multiplies the fill's art and
// nothing lies over the fill's middle, so a tinted pixel is the white-tinted
// one times the colour, give or take the rasteriser's rounding.
TEST_F(UiCtlBarTest, AFillBarsColourFlashesIn) {
    PixelScreen();
    const FrameId fill = Bar(UiCtlProgressFillProc, {20, 20, 220, 40}, 100, 100);
    Capture(240, 60);
    // A long step leaves no time owed to the next ones.
    frametest::Step(250);
    const uint32_t xs[2] = {60, 120};
    const auto shown = [&](uint32_t i) {
        const TestGoldenImage shot = Shot(240, 60);
        return shot.pixels[(size_t)(60 - 1 - 30) * 240 + xs[i]];
    };
    const uint32_t white[2] = {shown(0), shown(1)};
    for (const uint32_t pixel : white)
        ASSERT_GT((pixel >> 8) & 0xFF, 0x40u) << std::hex << pixel;
    const auto expectTint = [&](uint32_t color, const char* when) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t pixel = shown(i);
            for (const uint32_t shift : {0u, 8u, 16u}) {
                const float expected =
                    (float)((white[i] >> shift) & 0xFF) * (float)((color >> shift) & 0xFF) / 255;
                EXPECT_NEAR((float)((pixel >> shift) & 0xFF), expected, 3)
                    << when << ": " << std::hex << pixel << " for " << color << " at x " << std::dec << xs[i];
            }
        }
    };
    struct Case {
        uint32_t color; // set before the step, or 0
        uint32_t shown; // after the step of 0.25 s
        const char* when;
    };
    // S(0.25, 0.5) = 0.5: half way from the colour shown.
    const Case cases[] = {
        {0xFF20C040u, 0xFF8FDF9Fu, "white to 0xff20c040, 0.25 s"},
        {0, 0xFF20C040u, "0.5 s"},
        {0, 0xFF20C040u, "0.75 s"},
        {0xFF000000u, 0xFF106020u, "to black, 0.25 s"},
        {0xFFFF0000u, 0xFF873010u, "to red from half way to black, 0.25 s"},
        {0, 0xFFFF0000u, "0.5 s"},
    };
    for (const Case& c : cases) {
        if (c.color)
            FrameSendMessage(fill, UI_CTL_BAR_FILL_MSG_SET_FILL_COLOR, &c.color, nullptr);
        frametest::Step(250);
        expectTint(c.shown, c.when);
    }
}

} // namespace
