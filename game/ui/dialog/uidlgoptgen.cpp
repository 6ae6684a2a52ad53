// The general options page: every control writes its preference the moment
// it changes.

#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/dialog/uidlgoptint.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/ui.h"

#include "game/lang/lang.h"
#include "game/pref/pref.h"

#include "net/gamelib/gcapi.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"

namespace {

// The languages whose names the page shows in their own language.
constexpr uint32_t NATIVE_LANGUAGES = 11;
// A language whose texts the interface never shows, though the order
// table lists it.
constexpr uint32_t LANGUAGE_SKIPPED = 7;
// Item data for the audio list's first entry, which is not a language. ItemData narrows item data
// to 32 bits, and this value survives that, so OnAudioLanguage can compare against it directly.
constexpr uintptr_t AUDIO_FOLLOWS_TEXT = 0xffff;

constexpr uint32_t TEXT_HEADER = 38702;
constexpr uint32_t TEXT_LANGUAGE_WITH_NATIVE = 71289; // {s1} the name, {s2} the native name
constexpr uint32_t TEXT_AUDIO_FOLLOWS_TEXT = 56291;
constexpr uint32_t TEXT_REFUSED_REGION = 1382;
constexpr uint32_t TEXT_REFUSED_NO_STRINGS = 40930;
// First of LIST_ITEMS consecutive text ids: filter level 2 shows text 1381. The clock texts below
// run on from their first id in the same way.
constexpr uint32_t TEXT_FILTER_FIRST = 1379;
constexpr uint32_t TEXT_CLOCK_FIRST = 78874;
// Length of both the filter list and the clock list. Their items are appended in value order, so
// position, item data and stored preference are the same number.
constexpr uint32_t LIST_ITEMS = 3;

constexpr uint32_t CAPTION_STYLES = 0x20000;
constexpr uint32_t CHECK_STYLES = CTL_BTN_STYLE_CHECK;
constexpr uint32_t HEADER_TEXT_STYLE = 8;

// These label codes carry on after the highest check box code written out below, 25, and stay
// under CHILD_SIZE_WATCHED_END so that a label changing size leads to a new layout.
constexpr uint32_t CHILD_FLOATER_LABEL = 26;
constexpr uint32_t CHILD_FOV_LABEL = 27;
constexpr uint32_t CHILD_ROTATE_LABEL = 28;
// Children below this code that change size ask for a new layout.
constexpr uint32_t CHILD_SIZE_WATCHED_END = 29;

constexpr float ROW_GAP = 3;
// Added to the widest caption in CaptionWidth, so that even the longest one keeps some distance
// from its control.
constexpr float CAPTION_EXTRA = 10;

// Home regions whose chat filter the player may not change.
bool IsFilterFixedRegion(int32_t region) {
    return region == 5 || region == 6;
}
// The one home region in which CreateChildren makes the ratings check box.
constexpr int32_t RATINGS_REGION = 1;

// Fields are child code, frame name, text id, flag preference and whether the box shows the
// opposite of the flag. Table order is the order on the page, so the codes need not ascend, but
// they must be unique because FindCheckBox stops at the first match.
const DlgOptCheckBox CHECK_BOXES[] = {
    {5, u"CheckCompassLock", 78871, PREF_FLAG_COMPASS_LOCK, false},
    {7, u"CheckMouseDisableWalk", 1393, PREF_FLAG_MOUSE_WALK, true},
    {8, u"CheckMouseInvertVertical", 1394, PREF_FLAG_MOUSE_INVERT_Y, false},
    {23, u"CheckWalkDoubleTap", 1415, PREF_FLAG_WALK_DOUBLE_TAP, false},
    {6, u"CheckMouseDisableAction", 1392, PREF_FLAG_MOUSE_ACTION, true},
    {21, u"CheckTargetHighlight", 1405, 59, false},
    {24, u"CheckWindowDisableClose", 55111, PREF_FLAG_WINDOW_DISABLE_CLOSE, false},
    {14, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {13, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, u"CheckFloaterSkillShowText", 56289, PREF_FLAG_FLOATER_SKILL_SHOW_TEXT, false},
    {19, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {22, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {10, u"CheckSkillDescriptionUseConciseText", 76863, PREF_FLAG_SKILL_CONCISE, false},
    {11, u"CheckIgnoreNonFriendWhispers", 100269, PREF_FLAG_IGNORE_NON_FRIEND_WHISPERS, false},
    {12, u"CheckChatTimestamps", 100271, PREF_FLAG_CHAT_TIMESTAMPS, false},
    {15, u"CheckInventoryCollapseBags", 100286, 87, false},
    {16, u"CheckInventoryShowRarity", 100287, 88, false},
    {17, u"CheckNameplatesShowOther", 1476, 89, false},
    {18, u"CheckNameplatesShowTargets", 1478, 90, false},
    {DLG_OPT_GENERAL_CHILD_RATINGS, u"CheckShowKoreanRatings", 73953, 18, false},
};
constexpr uint32_t CHECK_BOX_COUNT = sizeof(CHECK_BOXES) / sizeof(CHECK_BOXES[0]);

// Null means that the code is not a check box; OnNotify relies on this to go on to its switch for
// the lists and sliders.
const DlgOptCheckBox* FindCheckBox(uint32_t childCode) {
    for (const DlgOptCheckBox& box : CHECK_BOXES) {
        if (box.childCode == childCode)
            return &box;
    }
    return nullptr;
}

// The seven rows of a caption and its control.
struct Row {
    uint32_t caption;
    uint32_t control;
};
// Rows from top to bottom. A caption used here also needs an entry in CAPTIONS, which is what
// creates its frame; CaptionWidth measures the same rows that BuildLayout places.
const Row ROWS[] = {
    {DLG_OPT_GENERAL_CHILD_LANGUAGES_TEXT, DLG_OPT_GENERAL_CHILD_LANGUAGES},
    {DLG_OPT_GENERAL_CHILD_AUDIO_TEXT, DLG_OPT_GENERAL_CHILD_AUDIO},
    {DLG_OPT_GENERAL_CHILD_FILTER_TEXT, DLG_OPT_GENERAL_CHILD_FILTER},
    {DLG_OPT_GENERAL_CHILD_CLOCK_TEXT, DLG_OPT_GENERAL_CHILD_CLOCK},
    {CHILD_FLOATER_LABEL, DLG_OPT_GENERAL_CHILD_FLOATER_SCALE},
    {CHILD_FOV_LABEL, DLG_OPT_GENERAL_CHILD_CAMERA_FOV},
    {CHILD_ROTATE_LABEL, DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE},
};

// What CreateChildren needs to make one caption: the label text is looked up from textId at
// creation.
struct Caption {
    uint32_t code;
    const char16_t* name;
    uint32_t textId;
    uint32_t styles;
};
const Caption CAPTIONS[] = {
    {DLG_OPT_GENERAL_CHILD_LANGUAGES_TEXT, u"LanguagesText", 1377, CAPTION_STYLES},
    {DLG_OPT_GENERAL_CHILD_AUDIO_TEXT, u"LanguagesAudioText", 56290, CAPTION_STYLES},
    {DLG_OPT_GENERAL_CHILD_FILTER_TEXT, u"FilterText", 1378, CAPTION_STYLES},
    {DLG_OPT_GENERAL_CHILD_CLOCK_TEXT, u"ClockText", 78873, CAPTION_STYLES},
    {CHILD_FLOATER_LABEL, u"FloaterScaleLabel", 31686, 0},
    {CHILD_FOV_LABEL, u"CameraFovLabel", 100272, 0},
    {CHILD_ROTATE_LABEL, u"CameraRotateLabel", 100273, 0},
};

// The range goes to the control when it is created, and valuePref supplies its starting position
// only. Changes are stored by OnSlider, which picks the preference from the child code, so a new
// slider needs a case there and in OnNotify too.
struct Slider {
    uint32_t code;
    const char16_t* name;
    int32_t min;
    int32_t max;
    uint32_t valuePref;
};
// Camera rotation is kept as a percentage: its range 25 to 175 becomes a speed factor of 0.25 to
// 1.75 in OnSlider.
const Slider SLIDERS[] = {
    {DLG_OPT_GENERAL_CHILD_FLOATER_SCALE, u"FloaterScaleSlider", 0, 100, PREF_VALUE_FLOATER_SCALE},
    {DLG_OPT_GENERAL_CHILD_CAMERA_FOV, u"CameraFovSlider", 50, 100, PREF_VALUE_CAMERA_FOV},
    {DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE, u"CameraRotateSlider", 25, 175, PREF_VALUE_CAMERA_ROTATION_SPEED},
};

// Finds an item by its data, since a language's position depends on which languages were allowed
// into the list. Gives the first match, or -1 when no item carries the data.
int ListIndexOf(FrameId list, uintptr_t data) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t index = 0; index < count; ++index) {
        if (CtlDropListGetItemData(list, index) == data)
            return (int)index;
    }
    return -1;
}

// A stored value outside the list selects the nearest end: -4 gives item 0, 1 stays 1, and 7 gives
// item 2. The preference itself is left as it was.
void SelectClamped(FrameId list, int32_t value) {
    CtlDropListSelect(list, value < 0 ? 0 : value >= (int32_t)LIST_ITEMS ? (int)LIST_ITEMS - 1 : value);
}

// The language name is itself coded text, so it goes in as a coded parameter. A reason other than
// the two known ones gives null, which ShowRefusal takes as nothing to show.
const char16_t* RefusalText(uint32_t reason, uint32_t language) {
    const char16_t* const name = TextEncode(LangGetNameTextId(language));
    switch (reason) {
    case UI_LANGUAGE_REFUSED_REGION:
        return TextEncodeParams(TEXT_REFUSED_REGION, TEXT_PARAM_CODED1, name, 0);
    case UI_LANGUAGE_REFUSED_NO_STRINGS:
        return TextEncodeParams(TEXT_REFUSED_NO_STRINGS, TEXT_PARAM_CODED1, name, 0);
    default:
        return nullptr;
    }
}

// A popup, like the options dialog, so that it shows above it.
void ShowRefusal(uint32_t reason, uint32_t language) {
    if (const char16_t* const text = RefusalText(reason, language))
        UiMessageDialogCreate(0, UI_ROOT_CHILD_DIALOG, text, 0, FRAME_STYLE_POPUP);
}

// The page keeps no copy of the settings: the controls are filled from the preferences and write
// straight back to them. The language lists come later than the rest, once the text system has
// answered for every native name.
class CDlgOptGeneral : public CDlgOptPage {
protected:
    // The order matters: CreateChildren reads m_filterLocked, OnTextDecoded enables and fills
    // lists that must already exist, and BuildLayout measures the captions.
    void OnCreate(const FrameMsgCreate& msg) override {
        m_filterLocked = msg.data != 0;
        m_layout.SetFrame(m_frameId);
        CreateChildren();
        DecodeNativeNames();
        BuildLayout();
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        // Tested before the check boxes and the switch, so a size change of a watched child is
        // never taken for a change of its value.
        if (msg.notifyId == FRAME_NOTIFY_SIZE && msg.childCode < CHILD_SIZE_WATCHED_END) {
            // Only asks; the rebuilding itself is done from OnTimer, outside the child's
            // notification.
            AskRelayout();
            return;
        }
        if (const DlgOptCheckBox* const box = FindCheckBox(msg.childCode)) {
            OnCheck(*box, msg.notifyId);
            return;
        }
        switch (msg.childCode) {
        case DLG_OPT_GENERAL_CHILD_CLOCK:
            // The parameter is the selected position, which is also the clock mode because the
            // items were appended in mode order.
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                PrefSetValue(PREF_VALUE_CLOCK_MODE, (int32_t)msg.param);
            break;
        case DLG_OPT_GENERAL_CHILD_FILTER:
            // The setter announces the new level itself.
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                PrefSetChatFilter((uint32_t)msg.param);
            break;
        case DLG_OPT_GENERAL_CHILD_FLOATER_SCALE:
        case DLG_OPT_GENERAL_CHILD_CAMERA_FOV:
        case DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE:
            // For a slider the parameter is the value itself, already in the units of the
            // preference.
            if (msg.notifyId == CTL_SLIDER_NOTIFY_CHANGED)
                OnSlider(msg.childCode, (int32_t)msg.param);
            break;
        case DLG_OPT_GENERAL_CHILD_LANGUAGES:
            // Here the position says nothing about the language, since skipped and disallowed
            // languages leave no gap in the list. The code has to be read from the item's data.
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                OnTextLanguage(ItemData(DLG_OPT_GENERAL_CHILD_LANGUAGES, (uint32_t)msg.param));
            break;
        case DLG_OPT_GENERAL_CHILD_AUDIO:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                OnAudioLanguage(ItemData(DLG_OPT_GENERAL_CHILD_AUDIO, (uint32_t)msg.param));
            break;
        default:
            break;
        }
    }

    // Receives one answer for each request made by DecodeNativeNames, with the language as its
    // code. The lists are opened only when the last missing name is in, whatever order the answers
    // take.
    void OnTextDecoded(const FrameMsgTextDecoded& msg) override {
        ASSERTMSG(msg.code < NATIVE_LANGUAGES, "language < arrsize(m_decodedNativeLanguageNames)");
        TArray<char16_t>& name = m_decodedNativeLanguageNames[msg.code];
        // Emptied first, so that a repeated answer replaces the name instead of being added to it.
        name.Clear();
        // A null or empty text leaves just the terminator, a count of 1, which NativeNamesKnown
        // treats as still missing.
        for (const char16_t* at = msg.text; at && *at; ++at)
            name.Add(*at);
        name.Add(0);
        if (!NativeNamesKnown())
            return;
        FrameEnable(Child(DLG_OPT_GENERAL_CHILD_LANGUAGES), true);
        FrameEnable(Child(DLG_OPT_GENERAL_CHILD_AUDIO), true);
        FillLanguageLists();
    }

    // TakeRelayout tells the timer started by AskRelayout from others; only that one leads to a
    // rebuild.
    void OnTimer(const FrameMsgTimer& msg) override {
        if (TakeRelayout(msg))
            Rebuild();
    }

    // Caption widths depend on the font, so BuildLayout has to measure again. If native names are
    // still missing, the refilled lists use the plain names and remain disabled.
    void OnFontSetChanged(const FrameMsgFontSetChanged&) override {
        FillLanguageLists();
        BuildLayout();
        FrameInvalidateLayout(m_frameId);
    }

private:
    // Takes the list's child code, not its frame. Narrowing to 32 bits loses nothing, as the lists
    // hold only language codes and AUDIO_FOLLOWS_TEXT.
    uint32_t ItemData(uint32_t list, uint32_t index) const {
        return (uint32_t)CtlDropListGetItemData(Child(list), index);
    }

    // Creates each control with its present value. The language lists are the exception: they stay
    // empty until FillLanguageLists runs.
    void CreateChildren() {
        const FrameId header = FrameCreate(m_frameId, 0, DLG_OPT_GENERAL_CHILD_HEADER, CtlTextProc,
                                           (uintptr_t)TextEncode(TEXT_HEADER), u"HeaderText");
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        for (const Caption& caption : CAPTIONS)
            FrameCreate(m_frameId, caption.styles, caption.code, CtlTextProc,
                        (uintptr_t)TextEncode(caption.textId), caption.name);

        const FrameId languages = FrameCreate(m_frameId, 0, DLG_OPT_GENERAL_CHILD_LANGUAGES,
                                              UiCtlDropListProc, 0, u"LanguagesDropList");
        const FrameId audio = FrameCreate(m_frameId, 0, DLG_OPT_GENERAL_CHILD_AUDIO, UiCtlDropListProc, 0,
                                          u"LanguagesAudioDropList");
        // The lists wait for every language's own name.
        FrameEnable(languages, false);
        FrameEnable(audio, false);

        const FrameId filter =
            FrameCreate(m_frameId, 0, DLG_OPT_GENERAL_CHILD_FILTER, UiCtlDropListProc, 0, u"FilterDropList");
        // The level serves as text offset, item data and position alike, which lets SelectClamped
        // and OnNotify use it without a lookup.
        for (uint32_t level = 0; level < LIST_ITEMS; ++level)
            CtlDropListAppendItem(filter, TextEncode(TEXT_FILTER_FIRST + level), level);
        SelectClamped(filter, (int32_t)PrefGetChatFilter());
        // Either the creation data or the home region can lock the filter. The list is filled and
        // selected beforehand, so a locked one still shows the level in force.
        if (m_filterLocked || IsFilterFixedRegion(GcGetHomeRegion()))
            FrameEnable(filter, false);

        const FrameId clock =
            FrameCreate(m_frameId, 0, DLG_OPT_GENERAL_CHILD_CLOCK, UiCtlDropListProc, 0, u"ClockDropList");
        for (uint32_t mode = 0; mode < LIST_ITEMS; ++mode)
            CtlDropListAppendItem(clock, TextEncode(TEXT_CLOCK_FIRST + mode), mode);
        SelectClamped(clock, PrefGetValue(PREF_VALUE_CLOCK_MODE));

        for (const Slider& slider : SLIDERS) {
            // The range lives only for this pass of the loop, so the slider has to take its limits
            // while it is being created.
            const CtlScrollRange range = {slider.min, slider.max};
            const FrameId frame =
                FrameCreate(m_frameId, 0, slider.code, UiCtlSliderProc, (uintptr_t)&range, slider.name);
            FrameSendMessage(frame, CTL_SLIDER_MSG_SET_VALUE,
                             FrameMsgValue((uintptr_t)PrefGetValue(slider.valuePref)), nullptr);
        }

        const bool ratings = GcGetHomeRegion() == RATINGS_REGION;
        for (const DlgOptCheckBox& box : CHECK_BOXES) {
            // Outside the ratings region this box has no frame at all, so its flag cannot be
            // changed from this page.
            if (box.childCode == DLG_OPT_GENERAL_CHILD_RATINGS && !ratings)
                continue;
            const FrameId check =
                FrameCreate(m_frameId, CHECK_STYLES, box.childCode, UiCtlBtnProc, 0, box.name);
            CtlBtnSetCodedText(check, TextEncode(box.textId));
            // The flag is first reduced to true or false, then turned round for inverted boxes.
            // With the walk flag at 1 and inverted true, the box starts unchecked; at 0 it starts
            // checked. OnCheck applies the same rule the other way.
            CtlBtnSetChecked(check, (PrefGetFlag(box.flagPref) != 0) != box.inverted);
        }
    }

    // Each language's name in the language itself: the text system decodes
    // in the language current when it is asked.
    void DecodeNativeNames() {
        // Kept so that the language can be put back after the loop, which would otherwise leave
        // the interface in language 0, the last one visited.
        const uint32_t current = TextGetLanguage();
        // The test comes before the decrement, so the body sees 10 down to 0 and the unsigned
        // counter does not wrap inside it.
        for (uint32_t language = NATIVE_LANGUAGES; language-- > 0;) {
            TextSetLanguage(language);
            // The language is passed as the request's code, which is how OnTextDecoded knows whose
            // name has arrived.
            FrameDecodeText(m_frameId, TextEncode(LangGetNameTextId(language)), language);
        }
        TextSetLanguage(current);
    }

    // True once every entry holds a usable name. Counts include the terminator, so an entry not
    // yet answered has 0 and an empty answer has 1; both keep the lists waiting.
    bool NativeNamesKnown() const {
        for (const TArray<char16_t>& name : m_decodedNativeLanguageNames) {
            if (name.Count() < 3) // two characters and the terminator
                return false;
        }
        return true;
    }

    // The text for a list item: the name in the current language, followed by the native name
    // where that adds something. For the current language the two would be the same, so it gets
    // the plain name.
    const char16_t* LanguageText(uint32_t language, uint32_t current) const {
        const char16_t* const name = TextEncode(LangGetNameTextId(language));
        // The range test must come before the array is indexed, since LangGetCode may give a code
        // beyond the native names held here.
        if (language == current || language >= NATIVE_LANGUAGES ||
            m_decodedNativeLanguageNames[language].Count() < 3)
            return name;
        // The two parameters differ in kind: the name is coded text still to be resolved, while
        // the native name is already decoded and goes in as literal characters.
        return TextEncodeParams(TEXT_LANGUAGE_WITH_NATIVE, TEXT_PARAM_CODED1, name, TEXT_PARAM_LITERAL2,
                                m_decodedNativeLanguageNames[language].Data(), 0);
    }

    // Rebuilds both lists from nothing, so it can run again after a font change. The selections
    // are set at the end, because clearing and refilling changes the positions.
    void FillLanguageLists() {
        const FrameId languages = Child(DLG_OPT_GENERAL_CHILD_LANGUAGES);
        const FrameId audio = Child(DLG_OPT_GENERAL_CHILD_AUDIO);
        const uint32_t text = UiLanguageGetCurrent(UI_LANGUAGE_TEXT);
        CtlDropListClear(languages);
        CtlDropListClear(audio);
        // Must be the first item appended: SelectAudio and OnAudioLanguage select it as item 0.
        CtlDropListAppendItem(audio, TextEncode(TEXT_AUDIO_FOLLOWS_TEXT), AUDIO_FOLLOWS_TEXT);
        for (uint32_t index = 0; index < LangGetCount(); ++index) {
            const uint32_t language = LangGetCode(index);
            if (language == LANGUAGE_SKIPPED)
                continue;
            // Text and audio are judged separately, so a language may appear in one list and not
            // in the other.
            if (UiLanguageIsAllowed(language, UI_LANGUAGE_TEXT, nullptr))
                CtlDropListAppendItem(languages, LanguageText(language, text), language);
            if (LangIsValid(language) && UiLanguageIsAllowed(language, UI_LANGUAGE_AUDIO, nullptr))
                CtlDropListAppendItem(audio, LanguageText(language, text), language);
        }
        CtlDropListSelect(languages, ListIndexOf(languages, text));
        SelectAudio();
    }

    // The match flag decides before the language does. With the flag set, item 0 is shown even
    // though the audio language in use may have an item of its own.
    void SelectAudio() {
        const FrameId audio = Child(DLG_OPT_GENERAL_CHILD_AUDIO);
        if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
            CtlDropListSelect(audio, 0);
        else
            CtlDropListSelect(audio, ListIndexOf(audio, UiLanguageGetCurrent(UI_LANGUAGE_AUDIO)));
    }

    // The language is switched at once; the list is touched only after a refusal, to show the old
    // language again.
    void OnTextLanguage(uint32_t language) {
        const uint32_t current = UiLanguageGetCurrent(UI_LANGUAGE_TEXT);
        if (language == current)
            return;
        uint32_t reason = 0;
        if (UiLanguageSet(language, UI_LANGUAGE_TEXT, &reason)) {
            // When audio follows text, the new language is tried for audio as well. No reason is
            // asked for, so a refusal of the audio part gives no message.
            if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
                UiLanguageSet(language, UI_LANGUAGE_AUDIO, nullptr);
            return;
        }
        const FrameId languages = Child(DLG_OPT_GENERAL_CHILD_LANGUAGES);
        // The language in use has not changed, so its item is selected again before the message
        // appears. When it has no item, neither is done.
        const int index = ListIndexOf(languages, current);
        if (index < 0)
            return;
        CtlDropListSelect(languages, index);
        ShowRefusal(reason, language);
    }

    // The data is a language code or AUDIO_FOLLOWS_TEXT. Choosing a language by name ends the
    // following, even when it is the language already heard.
    void OnAudioLanguage(uint32_t data) {
        const bool follow = data == AUDIO_FOLLOWS_TEXT;
        // Read before the flag is overwritten, as the handling of a refusal below depends on the
        // earlier state.
        const bool followed = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) != 0;
        if (follow && followed)
            return;
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, follow ? 1 : 0);
        const uint32_t wanted = follow ? UiLanguageGetCurrent(UI_LANGUAGE_TEXT) : data;
        // The flag may change without the language doing so: with text and audio both in language
        // 2, choosing 2 by name only clears the flag.
        if (wanted == UiLanguageGetCurrent(UI_LANGUAGE_AUDIO))
            return;
        uint32_t reason = 0;
        if (UiLanguageSet(wanted, UI_LANGUAGE_AUDIO, &reason))
            return;
        const FrameId audio = Child(DLG_OPT_GENERAL_CHILD_AUDIO);
        // Audio was following the text when a language was refused, so the flag is set again and
        // item 0 is selected.
        if (followed) {
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
            CtlDropListSelect(audio, 0);
        } else {
            const int index = ListIndexOf(audio, UiLanguageGetCurrent(UI_LANGUAGE_AUDIO));
            if (index < 0)
                return;
            CtlDropListSelect(audio, index);
        }
        ShowRefusal(reason, wanted);
    }

