// The bars' arithmetic.

#include "game/ui/controls/uictlbarint.h"

#include "base/os/core/err.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float ARROW_ASPECT = 10.0f / 16.0f; // the arrow art's width over its height

uint32_t Channel(uint32_t color, uint32_t shift) {
    return (color >> shift) & 0xFF;
}

// Where texel 0 of the art lies on the bar, one texel a unit, and the
// strip's far end.
struct StripPlace {
    float start;
    float end;
};

StripPlace StripPlaceOf(const IUiCtlFillArt& art, float fraction, float x0, float x1) {
    const float f = IUiCtlBarFraction(fraction, 1);
    const float d = art.capEnd - art.capStart;
    const float p = std::round(x0 + f * (x1 - x0 - d));
    const float lo = std::min(p, p + d);
    const float hi = std::max(p, p + d);
    return {lo - art.capStart, hi + (art.artWidth - art.capEnd)};
}

// Drops what lies right of end, the column at end taking the texture
// coordinate that the cut quad has there.
void StripCut(IUiCtlFillStrip* strip, float end) {
    if (!strip->columns)
        return;
    if (!(end > strip->x[0])) {
        strip->columns = 0;
        return;
    }
    for (uint32_t i = 1; i < strip->columns; ++i) {
        if (strip->x[i] < end)
            continue;
        // x[i - 1] < end <= x[i]: the quad has a width.
        const float t = (end - strip->x[i - 1]) / (strip->x[i] - strip->x[i - 1]);
        strip->u[i] = strip->u[i - 1] + t * (strip->u[i] - strip->u[i - 1]);
        strip->x[i] = end;
        strip->columns = i + 1;
        return;
    }
}

} // namespace

float IUiCtlSmoothStep(float t, float d) {
    if (d <= 0)
        return 1;
    // Past either end the curve would turn back: hold it at its ends.
    const float c = std::clamp(1 - t / d, 0.0f, 1.0f);
    const float s = 3 * c * c - 2 * c * c * c;
    return std::clamp(s, 0.0f, 1.0f);
}

uint32_t IUiCtlFlashBlend(uint32_t before, uint32_t after, float t) {
    if (!(t > 0))
        return after;
    if (t >= IUI_CTL_FLASH_SECONDS)
        return before;
    const float s = IUiCtlSmoothStep(t, IUI_CTL_FLASH_SECONDS);
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float from = (float)Channel(before, shift);
        const float to = (float)Channel(after, shift);
        const float mixed = std::floor(from + s * (to - from));
        result |= (uint32_t)std::clamp(mixed, 0.0f, 255.0f) << shift;
    }
    return result;
}

float IUiCtlBarFraction(float value, float maximum) {
    if (!(maximum > 0))
        return 0;
    const float f = value / maximum;
    // NaN fails both comparisons and ends at 0.
    if (!(f > 0))
        return 0;
    return f < 1 ? f : 1;
}

void IUiCtlFillStripCompute(const IUiCtlFillArt& art, float fraction, float x0, float x1,
                            IUiCtlFillStrip* out) {
    ASSERT(out);
    ASSERT(art.artWidth > 0);
    out->columns = 0;
    if (!(x1 > x0))
        return;
    const StripPlace place = StripPlaceOf(art, fraction, x0, x1);
    const float stripStart = place.start;
    const float stripEnd = place.end;
    // A cap that runs backwards (capEnd < capStart) makes the strip longer
    // than the art; its texels stay within the source, which may share its
    // texture page with other images.
    const auto uAt = [&](float x) {
        const float texel = std::clamp(x - stripStart, 0.0f, art.artWidth);
        return art.u0 + (art.u1 - art.u0) * (texel / art.artWidth);
    };
    uint32_t n = 0;
    const auto column = [&](float x, float u) {
        out->x[n] = x;
        out->u[n] = u;
        ++n;
    };
    // A bar narrower than the cap can leave the whole strip off one side:
    // the bar then shows the art's edge column alone.
    if (stripEnd <= x0) {
        column(x0, art.u1);
        column(x1, art.u1);
    } else if (stripStart >= x1) {
        column(x0, art.u0);
        column(x1, art.u0);
    } else {
        const float from = std::max(stripStart, x0);
        const float to = std::min(stripEnd, x1);
        if (from > x0)
            column(x0, art.u0);
        column(from, uAt(from));
        column(to, uAt(to));
        if (to < x1)
            column(x1, art.u1);
    }
    out->columns = n;
}

void IUiCtlFillStripComputeFilled(const IUiCtlFillArt& art, float fraction, float x0, float x1,
                                  IUiCtlFillStrip* out) {
    IUiCtlFillStripCompute(art, fraction, x0, x1, out);
    if (!out->columns)
        return;
    // The art's fill runs from texel 0 through the cap, whichever way the
    // cap runs.
    const StripPlace place = StripPlaceOf(art, fraction, x0, x1);
    StripCut(out, place.start + std::max(art.capStart, art.capEnd));
}

IUiCtlArrowRow IUiCtlRateArrowsPlace(int32_t arrows, float arrowHeight, float textWidth,
                                     const FrameRect& bounds) {
    ASSERTMSG(MathRectIsValid(bounds), "MathRectIsValid(boundingRect)");
    ASSERTMSG(0 != arrows, "0 != arrows");
    ASSERTMSG(arrowHeight > 0.0f, "arrowHeight > 0.0f");
    ASSERTMSG(textWidth >= 0.0f, "textWidth >= 0.0f");
    IUiCtlArrowRow row = {};
    // Arrows never stand out of the bar, however large the font.
    const float height = std::min(arrowHeight, bounds.y1 - bounds.y0);
    const float a = height * ARROW_ASPECT;
    if (!(a > 0))
        return row;
    const float h = textWidth > 0 ? (textWidth + 2 * a) / 2 : 3 * a / 2;
    const float centre = (bounds.x0 + bounds.x1) / 2;
    const uint64_t n = arrows < 0 ? (uint64_t)(-(int64_t)arrows) : (uint64_t)arrows;
    const float wanted = (float)(n + 1) * a;
    row.width = a;
    row.height = height;
    row.y = (bounds.y0 + bounds.y1) / 2 - height / 2;
    // Arrows that do not fit are cut at the far edge: the row starts inside
    // the bar and stops where the next arrow would leave it.
    const float room = bounds.x1 - bounds.x0;
    const uint64_t fit = (uint64_t)std::floor(room / a);
    if (arrows > 0) {
        row.image = 1;
        row.step = a;
        row.x = std::max(bounds.x0, std::min(bounds.x1 - wanted, centre + h));
        const uint64_t fitFrom = (uint64_t)std::floor((bounds.x1 - row.x) / a);
        row.count = (uint32_t)std::min({n, fit, fitFrom});
    } else {
        row.image = 0;
        row.step = -a;
        const float end = std::min(bounds.x1, std::max(bounds.x0 + wanted, centre - h));
        row.x = end - a;
        const uint64_t fitTo = (uint64_t)std::floor((end - bounds.x0) / a);
        row.count = (uint32_t)std::min({n, fit, fitTo});
    }
    return row;
}

void IUiCtlSpringStep(IUiCtlSpring* spring, float timeConstant, float dt) {
    ASSERT(spring);
    ASSERT(timeConstant > 0);
    const float w = 2 / timeConstant;
    const float x = w * dt;
    const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float change = spring->value - spring->target;
    const float temp = (spring->velocity + w * change) * dt;
    spring->velocity = (spring->velocity - w * temp) * e;
    spring->value = spring->target + (change + temp) * e;
}
