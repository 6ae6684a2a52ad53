// Post-process render targets: the drawing side of post-processing.
//
// A set of render-target textures sized from the default device's back
// buffer: targets 1 and 2 at a quarter of each side for the bloom, target 3
// at full size for the scene (other subsystems read it as a texture), target
// 4 at full size when asked for; index 0 stands for the back buffer. The set
// is rebuilt when the back-buffer size or the device's reset count changes,
// and each rebuild is proven by drawing into every target once: a target the
// device cannot draw into turns post-processing off until the next
// PostProcInit.
#pragma once

#include "engine/gr/grdevice.h"
#include "engine/gr/grtexobj.h"

#include <cstdint>

constexpr uint32_t POSTPROC_TARGETS = 5;

// Target mask bits (1 << index).
enum : uint32_t {
    POSTPROC_TARGET_BLOOM_1 = 0x2,
    POSTPROC_TARGET_BLOOM_2 = 0x4,
    POSTPROC_TARGET_SCENE = 0x8,
    POSTPROC_TARGET_EXTRA = 0x10,
    // What the effects need; the extra target is never built.
    POSTPROC_TARGETS_ALL = 0xE,
};

// Adds mask's targets to the set and clears a failed mark; the set is built
// at its next use: the next PostProcValidateTargets or PostProcGetTarget.
void PostProcInit(uint32_t mask);
// Releases the set; the next PostProcInit starts afresh.
void PostProcShutdown();
// Brings the set in line with the back buffer; false when it cannot be drawn
// into this frame. Not while a target is current.
bool PostProcValidateTargets();
// Null for the back buffer (0) and for targets not built. The first ask
// after PostProcInit builds the set.
HGrTexture PostProcGetTarget(uint32_t index);

// Makes target index current (with a depth buffer when clearFlags asks for
// depth or the target is the back buffer) and clears it.
void PostProcBeginTarget(uint32_t index, uint32_t clearFlags, const uint32_t* colour);
// Makes target index current with a depth buffer and queues the models (sort
// flags 0), without flushing.
void PostProcRenderModelsTo(uint32_t index, uint32_t count, const HGrModel models[]);
// Returns drawing to the back buffer when a target is current.
void PostProcEndTargets();

// The passes. Targets by index (0 the back buffer); a pass draws one
// full-screen model into dst and flushes. Sources are texture targets,
// except that a copy may read the back buffer into a full-size target.
void PostProcCopy(uint32_t src, uint32_t dst);
// The mean of each 4 x 4 block of the full-size src, weighted by its
// luminance, into a quarter-size dst.
void PostProcBrightDownsample(uint32_t src, uint32_t dst);
// Blurs along one axis; width scales the taps' spread (1 for the frame).
void PostProcBlurH(uint32_t src, uint32_t dst, float width);
void PostProcBlurV(uint32_t src, uint32_t dst, float width);
// The scene with the blurred bright image over it: added, screen-blended,
// with saturation, with saturation and tint, and with saturation and tint on
// the distortion's grid (amplitude, frequency and the wave's time). Levels
// and colour channels run 0 to 1.
void PostProcBloomCombine(uint32_t scene, uint32_t bloom, uint32_t dst, float amount);
void PostProcBloomScreen(uint32_t scene, uint32_t bloom, uint32_t dst, float amount);
void PostProcBloomSaturate(uint32_t scene, uint32_t bloom, uint32_t dst, float amount, float saturation);
void PostProcBloomSaturateTint(uint32_t scene, uint32_t bloom, uint32_t dst, float amount, float tintAmount,
                               float saturation, const float tintColour[3]);
void PostProcDistort(uint32_t scene, uint32_t bloom, uint32_t dst, float amount, float tintAmount,
                     float saturation, const float tintColour[3], float distortAmplitude,
                     float distortFrequency, float distortTime);
// src zoomed about the screen centre by 1 / (2 - zoom) and blended over dst
// by amount.
void PostProcZoomFeedback(uint32_t src, uint32_t dst, float amount, float zoom);
