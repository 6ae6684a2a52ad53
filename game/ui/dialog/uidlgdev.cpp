// The developer tuning windows: the 3D sound distance model and sound group
// offsets, and the text styles.

#include "game/ui/dialog/uidlgdev.h"

#include "game/const/constfont.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictltip.h"
#include "game/ui/dialog/uictldlg.h"

#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

namespace {

// The coded string that carries only a literal.
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t DIALOG_STYLES = FRAME_STYLE_POPUP;

// The text setters used here take coded strings, so plain developer text goes through this
// wrapper; the final 0 ends the parameter list.
const char16_t* Literal(const char16_t text[]) {
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_LITERAL1, text, 0);
}

// ---------------------------------------------------------------------------
// The sound dialog.

const char16_t* const GROUP_NAMES[DLG_DEV_SOUND_GROUPS] = {
    u"default", u"fires",  u"watfall", u"shrine",  u"skillb",  u"skills",  u"skillw", u"axehit",
    u"hamhit",  u"swohit", u"arrhit",  u"maghit",  u"woosh",   u"plyvoc",  u"monvoc", u"ambloop",
    u"ambone",  u"feet",   u"chamhit", u"caxehit", u"cmaghit", u"carrhit", u"speech",
};
constexpr int32_t GROUP_OFFSET_MIN = -4000;
// The sound layer's radius is in inches, the dialog's in feet.
constexpr int32_t INCHES_PER_FOOT = 12;
constexpr float HUNDREDTHS = 100.0f;

// Whole numbers as the sliders hold them: the fall-off and the two limits in hundredths, the
// default in feet. They outlive the dialog, so reopening it starts from the last values, while the
// group offsets are cleared each time.
DlgDevSoundDistances s_distances = {100, 30, 1200, 90};
int32_t s_groupOffsets[DLG_DEV_SOUND_GROUPS];
// Live sound dialogs. OnCreate and OnDestroy assert that there is at most one, because the values
// above are shared by the whole file.
uint32_t s_instance;

// Ties a distance slider to the variable it edits: OnCreate reads the start value through the
// pointer and OnNotify writes the new one back.
struct Row {
    const char16_t* name;
    uint32_t slider;
    CtlScrollRange range;
    int32_t* value;
};
const Row DISTANCE_ROWS[] = {
    {u"FallOff", DLG_DEV_SOUND_CHILD_FALLOFF, {0, 1000}, &s_distances.falloff},
    {u"MinDist", DLG_DEV_SOUND_CHILD_MIN_DIST, {0, 100}, &s_distances.minDistance},
    {u"MaxDist", DLG_DEV_SOUND_CHILD_MAX_DIST, {1, 10000}, &s_distances.maxDistance},
    {u"DefDist", DLG_DEV_SOUND_CHILD_DEF_DIST, {1, 500}, &s_distances.defaultDistance},
};
constexpr uint32_t DISTANCE_ROW_COUNT = sizeof(DISTANCE_ROWS) / sizeof(DISTANCE_ROWS[0]);
constexpr uint32_t ROWS = DISTANCE_ROW_COUNT + DLG_DEV_SOUND_GROUPS;

constexpr const char16_t* SOUND_FORM = u"GmView-DlgDevSound";
constexpr int32_t ROW_HEIGHT = 24;
constexpr int32_t LABEL_WIDTH = 90;
constexpr int32_t SLIDER_WIDTH = 240;
constexpr int32_t VALUE_WIDTH = 90;
constexpr int32_t GAP = 6;
constexpr int32_t FORM_WIDTH = LABEL_WIDTH + SLIDER_WIDTH + VALUE_WIDTH + 2 * GAP;
// The two derived distances stand in a row below the four distance rows.
constexpr int32_t DERIVED_ROW = (int32_t)DISTANCE_ROW_COUNT;
constexpr int32_t FIRST_GROUP_ROW = DERIVED_ROW + 1;
constexpr int32_t FORM_HEIGHT = (FIRST_GROUP_ROW + (int32_t)DLG_DEV_SOUND_GROUPS) * ROW_HEIGHT;

