// Impostors: the records, the shared target sets, the sheets and their
// rebalance, the draw decision and the crossfade (the pictures themselves
// are rendered in modelimprender.cpp).
//
// Everything lives in one module object made at start-up: the records and
// the sets are kept by index, each with a dummy at index 0 so that 0 means
// none, and freed entries are reused from free lists. A record's index is
// what the model keeps; every call checks it.
//
// A picture holds a rectangle of a sheet from its first demand until the
// rebalance gives the rectangle to a picture more impostors want, its set
// goes, or the device goes. A quad whose picture went shows the dummy
// material until its next decision.

#include "engine/model/modelimpint.h"

#include "engine/model/mdlgeometry.h"
#include "engine/model/mdlskeleton.h"
#include "engine/model/modelres.h"
#include "engine/model/modeltimeint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grsheet.h"
#include "engine/gr/grtransform.h"
#include "engine/model/modelkeysint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The camera offsets of the eight pictures: horizontal, of length cos 15
// degrees, at -22.5 degrees and on in steps of -45.
constexpr float IMP_ANGLE_DIRECTIONS[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f},
};

// The update flags the decision reads: the quad alone, and a frame that
// holds the crossfade and records no use.
constexpr uint32_t IMP_UPDATE_QUAD_ONLY = MODEL_UPDATE_QUAD_ONLY;
constexpr uint32_t IMP_UPDATE_HOLD = MODEL_UPDATE_KEEP_DETAIL;

// Extents past these give pictures of one halved side.
constexpr float IMP_WIDE_RADIUS = 45.0f;
// A radius is half a width, so the radius limit of 45 and this height limit of 90 describe the
// same size of model.
constexpr float IMP_TALL_HEIGHT = 90.0f;

// The picture's coordinates keep clear of the rectangle's edge by this
// much, so that filtering never reads the neighbour's texels.
constexpr float IMP_UV_INSET = 0.006f;

// A vertex is a position of three floats and one coordinate pair, which is why IMakeQuad passes
// rows of five floats.
constexpr uint32_t IMP_QUAD_VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
static_assert(IMP_QUAD_VERTEX_FORMAT == 0x101);
// The triangles 0-2-1 and 1-2-3 run along their shared edge in opposite directions, so both wind
// the same way when the corners come in strip order.
constexpr uint16_t IMP_QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};
constexpr uint32_t IMP_WHITE = 0xFFFFFFFF;
// The dummy's layer: its white blended by the quad's alpha.
constexpr uint32_t IMP_DUMMY_TEXOP = 7;
constexpr uint32_t IMP_DUMMY_TEXFLAGS = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_CONSTANT_ALPHA;

// One impostor's record. While it is live its index equals its slot in the module's array; a free
// slot and the dummy hold 0 there, which is how the loops tell them apart.
struct ModelImpostor {
    // Null while there is no dummy material to build it with; IModelImpostorDecide makes it when
    // it is first needed after a restore.
    HGrModel quad;
    // The material last set on the quad, kept for comparison with a picture's material. The target
    // owns a picture's material and the module owns the dummy, so nothing is closed through this
    // field.
    HGrMaterial currentMtl;
    // The alpha last sent to the quad, so that IModelImpostorFade sends a colour only when it
    // changes.
    uint8_t quadAlpha;
    uint32_t numAngles;
    uint32_t targetSet;
    float position[3];
    // The time of the last decision that moved the transition; the next one moves it by the time
    // passed since.
    int64_t lastTime;
    // Runs from 0, where the model draws alone, to MODEL_IMPOSTOR_FADE, where the quad draws
    // alone. MODEL_IMPOSTOR_UNDECIDED marks a record that has had no decision yet.
    int32_t transition;
    // Both tilts are unit quaternions about the y axis with w last, and IModelImpostorPlaceQuad
    // blends them by the direction of view.
    float tiltA[4];
    float tiltB[4];
    uint32_t index;
};

// The module object.
struct ImpostorModule {
    ImpostorModule() {
        // The dummies make the first real index 1. Without them the first impostor would get index
        // 0 and trip the newIndex assertion in IModelImpostorCreate.
        impostors.Add(new ModelImpostor{});
        sets.Add(new ModelImpostorTargetSet{});
    }
    ~ImpostorModule() {
        for (ModelImpostor* impostor : impostors)
            delete impostor;
        for (ModelImpostorTargetSet* set : sets) {
            // The table links sets through their own hashLink member, so a set is unlinked before
            // its memory goes.
            setTable.Remove(set);
            delete set;
        }
    }

    TArray<ModelImpostor*> impostors;
    TArray<uint32_t> freeImpostors;
    // The arrays hold pointers, so a set or a record stays at its address when the array grows,
    // and references to its targets stay good.
    TArray<ModelImpostorTargetSet*> sets;
    TArray<uint32_t> freeSets;
    HASH_DECLARE(ModelImpostorTargetSet, hashLink) setTable;
    // A sheet is in exactly one of the two lists. Allocation looks through the free list alone, so
    // IMoveSheets has to run after a release before room on a full sheet can be found.
    TArray<HGrTextureSheet> freeSheets;
    TArray<HGrTextureSheet> fullSheets;
    bool enabled = false;
    // Set when a picture takes a rectangle and cleared by the frame step; while it is false the
    // step has no reason to rebalance.
    bool sheetsChanged = false;
    HGrMaterial dummyMtl = nullptr;
    // The device's reset count as last seen; a different value in the frame step means the texels
    // were lost.
    uint32_t resetCount = 0;
    int64_t lastStep = 0;
    uint32_t perfCounts[IMP_COUNTERS] = {};
};

ImpostorModule& IModule() {
    // The object is built on the first call, so it exists before any use whatever the order in
    // which other static objects are constructed.
    static ImpostorModule s_module;
    return s_module;
}

ModelImpostor* IGetImpostor(uint32_t impostorId) {
    ImpostorModule& module = IModule();
    ASSERTMSG(impostorId, "impostorId");
    ASSERTMSG(impostorId < module.impostors.Count(), "impostorId < m_impostors.Count()");
    ModelImpostor* const impostor = module.impostors[impostorId];
    // Destroying an impostor zeroes its index, so a stale id is caught here until its slot is
    // taken again.
    ASSERTMSG(impostor->index == impostorId, "m_impostors[impostorId]->index == impostorId");
    return impostor;
}

ModelImpostorTarget& IGetTarget(uint32_t targetId, uint32_t angle) {
    ModelImpostorTargetSet* const set = IModelImpostorSet(targetId);
    // The limit is the set's own number of angles, which can be smaller than
    // MODEL_IMPOSTOR_ANGLES.
    ASSERTMSG(angle < set->numAngles, "angle < m_targetSetRef[targetId]->numAngles");
    return set->targets[angle];
}

