// The props component's records and the steps its files share.
#pragma once

#include "engine/map/props/props.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grpartition.h"

#include <cstdint>

struct MapProgress;

// The dependency list as indexes: name i starts at offsets[i].
struct PropsNames {
    const char16_t* list = nullptr;
    TArray<uint32_t> offsets;

    uint32_t Count() const { return offsets.Count(); }
    const char16_t* Get(uint32_t index) const { return list + offsets[index]; }
};
void IPropsIndexNames(const char16_t* names, PropsNames* out);

// A loaded prop record as read from, or about to be written to, chunk 0.
struct PropsRecord {
    uint16_t nameIndex;
    Coord3f position;
    Coord3f up;
    Coord3f forward;
    float scale;
    float radius;
    uint8_t flags;
    uint8_t footprintCount;
    uint32_t firstFootprint; // into the caller's point array
};

// What the collision build makes of the props and their model files.
struct PropsPathData {
    TArray<PropsCollisionPoint> points{10};
    TArray<uint16_t> planeOwners{128};
    TArray<Coord2f> portalPoints{32};
};

// Fills every record's radius and builds the path data: false (logged) when
// a name index is out of range or a point falls outside the range the path
// data can hold. progress may be null.
bool IPropsBuildCollision(TArray<PropsRecord>* records, const TArray<Coord2f>& footprints,
                          const PropsNames& names, MapProgress* progress, PropsPathData* path);

namespace IProps {

struct ModelData {
    char16_t* fileName;
    float radius;
    float height;
    float bottom;
    uint32_t flags;
    THashLink m_hashLink;
};

enum : uint32_t {
    MODEL_DATA_EXTENT_KNOWN = 0x1,
    MODEL_DATA_NO_FADE = 0x2,
};

struct IdRecord {
    uint32_t id;
    uint32_t propIndex;
    THashLink m_hashLink;
};

struct Color {
    uint32_t key;
    float brightness;
    float contrast;
    float hue;
    float saturation;
    float value;
};

struct Callback {
    uintptr_t context;
    PropsTextureCallback callback;
};

struct Prop {
    uint16_t color;
    uint16_t callback;
    PartitionEntry m_partitionEntry;
    uint32_t mainStamp;
    uint32_t reflectionStamp;
    uint32_t index;
    Coord3f position;
    Coord3f forward;
    Coord3f up;
    float scale;
    ModelData* modelData;
    HModel model;
    uint32_t lastFrame;
    uint32_t frameStamp;
    uint32_t grIndex;
    uint32_t grCount;
    uint32_t sequence;
    uint32_t sequenceFlags;
    uint32_t flags;
    float opacity;
    float hold;
    uint32_t footprintCount;
    uint32_t firstFootprint;
    IdRecord* idRecord;
    char16_t* textureName;
};

} // namespace IProps

struct MapProps {
    TArray<IProps::IdRecord*> idRecords;
    HASH_DECLARE(IProps::IdRecord, m_hashLink) idHash;
    HASH_DECLARE(IProps::ModelData, m_hashLink) modelData;
    TArray<IProps::Color> colors{10};
    TArray<IProps::Callback> callbacks{32};
    Coord3f viewEye;
    Coord3f viewVector;
    float viewLength;
    Coord3f viewDirection;
    TArray<Coord2f> m_vertexArray;
    float viewDistance;
    uint32_t updatesDisabled;
    uint32_t visMode;
    TArray<IProps::Prop*> globalProps{64};
    CPartition partition;
    uint32_t queryStamp;
    uint32_t queryRadius;
    uint32_t visLevel;
    // The cells of the latest view query, kept for the next.
    TArray<PartitionVisCell> seenCells{64};
    TArray<IProps::Prop*> propArray{64};
    TArray<HGrModel> grModels{64};
    TArray<IProps::Prop*> reflectionList{64};
    TArray<IProps::Prop*> mainList{64};
    uint32_t frameCounter;
    PropsPathData path;
    HGrTexture reflectionTexture;
    // Set once a view direction that is no direction was logged.
    uint32_t badViewLogged;
};

// The camera of the frame: the eye, the way to the target, its length and
// direction.
void IPropsSetView(MapProps* props, const Coord3f& eye, const Coord3f& target);
// What the passes ask of the models, replaced by tests that watch the
// steps and opacities the props hand on; null restores the model's own.
using IPropsModelUpdateProc = void (*)(HModel model, float elapsedSeconds, TArray<HGrModel>* grModels,
                                       uint32_t updateFlags);
using IPropsModelOpacityProc = void (*)(HModel model, uint32_t opacity);
void IPropsSetModelProcs(IPropsModelUpdateProc update, IPropsModelOpacityProc setOpacity);
// Rebuilds both view lists from the cells the ground mask (main list) and
// the water mask (reflection list) see around the eye, and the global props.
void IPropsUpdateView(MapProps* props, const Coord3f& eye, const Coord3f& target, float farDistance,
                      const uint32_t* groundMask, const uint32_t* waterMask);
// One step of a prop's fade in the main pass.
void IPropsUpdateOpacity(MapProps* props, float elapsedSeconds, IProps::Prop* prop);

// Gives a prop its model, the first time it comes into view.
void IPropsCreateModel(MapProps* props, IProps::Prop* prop);
// The pieces of an import, each false (logged) on a refusal.
IProps::Prop* IPropsAdd(MapProps* props, const PropsRecord& record, const char16_t* fileName,
                        const Coord2f* footprint);
bool IPropsAddId(MapProps* props, uint32_t id, uint32_t propIndex);
bool IPropsSetTextureName(MapProps* props, uint32_t propIndex, const char16_t* name);
