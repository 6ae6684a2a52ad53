// The mouse cursor and the drag frame.
//
// One of the system cursors shows, or the own cursor of the frame under the
// mouse. A device that can show a hardware cursor gets the active art sent
// before a step draws whenever it changed; otherwise a software model, a
// 32 x 32 pixel quad, is drawn over everything else at the mouse position.
// The cursor art and the software model live while any frame lives: the
// root's cursor part makes them and the last frame's takes them away.
//
// The drag frame, when there is one, follows the mouse before any frame
// hears of the move.

#include "engine/frame/frcursorint.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frmodelint.h"
#include "engine/frame/frsysint.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstring>

struct FrameCursorArt {
    int32_t hotSpot[2];   // pixels from the image's top-left corner
    HGrMaterial material; // of the software cursor, made on first use
    HGrTexture texture;
    bool dirty; // the hardware cursor must be sent again
};

namespace {

constexpr uint32_t CURSOR_SIZE = 32;
// Cursor images are finished on load and kept as one 32 x 32 level.
constexpr uint32_t CURSOR_TEXTURE_FLAGS = GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t CAPS_HARDWARE_CURSOR = 0x40;
constexpr uint32_t CURSOR_TEX_OP = 7;
constexpr uint32_t CURSOR_MATERIAL_FLAGS = 0x3E0;
// Drawn after every other sort group.
constexpr uint32_t CURSOR_SORT_ORDER = 11;

struct ArtCacheEntry {
    uint32_t hash;
    char16_t* name;
    HGrTexture texture;
};

FrameCursorArt s_sysArt[FRAME_CURSORS];
uint32_t s_sysCursor;
FrameCursorArt* s_activeArt;
FrameRecord* s_activeFrame;
int32_t s_showCount;
HGrModel s_swCursorModel;
// Whether a device was asked for its hardware cursor: a frame system started
// before its device asks at the first step that finds one.
bool s_deviceAsked;
uint32_t s_cursorCount;
FramePoint s_mouse; // 0..1, y up
FrameRecord* s_dragFrame;
FramePoint s_dragOffset;
TArray<ArtCacheEntry> s_artCache;

bool IsVisible() {
    return s_showCount >= 0;
}

// The texture of an art file, loaded once and shared by every user of the
// name in any letter case; the caller gets a handle of its own.
HGrTexture ArtTexture(const char16_t filename[]) {
    const uint32_t hash = StrHashI(filename);
    for (const ArtCacheEntry& entry : s_artCache) {
        if (entry.hash == hash && !StrCmpI(entry.name, filename))
            return GrTextureCreateHandle(entry.texture);
    }
    HGrTexture const texture = GrTextureCreateFromFile(filename, CURSOR_TEXTURE_FLAGS);
    ASSERT(texture);
    s_artCache.Add(ArtCacheEntry{hash, StrDup(filename), texture});
    return GrTextureCreateHandle(texture);
}

void EmptyArtCache() {
    for (ArtCacheEntry& entry : s_artCache) {
        MemFree(entry.name);
        HandleClose((HHandle)entry.texture);
    }
    s_artCache.Clear();
}

void CloseArt(FrameCursorArt* art) {
    HandleCloseSafe((HHandle)art->material);
    HandleCloseSafe((HHandle)art->texture);
    *art = FrameCursorArt{};
}

// The art takes a handle of its own on texture; its software material goes
// with the old texture.
void SetArtTexture(FrameCursorArt* art, HGrTexture texture) {
    HGrTexture const own = GrTextureCreateHandle(texture);
    CloseArt(art);
    art->texture = own;
}

void CopyArt(FrameCursorArt* dest, const FrameCursorArt& source) {
    const int32_t hotX = source.hotSpot[0];
    const int32_t hotY = source.hotSpot[1];
    if (source.texture)
        SetArtTexture(dest, source.texture);
    else
        CloseArt(dest);
    dest->hotSpot[0] = hotX;
    dest->hotSpot[1] = hotY;
    dest->dirty = true;
}

HGrMaterial ArtMaterial(FrameCursorArt* art) {
    if (!art->material) {
        ASSERT(art->texture);
        const uint32_t texOp = CURSOR_TEX_OP;
        const uint32_t texFlags = 0;
        art->material = GrMaterialCreate(1, &art->texture, &texOp, &texFlags, nullptr, nullptr,
                                         CURSOR_MATERIAL_FLAGS, CURSOR_SORT_ORDER);
        ASSERT(art->material);
    }
    return art->material;
}

// The software cursor takes the art's image, its hot-spot pixel's centre on
// the mouse position; the hardware cursor is sent it at the next step.
void Apply(FrameCursorArt* art) {
    s_activeArt = art;
    if (!s_swCursorModel) {
        art->dirty = true;
        return;
    }
    GrModelSetMaterial(s_swCursorModel, ArtMaterial(art));
    const float px = FrameGetPixelSize();
    const float offset[3] = {-((float)art->hotSpot[0] + 0.5f) * px,
                             -((float)CURSOR_SIZE - (float)art->hotSpot[1] - 0.5f) * px, 0};
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    GrModelSetTransform(s_swCursorModel, 0);
}

void Activate(FrameRecord* frame) {
    FrameCursorArt* art = &s_sysArt[s_sysCursor];
    if (frame)
        art = frame->cursorArt ? frame->cursorArt : &s_sysArt[0];
    if (art != s_activeArt)
        Apply(art);
    s_activeFrame = frame;
}

// After a change of the frame's own art: shown afresh when the frame's
// cursor is the active one (its software material went with the old image).
void Reactivate(FrameRecord* frame) {
    if (s_activeFrame != frame)
        return;
    s_activeArt = nullptr;
    Activate(frame);
}

FrameCursorArt* OwnArt(FrameRecord* frame, bool copySystemArrow) {
    if (!frame->cursorArt) {
        frame->cursorArt = new FrameCursorArt{};
        if (copySystemArrow)
            CopyArt(frame->cursorArt, s_sysArt[0]);
    }
    return frame->cursorArt;
}

// The software cursor sits in the root's frame space at the mouse position,
// placed as the frames' own models are.
void PositionSoftwareCursor() {
    if (!s_swCursorModel)
        return;
    FrameSize screen;
    FrameGetScreenSize(&screen);
    IFrameContentLoadScreenTransform({s_mouse.x * screen.width, s_mouse.y * screen.height});
    GrModelAttachFrustum(s_swCursorModel);
}

void CreateSoftwareCursor() {
    const float size = (float)CURSOR_SIZE * FrameGetPixelSize();
    const FrameRect rect = {0, 0, size, size};
    s_swCursorModel = IFrameModelQuad(rect, Coord2f{0, 0}, Coord2f{1, 1}, ArtMaterial(&s_sysArt[0]));
    PositionSoftwareCursor();
}

void DestroySoftwareCursor() {
    HandleCloseSafe((HHandle)s_swCursorModel);
    s_swCursorModel = nullptr;
}

bool DeviceHasHardwareCursor() {
    uint32_t caps = 0;
    GrDeviceQueryCaps(GrDeviceGetInterface(nullptr), 0, 0, nullptr, &caps, nullptr);
    return (caps & CAPS_HARDWARE_CURSOR) != 0;
}

// Where the device shows no cursor of its own, the software cursor, showing
// the active art.
void ChooseCursorKind() {
    s_deviceAsked = true;
    if (DeviceHasHardwareCursor())
        return;
    CreateSoftwareCursor();
    if (s_activeArt)
        Apply(s_activeArt);
}

// The first cursor part: the default arrow for every system cursor, and the
// software cursor where the device shows none of its own. Without a device
// nothing is shown yet: the first step with one makes the choice.
void StartCursors() {
    uint8_t image[IFRAME_CURSOR_IMAGE_BYTES];
    IFrameCursorDefaultImage(image);
    void* bits = image;
    HGrTexture const arrow =
        GrTextureCreate(&bits, GR_FORMAT_DXT1, Coord2u{CURSOR_SIZE, CURSOR_SIZE}, 1, CURSOR_TEXTURE_FLAGS);
    ASSERT(arrow);
    for (FrameCursorArt& art : s_sysArt) {
        SetArtTexture(&art, arrow);
        art.hotSpot[0] = 0;
        art.hotSpot[1] = 0;
        art.dirty = true;
    }
    HandleClose((HHandle)arrow);
    s_deviceAsked = false;
    s_activeArt = nullptr;
    if (GrDeviceExists())
        ChooseCursorKind();
    Activate(nullptr);
}

void StopCursors() {
    DestroySoftwareCursor();
    s_deviceAsked = false;
    for (FrameCursorArt& art : s_sysArt)
        CloseArt(&art);
    EmptyArtCache();
    s_activeArt = nullptr;
    s_activeFrame = nullptr;
}

// ---------------------------------------------------------------------------
// The part's hooks.

void Construct(FrameRecord* frame) {
    frame->cursorArt = nullptr;
    if (s_cursorCount++ == 0)
        StartCursors();
}

void Destruct(FrameRecord* frame) {
    if (frame == s_dragFrame)
        s_dragFrame = nullptr;
    if (frame->cursorArt) {
        CloseArt(frame->cursorArt);
        delete frame->cursorArt;
        frame->cursorArt = nullptr;
    }
    if (frame == s_activeFrame) {
        s_activeFrame = nullptr;
        Apply(&s_sysArt[s_sysCursor]);
    }
    ASSERT(s_cursorCount);
    if (--s_cursorCount == 0)
        StopCursors();
}

void MoveDragFrame() {
    if (!s_dragFrame)
        return;
    FrameSize screen;
    FrameGetScreenSize(&screen);
    const FramePoint pos = {s_mouse.x * screen.width - s_dragOffset.x,
                            s_mouse.y * screen.height - s_dragOffset.y};
    IFrameRectMove(s_dragFrame, pos);
}

void MouseMoved(const FrameMouseEvent& evt) {
    // A move without a known position (the mouse outside) leaves both.
    if (!std::isfinite(evt.x) || !std::isfinite(evt.y))
        return;
    s_mouse = {evt.x, evt.y};
    PositionSoftwareCursor();
    MoveDragFrame();
}

void HoverChanged(FrameRecord* hovered) {
    Activate(hovered);
}

void SetCurrentSysCursor(uint32_t cursor) {
    ASSERT(cursor < FRAME_CURSORS);
    s_sysCursor = cursor;
    if (!s_activeFrame && s_cursorCount)
        Apply(&s_sysArt[cursor]);
}

void ShowSysCursor(bool show) {
    const bool wasVisible = IsVisible();
    s_showCount += show ? 1 : -1;
    const bool visible = IsVisible();
    if (s_swCursorModel || visible == wasVisible || !GrDeviceExists())
        return;
    if (visible) {
        if (s_activeArt)
            s_activeArt->dirty = true;
        return;
    }
    const int32_t hotSpot[2] = {0, 0};
    GrDeviceSetCursor(nullptr, nullptr, hotSpot);
}

void Update() {
    if (!s_deviceAsked && s_cursorCount && GrDeviceExists())
        ChooseCursorKind();
    if (s_swCursorModel || !IsVisible() || !s_activeArt || !s_activeArt->dirty || !GrDeviceExists())
        return;
    ASSERTMSG(s_activeArt->texture, "m_texture");
    GrDeviceSetCursor(nullptr, s_activeArt->texture, s_activeArt->hotSpot);
    s_activeArt->dirty = false;
}

void Draw(float) {
    if (s_swCursorModel && IsVisible())
        GrDeviceRenderModels(nullptr, 1, &s_swCursorModel, 0);
}

// A new pixel size: the software cursor is built again to stay 32 pixels.
void ClientSizeChanged() {
    if (!s_swCursorModel)
        return;
    ASSERT(s_activeArt);
    DestroySoftwareCursor();
    CreateSoftwareCursor();
    Apply(s_activeArt);
}

constexpr IFramePartHooks PartHooks() {
    IFramePartHooks hooks = {};
    hooks.construct = Construct;
    hooks.destruct = Destruct;
    hooks.mouseMoved = MouseMoved;
    hooks.hoverChanged = HoverChanged;
    hooks.dragEnded = FrameDestroyDragFrame;
    hooks.nonClientCursor = SetCurrentSysCursor;
    return hooks;
}

struct CRegistration {
    CRegistration() {
        const IFramePartHooks hooks = PartHooks();
        IFramePartSetHooks(FRAME_PART_CURSOR, &hooks);
    }
} s_registration;

// The default arrow, row 0 at the top: B black, W white, anything else
// transparent.
constexpr const char* ARROW_ROWS[] = {
    "B",         "BB",        "BWB",        "BWWB",        "BWWWB",        "BWWWWB",      "BWWWWWB",
    "BWWWWWWB",  "BWWWWWWWB", "BWWWWWWWWB", "BWWWWWWWWWB", "BWWWWWWBBBBB", "BWWWBWWB",    "BWWBBWWB",
    "BWB..BWWB", "BB...BWWB", "B.....BWWB", "......BWWB",  ".......BWWB",  ".......BWWB", "........BB",
};

} // namespace

