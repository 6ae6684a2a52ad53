// The 2D texture store: one system copy of each image, shared between the
// users of a file, background loads, queued edits under a per-frame budget,
// and the level copies the driver pulls through its callbacks.

#include "engine/gr/grtextureint.h"
#include "engine/gr/grtextureseam.h"

#include "engine/gr/grimage.h"
#include "engine/gr/grsheetint.h"
#include "engine/gr/grtexfileint.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgunpack.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

// Asked by GrTextureAdjust before it builds an edit: a false return drops the adjustment, and null
// means nobody is asked. The RGB adjustment and the RGB scale do not consult it.
IGrTextureAdjustProc s_adjustProc;
void* s_adjustParam;

constexpr uint32_t LOAD_POLL_FRAMES = 10;
constexpr uint32_t LOAD_BYTES_PER_FRAME = 65536;
// BudgetLeft tests for strictly less, so this largest value works as no limit without a separate
// case.
constexpr uint32_t UNLIMITED_BUDGET = 0xFFFFFFFFu;
// Compared strictly and per side, so a counted blit from a 64x64 source costs 1, while one from a
// 65x8 source costs 10.
constexpr uint32_t LARGE_BLT_TEXELS = 64;
constexpr uint32_t CURSOR_SIZE = 32;
// An end coordinate past any image. ProcessBlt cuts it down to the size of the source level, so a
// caller can ask for everything without knowing the source's size, which may still be unknown
// while its file loads.
constexpr uint32_t WHOLE = 0xFFFFFFFFu;
constexpr uint32_t RENDER_TARGET_FLAGS =
    (uint32_t)DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;

constexpr uint32_t PLACEHOLDER_FORMAT = GR_TEXTURE_PLACEHOLDER_FORMAT;
constexpr uint32_t PLACEHOLDER_SIZE = GR_TEXTURE_PLACEHOLDER_SIZE;

// Selects the Process method in RunMod and decides which payload fields of the record count.
// MOD_COPY is special: it brings its target an image, so ProcessMods runs it on a target that is
// not ready yet.
enum : uint32_t {
    MOD_ADD_LEVEL = 0,
    MOD_ADJUST = 1,
    MOD_ADJUST_RGB = 2,
    MOD_BLT = 3,
    MOD_COPY = 4,
    MOD_FLIP = 5,
    MOD_SCALE_RGB = 6,
    MOD_REMOVE_LEVEL = 7,
    MOD_UNPACK = 8,
    MOD_GENERATE_LEVELS = 9,
};

class CIGrTexture2dData;
struct CIGrTextureMod;

// The process's shared state (the file records follow the texture data):
// the data with queued edits in the order they were last touched, and the
// data with a rectangle to send to the driver.
TArray<CIGrTexture2dData*> s_modData;
// An entry appears once, however many rectangles were marked, because MarkDirty merges into
// m_dirtyRect. The pointers hold no reference, so the data's destructor has to take itself out.
TArray<CIGrTexture2dData*> s_dirty;
// Units spent since IGrTextureResetBudget. The budget is tested before an edit and charged during
// it, so the last edit may overshoot: with one unit left, a blit that costs 10 still runs and ends
// 9 over.
uint32_t s_modifyCount;
uint32_t s_modifyBudget = GR_TEXTURE_MODIFY_BUDGET;
uint32_t s_textureCount;

// Reports false for an item that is not listed, which lets callers unlink without testing
// membership first.
template <class T>
bool ListRemove(TArray<T*>* list, const T* item) {
    for (uint32_t i = 0; i < list->Count(); ++i) {
        if ((*list)[i] == item) {
            list->RemoveAt(i);
            return true;
        }
    }
    return false;
}

template <class T>
bool ListContains(const TArray<T*>& list, const T* item) {
    for (const T* entry : list) {
        if (entry == item)
            return true;
    }
    return false;
}

// Also adds an item that was not listed, so it both enters and reorders while keeping a single
// entry.
template <class T>
void ListMoveToTail(TArray<T*>* list, T* item) {
    ListRemove(list, item);
    list->Add(item);
}

uint32_t NormaliseFlags(uint32_t flags) {
    return IGrTextureNormaliseFlags(flags);
}

uint32_t ApplyLevelRule(uint32_t levels, uint32_t flags, const Coord2u& dims) {
    return IGrTextureCalcLevels(levels, flags, dims);
}

Coord2u LevelDims(const Coord2u& dims, uint32_t level) {
    return IGrTextureLevelDims(dims, level);
}

// Both chains must share the format and the top level's size, since the byte counts are worked out
// once for both. The caller limits the levels to the shorter chain.
void CopyLevels(void* const dest[], const void* const source[], uint32_t format, const Coord2u& dims,
                uint32_t levels) {
    for (uint32_t level = 0; level < levels; ++level)
        memcpy(dest[level], source[level], ImgCalcFormatLevelSize(format, dims, level));
}

// The colour adjustments run on the colour formats without a palette that
// the image library has an adjuster for (DXT blocks included).
bool CanAdjust(uint32_t format) {
    const uint32_t classes = ImgFmtClassify(format);
    return (classes & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)) && !(classes & IMG_FMT_PALETTED) &&
           ImgAdjustFind(format);
}

// One queued edit: its target, its source (referenced) and its payload.
struct CIGrTextureMod {
    CIGrTextureMod() = default;
    // Frees only the payload. The source reference belongs to the queue: Queue takes it and
    // DiscardMod drops it, so a record that was never queued can simply be deleted.
    ~CIGrTextureMod() { MemFree(level); }
    CIGrTextureMod(const CIGrTextureMod&) = delete;
    CIGrTextureMod& operator=(const CIGrTextureMod&) = delete;

    // Not referenced: the target's destructor discards the records that still point at it.
    CIGrTexture2dData* target = nullptr;
    // Set for blits and copies, null for the other edits, and never the target itself.
    CIGrTexture2dData* source = nullptr;
    uint32_t type = 0;
    // Adjust: brightness, contrast, hue, saturation, value. Adjust RGB: red,
    // green and blue brightness, contrast. Scale RGB: red, green, blue.
    float adjust[5] = {};
    Coord2u destPos = {}; // blit: destination; add level: the new level's dims
    uint32_t rect[4] = {};
    uint32_t levelOffset = 0;
    uint32_t bltFlags = 0;
    // Remove level: reupload; unpack: selector; flip: GR_TEXTURE_FLIP_*; add
    // level: the new level's format; generate levels: how many.
    uint32_t value = 0;
    void* level = nullptr; // add level: a copy of the new level's bytes
};

