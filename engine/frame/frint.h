// The frame record and the frame modules' internal interface.
//
// A frame record is one heap block made of parts, each kept by its own
// module: the message part (frmsg), the tree (frrelation), the rectangles
// and the layout pass (frrect), the layout items (frlayout). The parts that
// other modules keep (render cache, content layers, cursor, keys, mouse,
// text, timers, tips, non-client titles) join the creation and destruction
// sequences through IFramePartHooks, at the fixed points given there.
#pragma once

#include "engine/frame/frapi.h"
#include "engine/frame/frseam.h"

#include "engine/event/evtapi.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/memprim.h"

#include <cstdint>

struct FrameCursorArt;
struct FrameLayoutItem;
struct FrameTip;

// A mouse event as the mouse part reads it: the fields of EventMouseData.
struct FrameMouseEvent {
    uint32_t button;      // 0 left, 1 middle, 2 right, 3 and 4 extra; the signed delta of the wheel
    uint32_t flags;       // bit 0: a double click
    float x;              // 0..1 from the left, infinite when unknown; the delta of a relative move
    float y;              // 0..1 from the bottom
    uint32_t buttonState; // bit per button held after the event
    uint32_t modifiers;
};

// ---------------------------------------------------------------------------
// Parts kept by other modules.

enum FRAME_PART : unsigned {
    FRAME_PART_CACHE,
    FRAME_PART_CONTENT,
    FRAME_PART_CURSOR,
    FRAME_PART_FORM,
    FRAME_PART_KEY,
    FRAME_PART_MOUSE,
    FRAME_PART_NONCLIENT,
    FRAME_PART_TEXT,
    FRAME_PART_TIMER,
    FRAME_PART_TIP,
    FRAME_PARTS,
};

// Every entry is optional: a part leaves null what it has no use for.
struct IFramePartHooks {
    // Creation step 2, in record order; the frame has its id and its parent.
    void (*construct)(FrameRecord* frame);
    // Creation step 5, once the class chain is built (content, key, mouse).
    void (*attach)(FrameRecord* frame);
    // After every state change, also one that changed nothing (cache,
    // content, key, mouse, text, in that order).
    void (*stateChanged)(FrameRecord* frame, uint32_t state, uint32_t changed);
    // Destruction step 9 (key, mouse, text, tip, timer) and step 11 (non-client).
    void (*teardown)(FrameRecord* frame);
    // Destruction step 13, just before the record is freed (mouse, tip,
    // key, cursor, content, cache).
    void (*destruct)(FrameRecord* frame);

    // Render cache: the draw order of some siblings or popups changed.
    void (*drawOrderChanged)();
    // Content: kind 0 or 2 rebuilds the layers, 1 or 3 re-places them.
    void (*invalidateContent)(FrameRecord* frame, unsigned kind, uint32_t layers);
    // Content: FrameBaseProc's answer to FRAME_MSG_CONTENT, a solid
    // rectangle of the layer's colour (ARGB).
    int (*baseContent)(const FrameMsgHdr& hdr, const FrameMsgContent& content, uint32_t color);

    // Text: the font scale of the current font set and UI scale step.
    float (*fontScale)();
    // Text: the line height of a text style.
    float (*textStyleHeight)(uint32_t style);

    // Forms, for a frame whose form part is bound (whole frame units). The
    // control's size and position for a parent of the given client size;
    // the position is x and the distance of the top edge below the parent's top.
    void (*controlSize)(const FrameRecord* frame, int parentWidth, int parentHeight, int* width, int* height);
    void (*controlPosition)(const FrameRecord* frame, int parentX0, int parentTopFromScreenTop,
                            int parentWidth, int parentHeight, int width, int height, int* x, int* yFromTop);
    void (*controlDefaultSize)(const FrameRecord* frame, int* width, int* height);
    // The default size of the form bound to the frame itself.
    void (*formDefaultSize)(const FrameRecord* frame, int* width, int* height);

