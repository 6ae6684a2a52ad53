// The audio options page: every change goes to the sound layer first and is
// then stored, so that the layer and the preferences never disagree.

#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/dialog/uidlgoptint.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uitip.h"

#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/str.h"

#include <cmath>

namespace {

// Builds the page from tables and ties its controls to the sound layer and the preferences.
// Creation makes the children, Refresh then fills them, and BuildLayout stacks them by child code.
// From there on OnNotify receives the user's changes, picks the control by its child code, hands
// the new value to the layer and stores it. RestoreDefaults works the other way round: it resets
// the layer, stores what the layer then reports and calls Refresh. A small icon control shows the
// state of the music service and draws from an image list that is shared through a file-level
// variable.
constexpr uint32_t TEXT_HEADER = 1410;
constexpr uint32_t TEXT_SPEAKERS = 83470; // {s1} the configuration
constexpr uint32_t TEXT_SPEAKERS_UNKNOWN = 83471;
constexpr uint32_t TEXT_SPEAKERS_FIRST = 83472; // configurations 1 .. 4
constexpr uint32_t SPEAKER_MODES = 4;
constexpr uint32_t TEXT_DEFAULTS = 22;
constexpr uint32_t HEADER_TEXT_STYLE = 8;

constexpr uint32_t CHECK_STYLES = (uint32_t)CTL_BTN_STYLE_CHECK | (uint32_t)FRAME_STYLE_PARENT_RELAYOUT |
                                  (uint32_t)FRAME_STYLE_PARENT_RESIZE;
constexpr uint32_t BUTTON_STYLES = 0x220300;
constexpr uint32_t SERVICE_LAYER = 1;

constexpr uint32_t CHILD_CAPTION_QUALITY_1 = 14;
constexpr uint32_t CHILD_CAPTION_QUALITY_2 = 15;
constexpr uint32_t CHILD_CAPTION_QUALITY = 16;

constexpr int32_t VOLUME_MAX = 100;
constexpr int32_t QUALITY_MAX = 4;
// The EAX switch sits indented under the hardware 3D one.
constexpr float EAX_INDENT = 20;

// The master volume and the five sound types, in the order shown.
constexpr uint32_t MASTER = SND_NUM_TYPES;
struct Volume {
    uint32_t caption;
    uint32_t slider;
    uint32_t textId;
    // MASTER equals SND_NUM_TYPES, one past the last sound type, so test for it before using this
    // field as an array index or passing it to SndGetVolume or SndSetVolume.
    uint32_t type; // MASTER for the master volume
    uint32_t valuePref;
};
// Creation, Refresh, OnNotify, RestoreDefaults and BuildLayout all walk or search this table, so a
// row added here shows up in each of them. The caption codes 1 to 11 share one number space with
// the slider codes and the quality captions 14 to 16; they have to stay distinct, because children
// are found by code.
const Volume VOLUMES[] = {
    {1, DLG_OPT_AUDIO_CHILD_MASTER, 78870, MASTER, PREF_VALUE_VOL_MASTER},
    {3, DLG_OPT_AUDIO_CHILD_MUSIC, 1413, SND_TYPE_MUSIC, PREF_VALUE_VOL_MUSIC},
    {5, DLG_OPT_AUDIO_CHILD_BACKGROUND, 1411, SND_TYPE_BACKGROUND, PREF_VALUE_VOL_BACKGROUND},
    {7, DLG_OPT_AUDIO_CHILD_EFFECTS, 1412, SND_TYPE_EFFECTS, PREF_VALUE_VOL_EFFECT},
    {9, DLG_OPT_AUDIO_CHILD_DIALOG, 38705, SND_TYPE_DIALOG, PREF_VALUE_VOL_DIALOG},
    {11, DLG_OPT_AUDIO_CHILD_INTERFACE, 38706, SND_TYPE_INTERFACE, PREF_VALUE_VOL_UI},
};

// A null result means that the child is no volume slider, and OnNotify then goes on to its switch.
const Volume* FindVolume(uint32_t slider) {
    for (const Volume& volume : VOLUMES) {
        if (volume.slider == slider)
            return &volume;
    }
    return nullptr;
}

struct Check {
    uint32_t code;
    uint32_t textId;
};
// A row here only gets the box created. Its state comes from Refresh, its effect from a case in
// OnNotify and its place from BuildLayout, so a new box needs all four.
const Check CHECKS[] = {
    {DLG_OPT_AUDIO_CHILD_GLOBAL_FOCUS, 50543},
    {DLG_OPT_AUDIO_CHILD_HARDWARE_3D, 38707},
    {DLG_OPT_AUDIO_CHILD_EAX, 38708},
    {DLG_OPT_AUDIO_CHILD_STEREO, 83476},
};

// Rounds instead of cutting off, so that a slider value survives the trip through a float: a
// volume of 0.756 gives 76, where a plain cast would give 75, and a product landing just under a
// whole number still comes back as that number.
int32_t Percent(float volume) {
    return (int32_t)std::lround(volume * 100.0f);
}

// ---------------------------------------------------------------------------
// The music service's state: an icon with its tooltip, read once.

constexpr FileId SERVICE_ART = 153578;
constexpr uint32_t SERVICE_ART_FORMAT = 2;
constexpr uint32_t SERVICE_ART_OP = 7;
constexpr uint32_t SERVICE_ART_FLAGS = 0;
constexpr uint32_t SERVICE_IMAGES = 4;
constexpr uint32_t SERVICE_IMAGE_STYLES = 640;
constexpr uint32_t SERVICE_MOUSE_FLAGS = 16;

// Indexed by the service state less one: state 1 takes {1, 481}, state 2 {3, 482} and state 3 {0,
// 483}. The image numbers must stay below SERVICE_IMAGES.
const DlgOptServiceLook SERVICE_LOOKS[] = {{1, 481}, {3, 482}, {0, 483}};

// One list for all icons of the class. ServiceIconProc creates it on class init and closes it on
// class exit; the icons only borrow it.
HFrameImageList sm_serviceImages;

class CDlgOptServiceIcon : public CUiCtl {
protected:
    void OnCreate(const FrameMsgCreate&) override {
        DlgOptServiceLook look = {};
        // Without a look for the state no image child is made. The control stays empty, which is
        // why OnMeasure and OnLayout both check for the child.
        if (!DlgOptAudioGetServiceLook(SndGetMusicServiceState(), &look))
            return;
        const FrameId image = CtlImageListCreate(m_frameId, DLG_OPT_SERVICE_CHILD_IMAGE, SERVICE_IMAGE_STYLES,
                                                 sm_serviceImages, look.image);
        FrameSetMouseFlags(image, SERVICE_MOUSE_FLAGS, 0);
        const char16_t* const tip = TextEncode(look.tipTextId);
        // The size is in bytes and includes the terminator: a coded text of 5 units gives (5 + 1)
        // * 2 = 12.
        FrameSetTip(image, 0, UiTipTextProc, tip, (uint32_t)((StrLen(tip) + 1) * sizeof(char16_t)));
    }

