// The game edit box over the engine edit field: its background, caret,
// composition underline and input-method indicator, and the game's look of
// the input-method windows the field opens.

#include "game/ui/controls/uictledit.h"
#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uitip.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frlayout.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/ime/osimeblock.h"
#include "base/rtl/core/handle.h"

namespace {

// Answers the base class request. The slot to fill is reached through the message, not through the
// reply, so every procedure here handles this case with msg alone and returns 0. Whatever a
// procedure does not settle itself goes on through FrameDefProc.
void SetBase(const void* msg, FrameProc base) {
    *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = base;
}

const FrameMsgContent& ContentOf(const void* msg) {
    return *static_cast<const FrameMsgContent*>(msg);
}

HGrModel* ModelOf(const FrameMsgContent& part) {
    return reinterpret_cast<HGrModel*>(part.outModel);
}

// ---------------------------------------------------------------------------
// The edit box's class-wide resources, made with the class's first frame.

constexpr uint32_t EDIT_MATERIAL_FLAGS = 992;
constexpr uint32_t EDIT_CARET_COLOR = 0xFFF0F0F0u;
constexpr uint32_t EDIT_UNDERLINE_COLOR = 0x60A096DCu;
constexpr FileId EDIT_ART = 134716;
constexpr FileId EDIT_ART_FOCUSED = 134717;
constexpr FileId EDIT_INDICATOR_ART = 8959;
constexpr uint32_t EDIT_INDICATOR_IMAGES = 24;
constexpr FrameMargins EDIT_MARGINS = {6, 3, 6, 3};
constexpr uint32_t EDIT_TEXT_STYLE = 6;
constexpr uint32_t EDIT_TIP_TEXT = 42;

// The input method's languages that show no indicator.
constexpr uint32_t IME_LANG_NO_INDICATOR = 5;
// Modes from here on carry a Chinese input method's own mode in their
// upper half.
constexpr uint32_t IME_MODE_OWN = 0x10000;

// Shared by every edit box and valid only between class init and class exit. The frames borrow
// these handles and must not close them.
HGrMaterial s_editCaretMaterial;
HGrMaterial s_editUnderlineMaterial;
HFrameImageList s_editIndicatorList;

HGrMaterial ColorMaterial(uint32_t color) {
    return GrBuildColorMaterialEx(&color, EDIT_MATERIAL_FLAGS, 0);
}

// Must run once before the first edit box draws. The assertion catches a second init without an
// exit between, which would overwrite live handles and leak them.
void EditClassInit() {
    ASSERTMSG(!s_editCaretMaterial, "!s_editCaretMaterial");
    s_editCaretMaterial = ColorMaterial(EDIT_CARET_COLOR);
    s_editUnderlineMaterial = ColorMaterial(EDIT_UNDERLINE_COLOR);
    // The name object has to stay alive across the list's creation, because art.path is read from
    // it.
    const IUiArtName art(EDIT_INDICATOR_ART);
    s_editIndicatorList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_BLEND, 0, {17, 17},
                                                      {128, 128}, art.path, EDIT_INDICATOR_IMAGES);
}

// Undoes EditClassInit. Each handle is set to null after closing, so a later init passes its
// assertion and a repeated exit closes nothing twice.
void EditClassExit() {
    // The loop runs over the addresses of the statics, so that the null is stored in them and not
    // in copies.
    for (HGrMaterial* material : {&s_editCaretMaterial, &s_editUnderlineMaterial}) {
        if (*material)
            HandleClose((HHandle)*material);
        *material = nullptr;
    }
    if (s_editIndicatorList)
        HandleClose((HHandle)s_editIndicatorList);
    s_editIndicatorList = nullptr;
}

void AddQuad(FrameId frameId, const FrameMsgContent& part, HGrMaterial material) {
    FrameContentAddMaterial(frameId, part.rect, material, {0, 0}, {1, 1}, part.layer, ModelOf(part));
}

bool HasFocus(FrameId frameId) {
    return FrameHasFocus(frameId);
}