// One image in system memory together with the edits still waiting for it. Data becomes ready when
// its file is decoded, when it is set up empty or when a copy arrives; until then edits queue up
// in m_mods. Changes reach the driver in two ways: MarkStale releases the driver's texture so that
// it is described and fetched anew, and MarkDirty collects a rectangle for IGrTextureFlushDirty.
// Owners are the texture objects that show this data; queued edits that read from it hold further
// references.
class CIGrTexture2dData final : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags) : m_flags(NormaliseFlags(flags)) { ++s_textureCount; }
    ~CIGrTexture2dData() override;

    void AddOwner(CIGrTexture* texture, bool readOnly) override;
    void RemoveOwner(CIGrTexture* texture) override;
    void ReleaseBits() override;
    CIGrTextureData* Clone(uint32_t flags) override;
    void Complete() override;
    void GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFlags() const override { return m_flags; }
    uint32_t GetFormat() override;
    uint32_t GetTextureType() const override { return DDI_TEXTURE_2D; }
    bool IsReady() const override { return m_ready && !m_mods.Count(); }
    bool PrepareModify() override;
    void SaveFile(const char16_t path[]) override;

    bool IsRenderTarget() const { return m_flags & DDI_TEXTURE_RENDER_TARGET; }
    // Missing bits alone prove nothing, as an empty texture has none either. With the transfer
    // flag and a real image they mean that ReleaseBits ran and the file can bring them back.
    bool HasReleasedBits() const { return !m_bits && m_hasImage && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE); }
    bool NeedsComplete() const { return m_mods.Count() || !m_ready; }

    void SetBits(void** bits, uint32_t format, const Coord2u& dims, uint32_t levelsGiven,
                 uint32_t levelsWanted, bool transfer);
    // Format, dims and levels without an image: empty textures and render targets.
    void SetEmpty(uint32_t format, const Coord2u& dims, uint32_t levels);
    void SetPlaceholder();
    void Reload(bool process);
    // Reload clears m_ready, so testing it here keeps a reload that is still under way from being
    // started a second time.
    void ReloadReleased() {
        if (HasReleasedBits() && m_ready)
            Reload(true);
    }
    void GetLevel(uint32_t level, const void** bits, uint32_t* format, Coord2u* dims);
    void MarkStale();
    void MarkDirty(const uint32_t rect[4]);
    void MarkDirtyWhole() {
        const uint32_t rect[4] = {0, 0, m_dims.x, m_dims.y};
        MarkDirty(rect);
    }

    void Queue(CIGrTextureMod* mod);
    void RunMod(const CIGrTextureMod& mod);
    bool CanEdit() const;
    void ApplyAdjust(const ImgAdjustMatrix& matrix, const char16_t caller[]);
    void ProcessAddLevel(uint32_t format, const Coord2u& dims, const void* level);
    void ProcessAdjust(const float adjust[5]);
    void ProcessAdjustRgb(const float adjust[4]);
    void ProcessBlt(CIGrTexture2dData* source, const Coord2u& destPos, const uint32_t rect[4],
                    uint32_t levelOffset, uint32_t bltFlags);
    void ProcessCopy(const CIGrTexture2dData* source);
    void ProcessFlip(uint32_t flags);
    void ProcessGenerateLevels(uint32_t count);
    void ProcessRemoveLevel(bool reupload);
    void ProcessScaleRgb(const float scale[3]);
    void ProcessUnpack(uint32_t selector);

    // One pointer per level, largest first, freed as a whole with GrImageFree. Null for render
    // targets, released images and empty textures nothing has been drawn to.
    void** m_bits = nullptr;
    Coord2u m_dims = {};
    // Left, top, right and bottom in texels of the top level, the last two exclusive. It means
    // something only while this data is listed in s_dirty.
    uint32_t m_dirtyRect[4] = {};
    // Owned. Null for textures made from memory, and again once PrepareModify has cut a loaded
    // texture off from its file.
    CIGrTextureFile* m_file = nullptr;
    uint32_t m_flags;
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    CIGrTextureOwners m_owners;
    // Says that format, size and levels are settled, not that there are bits: an empty texture is
    // ready too.
    bool m_ready = false;
    // Set by MarkStale and cleared by GetDesc. While it is set the whole texture is going to be
    // fetched anyway, so rectangles are not recorded and the driver's texture is not released
    // again.
    bool m_reupload = false;
    // False once the placeholder has taken the image's place. Edits then do nothing, and blits do
    // not read from this data.
    bool m_hasImage = true;
    // Every queued edit this data takes part in, as target or source, in
    // queuing order.
    TArray<CIGrTextureMod*> m_mods;
};

CIGrTexture2dData* As2d(CIGrTextureData* data) {
    ASSERT(data->GetTextureType() == DDI_TEXTURE_2D);
    return static_cast<CIGrTexture2dData*>(data);
}

CIGrTexture2dData* DataOf(HGrTexture texture) {
    return As2d(IGrTextureFromHandle(texture)->Data());
}

// Unlinks a record from both its data and frees it, dropping its source
// reference.
void DiscardMod(CIGrTextureMod* mod) {
    CIGrTexture2dData* const target = mod->target;
    ListRemove(&target->m_mods, mod);
    if (!target->m_mods.Count())
        ListRemove(&s_modData, target);
    CIGrTexture2dData* const source = mod->source;
    if (source) {
        ListRemove(&source->m_mods, mod);
        if (!source->m_mods.Count())
            ListRemove(&s_modData, source);
    }
    delete mod;
    // The release comes last because it may destroy the source, whose destructor discards whatever
    // its m_mods still lists; by now this record is out of that list and freed.
    if (source)
        IGrIdObjectRelease(source);
}

uint32_t BltCost(const CIGrTexture2dData& source, uint32_t bltFlags) {
    // Only blits with the lowest flag bit set are charged. The cost goes by the source's full
    // size, even when the blit reads a smaller level.
    if (!(bltFlags & 1))
        return 0;
    return (source.m_dims.x > LARGE_BLT_TEXELS || source.m_dims.y > LARGE_BLT_TEXELS) ? 10 : 1;
}

bool BudgetLeft() {
    return s_modifyCount < s_modifyBudget;
}

void ProcessMods(CIGrTexture2dData* data, bool forced);

// ---------------------------------------------------------------------------
// File records

bool DecodeFile(uint32_t bytes, const void* contents, CIGrTextureFileImage* image) {
    void** bits = nullptr;
    const bool decoded =
        GrImageDecode(bytes, contents, &bits, nullptr, &image->format, &image->dims, &image->levels);
    image->bits = bits;
    return decoded;
}

void SetFileImage(CIGrTextureData* data, const CIGrTextureFileImage& image) {
    // The final argument hands over the decoded bits: SetBits keeps them or frees them, so the
    // file code must not touch them afterwards.
    As2d(data)->SetBits((void**)image.bits, image.format, image.dims, image.levels, image.levels, true);
}

void SetFilePlaceholder(CIGrTextureData* data) {
    As2d(data)->SetPlaceholder();
}

const CIGrTextureFileKind FILE_KIND = {
    DecodeFile,         SetFileImage,           SetFilePlaceholder,      u"Texture '%s' file not found",
    u"Texture '%s' %s", u"format unrecognized", u"dimensions too small", u"dimensions not a power of two",
};

CIGrTextureFileStore s_fileStore(FILE_KIND, LOAD_POLL_FRAMES, LOAD_BYTES_PER_FRAME);

// ---------------------------------------------------------------------------
// Texture data

CIGrTexture2dData::~CIGrTexture2dData() {
    // Records that use this data as a source hold a reference, so only
    // records targeting it are left.
    while (m_mods.Count())
        DiscardMod(m_mods.Last());
    GrImageFree(m_bits);
    delete m_file;
    ASSERT(s_textureCount);
    --s_textureCount;
    // Both lists hold plain pointers, so an entry left behind would be used after this data is
    // gone.
    ListRemove(&s_modData, this);
    ListRemove(&s_dirty, this);
}

void CIGrTexture2dData::AddOwner(CIGrTexture* texture, bool readOnly) {
    m_owners.Add(this, texture, readOnly, m_flags);
}

void CIGrTexture2dData::RemoveOwner(CIGrTexture* texture) {
    m_owners.Remove(texture);
    if (!m_owners.m_count) {
        // Nobody sees the edits any more; a copy into another data that
        // someone still owns goes on.
        while (m_mods.Count()) {
            // Records are undone from the newest back, so that a queue loses only its tail. Say
            // this data holds a flip of itself followed by a copy into a clone that still has an
            // owner: the loop stops at the copy, and the flip stays too, because the clone has to
            // receive the flipped image.
            CIGrTextureMod* const mod = m_mods.Last();
            const bool lastOfOwnerless = mod->target->m_mods.Last() == mod && !mod->target->m_owners.m_count;
            if (mod->target != this && !lastOfOwnerless)
                break;
            DiscardMod(mod);
        }
    }
    // Gives up the owner's reference. The data lives on as long as a queued copy or blit still
    // reads from it.
    IGrIdObjectRelease(this);
}