    // Cursor: the mouse moved (the cursor and the drag frame follow it
    // before anything else hears of the move).
    void (*mouseMoved)(const FrameMouseEvent& evt);
    // Cursor: the hovered frame changed (null: none); its own cursor or the
    // default one is shown.
    void (*hoverChanged)(FrameRecord* hovered);
    // Cursor: a drag ended; its drag frame goes.
    void (*dragEnded)();
    // Cursor: the system cursor that a non-client element asks for (0 the
    // arrow, 2 to 5 the resize cursors).
    void (*nonClientCursor)(uint32_t cursor);

    // Tips: the frame under the mouse whose tip becomes the active one (null: none).
    void (*tipSetActive)(FrameRecord* frame);
};

// Installs (or, with null, removes) a part's hooks; the table is copied.
void IFramePartSetHooks(FRAME_PART part, const IFramePartHooks* hooks);
const IFramePartHooks& IFramePartGetHooks(FRAME_PART part);

// ---------------------------------------------------------------------------
// The record.

// The render cache's part: the frame's depth in the last built draw list,
// and the creation serial that orders frames of equal depth.
struct FrameCachePart {
    int32_t depth = 0;
    uint64_t m_serial = 0;
};

// The dimming veil below a modal frame: a black quad over the whole screen
// whose alpha rises in its first quarter second.
struct FrameVeil {
    float elapsed = 0; // seconds since the modal frame was created
    HGrModel m_model = nullptr;
    TLink m_link; // in the veil list while it still fades in
};

// The content part: the frame's models by content layer, what must be
// rebuilt, and its opacity and fade.
struct FrameContentPart {
    float fadeDuration = 0; // seconds
    float fadeElapsed = 0;
    uint32_t fadeFlags = 0; // FRAME_FADE_*
    float sourceOpacity = 0;
    float targetOpacity = 0;
    uint32_t invalidLayers = 0; // bit n: layer n is rebuilt at the next content tick
    FrameVeil* veil = nullptr;
    // Layers 0 to layerCount - 1 exist (only ever more of them); each holds
    // the layer's models, counted references.
    uint32_t layerCount = 0;
    TArray<HGrModel>* layers[FRAME_CONTENT_LAYERS] = {};
    float opacity = 1;
    TLink fadeLink;                 // in the fade list or the destroy-after-fade list
    TLink dirtyLink;                // in the pending-content list
    FrameRecord* m_frame = nullptr; // null until the content part is constructed
};

// A key registration, or a press delivered to a frame and not yet released.
struct FrameKeyNode {
    uint32_t key;   // the key code; FRAME_KEY_ANY_CHAR for a character registration
    uint32_t flags; // FRAME_KEY_*; 0 for a press delivered to the focus frame
    FrameRecord* frame;
    TLink m_entryLink; // in its key's entry, or in the character registrations
    TLink m_frameLink; // in the frame's dispatch or registration list
};

struct FrameKeyPart {
    // The destructor's checks: destruction has already released everything.
    void Destroy();

    FrameRecord* m_frame = nullptr;
    TList<FrameKeyNode> m_dispatchList{offsetof(FrameKeyNode, m_frameLink)}; // pressed keys
    TList<FrameKeyNode> m_registerList{offsetof(FrameKeyNode, m_frameLink)};
};

// A button press delivered to a frame and not yet released.
struct FrameMouseNode {
    uint32_t button;
    FrameRecord* frame;
    TLink m_buttonLink; // in the list of all presses, in press order
    TLink m_frameLink;  // in the frame's dispatch list
};

struct FrameMousePart {
    // Lets go of every press the frame holds, each with a release.
    void ReleaseButtons();
    void Destroy();

    FrameRecord* m_frame = nullptr;
    uint32_t m_buttonState = 0; // bit per button whose press this frame holds
    uint32_t m_flags = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
    TList<FrameMouseNode> m_dispatchList{offsetof(FrameMouseNode, m_frameLink)};
    // The hit index's: the frame's place in the draw list it was built from,
    // and the update round in which the frame was last listed as moved.
    uint32_t m_hitIndex = 0;
    uint32_t m_hitRound = 0;
};