uint32_t SliderOfGroup(uint32_t group) {
    // Three codes belong to a group, in the order label, slider, value. Group 2's slider is the
    // first code + 7, with its label at + 6 and its value at + 8.
    return DLG_DEV_SOUND_CHILD_FIRST_GROUP + 3 * group + 1;
}

// The form: each row's label, slider and value text, and the two derived
// distances.
void BuildSoundForm(FrameFormControl controls[DLG_DEV_SOUND_FORM_CONTROLS]) {
    uint32_t at = 0;
    for (uint32_t row = 0; row < ROWS; ++row) {
        const uint32_t slider =
            row < DISTANCE_ROW_COUNT ? DISTANCE_ROWS[row].slider : SliderOfGroup(row - DISTANCE_ROW_COUNT);
        // Group rows skip the derived pair's line: row index 3 lies at 3 * 24 = 72, the pair at
        // 96, and index 4, the first group, at 5 * 24 = 120.
        const int32_t y = (row < DISTANCE_ROW_COUNT ? (int32_t)row
                                                    : FIRST_GROUP_ROW + (int32_t)(row - DISTANCE_ROW_COUNT)) *
                          ROW_HEIGHT;
        const uint32_t anchors = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP;
        // The label has the code before the slider's and the value the one after. CreateRow and
        // ShowValue count on the same neighbours, so the distance sliders' codes need that room
        // too.
        controls[at++] = {slider - 1, 0, y, LABEL_WIDTH, ROW_HEIGHT, anchors, 0, 0};
        controls[at++] = {slider, LABEL_WIDTH + GAP, y, SLIDER_WIDTH, ROW_HEIGHT, anchors, 0, 0};
        controls[at++] = {
            slider + 1, LABEL_WIDTH + SLIDER_WIDTH + 2 * GAP, y, VALUE_WIDTH, ROW_HEIGHT, anchors, 0, 0};
    }
    const uint32_t anchors = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP;
    const int32_t y = DERIVED_ROW * ROW_HEIGHT;
    controls[at++] = {DLG_DEV_SOUND_CHILD_DEF_MIN, 0, y, FORM_WIDTH / 2, ROW_HEIGHT, anchors, 0, 0};
    controls[at++] = {
        DLG_DEV_SOUND_CHILD_DEF_MAX, FORM_WIDTH / 2, y, FORM_WIDTH / 2, ROW_HEIGHT, anchors, 0, 0};
    // Three controls a row and the two derived texts must fill the array exactly; a new row needs
    // DLG_DEV_SOUND_FORM_CONTROLS to grow by 3.
    ASSERT(at == DLG_DEV_SOUND_FORM_CONTROLS);
}

class CDlgDevSound : public CUiCtl {
protected:
    void OnCreate(const FrameMsgCreate&) override {
        ASSERTMSG(!s_instance++, "!s_instance++");
        for (int32_t& offset : s_groupOffsets)
            offset = 0;
        for (const Row& row : DISTANCE_ROWS)
            CreateRow(row.slider, row.name, row.range, *row.value);
        CtlTextCreate(m_frameId, DLG_DEV_SOUND_CHILD_DEF_MIN, 0, nullptr);
        CtlTextCreate(m_frameId, DLG_DEV_SOUND_CHILD_DEF_MAX, 0, nullptr);
        const CtlScrollRange groupRange = {GROUP_OFFSET_MIN, 0};
        for (uint32_t group = 0; group < DLG_DEV_SOUND_GROUPS; ++group)
            CreateRow(SliderOfGroup(group), GROUP_NAMES[group], groupRange, 0);
        ShowDerived();
        FrameFormControl controls[DLG_DEV_SOUND_FORM_CONTROLS];
        BuildSoundForm(controls);
        FrameRegisterForm(m_frameId, SOUND_FORM, FORM_WIDTH, FORM_HEIGHT, DLG_DEV_SOUND_FORM_CONTROLS,
                          controls);
    }

    void OnDestroy() override { ASSERTMSG(!--s_instance, "!--s_instance"); }