// The indicator's image for the reported language and mode, or
// UI_ART_WHOLE for none.
uint32_t IndicatorImage(uint32_t language, uint32_t mode) {
    // This test comes before the mode is looked at, so these languages give no image in any mode.
    // UI_ART_WHOLE is a marker here and not an image index; the caller has to test for it before
    // drawing.
    if (language == IME_LANG_NONE || language == IME_LANG_NO_INDICATOR)
        return UI_ART_WHOLE;
    // Mode 0 shows image 0 whatever the language. Any other mode below IME_MODE_OWN uses the
    // language number itself as the image index, so language 3 in mode 1 gives image 3.
    if (mode < IME_MODE_OWN)
        return mode ? language : 0;
    // Only the two Chinese languages have images for modes of their own; another language here
    // would get the offset of the CHS branch.
    ASSERTMSG(language == IME_LANG_CHT || language == IME_LANG_CHS,
              "imeLang == IME_LANG_CHT || imeLang == IME_LANG_CHS");
    // The lower half of the mode is dropped. Mode 0x20001 has 2 in its upper half, giving image 6
    // for CHT and image 17 for CHS. The upper half is at least 1 here, so the two runs begin at
    // images 5 and 16. The list is created with EDIT_INDICATOR_IMAGES images, so CHS has room for
    // upper halves up to 8.
    return (mode >> 16) + (language == IME_LANG_CHT ? 4 : 15);
}