// The impostor distance: the skeleton's cull distance.
float IDistance(const CModelSkeletonResource* skeleton) {
    // This is the plain distance. The cull distance that IModelImpostorDecide receives is squared,
    // so the two must not be mixed.
    return skeleton->m_skel.m_cullDistance;
}

const ModelExtent& IExtent(const CModelSkeletonResource* skeleton) {
    return skeleton->m_skel.m_extents[0];
}

// The key words of a set, hashed byte by byte.
uint32_t IKeyHash(const CModelGeometryResource* geometry, const CModelSkeletonResource* skeleton,
                  uint32_t octant, int renderFlag) {
    uint32_t hash = HASH_START;
    // The pointers are hashed as addresses, so sharing goes by the identity of the resources and
    // not by their contents. The flag passes through 32 unsigned bits first, so a negative value
    // is not sign-extended.
    const uint64_t words[4] = {(uint64_t)(uintptr_t)geometry, (uint64_t)(uintptr_t)skeleton, octant,
                               (uint64_t)(uint32_t)renderFlag};
    for (const uint64_t word : words) {
        for (unsigned shift = 0; shift < 64; shift += 8)
            hash = HashStep(hash, (uint8_t)(word >> shift));
    }
    return hash;
}

// A horizontal direction made unit; a zero one stays zero.
void IHorizontalUnit(float x, float y, float out[2]) {
    const float length = std::sqrt(x * x + y * y);
    // The negated test also catches a length that is not a number. The zero direction that results
    // is still usable: IModelImpostorAngle turns it into 5.
    if (!(length > 0.0f)) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        return;
    }
    out[0] = x / length;
    out[1] = y / length;
}

void INormalise4(float x, float y, float z, float w, float out[4]) {
    // There is no guard against a zero length because the callers pass one component of -1, which
    // keeps the length at 1 or more.
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    out[0] = x / length;
    out[1] = y / length;
    out[2] = z / length;
    out[3] = w / length;
}

// Two rotations that tilt the quad as a model standing on a slope leans:
// one for a view along the model's side, one along its front.
void IComputeTilt(ModelImpostor* impostor, const float forward[2], const Coord3f& up) {
    // With a unit forward, c is how far the up vector leans to the model's side and g how far it
    // leans along its front. Both are 0 for an upright model.
    const float c = forward[1] * up.x - up.y * forward[0];
    const float g = up.x * forward[0] + forward[1] * up.y;
    // Squaring by the absolute value keeps the sign: a lean of -0.5 becomes -0.25, so small leans
    // tilt the quad less than in proportion.
    const float c2 = c * std::fabs(c);
    const float g2 = g * std::fabs(g);
    // An upright model has c2 and g2 of 0, so both tilts become {0, -1, 0, 0}, a half turn about
    // y, and a lean shows up in w. With up pointing level or down the roles swap, and no lean
    // gives {0, 0, 0, -1}, which is no rotation.
    if (up.z > 0.0f) {
        INormalise4(0.0f, -1.0f, 0.0f, c2, impostor->tiltA);
        INormalise4(0.0f, -1.0f, 0.0f, g2, impostor->tiltB);
    } else {
        INormalise4(0.0f, c2, 0.0f, -1.0f, impostor->tiltA);
        INormalise4(0.0f, g2, 0.0f, -1.0f, impostor->tiltB);
    }
}

bool IAnyFreeSheetCanAlloc(uint32_t width, uint32_t height) {
    // This only asks and reserves nothing, so the answer holds until the next allocation.
    for (const HGrTextureSheet sheet : IModule().freeSheets) {
        if (GrTextureSheetCanAlloc(sheet, {width, height}))
            return true;
    }
    return false;
}

// Full sheets go to the full list and sheets with room again back to the
// free one.
void IMoveSheets() {
    ImpostorModule& module = IModule();
    // New lists are built and moved in at the end, since the old ones are being walked meanwhile.
    // Sheets that regained room go behind those that were free already, so allocation, which takes
    // the first sheet that fits, keeps filling the earlier ones.
    TArray<HGrTextureSheet> nowFull;
    TArray<HGrTextureSheet> stillFree;
    for (const HGrTextureSheet sheet : module.freeSheets)
        (GrTextureSheetIsFull(sheet) ? nowFull : stillFree).Add(sheet);
    TArray<HGrTextureSheet> stillFull;
    for (const HGrTextureSheet sheet : module.fullSheets)
        (GrTextureSheetIsFull(sheet) ? stillFull : stillFree).Add(sheet);
    for (const HGrTextureSheet sheet : nowFull)
        stillFull.Add(sheet);
    module.freeSheets = std::move(stillFree);
    module.fullSheets = std::move(stillFull);
}

void ICountPicture(const ModelImpostorTargetSet& set, const ModelImpostorTarget& target, int step) {
    // A picture adds to three counters: ordered or unordered, full or half size, and the total. A
    // step of -1 converts to the largest unsigned value, and the wrapping addition then takes one
    // away. A target's size is fixed when its set is made, so a release undoes the same counters
    // its allocation raised.
    uint32_t* const counts = IModule().perfCounts;
    const bool full =
        target.width == MODEL_IMPOSTOR_PICTURE_EDGE && target.height == MODEL_IMPOSTOR_PICTURE_EDGE;
    counts[set.orderFlag ? IMP_COUNTER_TARGETS_ORDERED : IMP_COUNTER_TARGETS_UNORDERED] += (uint32_t)step;
    counts[full ? IMP_COUNTER_TARGETS_FULL : IMP_COUNTER_TARGETS_HALF] += (uint32_t)step;
    counts[IMP_COUNTER_TARGETS] += (uint32_t)step;
}

// Gives a picture's rectangle back; the quads showing it show the dummy.
void IReleasePicture(uint32_t targetId, uint32_t angle) {
    ImpostorModule& module = IModule();
    ModelImpostorTargetSet* const set = IModelImpostorSet(targetId);
    ModelImpostorTarget& target = IGetTarget(targetId, angle);
    // The picture must hold a rectangle, but its material may be missing: IRenderOrGiveBack comes
    // here when rendering failed.
    ASSERTMSG(target.renderTarget, "m_targetSetRef[targetId]->targets[angle].renderTarget");
    ASSERTMSG(module.perfCounts[IMP_COUNTER_TARGETS], "s_perfCounts[IMP_COUNTER_TARGETS]");
    ASSERTMSG(module.dummyMtl, "s_dummyMtl");
    // The quads are moved to the dummy before the handle is closed, so no record of this set is
    // left comparing against a closed material.
    if (target.mtl) {
        // A target keeps no list of the quads that show it, so all records are searched. A
        // matching record has a quad, because ICloseQuad clears the material together with the
        // quad.
        for (uint32_t id = 1; id < module.impostors.Count(); ++id) {
            ModelImpostor* const impostor = module.impostors[id];
            if (impostor->index != id || impostor->targetSet != targetId ||
                impostor->currentMtl != target.mtl)
                continue;
            GrModelSetMaterial(impostor->quad, module.dummyMtl);
            impostor->currentMtl = module.dummyMtl;
        }
        HandleClose((HHandle)target.mtl);
        target.mtl = nullptr;
    }
    HandleClose((HHandle)target.renderTarget);
    target.renderTarget = nullptr;
    // The status goes back together with the rectangle, which lets IAllocPicture take the target
    // again. The sheet lists are not sorted here; callers that free room on a full sheet follow
    // with IMoveSheets.
    target.status = IMP_STATUS_NOT_AVAILABLE;
    target.uses = 0;
    ICountPicture(*set, target, -1);
}