    void OnNotify(const FrameMsgNotify& msg) override {
        // Both notifications are taken, so texts and sound follow the slider during a drag as well
        // as at its end.
        if (msg.notifyId != CTL_SLIDER_NOTIFY_MOVING && msg.notifyId != CTL_SLIDER_NOTIFY_CHANGED)
            return;
        // A group's value can be negative and travels in an unsigned parameter; the cast to 32
        // bits brings the sign back, as for -4000.
        const int32_t value = (int32_t)msg.param;
        for (const Row& row : DISTANCE_ROWS) {
            if (row.slider != msg.childCode)
                continue;
            *row.value = value;
            ShowValue(row.slider, value);
            ShowDerived();
            // The four are sent together whichever one moved. A fall-off of 100 goes out as 1.0
            // and a default of 90 feet as 90 * 12 = 1080 inches.
            SndSet3dParams((float)s_distances.falloff / HUNDREDTHS,
                           (float)s_distances.minDistance / HUNDREDTHS,
                           (float)s_distances.maxDistance / HUNDREDTHS,
                           (float)(s_distances.defaultDistance * INCHES_PER_FOOT));
            return;
        }
        for (uint32_t group = 0; group < DLG_DEV_SOUND_GROUPS; ++group) {
            if (SliderOfGroup(group) != msg.childCode)
                continue;
            s_groupOffsets[group] = value;
            ShowValue(msg.childCode, value);
            return;
        }
    }

private:
    void CreateRow(uint32_t slider, const char16_t name[], const CtlScrollRange& range, int32_t value) {
        CtlTextCreate(m_frameId, slider - 1, 0, Literal(name));
        // The slider gets its range by address. For the groups that is a local of OnCreate, so the
        // pointer is good only until OnCreate returns.
        const FrameId frame = FrameCreate(m_frameId, 0, slider, UiCtlSliderProc, (uintptr_t)&range, nullptr);
        FrameSendMessage(frame, CTL_SLIDER_MSG_SET_VALUE, FrameMsgValue((uintptr_t)value), nullptr);
        CtlTextCreate(m_frameId, slider + 1, 0, nullptr);
        ShowValue(slider, value);
    }

    void ShowValue(uint32_t slider, int32_t value) const {
        char16_t text[32];
        // The slider's code picks the unit: a fall-off of 100 shows as 1.00, a limit of 30 as 30%,
        // a default of 90 as 90', and a group's offset, signed, as -250.
        switch (slider) {
        case DLG_DEV_SOUND_CHILD_FALLOFF:
            StrPrintf(text, 32, u"%.2f", (double)value / HUNDREDTHS);
            break;
        case DLG_DEV_SOUND_CHILD_MIN_DIST:
        case DLG_DEV_SOUND_CHILD_MAX_DIST:
            StrPrintf(text, 32, u"%u%%", (uint32_t)value);
            break;
        case DLG_DEV_SOUND_CHILD_DEF_DIST:
            StrPrintf(text, 32, u"%u'", (uint32_t)value);
            break;
        default:
            StrPrintf(text, 32, u"%d", value);
            break;
        }
        CtlTextSetCodedText(FrameGetChild(m_frameId, slider + 1), Literal(text));
    }

    void ShowDerived() const {
        char16_t text[64];
        // The limits are percentages of the default distance: 90 feet with 30 and 1200 give 27.00'
        // and 1080.00'. The double keeps the fraction.
        const double feet = s_distances.defaultDistance;
        StrPrintf(text, 64, u"DefMinDist: %.2f'", feet * s_distances.minDistance / HUNDREDTHS);
        CtlTextSetCodedText(FrameGetChild(m_frameId, DLG_DEV_SOUND_CHILD_DEF_MIN), Literal(text));
        StrPrintf(text, 64, u"DefMaxDist: %.2f'", feet * s_distances.maxDistance / HUNDREDTHS);
        CtlTextSetCodedText(FrameGetChild(m_frameId, DLG_DEV_SOUND_CHILD_DEF_MAX), Literal(text));
    }
};

// ---------------------------------------------------------------------------
// The text style dialog.

