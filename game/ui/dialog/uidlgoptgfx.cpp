// The graphics options page and its countdown dialog. The device holds the
// real display settings; the page's lists remember, in their caller values,
// the selections last committed, which are what a refused or unconfirmed
// change returns to.

#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/dialog/uidlgoptint.h"

#include "game/agentview/agentview.h"
#include "game/alert/alert.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/dialog/uictldlg.h"
#include "game/ui/uiint.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdevice.h"
#include "engine/map/map.h"
#include "engine/services/postproc.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t TEXT_HEADER = 1349;
// Indexed by the choice's window style, so there must be a text for each style.
constexpr uint32_t TEXT_WINDOWED[DLG_OPT_GRAPHICS_WINDOW_STYLES] = {1351, 78864, 100267};
constexpr uint32_t TEXT_FULLSCREEN = 1352; // {s1} the size
constexpr uint32_t TEXT_REFRESH = 1354;    // {n1} hertz
constexpr uint32_t TEXT_REFRESH_DEFAULT = 1355;
constexpr uint32_t TEXT_REFUSED = 1356;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_CONFIRM_PROMPT = 1373;
constexpr uint32_t TEXT_KEEP = 1374;
constexpr uint32_t TEXT_REVERT = 30;
constexpr uint32_t TEXT_COUNTDOWN = 1416; // {s1} the prompt, {n1} the seconds left
// The alert is shown by the window system, which cannot wait for the text
// system: its text is built in.
constexpr const char16_t* DEVICE_LOST_ALERT =
    u"The graphics device refused the display settings and could not return to the previous ones.";
constexpr uint32_t HEADER_TEXT_STYLE = 8;

// The lowest full-screen mode offered.
constexpr uint32_t MIN_COLOR_BITS = 24;
// The smallest size is used in two ways: DlgOptGraphicsEnumChoices accepts a mode of exactly this
// size, while UpdateScale needs a screen larger than it in both directions.
constexpr uint32_t MIN_WIDTH = 800;
constexpr uint32_t MIN_HEIGHT = 600;

constexpr uint32_t MAX_CHOICES = 64;
// One pool shared by all choices, each owning a run of it. MAX_MODES limits the unsorted modes as
// the device reports them, before duplicates are dropped, and is therefore the largest of the
// three.
constexpr uint32_t MAX_REFRESHES = 256;
constexpr uint32_t MAX_MODES = 512;

struct Caption {
    uint32_t code;
    uint32_t textId;
};
const Caption CAPTIONS[] = {
    {DLG_OPT_GRAPHICS_CHILD_RESOLUTION_TEXT, 1350},  {DLG_OPT_GRAPHICS_CHILD_REFRESH_TEXT, 1353},
    {DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE_TEXT, 1364}, {DLG_OPT_GRAPHICS_CHILD_SCALE_TEXT, 1395},
    {DLG_OPT_GRAPHICS_CHILD_QUALITY_TEXT, 1357},     {DLG_OPT_GRAPHICS_CHILD_QUALITY_LOW, 1358},
};
constexpr uint32_t TEXT_QUALITY_HIGH = 1359;
constexpr uint32_t RIGHT_ALIGNED_TEXT = 0x8000;

// Multisample levels and the capability bit of GR_METRIC_CAPS each needs.
struct MultiSample {
    uint32_t capsBit;
    uint32_t textId;
};
constexpr uint32_t MULTISAMPLE_LEVELS = 5;
// The position in this table is the level given to the device as GR_METRIC_ANTIALIAS. Level 0
// needs no capability, so the list has at least one item.
const MultiSample MULTISAMPLES[MULTISAMPLE_LEVELS] = {
    {0, 1360}, {1024, 1361}, {2048, 1362}, {4096, 1363}, {8192, 100268},
};

// The step is what the frame system and the preference take; the list carries it as item data.
struct Scale {
    uint32_t textId;
    int32_t step;
};
// In list order, so the item's position is not its step: item 0 is step -1 and item 1 is step 0.
const Scale SCALES[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};

// The quality slider's presets: terrain and shader level, shadow level
// (reflections one below), forced filtering, reduced textures,
// post-processing.
struct Preset {
    int32_t level;
    int32_t shadow;
    int32_t filtering;
    int32_t reducedTextures;
    bool postProcess;
};
constexpr int32_t QUALITY_MAX = 3;
// Indexed by slider position. The last two share the terrain level and differ in shadow,
// reflections and filtering, which is why SetQualitySlider needs more than the terrain level to
// tell them apart.
const Preset PRESETS[QUALITY_MAX + 1] = {
    {1, 1, 0, 1, false},
    {2, 2, 0, 0, false},
    {3, 3, 0, 0, true},
    {3, 4, 1, 0, true},
};
// The terrain levels the slider's lower positions stand for.
constexpr int32_t TERRAIN_MIN = 1;
constexpr int32_t TERRAIN_MAX = 3;
// The first position whose preset has post-processing on.
constexpr int32_t POST_PROCESS_POSITION = 2;
// The levels that mark the last position. They must agree with the last preset, whose shadow level
// 4 gives reflections 3; otherwise the slider would not return to the top after that preset is
// applied.
constexpr int32_t TOP_REFLECTIONS = 3;
constexpr int32_t TOP_SHADOW = 4;