    void OnCheck(const DlgOptCheckBox& box, uint32_t notifyId) {
        // A button sends other notifications too; without this test they would be taken as
        // unchecking.
        if (notifyId != CTL_BTN_NOTIFY_CHECKED && notifyId != CTL_BTN_NOTIFY_UNCHECKED)
            return;
        const bool checked = notifyId == CTL_BTN_NOTIFY_CHECKED;
        // Checking an inverted box stores 0 and unchecking it stores 1; for the others it is 1 and
        // 0. This must stay the reverse of the rule in CreateChildren.
        PrefSetFlag(box.flagPref, checked != box.inverted ? 1 : 0);
    }

    // Stores the value under the preference belonging to the slider, and for the two camera
    // sliders passes it to the camera as well.
    static void OnSlider(uint32_t code, int32_t value) {
        switch (code) {
        case DLG_OPT_GENERAL_CHILD_FLOATER_SCALE:
            PrefSetValue(PREF_VALUE_FLOATER_SCALE, value);
            break;
        case DLG_OPT_GENERAL_CHILD_CAMERA_FOV:
            // Applied first, so that a broadcast of the stored value finds
            // the camera as the player sees it.
            GmCamSetFov((float)value);
            PrefSetValue(PREF_VALUE_CAMERA_FOV, value);
            break;
        // Only the three slider codes are sent here, so what remains is the rotation speed.
        default:
            // The camera takes a factor and the preference a percentage: 150 is applied as 1.5 and
            // stored as 150.
            GmCamSetRotateSpeed((float)value / 100.0f);
            PrefSetValue(PREF_VALUE_CAMERA_ROTATION_SPEED, value);
            break;
        }
    }

