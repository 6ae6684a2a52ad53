// Key tracks as the animation reads them: the key search, the values of
// vector, float, byte, rotation and toggle tracks at a time, and the
// quaternion arithmetic the bones are built with.
//
// Everything is single precision, written operation by operation as the
// data were authored against, so that the same track gives the same bits
// with every compiler (the build keeps floating-point contraction off).
// Times beyond a track clamp to its first or last key; a track never wraps
// by itself, looping being the sequence's business.
#pragma once

#include "engine/model/mdlskeleton.h"

#include <cstdint>

// Where a time falls in a track: between key segment and segment + 1, at
// fraction (0 at the first of the two, 1 at the second).
struct ModelKeySpot {
    uint32_t segment;
    float fraction;
};

// The key search over count strictly increasing times, which the parse of
// the file has checked. A track of one key is a constant: segment 0,
// fraction 0. timeBytes reads little-endian times in place, where a file
// image holds them unaligned.
ModelKeySpot IModelKeyFind(const int32_t* times, uint32_t count, int32_t time);
ModelKeySpot IModelKeyFindBytes(const uint8_t* timeBytes, uint32_t count, int32_t time);
// The index of the last key at or before time (0 before the first key):
// the toggles and event lists count keys, they do not blend them.
uint32_t IModelKeyStep(const int32_t* times, uint32_t count, int32_t time);

// The value of a float track of width floats a key at time.
void IModelKeyValue(const ModelKeyTrack& track, uint32_t width, int32_t time, float* out);
// width bytes a key (colours, light colours, byte inputs), each blended and
// truncated toward zero; the keys may be unaligned.
void IModelKeyBytes(const uint8_t* timeBytes, const uint8_t* values, uint32_t count, uint32_t width,
                    int32_t time, uint8_t* out);
uint8_t IModelLerpByte(uint8_t a, uint8_t b, float fraction);

// A keyed record of the skeleton (colours, scalar and byte inputs): an
// 8-byte head {u32 key, u32 n}, then n times and n 4-byte values, read in
// place. The parse has checked that the times increase.
struct ModelKeyedTrack {
    uint32_t count;
    const uint8_t* times;
    const uint8_t* values;
};
constexpr uint32_t MODEL_KEYED_HEAD_BYTES = 8;
ModelKeyedTrack IModelKeyedTrackOf(const uint8_t* record);
// The time a keyed track is read at: the sequence's, or the global clock
// within the track's period (last time - first time; a track of no length
// stands at 0).
int32_t IModelKeyedTrackTime(const ModelKeyedTrack& track, bool onSequence, int32_t sequenceTime,
                             int64_t globalTime);
// A colour track's ARGB at time (4 little-endian bytes a key, blended byte
// by byte), its alpha scaled by alphaScale and truncated.
uint32_t IModelKeyedColor(const ModelKeyedTrack& track, int32_t time, float alphaScale);

// Quaternions are (x, y, z, w).
// The shorter way from a to b at fraction, renormalised: inside the band
// 0.9 to 1.1 of the squared length by a polynomial of the length instead of
// a square root. A sum of zero length (zero keys in a file) is the identity.
void IModelQuatBlend(const float a[4], const float b[4], float fraction, float out[4]);
// The rotation track's quaternion at time.
void IModelKeyRotation(const ModelKeyTrack& track, int32_t time, float out[4]);
// Three rows of the affine matrix rotating by q and moving by translation.
void IModelQuatToRows(const float q[4], const float translation[3], float rows[3][4]);

// Texture animations on the global clock run with the period of their
// longest track; keys all at 0 leave them at time 0. The clock runs past
// 32 bits in a long session: the phase is taken from all of it.
constexpr uint32_t MODEL_TEXANIM_GLOBAL_TIME = 0x8000000;
constexpr uint32_t MODEL_TEXANIM_TEXTURE_SPACE = 0x20000000;
// The time a texture animation is read at.
int32_t IModelTexAnimTime(const ModelTexAnim& anim, int32_t sequenceTime, int64_t globalTime);

// Whether visibility track trackIndex is shown at time, given the mask of
// shown tracks: hidden under a hidden parent; else shown when an odd or
// even count of toggles has passed, against its initial state. A track
// without toggles is never shown.
bool IModelVisTrackShown(const ModelVisTrack& track, uint32_t shownMask, int32_t time);