void CIGrTexture2dData::ReleaseBits() {
    // These conditions make the bits replaceable: no edit is waiting, nobody edits or blits from
    // the system copy, and there is a file to read again. m_ready stays set, and that is how
    // ReloadReleased tells released bits from a load under way.
    ASSERT(!m_mods.Count());
    ASSERT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    ASSERT(!(m_flags & GR_TEXTURE_BLIT_SOURCE));
    ASSERT(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    ASSERT(m_file);
    GrImageFree(m_bits);
    m_bits = nullptr;
}

CIGrTextureData* CIGrTexture2dData::Clone(uint32_t flags) {
    ASSERT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE));
    CIGrTexture2dData* const clone = new CIGrTexture2dData(flags);
    clone->m_hasImage = m_hasImage;
    // A copy of unfinished data has to wait its turn. Queued behind the source's present edits, it
    // includes their result but not that of edits queued later.
    if (NeedsComplete()) {
        CIGrTextureMod* const mod = new CIGrTextureMod;
        mod->type = MOD_COPY;
        mod->target = clone;
        mod->source = this;
        clone->Queue(mod);
        clone->MarkStale();
    } else {
        clone->ProcessCopy(this);
    }
    return clone;
}

void CIGrTexture2dData::Complete() {
    // The load has to finish first, since ProcessMods does nothing for data without an image.
    // Decoding already runs waiting edits within the budget; the forced pass then runs what the
    // budget held back.
    if (m_file && m_file->IsOpen() && !m_ready)
        m_file->Complete();
    if (m_mods.Count())
        ProcessMods(this, true);
}

void CIGrTexture2dData::GetDesc(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    if (NeedsComplete())
        Complete();
    // Cleared after the edits have run, because they may have marked the data stale themselves.
    // From here on a change releases the driver's texture again or records a rectangle.
    m_reupload = false;
    ReloadReleased();
    // Without bits the texture passes itself off as the placeholder, with the same size that
    // GetLevel reports and the image that DdiTextureBlt hands out. m_dims and m_levels keep the
    // real values for the first blit.
    if (!m_bits && !IsRenderTarget()) {
        *dims = {PLACEHOLDER_SIZE, PLACEHOLDER_SIZE};
        *levels = 1;
    } else {
        *dims = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

uint32_t CIGrTexture2dData::GetFormat() {
    ReloadReleased();
    if (!m_bits && !IsRenderTarget())
        return PLACEHOLDER_FORMAT;
    return m_format;
}

bool CIGrTexture2dData::PrepareModify() {
    // With several owners an edit would show up in all of them, so the caller has to give its
    // object data of its own first.
    if (m_owners.m_count > 1)
        return false;
    // An edited texture is never handed to a new user of the file nor
    // reloaded; a load under way still completes.
    if (m_file) {
        // A pending record only leaves the store's list, so that no new user finds it. m_file
        // keeps it alive because its load still has to deliver into this data.
        if (m_file->IsPending()) {
            s_fileStore.m_files.Remove(m_file);
        } else {
            delete m_file;
            m_file = nullptr;
        }
    }
    return true;
}

void CIGrTexture2dData::SaveFile(const char16_t path[]) {
    ASSERT(m_bits);
    GrImageSaveFile(path, m_bits, nullptr, m_format, m_dims, m_levels);
}

void CIGrTexture2dData::SetBits(void** bits, uint32_t format, const Coord2u& dims, uint32_t levelsGiven,
                                uint32_t levelsWanted, bool transfer) {
    ASSERT(!m_bits);
    const bool transferred = transfer && bits;
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != CURSOR_SIZE || dims.y != CURSOR_SIZE)) {
        LogPrint(2, u"Cursor dimensions must be %ux%u", CURSOR_SIZE, CURSOR_SIZE);
        // A transfer always consumes the caller's bits.
        if (transferred)
            GrImageFree(bits);
        return;
    }
    // The level rule may ask for more levels than were given. If one level comes in and the rule
    // yields 7, the first is copied and ImgMipGenerate fills levels 1 to 6.
    m_levels = ApplyLevelRule(levelsWanted, m_flags, dims);
    m_format = format;
    m_dims = dims;
    // Transferred bits are adopted as they are only if their layout passes the check for the final
    // level count. Otherwise they are copied into a fresh array and freed, so the caller gives
    // them up either way.
    const bool accepted = transferred && ImgMemValidate(bits, format, dims, m_levels, nullptr);
    if (accepted) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgMemAlloc(format, dims, m_levels, nullptr);
        if (m_bits)
            CopyLevels(m_bits, bits, format, dims, Min(m_levels, levelsGiven));
        if (transferred)
            GrImageFree(bits);
    }
    if (m_bits && levelsGiven < m_levels)
        ImgMipGenerate(m_bits, format, dims, nullptr, levelsGiven, m_levels);
    // The order matters: ProcessMods turns away data that is not ready. It is set even when the
    // allocation failed, in which case the texture shows the placeholder. The edits run last are
    // those that waited for the image, as far as the budget goes.
    m_ready = true;
    MarkStale();
    ProcessMods(this, false);
}

// Leaves m_bits null but makes the data ready, so edits need not queue. The first blit or added
// level allocates the memory, and a render target never needs any here.
void CIGrTexture2dData::SetEmpty(uint32_t format, const Coord2u& dims, uint32_t levels) {
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != CURSOR_SIZE || dims.y != CURSOR_SIZE)) {
        LogPrint(2, u"Cursor dimensions must be %ux%u", CURSOR_SIZE, CURSOR_SIZE);
        return;
    }
    m_format = format;
    m_dims = dims;
    m_levels = ApplyLevelRule(levels, m_flags, dims);
    m_ready = true;
    MarkStale();
}

// The old bits go first because SetBits expects none. m_hasImage has to be false before that call,
// as SetBits ends by running the queued edits, and CanEdit must turn them away from the
// placeholder. Zero wanted levels leaves the count to the level rule.
void CIGrTexture2dData::SetPlaceholder() {
    GrImageFree(m_bits);
    m_bits = nullptr;
    m_hasImage = false;
    // Read only: the image is copied.
    void* levels[1] = {const_cast<uint8_t*>(GR_TEXTURE_PLACEHOLDER_BLOCK)};
    SetBits(levels, PLACEHOLDER_FORMAT, {PLACEHOLDER_SIZE, PLACEHOLDER_SIZE}, 1, 0, false);
}

void CIGrTexture2dData::Reload(bool process) {
    ASSERT(m_file);
    // While this is false new edits queue up instead of working on missing bits. With process set,
    // an open file is finished on the spot instead of over the coming frames.
    m_ready = false;
    m_file->MoveToTail();
    if (process && m_file->IsOpen())
        m_file->Complete();
}

// The pointer is borrowed and holds until an edit, a reload or a release replaces the bits.
// Without bits it is null and the format is GR_FORMATS, while the size is that of the
// placeholder's level, so the caller can put the placeholder in.
void CIGrTexture2dData::GetLevel(uint32_t level, const void** bits, uint32_t* format, Coord2u* dims) {
    ASSERT(!IsRenderTarget());
    ReloadReleased();
    if (!m_bits) {
        *bits = nullptr;
        *format = GR_FORMATS;
        *dims = LevelDims({PLACEHOLDER_SIZE, PLACEHOLDER_SIZE}, level);
        return;
    }
    ASSERT(level < m_levels);
    *bits = m_bits[level];
    *format = m_format;
    *dims = LevelDims(m_dims, level);
}