// The non-client part keeps no state per frame: one frame at a time is tracked.
struct FrameNonClientPart {
    void Destroy();
};

// The form part: which form control places the frame, and which form the
// frame itself is bound to. Both -1 while unbound; the form module binds.
struct FrameFormPart {
    int32_t m_ctlSpec = -1;
    uint32_t m_formHash = 0xFFFFFFFF;
};

// One class of a frame's chain. Entries are separate blocks: a procedure
// holds the address of its instance slot while it runs, and may add classes
// to its own frame meanwhile.
struct FrameClassEntry {
    FrameProc proc;
    void* param;    // the class's instance
    uint32_t flags; // class data in bits 0-30, CLASS_FLAG_DISPATCHABLE in bit 31
};

// The class chain, index 0 the deepest base and the last entry the top.
class CFrameClassChain {
public:
    CFrameClassChain() = default;
    CFrameClassChain(const CFrameClassChain&) = delete;
    CFrameClassChain& operator=(const CFrameClassChain&) = delete;
    ~CFrameClassChain() {
        Clear();
        for (FrameClassEntry* const entry : m_retired)
            delete entry;
    }

    uint32_t Count() const { return m_entries.Count(); }
    FrameClassEntry& operator[](uint32_t index) const { return *m_entries[index]; }
    uint32_t Add(FrameProc proc, uint32_t flags) {
        return m_entries.Add(new FrameClassEntry{proc, nullptr, flags});
    }
    void Pop() { delete m_entries.Pop(); }
    void Clear() {
        while (m_entries.Count())
            Pop();
    }
    // Empties the chain but keeps its entries until the chain itself goes: a
    // handler further up the stack still holds its entry's instance slot.
    void Retire() {
        while (m_entries.Count()) {
            FrameClassEntry* const entry = m_entries.Pop();
            entry->flags &= ~CLASS_FLAG_DISPATCHABLE;
            m_retired.Add(entry);
        }
    }
    void Reverse() {
        for (uint32_t lo = 0, hi = Count(); lo + 1 < hi; ++lo, --hi) {
            FrameClassEntry* const entry = m_entries[lo];
            m_entries[lo] = m_entries[hi - 1];
            m_entries[hi - 1] = entry;
        }
    }

private:
    TArray<FrameClassEntry*> m_entries;
    TArray<FrameClassEntry*> m_retired;
};

namespace IFrame {

// The timer part: the frame's one-shot timers, counted in step time (frtimer).
class CTimer {
public:
    struct Node {
        uint32_t code;
        float interval; // seconds, finite and not negative
        float elapsed;  // seconds since the timer was set
        TLink m_link;   // in the frame's node list
        // A walk's place holder, never a timer of its own.
        bool m_marker;
    };

    TLink m_frameLink;                           // in the list of frames that have timers
    TList<Node> m_nodes{offsetof(Node, m_link)}; // newest first
    FrameRecord* m_frame = nullptr;              // null for a walk's place holder
};

} // namespace IFrame

struct FrameMsgPart {
    CFrameClassChain m_classes;
    uint32_t m_childCode = 0;
    FrameId m_id = 0;
    CListBase m_subscriptions; // this frame's nodes, in subscription order
};

struct FrameRectPart {
    TLink layoutLink; // in the pending-layout list
    FrameRecord* m_frame;
    uint32_t anchorFlags;
    float left;
    float bottom;
    float right;
    float top;
    FrameRect clientRect;
    FrameRect clipRect;
    FrameRect outerRect;
    // Where the frame can be hit: the parent's clip snapped outward, or the
    // screen. Valid while hitClipSpace is the current frame space's number;
    // 0 once the parent's clip changed.
    FrameRect hitClip;
    uint64_t hitClipSpace;
    int16_t maxSize[2];
    int16_t defaultSize[2];
    int16_t childOffset[2];
};