// ---------------------------------------------------------------------------
// The internal interface.

void IFrameCursorDefaultImage(uint8_t out[IFRAME_CURSOR_IMAGE_BYTES]) {
    constexpr uint32_t BLOCKS = CURSOR_SIZE / 4;
    constexpr uint32_t BLACK = 0;
    constexpr uint32_t WHITE = 1;
    constexpr uint32_t CLEAR = 3;
    constexpr uint32_t ROWS = sizeof(ARROW_ROWS) / sizeof(ARROW_ROWS[0]);
    for (uint32_t by = 0; by < BLOCKS; ++by) {
        for (uint32_t bx = 0; bx < BLOCKS; ++bx) {
            uint32_t indices = 0;
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < 4; ++px) {
                    const uint32_t x = bx * 4 + px;
                    const uint32_t y = by * 4 + py;
                    uint32_t index = CLEAR;
                    if (y < ROWS && x < strlen(ARROW_ROWS[y]))
                        index = ARROW_ROWS[y][x] == 'B' ? BLACK : ARROW_ROWS[y][x] == 'W' ? WHITE : CLEAR;
                    indices |= index << (2 * (py * 4 + px));
                }
            }
            // Colour 0 black and colour 1 white: with colour 0 not above
            // colour 1 the block has transparency as index 3.
            uint8_t* const block = out + 8 * (by * BLOCKS + bx);
            const uint8_t bytes[8] = {0x00,
                                      0x00,
                                      0xFF,
                                      0xFF,
                                      (uint8_t)indices,
                                      (uint8_t)(indices >> 8),
                                      (uint8_t)(indices >> 16),
                                      (uint8_t)(indices >> 24)};
            memcpy(block, bytes, sizeof(bytes));
        }
    }
}