// The driver's texture is released once, however many changes follow, until GetDesc clears
// m_reupload. A rectangle still waiting is dropped because the whole texture will be fetched.
void CIGrTexture2dData::MarkStale() {
    if (m_reupload)
        return;
    m_reupload = true;
    ListRemove(&s_dirty, this);
    IGrIdRelease(DDI_ID_TEXTURE, GetId());
}

void CIGrTexture2dData::MarkDirty(const uint32_t rect[4]) {
    if (m_reupload)
        return;
    // The rectangle left from an earlier flush is overwritten when the data enters the list. Later
    // ones grow it to a common box: {0, 0, 8, 8} and {16, 4, 32, 12} become {0, 0, 32, 12}.
    if (!ListContains(s_dirty, this)) {
        memcpy(m_dirtyRect, rect, sizeof(m_dirtyRect));
        s_dirty.Add(this);
        return;
    }
    m_dirtyRect[0] = Min(m_dirtyRect[0], rect[0]);
    m_dirtyRect[1] = Min(m_dirtyRect[1], rect[1]);
    m_dirtyRect[2] = Max(m_dirtyRect[2], rect[2]);
    m_dirtyRect[3] = Max(m_dirtyRect[3], rect[3]);
}

// ---------------------------------------------------------------------------
// Edits

void CIGrTexture2dData::Queue(CIGrTextureMod* mod) {
    ASSERT(mod->target == this);
    ASSERT(mod->target != mod->source);
    ASSERT(!IsRenderTarget());
    ASSERT(!mod->source || !mod->source->IsRenderTarget());
    // An edit with a source joins both queues and runs when both sides reach it. A later edit of
    // the source therefore cannot show up in the blit, and an earlier one cannot be missed. The
    // reference keeps the source alive even if its last owner leaves meanwhile.
    m_mods.Add(mod);
    ListMoveToTail(&s_modData, this);
    if (mod->source) {
        mod->source->IncRef();
        mod->source->m_mods.Add(mod);
        ListMoveToTail(&s_modData, mod->source);
    }
}

// Works from the payload alone and leaves the record as it is: unlinking and freeing it is up to
// the caller, so queued and immediate edits share this path.
void CIGrTexture2dData::RunMod(const CIGrTextureMod& mod) {
    switch (mod.type) {
    case MOD_ADD_LEVEL:
        ProcessAddLevel(mod.value, mod.destPos, mod.level);
        break;
    case MOD_ADJUST:
        ProcessAdjust(mod.adjust);
        break;
    case MOD_ADJUST_RGB:
        ProcessAdjustRgb(mod.adjust);
        break;
    case MOD_BLT:
        ProcessBlt(mod.source, mod.destPos, mod.rect, mod.levelOffset, mod.bltFlags);
        break;
    case MOD_COPY:
        ProcessCopy(mod.source);
        break;
    case MOD_FLIP:
        ProcessFlip(mod.value);
        break;
    case MOD_SCALE_RGB:
        ProcessScaleRgb(mod.adjust);
        break;
    case MOD_REMOVE_LEVEL:
        ProcessRemoveLevel(mod.value);
        break;
    case MOD_UNPACK:
        ProcessUnpack(mod.value);
        break;
    case MOD_GENERATE_LEVELS:
        ProcessGenerateLevels(mod.value);
        break;
    default:
        FATAL("No valid case for switch variable 'm_modType'");
    }
}