struct FrameRelation;

// A list of sibling relations.
class CFrameRelationList : public TList<FrameRelation> {
public:
    bool IsLinked(const FrameRelation* node) const;
};

// The frame's place in the tree. A marker (a relation with no parent and no
// frame) may sit in a child or depth list while code walks it; every query
// skips markers.
struct FrameRelation {
    struct KeyCode {
        FrameRelation* m_parent;
        uint32_t m_code;
    };
    struct KeyName {
        FrameRelation* m_parent;
        uint32_t m_nameHash;
    };

    FrameRelation();
    FrameRelation(const FrameRelation&) = delete;
    FrameRelation& operator=(const FrameRelation&) = delete;

    FrameRelation* GetParent() const { return m_keyCode.m_parent; }
    // In a sibling list, only a marker has no parent.
    bool IsMarker() const { return !m_keyCode.m_parent; }
    void Construct(FrameRecord* frame, FrameRelation* parent, uint32_t childCode, uint32_t nameHash);
    void Destruct();

    KeyCode m_keyCode;
    KeyName m_keyName;
    CFrameRelationList m_childList; // creation order, changed by FrameSetOrder
    CFrameRelationList m_depthList; // ascending layer, then order of arrival
    int m_layer;
    TLink m_childLink;
    TLink m_depthLink;
    THashLink m_codeLink;
    THashLink m_nameLink;
    FrameRecord* m_frame;
};

// The text part: the frame's text style (frtext), its parent's at creation.
struct FrameTextPart {
    uint32_t style = 0;
};

struct FrameState {
    bool Test(uint32_t bits) const { return (m_bits & bits) != 0; }
    uint32_t m_bits;
};

struct FrameRecord {
    FrameRecord();
    FrameRecord(const FrameRecord&) = delete;
    FrameRecord& operator=(const FrameRecord&) = delete;

    FrameCachePart cache;
    FrameContentPart content;
    FrameCursorArt* cursorArt = nullptr; // the frame's own cursor (frcursor), or null
    FrameFormPart form;
    FrameKeyPart key;
    TArray<FrameLayoutItem*> layout;
    FrameMousePart mouse;
    FrameMsgPart msg;
    FrameNonClientPart nonclient;
    FrameRectPart rect;
    FrameRelation relation;
    FrameState state;
    uint32_t styles;
    FrameTextPart text;
    IFrame::CTimer timer;
    FrameTip* tip = nullptr; // the frame's tool tip (frtip), made on demand
    uintptr_t userData;
    // Set once destruction reaches the class chain: from then on the frame
    // can no longer be destroyed again from a handler.
    bool m_tearingDown;
};

// ---------------------------------------------------------------------------
// Ids and messages (frmsg).

// The record of a live id, or null.
FrameRecord* IFrameFind(FrameId id);
// The record of a live id; any other id is fatal ("Validate(id)").
FrameRecord* IFrameGet(FrameId id);
// The record of a live id, or null, while a class procedure runs, for the id
// of a frame destroyed in this step: what a handler still running on a frame
// it destroyed asks for is dropped. Any other id is fatal ("Validate(id)").
FrameRecord* IFrameResolve(FrameId id);

// Destroyed records are freed when the outermost dispatch returns, never
// under a handler that may still be using them (or its instance).
void IFrameRetireRecord(FrameRecord* frame);
// Frees what the last dispatch retired; nothing while a dispatch runs.
void IFrameFreeRetired();
uint32_t IFrameGetDispatchDepth();
// Asserts a non-zero id with the text "frameId".
void IFrameCheckId(FrameId frameId);

// Gives the frame a new id and counts it live; its chain starts empty.
void IFrameMsgConstruct(FrameRecord* frame, uint32_t childCode);
// Builds the chain from frameProc down its declared bases; datas receives
// each class's create data, index 0 the deepest base.
void IFrameMsgBuildChain(FrameRecord* frame, FrameId parentId, FrameProc frameProc, uintptr_t createParam,
                         TArray<uintptr_t>* datas);