// Apply's result.
enum : uint32_t {
    // These are bits and may occur together; ApplyAndFollow looks at the refusal first.
    APPLY_REFUSED = 0x1,
    APPLY_DISPLAY_CHANGED = 0x2,
};

constexpr float ROW_SPACE = 3;
constexpr float CAPTION_WIDTH = 300;
constexpr FrameSize POPUP_SIZE = {420, 170};
// The dialogs hold the input while they are open: a change made meanwhile
// would commit a display the player has not confirmed.
constexpr uint32_t POPUP_STYLES = (uint32_t)FRAME_STYLE_POPUP | (uint32_t)FRAME_STYLE_MODAL;

// All window styles share one device mode and are told apart by windowStyle; their width and
// height are 0 and carry no meaning.
bool IsWindowed(const DlgOptDisplayChoice& choice) {
    return choice.mode == GR_MODE_WINDOWED;
}

// One full-screen mode as found by DlgOptGraphicsEnumChoices. The colour depth is checked there
// and not kept.
struct FoundMode {
    uint32_t width, height, rate;
};

// Orders by width, then height, then rate: 1024 x 768 at 60 comes before the same size at 75, and
// both before 1280 x 720. Equal sizes become neighbours, which the grouping in
// DlgOptGraphicsEnumChoices depends on.
bool ModeBefore(const FoundMode& a, const FoundMode& b) {
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    return a.rate < b.rate;
}

// In the middle of the screen, whatever the page's place.
void CenterOnScreen(FrameId frame) {
    FrameSize screen = {};
    FrameGetScreenSize(&screen);
    // On a screen of 1280 x 720 the popup's corner is at (430, 275).
    FramePoint at = {(screen.width - POPUP_SIZE.width) / 2, (screen.height - POPUP_SIZE.height) / 2};
    // The position is worked out for the screen but set relative to the parent, so it is converted
    // first; without a parent it is used as it is.
    if (const FrameId parent = FrameGetParent(frame))
        FrameMapPoint(&at, 0, at, parent);
    FrameSetRect(frame, at, POPUP_SIZE);
}

// Writes the setting for both modes, so it still holds after a switch between window and full
// screen.
void SetBothModes(uint32_t metric, int32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// Gives the selected position, or a negative number when nothing is selected; callers test for
// that before using it as an index.
int SelectionOf(FrameId list) {
    return CtlDropListGetSelection(list);
}

// ---------------------------------------------------------------------------
// The page.

class CDlgOptGraphics : public CDlgOptPage {
protected:
    // The choices must be found before CreateChildren fills the resolution list from them. Without
    // a device there are none, and the display lists are not selected or committed.
    void OnCreate(const FrameMsgCreate&) override {
        m_layout.SetFrame(m_frameId);
        if (GrDeviceExists())
            m_choiceCount = DlgOptGraphicsEnumChoices(m_choices, MAX_CHOICES, m_refreshes, MAX_REFRESHES,
                                                      &m_refreshCount);
        CreateChildren();
        // Both messages arrive in DlgOptGraphicsProc, which passes them to OnScreenSize and
        // OnDeviceMode.
        FrameSubscribe(m_frameId, FRAME_MSG_SCREEN_SIZE);
        FrameSubscribe(m_frameId, FRAME_MSG_DEVICE_MODE);
        if (GrDeviceExists()) {
            // The lists are first set to what the device has and then committed, so that the first
            // refused change already has something to return to.
            RefreshFromDevice();
            Commit();
        }
        UpdateScale();
        BuildLayout();
    }

    // Invalidating is enough here: the caption width is a constant, so the layout's entries do not
    // depend on what the children measure.
    void OnTimer(const FrameMsgTimer& msg) override {
        if (!TakeRelayout(msg))
            return;
        FrameInvalidateLayout(m_frameId);
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        // Limited to codes below the countdown's, so that the countdown dialog's own size does not
        // disturb the page.
        if (msg.notifyId == FRAME_NOTIFY_SIZE && msg.childCode < DLG_OPT_GRAPHICS_CHILD_COUNTDOWN) {
            AskRelayout();
            return;
        }
        switch (msg.childCode) {
        case DLG_OPT_GRAPHICS_CHILD_ADVANCED:
            // The advanced part changes settings on its own, so the lists and the slider are read
            // again from their sources.
            if (msg.notifyId == DLG_OPT_ADVANCED_NOTIFY_CHANGED && GrDeviceExists())
                RefreshFromDevice();
            break;
        case DLG_OPT_GRAPHICS_CHILD_RESOLUTION:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
                // Each resolution has its own rates, so the refresh list is refilled before Apply
                // reads its selection. Asking for rate 0 selects the default rate if the choice
                // has one, otherwise its first.
                FillRefresh((uint32_t)SelectionOf(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION)), 0);
                ApplyAndFollow();
            }
            break;
        case DLG_OPT_GRAPHICS_CHILD_REFRESH:
        case DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                ApplyAndFollow();
            break;
        case DLG_OPT_GRAPHICS_CHILD_QUALITY:
            // The preset is applied while the slider is still being dragged as well as at the end.
            // Quality changes take effect directly and do not pass through the countdown.
            if (msg.notifyId == CTL_SLIDER_NOTIFY_MOVING || msg.notifyId == CTL_SLIDER_NOTIFY_CHANGED)
                ApplyPreset((int32_t)msg.param);
            break;
        case DLG_OPT_GRAPHICS_CHILD_SCALE:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                OnScale();
            break;
        case DLG_OPT_GRAPHICS_CHILD_COUNTDOWN:
            // Button 6 keeps the new display and button 4 goes back, as labelled in ShowCountdown.
            // The countdown also sends button 4 when its time is up, so no answer means going
            // back.
            if (msg.notifyId == DLG_MSG_NOTIFY_BUTTON_6)
                Commit();
            else if (msg.notifyId == DLG_MSG_NOTIFY_BUTTON_4)
                Revert();
            break;
        default:
            break;
        }
    }