    void OnMeasure(const FrameMsgMeasure& msg) override {
        ASSERT(msg.result);
        // Stays zero when there is no image, so an icon without a known state takes up no room of
        // its own on the page.
        FrameSize size = {0, 0};
        if (const FrameId image = FrameGetChild(m_frameId, DLG_OPT_SERVICE_CHILD_IMAGE))
            FrameMeasureUnbounded(&size, image);
        *msg.result = size;
    }

    void OnLayout(const FrameMsgLayout& msg) override {
        if (const FrameId image = FrameGetChild(m_frameId, DLG_OPT_SERVICE_CHILD_IMAGE))
            FrameSetRect(image, {0, 0}, {msg.clientWidth, msg.clientHeight});
    }
};

// Takes the two class messages itself, since they concern the shared image list and not one icon,
// and passes them to FrameDefProc. Everything else goes to the icon object.
int ServiceIconProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // A second init without an exit between would overwrite the handle and leak the first
        // list.
        ASSERTMSG(!sm_serviceImages, "!sm_serviceImages");
        const IUiArtName art(SERVICE_ART);
        sm_serviceImages = FrameImageListCreateFromArt(SERVICE_ART_FORMAT, SERVICE_ART_OP, SERVICE_ART_FLAGS,
                                                       {64, 64}, {128, 128}, art.path, SERVICE_IMAGES);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_CLASS_EXIT:
        ASSERTMSG(sm_serviceImages, "sm_serviceImages");
        HandleClose((HHandle)sm_serviceImages);
        // Cleared so that a later class init passes its assertion and can create the list again.
        sm_serviceImages = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        return UiCtlClassProc<CDlgOptServiceIcon>(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// The page.

class CDlgOptAudio : public CDlgOptPage {
protected:
    void OnCreate(const FrameMsgCreate&) override {
        // The order matters: the layout needs its frame before it is built, and Refresh and
        // BuildLayout both address children by code, so these must exist first.
        m_layout.SetFrame(m_frameId);
        CreateChildren();
        Refresh();
        BuildLayout();
    }

    // Captions whose texts or fonts come after the page was laid out
    // would otherwise keep the height they had then, and the rows below
    // them would overlap them, or stand where the pointer does not find
    // them.
    void OnTimer(const FrameMsgTimer& msg) override {
        if (TakeRelayout(msg))
            Rebuild();
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        // Tested ahead of the child code, because a size notice from any child, sliders and
        // captions included, asks for a new layout. The work itself waits for OnTimer.
        if (msg.notifyId == FRAME_NOTIFY_SIZE) {
            AskRelayout();
            return;
        }
        // Returns for a volume slider whatever the notice was, so its code never reaches the
        // switch below.
        if (const Volume* const volume = FindVolume(msg.childCode)) {
            if (IsSliderChange(msg.notifyId))
                OnVolume(*volume, (int32_t)msg.param);
            return;
        }
        switch (msg.childCode) {
        case DLG_OPT_AUDIO_CHILD_QUALITY:
            if (IsSliderChange(msg.notifyId)) {
                SndSetQuality((int32_t)msg.param);
                PrefSetValue(PREF_VALUE_SOUND_QUALITY, (int32_t)msg.param);
            }
            break;
        case DLG_OPT_AUDIO_CHILD_GLOBAL_FOCUS:
            // Checked, the sounds go quiet while another program has the focus.
            if (IsCheckChange(msg.notifyId)) {
                // The box is worded the other way round from the setting: ticking it gives focus =
                // false, which stores 0, and clearing it stores 1. Refresh turns the value round
                // again when it sets the tick.
                const bool focus = msg.notifyId == CTL_BTN_NOTIFY_UNCHECKED;
                SndSetGlobalFocus(focus);
                PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, focus ? 1 : 0);
            }
            break;
        case DLG_OPT_AUDIO_CHILD_STEREO:
            if (IsCheckChange(msg.notifyId)) {
                const bool on = msg.notifyId == CTL_BTN_NOTIFY_CHECKED;
                SndSetOptimizeStereo(on);
                PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, on ? 1 : 0);
            }
            break;
        case DLG_OPT_AUDIO_CHILD_HARDWARE_3D:
            if (IsCheckChange(msg.notifyId))
                OnHardware3d(msg.notifyId == CTL_BTN_NOTIFY_CHECKED);
            break;
        case DLG_OPT_AUDIO_CHILD_EAX:
            if (IsCheckChange(msg.notifyId)) {
                const bool on = msg.notifyId == CTL_BTN_NOTIFY_CHECKED;
                SndSetEax(on);
                PrefSetFlag(PREF_FLAG_SOUND_EAX, on ? 1 : 0);
            }
            break;
        case DLG_OPT_AUDIO_CHILD_DEFAULTS:
            if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
                RestoreDefaults();
            break;
        default:
            break;
        }
    }

private:
    // A key moves the slider without a drag: the change comes alone.
    static bool IsSliderChange(uint32_t notifyId) {
        // Moves during a drag count as well as the final change, so the new value is heard and
        // stored while the slider is still being dragged.
        return notifyId == CTL_SLIDER_NOTIFY_MOVING || notifyId == CTL_SLIDER_NOTIFY_CHANGED;
    }
    // The callers work out on or off from a single comparison, so any other notice, a click for
    // instance, has to be kept out here or it would be taken for the opposite state.
    static bool IsCheckChange(uint32_t notifyId) {
        return notifyId == CTL_BTN_NOTIFY_CHECKED || notifyId == CTL_BTN_NOTIFY_UNCHECKED;
    }