// A rectangle of the picture's size from the first free sheet with room.
bool IAllocPicture(uint32_t targetId, uint32_t angle) {
    ImpostorModule& module = IModule();
    ModelImpostorTargetSet* const set = IModelImpostorSet(targetId);
    ModelImpostorTarget& target = IGetTarget(targetId, angle);
    ASSERTMSG(target.status == IMP_STATUS_NOT_AVAILABLE,
              "m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE");
    // The first sheet that fits wins. When none does, the target is left as it was and the caller
    // sees false.
    for (const HGrTextureSheet sheet : module.freeSheets) {
        uint32_t rect[4];
        const HGrTexture texture = GrTextureSheetAllocTexture(sheet, {target.width, target.height}, rect);
        if (!texture)
            continue;
        // The rectangle comes in texels as left, top, right and bottom and is stored as fractions
        // of the sheet: an edge halfway across becomes 0.5.
        const float edge = (float)MODEL_IMPOSTOR_SHEET_EDGE;
        target.renderTarget = texture;
        target.uMin = (float)rect[0] / edge;
        target.vMin = (float)rect[1] / edge;
        target.uMax = (float)rect[2] / edge;
        target.vMax = (float)rect[3] / edge;
        // Ready means that the picture holds a rectangle, not that it has been drawn; the callers
        // render it straight afterwards.
        target.status = IMP_STATUS_READY;
        ICountPicture(*set, target, 1);
        // Room has shrunk, so the next due frame step checks whether the sheets have run short.
        module.sheetsChanged = true;
        return true;
    }
    return false;
}

// Renders a picture that has its rectangle. One that cannot be rendered
// now (its model draws nothing yet) gives the rectangle back, to be tried
// again at a later decision.
bool IRenderOrGiveBack(uint32_t targetId, uint32_t angle) {
    if (IModelImpostorRenderPicture(targetId, angle))
        return true;
    IReleasePicture(targetId, angle);
    return false;
}

void IReleaseSetPictures(uint32_t targetId) {
    ModelImpostorTargetSet* const set = IModelImpostorSet(targetId);
    for (uint32_t angle = 0; angle < set->numAngles; ++angle) {
        // IReleasePicture asserts a rectangle, so pictures without one are passed over. This also
        // makes the call harmless for free sets, which ModelImpostorRelease walks too.
        if (set->targets[angle].renderTarget)
            IReleasePicture(targetId, angle);
    }
}

uint32_t IAcquireSet(uint32_t impostorId, CModelGeometryResource* geometry, CModelSkeletonResource* skeleton,
                     uint32_t octant, int renderFlag, const float forward[2]) {
    // The caller receives one counted reference and gives it back through IReleaseSet. The
    // impostor's position and number of angles must be filled in already: a new set copies them,
    // and impostors that join later share the pictures taken from the first one's place.
    ImpostorModule& module = IModule();
    const uint32_t hash = IKeyHash(geometry, skeleton, octant, renderFlag);
    // The hash only narrows the search; the four key values are compared in full, so a collision
    // cannot join two different sets.
    ModelImpostorTargetSet* const existing =
        module.setTable.Find(hash, [&](const ModelImpostorTargetSet& set) {
            return set.geom == geometry && set.skel == skeleton && set.octant == octant &&
                   set.renderFlag == renderFlag;
        });
    if (existing) {
        ASSERTMSG(existing->count, "existing->count");
        ASSERTMSG(existing->skel == skeleton, "existing->skel == skel");
        ++existing->count;
        return existing->index;
    }
    uint32_t targetId;
    if (module.freeSets.Count()) {
        // The slot freed last is reused first. It left the hash table before it joined the free
        // list, so overwriting the whole set, link included, disturbs nothing.
        targetId = module.freeSets.Last();
        module.freeSets.Pop();
    } else {
        targetId = module.sets.Count();
        module.sets.Add(new ModelImpostorTargetSet{});
    }
    ModelImpostorTargetSet* const set = module.sets[targetId];
    *set = ModelImpostorTargetSet{};
    const ModelImpostor* const impostor = module.impostors[impostorId];
    set->geom = geometry;
    set->skel = skeleton;
    set->octant = octant;
    set->renderFlag = renderFlag;
    set->orderFlag = geometry->m_geom.m_layeredMtlCount == 0;
    set->count = 1;
    set->index = targetId;
    ASSERTMSG(impostor->numAngles, "m_impostors[impostorId]->numAngles");
    set->numAngles = impostor->numAngles;
    for (uint32_t axis = 0; axis < 3; ++axis)
        set->position[axis] = impostor->position[axis];
    set->forward[0] = forward[0];
    set->forward[1] = forward[1];
    const float distance = IDistance(skeleton);
    const ModelExtent& extent = IExtent(skeleton);
    // The camera depends on the extent and the distance alone, so one serves all angles of the set
    // and also sizes the quad in IMakeQuad.
    set->camera = IModelImpostorCameraOf(extent, distance);
    uint32_t width;
    uint32_t height;
    IModelImpostorPictureSize(extent, &width, &height);
    for (uint32_t angle = 0; angle < set->numAngles; ++angle) {
        ModelImpostorTarget& target = set->targets[angle];
        target.width = width;
        target.height = height;
        // The directions are cos 15 degrees long, not 1, so a distance of 100 puts the eye of
        // angle 0 at about +89.24 in x and -36.96 in y from the model.
        target.eye[0] = set->position[0] + distance * IMP_ANGLE_DIRECTIONS[angle][0];
        target.eye[1] = set->position[1] + distance * IMP_ANGLE_DIRECTIONS[angle][1];
        target.eye[2] = set->position[2] - MODEL_IMPOSTOR_EYE_HEIGHT;
    }
    // The set goes into the table once its key fields are filled, since Find compares them.
    module.setTable.Insert(set, hash);
    return targetId;
}