// Whether an edit has an image to work on: the placeholder takes none.
bool CIGrTexture2dData::CanEdit() const {
    if (!m_hasImage)
        return false;
    ASSERT(m_flags & GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(!(m_flags & DDI_TEXTURE_RENDER_TARGET));
    return true;
}

// Applies a colour matrix to every level of the bits there are.
void CIGrTexture2dData::ApplyAdjust(const ImgAdjustMatrix& matrix, const char16_t caller[]) {
    // An adjustment of an empty texture is not remembered: what is drawn later appears unadjusted.
    if (!m_bits)
        return;
    if (!CanAdjust(m_format)) {
        LogPrint(2, u"%s(): Format %s cannot be adjusted", caller, ImgFmtGetName(m_format));
        return;
    }
    if (ImgAdjust(m_bits, m_format, m_dims, m_levels, &matrix))
        MarkDirtyWhole();
}

void CIGrTexture2dData::ProcessAdjust(const float adjust[5]) {
    if (!CanEdit())
        return;
    ++s_modifyCount;
    ImgAdjustMatrix matrix;
    ImgAdjustIdentity(&matrix);
    // The neutral values are 0, 1, 0, 1, 1, and a group takes part only if one of its values
    // differs. {0, 1, 0, 0.5, 1} skips brightness and contrast and goes through ImgAdjustHsv
    // alone.
    if (adjust[0] != 0.0f || adjust[1] != 1.0f)
        ImgAdjustBrightnessContrast(adjust[0], adjust[1], &matrix);
    if (adjust[2] != 0.0f || adjust[3] != 1.0f || adjust[4] != 1.0f)
        ImgAdjustHsv(adjust[2], adjust[3], adjust[4], &matrix);
    ApplyAdjust(matrix, u"ProcessAdjust");
}

void CIGrTexture2dData::ProcessAdjustRgb(const float adjust[4]) {
    if (!CanEdit())
        return;
    ++s_modifyCount;
    ImgAdjustMatrix matrix;
    ImgAdjustIdentity(&matrix);
    // The payload is stored red, green, blue, but this call takes blue first, hence the falling
    // indices. ProcessScaleRgb does the same.
    ImgAdjustBrightnessContrastRgb(adjust[2], adjust[1], adjust[0], adjust[3], &matrix);
    ApplyAdjust(matrix, u"ProcessAdjustRgb");
}

void CIGrTexture2dData::ProcessScaleRgb(const float scale[3]) {
    if (!CanEdit())
        return;
    ++s_modifyCount;
    ImgAdjustMatrix matrix;
    ImgAdjustIdentity(&matrix);
    ImgAdjustScaleRgb(scale[2], scale[1], scale[0], &matrix);
    ApplyAdjust(matrix, u"ProcessScaleRgb");
}

void CIGrTexture2dData::ProcessFlip(uint32_t flags) {
    if (!CanEdit() || !m_bits)
        return;
    // The image library flips every format but DXTN.
    if (m_format == GR_FORMAT_DXTN) {
        LogPrint(2, u"ProcessFlip(): Format %s cannot be flipped", ImgFmtGetName(m_format));
        return;
    }
    if (ImgFlip(m_bits, m_format, m_dims, m_levels, flags & GR_TEXTURE_FLIP_HORIZONTAL,
                flags & GR_TEXTURE_FLIP_VERTICAL))
        MarkDirtyWhole();
}

void CIGrTexture2dData::ProcessUnpack(uint32_t selector) {
    if (!CanEdit())
        return;
    ++s_modifyCount;
    if (!m_bits)
        return;
    ImgUnpack(m_bits, m_format, m_dims, m_levels, selector);
    MarkDirtyWhole();
}

void CIGrTexture2dData::ProcessRemoveLevel(bool reupload) {
    if (!CanEdit())
        return;
    const Coord2u block = ImgFmtGetBlockSize(m_format);
    // Neither side may drop below one block. With 4x4 blocks an 8x8 texture can still shrink to
    // 4x4, but an 8x4 one is refused because its height is already a single block.
    if (m_levels <= 1 || m_dims.x <= block.x || m_dims.y <= block.y) {
        LogPrint(2, u"ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    const Coord2u dims = LevelDims(m_dims, 1);
    if (m_bits) {
        // On failure the old array, count and size all stay in place; the fields below change only
        // once the bits match them.
        void** const bits = ImgMemSetLevelCount(m_bits, m_format, dims, m_levels - 1);
        if (!bits)
            return;
        m_bits = bits;
    }
    --m_levels;
    m_dims = dims;
    // Without this the driver's texture is left alone here. An edit that had to be queued has
    // marked the data stale in any case, in RunOrQueue.
    if (reupload)
        MarkStale();
}

// The chain grows at its small end: the levels above keep their bytes and
// each new one is filtered from the one above it.
void CIGrTexture2dData::ProcessGenerateLevels(uint32_t count) {
    if (!CanEdit())
        return;
    const uint32_t full = ImgCalcLevelCount(m_dims);
    if (m_levels >= full || !count)
        return;
    // Comparing with the room that is left avoids an overflow in the sum. With 3 levels of a
    // possible 7, a count of 2 gives 5, and a count of 9 or of 0xFFFFFFFF gives 7.
    const uint32_t levels = count >= full - m_levels ? full : m_levels + count;
    if (!m_bits) {
        // Nothing drawn yet: the first edit that draws allocates the chain.
        m_levels = levels;
        MarkStale();
        return;
    }
    // Tested before anything is allocated, so a format without a filter keeps its present chain.
    if (!ImgMipFind(m_format)) {
        LogPrint(2, u"ProcessGenerateLevels(): Format %s has no mip filter", ImgFmtGetName(m_format));
        return;
    }
    void** const bits = ImgMemAlloc(m_format, m_dims, levels, nullptr);
    if (!bits)
        return;
    CopyLevels(bits, m_bits, m_format, m_dims, m_levels);
    ImgMipGenerate(bits, m_format, m_dims, nullptr, m_levels, levels);
    // The old chain is freed only after its levels were copied and the new ones made; a failed
    // allocation leaves the texture as it was.
    GrImageFree(m_bits);
    m_bits = bits;
    m_levels = levels;
    MarkStale();
}

void CIGrTexture2dData::ProcessAddLevel(uint32_t format, const Coord2u& dims, const void* level) {
    if (!CanEdit())
        return;
    if (format != m_format) {
        LogPrint(2, u"ProcessAddLevel(): Format mismatch");
        return;
    }
    // The new level halves to the present one; it also keeps the texture a
    // power of two whose chain has room for one level more.
    const Coord2u half = LevelDims(dims, 1);
    // A 32x32 texture with 6 levels takes a 64x64 level and ends up with 7. A 64x32 level would
    // halve to 32x16 and is refused.
    if (half.x != m_dims.x || half.y != m_dims.y || !MathIsPow2(dims.x) || !MathIsPow2(dims.y) ||
        m_levels >= ImgCalcLevelCount(dims)) {
        LogPrint(2, u"ProcessAddLevel(): Dimensions mismatch");
        return;
    }
    const uint32_t levels = m_levels + 1;
    void** bits;
    if (m_bits) {
        bits = ImgMemSetLevelCount(m_bits, m_format, dims, levels);
    } else {
        // A texture without bits yet: the levels below show nothing.
        bits = ImgMemAlloc(m_format, dims, levels, nullptr);
        // Level 0 is left out because the copy below fills it completely. The test of bits ends
        // the loop at once if the allocation failed.
        for (uint32_t i = 1; bits && i < levels; ++i)
            memset(bits[i], 0, ImgCalcFormatLevelSize(m_format, dims, i));
    }
    if (!bits)
        return;
    m_bits = bits;
    memcpy(m_bits[0], level, ImgCalcFormatLevelSize(m_format, dims, 0));
    m_levels = levels;
    m_dims = dims;
    MarkStale();
}

void CIGrTexture2dData::ProcessCopy(const CIGrTexture2dData* source) {
    // Everything about the image is taken from the source, but the flags stay this data's own.
    // That is why the level count is worked out afresh: a clone that allows mip levels, made from
    // a 16x16 source with one level, gets 5, the last 4 of them filtered here.
    GrImageFree(m_bits);
    m_bits = nullptr;
    m_format = source->m_format;
    m_dims = source->m_dims;
    m_hasImage = source->m_hasImage;
    m_levels = (m_flags & GR_TEXTURE_NO_MIPMAPS) ? 1 : ImgCalcLevelCount(m_dims);
    if (source->m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        if (m_bits) {
            const uint32_t copied = Min(m_levels, source->m_levels);
            CopyLevels(m_bits, source->m_bits, m_format, m_dims, copied);
            if (copied < m_levels)
                ImgMipGenerate(m_bits, m_format, m_dims, nullptr, copied, m_levels);
        }
    }
    // This is what makes a clone ready, even when the source is empty and there was nothing to
    // copy.
    m_ready = true;
    MarkStale();
}

void CIGrTexture2dData::ProcessBlt(CIGrTexture2dData* source, const Coord2u& destPos, const uint32_t rect[4],
                                   uint32_t levelOffset, uint32_t bltFlags) {
    if (!CanEdit())
        return;
    ASSERT(m_ready);
    bool allocated = false;
    if (!m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        if (!m_bits)
            return;
        allocated = true;
        // A blit that fills the whole texture leaves nothing to clear.
        if (rect[2] - rect[0] != m_dims.x || rect[3] - rect[1] != m_dims.y) {
            for (uint32_t level = 0; level < m_levels; ++level)
                memset(m_bits[level], 0, ImgCalcFormatLevelSize(m_format, m_dims, level));
        }
    }
    // A source whose system copy was released is read back at once, since the blit needs its
    // texels now.
    source->ReloadReleased();
    s_modifyCount += BltCost(*source, bltFlags);
    // A source with nothing to show leaves the target's texels alone. Bits allocated just now
    // still have to be announced, as the driver was given the placeholder's description until now.
    if (!source->m_bits || !source->m_ready || !source->m_hasImage) {
        if (allocated)
            MarkStale();
        return;
    }
    if (!m_levels || levelOffset >= source->m_levels) {
        LogPrint(2, u"ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const Coord2u d = LevelDims(m_dims, 0);
    const Coord2u s = LevelDims(source->m_dims, levelOffset);
    // The rectangle is cut to the source level, then to the room right of and below the target
    // position. A 32x32 source placed at x 48 of a 64x64 target keeps x1 = min(32, 64 + 0 - 48) =
    // 16, so 16x32 texels are written. A position outside the target is clamped to its edge,
    // leaves an empty rectangle and is refused below.
    const uint32_t destX = Min(destPos.x, d.x);
    const uint32_t destY = Min(destPos.y, d.y);
    ImgRect clamped = {rect[0], rect[1], Min(rect[2], s.x), Min(rect[3], s.y)};
    clamped.x1 = Min(clamped.x1, d.x + clamped.x0 - destX);
    clamped.y1 = Min(clamped.y1, d.y + clamped.y0 - destY);
    if (clamped.x0 >= clamped.x1 || clamped.y0 >= clamped.y1) {
        LogPrint(2, u"ProcessBlt(): Rectangle entirely outside bounds");
        if (allocated)
            MarkStale();
        return;
    }
    // Source level levelOffset lands in target level 0. With 7 levels on both sides and an offset
    // of 2, 5 levels are blitted and the target's levels 5 and 6 are filtered from level 4.
    const uint32_t levels = Min(source->m_levels - levelOffset, m_levels);
    // The plain blit takes no rectangles, so it is used only when source level and target have the
    // same size and nothing is offset or cut off.
    const bool whole = d.x == s.x && d.y == s.y && !clamped.x0 && !clamped.y0 && clamped.x1 == s.x &&
                       clamped.y1 == s.y && !destX && !destY;
    bool done;
    if (whole) {
        done = ImgBlt(m_bits, nullptr, m_format, nullptr, source->m_bits + levelOffset, nullptr,
                      source->m_format, nullptr, d, levels, bltFlags, nullptr);
        if (done && levels < m_levels)
            ImgMipGenerate(m_bits, m_format, m_dims, nullptr, levels, m_levels);
    } else {
        // The blitter reaches as deep as both chains go; the levels below the
        // source's smallest are rebuilt from the last one it wrote.
        done = ImgBltEx(m_bits, nullptr, m_format, {destX, destY}, d, nullptr, source->m_bits + levelOffset,
                        nullptr, source->m_format, clamped, s, nullptr, levels, bltFlags, nullptr);
        if (done && levels < m_levels)
            ImgMipGenerate(m_bits, m_format, m_dims, nullptr, levels, m_levels);
    }
    if (!done)
        LogPrint(2, u"ProcessBlt(): Formats %s and %s cannot be blitted", ImgFmtGetName(source->m_format),
                 ImgFmtGetName(m_format));
    // New bits need a new description, not just an update. Otherwise only the written texels are
    // marked: a rectangle {4, 4, 12, 20} placed at (16, 8) marks {16, 8, 24, 24}.
    if (allocated) {
        MarkStale();
    } else if (levelOffset) {
        MarkDirtyWhole();
    } else {
        const uint32_t dirty[4] = {destX, destY, destX + clamped.x1 - clamped.x0,
                                   destY + clamped.y1 - clamped.y0};
        MarkDirty(dirty);
    }
}

// Runs this data's edits in order until the queue is empty, the budget is spent or an edit has to
// wait for its other side. Forced calls ignore the budget, but the costs are still counted.
void ProcessMods(CIGrTexture2dData* data, bool forced) {
    if (!data->m_mods.Count())
        return;
    const CIGrTextureMod* const head = data->m_mods[0];
    // Data without an image can do one thing only: receive a copy at the head of its queue, which
    // makes it ready.
    if (!data->m_ready && !(head->type == MOD_COPY && head->target == data))
        return;
    if (!forced && !BudgetLeft())
        return;
    // Discarding a record drops a source reference, and that could be the last one to this data;
    // the extra reference keeps it valid through the loop.
    data->IncRef();
    while (data->m_mods.Count()) {
        if (!forced && !BudgetLeft())
            break;
        CIGrTextureMod* const mod = data->m_mods[0];
        CIGrTexture2dData* const partner = mod->target != data ? mod->target : mod->source;
        if (partner) {
            // An edit shared with another data runs when it heads both queues and the other side
            // is ready. A copy into the partner is exempt: it is what makes the partner ready, and
            // Clone queues it before any other edit there.
            const bool copyInto = mod->type == MOD_COPY && mod->target == partner;
            if (!copyInto && (partner->m_mods[0] != mod || !partner->m_ready)) {
                // Forced: a partner still reading its file finishes at once.
                if (forced && partner->m_file && partner->m_file->IsOpen() && !partner->m_ready) {
                    partner->m_file->Complete();
                    // Finishing the load runs the partner's edits too, this record possibly among
                    // them, so the pointer may be stale and the head has to be read again.
                    continue;
                }
                break;
            }
            partner->IncRef();
        }
        mod->target->RunMod(*mod);
        DiscardMod(mod);
        if (partner) {
            // The shared record is out of the way now, so the partner's next edits may be free to
            // run.
            ProcessMods(partner, forced);
            IGrIdObjectRelease(partner);
        }
    }
    if (!data->m_mods.Count())
        ListRemove(&s_modData, data);
    // May destroy the data, so nothing after this may touch it.
    IGrIdObjectRelease(data);
}

// Runs an edit at once when nothing holds it back, else queues it and marks
// the target stale.
void RunOrQueue(CIGrTextureMod* mod, bool ignoreBudget) {
    CIGrTexture2dData* const target = mod->target;
    // An edit may not overtake queued ones on either side, and both sides need their image.
    // Otherwise it would work on the wrong state or on nothing.
    bool now = !target->m_mods.Count() && target->m_ready && (ignoreBudget || BudgetLeft());
    if (mod->source)
        now = now && !mod->source->m_mods.Count() && mod->source->m_ready;
    if (now) {
        target->RunMod(*mod);
        // Deleted directly because it was never queued: it is in no list and holds no reference to
        // its source.
        delete mod;
        return;
    }
    target->Queue(mod);
    // Done at queuing time, so that the driver's old texture goes at once. When the texture is
    // described again, GetDesc forces the waiting edits through.
    target->MarkStale();
}

// The data of a texture about to be edited, exclusive to its object.
CIGrTexture2dData* PrepareEdit(CIGrTexture* object) {
    ASSERT(object);
    ASSERT(IGrTextureGetType(object) == DDI_TEXTURE_2D);
    ASSERT(object->Data()->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION);
    IGrTextureMakeUnique(object);
    // Read only now, because making the object unique may have given it other data; a pointer
    // fetched earlier could belong to the remaining users.
    return As2d(object->Data());
}

CIGrTextureMod* NewMod(CIGrTexture2dData* target, uint32_t type) {
    CIGrTextureMod* const mod = new CIGrTextureMod;
    mod->target = target;
    mod->type = type;
    return mod;
}

// A new texture object for new data, read-only unless the data is modifiable.
HGrTexture CreateHandle(CIGrTexture2dData* data) {
    const bool readOnly = !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION);
    return IGrTextureCreateHandle(IGrTextureCreateObject(data, readOnly));
}

void AssertCreateFormat(uint32_t format, const Coord2u& dims) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(IGrTextureCheckDims(dims) == GR_TEXTURE_DIMS_OK);
}

CIGrTexture2dData* CreateRenderTarget(const Coord2u& dims, uint32_t format, uint32_t flags) {
    CIGrTexture2dData* const data = new CIGrTexture2dData(flags);
    data->SetEmpty(format, dims, 1);
    return data;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

CIGrTexture* IGrTextureCreate(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                              uint32_t flags) {
    ASSERT(bits);
    AssertCreateFormat(format, dims);
    ASSERT(levels);
    CIGrTexture2dData* const data = new CIGrTexture2dData(flags);
    // With the transfer flag the caller's bits are consumed, kept or freed after copying. Without
    // it they are only read and stay the caller's.
    data->SetBits(bits, format, dims, levels, levels, flags & GR_TEXTURE_TRANSFER_OWNERSHIP);
    CIGrTexture* const texture =
        IGrTextureCreateObject(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    IGrTextureAddRef(texture);
    return texture;
}

HGrTexture GrTextureCreate(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                           uint32_t flags) {
    CIGrTexture* const texture = IGrTextureCreate(bits, format, dims, levels, flags);
    const HGrTexture handle = IGrTextureCreateHandle(texture);
    // The handle now keeps the texture, so the reference that IGrTextureCreate took for its caller
    // is given back.
    IGrTextureRelease(texture);
    return handle;
}

HGrTexture GrTextureCreateEmpty(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t flags) {
    AssertCreateFormat(format, dims);
    // A level count of 0 leaves the choice to the level rule; asking for a certain number also
    // takes the flag that forces it.
    ASSERT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS));
    CIGrTexture2dData* const data = new CIGrTexture2dData(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    data->SetEmpty(format, dims, levels);
    return CreateHandle(data);
}

HGrTexture GrTextureCreateRenderTarget(const Coord2u& dims, bool withAlpha) {
    return CreateHandle(
        CreateRenderTarget(dims, withAlpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, RENDER_TARGET_FLAGS));
}

HGrTexture GrTextureCreateRenderTargetFormat(const Coord2u& dims, uint32_t format, bool option) {
    ASSERT(format < GR_FORMATS);
    const uint32_t flags = RENDER_TARGET_FLAGS | (option ? 0x200u : 0u);
    return CreateHandle(CreateRenderTarget(dims, format, flags));
}

HGrTexture GrTextureCreateFromFile(const char16_t filename[], uint32_t flags) {
    ASSERT(filename);
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    // Part of the lookup, so the same file with and without mip levels is held as two separate
    // images.
    const uint32_t mipKey = (flags & GR_TEXTURE_NO_MIPMAPS) ? 0 : 1;
    CIGrTextureFile* const found = IGrTextureFileFind(s_fileStore, filename, mipKey);
    CIGrTexture2dData* data;
    if (found) {
        data = As2d(found->m_data);
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            // The new user needs the system copy: keep it from now on.
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
            // The bits are already gone and have to be read again. The data counts as not ready
            // until then, so edits of the new user queue up.
            if (data->m_hasImage && !data->m_bits) {
                data->m_ready = false;
                found->MoveToTail();
            }
        }
        // The data gathers the wishes of its users: once one of them has asked for a flag, it
        // holds for all that share the image.
        data->m_flags |= flags;
    } else {
        data = new CIGrTexture2dData(flags);
    }
    HGrTexture handle;
    // Read-only users share one texture object. A user who wants to edit gets an object of its own
    // on the same data, which PrepareEdit separates at the first edit.
    if (!(flags & GR_TEXTURE_ENABLE_MODIFICATION) && data->m_owners.m_readOnly)
        handle = IGrTextureCreateHandle(data->m_owners.m_readOnly);
    else
        handle =
            IGrTextureCreateHandle(IGrTextureCreateObject(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION)));
    if (!found) {
        CIGrTextureFile* const file = new CIGrTextureFile(&s_fileStore, filename, mipKey, data);
        // The data takes over the record only if the load got started; otherwise it is freed here
        // and m_file stays null.
        if (file->Start()) {
            ASSERT(!data->m_file);
            data->m_file = file;
        } else {
            delete file;
        }
    }
    return handle;
}

void GrTextureResizeRenderTarget(HGrTexture texture, const Coord2u& dims, uint32_t format) {
    CIGrTexture2dData* const data = DataOf(texture);
    ASSERT(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET);
    data->m_dims = dims;
    data->m_format = format;
    // Cleared so that MarkStale releases the driver's texture even if an earlier change has not
    // been picked up yet. Otherwise its early return could leave a texture of the old size in use.
    data->m_reupload = false;
    data->MarkStale();
}

// ---------------------------------------------------------------------------
// Edits

void GrTextureBltRect(HGrTexture dest, const Coord2u& destPos, HGrTexture source,
                      const uint32_t sourceRect[4], uint32_t levelOffset, uint32_t bltFlags) {
    CIGrTexture* const destPtr = IGrTextureFromHandle(dest);
    CIGrTexture* const sourcePtr = IGrTextureFromHandle(source);
    ASSERT(destPtr);
    ASSERT(sourcePtr);
    ASSERT(IGrTextureGetType(destPtr) == DDI_TEXTURE_2D);
    ASSERT(IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D);
    // The target is made unique before the source's data is read. If both textures shared one
    // image, the target now has its own clone and the two differ, as an edit requires.
    CIGrTexture2dData* const destData = PrepareEdit(destPtr);
    CIGrTexture2dData* const sourceData = As2d(sourcePtr->Data());
    ASSERT(destData != sourceData);
    CIGrTextureMod* const mod = NewMod(destData, MOD_BLT);
    mod->source = sourceData;
    mod->destPos = destPos;
    memcpy(mod->rect, sourceRect, sizeof(mod->rect));
    mod->levelOffset = levelOffset;
    mod->bltFlags = bltFlags;
    RunOrQueue(mod, false);
}

void GrTextureBlt(HGrTexture dest, const Coord2u& destPos, HGrTexture source, uint32_t bltFlags) {
    const uint32_t all[4] = {0, 0, WHOLE, WHOLE};
    GrTextureBltRect(dest, destPos, source, all, 0, bltFlags);
}

void IGrTextureSetAdjustProc(IGrTextureAdjustProc proc, void* param) {
    s_adjustProc = proc;
    s_adjustParam = param;
}

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                     float value) {
    const float adjust[5] = {brightness, contrast, hue, saturation, value};
    // Asked before PrepareEdit, so a refused adjustment does not cost the texture a copy of shared
    // data.
    if (s_adjustProc && !s_adjustProc(s_adjustParam, texture, adjust))
        return;
    CIGrTextureMod* const mod = NewMod(PrepareEdit(IGrTextureFromHandle(texture)), MOD_ADJUST);
    memcpy(mod->adjust, adjust, sizeof(adjust));
    RunOrQueue(mod, false);
}

void GrTextureRemoveLevel(HGrTexture texture, bool reupload) {
    CIGrTextureMod* const mod = NewMod(PrepareEdit(IGrTextureFromHandle(texture)), MOD_REMOVE_LEVEL);
    mod->value = reupload;
    // Ignores the budget: a loaded texture with no waiting edits shrinks at once, even late in a
    // frame.
    RunOrQueue(mod, true);
}

void GrTextureUnpack(HGrTexture texture, uint32_t selector) {
    ASSERT(selector <= 1);
    CIGrTextureMod* const mod = NewMod(PrepareEdit(IGrTextureFromHandle(texture)), MOD_UNPACK);
    mod->value = selector;
    RunOrQueue(mod, false);
}

void IGrTextureAddLevel(CIGrTexture* texture, uint32_t format, const Coord2u& dims, const void* bits) {
    ASSERT(format < GR_FORMATS);
    ASSERT(bits);
    ASSERT(dims.x && dims.y);
    CIGrTextureMod* const mod = NewMod(PrepareEdit(texture), MOD_ADD_LEVEL);
    mod->value = format;
    mod->destPos = dims;
    const uint64_t bytes = ImgCalcFormatLevelSize(format, dims, 0);
    ASSERT(bytes <= UINT32_MAX);
    // The edit may run long after the caller's memory is gone, so the record carries its own copy,
    // which its destructor frees.
    mod->level = MEM_ALLOC((size_t)bytes);
    memcpy(mod->level, bits, (size_t)bytes);
    RunOrQueue(mod, false);
}

void GrTextureAddLevel(HGrTexture texture, uint32_t count) {
    CIGrTextureMod* const mod = NewMod(PrepareEdit(IGrTextureFromHandle(texture)), MOD_GENERATE_LEVELS);
    mod->value = count;
    RunOrQueue(mod, false);
}

void IGrTextureAdjustRgb(CIGrTexture* texture, float red, float green, float blue, float contrast) {
    CIGrTextureMod* const mod = NewMod(PrepareEdit(texture), MOD_ADJUST_RGB);
    const float adjust[4] = {red, green, blue, contrast};
    memcpy(mod->adjust, adjust, sizeof(adjust));
    RunOrQueue(mod, false);
}

void IGrTextureFlip(CIGrTexture* texture, uint32_t flags) {
    CIGrTextureMod* const mod = NewMod(PrepareEdit(texture), MOD_FLIP);
    mod->value = flags;
    RunOrQueue(mod, false);
}

void IGrTextureScaleRgb(CIGrTexture* texture, float red, float green, float blue) {
    CIGrTextureMod* const mod = NewMod(PrepareEdit(texture), MOD_SCALE_RGB);
    const float scale[3] = {red, green, blue};
    memcpy(mod->adjust, scale, sizeof(scale));
    RunOrQueue(mod, false);
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, const Coord2f& uv, uint32_t level) {
    CIGrTexture2dData* const data = DataOf(texture);
    data->ReloadReleased();
    // Pending edits are forced through first, so the answer belongs to the image as it will be
    // shown.
    if (data->NeedsComplete())
        data->Complete();
    if (!data->m_bits)
        return 0xFF; // the placeholder is opaque
    const void* bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    // A level past the end falls back to the smallest: level 9 of a 7 level chain reads level 6.
    data->GetLevel(Min(level, data->m_levels - 1), &bits, &format, &dims);
    return ImgSampleDxt5Alpha(bits, format, dims, uv);
}

void GrTextureSetModifyBudget(bool enable) {
    // Changes the limit only. What has been spent in this frame still counts when the limit comes
    // back.
    s_modifyBudget = enable ? GR_TEXTURE_MODIFY_BUDGET : UNLIMITED_BUDGET;
}

// ---------------------------------------------------------------------------
// Texture sheets

namespace {

// The sheet's texture, made on first use: modifiable data of the sheet's
// size and format without bits.
CIGrTexture* GetSheetTexture(CIGrRectangleSheet* sheet) {
    if (!sheet->GetTexture()) {
        CIGrTexture2dData* const data =
            new CIGrTexture2dData(sheet->GetTextureFlags() | GR_TEXTURE_ENABLE_MODIFICATION);
        data->SetEmpty(sheet->GetFormat(), sheet->GetDims(), 0);
        sheet->SetTexture(IGrTextureCreateObject(data, false));
    }
    return sheet->GetTexture();
}

} // namespace

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    return IGrTextureCreateHandle(GetSheetTexture(IGrTextureSheetFromHandle(sheet)));
}