// Sends FRAME_MSG_CREATE to each class, base first, making each dispatchable.
void IFrameMsgCreateClasses(FrameRecord* frame, const TArray<uintptr_t>& datas);
// Sends FRAME_MSG_DESTROY to each class, top first, and frees the chain.
void IFrameMsgDestroyClasses(FrameRecord* frame);
// Releases the id and the subscriptions; the last frame gone ends every procedure.
void IFrameMsgDestruct(FrameRecord* frame);
// Returns the ids released since the last return to the free list: run when
// a step begins.
void IFrameIdReturn();
uint32_t IFrameLiveCount();

// The internal forms, without the id restrictions of the public ones.
int IFrameSend(FrameRecord* frame, uint32_t msgId, const void* msg, void* reply);
int IFrameNotify(FrameRecord* frame, uint32_t notifyId, uintptr_t param, uintptr_t data);
void IFrameBroadcast(uint32_t msgId, const void* msg, void* reply);

// ---------------------------------------------------------------------------
// The tree (frrelation).

// The root; fatal while there is none.
FrameRecord* IFrameGetRoot();
FrameRecord* IFrameFindRoot();
FrameRecord* IFrameGetParent(const FrameRecord* frame);
// Children in child order, markers skipped.
FrameRecord* IFrameFirstChild(const FrameRecord* frame);
FrameRecord* IFrameLastChild(const FrameRecord* frame);
FrameRecord* IFrameNextChild(const FrameRecord* frame);
// The first sibling of the name under the parent, as form binding sees it.
FrameRecord* IFrameFindChildByName(const FrameRecord* parent, uint32_t nameHash);
// Popup and overlay nodes (creation step 5, destruction step 7).
void IFramePopupRegister(FrameRecord* frame);
void IFramePopupRemove(FrameRecord* frame);
bool IFramePopupIsRegistered(const FrameRecord* frame);
bool IFrameOverlayIsRegistered(const FrameRecord* frame);
// The popup list, bottom first.
FrameRecord* IFramePopupFirst();
FrameRecord* IFramePopupNext(const FrameRecord* popup);
// The overlays in creation order.
FrameRecord* IFrameOverlayFirst();
FrameRecord* IFrameOverlayNext(const FrameRecord* overlay);

// ---------------------------------------------------------------------------
// Lifetime and state (frapi).

// new = ((old & ~clear) | set) ^ toggle; the parts hear of every call.
void IFrameSetState(FrameRecord* frame, uint32_t set, uint32_t clear, uint32_t toggle);
// IFrameCreateRoot: frseam.h.

// ---------------------------------------------------------------------------
// Rectangles and the layout pass (frrect).

void IFrameRectConstruct(FrameRecord* frame);
void IFrameRectAttach(FrameRecord* frame);
void IFrameRectDestruct(FrameRecord* frame);
void IFrameRectQueue(FrameRecord* frame, bool dirty);
// IFrameRectResetAll, which unplaces the whole tree: frseam.h.
FrameSize IFrameRectMeasure(FrameRecord* frame, const FrameSize& avail);
// 0 outside, 1 in the client area, or what messages 21 and 20 made of it.
// Outside the frame's hit clip, and outside its rectangle unless it takes
// FRAME_MOUSE_BEYOND_RECT, the answer is 0 without messages.
uint32_t IFrameRectHitTest(FrameRecord* frame, const FramePoint& point);
// The parent's clip snapped outward to pixels (the screen for the root,
// popups and overlays): what the frame is clipped and hit against.
const FrameRect& IFrameRectGetHitClip(FrameRecord* frame);
void IFrameRectMoveFromTop(FrameRecord* frame, const FramePoint& pos);
void IFrameRectInvalidateSize(FrameRecord* frame);
void IFrameRectSetPlacement(FrameRecord* frame, const FramePoint& pos, const FrameSize& size, uint32_t flags);
void IFrameRectMove(FrameRecord* frame, const FramePoint& pos);
void IFrameRectSetWidth(FrameRecord* frame, float width);
void IFrameRectSetHeight(FrameRecord* frame, float height);
// Whether the frame is on the pending-layout list.
bool IFrameRectIsQueued(const FrameRecord* frame);
// Each edge to the pixel edge at or beyond it (within 0.01 pixel).
FrameRect IFrameRectSnapOutward(const FrameRect& rect);
// The last window size in pixels that the screen size was computed from.
void IFrameRectGetWindowSize(uint32_t* width, uint32_t* height);

