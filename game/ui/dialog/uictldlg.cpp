// The game's dialog look and the game message box.
#include "game/ui/dialog/uictldlg.h"
#include "game/ui/dialog/uictldlgint.h"

#include "game/pref/pref.h"
#include "game/ui/controls/uictlskin.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"

namespace {

// Art, by archive file id.
enum : FileId {
    ART_UNTITLED = 134710,   // the whole border of an untitled dialog
    ART_BODY_FIXED = 134712, // the body of a titled dialog that is not resized
    ART_BODY_SIZE_BOTH = 134711,
    ART_BODY_SIZE_WIDTH = 293020,
    ART_BODY_SIZE_HEIGHT = 293021,
    ART_BODY_TINTED = 158484, // the body under a tint, whatever the grip
    ART_TITLE = 134731,
    ART_CLOSE = 134733, // the close button: normal, lit, pressed
};

constexpr Coord2u ART_DIMS = {128, 128};
constexpr Coord2u TITLE_ART_DIMS = {128, 32};
constexpr Coord2u CLOSE_ART_DIMS = {64, 16};
constexpr Coord2u CLOSE_IMAGE_DIMS = {16, 16};
constexpr uint32_t CLOSE_IMAGES = 3;
constexpr uint32_t ART_TEX_OP = 7;
constexpr uint32_t ART_TEX_FLAGS = 18;

// Content layers; each part of the look is rebuilt with its own layer. The
// border reaches past the frame's rectangle: its layer is one that the
// parent clips, not the frame.
enum : uint32_t {
    // The values are bit positions: Build tests invalidLayers against 1u << layer, so the border
    // is mask 2 and the close button mask 4.
    LAYER_TINT = 0,
    LAYER_BORDER = 1,
    LAYER_CLOSE = 2,
    LAYER_TITLE = 3,
};

// The title art is 32 high but reaches 12 above the frame, as Build extends the rectangle by that
// much, so its lower edge lies 32 - 12 = 20 below the frame's top, exactly at CAPTION_HEIGHT. The
// three numbers have to change together.
constexpr float TITLE_BAND_HEIGHT = 32;
constexpr float CAPTION_HEIGHT = 20;
constexpr float CLOSE_SIZE = 16;
constexpr float GRIP_WIDTH = 28;
constexpr float GRIP_HEIGHT = 24;
constexpr uint32_t TITLE_CHARS = 64;
constexpr uint32_t TITLE_COLOR = 0xffdcdcdc;
constexpr uint32_t BORDER_TINT = 0x50ffffff;
constexpr uint32_t TINT_MATERIAL_FLAGS = 0x3e0;

// One list serves the close buttons of all dialogs. It exists from FRAME_MSG_CLASS_INIT to
// FRAME_MSG_CLASS_EXIT, and AddClose draws from it in between.
HFrameImageList s_imgList;

struct Look {
    uint32_t flags;
    bool titled;
    bool closable;
    // Where the close button sits from the upper right corner.
    float closeDx;
    float closeDy;
};

Look LookOf(uint32_t classData) {
    Look look = {};
    look.flags = classData;
    // A grip needs a title bar to hold the dialog by.
    if (classData & (UI_CTL_DLG_FLAG_SIZE_WIDTH | UI_CTL_DLG_FLAG_SIZE_HEIGHT))
        look.flags |= UI_CTL_DLG_FLAG_TITLED;
    look.titled = (look.flags & UI_CTL_DLG_FLAG_TITLED) != 0;
    look.closable = (look.flags & UI_CTL_DLG_FLAG_CLOSABLE) != 0;
    // Both offsets are added to the upper right corner, with y growing upwards. In a dialog of 200
    // x 100 the button of a titled one covers x 176 to 192 and y 82 to 98; untitled, it covers x
    // 174 to 190 and y 86 to 102, 2 above the edge.
    look.closeDx = look.titled ? -8.0f : -10.0f;
    look.closeDy = look.titled ? -2.0f : 2.0f;
    return look;
}

bool EscapeAllowed(const Look& look) {
    return !(look.flags & UI_CTL_DLG_FLAG_NO_ESCAPE);
}

uint32_t TintOf(const FrameMsgHdr& hdr) {
    return (uint32_t) reinterpret_cast<uintptr_t>(FrameMsgInstance(hdr));
}

bool HasAlpha(uint32_t argb) {
    return (argb >> 24) != 0;
}

void ArtPath(FileId fileId, char16_t path[FILE_ID_PATH_CHARS]) {
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
}

FileId BodyArt(const Look& look, uint32_t tint) {
    // Only the alpha counts: 0x80000000 takes the tinted body, while 0x00ffffff is no tint and
    // leaves the choice to the grip.
    if (HasAlpha(tint))
        return ART_BODY_TINTED;
    const bool width = (look.flags & UI_CTL_DLG_FLAG_SIZE_WIDTH) != 0;
    const bool height = (look.flags & UI_CTL_DLG_FLAG_SIZE_HEIGHT) != 0;
    if (width && height)
        return ART_BODY_SIZE_BOTH;
    if (width)
        return ART_BODY_SIZE_WIDTH;
    if (height)
        return ART_BODY_SIZE_HEIGHT;
    return ART_BODY_FIXED;
}

void AddBorder(FrameId frame, const FrameRect& rect, FileId art, const Coord2u& dims, HGrModel* outModel) {
    char16_t path[FILE_ID_PATH_CHARS];
    ArtPath(art, path);
    FrameContentAddArtBorder(frame, rect, path, dims, ART_TEX_OP, 0, LAYER_BORDER, outModel);
}

void AddTint(FrameId frame, const FrameRect& body, uint32_t tint) {
    const HGrMaterial material = GrBuildColorMaterialEx(&tint, TINT_MATERIAL_FLAGS, 0);
    // The body already reaches 3 and 5 past the frame, so the tint starts 10 - 3 = 7 inside the
    // left edge and 14 - 5 = 9 above the lower one, and stops at the title bar.
    const FrameRect rect = {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1};
    FrameContentAddMaterial(frame, rect, material, {0, 0}, {1, 1}, LAYER_TINT, nullptr);
    HandleClose((HHandle)material);
}

void AddTitle(FrameId frame, const Look& look, const FrameRect& outer) {
    const char16_t* const title = FrameGetTitleText(frame);
    const char16_t* const hotkey = FrameGetHotkeyText(frame);
    char16_t text[TITLE_CHARS];
    IUiCtlDlgFormatTitle(title, hotkey, text, TITLE_CHARS);
    // The close button begins 8 + 16 = 24 in from the right edge, so ending the text at 28 leaves
    // 4 units between them.
    const float right = look.closable ? outer.x1 - 28 : outer.x1 - 16;
    const FrameRect rect = {outer.x0 + 16, outer.y1 - CAPTION_HEIGHT, right, outer.y1};
    FrameContentAddText(frame, text, TITLE_CHARS, rect, FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 1, 64,
                        TITLE_COLOR, nullptr, nullptr, LAYER_TITLE);
}

void AddClose(FrameId frame, const Look& look, const FrameRect& outer, const FrameMsgBuildContent& build) {
    uint32_t image = 0;
    // The pressed image needs the button to be tracked as well as clicked: a press whose tracking
    // has moved elsewhere falls back to the normal image.
    if (build.trackElement == FRAME_NC_CLOSE)
        image = build.clickElement == FRAME_NC_CLOSE ? 2 : 1;
    const float x1 = outer.x1 + look.closeDx;
    const float y1 = outer.y1 + look.closeDy;
    const FrameRect rect = {x1 - CLOSE_SIZE, y1 - CLOSE_SIZE, x1, y1};
    FrameContentAddImage(frame, rect, s_imgList, image, LAYER_CLOSE, nullptr);
}

// Each part is drawn when its layer is rebuilt.
void Build(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    const FrameId frame = hdr.frameId;
    const Look look = LookOf(hdr.classData);
    const uint32_t tint = TintOf(hdr);
    const uint32_t layers = build.invalidLayers;
    const FrameRect& outer = build.outer;
    // The art reaches past the frame: its shadow and its rim.
    const FrameRect r = {outer.x0 - 3, outer.y0 - 5, outer.x1 + 3, outer.y1 + 12};
    // A titled dialog is two borders, one above the other. With the frame at y 100 to 200, r runs
    // from 95 to 212, the body from 95 to 180 and the title art from 180 to 212. The tint layer
    // and the title text are drawn only in this branch; an untitled dialog shows neither.
    if (look.titled) {
        const FrameRect band = {r.x0, r.y1 - TITLE_BAND_HEIGHT, r.x1, r.y1};
        const FrameRect body = {r.x0, r.y0, r.x1, r.y1 - TITLE_BAND_HEIGHT};
        if ((layers & 1u << LAYER_TINT) && HasAlpha(tint))
            AddTint(frame, body, tint);
        if (layers & 1u << LAYER_BORDER) {
            AddBorder(frame, band, ART_TITLE, TITLE_ART_DIMS, nullptr);
            AddBorder(frame, body, BodyArt(look, tint), ART_DIMS, nullptr);
        }
        if (layers & 1u << LAYER_TITLE)
            AddTitle(frame, look, outer);
    } else if (layers & 1u << LAYER_BORDER) {
        HGrModel model = nullptr;
        AddBorder(frame, r, ART_UNTITLED, ART_DIMS, &model);
        if (model && (look.flags & UI_CTL_DLG_FLAG_TINT_BORDER))
            GrModelSetColor(model, &BORDER_TINT);
    }
    if ((layers & 1u << LAYER_CLOSE) && look.closable)
        AddClose(frame, look, outer, build);
}

void Margins(const FrameMsgHdr& hdr, FrameMargins* reply) {
    ASSERTMSG(reply, "reply");
    const Look look = LookOf(hdr.classData);
    // The order is left, bottom, right, top, so the 3 is the upper margin, which the title bar or
    // the close button then changes.
    FrameMargins margins = {9, 10, 9, 3};
    if (!(look.flags & UI_CTL_DLG_FLAG_NO_SPACING)) {
        margins.left += 5;
        margins.bottom += 6;
        margins.right += 5;
        margins.top += 7;
    }
    // A title bar adds to the upper margin, but an untitled close button replaces it: 16 - 2 + 2 =
    // 16, with or without the spacing. That is the button's part below the edge, 14, and 2 to
    // spare.
    if (look.titled)
        margins.top += CAPTION_HEIGHT;
    else if (look.closable)
        margins.top = CLOSE_SIZE - look.closeDy + 2;
    *reply = margins;
}

void HitTest(const FrameMsgHdr& hdr, const FrameMsgHitTest& test) {
    ASSERTMSG(test.result, "result");
    const Look look = LookOf(hdr.classData);
    const float x = test.x;
    const float y = test.y;
    const float w = test.width;
    const float h = test.height;
    const bool sizeWidth = (look.flags & UI_CTL_DLG_FLAG_SIZE_WIDTH) != 0;
    const bool sizeHeight = (look.flags & UI_CTL_DLG_FLAG_SIZE_HEIGHT) != 0;
    // Coordinates start at the lower left corner and each range excludes its far end: at width 200
    // the grip takes x from 172 up to 200 and y from 0 up to 24.
    if ((sizeWidth || sizeHeight) && x >= w - GRIP_WIDTH && x < w && y >= 0 && y < GRIP_HEIGHT) {
        if (sizeWidth && sizeHeight)
            *test.result = FRAME_NC_SIZE_BOTTOMRIGHT;
        else
            *test.result = sizeWidth ? FRAME_NC_SIZE_RIGHT : FRAME_NC_SIZE_BOTTOM;
        return;
    }
    // This has to come before the caption test. A titled dialog's button lies inside the caption
    // strip, and there it would be taken for FRAME_NC_TITLE and move the dialog instead of closing
    // it.
    if (look.closable && x >= w + look.closeDx - CLOSE_SIZE && x < w + look.closeDx &&
        y >= h + look.closeDy - CLOSE_SIZE && y < h + look.closeDy) {
        *test.result = FRAME_NC_CLOSE;
        return;
    }
    if (look.titled && x >= 0 && x < w && y >= h - CAPTION_HEIGHT && y < h)
        *test.result = FRAME_NC_TITLE;
}

void UpdateCloseKey(const FrameMsgHdr& hdr) {
    const Look look = LookOf(hdr.classData);
    UiCtlDlgUpdateCloseKey(hdr.frameId, look.closable, EscapeAllowed(look));
}

// An untitled dialog's close button reaches past its upper edge: the frame
// is asked about the points there too.
void ClaimCloseAboveTop(const FrameMsgHdr& hdr) {
    const Look look = LookOf(hdr.classData);
    if (look.closable && !look.titled)
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_BEYOND_RECT, 0);
}

