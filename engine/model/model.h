// Models: placed, animated, drawable instances of model files.
//
// Every other subsystem reaches a model only through an HModel and the
// functions here. An instance shares its file's geometry and skeleton with
// every other instance of that file and owns only its own placement, graphics
// model, effects, sounds and the models linked at its action points. A model
// is closed with HandleClose; a model linked to a parent lives on until the
// parent lets it go.
//
// Creation never fails: a file that cannot be loaded gives a model that draws
// a placeholder and answers ModelIsBuilt 0. A null or foreign handle is a
// fatal assertion ("iModel", a second handle "iLink").
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrTexture); // grtexture.h
HANDLE_DECLARE(HGrGeoset);  // grgeoset.h
HANDLE_DECLARE(HFile);      // file.h
HANDLE_DECLARE(HGrModel);   // grmodel.h

// The handle's access key, 'mdl '.
constexpr uint32_t MODEL_HANDLE_KEY = HandleMakeKey("mdl ");
static_assert(MODEL_HANDLE_KEY == 0x6D646C20);

// Blit ids: the textures an instance may bring for its materials.
constexpr uint32_t MODEL_NUM_TEX_BLITIDS = 6;

// Instance flags. The low bits are the caller's creation flags, kept as
// given; the rest are the instance's own state.
enum : uint32_t {
    MODEL_FLAG_COMBINE_FILTER = 0x1,
    MODEL_FLAG_NO_IMPOSTOR = 0x2,
    MODEL_FLAG_NO_SOUNDS = 0x4,
    MODEL_FLAG_SOUND_OPT = 0x8,
    MODEL_FLAG_INHERIT = 0x10, // copied to every model linked to this one
    MODEL_FLAG_OPT20 = 0x20,
    MODEL_FLAG_IMPOSTOR_OPT = 0x40,
    MODEL_FLAG_MTL_MODE = 0x80,
    MODEL_FLAG_EFFECT_MODEL = 0x400,
    MODEL_FLAG_TEX_PROJECTION = 0x800,
    MODEL_FLAG_NO_FADE_MTLS = 0x1000,
    MODEL_FLAG_FOLLOW_OPACITY = 0x2000,
    MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000,
    MODEL_FLAG_LINK_OPT8 = 0x8000,
    MODEL_FLAG_ORIENTED = 0x20000,
    MODEL_FLAG_ANIMATED = 0x40000,
    MODEL_FLAG_LINK_VALID = 0x80000,
    MODEL_FLAG_PARTICLES_STOPPED = 0x100000, // its geosets are hidden
    MODEL_FLAG_LINK_OPT4 = 0x200000,
    MODEL_FLAG_SOUNDS_MADE = 0x400000,
    MODEL_FLAG_LINKED = 0x800000,
    MODEL_FLAG_BUILT = 0x1000000,
    MODEL_FLAG_ACTION_POINTS = 0x2000000,
    MODEL_FLAG_DIRTY = 0x4000000,
    MODEL_FLAG_CULL = 0x8000000,
    MODEL_FLAG_CLOUDS_ALIVE = 0x10000000,
    MODEL_FLAG_MTLS_DIRTY = 0x20000000,
    MODEL_FLAG_SKEL_ANIM = 0x40000000,
    MODEL_FLAG_BINARY_MTLS = 0x80000000,
};

// Link flags of ModelLink.
enum : uint32_t {
    MODEL_LINK_VALID = 0x1,      // the linked model must be built
    MODEL_LINK_NO_OPACITY = 0x2, // the linked model keeps its own opacity
    MODEL_LINK_OPT4 = 0x4,
    MODEL_LINK_OPT8 = 0x8,
    MODEL_LINK_NO_SEQUENCE = 0x10, // the linked model keeps its own sequences
};

// The action point key of a model's footprint.
constexpr uint32_t MODEL_KEY_FOOTPRINT = 0x64B0B3FA;

// A 16-byte record of the collision stream's summary chunks, copied as the
// file has it.
struct ModelFileRecord {
    uint8_t bytes[16];
};

// A collision plane: four floats as the file has them.
struct ModelPlane {
    float v[4];
};

// Creation and geometry. fileName is a UTF-16 path or an archive file-id
// path; blitTextures is null or six entries, each null or a texture that the
// instance duplicates.
HModel ModelCreate(const char16_t fileName[], const Coord3f* position, uint32_t flags,
                   const HGrTexture blitTextures[]);
HModel ModelCreateSimple(const char16_t fileName[], const Coord3f* position);
// A model whose geometry comes later from several files (ModelSetGeometries);
// it draws the placeholder until then.
HModel ModelCreateComposite(const char16_t skelFileName[], const Coord3f* position, uint32_t flags,
                            const HGrTexture blitTextures[]);
void ModelSetGeometries(HModel model, uint32_t geomCount, const char16_t* const geomFileNames[],
                        uint32_t results[]);