int EditContent(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgContent& part = ContentOf(msg);
    switch (part.kind) {
    case CTL_EDIT_PART_BACKGROUND: {
        // A read-only box keeps the plain border even while it has the focus.
        const bool lit = HasFocus(hdr.frameId) && !CtlEditIsReadOnly(hdr.frameId);
        IUiArtBorder(hdr.frameId, part.rect, lit ? EDIT_ART_FOCUSED : EDIT_ART, {32, 16}, UI_ART_BLEND,
                     part.layer, ModelOf(part));
        return 1;
    }
    case CTL_EDIT_PART_CARET:
        AddQuad(hdr.frameId, part, s_editCaretMaterial);
        return 1;
    case CTL_EDIT_PART_COMPOSITION:
        AddQuad(hdr.frameId, part, s_editUnderlineMaterial);
        return 1;
    case CTL_EDIT_PART_IME_INDICATOR: {
        // Returning 1 without drawing still counts the part as handled, so the base class is not
        // asked to draw it.
        if (!HasFocus(hdr.frameId))
            return 1;
        // Language and mode are asked for at each draw and not kept, so the indicator is only as
        // fresh as the last drawing of the content.
        const uint32_t image = IndicatorImage(EventGetImeLanguage(), EventGetImeMode());
        if (image != UI_ART_WHOLE)
            IUiArtImage(hdr.frameId, part.rect, s_editIndicatorList, EDIT_INDICATOR_ART, image, part.layer,
                        ModelOf(part));
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// The input method's buttons.

constexpr FileId IME_BTN_ART_PRESSED = 134698;
constexpr FileId IME_BTN_ART_HOVER = 134696;
constexpr FileId IME_BTN_CHECK_ART = 157942;
constexpr uint32_t IME_BTN_CHECK_LAYER = 4;
constexpr float IME_BTN_MARGIN = 10;
constexpr float IME_PAGE_BTN_MARGIN = 4;
// While pressed the content moves this far right and down.
constexpr float IME_BTN_PRESS_SHIFT = 2;
// The check mark's box: the sheet's pictures are 32 units square.
constexpr CtlBtnCheckMetrics IME_BTN_CHECK_METRICS = {32, 8};

int ImeBtnContent(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgContent& part = ContentOf(msg);
    if (part.kind == CTL_BTN_PART_FACE) {
        // The pressed state is tested first, so a button that is both pressed and under the mouse
        // shows the pressed border. At rest no border is drawn, yet the part still counts as
        // handled.
        if (CtlBtnGetState(hdr.frameId))
            IUiArtBorder(hdr.frameId, part.rect, IME_BTN_ART_PRESSED, {32, 32}, UI_ART_BLEND, part.layer,
                         ModelOf(part));
        else if (FrameIsMouseOver(hdr.frameId))
            IUiArtBorder(hdr.frameId, part.rect, IME_BTN_ART_HOVER, {32, 32}, UI_ART_BLEND, part.layer,
                         ModelOf(part));
        return 1;
    }
    if (part.kind == CTL_BTN_PART_CHECK) {
        // The second of the sheet's four pictures.
        if (CtlBtnIsChecked(hdr.frameId)) {
            // The sheet measures 64 by 64 with pictures of 32 by 32, so the rectangle from 32, 0
            // to 64, 32 is the right-hand picture of the first row.
            const IUiArtName art(IME_BTN_CHECK_ART);
            // The mark goes on its own fixed layer, unlike the border, which uses the layer of the
            // part.
            FrameContentAddArt(hdr.frameId, part.rect, art.path, {64, 64}, {32, 0, 64, 32}, 0xFFFFFFFFu,
                               UI_ART_BLEND, 0, IME_BTN_CHECK_LAYER, ModelOf(part));
        }
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Fills equal margins, then moves the content while the button is pressed. What left and top gain,
// right and bottom lose, so the content keeps its size: a margin of 10 becomes 12 at left and top
// and 8 at right and bottom, still 20 in each direction. A margin below IME_BTN_PRESS_SHIFT would
// turn negative on the far sides.
void ImeBtnMargins(const FrameMsgHdr& hdr, float margin, FrameMargins* margins) {
    ASSERT(margins);
    *margins = {margin, margin, margin, margin};
    if (CtlBtnGetState(hdr.frameId)) {
        margins->left += IME_BTN_PRESS_SHIFT;
        margins->bottom -= IME_BTN_PRESS_SHIFT;
        margins->right -= IME_BTN_PRESS_SHIFT;
        margins->top += IME_BTN_PRESS_SHIFT;
    }
}

// The page buttons: the IME button's look with its label and narrower
// margins.
int ImePageProc(const FrameMsgHdr& hdr, const void* msg, void* reply, const char16_t label[]) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // Drawing, hover and check metrics are inherited from the IME button. The margins case
        // below answers before that base is reached, so IME_BTN_MARGIN does not apply to page
        // buttons.
        SetBase(msg, UiCtlImeBtnProc);
        return 0;
    case FRAME_MSG_CREATED: {
        const int result = FrameDefProc(hdr, msg, reply);
        // The default handling may have destroyed the frame, so its existence is checked before
        // the label is set.
        if (FrameExists(hdr.frameId))
            CtlBtnSetText(hdr.frameId, label);
        return result;
    }
    case FRAME_MSG_MARGINS:
        ImeBtnMargins(hdr, IME_PAGE_BTN_MARGIN, static_cast<FrameMargins*>(reply));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// The candidate list and the reading window.

int ImeCandPartProcs(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The slots are filled by position with procedures of one signature, so a swapped pair would
    // compile and only show up as the wrong control. The order is next, previous, entry, scroll
    // bar, number. The base class still receives the message afterwards, with the reply already
    // filled.
    CtlImePartProcs* const parts = static_cast<CtlImePartProcs*>(reply);
    ASSERTMSG(parts, "param");
    *parts = {UiCtlImeNextProc, UiCtlImePrevProc, UiCtlImeCandEntryProc, UiCtlScrollBarProc,
              UiCtlImeCandNumberProc};
    return FrameDefProc(hdr, msg, reply);
}

constexpr uint32_t IME_NUMBER_ALIGN = 17;

// A create message without its parameter, for bases that would read it
// as a coded text.
int CreateWithoutParam(const FrameMsgHdr& hdr, void* reply) {
    // The header is passed on unchanged and only the parameter is replaced. The caller keeps the
    // original message and sets the text from it once the base has handled the creation.
    const FrameMsgCreate bare = {0};
    return FrameDefProc(hdr, &bare, reply);
}

// Reads the creation parameter as a pointer to plain, uncoded text. It may be null, which callers
// test, and it must be given the original message, not the bare one.
const char16_t* PlainTextOf(const void* msg) {
    return reinterpret_cast<const char16_t*>(static_cast<const FrameMsgCreate*>(msg)->data);
}

} // namespace

// ---------------------------------------------------------------------------

int UiCtlEditBoxProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Cases that return 1 are answered here completely; those ending in FrameDefProc do their own
    // part first and then let the engine edit field act too.
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlEditProc);
        return 0;
    case FRAME_MSG_CLASS_INIT:
        EditClassInit();
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CLASS_EXIT:
        EditClassExit();
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CONTENT:
        return EditContent(hdr, msg, reply);
    case FRAME_MSG_ENABLE:
        // The text colour depends on the enabled state, so content drawn before the change would
        // keep the old colour.
        FrameInvalidateContent(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERT(margins);
        *margins = EDIT_MARGINS;
        return 1;
    }
    case CTL_EDIT_MSG_GET_TEXT_LOOK: {
        CtlEditTextLook* const look = static_cast<CtlEditTextLook*>(reply);
        // The colour follows FrameIsEnabledInTree, asked anew at each request, so no enabled state
        // is stored here.
        ASSERT(look);
        *look = {FrameIsEnabledInTree(hdr.frameId) ? UI_CTL_COLOR_TEXT : UI_CTL_COLOR_TEXT_DISABLED,
                 EDIT_TEXT_STYLE};
        return 1;
    }
    case CTL_EDIT_MSG_GET_TOOLTIP: {
        // The plain tooltip: the panel alone would show no text.
        CtlEditTooltip* const tip = static_cast<CtlEditTooltip*>(reply);
        ASSERTMSG(tip, "param");
        *tip = {TextEncode(EDIT_TIP_TEXT), UiTipTextProc};
        return FrameDefProc(hdr, msg, reply);
    }
    case CTL_EDIT_MSG_GET_IME_PROCS: {
        CtlEditImeProcs* const procs = static_cast<CtlEditImeProcs*>(reply);
        ASSERTMSG(procs, "param");
        *procs = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollBarProc};
        return FrameDefProc(hdr, msg, reply);
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlImeCandProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlImeCandProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The base class handles the creation first and its result is kept, because that result,
        // not the outcome of adding the panel class, is what the creator must receive.
        const int result = FrameDefProc(hdr, msg, reply);
        FrameAddClass(hdr.frameId, UiCtlPanelProc, UI_CTL_PANEL_FLAG_SUNKEN);
        return result;
    }
    case CTL_IME_MSG_GET_PART_PROCS:
        return ImeCandPartProcs(hdr, msg, reply);
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlImeReadingProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlImeReadingProc);
        return 0;
    case FRAME_MSG_CREATE: {
        const int result = FrameDefProc(hdr, msg, reply);
        FrameAddClass(hdr.frameId, UiCtlPanelProc, UI_CTL_PANEL_FLAG_SUNKEN);
        return result;
    }
    case FRAME_MSG_CONTENT:
        // A content message without data is answered with 0 and goes no further, so nothing below
        // reads a part through a null pointer.
        if (!msg)
            return 0;
        return FrameDefProc(hdr, msg, reply);
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlImeBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, UiCtlBtnProc);
        return 0;
    case FRAME_MSG_CONTENT:
        return ImeBtnContent(hdr, msg, reply);
    case FRAME_MSG_MOUSE_OVER:
        // The face is chosen by FrameIsMouseOver while drawing, so without a redraw the hover
        // border would not appear or vanish as the mouse crosses the edge.
        FrameInvalidateContent(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MARGINS:
        ImeBtnMargins(hdr, IME_BTN_MARGIN, static_cast<FrameMargins*>(reply));
        return 1;
    case CTL_BTN_MSG_CHECK_METRICS: {
        // The metrics reserve a box of 32 units, the size of the picture that ImeBtnContent takes
        // from the sheet, so the mark is not scaled by a differing box.
        CtlBtnCheckMetrics* const metrics = static_cast<CtlBtnCheckMetrics*>(reply);
        ASSERTMSG(metrics, "param");
        *metrics = IME_BTN_CHECK_METRICS;
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlImeNextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return ImePageProc(hdr, msg, reply, u">");
}

int UiCtlImePrevProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return ImePageProc(hdr, msg, reply, u"<");
}

int UiCtlImeCandEntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, UiCtlSelectableTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The candidate arrives as plain text, which the base would take for coded text. It is
        // therefore created empty and given its text afterwards; a null text leaves the entry
        // empty.
        const int result = CreateWithoutParam(hdr, reply);
        if (const char16_t* const text = PlainTextOf(msg))
            CtlSelTextSetText(hdr.frameId, text);
        return result;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int UiCtlImeCandNumberProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        const int result = CreateWithoutParam(hdr, reply);
        // The alignment is sent after the base has handled the creation and before the text is
        // set. It is sent even when there is no text.
        CtlSendMsg75Value(hdr.frameId, IME_NUMBER_ALIGN);
        // Set through the plain text control's own call, since the base here is CtlTextProc and
        // not the selectable text of the entries.
        if (const char16_t* const text = PlainTextOf(msg))
            CtlTextSetText(hdr.frameId, text);
        return result;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}