void IReleaseSet(uint32_t targetId) {
    ImpostorModule& module = IModule();
    ModelImpostorTargetSet* const set = IModelImpostorSet(targetId);
    ASSERTMSG(set->count, "m_targetSetRef[targetId]->count");
    // Other impostors still share the set, so its pictures stay.
    if (--set->count)
        return;
    // The pictures go while the set can still be looked up by its index and the impostor still
    // names it, because IReleasePicture relies on both.
    IReleaseSetPictures(targetId);
    IMoveSheets();
    // A set without users must leave the table, or IAcquireSet could find it and trip its
    // assertion on the count.
    module.setTable.Remove(set);
    module.freeSets.Add(targetId);
}

void IMakeQuad(ModelImpostor* impostor) {
    ImpostorModule& module = IModule();
    // Calling this again is cheap, so creation and every decision that has room may do so. Without
    // a dummy material nothing is made, and a later decision tries again.
    if (impostor->quad || !module.dummyMtl)
        return;
    const ModelImpostorTargetSet* const set = IModelImpostorSet(impostor->targetSet);
    float vertices[4][5];
    // The quad's shape comes from the skeleton and the camera, not from the octant, so it stays
    // right when IModelImpostorPlace moves the impostor to another set of the same model.
    IModelImpostorQuadVertices(set->camera, IExtent(set->skel), IDistance(set->skel), vertices);
    const HGrGeoset geoset = GrGeosetCreate(4, IMP_QUAD_VERTEX_FORMAT, vertices, 6, IMP_QUAD_INDICES, 0);
    const HHandle geometry = (HHandle)geoset;
    impostor->quad = GrModelCreate(1, &geometry, &module.dummyMtl, nullptr, nullptr);
    // The local handle is closed once the model is built, which leaves the quad as the holder of
    // the geoset.
    HandleClose((HHandle)geoset);
    impostor->currentMtl = module.dummyMtl;
    // This has to match the colour a new quad starts with, because IModelImpostorFade sends
    // nothing while the alpha is unchanged.
    impostor->quadAlpha = MODEL_ALPHA_OPAQUE;
    GrModelSetLayer(impostor->quad, MODEL_IMPOSTOR_QUAD_LAYER);
    const uint32_t fileId = ExtractArchiveFileId(set->skel->m_fileName, nullptr);
    GrModelSetTag(impostor->quad, MODEL_IMPOSTOR_QUAD_TAG | fileId);
}

void ICloseQuad(ModelImpostor* impostor) {
    // The quad may be null here, for free records and for those that have had no device. The
    // stored alpha can stay, as IMakeQuad sets it anew.
    HandleCloseSafe((HHandle)impostor->quad);
    impostor->quad = nullptr;
    impostor->currentMtl = nullptr;
}

