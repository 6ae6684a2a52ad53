// The stat control and small panels.

#include "game/ui/controls/uictlstat.h"

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <algorithm>

namespace {

constexpr uint32_t NAME_STYLES = 0x80300;
constexpr uint32_t VALUE_STYLES = 0x300;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8u;
constexpr uint32_t VALUE_COLOR = 0xFFF0F0F0u;
constexpr uint32_t VALUE_ADDED_STYLES = 0xA4000;
constexpr uint32_t PLACE_VALUE = FRAME_MARGIN_RIGHT | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_X;
constexpr uint32_t PLACE_NAME = FRAME_MARGIN_LEFT | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_X;
// Pins the combined bits. The two differ only in the side, 8 for right and 4 for left; the shared
// 130 centres the child and consumes width, so the second child gets what the first one left.
static_assert(PLACE_VALUE == 138 && PLACE_NAME == 134);
// The measure keeps a gap between badge and name that the layout leaves to
// the centring of the name.
constexpr float MEASURE_GAP = 5;
constexpr uint32_t TEXT_NON_NEGATIVE = 4;
constexpr uint32_t TEXT_NEGATIVE = 5;
constexpr uint32_t HEADING_TEXT_STYLE = 3;

constexpr FileId TITLE_BAND_ART = 134732;
constexpr uint32_t TITLE_COLOR = 0xFFDCDCDCu;
constexpr float TITLE_BAND_BELOW = 20;
constexpr float TITLE_BAND_ABOVE = 12;
constexpr float TITLE_BAND_INSET = 5;
constexpr float TITLE_TEXT_INSET = 32;
constexpr uint32_t TITLE_ALIGN = FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;

constexpr float PLUS_EXTRA_WIDTH = 16;
constexpr const char16_t* PLUS_LABEL = u"+";

struct StatInstance {
    FrameId frameId;
};

// Fetches the instance and asserts that it exists, which holds only between StatCreate and
// StatDestroy.
StatInstance* StatOf(const FrameMsgHdr& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    StatInstance* const ptr = static_cast<StatInstance*>(FrameMsgInstance(hdr));
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

// Makes the instance, then the two children. The instance goes into the frame's slot first, so it
// is already in place if creating a child leads to a message back to this frame.
void StatCreate(const FrameMsgHdr& hdr) {
    ASSERTMSG(!FrameMsgInstance(hdr), "!*hdr.param");
    StatInstance* const stat = static_cast<StatInstance*>(MEM_ALLOC(sizeof(StatInstance)));
    stat->frameId = hdr.frameId;
    FrameMsgInstance(hdr) = stat;
    const FrameId name =
        FrameCreate(hdr.frameId, NAME_STYLES, UI_CTL_STAT_CHILD_NAME, CtlTextProc, 0, nullptr);
    CtlTextSetColor(name, &NAME_COLOR);
    // Neither child takes mouse input; the same call follows for the badge.
    FrameSetMouseFlags(name, 0, 0xFFFFFFFFu);
    const FrameId value =
        FrameCreate(hdr.frameId, VALUE_STYLES, UI_CTL_STAT_CHILD_VALUE, UiCtlStatValueProc, 0, nullptr);
    FrameSetMouseFlags(value, 0, 0xFFFFFFFFu);
}

void StatDestroy(const FrameMsgHdr& hdr) {
    StatInstance* const stat = StatOf(hdr);
    // The slot is cleared before the memory is freed, so it never holds a pointer to freed memory,
    // and a late message stops at the assertion in StatOf.
    FrameMsgInstance(hdr) = nullptr;
    MemFree(stat);
}

// Places the badge first, at the right edge, and then the name at the left in the width that
// remains. Swapping the two would let a long name take the room of the badge. A missing child is
// skipped.
void StatLayout(const FrameMsgHdr& hdr, const FrameMsgLayout& layout) {
    FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
    if (const FrameId value = FrameGetChild(hdr.frameId, UI_CTL_STAT_CHILD_VALUE))
        FramePlaceInMargins(value, PLACE_VALUE, &margins, nullptr);
    if (const FrameId name = FrameGetChild(hdr.frameId, UI_CTL_STAT_CHILD_NAME))
        FramePlaceInMargins(name, PLACE_NAME, &margins, nullptr);
}

// Goes through the same placements in the same order as StatLayout, but only adds up the occupied
// size instead of moving the children. A change of order or placement in one has to be made in the
// other.
void StatMeasure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    ASSERT(measure.result);
    FrameSize occupied = {0, 0};
    FrameRect margins = {0, 0, measure.width, measure.height};
    if (const FrameId value = FrameGetChild(hdr.frameId, UI_CTL_STAT_CHILD_VALUE))
        FrameMarginsPlace(value, PLACE_VALUE, &margins, &occupied, nullptr);
    // Adds 5 on the badge's side before the name is placed, so the reported width has room for the
    // gap. It is added even when there is no badge.
    FrameMarginsAddOccupied(MEASURE_GAP, FRAME_MARGIN_RIGHT, &margins, &occupied);
    if (const FrameId name = FrameGetChild(hdr.frameId, UI_CTL_STAT_CHILD_NAME))
        FrameMarginsPlace(name, PLACE_NAME, &margins, &occupied, nullptr);
    *measure.result = occupied;
}

void StatSetValue(const FrameMsgHdr& hdr, int32_t value) {
    // Widening to 64 bits before negating keeps the lowest value in range: -2147483648 becomes
    // 2147483648, which fits the unsigned result but not an int32_t.
    const uint32_t magnitude = value < 0 ? (uint32_t)(-(int64_t)value) : (uint32_t)value;
    // The sign is carried by the choice of text, not by the number: -7 becomes text 5 with 7,
    // while 7 becomes text 4 with 7. Zero counts as non-negative.
    const uint32_t id = value < 0 ? TEXT_NEGATIVE : TEXT_NON_NEGATIVE;
    CtlTextSetCodedText(FrameGetChild(hdr.frameId, UI_CTL_STAT_CHILD_VALUE),
                        TextEncodeParams(id, TEXT_PARAM_NUMBER1, magnitude, 0));
}

// Draws the band on layer 0 and the title on layer 3, each only when its bit (0x1, 0x8) is
// invalid. Here y grows upwards, so y1 is the window's top edge.
void TitleBuild(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    const FrameRect& r = build.outer;
    if (build.invalidLayers & 0x1) {
        // For a window from x 0 to 200 with its top at 100, the band runs from x 5 to 195 and from
        // y 80 to 112, so its upper 12 lie outside the window's own rectangle.
        const FrameRect band = {r.x0 + TITLE_BAND_INSET, r.y1 - TITLE_BAND_BELOW, r.x1 - TITLE_BAND_INSET,
                                r.y1 + TITLE_BAND_ABOVE};
        IUiArtBorder(hdr.frameId, band, TITLE_BAND_ART, {128, 32}, UI_ART_BLEND, 0, nullptr);
    }
    if (build.invalidLayers & 0x8) {
        const char16_t* const title = FrameGetTitleText(hdr.frameId);
        // A window without a title, or with an empty one, still gets the band.
        if (title && *title) {
            // The text keeps to the part of the band inside the window: in the same example x 32
            // to 168 and y 80 to 100.
            const FrameRect rect = {r.x0 + TITLE_TEXT_INSET, r.y1 - TITLE_BAND_BELOW, r.x1 - TITLE_TEXT_INSET,
                                    r.y1};
            FrameContentAddText(hdr.frameId, title, 0xFFFFFFFFu, rect, TITLE_ALIGN, FRAME_TEXT_STYLE_DEFAULT,
                                64, TITLE_COLOR, nullptr, nullptr, 3);
        }
    }
}

} // namespace

int UiCtlStatProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        StatCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        StatDestroy(hdr);
        return 0;
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERTMSG(margins, "clientBorder");
        *margins = {0, 2, 0, 2};
        return 1;
    }
    case FRAME_MSG_LAYOUT:
        StatLayout(hdr, *static_cast<const FrameMsgLayout*>(msg));
        return 1;
    case FRAME_MSG_MEASURE:
        StatMeasure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        return 1;
    case UI_CTL_STAT_MSG_SET_NAME:
        ASSERTMSG(msg, "codedName");
        // Called for its assertions alone; the result is not needed, since the text goes to the
        // child found by its id.
        StatOf(hdr);
        CtlTextSetCodedText(FrameGetChild(hdr.frameId, UI_CTL_STAT_CHILD_NAME),
                            static_cast<const char16_t*>(msg));
        return 1;
    case UI_CTL_STAT_MSG_SET_VALUE_TEXT:
        ASSERTMSG(msg, "codedText");
        StatOf(hdr);
        CtlTextSetCodedText(FrameGetChild(hdr.frameId, UI_CTL_STAT_CHILD_VALUE),
                            static_cast<const char16_t*>(msg));
        return 1;
    case UI_CTL_STAT_MSG_SET_VALUE:
        StatOf(hdr);
        StatSetValue(hdr, (int32_t)(uint32_t)FrameMsgGetValue(msg));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlStatValueProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The added styles are combined with those already in the word, so the ones given by
        // StatCreate survive: 0x300 becomes 0xA4300.
        const FrameMsgGetBaseClass& block = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *block.baseProc = CtlTextProc;
        *block.styles |= VALUE_ADDED_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE:
        CtlTextSetColor(hdr.frameId, &VALUE_COLOR);
        CtlSendMsg75Value(hdr.frameId, CTL_TEXT_ALIGN_CENTER);
        FrameAddClass(hdr.frameId, UiCtlStatValueBackProc, 0);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The text control measures first and the minimum is applied to its answer: a text 15 wide
        // gives 23, one 40 wide stays 40. The height is left as measured.
        const int result = FrameDefProc(hdr, msg, reply);
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        if (measure.result)
            measure.result->width = std::max(measure.result->width, UI_CTL_STAT_VALUE_MIN_WIDTH);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlStatValueBackProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The panel procedure runs first for every message, and its answer is adjusted afterwards. The
    // margins are only there to be reduced once it has filled them in; taking 2 off the bottom
    // lets the content reach two units lower.
    const int result = UiCtlPanelProc(hdr, msg, reply);
    if (hdr.msgId == FRAME_MSG_MARGINS && reply)
        static_cast<FrameMargins*>(reply)->bottom -= 2;
    return result;
}