void IFrameCursorShow(bool show) {
    ShowSysCursor(show);
}

void IFrameCursorUpdate() {
    Update();
}

void IFrameCursorDraw(float seconds) {
    Draw(seconds);
}

void IFrameCursorClientSize() {
    ClientSizeChanged();
}

void IFrameCursorGetState(IFrameCursorState* state) {
    ASSERT(state);
    state->visible = IsVisible();
    state->software = s_swCursorModel != nullptr;
    state->sysCursor = s_sysCursor;
    state->activeFrame = s_activeFrame ? s_activeFrame->msg.m_id : 0;
    state->activeTexture = s_activeArt ? s_activeArt->texture : nullptr;
    state->hotSpot[0] = s_activeArt ? s_activeArt->hotSpot[0] : 0;
    state->hotSpot[1] = s_activeArt ? s_activeArt->hotSpot[1] : 0;
    state->artCacheCount = s_artCache.Count();
}

// ---------------------------------------------------------------------------
// Public operations.

void FrameShowSysCursor(bool show) {
    ShowSysCursor(show);
}

bool IFrameIsSysCursorShown() {
    return IsVisible();
}

namespace {

// Gives art the texture of an art file (shared through the art cache) and
// its hot spot.
void SetArtFromFile(FrameCursorArt* art, const char16_t filename[], const int32_t hotSpot[2]) {
    HGrTexture const texture = ArtTexture(filename);
    SetArtTexture(art, texture);
    HandleClose((HHandle)texture);
    art->hotSpot[0] = hotSpot[0];
    art->hotSpot[1] = hotSpot[1];
    art->dirty = true;
}

} // namespace

