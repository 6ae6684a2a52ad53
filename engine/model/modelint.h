// Model instances inside the model system: the instance record behind an
// HModel and the calls its parts make of each other.
//
// The record's members keep the order in which the instance's life fills
// them: the shared resources, the placement, the graphics objects of the
// build, the animation state, the action point slots, then the per-instance
// settings. Members that keep addresses are pointer-sized; counts that reach
// files stay 32 bits.
#pragma once

#include "engine/gr/grmath.h"
#include "engine/model/model.h"
#include "engine/model/modelseqint.h"

#include <cstdint>

class CModelGeometry;
class CModelGeometryResource;
class CModelSkeletonResource;
class CModelMaterialSet;
struct ModelSequence;

HANDLE_DECLARE(HGrModel);     // grmodel.h
HANDLE_DECLARE(HGrCloud);     // grcloud.h
HANDLE_DECLARE(HGrCloth);     // grcloth.h
HANDLE_DECLARE(HGrLight);     // grlight.h
HANDLE_DECLARE(HGrLightning); // grlightning.h
HANDLE_DECLARE(HGrStreak);    // grstreak.h
HANDLE_DECLARE(HSound);       // engine/sound/snd.h

constexpr char MODEL_HANDLE_TYPE[] = "HModel";

// A cloud of the instance; the flag word is 1, and both words are 0 where
// the cloud was left out.
struct ModelCloudEntry {
    uint32_t flag;
    HGrCloud cloud;
};

// One slot per action point of the skeleton, in the skeleton's order. The
// position stays +infinity until the animation computes it; the linked-model
// list is made (new) on the first link and deleted with the slot.
struct ModelActionSlot {
    float position[3];
    float direction[3];
    uint32_t valid; // 1
    uint32_t spare;
    TArray<class CModel*>* links;
};

// What the instance keeps of a streak record: the number of its colour
// track (the skeleton's keyed record, from 1; 0 for none) and the record's
// two drift directions as its anchor's bone last turned them, in the world.
struct ModelStreakEntry {
    uint32_t colorTrack;
    float directions[2][3];
};
static_assert(sizeof(ModelStreakEntry) == 7 * 4, "a streak entry is 7 words");
// A streak record that its streak refused.
constexpr uint32_t MODEL_NO_STREAK_EMITTER = 0xFFFFFFFF;

// A sound of the instance and where it sits in model space.
struct ModelSoundEntry {
    HSound sound;
    float offset[3];
};

struct ModelSoundValue {
    uint32_t key;
    uint32_t value;
};

// Growth of the instance's growable arrays (the deformers' is with the
// sequence state).
constexpr uint32_t MODEL_EVENT_SOUND_GROWTH = 16;
constexpr uint32_t MODEL_SOUND_VALUE_GROWTH = 32;
constexpr uint32_t MODEL_SOUND_GROWTH = 16;
constexpr uint32_t MODEL_LINK_LIST_GROWTH = 64;

constexpr uint32_t MODEL_PARAMS = 4;
constexpr uint8_t MODEL_ALPHA_OPAQUE = 255;

class CModel : public CRefObject {
public:
    // Construction and build are the instance build's; the block the
    // instance lives in is zero-filled first.
    CModel(CModelSkeletonResource* skeleton, CModelGeometryResource* geometry, uint32_t flags,
           const Coord3f* position);
    ~CModel() override;

    void Build();
    void SetGeometries(uint32_t geomCount, const char16_t* const geomFileNames[], uint32_t results[]);

    void Link(uint32_t key, CModel* linkModel, uint32_t linkFlags);
    void Unlink(uint32_t key, CModel* linkModel);
    void SetAlpha(uint32_t value, int isOpacity);
    void AttachLinkedClouds(CModel* linkModel, int attach);
    void ApplyFadeMaterials();
    // Bodies of ModelSetShadeMode, ModelSetParam and ModelSetTexture.
    void SetShadeMode(uint32_t mode);
    void SetParam(uint32_t index, const float value[4]);
    void SetTexture(uint32_t blitTexId, HGrTexture texture);
    // Whether the materials the geosets draw with have their textures (or
    // render-to-texture passes draw regardless).
    bool AreMaterialsReady() const;
    // Gives the model its impostor, where its skeleton's distance and
    // extent allow pictures, and with it the cull distance.
    void CreateImpostor();

    // The debug overlay (modeloverlay.cpp): the kind chosen, made again at
    // the end of every build, and made for a kind (1 for kinds 1-10, which
    // may still give no model where the file holds nothing of the kind).
    uint32_t SetEffectModel(uint32_t kind);
    void RebuildEffectModel();
    uint32_t BuildEffectModel(uint32_t kind);
    void DropEffectModel();

    CModelGeometryResource* m_geom; // shared: one instance counted on each
    CModelSkeletonResource* m_skel; // a private copy for a composite
    float m_position[3];
    float m_forward[3]; // (0, 1, 0) at first
    float m_up[3];      // (0, 0, -1) at first: the world's up is minus z
    float m_scale;      // 1.0 at first
    HGrModel m_grModel;
    HGrModel m_grEffectModel;
    uint32_t m_impostor; // the impostor's index, 0 for none
    // Signed square of the visibility distance; +infinity always visible.
    float m_cullDistance;