HGrTexture GrTextureSheetAllocTexture(HGrTextureSheet sheet, const Coord2u& dims, uint32_t rect[4]) {
    CIGrRectangleSheet* const sheetPtr = IGrTextureSheetFromHandle(sheet);
    CIGrRectangleSheet::Rect* const placed = sheetPtr->AllocRect(dims, rect);
    if (!placed)
        return nullptr;
    // Made only after a rectangle was found, so a request that does not fit creates no texture.
    GetSheetTexture(sheetPtr);
    return IGrTextureCreateHandle(sheetPtr->BindRect(placed));
}

CIGrTexture* IGrTextureSheetAllocImage(CIGrRectangleSheet* sheet, const Coord2u& dataDims, void* const bits[],
                                       uint32_t format, const Coord2u& dims, uint32_t levels,
                                       uint32_t rect[4]) {
    ASSERT(dataDims.x <= dims.x && dataDims.y <= dims.y);
    const bool mipLevels = !(sheet->GetTextureFlags() & GR_TEXTURE_NO_MIPMAPS);
    ASSERT(mipLevels || levels == 1);
    CIGrRectangleSheet::Rect* const placed = sheet->AllocRect(dims, rect);
    if (!placed)
        return nullptr;
    // The image is written straight into the sheet's bits, past the edit queue and its budget, so
    // the data has to be ready already.
    CIGrTexture2dData* const data = As2d(GetSheetTexture(sheet)->Data());
    ASSERT(data->m_ready);
    ASSERT(!data->IsRenderTarget());
    bool allocated = false;
    if (!data->m_bits) {
        data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        ASSERT(data->m_bits);
        // The texels no image covers yet show nothing.
        for (uint32_t level = 0; level < data->m_levels; ++level)
            memset(data->m_bits[level], 0, ImgCalcFormatLevelSize(data->m_format, data->m_dims, level));
        allocated = true;
    }
    const ImgRect source = {0, 0, dataDims.x, dataDims.y};
    // The copy refuses images that are no powers of two; the rectangle would
    // keep whatever it showed before.
    const bool copied =
        ImgBltEx(data->m_bits, nullptr, data->m_format, {rect[0], rect[1]}, data->m_dims, nullptr, bits,
                 nullptr, format, source, dims, nullptr, Min(levels, data->m_levels), 0, nullptr);
    ASSERT(copied);
    // As with a blit, the first bits need a new description, while later images send just their
    // own rectangle.
    if (allocated) {
        data->MarkStale();
    } else {
        data->MarkDirty(rect);
    }
    CIGrTexture* const texture = sheet->BindRect(placed);
    // This reference is for the caller, who has to release it.
    IGrTextureAddRef(texture);
    return texture;
}