    void CreateChildren() {
        const FrameId header =
            CtlTextCreate(m_frameId, DLG_OPT_AUDIO_CHILD_HEADER, 0, TextEncode(TEXT_HEADER));
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        // The sliders get the address of this local range as their creation parameter, so it is
        // valid only until this method returns.
        const CtlScrollRange volumeRange = {0, VOLUME_MAX};
        for (const Volume& volume : VOLUMES) {
            CtlTextCreate(m_frameId, volume.caption, 0, TextEncode(volume.textId));
            FrameCreate(m_frameId, 0, volume.slider, UiCtlSliderProc, (uintptr_t)&volumeRange, nullptr);
        }
        CtlTextCreate(m_frameId, CHILD_CAPTION_QUALITY_1, 0, TextEncode(1414));
        CtlTextCreate(m_frameId, CHILD_CAPTION_QUALITY_2, 0, TextEncode(50541));
        CtlTextCreate(m_frameId, CHILD_CAPTION_QUALITY, 0, TextEncode(50542));
        const CtlScrollRange qualityRange = {0, QUALITY_MAX};
        FrameCreate(m_frameId, 0, DLG_OPT_AUDIO_CHILD_QUALITY, UiCtlSliderProc, (uintptr_t)&qualityRange,
                    nullptr);
        for (const Check& check : CHECKS) {
            const FrameId box = FrameCreate(m_frameId, CHECK_STYLES, check.code, UiCtlBtnProc, 0, nullptr);
            CtlBtnSetCodedText(box, TextEncode(check.textId));
        }
        const uint32_t speakers = SndGetSpeakerMode();
        // Modes 1 to 4 map to consecutive texts: mode 3 gives 83472 + 3 - 1 = 83474. Mode 0 or
        // anything above 4 gives the unknown text. The mode is read only here, so Refresh leaves
        // this line as it is.
        const uint32_t speakerText = speakers >= 1 && speakers <= SPEAKER_MODES
                                         ? TEXT_SPEAKERS_FIRST + speakers - 1
                                         : TEXT_SPEAKERS_UNKNOWN;
        // The name of the configuration is itself coded text and goes into the line as its {s1}
        // parameter.
        CtlTextCreate(m_frameId, DLG_OPT_AUDIO_CHILD_SPEAKERS, 0,
                      TextEncodeParams(TEXT_SPEAKERS, TEXT_PARAM_CODED1, TextEncode(speakerText), 0));
        const FrameId defaults =
            FrameCreate(m_frameId, BUTTON_STYLES, DLG_OPT_AUDIO_CHILD_DEFAULTS, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetCodedText(defaults, TextEncode(TEXT_DEFAULTS));
        const FrameId service =
            FrameCreate(m_frameId, 0, DLG_OPT_AUDIO_CHILD_SERVICE, ServiceIconProc, 0, u"DirectSongStatus");
        FrameSetLayer(service, SERVICE_LAYER);
    }

    void SetSlider(uint32_t code, int32_t value) const {
        FrameSendMessage(Child(code), CTL_SLIDER_MSG_SET_VALUE, FrameMsgValue((uintptr_t)value), nullptr);
    }

    void Refresh() {
        for (const Volume& volume : VOLUMES) {
            // The master slider is filled from the preference, as MASTER is no type that
            // SndGetVolume could be asked for. The others show what the layer really uses.
            SetSlider(volume.slider, volume.type == MASTER ? PrefGetValue(PREF_VALUE_VOL_MASTER)
                                                           : Percent(SndGetVolume(volume.type)));
        }
        CtlBtnSetChecked(Child(DLG_OPT_AUDIO_CHILD_GLOBAL_FOCUS), !SndGetGlobalFocus());
        SetSlider(DLG_OPT_AUDIO_CHILD_QUALITY, (int32_t)SndGetQuality());
        const bool hasHardware3d = SndHasHardware3d();
        // The layer's setting counts only where the hardware is there; otherwise the box is shown
        // cleared and disabled, and the EAX box with it.
        const bool hardware3d = hasHardware3d && SndGetHardware3d();
        FrameEnable(Child(DLG_OPT_AUDIO_CHILD_HARDWARE_3D), hasHardware3d);
        CtlBtnSetChecked(Child(DLG_OPT_AUDIO_CHILD_HARDWARE_3D), hardware3d);
        FrameEnable(Child(DLG_OPT_AUDIO_CHILD_EAX), hardware3d && SndIsEaxSupported());
        CtlBtnSetChecked(Child(DLG_OPT_AUDIO_CHILD_EAX), hardware3d && SndGetEax());
        FrameEnable(Child(DLG_OPT_AUDIO_CHILD_STEREO), true);
        CtlBtnSetChecked(Child(DLG_OPT_AUDIO_CHILD_STEREO), SndGetOptimizeStereo());
    }

    // The layer takes a fraction and the preference the whole percent: a slider at 35 sets 0.35
    // and stores 35.
    static void OnVolume(const Volume& volume, int32_t value) {
        const float scale = (float)value / 100.0f;
        if (volume.type == MASTER)
            SndSetMasterVolume(scale);
        else
            SndSetVolume(volume.type, scale);
        PrefSetValue(volume.valuePref, value);
    }

    // Keeps the rule that Refresh also follows: EAX can be chosen only while hardware 3D is on and
    // EAX is supported. Switching off clears the EAX tick too; switching on only enables the box
    // and leaves its tick alone.
    void OnHardware3d(bool on) {
        const FrameId eax = Child(DLG_OPT_AUDIO_CHILD_EAX);
        if (on) {
            FrameEnable(eax, SndIsEaxSupported());
        } else {
            FrameEnable(eax, false);
            CtlBtnSetChecked(eax, false);
        }
        SndSetHardware3d(on);
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, on ? 1 : 0);
    }