    int32_t m_time; // the animation's clock and state from here on
    uint32_t m_linkedCount;
    int32_t m_curSeqStart;
    const ModelSequence* m_curSeq;

    // One effect per record of the geometry; null where the build left
    // one out.
    uint32_t m_cloudCount;
    ModelCloudEntry* m_clouds;
    uint32_t m_clothCount;
    HGrCloth* m_iCloths;
    uint32_t m_lightCount;
    HGrLight* m_lights;
    uint32_t m_lightningCount;
    HGrLightning* m_lightnings;
    uint32_t m_streakCount;
    HGrStreak* m_streaks;
    // Per streak record of the geometry, in the block of m_streaks.
    ModelStreakEntry* m_streakEmitters;
    uint32_t* m_streakEmitterNumbers; // in its streak, or MODEL_NO_STREAK_EMITTER
    CModelMaterialSet* m_iOpaqueMtls;
    CModelMaterialSet* m_fadeMtls;

    uint32_t m_actionPointCount;
    ModelActionSlot* m_actionPoints;
    HGrTexture m_blitTextures[MODEL_NUM_TEX_BLITIDS];
    uint8_t m_effectIds[4];
    uint32_t m_shadeMode;
    uint32_t m_effectModelIndex;
    uint32_t m_visBits;
    uint32_t m_opacity;
    uint32_t m_fade;
    uint32_t m_flags;
    uint32_t m_updateFlags;
    TArray<ModelSoundEntry> m_eventSounds{MODEL_EVENT_SOUND_GROWTH};
    TArray<ModelSoundValue> m_soundValues{MODEL_SOUND_VALUE_GROWTH};
    TArray<ModelSoundEntry> m_sounds{MODEL_SOUND_GROWTH};
    float m_params[MODEL_PARAMS][4];

    // The sequences the model plays, its crossfade or overlay and its
    // deformers.
    ModelAnimState m_anim;
    // Model time gathered since the clouds were last stepped.
    int32_t m_cloudTime = 0;
    // When the update found the textures ready (MODEL_STATE_TEXTURES_READY
    // says whether it has).
    int64_t m_readyTime = 0;
    // The cloths' level: reduced, or full as the build makes them.
    bool m_clothReduced = false;
};

// A new instance on the resources, given duplicates of the blit textures
// (null or six entries, each null or a texture) and built, under its handle.
HModel IModelCreateInstance(CModelSkeletonResource* skeleton, CModelGeometryResource* geometry,
                            uint32_t flags, const Coord3f* position, const HGrTexture blitTextures[]);

// The instance of a handle; a null or stale handle is the fatal assertion of
// the argument's name.
CModel* IModelGet(HModel model);
CModel* IModelGetLink(HModel linkModel);

// The instance's parts in the order its graphics model numbers them.
enum : uint32_t {
    MODEL_PART_GEOSET = 0,
    MODEL_PART_CLOUD = 1,
    MODEL_PART_CLOTH = 2,
    MODEL_PART_LIGHTNING = 3,
    MODEL_PART_STREAK = 4,
    MODEL_PARTS = 5,
};
constexpr uint32_t MODEL_NO_SUBMODEL = 0xFFFFFFFF;
// The submodel of the part's index-th record (geoset, cloud record, cloth
// record, lightning system, streak system), or MODEL_NO_SUBMODEL for a part
// the build left out (its handle in the instance's array is null) and for
// an unbuilt model.
uint32_t IModelGetPartSubmodel(const CModel* model, uint32_t part, uint32_t index);
// Whether the geometry's light takes a range: a directional one has none,
// whatever its record's far distance says.
bool IModelLightHasRange(const CModelGeometry& geom, uint32_t light);
// The submodels of a built model's graphics model: its geosets and the
// effects the build made.
uint32_t IModelGetSubmodelCount(const CModel* model);

// The instance's world transform from its position, forward, up and scale.
void IModelGetWorldMatrix(const CModel* model, GrMatrix* m);
// A point of model space placed by the instance's position, forward and up,
// without its scale: a sound's distance is the world's, not the model's size.
Coord3f IModelPlaceWithoutScale(const CModel& model, const float offset[3]);

// The file a skeleton's sound name means: a relative name of a skeleton
// loaded from a path lies beside the skeleton's file; other names stand.
bool IModelSoundPath(const CModelSkeletonResource& skeleton, const char16_t name[], char16_t path[],
                     unsigned pathChars);
// The file a skeleton's event-model name means: an archive skeleton names
// archive files as they stand, a loose one files beside its own, made full
// paths.
bool IModelEventModelPath(const CModelSkeletonResource& skeleton, const char16_t name[], char16_t path[],
                          unsigned pathChars);

// Keeps, in their first order, the whole triangles (three points each) that
// come nearest to the vertical line through ray (x, y), at most maxVertices
// points; a triangle's distance is its nearest corner's.
void IModelKeepNearestTriangles(TArray<Coord3f>* vertices, const float ray[2], uint32_t maxVertices);