// ---------------------------------------------------------------------------
// Frame work

void IGrTextureResetBudget() {
    // Has to run once per frame, as nothing else here lowers the count. Edits made directly and
    // edits from the queue draw on the same sum.
    s_modifyCount = 0;
}

void IGrTextureProcessFrame() {
    // A 2D file may go missing before a reload of released bits; that load
    // has already logged it and given the data the placeholder.
    IGrTextureFileProcessFrame(&s_fileStore);
    // Data whose edits the budget cut short come first in the next frame.
    TArray<CIGrTexture2dData*> unfinished;
    // Every round takes the first entry out, either because its edits are done or by moving it to
    // unfinished. Data that waits for a load therefore cannot hold up the loop.
    while (s_modData.Count()) {
        CIGrTexture2dData* const data = s_modData[0];
        ProcessMods(data, false);
        if (s_modData.Count() && s_modData[0] == data) {
            s_modData.RemoveAt(0);
            unfinished.Add(data);
        }
        if (!BudgetLeft())
            break;
    }
    // Put back at the front in their old order, ahead of the data this frame did not get to. If A
    // is still waiting, B finished and C was not reached, the list ends up as A, C.
    for (uint32_t i = 0; i < unfinished.Count(); ++i)
        s_modData.Insert(unfinished[i], i);
}