    // Everything is read back from the layer before anything is stored: the
    // root applies every stored volume to the layer as it changes, which
    // would hand the layer the old volumes still stored for the others.
    void RestoreDefaults() {
        SndResetOptions();
        // Indexed by sound type, with no entry for MASTER. The volumes are copied out here so that
        // the stores below cannot change what is still to be read.
        int32_t volumes[SND_NUM_TYPES] = {};
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            volumes[type] = Percent(SndGetVolume(type));
        const uint32_t quality = SndGetQuality();
        PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, SndGetOptimizeStereo() ? 1 : 0);
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, SndGetHardware3d() ? 1 : 0);
        PrefSetFlag(PREF_FLAG_SOUND_EAX, SndGetEax() ? 1 : 0);
        PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, SndGetGlobalFocus() ? 1 : 0);
        PrefSetValue(PREF_VALUE_VOL_MASTER, VOLUME_MAX);
        for (const Volume& volume : VOLUMES) {
            // The master volume was stored just above, and MASTER as an index would read one past
            // the end of the array.
            if (volume.type != MASTER)
                PrefSetValue(volume.valuePref, volumes[volume.type]);
        }
        PrefSetValue(PREF_VALUE_SOUND_QUALITY, (int32_t)quality);
        // Has to come after the stores, because the master slider is read from the preference that
        // has just been set to 100.
        Refresh();
    }

    void BuildLayout() override {
        // The gaps follow the font: a height of 16 puts 8 between the groups.
        const float halfLine = FrameGetFontHeight(m_frameId) / 2;
        // Drops the rows of an earlier build, so that the method can run again without adding
        // every child twice.
        m_layout.Clear();
        m_layout.BeginColumn(0, 0);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_HEADER);
        m_layout.AddSpace(halfLine);
        for (const Volume& volume : VOLUMES) {
            m_layout.AddChild(volume.caption);
            m_layout.AddChild(volume.slider, Ui::CLAYOUT_FILL);
            m_layout.AddSpace(halfLine);
        }
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_GLOBAL_FOCUS);
        m_layout.AddSpace(halfLine);
        m_layout.AddChild(CHILD_CAPTION_QUALITY_1);
        m_layout.AddChild(CHILD_CAPTION_QUALITY_2);
        m_layout.AddChild(CHILD_CAPTION_QUALITY);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_QUALITY, Ui::CLAYOUT_FILL);
        m_layout.AddSpace(halfLine);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_HARDWARE_3D);
        // In a row the space goes sideways, which makes it an indent; in the column it would be a
        // gap above the box. The End after the EAX box closes this row, the last one closes the
        // column.
        m_layout.BeginRow(0, 0);
        m_layout.AddSpace(EAX_INDENT);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_EAX);
        m_layout.End();
        m_layout.AddSpace(halfLine);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_STEREO);
        m_layout.AddSpace(halfLine);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_SPEAKERS);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_DEFAULTS);
        m_layout.AddChild(DLG_OPT_AUDIO_CHILD_SERVICE);
        m_layout.End();
    }
};

} // namespace

int DlgOptAudioProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return UiCtlClassProc<CDlgOptAudio>(hdr, msg, reply);
}

bool DlgOptAudioGetServiceLook(uint32_t state, DlgOptServiceLook* look) {
    ASSERT(look);
    // Accepts 1 to 3 with the present table. Zero is refused first because state - 1 would wrap
    // round. On false the caller's record is left untouched.
    if (state == 0 || state > sizeof(SERVICE_LOOKS) / sizeof(SERVICE_LOOKS[0]))
        return false;
    *look = SERVICE_LOOKS[state - 1];
    return true;
}
