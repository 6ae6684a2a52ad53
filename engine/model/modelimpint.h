// Impostors inside the model system: a distant model drawn as one quad that
// faces the camera and shows a picture of the model, rendered earlier from
// one of eight directions around it into a rectangle of a texture sheet.
//
// An impostor is an index into the module's record table (0: none). Models
// of one geometry, skeleton, facing octant and render flag share a target
// set: its eight pictures, each with a rectangle of a sheet while it holds
// one. Pictures are rendered on first demand; every half second of model
// time, once no sheet has room left, the pictures the most impostors wanted
// in the last frame take the rectangles of pictures nobody wanted. Between
// model and quad the update crossfades over 1.5 s of model time.
//
// Model creation and destruction, the placement calls, the update and the
// link placement call in here; the shell restores and releases the sheets
// with the device (model.h).
#pragma once

#include "engine/model/mdlskeleton.h"
#include "engine/model/modelint.h"
#include "engine/model/modelviewint.h"

#include "base/rtl/core/coord.h"
#include "base/rtl/core/hash.h"

#include <cstdint>

HANDLE_DECLARE(HGrMaterial);     // grmaterial.h
HANDLE_DECLARE(HGrTextureSheet); // grsheet.h

constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
// The crossfade: 0 is the model alone, MODEL_IMPOSTOR_FADE the quad alone,
// and -1 no decision yet.
constexpr int32_t MODEL_IMPOSTOR_FADE = 150000;
constexpr int32_t MODEL_IMPOSTOR_UNDECIDED = -1;
// The rebalance of the sheets runs at most this often (model time).
constexpr int64_t MODEL_IMPOSTOR_REFRESH = 50000;
constexpr uint32_t MODEL_IMPOSTOR_SHEETS = 14;
constexpr uint32_t MODEL_IMPOSTOR_SHEET_EDGE = 256;
constexpr uint32_t MODEL_IMPOSTOR_PICTURE_EDGE = 32;
// The pictures' eyes stand this far out (times the impostor distance) and
// this far above the ground; they look at a point this high on the model.
constexpr float MODEL_IMPOSTOR_EYE_REACH = 0.9659258f; // cos 15 degrees
constexpr float MODEL_IMPOSTOR_EYE_HEIGHT = 205.4f;
constexpr float MODEL_IMPOSTOR_TARGET_HEIGHT = 76.0f;
// Device capability bits (metric 19): render targets, and pixel programs,
// which give the picture its effect pass.
constexpr uint32_t MODEL_IMPOSTOR_CAPS_RENDER_TARGETS = 0x100000;
constexpr uint32_t MODEL_IMPOSTOR_CAPS_PIXEL_PROGRAMS = 0x8000;
// The quad's layer, and its tag (with the skeleton's archive file id).
constexpr int MODEL_IMPOSTOR_QUAD_LAYER = 3;
constexpr uint32_t MODEL_IMPOSTOR_QUAD_TAG = 0xC0000000;

// The state of a picture.
enum : uint32_t {
    IMP_STATUS_NOT_AVAILABLE = 0, // no rectangle
    IMP_STATUS_READY = 1,         // holds a rectangle
};

// The counters, which only count.
enum : uint32_t {
    IMP_COUNTER_TARGETS_ORDERED = 0, // pictures of sets with the order flag
    IMP_COUNTER_TARGETS_UNORDERED = 1,
    IMP_COUNTER_TARGETS_FULL = 2, // 32 x 32
    IMP_COUNTER_TARGETS_HALF = 3, // one side halved
    IMP_COUNTER_TARGETS = 4,      // every picture with a rectangle
    IMP_COUNTERS = 5,
};

// One picture of a target set.
struct ModelImpostorTarget {
    float eye[3];
    int64_t lastUse; // the model time of the frame that last wanted it
    uint32_t uses;   // how many impostors wanted it in that frame
    uint32_t width;  // rectangle size in texels
    uint32_t height;
    HGrMaterial mtl;
    HGrTexture renderTarget; // the rectangle as a texture
    uint32_t status;
    float uMin, vMin, uMax, vMax;
    int32_t maxTransition; // the largest transition among its users in that frame
};

// The camera every picture of a set is rendered with: the window on its
// near plane and the near plane's distance.
struct ModelImpostorCamera {
    float window[4]; // xMin, yMin, xMax, yMax
    float nearDistance;
};

