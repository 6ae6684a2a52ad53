// Post-processing effects: bloom, saturation and tint, a wavy screen
// distortion and a zoom feedback of the previous frame over the finished 3D
// scene.
//
// The world's environment sets the resting state every frame (its bloom and
// its tint); game events and cinematics start timed effects with the setters
// and fade them in and out over that state with one master weight. The
// state is one static record on the interactive thread; every smoothed value
// is a critically damped spring advanced once per frame by PostProcUpdate.
// Support is detected once the device exists and undone when it goes; a
// device without support draws the scene directly.
//
// Times are float seconds; colours come as three bytes blue, green, red (a
// packed ARGB word as it lies in memory).
#pragma once

#include "engine/gr/grdevice.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// Effect bits: the timed effects started since the effects last died out.
enum : uint32_t {
    POSTPROC_EFFECT_BLOOM = 0x1,
    POSTPROC_EFFECT_DISTORT = 0x2,
    POSTPROC_EFFECT_MOTION_BLUR = 0x4,
    POSTPROC_EFFECT_TINT = 0x8,
};

// Active passes, recomputed by every PostProcUpdate. POSTPROC_PASS_OVERLAY is
// added per frame by the frame chain when overlays are drawn.
enum : uint32_t {
    POSTPROC_PASS_BLOOM = 0x1,
    POSTPROC_PASS_OVERLAY = 0x2,
    POSTPROC_PASS_ZOOM = 0x4,
    POSTPROC_PASS_TINT = 0x8,
};

// Detects support on the default device: the render-target capability bits
// without the unusable-target bit, and at least 32 MB of video memory. A
// supported device gets its targets, built when first used (the first frame
// through the passes, or an ask for a target). Ready from here on either way.
void PostProcDetectSupport();
bool PostProcIsReady();
// Whether the detection found support: without it every frame is drawn
// directly.
bool PostProcIsSupported();
// The device is going: releases the targets, clears the effects, forgets the
// support and closes the fallback quad.
void PostProcReset();
// Ends every effect and restores the environment's resting values; the
// smoothing speeds and the targets stay.
void PostProcClearEffects();

// The environment's resting state, set every frame.
void PostProcSetBloom(float level, uint32_t addSmooth);
void PostProcSetEnvironmentTint(float amount, const uint8_t colour[3], float saturation);

// Timed effects. The setters change targets (and start an effect at its
// first set); nothing shows until PostProcFadeIn raises the master weight.
void PostProcFadeIn(float seconds);
// 0 seconds ends the effects at the next update.
void PostProcFadeOut(float seconds);
void PostProcSetBloomOverride(float level);
void PostProcSetDistortion(float amplitude, float frequency, float speed);
void PostProcSetMotionBlur(float amount, float zoom);
void PostProcSetTint(float amount, const uint8_t colour[3], float saturation);
// The cinematics' colour effects: a saturation level faded toward, or set at
// once (0 clears it), and the colour pass with its two parameters. Not drawn
// yet: they change nothing on screen.
void PostProcSetSaturation(float level);
void PostProcSetSaturationNow(float level);
void PostProcSetColorPass(float a, float b);

// Advances the smoothed values by dt seconds and works out what the passes
// use; once per frame.
void PostProcUpdate(float dt);

// Draws one frame of models on the default device: through the passes when
// the device supports them and an effect runs (or overlays are given),
// else straight to the back buffer with the fallback quad for the bloom.
// The overlays (null or empty for none) are drawn after the effects, not
// post-processed. A nonzero clearColour clears colour and depth, zero only
// depth; colour is the ARGB clear colour. models may gain the fallback quad.
void PostProcRender(TArray<HGrModel>* models, const TArray<HGrModel>* overlays, uint32_t clearColour,
                    const uint32_t* colour);
