// The bars' arithmetic, apart from the graphics objects, so that it can be
// checked on its own: the smoothstep of the fades, the flash blend, the
// fill strip of a fill source, the rate arrows' row and the model bar's
// spring. All in single precision.
#pragma once

#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// 1 at t = 0 falling to 0 at t = d, smooth at both ends; 1 when d <= 0.
float IUiCtlSmoothStep(float t, float d);

// A flash from before to after with t seconds left of IUI_CTL_FLASH_SECONDS:
// after at 0, before at the full time, each channel floored between.
constexpr float IUI_CTL_FLASH_SECONDS = 0.5f;
uint32_t IUiCtlFlashBlend(uint32_t before, uint32_t after, float t);

// value / maximum held within 0..1: 0 for a maximum of 0 and for anything
// not a number.
float IUiCtlBarFraction(float value, float maximum);

// The art of a fill source: its texture rectangle, its width in texels and
// the texels capStart..capEnd that mark the fill's end.
struct IUiCtlFillArt {
    float u0;
    float v0;
    float u1;
    float v1;
    float artWidth;
    float capStart;
    float capEnd;
};

// Vertex columns of a fill strip from x0 to x1, each with its texture u:
// the art laid so that its cap sits at the fill's end, clipped to the bar,
// the first and last texel columns stretched over what the art leaves.
constexpr uint32_t IUI_CTL_FILL_COLUMNS = 4;
struct IUiCtlFillStrip {
    uint32_t columns; // 0 (an empty rectangle) or 2-4
    float x[IUI_CTL_FILL_COLUMNS];
    float u[IUI_CTL_FILL_COLUMNS];
};
void IUiCtlFillStripCompute(const IUiCtlFillArt& art, float fraction, float x0, float x1,
                            IUiCtlFillStrip* out);
// The same strip ending where the art's fill ends, past its cap: an overlay
// laid over another fill, whose art beyond its own fill is the opaque empty
// bar that would hide the fill below. No columns when nothing is filled.
void IUiCtlFillStripComputeFilled(const IUiCtlFillArt& art, float fraction, float x0, float x1,
                                  IUiCtlFillStrip* out);

// The rate arrows' row: count arrows of width x height from (x, y), each
// next one step further (negative: to the left), of image 1 (rising) or 0.
struct IUiCtlArrowRow {
    uint32_t count;
    uint32_t image;
    float x;
    float y;
    float step;
    float width;
    float height;
};
IUiCtlArrowRow IUiCtlRateArrowsPlace(int32_t arrows, float arrowHeight, float textWidth,
                                     const FrameRect& bounds);

// The model bar's flash: a critically damped spring toward its target.
struct IUiCtlSpring {
    float value;
    float target;
    float velocity;
};
void IUiCtlSpringStep(IUiCtlSpring* spring, float timeConstant, float dt);

// What a bar holds, for the tests: each bar answers this message with the
// models it keeps per content layer, its running cross-fade and its fill
// source (the stat bar's index, the action bar's skin; 18 or 4: none).
constexpr uint32_t IUI_CTL_BAR_MSG_INSPECT = 99;
struct IUiCtlBarInspect {
    uint32_t layerModels[FRAME_CONTENT_LAYERS];
    float fadeTime;
    uint32_t source;
};