void IGrTextureFlushDirty() {
    for (CIGrTexture2dData* data : s_dirty)
        IGrIdQueueTextureUpdate(data->GetId(), data->m_dirtyRect);
    // Once off the list, the next MarkDirty starts a fresh rectangle instead of growing the one
    // just sent.
    s_dirty.Clear();
}

uint32_t GrTextureGetPendingLoadCount() {
    return IGrTextureFileGetPendingCount(s_fileStore);
}

uint32_t IGrTextureGetLiveCount() {
    return s_textureCount;
}

// ---------------------------------------------------------------------------
// Driver callbacks

void DdiTextureBlt(uint32_t textureId, void* destBits, uint32_t destFormat, uint32_t destPitch,
                   uint32_t level) {
    CIGrTextureData* const data = IGrTextureDataFromId(textureId);
    ASSERT(data->GetTextureType() == DDI_TEXTURE_2D);
    const void* bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    As2d(data)->GetLevel(level, &bits, &format, &dims);
    // The size already belongs to the placeholder's level, so only the image and its format have
    // to be put in. The same block serves every level.
    if (!bits) {
        bits = GR_TEXTURE_PLACEHOLDER_BLOCK;
        format = PLACEHOLDER_FORMAT;
    }
    void* const dest[1] = {destBits};
    const void* const source[1] = {bits};
    const uint32_t destPitches[1] = {destPitch};
    ImgBlt(dest, nullptr, destFormat, destPitches, source, nullptr, format, nullptr, dims, 1, 0, nullptr);
}

void DdiTextureBltLevels(uint32_t textureId, void* const destBits[], uint32_t destFormat,
                         const uint32_t destPos[2], const uint32_t destDims[2], const uint32_t destPitches[],
                         const uint32_t sourceRect[4], uint32_t levels) {
    if (!DdiTextureIsValid(textureId))
        return;
    CIGrTexture2dData* const data = As2d(IGrTextureDataFromId(textureId));
    ASSERT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET));
    // Asks without looking at m_ready, unlike ReloadReleased, so a reload already under way is
    // finished here too.
    if (data->HasReleasedBits())
        data->Reload(true);
    // With no bits to copy, the driver's memory is left as it is.
    if (!data->m_bits)
        return;
    const ImgRect rect = {sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]};
    ImgBltEx(destBits, nullptr, destFormat, {destPos[0], destPos[1]}, {destDims[0], destDims[1]}, destPitches,
             data->m_bits, nullptr, data->m_format, rect, data->m_dims, nullptr, Min(levels, data->m_levels),
             0, nullptr);
}
