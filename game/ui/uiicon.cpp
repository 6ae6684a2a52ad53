// The icon caches and skill icon drawing.
#include "game/ui/uiicon.h"
#include "game/ui/uiiconseam.h"
#include "game/ui/uimsg.h"

#include "engine/frame/frtree.h"
#include "engine/gr/grtexture.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "net/gamelib/gcapi.h"

#include "base/os/core/err.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/file.h"

#include <cstddef>

namespace {

// Archive pictures load with their mip levels and stay shared.
constexpr uint32_t ICON_TEXTURE_FLAGS = 80;
// At 56 pixels square, a 256 x 128 sheet has room for four images across and two down, so these
// five fit with places to spare.
constexpr uint32_t OVERLAY_IMAGES = 5;
constexpr Coord2u OVERLAY_ART_DIMS = {256, 128};
// These values are the source image indices that IOverlay passes to the copy, so their order has
// to match the pictures on the sheet.
enum : uint32_t {
    OVERLAY_FRAME = 0,
    OVERLAY_EMPTY = 1,
    OVERLAY_ELITE = 2,
    OVERLAY_MARKER3 = 3,
    OVERLAY_MARKER4 = 4,
};
// Copy flags: bit 1 lays onto the image's second layer, bit 0 counts the
// blit against the frame's edit budget.
constexpr uint32_t COPY_OVER = 2;
// Both bits set, 2 + 1: the marker goes onto the second layer like the frame and is also counted
// against the edit budget.
constexpr uint32_t COPY_MARKER = 3;
// Skill pictures carry a 4-pixel border that the frame would hide anyway.
constexpr uint32_t SKILL_SOURCE_INSET = 4;
// Home regions whose skill icons are the alternative pictures.
constexpr int32_t ALT_ICON_REGION_A = 5;
constexpr int32_t ALT_ICON_REGION_B = 6;

HGrTexture ITextureFromFileId(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return GrTextureCreateFromFile(path, flags);
}

// A bounded cache of textures by a nonzero key, the least recently used
// one dropped first.
class CUiIconCache {
public:
    // The capacity must be at least 1: at 0 the first miss would try to evict the tail of a list
    // that is still empty.
    explicit CUiIconCache(uint32_t maxCount) : m_maxCount(maxCount) { ASSERTMSG(maxCount, "maxCount"); }
    virtual ~CUiIconCache() { Clear(); }
    CUiIconCache(const CUiIconCache&) = delete;
    CUiIconCache& operator=(const CUiIconCache&) = delete;

    // The cache's own handle: valid until the entry is dropped.
    HGrTexture Get(uint32_t key) { return Lookup(key); }
    void Remove(uint32_t key) {
        if (CEntry* const entry = Find(key))
            Delete(entry);
    }
    void Clear() {
        // The loop ends because deleting an entry unlinks it, which makes the next entry the head.
        while (CEntry* const entry = m_recent.Head())
            Delete(entry);
    }
    uint32_t Count() const { return m_count; }

protected:
    // Runs on a miss in Lookup. The default takes the key itself as an archive file id; the
    // derived caches override it to turn their own kind of key into a picture.
    virtual HGrTexture CreateTexture(uint32_t key) { return ITextureFromFileId(key, ICON_TEXTURE_FLAGS); }

    // Returns the texture for a key, making it on a miss. The handle still belongs to the cache,
    // and a later miss may evict and close it, so it must be used at once or duplicated.
    HGrTexture Lookup(uint32_t key) {
        ASSERTMSG(key, "id");
        CEntry* entry = Find(key);
        if (!entry) {
            entry = new CEntry;
            entry->key = key;
            // A null texture is stored like any other, so a failed load is not tried again until
            // the entry is removed or evicted.
            entry->texture = CreateTexture(key);
            m_table.Insert(entry, HashDword(key));
            // The new entry is not yet in the recency list, so the tail is the oldest of the
            // earlier ones. In a full cache of 54, one entry comes in and one goes out, and the
            // count stays 54.
            if (m_count < m_maxCount)
                ++m_count;
            else
                DeleteEntry(m_recent.Tail());
        }
        // Hits and misses both pass here, which moves the entry to the head, the far end from
        // where eviction takes place.
        m_recent.Link(entry, LIST_LINK_AFTER);
        return entry->texture;
    }

private:
    struct CEntry {
        uint32_t key = 0;
        HGrTexture texture = nullptr;
        THashLink hashLink;
        TLink recentLink;
    };