void FrameSetSysCursorArt(uint32_t cursor, const char16_t filename[], const int32_t hotSpot[2]) {
    ASSERT(filename);
    ASSERT(cursor < FRAME_CURSORS);
    ASSERT(hotSpot);
    FrameCursorArt* const art = &s_sysArt[cursor];
    SetArtFromFile(art, filename, hotSpot);
    if (art == s_activeArt)
        Apply(art);
}

void FrameSetSysCursor(FrameId frameId, uint32_t cursor) {
    ASSERT(frameId);
    ASSERT(cursor < FRAME_CURSORS);
    FrameRecord* const frame = IFrameGet(frameId);
    CopyArt(OwnArt(frame, false), s_sysArt[cursor]);
    Reactivate(frame);
}

void FrameSetCursorTexture(FrameId frameId, HGrTexture texture) {
    ASSERT(frameId);
    ASSERT(texture);
    FrameRecord* const frame = IFrameGet(frameId);
    FrameCursorArt* const art = OwnArt(frame, true);
    const int32_t hotX = art->hotSpot[0];
    const int32_t hotY = art->hotSpot[1];
    SetArtTexture(art, texture);
    art->hotSpot[0] = hotX;
    art->hotSpot[1] = hotY;
    art->dirty = true;
    Reactivate(frame);
}