void ModelSetGeometriesById(HModel model, uint32_t geomCount, const uint32_t fileIds[], uint32_t results[]);

// Queries.
int ModelIsBuilt(HModel model);
int ModelHasLinkPoints(HModel model);
void ModelGetFileName(HModel model, uint32_t maxChars, char16_t buffer[]);
// The geometry's class flags word as the file gives it.
uint32_t ModelGetGeometryFlags(HModel model);
uint32_t ModelGetSkeletonFlags(HModel model);
int32_t ModelGetSkeletonValue(HModel model);
// 1.0 where the file stores 0.
float ModelGetSkeletonFactor(HModel model);
void ModelGetSkeletonExtent(HModel model, uint32_t index, float* x, float* y, float* z);
// Appends the key of every action point, in record order, duplicates too.
void ModelGetLinkKeys(HModel model, TArray<uint32_t>* keys);
// Appends one position (and direction) per action point with the key; a
// model that is not built appends nothing.
void ModelGetLinkPoints(HModel model, uint32_t key, TArray<Coord3f>* positions, TArray<Coord3f>* directions);
// The footprint (kind 2 only): 1 with centre and radius when exactly one
// footprint point exists, else 0.
int ModelGetCollisionCircle(HModel model, uint32_t kind, Coord3f* centre, float* radius);
// Appends the skeleton's sound file names bound to the event key; the names
// stay the skeleton's.
void ModelGetSoundFiles(HModel model, uint32_t eventKey, TArray<const char16_t*>* files);
HGrTexture ModelGetTexture(HModel model, uint32_t blitTexId, HGrTexture* texture,
                           HGrTexture* geometryTexture);

// Setters.
void ModelSetTexture(HModel model, uint32_t blitTexId, HGrTexture texture);
void ModelResetTexture(HModel model, uint32_t blitTexId);
void ModelSetOpacity(HModel model, uint32_t opacity);
void ModelSetShadeMode(HModel model, uint32_t mode);
void ModelSetParam(HModel model, uint32_t index, const float value[4]);
void ModelSetRenderClass(HModel model, uint32_t layer);
void ModelSetCullDistance(HModel model, float distance);
int ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);
// Shows one debug overlay with the model, by kind: 1 collision layers as
// solids, 2 collision meshes and paths, 3 both, 4 flat paths, 5 normals,
// 6 skinning groups, 7 and 8 the skeleton's second and third extent, 9 a
// light marker, 10 sound sources; 0 none. 1 for kinds 1-10, else 0.
uint32_t ModelSetEffectModel(HModel model, uint32_t index);
// Scales v in place by factor and copies it to out; returns out.
float* Vec3Scale(float v[3], float out[3], float factor);

// Linking at action points.
void ModelLink(HModel model, uint32_t key, HModel linkModel, uint32_t linkFlags);
void ModelUnlink(HModel model, uint32_t key, HModel linkModel);

// Collision. Layers count from 1.
int ModelCollisionIntersect(HModel model, const float origin[3], const float direction[3], float maxDist,
                            float* dist, uint32_t* layer);
int ModelCollisionQueryAltitude(HModel model, const float point[3], uint32_t layer, float maxDist,
                                float* height);
void ModelBuildCollisionGeoset(HModel model, const float point[3], uint32_t layer, float maxDist,
                               HGrGeoset* geoset, uint32_t* checksum, uint32_t* changed);
// The collision stream of a model file; null, logged, when it cannot be had.
HFile ModelOpenCollisionFile(const char16_t fileName[], uint32_t* error);
void ModelReadFileInfo(HFile file, uint32_t* skeletonSignature, uint32_t* classFlags,
                       TArray<ModelFileRecord>* recordsA, TArray<ModelFileRecord>* recordsB);
int ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                             TArray<ModelPlane>* planes);

// The material mode: 0 at start, or 1, in which models build their
// materials in the modulate-2x forms. A new mode frees every material set no
// instance uses; sets in use keep their materials until they are rebuilt.
void ModelSetMaterialMode(uint32_t mode);
uint32_t ModelGetMaterialMode();

// Cache policy. While retention is off, the last instance to go empties the
// resource cache.
void ModelSetRetainUnused(int flag);
void ModelFlushCache();

// Impostors: distant models drawn as pictures rendered into texture sheets.
// The shell restores them when the device is made or restored (they need
// render targets) and releases them when it is released.
void ModelImpostorRestore();
void ModelImpostorRelease();
int ModelImpostorsEnabled();