// The quad shows the picture's rectangle, flipped upright.
void IShowPicture(ModelImpostor* impostor, const ModelImpostorTarget& target) {
    // Both the quad and the picture's material must exist; IModelImpostorDecide sees to that
    // before calling.
    GrModelSetMaterial(impostor->quad, target.mtl);
    impostor->currentMtl = target.mtl;
    const float u0 = target.uMin + IMP_UV_INSET;
    const float v0 = target.vMin + IMP_UV_INSET;
    // For quad coordinates from 0 to 1, a rectangle from 0.25 to 0.5 on both axes gives u from
    // 0.256 to 0.494. The negative scale makes v run from 0.744 down to 0.506.
    const float translation[3] = {u0, 1.0f - v0, 0.0f};
    const float scale[3] = {(target.uMax - IMP_UV_INSET) - u0, -((target.vMax - IMP_UV_INSET) - v0), 1.0f};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, translation);
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    // The call takes the matrix from the top of the texture stack, so the matrix is built between
    // a push and a pop and the caller's own is left untouched.
    GrModelSetTexTransform(impostor->quad, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void IMakeSheets() {
    ImpostorModule& module = IModule();
    HGrTexture textures[MODEL_IMPOSTOR_SHEETS];
    for (HGrTexture& texture : textures) {
        const HGrTextureSheet sheet =
            GrTextureSheetCreate({MODEL_IMPOSTOR_SHEET_EDGE, MODEL_IMPOSTOR_SHEET_EDGE});
        module.freeSheets.Add(sheet);
        texture = GrTextureSheetGetTexture(sheet);
    }
    // The textures are fetched into an array so that one call can preload them all; the handles
    // are needed for nothing else and are closed right after.
    GrDevicePreloadTextures(nullptr, MODEL_IMPOSTOR_SHEETS, textures);
    for (const HGrTexture texture : textures)
        HandleCloseSafe((HHandle)texture);
}

void ICloseSheets() {
    ImpostorModule& module = IModule();
    // Pictures hold rectangles of these sheets, so ModelImpostorRelease gives the pictures back
    // first.
    for (const HGrTextureSheet sheet : module.freeSheets)
        HandleClose((HHandle)sheet);
    for (const HGrTextureSheet sheet : module.fullSheets)
        HandleClose((HHandle)sheet);
    module.freeSheets.Clear();
    module.fullSheets.Clear();
}

bool IRenderTargetsUsable() {
    return ((uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & MODEL_IMPOSTOR_CAPS_RENDER_TARGETS) != 0;
}

// After a reset the rectangles' texels are gone: every picture that had
// one is drawn again, or, without render targets, everything goes.
void IOnReset() {
    ImpostorModule& module = IModule();
    if (!IRenderTargetsUsable()) {
        // The records and sets outlive this call, so a later ModelImpostorRestore can serve the
        // same impostor ids again.
        ModelImpostorRelease();
        return;
    }
    if (!module.freeSheets.Count() && !module.fullSheets.Count() && module.enabled)
        IMakeSheets();
    for (uint32_t targetId = 1; targetId < module.sets.Count(); ++targetId) {
        ModelImpostorTargetSet* const set = module.sets[targetId];
        if (!set->count)
            continue;
        for (uint32_t angle = 0; angle < set->numAngles; ++angle) {
            ModelImpostorTarget& target = set->targets[angle];
            // Pictures without a rectangle had no texels to lose and wait for their next decision.
            if (target.status != IMP_STATUS_READY)
                continue;
            if (target.mtl) {
                // The quads keep their handle on the old material until
                // their next decision shows the new one.
                HandleClose((HHandle)target.mtl);
                target.mtl = nullptr;
            }
            // The rectangle and its coordinates are kept and only the drawing is repeated, unless
            // it fails and the rectangle is given back.
            IRenderOrGiveBack(targetId, angle);
        }
    }
}

struct RankedPicture {
    uint32_t targetId;
    uint32_t angle;
    // The number of uses in the current frame; 0 means that nobody wanted the picture.
    uint32_t priority;
};

bool IHoldsRectangle(const RankedPicture& picture) {
    return IGetTarget(picture.targetId, picture.angle).status == IMP_STATUS_READY;
}

// The pictures wanted most in the frame of time now take the rectangles
// of those wanted least.
void IRebalance(int64_t now) {
    // All pictures are ranked by use, and as many of the top ones as there are rectangles in use
    // deserve to hold one. Take uses of A 7, B 5, C 3 and D 1, with C and D holding: the line
    // falls after B, D's rectangle goes to A and C's to B.
    ImpostorModule& module = IModule();
    TArray<RankedPicture> ranks;
    uint32_t holders = 0;
    for (uint32_t targetId = 1; targetId < module.sets.Count(); ++targetId) {
        const ModelImpostorTargetSet* const set = module.sets[targetId];
        for (uint32_t angle = 0; angle < set->numAngles; ++angle) {
            const ModelImpostorTarget& target = set->targets[angle];
            // The time passed in must be the one the frame's decisions recorded. Counts left from
            // an earlier frame, and those of free sets, rank as 0.
            const bool current = target.lastUse == now && set->count != 0;
            ranks.Add({targetId, angle, current ? target.uses : 0});
            holders += target.status == IMP_STATUS_READY ? 1 : 0;
        }
    }
    // The stable sort keeps equal counts in the order of set and angle, so ties fall the same way
    // each time.
    std::stable_sort(ranks.begin(), ranks.end(),
                     [](const RankedPicture& a, const RankedPicture& b) { return a.priority > b.priority; });
    // Pictures nobody wanted give their rectangles up first.
    uint32_t bottom = ranks.Count();
    // The loop stops at the line even if pictures above it are unwanted too, so an unused picture
    // can keep its rectangle while there are enough to go round.
    while (bottom > holders && ranks[bottom - 1].priority == 0) {
        --bottom;
        if (IHoldsRectangle(ranks[bottom]))
            IReleasePicture(ranks[bottom].targetId, ranks[bottom].angle);
    }
    IMoveSheets();
    // Everything below the line was unwanted and has given up what it held. Pictures above it that
    // still lack a rectangle get one from the freed room at their next decision.
    if (bottom == holders)
        return;
    for (uint32_t rank = 0; rank < holders; ++rank) {
        const RankedPicture& wanted = ranks[rank];
        if (IHoldsRectangle(wanted))
            continue;
        bool placed = false;
        // One released rectangle may be too small or in the wrong place, for example a halved one
        // when a full one is wanted, so more are released until the picture fits.
        while (!placed) {
            while (bottom > holders && !IHoldsRectangle(ranks[bottom - 1]))
                --bottom;
            // Nobody below the line holds a rectangle any more, so this picture and those ranked
            // after it go without.
            if (bottom == holders)
                return;
            --bottom;
            IReleasePicture(ranks[bottom].targetId, ranks[bottom].angle);
            // The release may have opened room on a sheet in the full list, where IAllocPicture
            // would not look.
            IMoveSheets();
            placed = IAllocPicture(wanted.targetId, wanted.angle);
        }
        IRenderOrGiveBack(wanted.targetId, wanted.angle);
        // The sheet may have just filled up, or been emptied again by a failed rendering, so the
        // lists are sorted before the next picture.
        IMoveSheets();
    }
}

// The horizontal direction from the view's eye to the impostor, made unit,
// and the squared distance.
float IViewDirection(const ModelImpostor* impostor, const ModelViewEntry* view, float direction[2]) {
    const float e[3] = {impostor->position[0] - view->eye[0], impostor->position[1] - view->eye[1],
                        impostor->position[2] - view->eye[2]};
    // The direction ignores height while the returned distance includes it. An eye straight above
    // the impostor gives a zero direction, which picks picture 5.
    IHorizontalUnit(e[0], e[1], direction);
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}

} // namespace

// ---------------------------------------------------------------------------
// The rules

uint32_t IModelImpostorAngle(float x, float y) {
    // The plane is cut into eight sectors of 45 degrees, numbered so that a view direction selects
    // the camera standing on the opposite side. A view heading 22.5 degrees above the x axis gives
    // 3, and the camera offset of 3 points the other way, at 202.5 degrees. Where x and y are
    // equal in size the first branch decides: (1, 1) gives 2.
    if (std::fabs(x) <= std::fabs(y)) {
        if (y > 0.0f)
            return x >= 0.0f ? 2 : 1;
        return x >= 0.0f ? 5 : 6;
    }
    if (y > 0.0f)
        return x >= 0.0f ? 3 : 0;
    return x >= 0.0f ? 4 : 7;
}

void IModelImpostorPictureSize(const ModelExtent& extent, uint32_t* width, uint32_t* height) {
    ASSERT(width && height);
    *width = MODEL_IMPOSTOR_PICTURE_EDGE;
    *height = MODEL_IMPOSTOR_PICTURE_EDGE;
    const float tall = std::fabs(extent.top - extent.bottom);
    // Small models keep the full square. Because the tests are negated, an extent that is not a
    // number keeps it too.
    if (!(extent.radius > IMP_WIDE_RADIUS) && !(tall > IMP_TALL_HEIGHT))
        return;
    // At most one side is halved. Radius 100 with height 40 halves the height, since 100 is over
    // 80; height 200 with radius 40 halves the width, since 200 is over 160; radius 50 with height
    // 100 stays square.
    if (extent.radius > 2.0f * tall)
        *height /= 2;
    else if (tall > 4.0f * extent.radius)
        *width /= 2;
}

bool IModelImpostorFadeValues(uint32_t opacity, int32_t transition, uint8_t* alpha, uint8_t* fadeValue) {
    ASSERT(alpha && fadeValue);
    ASSERT(opacity <= MODEL_ALPHA_OPAQUE);
    ASSERT(transition >= 0 && transition <= MODEL_IMPOSTOR_FADE);
    const float value = (float)opacity;
    // The quad's share is cut to a whole number and the model gets the rest, so the two add up to
    // the opacity exactly. An opacity of 201 halfway through gives the quad 100 and the model 101.
    const float quad = value * (float)transition / (float)MODEL_IMPOSTOR_FADE;
    *alpha = (uint8_t)quad;
    *fadeValue = (uint8_t)(value - (float)*alpha);
    // The transition is a whole number within its range, so this is true only at the very end of
    // the fade.
    return transition > MODEL_IMPOSTOR_FADE - 1;
}

// ---------------------------------------------------------------------------
// The records

ModelImpostorTargetSet* IModelImpostorSet(uint32_t targetId) {
    ImpostorModule& module = IModule();
    ASSERTMSG(targetId, "targetId");
    ASSERTMSG(targetId < module.sets.Count(), "targetId < m_targetSetRef.Count()");
    // The user count is not checked, because ModelImpostorRelease walks free sets through here as
    // well.
    return module.sets[targetId];
}

uint32_t IModelImpostorCreate(CModelGeometryResource* geometry, CModelSkeletonResource* skeleton,
                              const Coord3f* position, float forwardX, float forwardY, float forwardZ,
                              const Coord3f* up, uint32_t numAngles, int renderFlag) {
    ASSERT(geometry && skeleton && position && up);
    ASSERT(numAngles && numAngles <= MODEL_IMPOSTOR_ANGLES);
    (void)forwardZ; // the pictures turn about the vertical only
    ImpostorModule& module = IModule();
    // The record is filled before the set is acquired, since IAcquireSet reads its position and
    // number of angles. The quad comes last because it needs the set's camera and skeleton.
    float forward[2];
    IHorizontalUnit(forwardX, forwardY, forward);
    uint32_t newIndex;
    if (module.freeImpostors.Count()) {
        newIndex = module.freeImpostors.Last();
        module.freeImpostors.Pop();
    } else {
        newIndex = module.impostors.Count();
        module.impostors.Add(new ModelImpostor{});
    }
    ASSERTMSG(newIndex, "newIndex");
    ModelImpostor* const impostor = module.impostors[newIndex];
    *impostor = ModelImpostor{};
    impostor->index = newIndex;
    // An undecided record takes its first state at once, so a model that appears far away starts
    // as a picture without a fade.
    impostor->transition = MODEL_IMPOSTOR_UNDECIDED;
    impostor->lastTime = -1;
    impostor->numAngles = numAngles;
    impostor->position[0] = position->x;
    impostor->position[1] = position->y;
    impostor->position[2] = position->z;
    IComputeTilt(impostor, forward, *up);
    impostor->targetSet = IAcquireSet(newIndex, geometry, skeleton,
                                      IModelImpostorAngle(forward[0], forward[1]), renderFlag, forward);
    IMakeQuad(impostor);
    return newIndex;
}

int IModelImpostorDestroy(uint32_t impostorId) {
    // Zero stands for no impostor, so a model without one can pass its id here unchecked.
    if (!impostorId)
        return 0;
    ModelImpostor* const impostor = IGetImpostor(impostorId);
    // The record still names its set here, so if the last reference goes, its own quad is switched
    // to the dummy before the material is closed.
    IReleaseSet(impostor->targetSet);
    ICloseQuad(impostor);
    // The zero index makes later lookups of this id fail their assertion and takes the record out
    // of the search in IReleasePicture.
    impostor->index = 0;
    impostor->targetSet = 0;
    IModule().freeImpostors.Add(impostorId);
    return 1;
}

void IModelImpostorPlace(uint32_t impostorId, const Coord3f* position, float forwardX, float forwardY,
                         float forwardZ, const Coord3f* up) {
    if (!impostorId)
        return;
    ASSERT(position && up);
    (void)forwardZ;
    ModelImpostor* const impostor = IGetImpostor(impostorId);
    // Only the record moves. The set keeps the position its pictures were taken from, as other
    // impostors may share it.
    impostor->position[0] = position->x;
    impostor->position[1] = position->y;
    impostor->position[2] = position->z;
    float forward[2];
    IHorizontalUnit(forwardX, forwardY, forward);
    // The lean follows every placement: models are made standing and placed
    // after, and one that leans without turning into another octant would
    // otherwise keep the quad upright.
    IComputeTilt(impostor, forward, *up);
    const uint32_t octant = IModelImpostorAngle(forward[0], forward[1]);
    const ModelImpostorTargetSet* const set = IModelImpostorSet(impostor->targetSet);
    // Within one octant the same pictures serve, so a small turn costs no new set.
    if (octant == set->octant)
        return;
    // The key is copied out first: releasing the last reference frees the set's slot, and the
    // acquisition after it may clear and reuse that same slot.
    CModelGeometryResource* const geometry = set->geom;
    CModelSkeletonResource* const skeleton = set->skel;
    const int renderFlag = set->renderFlag;
    IReleaseSet(impostor->targetSet);
    impostor->targetSet = IAcquireSet(impostorId, geometry, skeleton, octant, renderFlag, forward);
    // The quad shows a picture of the old set no longer.
    if (impostor->quad && impostor->currentMtl != IModule().dummyMtl) {
        GrModelSetMaterial(impostor->quad, IModule().dummyMtl);
        impostor->currentMtl = IModule().dummyMtl;
    }
}

void IModelImpostorFollow(const CModel* model) {
    ASSERT(model);
    if (!model->m_impostor)
        return;
    const Coord3f position = {model->m_position[0], model->m_position[1], model->m_position[2]};
    const Coord3f up = {model->m_up[0], model->m_up[1], model->m_up[2]};
    IModelImpostorPlace(model->m_impostor, &position, model->m_forward[0], model->m_forward[1],
                        model->m_forward[2], &up);
}

void CModel::CreateImpostor() {
    ASSERT(!m_impostor);
    const CModelSkeleton& skel = m_skel->m_skel;
    const float distance = skel.m_cullDistance;
    // A file's distance or extent that gives no camera gives no pictures:
    // the model draws as itself at every distance.
    if (!(distance > 0.0f) || !std::isfinite(distance) ||
        !IModelImpostorCameraUsable(IModelImpostorCameraOf(skel.m_extents[0], distance), skel.m_extents[0],
                                    distance)) {
        LogPrintA(2, "ModelImpostor: no pictures for distance %f and extent (%f, %f, %f)", (double)distance,
                  (double)skel.m_extents[0].radius, (double)skel.m_extents[0].top,
                  (double)skel.m_extents[0].bottom);
        // The model keeps an impostor id of 0, which IModelImpostorDraw takes as having none, and
        // its cull flag and distance stay unchanged.
        return;
    }
    const Coord3f position = {m_position[0], m_position[1], m_position[2]};
    const Coord3f up = {m_up[0], m_up[1], m_up[2]};
    // The render flag is part of the set's key, so just the one bit is passed; models that differ
    // in other flags still share their pictures.
    m_impostor = IModelImpostorCreate(m_geom, m_skel, &position, m_forward[0], m_forward[1], m_forward[2],
                                      &up, MODEL_IMPOSTOR_ANGLES, (int)(m_flags & MODEL_FLAG_IMPOSTOR_OPT));
    m_flags |= MODEL_FLAG_CULL;
    // Decisions compare this with a squared view distance, so a distance of 50 is stored as 2500.
    m_cullDistance = distance * distance;
}

// ---------------------------------------------------------------------------
// The device

void ModelImpostorRelease() {
    ImpostorModule& module = IModule();
    // The order matters: pictures first, since their release switches quads to the dummy and
    // asserts that it exists, then the quads, the sheets and last the dummy itself.
    for (uint32_t targetId = 1; targetId < module.sets.Count(); ++targetId)
        IReleaseSetPictures(targetId);
    for (uint32_t id = 1; id < module.impostors.Count(); ++id)
        ICloseQuad(module.impostors[id]);
    ICloseSheets();
    HandleCloseSafe((HHandle)module.dummyMtl);
    module.dummyMtl = nullptr;
    module.enabled = false;
    module.sheetsChanged = false;
    // Nothing is left to rebalance: the next step after a restore may run
    // whenever it comes.
    module.lastStep = 0;
}

void ModelImpostorRestore() {
    ImpostorModule& module = IModule();
    // The shell restores on every creation and restore of the device; a
    // second restore without a release in between finds everything made.
    if (module.freeSheets.Count() || module.fullSheets.Count() || module.enabled) {
        LogPrintA(2, "ModelImpostorRestore: impostors are restored already");
        return;
    }
    // Impostors then stay disabled and IModelImpostorDraw leaves every model to draw itself.
    if (!GrDeviceExists() || !IRenderTargetsUsable())
        return;
    IMakeSheets();
    const HGrTexture white = GrBuildColorTexture(&IMP_WHITE);
    const uint32_t texOp = IMP_DUMMY_TEXOP;
    const uint32_t texFlags = IMP_DUMMY_TEXFLAGS;
    // Culling is off, so the quad shows whichever side faces the camera.
    module.dummyMtl = GrMaterialCreate(1, &white, &texOp, &texFlags, nullptr, nullptr,
                                       GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
    HandleClose((HHandle)white);
    // Taking the count now keeps the next frame step from mistaking an earlier reset for a new
    // one.
    module.resetCount = GrDeviceGetResetCount(nullptr);
    // Quads and pictures are not rebuilt here; each comes back when a decision next asks for it.
    module.enabled = true;
}

int ModelImpostorsEnabled() {
    return IModule().enabled ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The frame

void IModelImpostorFrameStep(int64_t now) {
    ImpostorModule& module = IModule();
    // Resets are looked for on every call, ahead of the time limit below, because lost texels
    // cannot wait for the next rebalance.
    if (GrDeviceExists() && (module.enabled || module.freeSheets.Count())) {
        const uint32_t resetCount = GrDeviceGetResetCount(nullptr);
        if (resetCount != module.resetCount) {
            module.resetCount = resetCount;
            IOnReset();
        }
    }
    if (!(now > module.lastStep + MODEL_IMPOSTOR_REFRESH))
        return;
    // The interval restarts even when there turns out to be nothing to do.
    module.lastStep = now;
    if (!module.sheetsChanged)
        return;
    IMoveSheets();
    // While a full-sized picture still fits somewhere nobody is short of room, so no rectangle has
    // to change hands.
    if (IAnyFreeSheetCanAlloc(MODEL_IMPOSTOR_PICTURE_EDGE, MODEL_IMPOSTOR_PICTURE_EDGE)) {
        module.sheetsChanged = false;
        return;
    }
    IRebalance(now);
    // The rebalance sets the flag through its own allocations. Clearing it afterwards keeps one
    // pass from causing the next; a new allocation by a decision raises it again.
    module.sheetsChanged = false;
}

bool IModelImpostorDecide(uint32_t impostorId, const ModelViewEntry* view, float cullDistance, int64_t now,
                          uint32_t updateFlags, int* decided) {
    ASSERT(view && decided);
    ModelImpostor* const impostor = IGetImpostor(impostorId);
    const uint32_t targetId = impostor->targetSet;
    float direction[2];
    // Squared, to match the cull distance the caller passes.
    const float distance2 = IViewDirection(impostor, view, direction);
    const uint32_t angle = IModelImpostorAngle(direction[0], direction[1]);
    ModelImpostorTarget& target = IGetTarget(targetId, angle);

    // A picture that already has its rectangle needs no room; the others ask the free sheets
    // without reserving anything.
    const bool room = target.status == IMP_STATUS_READY || IAnyFreeSheetCanAlloc(target.width, target.height);
    const bool beyond = distance2 >= cullDistance;
    const bool wanted = beyond && room;
    if (impostor->transition == MODEL_IMPOSTOR_UNDECIDED) {
        impostor->lastTime = now;
        // The first decision jumps straight to one end, and with the time set to now the step
        // below is 0.
        impostor->transition = wanted ? MODEL_IMPOSTOR_FADE : 0;
    }
    if (!(updateFlags & IMP_UPDATE_HOLD)) {
        // 64 bits until clamped: a long pause never wraps the sum.
        const int64_t step = now - impostor->lastTime;
        // The transition moves one unit per unit of time, towards the quad when it is wanted and
        // back when it is not, so a change of mind continues from where the fade stands. From 40,
        // 16 units unwanted give 24, and 30 more stop at 0.
        const int64_t moved = (int64_t)impostor->transition + (wanted ? step : -step);
        impostor->transition = (int32_t)std::min<int64_t>(std::max<int64_t>(moved, 0), MODEL_IMPOSTOR_FADE);
        // A frame that holds the crossfade leaves this time alone, so the next moving decision
        // also counts the time that was held.
        impostor->lastTime = now;
    }
    // The caller asked for the quad alone and the model is too near for one; decided keeps the
    // caller's value.
    if ((updateFlags & IMP_UPDATE_QUAD_ONLY) && !beyond)
        return false;
    // The use is recorded even when there is no room. That demand is what lets the rebalance find
    // a rectangle for a picture that has none.
    if (!(updateFlags & IMP_UPDATE_HOLD) && (beyond || impostor->transition != 0)) {
        // The first use at a new time starts the counts afresh; further impostors sharing the
        // picture in the same frame add to them.
        if (target.lastUse != now) {
            target.uses = 0;
            target.maxTransition = 0;
        }
        target.lastUse = now;
        ++target.uses;
        target.maxTransition = std::max(target.maxTransition, impostor->transition);
    }
    *decided = 1;
    // The decision stands, but the model has to draw itself until a rectangle is free.
    if (!room)
        return false;
    IMakeQuad(impostor);
    if (!target.mtl && target.status == IMP_STATUS_NOT_AVAILABLE) {
        // A failure in either step leaves the picture without a rectangle, so a later decision
        // runs both again.
        if (!IAllocPicture(targetId, angle) || !IRenderOrGiveBack(targetId, angle))
            return false;
    }
    ASSERTMSG(target.mtl, "mtl");
    // The quad shows this picture already, so its material and texture transform need not be sent
    // again.
    if (impostor->currentMtl == target.mtl)
        return true;
    IShowPicture(impostor, target);
    return true;
}

int32_t IModelImpostorGetTransition(uint32_t impostorId) {
    return IGetImpostor(impostorId)->transition;
}

HGrModel IModelImpostorGetQuad(uint32_t impostorId) {
    // Null when the quad has not been built, as before the device is restored.
    return IGetImpostor(impostorId)->quad;
}

void IModelImpostorPlaceQuad(uint32_t impostorId, const float rows[3][4], const float viewDir[2],
                             const float* scale) {
    ASSERT(rows && viewDir && scale);
    ModelImpostor* const impostor = IGetImpostor(impostorId);
    ASSERT(impostor->quad);
    float facing[3][4];
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 3; ++col)
            facing[row][col] = rows[row][col];
        // The view supplies the rotation in the first three columns and the impostor's own
        // position goes into the fourth as the translation.
        facing[row][3] = impostor->position[row];
    }
    const float v = viewDir[1];
    float tiltA[4] = {impostor->tiltA[0], impostor->tiltA[1], impostor->tiltA[2], impostor->tiltA[3]};
    // The side tilt turns the other way for views heading towards positive y; negating y alone
    // reverses the rotation.
    if (v > 0.0f)
        tiltA[1] = -tiltA[1];
    float tilt[4];
    // The direction is a unit vector, so the square of its y part runs smoothly from 0 for a view
    // along x to 1 for a view along y.
    IModelQuatBlend(impostor->tiltB, tiltA, v * v, tilt);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    float tiltRows[3][4];
    IModelQuatToRows(tilt, origin, tiltRows);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // The order sets what applies first: the quad is scaled, then tilted about its own origin,
    // then turned to the view and moved into place.
    GrTransformMultiply(GR_TRANSFORM_WORLD, facing[0], facing[1], facing[2]);
    GrTransformMultiply(GR_TRANSFORM_WORLD, tiltRows[0], tiltRows[1], tiltRows[2]);
    if (*scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, *scale);
    GrModelSetTransform(impostor->quad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

bool IModelImpostorFade(uint32_t impostorId, float opacity, uint8_t* fadeValue) {
    ASSERT(fadeValue);
    ModelImpostor* const impostor = IGetImpostor(impostorId);
    // The transition must have been decided, so IModelImpostorDecide has to run before this.
    ASSERT(impostor->transition >= 0);
    const uint32_t whole = (uint32_t)std::min(std::max(opacity, 0.0f), (float)MODEL_ALPHA_OPAQUE);
    uint8_t alpha;
    const bool complete = IModelImpostorFadeValues(whole, impostor->transition, &alpha, fadeValue);
    if (alpha != impostor->quadAlpha) {
        impostor->quadAlpha = alpha;
        // The alpha fills the top byte over white: 128 gives 0x80FFFFFF.
        const uint32_t color = (IMP_WHITE & 0x00FFFFFF) | (uint32_t)alpha << 24;
        if (impostor->quad)
            GrModelSetColor(impostor->quad, &color);
    }
    return complete;
}

// ---------------------------------------------------------------------------
// The update's questions

namespace {

bool IModelTexturesKnownReady(const CModel* model) {
    return model->AreMaterialsReady();
}

void IModelShowOpacity(CModel* model) {
    // A crossfade leaves its reduced value in m_fade; this brings the model back to its own
    // opacity and does nothing when they already agree.
    if (model->m_opacity != model->m_fade)
        model->SetAlpha(model->m_opacity, 0);
}

} // namespace

bool IModelImpostorDraw(CModel* model, TArray<HGrModel>* grModels, uint32_t updateFlags) {
    ASSERT(model);
    // True means the quad stands in for the model. False means the model draws itself, and during
    // a crossfade the quad has been added to the list as well.
    if (!IModule().enabled || !model->m_impostor)
        return false;
    const uint32_t impostorId = model->m_impostor;
    const ModelViewEntry* const view = IModelViewTop();
    int decided = 0;
    const bool quad =
        IModelImpostorDecide(impostorId, view, model->m_cullDistance, IModelTimeNow(), updateFlags, &decided);
    ModelImpostor* const impostor = IGetImpostor(impostorId);
    // The fade has run fully back, so the model is drawn whole and no quad is added even if a
    // picture exists.
    if (decided && impostor->transition == 0) {
        IModelShowOpacity(model);
        return false;
    }
    if (!quad || !IModelTexturesKnownReady(model)) {
        // Drawn as a model, whole: a fade left from a crossfade would
        // otherwise stay.
        IModelShowOpacity(model);
        return false;
    }
    // Without a list the caller only asks whether a quad is shown, so nothing is placed or faded.
    if (!grModels)
        return true;
    grModels->Add(impostor->quad);
    float direction[2];
    IViewDirection(impostor, view, direction);
    IModelImpostorPlaceQuad(impostorId, view->facing, direction, &model->m_scale);
    // With no model drawn beside it there is nothing to crossfade with, so the alphas stay as they
    // are.
    if (updateFlags & IMP_UPDATE_QUAD_ONLY)
        return true;
    uint8_t fade;
    // The quad now carries the whole opacity and the model need not draw.
    if (IModelImpostorFade(impostorId, (float)model->m_opacity, &fade))
        return true;
    // The model takes the share the quad leaves and is drawn together with it.
    if (fade != model->m_fade)
        model->SetAlpha(fade, 0);
    return false;
}

bool IModelImpostorHasTransition(const CModel* model) {
    ASSERT(model);
    if (!IModule().enabled || !model->m_impostor)
        return false;
    // False until the first decision, which IModelImpostorDecide makes.
    return IGetImpostor(model->m_impostor)->transition != MODEL_IMPOSTOR_UNDECIDED;
}

// ---------------------------------------------------------------------------
// For tests and tools

uint32_t IModelImpostorGetTargetSet(uint32_t impostorId) {
    return IGetImpostor(impostorId)->targetSet;
}

const ModelImpostorTarget& IModelImpostorGetTarget(uint32_t targetId, uint32_t angle) {
    return IGetTarget(targetId, angle);
}

uint32_t IModelImpostorGetTargetSetCount() {
    const ImpostorModule& module = IModule();
    uint32_t count = 0;
    for (uint32_t targetId = 1; targetId < module.sets.Count(); ++targetId)
        count += module.sets[targetId]->count ? 1 : 0;
    return count;
}

HGrMaterial IModelImpostorGetQuadMaterial(uint32_t impostorId) {
    return IGetImpostor(impostorId)->currentMtl;
}

HGrMaterial IModelImpostorGetDummyMaterial() {
    return IModule().dummyMtl;
}

uint32_t IModelImpostorGetSheetCount(uint32_t* freeCount, uint32_t* fullCount) {
    const ImpostorModule& module = IModule();
    if (freeCount)
        *freeCount = module.freeSheets.Count();
    if (fullCount)
        *fullCount = module.fullSheets.Count();
    return module.freeSheets.Count() + module.fullSheets.Count();
}

HGrTextureSheet IModelImpostorGetSheet(uint32_t index) {
    const ImpostorModule& module = IModule();
    if (index < module.freeSheets.Count())
        return module.freeSheets[index];
    // Indices run through the free sheets and on into the full ones: with three free, index 3 is
    // the first full sheet. IMoveSheets can change which sheet an index names.
    index -= module.freeSheets.Count();
    ASSERT(index < module.fullSheets.Count());
    return module.fullSheets[index];
}

uint32_t IModelImpostorGetCounter(uint32_t counter) {
    ASSERT(counter < IMP_COUNTERS);
    return IModule().perfCounts[counter];
}