    CEntry* Find(uint32_t key) const {
        // The key is compared as well because different keys can fall on the same hash.
        return m_table.Find(HashDword(key), [key](const CEntry& entry) { return entry.key == key; });
    }
    // Leaves m_count alone, since eviction in Lookup replaces an entry; Delete is the variant that
    // lowers the count.
    void DeleteEntry(CEntry* entry) {
        HandleCloseSafe((HHandle)entry->texture);
        delete entry; // its links take it out of the table and the list
    }
    void Delete(CEntry* entry) {
        DeleteEntry(entry);
        --m_count;
    }

    uint32_t m_maxCount;
    uint32_t m_count = 0;
    LIST_DECLARE(CEntry, recentLink) m_recent;
    HASH_DECLARE(CEntry, hashLink) m_table;
};

class CUiIconCacheItem : public CUiIconCache {
public:
    using CUiIconCache::CUiIconCache;

protected:
    using CUiIconCache::CreateTexture;
    HGrTexture CreateTexture(uint32_t itemId) override { return CompositeLoadItemIcon(itemId); }
};

class CUiIconCachePvp : public CUiIconCache {
public:
    using CUiIconCache::CUiIconCache;
    // Hides the one-argument Get of the base. The pair has to be stored before Lookup, which
    // passes nothing but the combined key on to CreateTexture.
    HGrTexture Get(uint32_t pvpIndex, uint32_t colour) {
        ASSERTMSG(pvpIndex, "pvpIndex");
        // The key does not give the two back (a colour may pass 340), so
        // a miss makes the texture from the pair asked for.
        m_pvpIndex = pvpIndex;
        m_colour = colour;
        return Lookup(pvpIndex * ITEM_PVP_ITEM_COUNT + colour);
    }

protected:
    using CUiIconCache::CreateTexture;
    // Ignores the key and uses the pair that Get stored just before, so a lookup that bypassed Get
    // would build its picture from an earlier request.
    HGrTexture CreateTexture(uint32_t) override { return CreateTexture(m_pvpIndex, m_colour); }
    virtual HGrTexture CreateTexture(uint32_t pvpIndex, uint32_t colour) {
        const ItemPvpItem* const record = ConstItemPvpGet(pvpIndex);
        return CompositeLoadIconSized(record->fileId, record->itemFlags, colour, record->value5);
    }

private:
    uint32_t m_pvpIndex = 0;
    uint32_t m_colour = 0;
};

class CUiIconCacheUnlock : public CUiIconCache {
public:
    using CUiIconCache::CUiIconCache;

protected:
    using CUiIconCache::CreateTexture;
    HGrTexture CreateTexture(uint32_t unlockIndex) override {
        const ItemPvpUnlock* const record = ConstItemPvpGetUnlock(unlockIndex);
        return CompositeLoadIcon(record->fileId, record->itemFlags);
    }
};

class CUiIconCacheSkill : public CUiIconCache {
public:
    using CUiIconCache::CUiIconCache;

protected:
    using CUiIconCache::CreateTexture;
    // The cache is keyed by skill, not by file. The regional choice is therefore made at load time
    // and stays with the entry until it is dropped.
    HGrTexture CreateTexture(uint32_t skillId) override {
        return ITextureFromFileId(UiGetSkillIconFile(skillId), ICON_TEXTURE_FLAGS);
    }
};

// The four caches are static and outlast UiIconShutdown, which empties them; a later request
// simply fills them again.
CUiIconCacheItem s_cacheItem(UI_ICON_ITEM_CACHE);
CUiIconCachePvp s_cachePvp(UI_ICON_PVP_CACHE);
CUiIconCacheUnlock s_cacheUnlock(UI_ICON_UNLOCK_CACHE);
CUiIconCacheSkill s_cacheSkill(UI_ICON_SKILL_CACHE);

// A handle of the caller's on a cached texture; a loader that gave none
// leaves none to share.
HGrTexture IShare(HGrTexture texture) {
    return texture ? (HGrTexture)HandleDuplicate((HHandle)texture) : nullptr;
}

// Non-null between UiIconInit and UiIconShutdown; the drawing functions assert it because they
// copy their frame from here.
HFrameImageList s_overlaysSkills;
// Loaded at the first unknown skill drawn, then kept outside the caches, so it is never evicted.
HGrTexture s_unknownSkill;

IUiIconLayerProc s_layerProc;
void* s_layerParam;

void IReportLayer(uint32_t overlay, uint32_t copyFlags, HGrTexture texture, uint32_t x, uint32_t y,
                  bool adjusted) {
    // The layer is a temporary and its texture handle is not duplicated, so a receiver that wants
    // to keep either must make its own copy.
    if (s_layerProc)
        s_layerProc(s_layerParam, IUiIconLayer{overlay, copyFlags, texture, x, y, adjusted});
}

void IOverlay(HFrameImageList imgList, uint32_t imageIndex, uint32_t overlay, uint32_t copyFlags) {
    FrameImageListCopyImage(imgList, imageIndex, s_overlaysSkills, overlay, copyFlags);
    IReportLayer(overlay, copyFlags, nullptr, 0, 0, false);
}

// The inset is the source offset in both directions: 4 starts reading at pixel (4, 4), 0 at the
// corner.
void IBlit(HFrameImageList imgList, uint32_t imageIndex, HGrTexture texture, uint32_t inset, bool adjusted) {
    FrameImageListBlitImage(imgList, imageIndex, texture, Coord2u{inset, inset}, 0, 0);
    IReportLayer(0, 0, texture, inset, inset, adjusted);
}

} // namespace

