// The tabard cache and the tabard control: a game control class.
#include "game/ui/controls/uictltabard.h"
#include "game/ui/controls/uictltabardseam.h"

#include "game/ui/controls/uictl.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "game/composite/composite.h"
#include "game/guild/guildcli.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/file.h"
#include "base/rtl/idmgr.h"

#include <cstring>

// Keeps one drawn picture per distinct cape and shows it in a frame control. A control turns a
// cape into a key, and the cache turns the key into a counted id, so equal keys share one entry.
// The first draw of an id builds its material and stores it in the entry; later draws get
// duplicate handles on that same material. Each acquire needs one matching release, and the last
// release closes the material and frees the id. The control holds at most one id at a time, with 0
// standing for nothing to draw. The emblem's length must agree between key, composite and guild,
// since the values are handed on as plain arrays.
static_assert(UI_TABARD_EMBLEM_VALUES == COMPOSITE_EMBLEM_VALUES, "a tabard's emblem is the composite's");
static_assert(UI_TABARD_EMBLEM_VALUES == GUILD_CAPE_VALUES, "a tabard's emblem is the guild's cape");

namespace {

// The mask is a picture of the archive's, kept with its mip levels.
constexpr uint32_t MASK_TEXTURE_FLAGS = 16;
// Indexed by texture layer: the cape's picture comes first and the mask second. The unmasked
// material is made with a layer count of 1 from the same arrays.
constexpr uint32_t TABARD_TEX_OPS[] = {7, 13};
constexpr uint32_t TABARD_TEX_FLAGS[] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM};
constexpr uint32_t TABARD_MATERIAL_FLAGS = 992;
// What a tabard shows when the device takes no material of its picture.
constexpr uint32_t TABARD_FALLBACK_COLOR = 0xFF606060u;
constexpr uint32_t TABARD_LAYER = 5;
// The layer as a bit of the invalidation mask: 1 << 5 is 32.
constexpr uint32_t TABARD_CONTENT = 1u << TABARD_LAYER;

// One shared picture. The cache owns the entry and the material handle in it; the material stays
// null until UiTabardGetMaterial first needs it.
struct CTabardEntry {
    UiTabardKey key = {};
    THashLink hashLink;
    uint32_t refCount = 0;
    HGrMaterial material = nullptr;
    uint32_t tabardId = 0;
};

// Freed ids are reused last-freed first, so the ids stay as few as the
// tabards on screen.
class CUiTabardCache {
public:
    // The hash covers all 36 bytes of the key, so fields that do not apply must be zero: two bare
    // capes of one kind match just because both leave the emblem cleared. A new entry starts with
    // no holds and gets its first one below, on the same path as an entry that was found.
    uint32_t Acquire(const UiTabardKey& key) {
        const uint32_t hash = HashBytes(&key, sizeof(key));
        // Different keys can have the same hash, so the bytes are compared as well.
        CTabardEntry* entry =
            m_table.Find(hash, [&key](const CTabardEntry& e) { return !memcmp(&e.key, &key, sizeof(key)); });
        if (!entry) {
            entry = new CTabardEntry;
            entry->key = key;
            entry->tabardId = m_idMgr.Register(entry);
            m_table.Insert(entry, hash);
            ++m_count;
        }
        ++entry->refCount;
        return entry->tabardId;
    }

    // For callers that must hold a valid id: 0 or an unknown id fails the assertion. Find is the
    // variant that lets a caller test for null.
    CTabardEntry* Lookup(uint32_t tabardId) const {
        CTabardEntry* const entry = m_idMgr.Find(tabardId);
        ASSERTMSG(tabardId && entry, "m_idMgr.Validate(tabardId)");
        return entry;
    }

    // Takes back one hold. With two controls on one cape the count goes 2, 1, 0, and the entry
    // goes with the second release.
    void Release(uint32_t tabardId) {
        CTabardEntry* const entry = Lookup(tabardId);
        ASSERTMSG(entry->refCount, "m_refCount");
        if (--entry->refCount)
            return;
        // The id is unregistered before the entry is deleted, so no later lookup can reach freed
        // memory.
        m_idMgr.Unregister(tabardId);
        m_idMgr.Flush();
        // Closes the cache's own handle, which is null if the entry was never drawn. Handles given
        // out by UiTabardGetMaterial are duplicates that their holders close themselves.
        HandleCloseSafe((HHandle)entry->material);
        delete entry; // its link takes it out of the table
        --m_count;
    }

    CTabardEntry* Find(uint32_t tabardId) const { return m_idMgr.Find(tabardId); }
    uint32_t Count() const { return m_count; }

private:
    HASH_DECLARE(CTabardEntry, hashLink) m_table;
    TIdMgr<CTabardEntry> m_idMgr;
    uint32_t m_count = 0;
};