// ---------------------------------------------------------------------------
// Layout items (frlayout).

void IFrameLayoutAdd(FrameRecord* frame, uint32_t childCode, uint32_t flags, uint32_t siblingKey);
// Places the children named by the items inside a client area of width x height.
void IFrameLayoutPlace(FrameRecord* frame, float width, float height);
// The size the items need within the available size; (0, 0) without items.
FrameSize IFrameLayoutMeasure(FrameRecord* frame, const FrameSize& avail);
void IFrameLayoutDestroy(FrameRecord* frame);

// ---------------------------------------------------------------------------
// State by record (frapi).

// No bit of FRAME_STATE_INVISIBLE_MASK on the frame or an ancestor.
bool IFrameIsVisible(const FrameRecord* frame);
// No disabled frame up to the nearest popup or overlay.
bool IFrameIsEnabledInTree(const FrameRecord* frame);
// Whether frame is ancestor itself or lies inside it.
bool IFrameIsInside(const FrameRecord* ancestor, const FrameRecord* frame);

// ---------------------------------------------------------------------------
// The draw list (frcache): every drawn frame, numbered by depth.

// The drawn frames, lowest depth first (creation order among equal depths);
// built first when it is stale.
const TArray<FrameRecord*>& IFrameCacheGetDrawList();
// Empties the draw list for a rebuild and has the hover tested again.
void IFrameCacheInvalidateDrawList();
// Moves on each time the draw list is emptied: a walk that sends messages
// compares it to know that the list it walks is gone.
uint32_t IFrameCacheGetDrawListSerial();
// The frame's depth in a fresh draw list.
int32_t IFrameCacheGetDepth(FrameRecord* frame);

// Replays the command list through the default device (building the draw
// list and the command list first when they are stale), then sets the whole
// screen as the viewport.
void IFrameCacheRender(float seconds);
// Uncaches the command list's models and empties it for a rebuild.
void IFrameCacheInvalidateCommands();
// How often the command list was built: an unchanged screen builds none.
uint32_t IFrameCacheGetCommandBuildCount();
// The command list as the last build left it: kind 0 renders b models from
// index a of the models, 1 sends frame a its draw message, 2 and 3 set the
// viewport to frame a's own clip and its parent's clip.
struct FrameCacheCommand {
    uint32_t kind;
    uint32_t a;
    uint32_t b;
};
const TArray<FrameCacheCommand>& IFrameCacheGetCommands();
const TArray<HGrModel>& IFrameCacheGetCommandModels();

// ---------------------------------------------------------------------------
// Content layers (frcontent): each frame's models by layer, rebuilt on
// demand, with opacity, fades, the modal veil and the caret layer.

constexpr uint32_t FRAME_CONTENT_ALL_LAYERS = (1u << FRAME_CONTENT_LAYERS) - 1;
// The frame system's own layers.
constexpr uint32_t FRAME_CONTENT_LAYER_BACKGROUND = 0;
constexpr uint32_t FRAME_CONTENT_LAYER_TEXT = 6;
constexpr uint32_t FRAME_CONTENT_LAYER_CARET = 7;

// Adds models to a layer that is being rebuilt (fatal otherwise). With
// take the layer takes the caller's handles, else it duplicates them.
void IFrameContentAddModels(FrameRecord* frame, uint32_t count, const HGrModel models[], uint32_t layer,
                            bool take);