public:
    // The scale may be chosen only on a large enough screen, so a new size can enable or disable
    // its list.
    void OnScreenSize() { UpdateScale(); }
    // Full screen may have taken multisampling away (or given it back), and
    // the level the device ended with is the one shown.
    void OnDeviceMode() const {
        if (GrDeviceExists())
            SelectMultiSample();
    }

private:
    // Fills the lists whose items stay the same. The refresh list is created empty, because its
    // items depend on the resolution chosen.
    void CreateChildren() {
        const FrameId header =
            CtlTextCreate(m_frameId, DLG_OPT_GRAPHICS_CHILD_HEADER, 0, TextEncode(TEXT_HEADER));
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        for (const Caption& caption : CAPTIONS)
            CtlTextCreate(m_frameId, caption.code, 0, TextEncode(caption.textId));
        CtlTextCreate(m_frameId, DLG_OPT_GRAPHICS_CHILD_QUALITY_HIGH, RIGHT_ALIGNED_TEXT,
                      TextEncode(TEXT_QUALITY_HIGH));
        const FrameId resolution = FrameCreate(m_frameId, 0, DLG_OPT_GRAPHICS_CHILD_RESOLUTION,
                                               UiCtlDropListProc, 0, u"DropResolution");
        // Items are appended in the order of m_choices, so a position in this list is used
        // directly as an index into that array.
        for (uint32_t index = 0; index < m_choiceCount; ++index)
            CtlDropListAppendItem(resolution, ChoiceText(m_choices[index]), index);
        FrameCreate(m_frameId, 0, DLG_OPT_GRAPHICS_CHILD_REFRESH, UiCtlDropListProc, 0, u"DropRefresh");
        CreateMultiSampleList();
        const FrameId scale =
            FrameCreate(m_frameId, 0, DLG_OPT_GRAPHICS_CHILD_SCALE, UiCtlDropListProc, 0, u"DropScale");
        // The step can be negative, so it is widened with its sign before becoming item data;
        // OnScale converts it back the same way.
        for (const Scale& item : SCALES)
            CtlDropListAppendItem(scale, TextEncode(item.textId), (uintptr_t)(intptr_t)item.step);
        const CtlScrollRange range = {0, QUALITY_MAX};
        FrameCreate(m_frameId, 0, DLG_OPT_GRAPHICS_CHILD_QUALITY, UiCtlSliderProc, (uintptr_t)&range,
                    u"SliderQuality");
        FrameCreate(m_frameId, 0, DLG_OPT_GRAPHICS_CHILD_ADVANCED, DlgOptAdvancedProc, 0, u"Advanced");
    }

    // A window choice is named by its style and a full-screen one by its size. The size is ready
    // text and goes in as a literal parameter.
    static const char16_t* ChoiceText(const DlgOptDisplayChoice& choice) {
        if (IsWindowed(choice))
            return TextEncode(TEXT_WINDOWED[choice.windowStyle]);
        // Two numbers of up to ten digits, the separator and the terminator come to 24 characters,
        // so 32 are enough.
        char narrow[32];
        snprintf(narrow, sizeof(narrow), "%u x %u", choice.width, choice.height);
        char16_t size[32];
        StrFromUtf8(size, narrow, 32);
        return TextEncodeParams(TEXT_FULLSCREEN, TEXT_PARAM_LITERAL1, size, 0);
    }

    void CreateMultiSampleList() {
        const FrameId list = FrameCreate(m_frameId, 0, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE, UiCtlDropListProc,
                                         0, u"DropMultiSample");
        // With no device the capabilities count as none, which leaves only level 0 in the list.
        const uint32_t caps = GrDeviceExists() ? (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
        for (uint32_t level = 0; level < MULTISAMPLE_LEVELS; ++level) {
            const MultiSample& row = MULTISAMPLES[level];
            // A level the device lacks points to item 0, the item of level 0, so SelectMultiSample
            // has something to select for any level in the table.
            m_multiSampleItem[level] = 0;
            if (row.capsBit != 0 && !(caps & row.capsBit))
                continue;
            // Skipped levels leave no gap, so position and level can differ: with only bits 1024
            // and 4096 present, levels 0, 1 and 3 become items 0, 1 and 2.
            m_multiSampleItem[level] = CtlDropListAppendItem(list, TextEncode(row.textId), level);
        }
    }

    // The refresh list of a choice, with the item of rate selected (the
    // first when it has none).
    void FillRefresh(uint32_t choiceIndex, uint32_t rate) {
        // The index comes from a list selection turned unsigned, so an empty selection shows up as
        // a huge number and is caught here.
        ASSERT(choiceIndex < m_choiceCount);
        const DlgOptDisplayChoice& choice = m_choices[choiceIndex];
        ASSERTMSG(choice.refreshCount, "res.refreshCount");
        const FrameId list = Child(DLG_OPT_GRAPHICS_CHILD_REFRESH);
        CtlDropListClear(list);
        int selected = 0;
        for (uint32_t i = 0; i < choice.refreshCount; ++i) {
            // The choice's rates are a run in the shared pool, beginning at firstRefresh. A rate
            // of 0 stands for the default and gets its own text.
            const uint32_t hertz = m_refreshes[choice.firstRefresh + i];
            const char16_t* const text = hertz == 0
                                             ? TextEncode(TEXT_REFRESH_DEFAULT)
                                             : TextEncodeParams(TEXT_REFRESH, TEXT_PARAM_NUMBER1, hertz, 0);
            CtlDropListAppendItem(list, text, hertz);
            if (hertz == rate)
                selected = (int)i;
        }
        CtlDropListSelect(list, selected);
        // A window choice has the default rate as its single item, so there is nothing to choose.
        FrameEnable(list, !IsWindowed(choice));
    }

    // A window matches by style alone and a full-screen choice by size alone, so the other
    // arguments are ignored for each. When nothing matches the result is 0, which is a valid index
    // only if there are choices; the caller checks that first.
    uint32_t FindChoice(uint32_t mode, uint32_t style, uint32_t width, uint32_t height) const {
        for (uint32_t index = 0; index < m_choiceCount; ++index) {
            const DlgOptDisplayChoice& choice = m_choices[index];
            if (choice.mode != mode)
                continue;
            if (IsWindowed(choice) ? choice.windowStyle == style
                                   : choice.width == width && choice.height == height)
                return index;
        }
        return 0;
    }

    // Reads the state from the device, not from the preferences, so the page shows what is in
    // force. It changes selections only and does not commit them.
    void RefreshFromDevice() {
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t style =
            (uint32_t)GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS);
        const uint32_t width = (uint32_t)GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH);
        const uint32_t height =
            (uint32_t)GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT);
        if (m_choiceCount != 0) {
            const uint32_t index = FindChoice(mode, style, width, height);
            CtlDropListSelect(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), (int)index);
            const uint32_t rate =
                (uint32_t)GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE);
            // Decided by the choice found, not by the device's mode, because FindChoice may have
            // fallen back to choice 0. A window choice has only rate 0 to select.
            FillRefresh(index, IsWindowed(m_choices[index]) ? 0 : rate);
        }
        SelectMultiSample();
        SetQualitySlider();
    }

    void SelectMultiSample() const {
        const FrameId list = Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE);
        const int32_t level = GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS);
        // The level is translated to an item through the table made with the list. A level outside
        // the table leaves the selection alone.
        if (level >= 0 && level < (int32_t)MULTISAMPLE_LEVELS)
            CtlDropListSelect(list, (int)m_multiSampleItem[level]);
        // Multisampling cannot be chosen in full screen while triple buffering is on. Apply keeps
        // to the same rule and then leaves the full-screen level unwritten.
        const bool enabled = GrDeviceGetMode(nullptr) != GR_MODE_FULLSCREEN ||
                             GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TRIPLE_BUFFER) == 0;
        FrameEnable(list, enabled);
    }

    // Needs both the support and the player's preference; either one missing counts as off.
    static bool PostProcessOn() { return PostProcIsSupported() && PrefGetFlag(PREF_FLAG_POST_PROCESS) != 0; }

    // Works back from the separate settings to one position, so that each preset leads back to its
    // own. Terrain gives the base, and the later tests can only raise it.
    void SetQualitySlider() const {
        const int32_t terrain = MapGetPref(MAP_PREF_TEX_QUALITY);
        // Levels 1 to 3 become positions 0 to 2. A level outside that range is taken as the
        // nearest one and logged: level 5 gives position 2.
        int32_t position = std::clamp(terrain, TERRAIN_MIN, TERRAIN_MAX) - TERRAIN_MIN;
        if (position + TERRAIN_MIN != terrain)
            LogPrint(1, u"Options: terrain level %d has no quality position", terrain);
        if (PostProcessOn())
            position = std::max(position, POST_PROCESS_POSITION);
        // Both must be at the top; high shadows alone do not move the slider to the last position.
        if (MapGetPref(MAP_PREF_REFLECTIONS) == TOP_REFLECTIONS && AvPrefGetShadow() == TOP_SHADOW)
            position = QUALITY_MAX;
        FrameSendMessage(Child(DLG_OPT_GRAPHICS_CHILD_QUALITY), CTL_SLIDER_MSG_SET_VALUE,
                         FrameMsgValue((uintptr_t)position), nullptr);
    }

    // The scale list follows the frame system's step; it may be chosen only
    // on a screen larger than the smallest one the interface is made for.
    void UpdateScale() const {
        const FrameId list = Child(DLG_OPT_GRAPHICS_CHILD_SCALE);
        bool large = false;
        if (GrDeviceExists()) {
            const uint32_t mode = GrDeviceGetMode(nullptr);
            // The mode is checked before it is used to ask for a size. An unknown one counts as 0
            // by 0, which disables the list.
            const int32_t width = mode < GR_MODES ? GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH) : 0;
            const int32_t height =
                mode < GR_MODES ? GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT) : 0;
            // Both directions must exceed the minimum: 1024 x 600 is not large, because its height
            // only equals it.
            large = width > (int32_t)MIN_WIDTH && height > (int32_t)MIN_HEIGHT;
        }
        // On a small screen, or when the frame system picks the scale itself, the first item is
        // shown and the list disabled. Neither the scale nor the preference is written here.
        if (!large || FrameIsUiScaleAuto()) {
            CtlDropListSelect(list, 0);
            FrameEnable(list, false);
            return;
        }
        const int step = FrameGetUiScale();
        for (uint32_t index = 0; index < sizeof(SCALES) / sizeof(SCALES[0]); ++index) {
            // A step without an item in the table leaves the selection as it was.
            if (SCALES[index].step == step)
                CtlDropListSelect(list, (int)index);
        }
        FrameEnable(list, true);
    }

    void OnScale() const {
        const FrameId list = Child(DLG_OPT_GRAPHICS_CHILD_SCALE);
        const int index = SelectionOf(list);
        if (index < 0)
            return;
        const int step = (int)(intptr_t)CtlDropListGetItemData(list, (uint32_t)index);
        // Takes effect at once and is then stored; a change of scale needs no confirmation.
        FrameSetUiScale(step);
        PrefSetEnumValue(PREF_ENUM_UI_SCALE, step);
    }

    // Brings the device into line with the page's selections. Each setting is compared first and
    // written only when it differs, so Revert can use the same method to go back.
    uint32_t Apply() const {
        uint32_t result = 0;
        const int resIndex = SelectionOf(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION));
        ASSERTMSG(resIndex >= 0, "resIndex != CTL_DROPLIST_INDEX_NULL");
        const DlgOptDisplayChoice& choice = m_choices[resIndex];
        if (IsWindowed(choice)) {
            // A change of window style is stored but does not set APPLY_DISPLAY_CHANGED, so it is
            // committed without a countdown.
            if (GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS) !=
                (int32_t)choice.windowStyle) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS,
                                      (int32_t)choice.windowStyle);
                PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, (int32_t)choice.windowStyle);
            }
        } else {
            if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH) !=
                    (int32_t)choice.width ||
                GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT) !=
                    (int32_t)choice.height) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, (int32_t)choice.width);
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, (int32_t)choice.height);
                result |= APPLY_DISPLAY_CHANGED;
            }
            // The refresh rate counts only in full screen; for a window the list holds just the
            // default, and the device's full-screen rate is left alone.
            const FrameId refresh = Child(DLG_OPT_GRAPHICS_CHILD_REFRESH);
            const int refreshIndex = SelectionOf(refresh);
            ASSERTMSG(refreshIndex >= 0, "refreshIndex != CTL_DROPLIST_INDEX_NULL");
            const int32_t rate = (int32_t)CtlDropListGetItemData(refresh, (uint32_t)refreshIndex);
            if (rate != GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE)) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
                PrefSetValue(PREF_VALUE_REFRESH, rate);
                result |= APPLY_DISPLAY_CHANGED;
            }
        }
        // Switched after size, rate and style are set, so the device enters the mode with the
        // values chosen. Entering full screen needs the player's confirmation, returning to a
        // window does not.
        if (GrDeviceGetMode(nullptr) != choice.mode) {
            GrDeviceSetMode(nullptr, choice.mode);
            if (IsWindowed(choice))
                PrefSetFlag(PREF_FLAG_WINDOWED, 1);
            else
                result |= APPLY_DISPLAY_CHANGED;
        }
        const FrameId multiSample = Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE);
        const int multiSampleIndex = SelectionOf(multiSample);
        ASSERTMSG(multiSampleIndex >= 0, "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
        // The level is read from the item's data, because positions shift when the device lacks a
        // level.
        const int32_t level = (int32_t)CtlDropListGetItemData(multiSample, (uint32_t)multiSampleIndex);
        if (level != GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS)) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, level);
            if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TRIPLE_BUFFER) == 0)
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, level);
            PrefSetEnumValue(PREF_ENUM_MULTI_SAMPLE, level);
        }
        // Asked last, so that the answer covers all the changes together.
        if (!GrDeviceValidate(nullptr))
            result |= APPLY_REFUSED;
        return result;
    }

    void ApplyAndFollow() {
        const uint32_t result = Apply();
        // Tested before the display change because both bits may be set: a result of 3 must go
        // back, not start a countdown.
        if (result & APPLY_REFUSED) {
            Revert();
            ShowRefused();
        } else if (result & APPLY_DISPLAY_CHANGED) {
            ShowCountdown();
        } else {
            // Nothing here could leave the player without a picture to confirm, so the selections
            // are accepted at once.
            Commit();
        }
    }

    // By the time this is shown Revert has already run, so the dialog only informs. An earlier one
    // is replaced, which keeps its child code unique.
    void ShowRefused() const {
        if (const FrameId old = Child(DLG_OPT_GRAPHICS_CHILD_REFUSED))
            FrameDestroy(old);
        const FrameId box = UiCtlDlgMsgCreate(m_frameId, POPUP_STYLES | DLG_MSG_STYLE_BUTTON_2,
                                              DLG_OPT_GRAPHICS_CHILD_REFUSED, TextEncode(TEXT_REFUSED));
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_2, TextEncode(TEXT_OK));
        CenterOnScreen(box);
    }

    // Puts the change before the player and leaves the lists uncommitted meanwhile. The answer
    // comes back through OnNotify as button 4 or 6.
    void ShowCountdown() const {
        if (const FrameId old = Child(DLG_OPT_GRAPHICS_CHILD_COUNTDOWN))
            FrameDestroy(old);
        const FrameId box = FrameCreate(m_frameId, POPUP_STYLES, DLG_OPT_GRAPHICS_CHILD_COUNTDOWN,
                                        DlgTimeoutProc, (uintptr_t)TextEncode(TEXT_CONFIRM_PROMPT), nullptr);
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_4, TextEncode(TEXT_REVERT));
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_6, TextEncode(TEXT_KEEP));
        // The timer's code is the number of seconds left. A delay of 0 makes the first step come
        // right away, which writes the text with the full count.
        FrameSetTimer(box, DLG_OPT_GRAPHICS_CONFIRM_SECONDS, 0);
        CenterOnScreen(box);
    }

    // Remembers positions, not values, as each list's user data. Call it only when the selections
    // match what the device has accepted, since Revert restores exactly these.
    void Commit() const {
        for (uint32_t code : {DLG_OPT_GRAPHICS_CHILD_RESOLUTION, DLG_OPT_GRAPHICS_CHILD_REFRESH,
                              DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE}) {
            const FrameId list = Child(code);
            FrameSetUserData(list, (uintptr_t)SelectionOf(list));
        }
    }

    // Back to the committed selections; a device that refuses even these
    // cannot show the game.
    void Revert() {
        const FrameId resolution = Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION);
        const FrameId refresh = Child(DLG_OPT_GRAPHICS_CHILD_REFRESH);
        const FrameId multiSample = Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE);
        const int resIndex = (int)FrameGetUserData(resolution);
        CtlDropListSelect(resolution, resIndex);
        // The remembered refresh position means something only in the list of the remembered
        // resolution, so that list is rebuilt before the position is selected.
        FillRefresh((uint32_t)resIndex, 0);
        CtlDropListSelect(refresh, (int)FrameGetUserData(refresh));
        CtlDropListSelect(multiSample, (int)FrameGetUserData(multiSample));
        // Restoring the selections does not touch the device; this call does. If it is refused as
        // well, there are no other settings to fall back on, so the player is told and the game
        // quits.
        if (Apply() & APPLY_REFUSED) {
            AlertRun(DEVICE_LOST_ALERT, ALERT_ERROR);
            IUiQuit();
        }
    }

    // Each preset sets the levels in the order their owners depend on them:
    // the terrain reads the reflections and shader levels when it is
    // rebuilt at the end.
    void ApplyPreset(int32_t quality) const {
        // Clamped before indexing, so a value outside the slider's range uses the nearest preset.
        const Preset& preset = PRESETS[std::clamp(quality, 0, QUALITY_MAX)];
        // The device settings are skipped when there is none, while the preferences are stored in
        // either case.
        const bool device = GrDeviceExists();
        MapSetPref(MAP_PREF_TEX_QUALITY, preset.level);
        PrefSetEnumValue(PREF_ENUM_TERRAIN_QUALITY, preset.level);
        // Reflections are one level below shadows: the lowest preset gives 0 and the highest 3.
        MapSetPref(MAP_PREF_REFLECTIONS, preset.shadow - 1);
        PrefSetEnumValue(PREF_ENUM_REFLECTIONS, preset.shadow - 1);
        if (device)
            SetBothModes(GR_METRIC_SHADER_LEVEL, preset.level);
        PrefSetEnumValue(PREF_ENUM_SHADER_QUALITY, preset.level);
        if (device)
            SetBothModes(GR_METRIC_TEXTURE_FILTER, preset.filtering);
        PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, preset.filtering);
        AvPrefSetShadow(preset.shadow);
        PrefSetEnumValue(PREF_ENUM_SHADOW_QUALITY, preset.shadow);
        if (device)
            SetBothModes(GR_METRIC_TEXTURE_DETAIL, preset.reducedTextures);
        PrefSetValue(PREF_VALUE_TEXTURE_LOD, preset.reducedTextures);
        if (preset.postProcess)
            PostProcDetectSupport();
        else
            PostProcReset();
        PrefSetFlag(PREF_FLAG_POST_PROCESS, preset.postProcess ? 1 : 0);
        // The preset has no field for this flag; it goes with the filtering, so only the last
        // position sets it.
        PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, (uint32_t)preset.filtering);
        MapApplyTerrainPrefs();
        // The advanced part shows the same settings one by one and has to read them again after
        // they changed underneath it.
        FrameSendMessage(Child(DLG_OPT_GRAPHICS_CHILD_ADVANCED), DLG_OPT_ADVANCED_MSG_REFRESH, nullptr,
                         nullptr);
    }

    // Adds one row of two children. The left one has a fixed width, so the right ones line up from
    // row to row.
    void AddPair(uint32_t left, uint32_t right) {
        m_layout.AddSpace(ROW_SPACE);
        m_layout.BeginRow(0, 0, 0, Ui::CLAYOUT_FILL);
        m_layout.AddChild(left, Ui::CLAYOUT_CENTER, 0, CAPTION_WIDTH);
        m_layout.AddChild(right, Ui::CLAYOUT_CENTER, 1);
        m_layout.End();
    }

    // Captions and their controls are separate rows of pairs, so each caption stands above its
    // control. The order within a pair must therefore agree in both rows.
    void BuildLayout() override {
        m_layout.Clear();
        m_layout.BeginColumn(0, 0);
        m_layout.AddChild(DLG_OPT_GRAPHICS_CHILD_HEADER);
        AddPair(DLG_OPT_GRAPHICS_CHILD_RESOLUTION_TEXT, DLG_OPT_GRAPHICS_CHILD_REFRESH_TEXT);
        AddPair(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, DLG_OPT_GRAPHICS_CHILD_REFRESH);
        AddPair(DLG_OPT_GRAPHICS_CHILD_SCALE_TEXT, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE_TEXT);
        AddPair(DLG_OPT_GRAPHICS_CHILD_SCALE, DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE);
        m_layout.AddSpace(ROW_SPACE);
        m_layout.AddChild(DLG_OPT_GRAPHICS_CHILD_QUALITY_TEXT);
        m_layout.AddSpace(1);
        m_layout.BeginRow(0, 0, 0, Ui::CLAYOUT_FILL);
        m_layout.AddChild(DLG_OPT_GRAPHICS_CHILD_QUALITY_LOW);
        m_layout.AddSpace(0, 1);
        m_layout.AddChild(DLG_OPT_GRAPHICS_CHILD_QUALITY_HIGH);
        m_layout.End();
        m_layout.AddChild(DLG_OPT_GRAPHICS_CHILD_QUALITY, Ui::CLAYOUT_FILL);
        m_layout.AddChild(DLG_OPT_GRAPHICS_CHILD_ADVANCED, Ui::CLAYOUT_FILL, 1);
        m_layout.End();
    }

    // Filled once in OnCreate. Both the resolution list and the committed selection refer to
    // entries by index, so the array must not be reordered afterwards.
    DlgOptDisplayChoice m_choices[MAX_CHOICES] = {};
    uint32_t m_choiceCount = 0;
    // The rates of all choices one after another; a choice finds its own through firstRefresh and
    // refreshCount.
    uint32_t m_refreshes[MAX_REFRESHES] = {};
    uint32_t m_refreshCount = 0;
    // For each level, the position of its item in the multisample list, or 0 for a level the
    // device lacks.
    uint32_t m_multiSampleItem[MULTISAMPLE_LEVELS] = {};
};

