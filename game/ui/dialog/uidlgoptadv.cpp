// The advanced graphics page: each level goes to its owner (the device, the
// map, the agent views) and then into the preferences, in one fixed order,
// so that the terrain is rebuilt once with every level it depends on.
// Settings that make the device rebuild its resources (shader and texture
// levels, vertical sync, gamma) are sent only when their own control changed.

#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/dialog/uidlgoptint.h"

#include "game/agentview/agentview.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/ui.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdevice.h"
#include "engine/map/map.h"
#include "engine/services/postproc.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"

#include <cmath>

namespace {

// Shows the detailed graphics settings as drop lists, check boxes and a gamma slider, and carries
// each change to whatever uses it. The controls hold the working values: Refresh fills them from
// the device, map, agent views and preferences, and Apply reads them back, sends them out, stores
// them and notifies the parent. The automatic button also works through the controls, setting them
// first and then applying. Dirty flags tell Apply which costly settings to send, and the layout is
// rebuilt when fonts or child sizes change.
constexpr uint32_t TEXT_HEADER = 1366;
constexpr uint32_t TEXT_INTERFACE = 1370; // {s1} the driver interface's name
constexpr uint32_t TEXT_INTERFACE_NAME = 1372;
constexpr uint32_t TEXT_AUTO_DETECT = 1367;
constexpr uint32_t HEADER_TEXT_STYLE = 8;
constexpr uint32_t CAPTION_COLOR = 0xffffeab8;
// The driver interface whose name the page shows.
constexpr uint32_t NAMED_INTERFACE = 1;

constexpr uint32_t CHECK_STYLES = (uint32_t)CTL_BTN_STYLE_CHECK | (uint32_t)FRAME_STYLE_PARENT_RELAYOUT |
                                  (uint32_t)FRAME_STYLE_PARENT_RESIZE;
constexpr uint32_t BUTTON_STYLES = 0x220000;

constexpr float ROW_SPACE = 3;
constexpr float MARGIN = 5;
constexpr float CAPTION_EXTRA = 25;
constexpr float CAPTION_MAX = 300;

// The gamma the device is given when its metric is 0.
constexpr double GAMMA_NEUTRAL = 1.0;
constexpr double GAMMA_MIN = 0.5;
constexpr double GAMMA_SPAN = 3.0;
// Gamma metrics are fixed point with 65536 for 1.0, so the slider's range of 0.5 to 3.5 is 32768
// to 229376.
constexpr double GAMMA_ONE = 65536.0;

// What changed since the last apply, besides what every apply sends.
enum : uint32_t {
    // Each bit lets one guarded block of Apply run. A setting without a bit is sent by every
    // apply, whichever control changed.
    DIRTY_GAMMA = 0x1,
    DIRTY_SHADER = 0x2,
    DIRTY_TEXTURE = 0x4,
    DIRTY_VSYNC = 0x8,
    DIRTY_ALL = 0xffffffff,
};

// One drop list entry. The value is stored as the item's data and is what Apply sends; the row
// number is never sent.
struct Item {
    uint32_t textId;
    int32_t value;
};
// One row of the page: the child code and text of its caption, then the child code and entries of
// its drop list.
struct List {
    uint32_t caption;
    uint32_t captionText;
    uint32_t code;
    const Item* items;
    uint32_t count;
};

const Item TERRAIN_ITEMS[] = {{1389, 1}, {1390, 2}, {1391, 3}};
const Item REFLECTION_ITEMS[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// The values run down while the rows run up: the first row is 2 and the last is 0. A row number
// therefore can't stand in for a value, and the lists are searched by item data.
const Item TEXTURE_ITEMS[] = {{1407, 2}, {1408, 1}, {1409, 0}};
const Item SHADOW_ITEMS[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
const Item SHADER_ITEMS[] = {{44169, 1}, {44170, 2}, {44171, 3}};
const Item FPS_ITEMS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

// Takes the length from the array's type, so an entry added to a table is counted by itself and a
// plain pointer doesn't compile.
template <size_t N>
constexpr uint32_t Count(const Item (&)[N]) {
    return (uint32_t)N;
}

// The rows in the order shown; the gamma slider's row comes last.
const List LISTS[] = {
    {1, 1388, DLG_OPT_ADVANCED_CHILD_TERRAIN, TERRAIN_ITEMS, Count(TERRAIN_ITEMS)},
    {2, 1383, DLG_OPT_ADVANCED_CHILD_REFLECTIONS, REFLECTION_ITEMS, Count(REFLECTION_ITEMS)},
    {3, 1406, DLG_OPT_ADVANCED_CHILD_TEXTURE, TEXTURE_ITEMS, Count(TEXTURE_ITEMS)},
    {4, 1400, DLG_OPT_ADVANCED_CHILD_SHADOW, SHADOW_ITEMS, Count(SHADOW_ITEMS)},
    {5, 44168, DLG_OPT_ADVANCED_CHILD_SHADER, SHADER_ITEMS, Count(SHADER_ITEMS)},
    {6, 78865, DLG_OPT_ADVANCED_CHILD_FPS_LIMIT, FPS_ITEMS, Count(FPS_ITEMS)},
};
// Captions use child codes 1 to 7 without a gap, and CaptionWidth loops over that range. Code 0 is
// the header and 8 the first check box, so another caption needs codes rearranged.
constexpr uint32_t GAMMA_CAPTION = 7;
constexpr uint32_t GAMMA_CAPTION_TEXT = 1368;
constexpr uint32_t FIRST_CAPTION = 1;

// The table drives both creation and layout. A new box also needs a case in OnNotify, a line in
// Refresh and one in Apply.
struct Check {
    uint32_t code;
    uint32_t textId;
};
// In the order shown.
const Check CHECKS[] = {
    {DLG_OPT_ADVANCED_CHILD_VSYNC, 1369},
    {DLG_OPT_ADVANCED_CHILD_POST_PROCESS, 1365},
    {DLG_OPT_ADVANCED_CHILD_FORCE_FILTERING, 73189},
    {DLG_OPT_ADVANCED_CHILD_NO_LOD, 78869},
    {DLG_OPT_ADVANCED_CHILD_PLAYER_RESOLUTION, 94122},
};

// The device keeps these metrics per display mode. Writing both keeps the setting the same when
// the player goes from a window to full screen.
void SetBothModes(uint32_t metric, int32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// A metric of 131072 is gamma 2.0 and gives slider 500. A metric of 0 counts as gamma 1.0 and
// gives 166, rounded down from 166.67.
int32_t GammaToSlider(int32_t metric) {
    const double gamma = metric == 0 ? GAMMA_NEUTRAL : (double)metric / GAMMA_ONE;
    return (int32_t)std::floor((gamma - GAMMA_MIN) / GAMMA_SPAN * DLG_OPT_ADVANCED_GAMMA_MAX);
}

// The inverse of GammaToSlider up to rounding: 500 gives 131072 exactly, while 166 gives gamma
// 0.998 and so 65404, a little under 65536.
int32_t SliderToGamma(int32_t slider) {
    const double gamma = (double)slider / DLG_OPT_ADVANCED_GAMMA_MAX * GAMMA_SPAN + GAMMA_MIN;
    return (int32_t)std::floor(gamma * GAMMA_ONE);
}

class CDlgOptAdvanced : public CDlgOptPage {
public:
    // Shows the settings as they stand.
    void Refresh() {
        // The list ends at value 3, so a larger stored level is shown as 3; SelectValue would find
        // no entry for it and leave the selection alone.
        SelectValue(DLG_OPT_ADVANCED_CHILD_FPS_LIMIT, std::min(PrefGetEnumValue(PREF_ENUM_FPS_LIMIT), 3));
        SelectValue(DLG_OPT_ADVANCED_CHILD_SHADOW, AvPrefGetShadow());
        SelectValue(DLG_OPT_ADVANCED_CHILD_TERRAIN, MapGetPref(MAP_PREF_TEX_QUALITY));
        SelectValue(DLG_OPT_ADVANCED_CHILD_REFLECTIONS, MapGetPref(MAP_PREF_REFLECTIONS));
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_POST_PROCESS),
                         m_postProcessAvailable && PrefGetFlag(PREF_FLAG_POST_PROCESS) != 0);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_PLAYER_RESOLUTION),
                         PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION) != 0);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_NO_LOD), PrefGetFlag(PREF_FLAG_NO_LOD) != 0);
        // The remaining controls show device metrics and stay as they are without a device. Apply
        // likewise reads the shader and texture lists only when a device exists.
        if (!GrDeviceExists())
            return;
        SelectValue(DLG_OPT_ADVANCED_CHILD_SHADER, GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL));
        SelectValue(DLG_OPT_ADVANCED_CHILD_TEXTURE, GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_DETAIL));
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_FORCE_FILTERING),
                         GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_FILTER) != 0);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_VSYNC),
                         GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) != 0);
        SetSlider(GammaToSlider(GrDeviceGetMetric(nullptr, GR_METRIC_GAMMA)));
    }

