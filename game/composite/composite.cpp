// The stand-in of the composite models: it assembles nothing, and tells a
// test what it was asked.
#include "game/composite/composite.h"
#include "game/composite/compositeseam.h"

#include "engine/gr/grtexture.h"
#include "game/const/constappear.h"

#include "base/os/core/err.h"

namespace {

// The cape is the composite's third blit texture; the interface edits it.
constexpr uint32_t TABARD_BLIT = 2;
constexpr uint32_t TABARD_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
// The driver's flag 0x8: a half-size texture keeps its full detail.
constexpr uint32_t TABARD_TEXTURE_HALF_FLAGS = 0x8;
// Valid resolutions are 0 and 1. The number doubles as the right shift applied to both sides of
// the cape texture.
constexpr uint32_t TABARD_RESOLUTIONS = 2;

// Each callback travels with its own param, handed back untouched on every call. A null callback
// switches its channel off.
ICompositeCallProc s_proc;
void* s_param;
ICompositeMissingProc s_missingProc;
void* s_missingParam;
// Both test textures are kept as the plain handle given, with no duplicate taken here, so the test
// has to keep them open while they are set.
HGrTexture s_iconTexture;
HGrTexture s_tabardTexture;

// The agent argument is passed as 0. Most callers pass an array on their own stack, so an observer
// that wants the values later must copy them during the call.
void IReport(const char call[], const uint32_t values[], uint32_t count) {
    if (s_proc)
        s_proc(s_param, call, 0, values, count);
}

void IAppendMissing(uint32_t composite, TArray<uint32_t>* files) {
    if (s_missingProc)
        s_missingProc(s_missingParam, composite, files);
}

// Each request gets its own duplicate, so a caller can close what it received without closing the
// handle the test holds.
HGrTexture IIconTexture() {
    return s_iconTexture ? (HGrTexture)HandleDuplicate((HHandle)s_iconTexture) : nullptr;
}

} // namespace

void ICompositeSetIconTexture(HGrTexture texture) {
    s_iconTexture = texture;
}

void ICompositeSetCallProc(ICompositeCallProc proc, void* param) {
    s_proc = proc;
    s_param = param;
}

void ICompositeSetMissingProc(ICompositeMissingProc proc, void* param) {
    s_missingProc = proc;
    s_missingParam = param;
}

void CompositeInvalidateFile(uint32_t itemId) {
    ASSERT(itemId);
    const uint32_t values[] = {itemId};
    if (s_proc)
        s_proc(s_param, "CompositeInvalidateFile", 0, values, 1);
}

// The request is reported once with the whole list, then the missing callback runs once per id in
// list order. Repeated ids are asked again, and nothing here removes duplicates from files.
void CompositeRequestFiles(uint32_t idCount, const uint32_t ids[], TArray<uint32_t>* files) {
    ASSERTMSG(!idCount || ids, "!idCount || ids");
    ASSERTMSG(files, "files");
    IReport("CompositeRequestFiles", ids, idCount);
    for (uint32_t i = 0; i < idCount; ++i)
        IAppendMissing(ids[i], files);
}

void CompositeRequestManifest(TArray<uint32_t>* files) {
    ASSERTMSG(files, "files");
    IReport("CompositeRequestManifest", nullptr, 0);
    IAppendMissing(0, files);
}

// No composite is assembled yet: the player has none.
bool CompositeGetAppearance(const void*, uint32_t out[COMPOSITE_APPEARANCE_WORDS]) {
    ASSERTMSG(out, "summary");
    for (uint32_t i = 0; i < COMPOSITE_APPEARANCE_WORDS; ++i)
        out[i] = 0;
    return false;
}

HGrTexture CompositeLoadItemIcon(uint32_t itemId) {
    ASSERTMSG(itemId, "itemId");
    const uint32_t values[] = {itemId};
    IReport("CompositeLoadItemIcon", values, 1);
    return IIconTexture();
}

HGrTexture CompositeLoadIcon(uint32_t fileId, uint32_t itemFlags) {
    const uint32_t values[] = {fileId, itemFlags};
    IReport("CompositeLoadIcon", values, 2);
    return IIconTexture();
}

HGrTexture CompositeLoadIconSized(uint32_t fileId, uint32_t itemFlags, uint32_t colour, uint32_t colourArg) {
    const uint32_t values[] = {fileId, itemFlags, colour, colourArg};
    IReport("CompositeLoadIconSized", values, 4);
    return IIconTexture();
}

// The composite pointer is left out of the report, so an observer sees the slot, item and dye but
// not which composite they were for.
void CompositeSetComponent(CComposite*, uint32_t slot, uint32_t itemId, uint32_t dye) {
    const uint32_t values[] = {slot, itemId, dye};
    IReport("CompositeSetComponent", values, 3);
}

void CompositeBlitEmblem(HGrTexture, uint32_t resolution, const uint32_t guild[COMPOSITE_EMBLEM_VALUES],
                         uint32_t teamId) {
    ASSERTMSG(teamId || guild, "teamColorId || tabard");
    // Resolution and team come first and the guild values follow from index 2. With a guild 9
    // values are reported; without one only the first 2, so the count tells the observer which
    // case it was.
    uint32_t values[2 + COMPOSITE_EMBLEM_VALUES] = {resolution, teamId};
    const uint32_t count = guild ? 2 + COMPOSITE_EMBLEM_VALUES : 2;
    for (uint32_t i = 2; i < count; ++i)
        values[i] = guild[i - 2];
    IReport("CompositeBlitEmblem", values, count);
}

HGrTexture CompositeCreateTabardTexture(uint32_t resolution) {
    ASSERTMSG(resolution < TABARD_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
    const uint32_t values[] = {resolution};
    IReport("CompositeCreateTabardTexture", values, 1);
    // A texture set by the test wins whatever the resolution; the size and flags below are then
    // not used.
    if (s_tabardTexture)
        return (HGrTexture)HandleDuplicate((HHandle)s_tabardTexture);
    const ConstCompositeDims& full = *ConstCompositeGetBlitDims(TABARD_BLIT);
    // The third blit is 256 by 128, so resolution 0 gives 256 by 128 and resolution 1 gives 128 by
    // 64.
    const Coord2u dims = {full.width >> resolution, full.height >> resolution};
    const uint32_t flags = TABARD_TEXTURE_FLAGS | (resolution ? TABARD_TEXTURE_HALF_FLAGS : 0);
    return GrTextureCreateEmpty(ConstCompositeGetBlitFormat(TABARD_BLIT), dims, 0, flags);
}

void ICompositeSetTabardTexture(HGrTexture texture) {
    s_tabardTexture = texture;
}