    // Measures every caption without a width limit and takes the widest plus CAPTION_EXTRA: a
    // widest caption of 140 gives 150. The result depends on language and font, so it is worked
    // out for each layout.
    float CaptionWidth() const {
        float widest = 0;
        for (const Row& row : ROWS) {
            FrameSize size = {0, 0};
            FrameMeasureUnbounded(&size, Child(row.caption));
            widest = size.width > widest ? size.width : widest;
        }
        return widest + CAPTION_EXTRA;
    }

    void BuildLayout() override {
        // The layout is built more than once, so the earlier entries have to go or every row would
        // be added again.
        m_layout.Clear();
        const float captionWidth = CaptionWidth();
        m_layout.BeginColumn(0, 0);
        m_layout.AddChild(DLG_OPT_GENERAL_CHILD_HEADER);
        m_layout.AddSpace(ROW_GAP);
        for (const Row& row : ROWS) {
            m_layout.AddSpace(ROW_GAP);
            m_layout.BeginRow(0, 0, 0, Ui::CLAYOUT_FILL);
            // Every caption gets the same width, which makes the controls of all rows begin at the
            // same place.
            m_layout.AddChild(row.caption, Ui::CLAYOUT_CENTER, 0, captionWidth);
            m_layout.AddChild(row.control, Ui::CLAYOUT_CENTER, 1);
            m_layout.End();
        }
        // The check boxes follow the rows in table order, one to a line.
        for (const DlgOptCheckBox& box : CHECK_BOXES) {
            m_layout.AddSpace(ROW_GAP);
            m_layout.AddChild(box.childCode);
        }
        m_layout.End();
    }

    // Set from the creation data before the children are made, and not changed afterwards.
    bool m_filterLocked = false;
    // Indexed by language code. Each name is stored with its terminating zero, so Data can be
    // passed on as a string.
    TArray<char16_t> m_decodedNativeLanguageNames[NATIVE_LANGUAGES];
};

} // namespace

// The frame procedure of the page; the class template passes the messages on to the CDlgOptGeneral
// handlers.
int DlgOptGeneralProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return UiCtlClassProc<CDlgOptGeneral>(hdr, msg, reply);
}

// Hands out the static table itself, so the pointer stays valid and the caller frees nothing. The
// ratings box is included in every region, even where the page does not create it.
const DlgOptCheckBox* DlgOptGeneralGetCheckBoxes(uint32_t* count) {
    ASSERT(count);
    *count = CHECK_BOX_COUNT;
    return CHECK_BOXES;
}