// ---------------------------------------------------------------------------
// The countdown dialog.

class CDlgTimeout : public CUiCtl {
protected:
    void OnCreate(const FrameMsgCreate& msg) override {
        const char16_t* const prompt = reinterpret_cast<const char16_t*>(msg.data);
        ASSERTMSG(prompt, "prop");
        // The prompt is needed again at every step of the countdown, long after creation, so the
        // dialog keeps its own copy and frees it in OnDestroy.
        m_prompt = StrDup(prompt);
        FrameAddClass(m_frameId, UiCtlDlgProc, 0);
    }

    void OnDestroy() override {
        MemFree(m_prompt);
        m_prompt = nullptr;
    }

    // Timer n counts down from n seconds; a late step takes the seconds it
    // missed with it.
    void OnTimer(const FrameMsgTimer& msg) override {
        // The seconds left travel in the timer's code, so the dialog needs no counter of its own.
        const uint32_t left = msg.code;
        // Rounded to whole seconds and limited to what is left, so the subtraction cannot wrap.
        // With 3 left, a step 5.2 seconds late takes 3 and ends the countdown; one of 1.4 seconds
        // takes 1.
        const uint32_t elapsed = std::min((uint32_t)std::lround(msg.seconds), left);
        const uint32_t now = left - elapsed;
        DlgMsgSetBody(m_frameId, TextEncodeParams(TEXT_COUNTDOWN, TEXT_PARAM_CODED1, m_prompt,
                                                  TEXT_PARAM_NUMBER1, now, 0));
        if (now != 0) {
            // The next step is due in a second and carries the reduced count as its code.
            FrameSetTimer(m_frameId, now, 1);
            return;
        }
        // Running out of time is reported as the revert button, so the page handles both in one
        // place.
        FrameNotifyParent(m_frameId, DLG_MSG_NOTIFY_BUTTON_4, 0, 0);
        // The parent's handler runs during the notification and may already have begun to remove
        // this dialog; it must not be destroyed twice.
        if (!FrameIsDestroying(m_frameId))
            FrameDestroy(m_frameId);
    }

private:
    char16_t* m_prompt = nullptr;
};

} // namespace

int DlgOptGraphicsProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The two subscribed messages are handled before the class template gets them. The instance is
    // checked because a message can arrive while the frame has no page object; afterwards the
    // message still goes the normal way.
    if (hdr.msgId == FRAME_MSG_SCREEN_SIZE && UiCtlInstance<CDlgOptGraphics>(hdr))
        UiCtlInstance<CDlgOptGraphics>(hdr)->OnScreenSize();
    if (hdr.msgId == FRAME_MSG_DEVICE_MODE && UiCtlInstance<CDlgOptGraphics>(hdr))
        UiCtlInstance<CDlgOptGraphics>(hdr)->OnDeviceMode();
    return UiCtlClassProc<CDlgOptGraphics>(hdr, msg, reply);
}

int DlgTimeoutProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Answers which class this one builds on: the message dialog supplies the body and the
    // buttons. The styles are added to those already there, so the caller's popup styles remain.
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        const FrameMsgGetBaseClass& base = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *base.styles |= DLG_TIMEOUT_STYLES;
        *base.baseProc = UiCtlDlgMsgProc;
        *base.baseData = 0;
        return 0;
    }
    return UiCtlClassProc<CDlgTimeout>(hdr, msg, reply);
}

// Fills choices with the window styles followed by the full-screen sizes, and refreshes with their
// rates as one run per choice. Returns the number of choices and gives the number of rates through
// refreshCount; both stay within the limits passed in.
uint32_t DlgOptGraphicsEnumChoices(DlgOptDisplayChoice choices[], uint32_t maxChoices, uint32_t refreshes[],
                                   uint32_t maxRefreshes, uint32_t* refreshCount) {
    ASSERT(choices && refreshes && refreshCount);
    uint32_t count = 0;
    uint32_t rates = 0;
    // Window styles come first, so choice 0, to which FindChoice falls back, is normally a window.
    // Each gets a single rate of 0, the default.
    for (uint32_t style = 0;
         style < DLG_OPT_GRAPHICS_WINDOW_STYLES && count < maxChoices && rates < maxRefreshes; ++style) {
        choices[count++] = {GR_MODE_WINDOWED, style, 0, 0, rates, 1};
        refreshes[rates++] = 0;
    }
    FoundMode* const modes = (FoundMode*)MEM_ALLOC(MAX_MODES * sizeof(FoundMode));
    uint32_t found = 0;
    uint32_t width = 0, height = 0, bits = 0, rate = 0;
    // The room left is tested before the device is asked, so the array cannot overflow. The loop
    // otherwise ends when the device has no further mode.
    for (uint32_t index = 0;
         found < MAX_MODES && GrDeviceEnumMode(0, 0, index, &width, &height, &bits, &rate); ++index) {
        if (bits >= MIN_COLOR_BITS && width >= MIN_WIDTH && height >= MIN_HEIGHT)
            modes[found++] = {width, height, rate};
    }
    // The steps below compare each mode only with the one before it, which works only on sorted
    // modes.
    std::sort(modes, modes + found, ModeBefore);
    for (uint32_t i = 0; i < found; ++i) {
        const FoundMode& mode = modes[i];
        const bool sameSize = i > 0 && modes[i - 1].width == mode.width && modes[i - 1].height == mode.height;
        // Modes that differed only in colour depth look the same by now: one size at 60 hertz with
        // 24 and with 32 bits gives a single entry.
        if (sameSize && modes[i - 1].rate == mode.rate)
            continue;
        // Tested before a new choice is opened, so no choice is left without a rate; FillRefresh
        // asserts that there is one.
        if (rates >= maxRefreshes)
            break;
        if (!sameSize) {
            if (count >= maxChoices)
                break;
            // Opened with no rates and counted up below. With 3 rates already in the pool, 1024 x
            // 768 at 60 and 75 gives a first rate of 3 and a count of 2, and the next size begins
            // at 5.
            choices[count++] = {GR_MODE_FULLSCREEN, 0, mode.width, mode.height, rates, 0};
        }
        refreshes[rates++] = mode.rate;
        // The last choice is always the current size, since sorting keeps all rates of a size
        // together.
        ++choices[count - 1].refreshCount;
    }
    MemFree(modes);
    *refreshCount = rates;
    return count;
}