CUiTabardCache s_cache;

HGrTexture IMaskTexture() {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, UI_TABARD_MASK_FILE);
    return GrTextureCreateFromFile(path, MASK_TEXTURE_FLAGS);
}

// A material the device can draw, or null (closed) when it cannot: a lost
// device refuses what it would take once restored.
HGrMaterial IMaterialIfDrawable(uint32_t layerCount, const HGrTexture textures[]) {
    // Creating the material is not enough: the device must exist and accept it too. On refusal the
    // handle is closed here, so the caller has nothing to clean up before it tries a simpler
    // material.
    const HGrMaterial material = GrMaterialCreate(layerCount, textures, TABARD_TEX_OPS, TABARD_TEX_FLAGS,
                                                  nullptr, nullptr, TABARD_MATERIAL_FLAGS, 0);
    if (material && GrDeviceExists() && GrDeviceValidateMaterial(nullptr, material))
        return material;
    HandleCloseSafe((HHandle)material);
    return nullptr;
}

// Tries the masked picture, then the bare picture, then a plain colour, each step taken when the
// one before gave no material. The caller owns the handle that comes back.
HGrMaterial IBuildMaterial(const UiTabardKey& key) {
    const uint32_t resolution =
        (key.flags & UI_TABARD_KEY_LOW_RES) ? COMPOSITE_RESOLUTION_HALF : COMPOSITE_RESOLUTION_FULL;
    const HGrTexture texture = CompositeCreateTabardTexture(resolution);
    ASSERTMSG(texture, "texture");
    // The key has zeros for a bare cape, yet the composite is given null. The flag thus keeps a
    // bare cape apart from a guild cape whose seven values all happen to be zero.
    const uint32_t* const emblem = (key.flags & UI_TABARD_KEY_NO_EMBLEM) ? nullptr : key.emblem;
    CompositeBlitEmblem(texture, resolution, emblem, key.capeKind);
    GrTextureAddLevel(texture, 1);

    HGrMaterial material = nullptr;
    if (key.flags & UI_TABARD_KEY_MASKED) {
        const HGrTexture textures[] = {texture, IMaskTexture()};
        material = IMaterialIfDrawable(2, textures);
        // The mask's handle is closed whether or not the material was accepted. The picture's
        // handle stays open, since the unmasked attempt below may still need it.
        HandleCloseSafe((HHandle)textures[1]);
        if (!material)
            LogPrint(2, u"UiTabard: the device refused the masked tabard; drawing it unmasked");
    }
    if (!material)
        material = IMaterialIfDrawable(1, &texture);
    HandleClose((HHandle)texture);
    if (!material) {
        LogPrint(2, u"UiTabard: the device refused the tabard; drawing a plain colour");
        material = GrBuildColorMaterial(&TABARD_FALLBACK_COLOR);
    }
    return material;
}

// ---------------------------------------------------------------------------
// The control.

class CUiTabard : public CUiCtl {
public:
    // Copies the cape's values into a key, so the caller's array need not outlive the call; it
    // must hold UI_TABARD_EMBLEM_VALUES values. The frame's styles are read here, so a style
    // changed later counts from the next cape set.
    void SetCape(const UiTabardCape* cape) {
        // A bare cape needs the team colour it shows: with neither there is
        // nothing to draw.
        if (!cape || (!cape->cape && !cape->capeKind)) {
            Show(0);
            return;
        }
        UiTabardKey key = {};
        key.capeKind = cape->capeKind;
        if (cape->cape)
            memcpy(key.emblem, cape->cape, sizeof(key.emblem));
        else
            key.flags |= UI_TABARD_KEY_NO_EMBLEM;
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_MASKED))
            key.flags |= UI_TABARD_KEY_MASKED;
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_LOW_RES))
            key.flags |= UI_TABARD_KEY_LOW_RES;
        // The new id is acquired before Show lets the old one go. Setting the same cape again
        // takes its count from 1 to 2 and back to 1, so the drawn material survives; the other
        // order would delete it and draw it anew.
        Show(UiTabardAcquire(key));
    }

    // The player's guild cape, when the guild has one; else the tabard stays.
    void ShowPlayerGuild() {
        const uint32_t* const cape = GuildCliGetCape(GuildCliGetPlayerGuildId());
        if (!cape)
            return;
        const UiTabardCape own = {0, cape};
        SetCape(&own);
    }