protected:
    void OnCreate(const FrameMsgCreate&) override {
        m_layout.SetFrame(m_frameId);
        // The page does not start post-processing itself: it offers the
        // switch only where the device took it.
        m_postProcessAvailable = PostProcIsSupported();
        // The availability must be known before this call, which enables the post-processing box
        // by it. Refresh needs the children to exist, and the layout measures their captions, so
        // both follow.
        CreateChildren();
        FrameSubscribe(m_frameId, FRAME_MSG_FONT_SET_CHANGED);
        Refresh();
        BuildLayout();
    }

    void OnFontSetChanged(const FrameMsgFontSetChanged&) override { BuildLayout(); }

    void OnTimer(const FrameMsgTimer& msg) override {
        // OnNotify only asks for a relayout; the rebuild happens here, once TakeRelayout accepts
        // the timer message. Other timers change nothing.
        if (!TakeRelayout(msg))
            return;
        BuildLayout();
        FrameInvalidateLayout(m_frameId);
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        // Codes below 15 are the texts, check boxes and the button, whose size can shift the rows.
        // A size notice from a drop list or the slider causes no relayout.
        if (msg.notifyId == FRAME_NOTIFY_SIZE && msg.childCode < DLG_OPT_ADVANCED_CHILD_TERRAIN) {
            AskRelayout();
            return;
        }
        switch (msg.childCode) {
        case DLG_OPT_ADVANCED_CHILD_AUTO_DETECT:
            if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
                AutoDetect();
            break;
        case DLG_OPT_ADVANCED_CHILD_TERRAIN:
        case DLG_OPT_ADVANCED_CHILD_REFLECTIONS:
        case DLG_OPT_ADVANCED_CHILD_SHADOW:
        case DLG_OPT_ADVANCED_CHILD_FPS_LIMIT:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                Apply();
            break;
        case DLG_OPT_ADVANCED_CHILD_TEXTURE:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                Apply(DIRTY_TEXTURE);
            break;
        case DLG_OPT_ADVANCED_CHILD_SHADER:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                Apply(DIRTY_SHADER);
            break;
        case DLG_OPT_ADVANCED_CHILD_GAMMA:
            // Both notices apply, so the picture follows the slider while it is dragged. Each step
            // runs the whole of Apply, including the terrain call and the notice to the parent.
            if (msg.notifyId == CTL_SLIDER_NOTIFY_MOVING || msg.notifyId == CTL_SLIDER_NOTIFY_CHANGED)
                Apply(DIRTY_GAMMA);
            break;
        case DLG_OPT_ADVANCED_CHILD_FORCE_FILTERING:
        case DLG_OPT_ADVANCED_CHILD_POST_PROCESS:
        case DLG_OPT_ADVANCED_CHILD_VSYNC:
        case DLG_OPT_ADVANCED_CHILD_PLAYER_RESOLUTION:
        case DLG_OPT_ADVANCED_CHILD_NO_LOD:
            // Only vertical sync needs a dirty bit; the other four boxes are read by every apply.
            if (msg.notifyId == CTL_BTN_NOTIFY_CHECKED || msg.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                Apply(msg.childCode == DLG_OPT_ADVANCED_CHILD_VSYNC ? (uint32_t)DIRTY_VSYNC : 0u);
            break;
        default:
            break;
        }
    }

private:
    void CreateChildren() {
        const FrameId header =
            CtlTextCreate(m_frameId, DLG_OPT_ADVANCED_CHILD_HEADER, 0, TextEncode(TEXT_HEADER));
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        for (const List& list : LISTS) {
            CreateCaption(list.caption, list.captionText);
            const FrameId frame = FrameCreate(m_frameId, 0, list.code, UiCtlDropListProc, 0, nullptr);
            // The value travels as pointer-sized item data and is cast back to int32_t by
            // SelectedValue and SelectValue.
            for (uint32_t i = 0; i < list.count; ++i)
                CtlDropListAppendItem(frame, TextEncode(list.items[i].textId),
                                      (uintptr_t)list.items[i].value);
        }
        // A cap given on the command line stands for the whole run.
        FrameEnable(Child(DLG_OPT_ADVANCED_CHILD_FPS_LIMIT), ParamGetValue(PARAM_VALUE_FPS) == 0);
        CreateCaption(GAMMA_CAPTION, GAMMA_CAPTION_TEXT);
        // Passed by address as the create parameter, and gone once CreateChildren returns.
        const CtlScrollRange gammaRange = {0, DLG_OPT_ADVANCED_GAMMA_MAX};
        FrameCreate(m_frameId, 0, DLG_OPT_ADVANCED_CHILD_GAMMA, UiCtlSliderProc, (uintptr_t)&gammaRange,
                    nullptr);
        for (const Check& check : CHECKS) {
            const FrameId box = FrameCreate(m_frameId, CHECK_STYLES, check.code, UiCtlBtnProc, 0, nullptr);
            CtlBtnSetCodedText(box, TextEncode(check.textId));
        }
        FrameEnable(Child(DLG_OPT_ADVANCED_CHILD_POST_PROCESS), m_postProcessAvailable);
        const FrameId detect = FrameCreate(m_frameId, BUTTON_STYLES, DLG_OPT_ADVANCED_CHILD_AUTO_DETECT,
                                           UiCtlBtnProc, 0, nullptr);
        CtlBtnSetCodedText(detect, TextEncode(TEXT_AUTO_DETECT));
        // The interface line exists only for this one interface, so BuildLayout must ask for the
        // child before it adds it.
        if (GrDeviceExists() && GrDeviceGetInterface(nullptr) == NAMED_INTERFACE) {
            CtlTextCreate(
                m_frameId, DLG_OPT_ADVANCED_CHILD_INTERFACE, 0,
                TextEncodeParams(TEXT_INTERFACE, TEXT_PARAM_CODED1, TextEncode(TEXT_INTERFACE_NAME), 0));
        }
    }

    void CreateCaption(uint32_t code, uint32_t textId) {
        const FrameId caption = CtlTextCreate(m_frameId, code, 0, TextEncode(textId));
        const uint32_t color = CAPTION_COLOR;
        CtlTextSetColor(caption, &color);
    }

    // Gives the selected entry's value, not its row: the first texture row returns 2. A list with
    // nothing selected fails the assertion, so Refresh or AutoDetect must have found an entry
    // before Apply reads it.
    int32_t SelectedValue(uint32_t code) const {
        const FrameId list = Child(code);
        const int index = CtlDropListGetSelection(list);
        ASSERT(index >= 0);
        return (int32_t)CtlDropListGetItemData(list, (uint32_t)index);
    }

    // Searches by value and selects the first match. A value the list doesn't hold leaves the old
    // selection in place.
    void SelectValue(uint32_t code, int32_t value) const {
        const FrameId list = Child(code);
        const uint32_t count = CtlDropListGetCount(list);
        for (uint32_t index = 0; index < count; ++index) {
            if ((int32_t)CtlDropListGetItemData(list, index) == value) {
                CtlDropListSelect(list, (int)index);
                return;
            }
        }
    }

    bool Checked(uint32_t code) const { return CtlBtnIsChecked(Child(code)); }

    void SetSlider(int32_t value) const {
        FrameSendMessage(Child(DLG_OPT_ADVANCED_CHILD_GAMMA), CTL_SLIDER_MSG_SET_VALUE,
                         FrameMsgValue((uintptr_t)value), nullptr);
    }

    // The slider writes its position, 0 to 1000, through the reply pointer; the 0 set here stands
    // if nothing answers.
    int32_t SliderValue() const {
        int32_t value = 0;
        FrameSendMessage(Child(DLG_OPT_ADVANCED_CHILD_GAMMA), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }

    // Puts the rated levels into the controls and lets Apply send them. The shader and frame-rate
    // lists are not touched, so their present selections are applied again.
    void AutoDetect() {
        PrefHardwareDefaults defaults = {};
        defaults.useDevice = 1;
        PrefGetHardwareDefaults(&defaults);
        SelectValue(DLG_OPT_ADVANCED_CHILD_SHADOW, defaults.shadow);
        SelectValue(DLG_OPT_ADVANCED_CHILD_TERRAIN, defaults.terrain);
        SelectValue(DLG_OPT_ADVANCED_CHILD_REFLECTIONS, defaults.reflections);
        SelectValue(DLG_OPT_ADVANCED_CHILD_TEXTURE, defaults.texture);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_FORCE_FILTERING), defaults.filtering != 0);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_POST_PROCESS),
                         m_postProcessAvailable && defaults.postProcess != 0);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_VSYNC), true);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_PLAYER_RESOLUTION), false);
        CtlBtnSetChecked(Child(DLG_OPT_ADVANCED_CHILD_NO_LOD), false);
        // Metric 0 is neutral gamma, which puts the slider at 166.
        SetSlider(GammaToSlider(0));
        // Several controls were set at once, so the guarded blocks must all run, not just the one
        // for a single changed control.
        Apply(DIRTY_ALL);
    }

    // Reads the controls and sends their values on, whichever of them changed. Settings that cost
    // the device a rebuild wait for their bit in m_dirty and for a device; their preferences are
    // written in the same blocks, so they too are left alone otherwise.
    void Apply(uint32_t dirty = 0) {
        m_dirty |= dirty;
        const bool device = GrDeviceExists();

        PrefSetEnumValue(PREF_ENUM_FPS_LIMIT, SelectedValue(DLG_OPT_ADVANCED_CHILD_FPS_LIMIT));
        // The selected level isn't passed here, only 0, so the preference is stored before the
        // call.
        UiSetFrameRateLimit(0);

        if ((m_dirty & DIRTY_SHADER) && device) {
            const int32_t shader = SelectedValue(DLG_OPT_ADVANCED_CHILD_SHADER);
            SetBothModes(GR_METRIC_SHADER_LEVEL, shader);
            PrefSetEnumValue(PREF_ENUM_SHADER_QUALITY, shader);
        }

        const int32_t shadow = SelectedValue(DLG_OPT_ADVANCED_CHILD_SHADOW);
        AvPrefSetShadow(shadow);
        PrefSetEnumValue(PREF_ENUM_SHADOW_QUALITY, shadow);
        const int32_t terrain = SelectedValue(DLG_OPT_ADVANCED_CHILD_TERRAIN);
        MapSetPref(MAP_PREF_TEX_QUALITY, terrain);
        PrefSetEnumValue(PREF_ENUM_TERRAIN_QUALITY, terrain);
        const int32_t reflections = SelectedValue(DLG_OPT_ADVANCED_CHILD_REFLECTIONS);
        MapSetPref(MAP_PREF_REFLECTIONS, reflections);
        PrefSetEnumValue(PREF_ENUM_REFLECTIONS, reflections);
        const bool noLod = Checked(DLG_OPT_ADVANCED_CHILD_NO_LOD);
        // The box is named for having no reduced detail, so checked means high detail is 1 in the
        // map.
        MapSetPref(MAP_PREF_HIGH_DETAIL, noLod ? 1 : 0);
        PrefSetFlag(PREF_FLAG_NO_LOD, noLod ? 1 : 0);

        if ((m_dirty & DIRTY_TEXTURE) && device) {
            const int32_t texture = SelectedValue(DLG_OPT_ADVANCED_CHILD_TEXTURE);
            SetBothModes(GR_METRIC_TEXTURE_DETAIL, texture);
            PrefSetValue(PREF_VALUE_TEXTURE_LOD, texture);
        }

        const int32_t filtering = Checked(DLG_OPT_ADVANCED_CHILD_FORCE_FILTERING) ? 1 : 0;
        if (device)
            SetBothModes(GR_METRIC_TEXTURE_FILTER, filtering);
        PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);

        // Where post-processing isn't available the box is shown unchecked whatever the player
        // chose earlier. Skipping the block keeps that stored choice from being overwritten with
        // 0.
        if (m_postProcessAvailable) {
            const bool post = Checked(DLG_OPT_ADVANCED_CHILD_POST_PROCESS);
            if (post)
                PostProcDetectSupport();
            else
                PostProcReset();
            PrefSetFlag(PREF_FLAG_POST_PROCESS, post ? 1 : 0);
        }

        // The map and shadow levels above must be set by now. A level moved below this call would
        // miss the terrain rebuild.
        MapApplyTerrainPrefs();

        if ((m_dirty & DIRTY_VSYNC) && device) {
            const bool vsync = Checked(DLG_OPT_ADVANCED_CHILD_VSYNC);
            SetBothModes(GR_METRIC_VSYNC, vsync ? 1 : 0);
            PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, vsync ? 1 : 0);
        }

        if ((m_dirty & DIRTY_GAMMA) && device) {
            const int32_t gamma = SliderToGamma(SliderValue());
            SetBothModes(GR_METRIC_GAMMA, gamma);
            PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, gamma);
        }

        PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, Checked(DLG_OPT_ADVANCED_CHILD_PLAYER_RESOLUTION) ? 1 : 0);

        // Cleared before the parent is told, so a call back into the page during the notice starts
        // with no bits set.
        m_dirty = 0;
        FrameNotifyParent(m_frameId, DLG_OPT_ADVANCED_NOTIFY_CHANGED, 0, 0);
    }

    // One width for all captions lines the controls up in a column. A widest caption of 180 gives
    // 205, and one of 290 is held to 300.
    float CaptionWidth() const {
        float widest = 0;
        for (uint32_t code = FIRST_CAPTION; code <= GAMMA_CAPTION; ++code) {
            FrameSize size = {0, 0};
            FrameMeasureUnbounded(&size, Child(code));
            widest = std::max(widest, size.width);
        }
        return std::min(widest + CAPTION_EXTRA, CAPTION_MAX);
    }

    void AddRow(uint32_t caption, uint32_t control, float captionWidth) {
        m_layout.AddSpace(ROW_SPACE);
        m_layout.BeginRow(0, 0, 0, Ui::CLAYOUT_FILL);
        m_layout.AddChild(caption, Ui::CLAYOUT_CENTER, 0, captionWidth);
        m_layout.AddChild(control, Ui::CLAYOUT_CENTER, 1);
        m_layout.End();
    }

    // Runs at creation, on a font change and on a relayout timer. It clears the old rows first, so
    // repeated calls don't add them twice, and closes each opened column with its own End.
    void BuildLayout() override {
        const float captionWidth = CaptionWidth();
        m_layout.Clear();
        m_layout.BeginColumn(0, 0);
        m_layout.AddSpace(ROW_SPACE);
        m_layout.AddChild(DLG_OPT_ADVANCED_CHILD_HEADER);
        m_layout.BeginColumn(0, MARGIN, 0, Ui::CLAYOUT_FILL);
        for (const List& list : LISTS)
            AddRow(list.caption, list.code, captionWidth);
        AddRow(GAMMA_CAPTION, DLG_OPT_ADVANCED_CHILD_GAMMA, captionWidth);
        m_layout.End();
        for (const Check& check : CHECKS) {
            m_layout.AddChild(check.code, 0);
            m_layout.AddSpace(ROW_SPACE);
        }
        m_layout.AddChild(DLG_OPT_ADVANCED_CHILD_AUTO_DETECT, Ui::CLAYOUT_CENTER);
        m_layout.AddSpace(ROW_SPACE);
        if (Child(DLG_OPT_ADVANCED_CHILD_INTERFACE))
            m_layout.AddChild(DLG_OPT_ADVANCED_CHILD_INTERFACE);
        m_layout.End();
    }

    // DIRTY_ bits gathered by Apply and cleared at its end.
    uint32_t m_dirty = 0;
    // Set once in OnCreate. It governs whether the box is enabled, whether it can be shown
    // checked, and whether Apply touches post-processing.
    bool m_postProcessAvailable = false;
};

} // namespace

int DlgOptAdvancedProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Handled ahead of the class dispatch. Refresh only fills controls and doesn't itself call
    // Apply or notify the parent, so a parent may send this in answer to a change notice.
    if (hdr.msgId == DLG_OPT_ADVANCED_MSG_REFRESH) {
        UiCtlInstance<CDlgOptAdvanced>(hdr)->Refresh();
        return 1;
    }
    return UiCtlClassProc<CDlgOptAdvanced>(hdr, msg, reply);
}