void UiIconInit() {
    ASSERTMSG(!s_overlaysSkills, "!s_overlaysSkills");
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, UI_ICON_OVERLAY_FILE);
    s_overlaysSkills = FrameImageListCreateFromArt(0, 7, 18, Coord2u{UI_ICON_SIZE, UI_ICON_SIZE},
                                                   OVERLAY_ART_DIMS, path, OVERLAY_IMAGES);
}

void UiIconShutdown() {
    HandleCloseSafe((HHandle)s_overlaysSkills);
    // Clearing the pointers is what allows a second shutdown, and lets a later UiIconInit pass its
    // assertion.
    s_overlaysSkills = nullptr;
    HandleCloseSafe((HHandle)s_unknownSkill);
    s_unknownSkill = nullptr;
    s_cacheItem.Clear();
    s_cachePvp.Clear();
    s_cacheUnlock.Clear();
    s_cacheSkill.Clear();
}

HGrTexture UiIconGetItemTexture(uint32_t itemId) {
    ASSERTMSG(itemId, "itemId");
    return IShare(s_cacheItem.Get(itemId));
}

HGrTexture UiIconGetPvpItemTexture(uint32_t pvpIndex, uint32_t colour) {
    ASSERTMSG(pvpIndex, "pvpIndex");
    return IShare(s_cachePvp.Get(pvpIndex, colour));
}

HGrTexture UiIconGetUnlockTexture(uint32_t unlockIndex) {
    ASSERTMSG(unlockIndex, "unlockIndex");
    return IShare(s_cacheUnlock.Get(unlockIndex));
}

void UiIconRelease(uint32_t itemId) {
    s_cacheItem.Remove(itemId);
}

void UiIconInvalidate(uint32_t itemId) {
    // The release must come before the broadcast: a control that fetches the icon while handling
    // the message then misses the cache and gets a fresh picture instead of the old one.
    UiIconRelease(itemId);
    FrameBroadcast(UI_MSG_ICON_CHANGED, &itemId, nullptr);
}

HFrameImageList UiIconCreateImageList(uint32_t count, uint32_t flags) {
    const Coord2u dims = {UI_ICON_SIZE, UI_ICON_SIZE};
    HFrameImageList imgList;
    if (flags & UI_ICON_LIST_SKILLS) {
        imgList = FrameImageListCreate(15, 7, 18, dims);
        // The added layer is the second one, where the COPY_OVER bit puts frames and markers,
        // apart from the picture beneath.
        FrameImageListAddLayer(imgList, 0, 7, 18);
    } else {
        imgList = FrameImageListCreate(21, 0, 0x100000, dims);
        FrameImageListAddLayer(imgList, 0, 7, 0);
    }
    for (uint32_t i = 0; i < count; ++i)
        FrameImageListAllocImage(imgList);
    FrameImageListSetParams(imgList, 2, 0);
    return imgList;
}