// Escape closes the dialogs that registered it: a dialog that is not
// closable, or that keeps Escape, leaves the key to the classes below (a
// message box presses its cancelling button).
bool EscapeCloses(const FrameMsgHdr& hdr) {
    const Look look = LookOf(hdr.classData);
    // These are the conditions under which UiCtlDlgUpdateCloseKey registers the key, read again
    // when the key arrives. The two places must agree, or the frame would hold an Escape
    // registration it does not act on.
    return look.closable && EscapeAllowed(look) && !PrefGetFlag(UI_CTL_DLG_PREF_NO_ESCAPE);
}

void SetTint(const FrameMsgHdr& hdr, const uint32_t* argb) {
    ASSERTMSG(argb, "argb");
    if (*argb == TintOf(hdr))
        return;
    FrameMsgInstance(hdr) = reinterpret_cast<void*>((uintptr_t)*argb);
    // All layers and not just the tint's: BodyArt picks the border by the tint's alpha, so gaining
    // or losing a tint also changes the border art.
    FrameInvalidateContent(hdr.frameId);
}

void CreateImageList() {
    ASSERTMSG(!s_imgList, "!s_imgList");
    char16_t path[FILE_ID_PATH_CHARS];
    ArtPath(ART_CLOSE, path);
    s_imgList = FrameImageListCreateFromArt(0, ART_TEX_OP, ART_TEX_FLAGS, CLOSE_IMAGE_DIMS, CLOSE_ART_DIMS,
                                            path, CLOSE_IMAGES);
}