const char16_t* const STYLE_NAMES[] = {
    u"BODY",       u"BODY_EMPHASIS",    u"BODY_DEEMPHASIS",
    u"CONTROL",    u"CONTROL_DISABLED", u"CONTROL_HIGHLIGHT",
    u"TITLEBAR",   u"HEADER_1",         u"HEADER_2",
    u"BANNER_SUB", u"BANNER",           u"CINECAPTION",
};
const char16_t* const FONT_NAMES[] = {
    u"BODY",     u"BODY_EMPHASIS", u"TITLEBAR",   u"HEADER_1",
    u"HEADER_2", u"CINECAPTION",   u"BANNER_SUB", u"BANNER",
};
// Indexed by bit number, so bit 0 is Bold and bit 8 Underline; DlgDevTextDescribeEffects relies on
// the order.
const char16_t* const EFFECT_NAMES[] = {
    u"Bold",           u"Hotkey",      u"Inverse",   u"Outline",   u"Shadow",
    u"Shadow Inverse", u"Shadow Soft", u"Strikeout", u"Underline",
};

template <size_t N>
const char16_t* NameOf(const char16_t* const (&names)[N], uint32_t index) {
    // An id past the table prints as a question mark instead of reading beyond it; N comes from
    // the array itself.
    return index < N ? names[index] : u"?";
}

constexpr uint32_t TEXT_SAMPLE = 41;
constexpr uint32_t DESCRIPTION_COLOR = 0xffc7f0fe;
constexpr uint32_t COLOR_TEXT_STYLE = 9;
constexpr uint32_t VIEW_STYLES = 0x20380;
// 89 is 0x40 + 0x10 + 0x08 + 0x01: a title bar, a grip for both directions and a close button.
constexpr uint32_t DEV_TEXT_CLASS_DATA = 89;
constexpr uint32_t DESCRIPTION_CHARS = 512;
constexpr FrameSize TEXT_DIALOG_SIZE = {520, 560};

// Needs out to hold a terminated string already. With no room left for a character besides the
// terminator it does nothing, so long descriptions are cut rather than overrun.
void Append(char16_t out[], uint32_t chars, const char16_t text[]) {
    const uint32_t used = StrLen(out);
    if (used + 1 < chars)
        StrCopy(out + used, text, chars - used);
}

void FillTextList(FrameId list) {
    // Codes run on through both loops, so no two items share one: style 3 has its sample at 6 and
    // its description at 7, and the colours begin at 2 * CONST_TEXT_STYLES.
    uint32_t code = 0;
    for (uint32_t style = 0; style < CONST_TEXT_STYLES; ++style) {
        const FrameId sample = CtlFrameListAddItem({list, 0, code++, CtlTextProc, 0});
        CtlTextSetCodedText(sample, TextEncode(TEXT_SAMPLE));
        FrameSetTextStyle(sample, style);
        char16_t description[DESCRIPTION_CHARS];
        DlgDevTextDescribeStyle(style, description, DESCRIPTION_CHARS);
        const FrameId text = CtlFrameListAddItem({list, 0, code++, CtlTextProc, 0});
        CtlTextSetCodedText(text, Literal(description));
        CtlTextSetColor(text, &DESCRIPTION_COLOR);
    }
    const char16_t* name = nullptr;
    uint32_t color = 0;
    for (uint32_t index = 0; CtlMarkupGetNamedColor(index, &name, &color); ++index) {
        char16_t markup[96];
        StrPrintf(markup, 96, u"<c=%s>%s</c>", name, name);
        const FrameId line = CtlFrameListAddItem({list, 0, code++, CtlTextMlProc, 0});
        CtlTextMlSetCodedText(line, Literal(markup));
        FrameSetTextStyle(line, COLOR_TEXT_STYLE);
    }
}

void CreateTextDialog(FrameId frame) {
    FrameAddClass(frame, UiCtlDlgProc, DEV_TEXT_CLASS_DATA);
    FrameSetTitle(frame, Literal(u"DlgDevText"));
    // The view creates the list as its page, and CtlViewGetPage then gives that list: the items
    // must go into it and not into the view.
    const CtlViewPage content = {0, CtlFrameListProc, 0};
    const FrameId view =
        FrameCreate(frame, VIEW_STYLES, DLG_DEV_TEXT_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&content, nullptr);
    FillTextList(CtlViewGetPage(view));
    FrameSetRect(frame, {0, 0}, TEXT_DIALOG_SIZE);
}

} // namespace

int DlgDevSoundProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        // Answered ahead of the class template, to make the tip the base of the dialog; |= keeps
        // the styles that are already set.
        const FrameMsgGetBaseClass& base = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *base.styles |= DIALOG_STYLES;
        *base.baseProc = UiCtlTipProc;
        *base.baseData = 0;
        return 0;
    }
    return UiCtlClassProc<CDlgDevSound>(hdr, msg, reply);
}

DlgDevSoundDistances DlgDevSoundGetDistances() {
    return s_distances;
}

const char16_t* DlgDevSoundGetGroupName(uint32_t group) {
    ASSERT(group < DLG_DEV_SOUND_GROUPS);
    return GROUP_NAMES[group];
}

// Starts at 0 and keeps its last value after the dialog closes, until the next one opens.
int32_t DlgDevSoundGetGroupOffset(uint32_t group) {
    ASSERT(group < DLG_DEV_SOUND_GROUPS);
    return s_groupOffsets[group];
}

// Border, title bar and close button come from UiCtlDlgProc, which CreateTextDialog puts on top;
// this procedure handles the base styles, creation and measuring and answers 0 to the rest.
int DlgDevTextProc(const FrameMsgHdr& hdr, const void* msg, void*) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->styles |= DIALOG_STYLES;
        return 0;
    case FRAME_MSG_CREATE:
        CreateTextDialog(hdr.frameId);
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        ASSERT(measure.result);
        FrameMeasureUnbounded(measure.result, FrameGetChild(hdr.frameId, DLG_DEV_TEXT_CHILD_VIEW));
        return 1;
    }
    default:
        return 0;
    }
}

void DlgDevTextDescribeStyle(uint32_t style, char16_t out[], uint32_t chars) {
    ASSERT(out && chars);
    const ConstTextStyle* const record = ConstTextStyleGet(style);
    ASSERT(record);
    char16_t line[160];
    StrPrintf(out, chars, u"    * Style: %s (%d)\n    * Font: %s (%d)\n", NameOf(STYLE_NAMES, record->style),
              (int)record->style, NameOf(FONT_NAMES, record->font), (int)record->font);
    // The effects go straight in behind the text so far. StrPrintf leaves room for its terminator,
    // so chars - used is at least 1, as the callee asserts.
    const uint32_t used = StrLen(out);
    DlgDevTextDescribeEffects(record->flags, out + used, chars - used);
    Append(out, chars, u"\n");
    StrPrintf(line, 160, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", record->red, record->green,
              record->blue, record->red, record->green, record->blue);
    Append(out, chars, line);
    const ConstFont* const font = ConstFontGet(record->font);
    // A font id without a font record shows the height 0.0 rather than stopping the list.
    StrPrintf(line, 160, u"    * Height: %.1f\n\n", font ? (double)font->extents.y : 0.0);
    Append(out, chars, line);
}

void DlgDevTextDescribeEffects(uint32_t effects, char16_t out[], uint32_t chars) {
    ASSERT(out && chars);
    StrPrintf(out, chars, u"    * Effects: %#x", effects);
    if (effects == 0)
        return;
    Append(out, chars, u" (");
    // Each named bit is removed as it is printed, so what remains has no name and shows as a
    // question mark: 0x9 gives (Bold, Outline) and 0x201 gives (Bold?).
    uint32_t left = effects;
    bool first = true;
    for (uint32_t bit = 0; bit < sizeof(EFFECT_NAMES) / sizeof(EFFECT_NAMES[0]); ++bit) {
        if (!(left & (1u << bit)))
            continue;
        left &= ~(1u << bit);
        if (!first)
            Append(out, chars, u", ");
        Append(out, chars, EFFECT_NAMES[bit]);
        first = false;
    }
    Append(out, chars, left ? u"?)" : u")");
}