// Layers go down in a fixed order. An elite skill with flags 0x11 gets its picture, the frame, the
// elite mark, marker 4, and last the greyed result. The unknown flag wins over skillId, so such a
// skill shows no elite mark.
void UiIconBlitSkill(HFrameImageList imgList, uint32_t imageIndex, uint32_t skillId, uint32_t flags) {
    ASSERTMSG(s_overlaysSkills, "s_overlaysSkills");
    if (flags & UI_ICON_SKILL_UNKNOWN) {
        if (!s_unknownSkill)
            s_unknownSkill = ITextureFromFileId(UI_ICON_UNKNOWN_SKILL_FILE, 0);
        IBlit(imgList, imageIndex, s_unknownSkill, 0, false);
        IOverlay(imgList, imageIndex, OVERLAY_FRAME, COPY_OVER);
    } else if (skillId) {
        // The cache's own handle is enough here, because the blit is done before another lookup
        // could evict the entry.
        IBlit(imgList, imageIndex, s_cacheSkill.Get(skillId), SKILL_SOURCE_INSET, false);
        IOverlay(imgList, imageIndex, OVERLAY_FRAME, COPY_OVER);
        if (ConstSkillGet(skillId)->skillFlags & SKILLFLAG_ELITE)
            IOverlay(imgList, imageIndex, OVERLAY_ELITE, COPY_MARKER);
    } else {
        IOverlay(imgList, imageIndex, OVERLAY_EMPTY, COPY_OVER);
    }
    if (flags & UI_ICON_SKILL_MARKER4)
        IOverlay(imgList, imageIndex, OVERLAY_MARKER4, COPY_MARKER);
    if (flags & UI_ICON_SKILL_MARKER3)
        IOverlay(imgList, imageIndex, OVERLAY_MARKER3, COPY_MARKER);
    // Greying comes last because it works on the image as composed so far; anything drawn
    // afterwards would keep its full colour.
    if (flags & UI_ICON_SKILL_GREYED) {
        Coord2f texDims;
        Coord2f texPos;
        HGrTexture const grey = FrameImageListExtractImage(imgList, imageIndex, &texDims, &texPos);
        GrTextureAdjust(grey, 0, 1, 0, 0.25f, 1);
        // The extracted image has already lost the picture's border, so it goes back without an
        // inset.
        IBlit(imgList, imageIndex, grey, 0, true);
        HandleClose((HHandle)grey);
    }
}

void UiIconBlitFile(HFrameImageList imgList, uint32_t imageIndex, const char16_t filename[]) {
    ASSERTMSG(filename && filename[0], "filename && filename[0]");
    ASSERTMSG(s_overlaysSkills, "s_overlaysSkills");
    // This texture bypasses the four caches; the handle belongs to this function, which closes it
    // after the blit.
    HGrTexture const texture = GrTextureCreateFromFile(filename, ICON_TEXTURE_FLAGS);
    IBlit(imgList, imageIndex, texture, 0, false);
    HandleClose((HHandle)texture);
    IOverlay(imgList, imageIndex, OVERLAY_FRAME, COPY_OVER);
}

uint32_t UiGetSkillIconFile(uint32_t skillId) {
    const SkillData* const skill = ConstSkillGet(skillId);
    const int32_t home = GcGetHomeRegion();
    // Both conditions must hold: in region 5, a skill whose alternative id is 0 still uses its
    // ordinary icon.
    if ((home == ALT_ICON_REGION_A || home == ALT_ICON_REGION_B) && skill->iconFileIdAlt)
        return skill->iconFileIdAlt;
    return skill->iconFileId;
}

uint32_t IUiIconCacheCount(UiIconCacheKind cache) {
    switch (cache) {
    case UI_ICON_CACHE_ITEM:
        return s_cacheItem.Count();
    case UI_ICON_CACHE_PVP:
        return s_cachePvp.Count();
    case UI_ICON_CACHE_UNLOCK:
        return s_cacheUnlock.Count();
    case UI_ICON_CACHE_SKILL:
        return s_cacheSkill.Count();
    }
    return 0;
}

void IUiIconSetLayerProc(IUiIconLayerProc proc, void* param) {
    // The callback and its parameter are replaced together; passing null stops the reports.
    s_layerProc = proc;
    s_layerParam = param;
}

HGrTexture IUiIconUnknownTexture() {
    // Lends the module's own handle without duplicating it, so the caller must not close it.
    return s_unknownSkill;
}