void ReleaseImageList() {
    if (s_imgList)
        HandleClose((HHandle)s_imgList);
    s_imgList = nullptr;
}

} // namespace

void IUiCtlDlgFormatTitle(const char16_t title[], const char16_t hotkey[], char16_t dst[], uint32_t chars) {
    // An absent or empty hot key leaves the title alone, and a null title counts as empty: "Map"
    // with "M" gives "Map  [M]".
    if (hotkey && *hotkey)
        StrPrintf(dst, chars, u"%s  [%s]", title ? title : u"", hotkey);
    else
        StrCopy(dst, title ? title : u"", chars);
}

void UiCtlDlgUpdateCloseKey(FrameId frameId, bool closable, bool escapeAllowed) {
    // One registration at most: the frame system keeps every one it is given.
    FrameUnregisterKey(frameId, OS_KEY_ESCAPE, 0);
    if (closable && escapeAllowed && !PrefGetFlag(UI_CTL_DLG_PREF_NO_ESCAPE))
        FrameRegisterKey(frameId, OS_KEY_ESCAPE, 0);
}

// Works as a layer over the frame's other classes. Margins and hit tests are answered here and end
// with 1; every other message goes on to FrameDefProc after this class has done its part, so the
// classes below still see it, Escape included.
int UiCtlDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_INIT:
        CreateImageList();
        break;
    case FRAME_MSG_CLASS_EXIT:
        ReleaseImageList();
        break;
    case FRAME_MSG_BUILD_CONTENT:
        Build(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_CREATE:
        ClaimCloseAboveTop(hdr);
        UpdateCloseKey(hdr);
        // Needed for the preference case below: a change while the dialog is open adds or removes
        // its Escape registration at once.
        FrameSubscribe(hdr.frameId, UI_MSG_PREF_CHANGED);
        break;
    case FRAME_MSG_DESTROY:
        // The word holds a colour, not a block: nothing to free.
        FrameMsgInstance(hdr) = nullptr;
        break;
    case FRAME_MSG_MARGINS:
        Margins(hdr, static_cast<FrameMargins*>(reply));
        return 1;
    case FRAME_MSG_HITTEST_NONCLIENT:
        HitTest(hdr, *static_cast<const FrameMsgHitTest*>(msg));
        return 1;
    case FRAME_MSG_KEY_DOWN:
        if (static_cast<const FrameMsgKey*>(msg)->key == OS_KEY_ESCAPE && EscapeCloses(hdr))
            FrameClose(hdr.frameId);
        break;
    case FRAME_MSG_NONCLIENT_STATE:
        if (static_cast<const FrameMsgNonClientState*>(msg)->changed & 1u << FRAME_NC_CLOSE)
            FrameInvalidateContentFlags(hdr.frameId, 1u << LAYER_CLOSE);
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
        if (!(hdr.classData & UI_CTL_DLG_FLAG_NO_RECT_MSG)) {
            const FrameId frameId = hdr.frameId;
            // The message carries the address of a local, so a receiver can use it only during the
            // broadcast.
            FrameBroadcast(UI_MSG_DIALOG_RECT_CHANGED, &frameId, nullptr);
        }
        break;
    case UI_MSG_PREF_CHANGED:
        if (static_cast<const PrefMsgChanged*>(msg)->pref == UI_CTL_DLG_PREF_NO_ESCAPE)
            UpdateCloseKey(hdr);
        break;
    case UI_CTL_DLG_MSG_SET_TINT:
        SetTint(hdr, static_cast<const uint32_t*>(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

namespace {

// The message box's buttons: game buttons with the game's face.
int MsgButtonProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        const FrameMsgGetBaseClass& base = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= UI_CTL_BTN_STYLE_SKINNED;
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

} // namespace

// The body stays the engine's text: the game's view scrolls children and
// shows no text of its own, so the box would lose what it says.
int UiCtlDlgMsgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The creation data, which is the coded body from UiCtlDlgMsgCreate, is handed on as the
        // base's data, since DlgMsgProc is what shows the text.
        const FrameMsgGetBaseClass& base = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *base.baseProc = DlgMsgProc;
        *base.baseData = base.data;
        return 0;
    }
    case DLG_MSG_MSG_GET_PART_PROCS:
        ASSERTMSG(reply, "reply");
        static_cast<DlgMsgPartProcs*>(reply)->buttonProc = MsgButtonProc;
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

FrameId UiCtlDlgMsgCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t codedBody[]) {
    const FrameId box = FrameCreate(parentId, styles, childCode, UiCtlDlgMsgProc,
                                    reinterpret_cast<uintptr_t>(codedBody), nullptr);
    // The look is added after creation and so sits on top of the box's own class. Flags 0 make it
    // untitled and not closable: no Escape is registered for it here, and a press goes on to the
    // classes below.
    FrameAddClass(box, UiCtlDlgProc, 0);
    return box;
}