// Models of one geometry, skeleton, facing octant and render flag share
// one set of pictures.
struct ModelImpostorTargetSet {
    CModelGeometryResource* geom;
    CModelSkeletonResource* skel;
    uint32_t octant;
    int renderFlag;
    // The geometry has no layered materials: the picture's effect goes into
    // its one pass instead of a second one.
    bool orderFlag;
    uint32_t count; // references; 0 on the free list
    uint32_t index;
    uint32_t numAngles;
    float position[3];
    float forward[3];
    ModelImpostorCamera camera;
    ModelImpostorTarget targets[MODEL_IMPOSTOR_ANGLES];
    THashLink hashLink;
};

// The angle of a horizontal direction from the viewer to a model.
uint32_t IModelImpostorAngle(float x, float y);
// The rectangle of a skeleton's pictures.
void IModelImpostorPictureSize(const ModelExtent& extent, uint32_t* width, uint32_t* height);
// The camera of a set of a skeleton of impostor distance distance.
ModelImpostorCamera IModelImpostorCameraOf(const ModelExtent& extent, float distance);
// Whether a camera of the extent and distance can render pictures and give
// a quad: finite, in front of the eye and of some size (extents from a file
// may be anything).
bool IModelImpostorCameraUsable(const ModelImpostorCamera& camera, const ModelExtent& extent, float distance);
// The quad's four vertices (x, y, z, u, v) for a set's camera.
void IModelImpostorQuadVertices(const ModelImpostorCamera& camera, const ModelExtent& extent, float distance,
                                float vertices[4][5]);
// The quad's alpha and the model's fade value at a transition; whether the
// transition is complete.
bool IModelImpostorFadeValues(uint32_t opacity, int32_t transition, uint8_t* alpha, uint8_t* fadeValue);

// The records. Create never gives 0; destroy of 0 does nothing and gives 0.
uint32_t IModelImpostorCreate(CModelGeometryResource* geometry, CModelSkeletonResource* skeleton,
                              const Coord3f* position, float forwardX, float forwardY, float forwardZ,
                              const Coord3f* up, uint32_t numAngles, int renderFlag);
int IModelImpostorDestroy(uint32_t impostorId);
void IModelImpostorPlace(uint32_t impostorId, const Coord3f* position, float forwardX, float forwardY,
                         float forwardZ, const Coord3f* up);
// The model's impostor follows its position, forward and up; nothing for
// a model without one.
void IModelImpostorFollow(const CModel* model);

// Once a frame, with the model time before the frame's advance.
void IModelImpostorFrameStep(int64_t now);

// The draw decision for a view: whether the quad is to be drawn. *decided
// is set once the impostor took the decision (a model near the viewer
// under the quad-only flag is not decided).
bool IModelImpostorDecide(uint32_t impostorId, const ModelViewEntry* view, float cullDistance, int64_t now,
                          uint32_t updateFlags, int* decided);
int32_t IModelImpostorGetTransition(uint32_t impostorId);
HGrModel IModelImpostorGetQuad(uint32_t impostorId);
// The quad's world transform 0: facing the view at the impostor's place,
// tilted as the model stands, at the model's scale.
void IModelImpostorPlaceQuad(uint32_t impostorId, const float rows[3][4], const float viewDir[2],
                             const float* scale);
// The quad's alpha and the model's fade value from the transition; whether
// the transition is complete.
bool IModelImpostorFade(uint32_t impostorId, float opacity, uint8_t* fadeValue);

// What the update asks: whether the impostor draws the model (which ends
// the model's update), and whether a transition is under way.
bool IModelImpostorDraw(CModel* model, TArray<HGrModel>* grModels, uint32_t updateFlags);
bool IModelImpostorHasTransition(const CModel* model);

// For tests and tools: the set of an impostor, a picture of a set, the
// sheets, the counters.
uint32_t IModelImpostorGetTargetSet(uint32_t impostorId);
const ModelImpostorTarget& IModelImpostorGetTarget(uint32_t targetId, uint32_t angle);
uint32_t IModelImpostorGetTargetSetCount(); // sets in use
HGrMaterial IModelImpostorGetQuadMaterial(uint32_t impostorId);
HGrMaterial IModelImpostorGetDummyMaterial();
uint32_t IModelImpostorGetSheetCount(uint32_t* freeCount, uint32_t* fullCount);
HGrTextureSheet IModelImpostorGetSheet(uint32_t index); // the free ones first
uint32_t IModelImpostorGetCounter(uint32_t counter);

// The module's two halves share these: the set of an index, and the
// picture renderer, which says whether a picture came out.
ModelImpostorTargetSet* IModelImpostorSet(uint32_t targetId);
bool IModelImpostorRenderPicture(uint32_t targetId, uint32_t angle);
// The built-in picture material's file bytes (generated at build).
const uint8_t* IModelImpostorPictureMaterial(uint32_t* bytes);