// kind 0 or 2 rebuilds every layer, 1 or 3 re-places them all, 4 rebuilds
// the given layers.
void IFrameContentInvalidate(FrameRecord* frame, unsigned kind, uint32_t layers);
// Pending rebuilds, fades and their ends, the caret's blink and the veils,
// advanced by the drawn step's time.
void IFrameContentTick(float seconds);
// The frame's opacity times its ancestors' up to the nearest popup or overlay.
// The transforms that put frame-space models over the whole screen, the
// root's frame transform, with the view moved to origin (frame units).
void IFrameContentLoadScreenTransform(const FramePoint& origin);
float IFrameContentGetEffectiveOpacity(const FrameRecord* frame);
void IFrameContentSetOpacity(FrameRecord* frame, float opacity);
void IFrameContentStartFade(FrameRecord* frame, float source, float target, float seconds, uint32_t flags);
// The models of a layer (none past the frame's layers), and the veil's.
uint32_t IFrameContentGetLayerCount(const FrameRecord* frame);
const TArray<HGrModel>* IFrameContentGetLayer(const FrameRecord* frame, uint32_t layer);
HGrModel IFrameContentGetVeilModel(const FrameRecord* frame);
// How many layer rebuilds have run: frames whose content did not change are
// not rebuilt.
uint32_t IFrameContentGetRebuildCount();

// ---------------------------------------------------------------------------
// The hit index (frhit): the drawn frames binned by the screen area where
// each can be hit, so that a hit test asks only the frames whose area holds
// the point. It follows the draw list and the geometry it is told of.

// The frame's outer rectangle, its hit clip or its FRAME_MOUSE_BEYOND_RECT
// flag changed.
void IFrameHitFrameMoved(FrameRecord* frame);
// Any frame's area may have changed (a new frame space, a reset layout).
void IFrameHitInvalidateAll();
// Moves on with every change reported above: a walk that sends messages
// compares it to know that the areas it collected may be stale.
uint32_t IFrameHitGetChangeCount();
// The draw-list indices of the drawn frames whose area holds the point,
// topmost first, none below the topmost modal frame that is not being
// destroyed. Brings the index up to date with the draw list first.
void IFrameHitCollect(const FramePoint& point, TArray<uint32_t>* indices);

// ---------------------------------------------------------------------------
// Keyboard focus and keys (frkey).

void FrameKeySetFocus(FrameRecord* frame);
FrameRecord* FrameKeyGetFocusRecord();
void FrameKeyRegister(FrameRecord* frame, uint32_t key, uint32_t flags);
void FrameKeyRegisterAny(FrameRecord* frame, uint32_t flags);
void FrameKeyUnregister(FrameRecord* frame, uint32_t key, uint32_t flags);
void IFrameKeyUnregisterAny(FrameRecord* frame);
void FrameKeyFreeRegistrations(FrameRecord* frame);
void FrameKeySetRemapTable(uint32_t count, const uint32_t table[]);
bool FrameKeyEnumRemap(uint32_t key, uint32_t* enumIndex, uint32_t* osKey);
uint32_t FrameKeyGetImeLanguage();
// Records the input method's language and tells the focus frame its state;
// the frame system's handler of EVENT_IME_STATE calls it and broadcasts a
// change of language.
void FrameKeyOnImeState(const EventImeState& state);

// The key, character and input-method events.
void FrameOnEventChar(const EventHdr& hdr, const void* data);
void FrameOnEventImeCandidateUpdate(const EventHdr& hdr, const void* data);
void FrameOnEventImeCandidateClose(const EventHdr& hdr, const void* data);
void FrameOnEventImeCandidateOpen(const EventHdr& hdr, const void* data);
void FrameOnEventImeChar(const EventHdr& hdr, const void* data);
void FrameOnEventImeReading(const EventHdr& hdr, const void* data);
void FrameOnEventImeReadingClose(const EventHdr& hdr, const void* data);
void FrameOnEventImeSelection(const EventHdr& hdr, const void* data);
void FrameOnEventImeComposition(const EventHdr& hdr, const void* data);
void FrameOnEventKeyDown(const EventHdr& hdr, const void* data);
void FrameOnEventKeyUp(const EventHdr& hdr, const void* data);