protected:
    // The player guild style wins over the create parameter, which is then ignored. The first cape
    // is shown at once, without waiting for a guild signal.
    void OnCreate(const FrameMsgCreate& msg) override {
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_PLAYER_GUILD)) {
            FrameSubscribe(m_frameId, UI_MSG_GUILD_SIGNAL);
            ShowPlayerGuild();
        } else if (msg.data) {
            SetCape(reinterpret_cast<const UiTabardCape*>(msg.data));
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
    }

    void OnDestroy() override {
        if (m_tabardId)
            UiTabardRelease(m_tabardId);
        m_tabardId = 0;
    }

    // The width is capped at 64 before fitting. An offer of 200 x 300 gives 64 x 128, while 200 x
    // 100 gives 50 x 100 because the height runs out first.
    void OnMeasure(const FrameMsgMeasure& msg) override {
        *msg.result =
            FitHalfWide(msg.width < UI_TABARD_MAX_WIDTH ? msg.width : UI_TABARD_MAX_WIDTH, msg.height);
    }

    void OnBuildContent(const FrameMsgBuildContent& msg) override {
        if (!(msg.invalidLayers & TABARD_CONTENT) || !m_tabardId)
            return;
        const float w = msg.clientWidth;
        const float h = msg.clientHeight;
        if (w <= 0 || h <= 0)
            return;
        // Centres the tabard in the client area: 100 x 100 gives a size of 50 x 100 at x 25, y 0.
        const FrameSize size = FitHalfWide(w, h);
        const float x = (w - size.width) / 2;
        const float y = (h - size.height) / 2;
        const FrameRect rect = {x, y, x + size.width, y + size.height};
        const HGrMaterial material = UiTabardGetMaterial(m_tabardId);
        HGrModel model = nullptr;
        FrameContentAddMaterial(m_frameId, rect, material, {0, 0}, {1, 1}, TABARD_LAYER, &model);
        // The handle is this method's own duplicate, so it is closed once the content is added;
        // the cache keeps its own.
        HandleClose((HHandle)material);
        MirrorVertically(model);
    }

private:
    // The largest rectangle twice as tall as wide within width x height.
    static FrameSize FitHalfWide(float width, float height) {
        if (width * 2 > height)
            return {height / 2, height};
        return {width, width * 2};
    }

    // Takes over the caller's hold on tabardId. With 0 the layer is still invalidated, so that the
    // next build leaves it empty and the old tabard disappears.
    void Show(uint32_t tabardId) {
        if (m_tabardId)
            UiTabardRelease(m_tabardId);
        m_tabardId = tabardId;
        FrameInvalidateContentFlags(m_frameId, TABARD_CONTENT);
    }

    // The composite draws capes upside down for the models that wear them.
    static void MirrorVertically(HGrModel model) {
        // The rows turn v into 1 - v and leave u alone: 0 becomes 1, 0.25 becomes 0.75.
        static const float row0[4] = {1, 0, 0, 0};
        static const float row1[4] = {0, -1, 0, 1};
        static const float row2[4] = {0, 0, 1, 0};
        // Push and pop enclose the change, so the texture transform that other drawing code uses
        // is left as it was. The model must take its transform before the pop.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrModelSetTexTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }

    uint32_t m_tabardId = 0;
};

} // namespace

uint32_t UiTabardAcquire(const UiTabardKey& key) {
    return s_cache.Acquire(key);
}

void UiTabardRelease(uint32_t tabardId) {
    s_cache.Release(tabardId);
}

HGrMaterial UiTabardGetMaterial(uint32_t tabardId) {
    CTabardEntry* const entry = s_cache.Lookup(tabardId);
    if (!entry->material)
        entry->material = IBuildMaterial(entry->key);
    ASSERTMSG(entry->material, "material");
    return (HGrMaterial)HandleDuplicate((HHandle)entry->material);
}

int UiTabardProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case UI_TABARD_MSG_SET:
        UiCtlInstance<CUiTabard>(hdr)->SetCape(static_cast<const UiTabardCape*>(msg));
        return 1;
    case UI_MSG_GUILD_SIGNAL:
        UiCtlInstance<CUiTabard>(hdr)->ShowPlayerGuild();
        return 0;
    default:
        return UiCtlClassProc<CUiTabard>(hdr, msg, reply);
    }
}

uint32_t IUiTabardEntryCount() {
    return s_cache.Count();
}

// An entry in the cache has at least one hold, so 0 can be told apart from a live id.
uint32_t IUiTabardRefCount(uint32_t tabardId) {
    const CTabardEntry* const entry = s_cache.Find(tabardId);
    return entry ? entry->refCount : 0;
}

// The handle still belongs to the cache, so the caller must not close it.
HGrMaterial IUiTabardPeekMaterial(uint32_t tabardId) {
    const CTabardEntry* const entry = s_cache.Find(tabardId);
    return entry ? entry->material : nullptr;
}