// The model clock and the per-frame step. Once a frame, before the models
// are updated, the game advances the clock by the frame's seconds.
void ModelFrameUpdate(float elapsedSeconds);
// Flags of ModelUpdate, passed on to the linked models.
enum : uint32_t {
    // A distant model draws its impostor alone, without the crossfade, and
    // a near one is not asked about its impostor.
    MODEL_UPDATE_QUAD_ONLY = 0x1,
    MODEL_UPDATE_KEEP_DETAIL = 0x2, // no distance test: detail and cloth level stay
    MODEL_UPDATE_HIDE_CLOUDS = 0x4, // the particle cloud submodels are hidden
    MODEL_UPDATE_NO_APPEND = 0x8,   // the model's own graphics models are not appended
    MODEL_UPDATE_HIDE_ALL = 0x10,   // every geoset submodel is hidden
};
// Once a frame for every model shown, after ModelFrameUpdate and with the
// same seconds: the model and its linked models animate by the time, take
// the detail level of their distance from the view (ModelSetView) and, with
// a list, append the graphics models that are to be drawn. A model whose
// textures are not loaded yet animates but is not drawn; once they are, it
// fades in over 0.4 s.
void ModelUpdate(HModel model, float elapsedSeconds, TArray<HGrModel>* grModels, uint32_t updateFlags);
// Stops the particle emitters of the model and of every model linked to it;
// the seconds until the last particle dies (0 when none lives). With hide,
// their geosets are hidden from then on.
float ModelStopParticles(HModel model, int hide);
// A key value that the scripts of the model's playing sounds read.
void ModelSetSoundValue(HModel model, uint32_t key, int32_t value);
// Counters: on while not 0, each call +1 (on) or -1.
void ModelSetForceAnimate(int on);
void ModelSetFullDetail(int on);
void ModelToggleDebug();
void ModelSetWind(const Coord3f* wind);

// Placement. Forward and up are unit vectors; a vector that is not is logged
// and, for ModelSetPosition, replaced by the defaults: forward (0, 1, 0), up
// (0, 0, -1).
int ModelSetPosition(HModel model, const Coord3f* position, const Coord3f* forward, const Coord3f* up);
void ModelSetPositionForward(HModel model, const Coord3f* position, const Coord3f* forward);
void ModelSetOrigin(HModel model, const Coord3f* position);
// A uniform scale, above 0 and below 10000.
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
// The three rows of the world transform of a model so placed and scaled.
void ModelCalcTransform(const Coord3f* position, const Coord3f* forward, const Coord3f* up, float scale,
                        float row0[4], float row1[4], float row2[4]);

// The view the models are updated for: the top of a stack of at most nine
// views, of which the first is never popped.
void ModelSetView(Coord3f eye, Coord3f viewDirection);
void ModelPushView();
void ModelPopView();

// Play flags of the sequence calls.
enum : uint32_t {
    MODEL_PLAY_FROM_END = 0x1,   // start at the end time
    MODEL_PLAY_NO_BLEND = 0x2,   // cut in; any crossfade or overlay stops
    MODEL_PLAY_ONCE = 0x4,       // hold at the end instead of looping
    MODEL_PLAY_FROZEN = 0x8,     // the time does not advance
    MODEL_PLAY_KEEP_TIME = 0x10, // already playing: replace the flags only
};

// What ModelGetSequenceInfo reports.
struct ModelSequenceInfo {
    uint32_t id;
    float length; // seconds
    float motion;
};

// Sequences of the model's skeleton, sorted by id. An id the skeleton lacks
// plays its fallback (ModelSetSequenceFallbacks), else the first sequence.
void ModelPlaySequence(HModel model, uint32_t seqId, uint32_t playFlags);
void ModelPlaySequenceIndex(HModel model, uint32_t seqIndex, uint32_t playFlags);
void ModelFindSequences(HModel model, uint32_t seqId, uint32_t* seqCount, uint32_t* seqStartIndex);
void ModelGetSequenceInfo(HModel model, uint32_t seqIndex, ModelSequenceInfo* data);
// The sequence's event records; past the end a count of 0 and null.
const struct ModelEvent* ModelGetSequenceEvents(HModel model, uint32_t seqIndex, uint32_t* count);
void ModelGetSequenceIds(HModel model, TArray<uint32_t>* sequenceArray);
// Built once, from count (id, replacement) pairs; replacement 0xFFFFFFFF is
// none.
void ModelSetSequenceFallbacks(uint32_t count, const uint32_t pairs[][2]);
// An overlay: the sequence at seqIndex, from startSeconds into it, weighs in
// at up to blendRatio for blendSeconds, ramping in and out.
void ModelBlendSequence(HModel model, uint32_t seqIndex, float startSeconds, float blendSeconds,
                        float rampInSeconds, float rampOutSeconds, float blendRatio);
// Deformers: sequences that override single bones with a weight.
void ModelPlayDeformer(HModel model, uint32_t seqId, float weight, uint32_t playFlags);
void ModelSetDeformerTime(HModel model, uint32_t seqId, float fraction);
void ModelStopDeformer(HModel model, uint32_t seqId);