// ---------------------------------------------------------------------------
// Mouse (frmouse).

// The topmost drawn frame under the event's position that takes every kind
// of mouse input in mask, with its hit-test element (FRAME_NC_*) in *element.
FrameRecord* FrameMouseHitTest(const FrameMouseEvent& evt, uint32_t mask, uint32_t* element);
// Sends a mouse message in the frame's coordinates; a press is recorded as
// held by the frame. A release is sent once its press has been let go.
int FrameMouseSend(FrameRecord* frame, uint32_t msgId, const FrameMouseEvent& evt, uint32_t underMouse,
                   void* reply);
uint32_t FrameMouseSetFlags(FrameRecord* frame, uint32_t set, uint32_t clear);
FrameRecord* FrameMouseGetHover();
void FrameMouseBeginDrag(FrameRecord* sourceFrame, uint32_t button, uint32_t flags, uint32_t param,
                         const void* payload, uint32_t payloadBytes);
// Esc first goes here: it ends a drag or closes the ephemeral frame.
bool FrameMouseEscape(uint32_t key);
// FrameMouseUpdateIfDirty, the step's hover update: frseam.h.
void FrameMouseSetDirty();
// Hit tests ask the hit index (the default), or walk the whole draw list:
// the plain walk is the reference the index is measured against.
void IFrameMouseUseHitIndex(bool use);

void FrameOnEventMouseRelative(const EventHdr& hdr, const void* data);
void FrameOnEventButtonDown(const EventHdr& hdr, const void* data);
void FrameOnEventMouseLeave(const EventHdr& hdr, const void* data);
void FrameOnEventMouseMove(const EventHdr& hdr, const void* data);
void FrameOnEventButtonUp(const EventHdr& hdr, const void* data);
void FrameOnEventWheel(const EventHdr& hdr, const void* data);

// IFrameInputHandler, which of the handlers above takes an event id: frseam.h.

// ---------------------------------------------------------------------------
// Non-client elements: moving, resizing and the close button (frnonclient).

void FrameNonClientOnButtonDown(FrameRecord* frame, const FrameMouseEvent& evt, uint32_t element);
void FrameNonClientOnMove(FrameRecord* frame, const FrameMouseEvent& evt, uint32_t element);
void FrameNonClientOnButtonUp(FrameRecord* frame, const FrameMouseEvent& evt, uint32_t element);
void FrameNonClientEndTracking(FrameRecord* frame);
// The pressed and the tracked element, 0 and 0 unless the frame is tracked.
void FrameNonClientGetElements(const FrameRecord* frame, uint32_t* clickElement, uint32_t* trackElement);

// Titles and hot-key texts, kept by frame id: the coded text and, once
// decoded, the display text behind it.
void FrameNonClientSetTitle(FrameRecord* frame, const char16_t text[]);
void FrameNonClientSetHotkey(FrameRecord* frame, const char16_t text[]);
// Every title is decoded again (a new font set); hot-key texts are not.
void FrameNonClientRedecodeTitles();
// How many frames have a title or a hot-key text.
uint32_t IFrameNonClientTextCount();

// ---------------------------------------------------------------------------
// Tool tips (frtip).

// The frame now under the mouse (null: none) makes its tip the active one.
void FrameTipSetActive(FrameRecord* frame);
// Whether the frame is the tip frame: the root's child of code FRAME_CHILD_CODE_TIP.
bool FrameTipIsTipFrame(const FrameRecord* frame);
// The frame whose tip is active, or null.
FrameRecord* IFrameTipGetActive();