void FrameSetCursorImage(FrameId frameId, const char16_t filename[]) {
    ASSERT(frameId);
    ASSERT(filename);
    HGrTexture const texture = ArtTexture(filename);
    FrameSetCursorTexture(frameId, texture);
    HandleClose((HHandle)texture);
}

void FrameSetCursorArt(FrameId frameId, const char16_t filename[], const int32_t hotSpot[2]) {
    ASSERT(frameId);
    ASSERT(filename);
    ASSERT(hotSpot);
    FrameRecord* const frame = IFrameGet(frameId);
    SetArtFromFile(OwnArt(frame, false), filename, hotSpot);
    // Shown afresh even when it was shown already.
    s_activeArt = nullptr;
    Activate(frame);
}

void FrameClearCursor(FrameId frameId) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    if (!frame->cursorArt)
        return;
    const bool shown = s_activeArt == frame->cursorArt;
    CloseArt(frame->cursorArt);
    delete frame->cursorArt;
    frame->cursorArt = nullptr;
    if (shown || s_activeFrame == frame) {
        s_activeArt = nullptr;
        Activate(s_activeFrame);
    }
}

FrameId FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, uintptr_t createParam,
                             const FrameSize& size, const FramePoint& hotSpotOffset) {
    ASSERT(frameProc && !s_dragFrame);
    const FrameId id =
        FrameCreate(0, styles | FRAME_STYLE_POPUP, FRAME_CHILD_CODE_DRAG, frameProc, createParam, nullptr);
    FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
    s_dragFrame = IFrameGet(id);
    s_dragOffset = hotSpotOffset;
    FrameSize screen;
    FrameGetScreenSize(&screen);
    const FramePoint pos = {s_mouse.x * screen.width - hotSpotOffset.x,
                            s_mouse.y * screen.height - hotSpotOffset.y};
    FrameSetRectAnchored(id, pos, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    return id;
}

void FrameDestroyDragFrame() {
    if (!s_dragFrame)
        return;
    const FrameId id = s_dragFrame->msg.m_id;
    s_dragFrame = nullptr;
    FrameDestroy(id);
}

bool FrameIsDragFrame(FrameId frameId) {
    return s_dragFrame && s_dragFrame->msg.m_id == frameId;
}