// Both handled messages break instead of returning, so FrameDefProc still sees them after the base
// or the text style has been set.
int UiCtlHeadingTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlTextProc;
        break;
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr.frameId, HEADING_TEXT_STYLE);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlTitledPanelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT:
        // The message is passed on after the band is drawn, so the window's other classes still
        // build their own content.
        TitleBuild(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERTMSG(margins, "clientBorder");
        *margins = {0, 0, 0, TITLE_BAND_BELOW};
        // Only the 20 units of the band that lie inside the window are kept free at the top; the
        // 12 above it take nothing from the content. The message ends here, so these margins stand
        // alone.
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlPlusButtonProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The style is added to the caller's, but the class flags are replaced outright, so the
        // width flags of the game button are not in effect here.
        const FrameMsgGetBaseClass& block = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *block.styles |= UI_CTL_BTN_STYLE_SKINNED;
        *block.baseProc = UiCtlBtnProc;
        *block.baseFlags = UI_CTL_BTN_FLAG_CHECK_LOOK;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The engine button takes no label at its creation: it is set once
        // the button is made.
        const int result = FrameDefProc(hdr, msg, reply);
        // The plus sign is passed as a literal parameter of a general string text, so it needs no
        // text entry of its own.
        CtlBtnSetCodedText(hdr.frameId, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, PLUS_LABEL, 0));
        return result;
    }
    case FRAME_MSG_MEASURE: {
        // The game button measures first, and 16 is then added to its width: 12 becomes 28. The
        // height is unchanged.
        const int result = FrameDefProc(hdr, msg, reply);
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        if (measure.result)
            measure.result->width += PLUS_EXTRA_WIDTH;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
