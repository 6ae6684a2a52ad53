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

// Adds mask's targets to the set, clears a failed mark and builds them.
void PostProcInit(uint32_t mask);
// Releases the set; the next PostProcInit starts afresh.
void PostProcShutdown();
// Brings the set in line with the back buffer; false when it cannot be drawn
// into this frame. Not while a target is current.
bool PostProcValidateTargets();
// Null for the back buffer (0) and for targets not built.
HGrTexture PostProcGetTarget(uint32_t index);

// Makes target index current (with a depth buffer when clearFlags asks for
// depth or the target is the back buffer) and clears it.
void PostProcBeginTarget(uint32_t index, uint32_t clearFlags, const uint32_t* colour);
// Makes target index current with a depth buffer and queues the models (sort
// flags 0), without flushing.
void PostProcRenderModelsTo(uint32_t index, uint32_t count, const HGrModel models[]);
// Returns drawing to the back buffer when a target is current.
void PostProcEndTargets();
