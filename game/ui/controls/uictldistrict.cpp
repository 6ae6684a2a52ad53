// The district selector and its selection dialog.
#include "game/ui/controls/uictldistrict.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/dialog/uictldlg.h"
#include "game/ui/ui.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uimsg.h"

#include "game/const/constmission.h"
#include "game/lang/lang.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/text/text.h"

#include "net/gamelib/gcapi.h"
#include "net/services/district.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

// Two districts are equal when all four fields are, the number included. SetCurrent and Show rely
// on this to skip work when nothing changed.
bool operator==(const UiDistrict& a, const UiDistrict& b) {
    return a.mission == b.mission && a.territory == b.territory && a.language == b.language &&
           a.instance == b.instance;
}

namespace {

// Each field holds a value outside its normal range. HasCurrent looks at the territory alone to
// recognise it.
constexpr UiDistrict DISTRICT_NONE = {MISSIONS, TERRITORIES, UI_DISTRICT_LANGUAGE_NONE,
                                      UI_DISTRICT_INSTANCE_NONE};
// The district languages a district record may name.
constexpr uint32_t DISTRICT_LANGUAGE_LAST = 10;
// A map whose client data says this in its fourth word keeps its players in
// their own territory: the list offers no other.
constexpr uint32_t REGION_TYPE_OWN_TERRITORY = 19;

constexpr uint32_t TEXT_ENTRY = 68159;
constexpr uint32_t TEXT_TERRITORY = 68160;
constexpr uint32_t TEXT_NO_NUMBER = 68155;
constexpr uint32_t TEXT_NUMBER = 68157;
constexpr uint32_t TEXT_MORE = 68165;
constexpr uint32_t TEXT_OUTPOST_LANGUAGE = 3;
constexpr uint32_t TEXT_CONFIRM = 1144;
constexpr uint32_t TEXT_CONFIRM_YES = 25;
constexpr uint32_t TEXT_CONFIRM_NO = 26;
constexpr uint32_t TEXT_OK = 35;
constexpr uint32_t TEXT_TRAVEL = 687;
constexpr uint32_t TEXT_CANCEL = 24;

// Indexed by the region class that UiDistrictRegionOf returns. Classes 1, 2 and 3 share one text,
// so an entry's text adds the language to tell them apart.
constexpr uint32_t REGION_TEXTS[UI_DISTRICT_REGIONS] = {68161, 68162, 68162, 68162, 68163, 68164};
constexpr uint32_t REGION_INTERNATIONAL = 5;
// The order the dialog lists the regions in.
constexpr uint32_t REGION_ORDER[UI_DISTRICT_REGIONS] = {0, 4, 3, 1, 2, 5};
// The order the list looks for a territory with other languages in.
constexpr int32_t TERRITORY_SCAN[] = {0, 2, 1, 4, 3, 6, 5, TERRITORY_INTERNATIONAL};

constexpr uint32_t LIST_STYLES = 0x300;
constexpr uint32_t LIST_HEIGHT = 150;
constexpr uint32_t DIALOG_STYLES = FRAME_STYLE_MODAL;
constexpr uint32_t DIALOG_OK_STYLES = 0x24300;
constexpr uint32_t DIALOG_CANCEL_STYLES = 0x22300;
constexpr uint32_t CONFIRM_STYLES = 0x254000;
// A server that never answers a counts question leaves the lists waiting no
// longer than a new question would take to be allowed.
constexpr uint32_t TIMER_COUNTS = 0;
constexpr float COUNTS_WAIT_SECONDS = DISTRICT_COUNTS_QUERY_MS / 1000.0f;

// TERRITORIES, which stands for no territory, is refused. The international one is not counted
// among 0 to TERRITORIES - 1 and is therefore tested by itself.
bool IsTerritory(int32_t territory) {
    return (territory >= 0 && territory < TERRITORIES) || territory == TERRITORY_INTERNATIONAL;
}

bool HasLanguage(int32_t territory, uint32_t language) {
    const uint32_t* languages = nullptr;
    const unsigned count = DistrictGetLanguageList(territory, &languages);
    for (unsigned i = 0; i < count; ++i) {
        if (languages[i] == language)
            return true;
    }
    return false;
}

// The districts numbered for a map, territory and language: as many as were
// counted, at least one.
uint32_t NumberedCount(uint32_t mission, int32_t territory, uint32_t language) {
    // Without counts for the territory the list still offers number 1. Counted districts give
    // their own number: 4 stays 4, while a count of 0 becomes 1.
    if (DistrictCountsGetState(mission, territory) == DISTRICT_COUNTS_NONE)
        return 1;
    const uint32_t count = DistrictCountsGet(mission, territory, language);
    return count ? count : 1;
}

// A pick names district 0 (any) where the counts say nobody is there.
uint32_t NumberToSend(const UiDistrict& district) {
    // A pick of number 3 is sent as 0 when the counts are known and hold 0 for that language. When
    // no counts are known it is sent as 3, since nothing speaks against it.
    if (DistrictCountsGetState(district.mission, district.territory) != DISTRICT_COUNTS_NONE &&
        !DistrictCountsGet(district.mission, district.territory, district.language))
        return 0;
    return district.instance;
}

// A district the owner names, as the list can show it: one it cannot is
// none.
UiDistrict Checked(const UiDistrict& district) {
    // DISTRICT_NONE is a valid wish to show nothing. It has to leave here, as the range tests
    // below would refuse it and log it as an error.
    if (district == DISTRICT_NONE)
        return district;
    if (district.mission >= MISSIONS || !IsTerritory(district.territory) ||
        district.language > DISTRICT_LANGUAGE_LAST || district.instance > UI_DISTRICT_NUMBER_MAX) {
        LogPrintA(2, "District selector: district %u/%d/%u/%u refused: the list cannot show it",
                  district.mission, district.territory, district.language, district.instance);
        return DISTRICT_NONE;
    }
    return district;
}

// Number 0 means no particular district, which is the plain entry. The two dialog kinds never come
// from a district, they are named where they are needed.
uint32_t EntryKindOf(const UiDistrict& district) {
    return district.instance ? UI_DISTRICT_ENTRY_NUMBERED : UI_DISTRICT_ENTRY_PLAIN;
}

// The index of the last item matching the entry, -1 when none does.
int FindEntry(FrameId list, const UiDistrictEntry& wanted) {
    // The count becomes signed before 1 is taken off, so an empty list starts at -1 and skips the
    // loop. Going backwards means that of two equal entries the later one is found.
    for (int index = (int)CtlDropListGetCount(list) - 1; index >= 0; --index) {
        const UiDistrictEntry entry =
            UiDistrictEntryUnpack((uint32_t)CtlDropListGetItemData(list, (uint32_t)index));
        if (entry.kind != wanted.kind)
            continue;
        switch (entry.kind) {
        // The entry that opens the dialog carries no district, so its kind is enough for a match.
        case UI_DISTRICT_ENTRY_DIALOG:
            return index;
        case UI_DISTRICT_ENTRY_PLAIN:
        case UI_DISTRICT_ENTRY_DIALOG_AT:
            // These kinds have no number of their own; it is left out of the comparison.
            if (entry.territory == wanted.territory && entry.language == wanted.language)
                return index;
            break;
        case UI_DISTRICT_ENTRY_NUMBERED:
            if (entry.territory == wanted.territory && entry.language == wanted.language &&
                entry.number == wanted.number)
                return index;
            break;
        default:
            ASSERT_SWITCH_DEFAULT(entry.kind);
        }
    }
    return -1;
}

// For entries that must be in the list: callers rebuild it first. Rebuild itself uses FindEntry
// where an entry may have gone.
void SelectEntry(FrameId list, const UiDistrictEntry& wanted) {
    const int index = FindEntry(list, wanted);
    ASSERTMSG(index >= 0, "entryWasFound");
    CtlDropListSelect(list, index);
}

// The dialogs are the selector's children, in the middle of the screen at
// the size they ask for.
void CenterOnScreen(FrameId frame) {
    FrameSize size = {};
    // The measured size is that of the content. The margins are added to get the size of the whole
    // frame, which is what FrameSetRect needs.
    FrameMeasureUnbounded(&size, frame);
    FrameMargins margins = {};
    FrameGetMargins(&margins, frame);
    size.width += margins.left + margins.right;
    size.height += margins.bottom + margins.top;
    FrameSize screen = {};
    FrameGetScreenSize(&screen);
    // On a screen of 1024 x 768 a frame of 300 x 100 lands at 362, 334.
    FramePoint at = {(screen.width - size.width) / 2, (screen.height - size.height) / 2};
    // The point so far is in screen terms, but a child is placed relative to its parent, so it is
    // mapped into the parent's space before use.
    FrameMapPoint(&at, 0, at, FrameGetParent(frame));
    FrameSetRect(frame, at, size);
}

// ---------------------------------------------------------------------------
// The selector.

class CUiCtlDistrict : public CUiCtl {
public:
    // The owner's way in, reached through UI_DISTRICT_MSG_SET. Setting the same district again
    // changes nothing and leaves a running travel wait in place; a different one ends that wait,
    // since the player has then arrived somewhere else.
    void SetCurrent(const UiDistrict& district) {
        const UiDistrict current = Checked(district);
        if (current == m_current)
            return;
        m_current = current;
        ClearWait(UI_DISTRICT_WAIT_TRAVEL);
        // Emptied before Rebuild runs, so that Rebuild finds no old selection to restore and
        // selects the new current district. With no current district the list simply stays empty
        // and disabled.
        CtlDropListClear(List());
        ApplyEnableRule();
        if (!HasCurrent())
            return;
        // Show returns early when the district is the one it showed last, so the emptied list has
        // to be filled here and not left to Show.
        Rebuild();
        // With another wait still running or the control disabled, m_shown is left as it is, so a
        // pick that awaits an answer is not lost.
        if (FrameIsEnabled(List()))
            Show(m_current);
    }

    // An ended travel also ends a wait for counts that never came.
    void OnTravelEnded() {
        // Both bits go before Show, which puts the list back from the pick that led nowhere to the
        // district the player is still in.
        ClearWait(UI_DISTRICT_WAIT_TRAVEL | UI_DISTRICT_WAIT_COUNTS);
        if (HasCurrent())
            Show(m_current);
    }

    void OnCountsReceived(const UiMsgDistrictCounts& counts) {
        // The message reaches each subscriber, whoever asked. An answer for another map or
        // territory is dropped, and so is one that comes after the timer has ended the wait.
        if (counts.mission != m_current.mission || counts.territory != m_current.territory ||
            !(m_waitFlags & UI_DISTRICT_WAIT_COUNTS))
            return;
        // The wait disables the list, so it ends before the list is opened. Opening completes the
        // click that OnOpening had held back.
        ClearWait(UI_DISTRICT_WAIT_COUNTS);
        Rebuild();
        Open();
    }

protected:
    void OnCreate(const FrameMsgCreate&) override {
        FrameSetMouseFlags(m_frameId, 0, (uint32_t)-1);
        const FrameId list =
            FrameCreate(m_frameId, LIST_STYLES, UI_DISTRICT_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        CtlDropListSetListHeight(list, LIST_HEIGHT);
        // Has to follow the creation of the list, which the rule enables or disables. With
        // m_current still DISTRICT_NONE the list starts disabled.
        ApplyEnableRule();
        // These four messages arrive in UiCtlDistrictProc, which turns them into calls of
        // OnTravelEnded and OnCountsReceived.
        FrameSubscribe(m_frameId, UI_MSG_PARTY_REQUEST_REFUSED);
        FrameSubscribe(m_frameId, UI_MSG_PARTY_REDIRECT_PENDING);
        FrameSubscribe(m_frameId, UI_MSG_DISTRICT_COUNTS_RECEIVED);
        FrameSubscribe(m_frameId, UI_MSG_TRAVEL_ABORTED);
    }

    // The new state is not taken from the argument: the rule reads it from the frame and combines
    // it with the waits and the current district.
    void OnEnable(uint32_t) override { ApplyEnableRule(); }

    void OnTimer(const FrameMsgTimer& msg) override {
        // Giving up only enables the list again; it does not open. The next click asks for the
        // counts anew, unless they have arrived by then.
        if (msg.code == TIMER_COUNTS)
            ClearWait(UI_DISTRICT_WAIT_COUNTS);
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        switch (msg.childCode) {
        case UI_DISTRICT_CHILD_LIST:
            // For this notice the parameter is the index of the chosen item.
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                OnPicked((int)msg.param);
            else if (msg.notifyId == CTL_DROPLIST_NOTIFY_OPENING)
                OnOpening();
            break;
        case UI_DISTRICT_CHILD_DIALOG:
            OnDialog(msg);
            break;
        case UI_DISTRICT_CHILD_CONFIRM:
            OnConfirm(msg.notifyId);
            break;
        default:
            break;
        }
    }

    void OnLayout(const FrameMsgLayout& msg) override {
        FrameSize size = {};
        // The list takes the width it asks for, or the whole client width with the fill style. Its
        // height is its own in both cases.
        FrameMeasure(&size, List(), {msg.clientWidth, msg.clientHeight});
        if (FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_FILL_WIDTH))
            size.width = msg.clientWidth;
        FrameSetRect(List(), {0, 0}, size);
    }

    // Reports the full width on offer but just the list's height, so the control never asks for
    // more width than it is given.
    void OnMeasure(const FrameMsgMeasure& msg) override {
        ASSERT(msg.result);
        FrameSize size = {};
        FrameMeasure(&size, List(), {msg.width, msg.height});
        *msg.result = {msg.width, size.height};
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, UI_DISTRICT_CHILD_LIST); }
    // The territory is enough of a test: Checked lets through either DISTRICT_NONE or a district
    // whose territory is real.
    bool HasCurrent() const { return m_current.territory != TERRITORIES; }
    bool IsTravelMode() const { return FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_TRAVEL) != 0; }

    // Without a current district the list has nothing to offer.
    void ApplyEnableRule() { FrameEnable(List(), FrameIsEnabled(m_frameId) && !m_waitFlags && HasCurrent()); }
    // The waits are separate bits, and the list is enabled again when the last of them has gone.
    // If travel and counts are both pending, clearing the counts bit leaves the list disabled.
    void SetWait(uint32_t bit) {
        m_waitFlags |= bit;
        ApplyEnableRule();
    }
    void ClearWait(uint32_t bit) {
        m_waitFlags &= ~bit;
        ApplyEnableRule();
    }

    void Append(const UiDistrictEntry& entry) {
        // The dialog entry names no territory, and UiDistrictEntryText would assert on that in
        // UiDistrictRegionOf. It therefore gets a fixed text.
        const char16_t* const text =
            entry.kind == UI_DISTRICT_ENTRY_DIALOG ? TextEncode(TEXT_MORE) : UiDistrictEntryText(entry);
        CtlDropListAppendItem(List(), text, UiDistrictEntryPack(entry));
    }
    void AppendDistrict(int32_t territory, uint32_t language, uint32_t number) {
        Append({number ? UI_DISTRICT_ENTRY_NUMBERED : UI_DISTRICT_ENTRY_PLAIN, territory, language, number});
    }

    // Where the list offers to go from an international district: the
    // last district the player was in outside it, or the home territory
    // when that one is out of reach.
    static UiDistrict LastNonInternational(int32_t home, uint32_t textLanguage) {
        const int32_t territory = PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY);
        const int32_t language = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE);
        // The stored values may be out of range or no longer fit the home territory. The ranges
        // are tested first, so that the lookups after them get a real territory and language. The
        // caller uses just the territory and language of the result, so mission and number are 0.
        if (territory < 0 || territory > TERRITORIES - 1 || language < 0 ||
            language > (int32_t)DISTRICT_LANGUAGE_LAST || !DistrictIsLanguageMatch(home, territory) ||
            !HasLanguage(territory, (uint32_t)language))
            return {0, home, DistrictGetRegionLanguage(home, textLanguage), 0};
        return {0, territory, (uint32_t)language, 0};
    }

    bool OfferOtherTerritories(int32_t home) const {
        // Comes before the lookup, which needs a real map.
        if (m_current.mission == MISSIONS)
            return true;
        const ConstMissionClientData* const data = ConstMissionGetClientData(m_current.mission);
        const bool international = DistrictIsLanguageMatch(home, TERRITORY_INTERNATIONAL);
        // The restriction needs all three conditions. A map without client data, or a home that
        // cannot reach the international territory, still gets the other entries.
        return !(data && data->regionType == REGION_TYPE_OWN_TERRITORY && international);
    }

    // Fills the list anew from m_current, m_shown and the counts known now. It remembers the
    // selected entry, clears, appends and then selects that entry again. Order of the items: the
    // current district without and with numbers, the shown one if missing, other languages, other
    // territories. It needs a current district.
    void Rebuild() {
        const FrameId list = List();
        const UiDistrict& c = m_current;
        const UiDistrict& s = m_shown;
        const int32_t home = GcGetHomeRegion();
        const uint32_t textLanguage = UiLanguageGetCurrent(UI_LANGUAGE_TEXT);

        // The kind UI_DISTRICT_ENTRY_KINDS belongs to no entry and marks that nothing was
        // selected. The selection is kept as an entry and not as an index, since indices shift
        // when the counts change.
        UiDistrictEntry selected = {UI_DISTRICT_ENTRY_KINDS, TERRITORIES, UI_DISTRICT_LANGUAGE_NONE, 0};
        const int index = CtlDropListGetSelection(list);
        if (index >= 0)
            selected = UiDistrictEntryUnpack((uint32_t)CtlDropListGetItemData(list, (uint32_t)index));
        CtlDropListClear(list);

        AppendDistrict(c.territory, c.language, 0);
        const uint32_t count = NumberedCount(c.mission, c.territory, c.language);
        // With 3 counted districts and the player in number 7 the list gets the plain entry, 1, 2,
        // 3 and then 7. The current district is thus present even when the counts do not reach it.
        for (uint32_t number = 1; number <= count; ++number)
            AppendDistrict(c.territory, c.language, number);
        if (count < c.instance)
            AppendDistrict(c.territory, c.language, c.instance);

        // The district a preview or a pick shows, where the entries above
        // do not hold it.
        if ((s.territory != c.territory || s.language != c.language ||
             (s.instance > count && s.instance != c.instance)) &&
            s.mission != MISSIONS && IsTerritory(s.territory) && s.instance <= UI_DISTRICT_NUMBER_MAX)
            AppendDistrict(s.territory, s.language, s.instance);

        const uint32_t* languages = nullptr;
        const unsigned languageCount = DistrictGetLanguageList(c.territory, &languages);
        for (unsigned i = 0; i < languageCount; ++i) {
            const uint32_t language = languages[i];
            // Of the territory's other languages the list offers language 0 and the player's text
            // language; the rest are left to the dialog. The entry may repeat the shown district
            // added above, in which case FindEntry takes this later one.
            if (language != c.language && (language == 0 || language == textLanguage))
                AppendDistrict(c.territory, language, 0);
        }

        if (OfferOtherTerritories(home))
            AppendOtherTerritories(home, textLanguage);

        if (selected.kind != UI_DISTRICT_ENTRY_KINDS) {
            // The old selection may be missing from the new list, for example when a number is no
            // longer counted. The current district then takes its place.
            const int again = FindEntry(list, selected);
            if (again >= 0) {
                CtlDropListSelect(list, again);
                return;
            }
        }
        // This entry is certain to exist: number 0 was appended first, and any other number lies
        // within the count or was added after it.
        SelectEntry(list, {EntryKindOf(c), c.territory, c.language, c.instance});
    }

    // Adds at most two items: one district as a shortcut and the entry that opens the dialog. The
    // first reachable territory with a language other than the current one is enough to add them;
    // if there is none, the list gets neither.
    void AppendOtherTerritories(int32_t home, uint32_t textLanguage) {
        const UiDistrict& c = m_current;
        for (const int32_t territory : TERRITORY_SCAN) {
            if (!DistrictIsLanguageMatch(home, territory))
                continue;
            const uint32_t* languages = nullptr;
            const unsigned count = DistrictGetLanguageList(territory, &languages);
            bool otherLanguage = false;
            for (unsigned i = 0; i < count; ++i)
                otherLanguage = otherLanguage || languages[i] != c.language;
            // A territory with no languages, or with the current one alone, gives no reason to
            // offer a choice. If the current language is 0, a territory whose list is just 0 is
            // passed over.
            if (!otherLanguage)
                continue;
            // The shortcut leads out of the international territory when the player is in it, and
            // into it otherwise. The scanned territory itself is not what gets appended.
            if (c.territory == TERRITORY_INTERNATIONAL) {
                const UiDistrict last = LastNonInternational(home, textLanguage);
                AppendDistrict(last.territory, last.language, 0);
            } else if (DistrictIsLanguageMatch(home, TERRITORY_INTERNATIONAL)) {
                AppendDistrict(TERRITORY_INTERNATIONAL, DistrictGetRegionLanguage(TERRITORY_INTERNATIONAL, 0),
                               0);
            }
            // No district goes with this entry. OnPicked starts the dialog from the current
            // district when it is chosen.
            Append({UI_DISTRICT_ENTRY_DIALOG, TERRITORIES, UI_DISTRICT_LANGUAGE_NONE, 0});
            return;
        }
    }

    // Changes what the list displays without touching m_current, so a preview or a pick can be
    // taken back with Show(m_current).
    void Show(const UiDistrict& district) {
        if (district == m_shown)
            return;
        // Set before Rebuild, which reads it to add an entry for a district the list lacks.
        // Without that entry SelectEntry would assert.
        m_shown = district;
        Rebuild();
        // Rebuild may have restored the former selection, so the wanted one is selected
        // afterwards.
        SelectEntry(List(),
                    {EntryKindOf(district), district.territory, district.language, district.instance});
    }

    // Opens the list from here: its opening notice must not start a new
    // round of questions.
    void Open() {
        m_opening = true;
        CtlDropListOpen(List());
        m_opening = false;
    }

    // The player's click does not open the list at once. It is closed again, and if the counts are
    // known it is refilled and reopened. Otherwise they are asked for and the list stays disabled
    // until OnCountsReceived opens it or the timer ends the wait.
    void OnOpening() {
        if (m_opening)
            return;
        const FrameId list = List();
        CtlDropListClose(list);
        if (DistrictCountsGetState(m_current.mission, m_current.territory) == DISTRICT_COUNTS_ANSWERED) {
            Rebuild();
            Open();
            return;
        }
        DistrictCountsQuery(m_current.mission, m_current.territory);
        SetWait(UI_DISTRICT_WAIT_COUNTS);
        // The timer is not stopped when an answer arrives. One left from an earlier question would
        // end this wait too soon, so it is removed before the new one starts.
        FrameKillTimer(m_frameId, TIMER_COUNTS);
        FrameSetTimer(m_frameId, TIMER_COUNTS, COUNTS_WAIT_SECONDS);
    }

    void OnPicked(int index) {
        // A negative index stands for no selection, and without a current district a pick would
        // have no map to go with.
        if (index < 0 || !HasCurrent())
            return;
        // Copied out of the list before Show, which rebuilds the list and makes the index stale.
        const UiDistrictEntry entry =
            UiDistrictEntryUnpack((uint32_t)CtlDropListGetItemData(List(), (uint32_t)index));
        const UiDistrict& c = m_current;
        UiDistrict pick = {};
        switch (entry.kind) {
        case UI_DISTRICT_ENTRY_PLAIN:
        case UI_DISTRICT_ENTRY_DIALOG_AT:
            pick = {c.mission, entry.territory, entry.language, 0};
            break;
        case UI_DISTRICT_ENTRY_DIALOG:
            pick = {c.mission, c.territory, c.language, 0};
            break;
        case UI_DISTRICT_ENTRY_NUMBERED:
            pick = {c.mission, entry.territory, entry.language, entry.number};
            break;
        default:
            ASSERT_SWITCH_DEFAULT(entry.kind);
        }
        // Done before the branches below because Confirm passes no district along: once the player
        // agrees, OnConfirm travels to m_shown.
        Show(pick);
        // Dialog entries open the dialog. Outside travel mode the pick goes straight to the owner.
        // In travel mode the player is asked first, and a pick of the district the game is already
        // in does nothing more.
        if (entry.kind == UI_DISTRICT_ENTRY_DIALOG || entry.kind == UI_DISTRICT_ENTRY_DIALOG_AT)
            OpenDialog(pick);
        else if (!IsTravelMode())
            Report(pick);
        else if (!IsGameDistrict(pick))
            Confirm();
    }

    // Compares with where the game is now and not with m_current, which the owner sets. The number
    // counts too: with the game in number 2, the plain entry for the same place is 0, so it is a
    // different district and leads to the question.
    static bool IsGameDistrict(const UiDistrict& district) {
        const UiDistrict game = {MissionCliGetMapId(), GcGetRegion(), (uint32_t)MissionCliGetRegion(),
                                 (uint32_t)MissionCliGetDistrict()};
        return district == game;
    }

    void OpenDialog(const UiDistrict& district) {
        // Children are found by their code, so there may be just one dialog at a time. The dialog
        // wait below keeps the list disabled while it is open.
        ASSERTMSG(!FrameGetChild(m_frameId, UI_DISTRICT_CHILD_DIALOG),
                  "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
        // The dialog cannot see the selector's style, so travel mode is passed on as a style of
        // its own. It decides the text of the OK button.
        const uint32_t styles = DIALOG_STYLES | (IsTravelMode() ? UI_DISTRICT_DIALOG_STYLE_TRAVEL : 0);
        const FrameId dialog =
            FrameCreate(m_frameId, styles, UI_DISTRICT_CHILD_DIALOG, UiCtlDistrictDialogProc, 0, nullptr);
        // The district goes in before the dialog is centred, because the texts of the filled lists
        // decide the size it asks for.
        FrameSendMessage(dialog, UI_DISTRICT_MSG_SET, &district, nullptr);
        CenterOnScreen(dialog);
        SetWait(UI_DISTRICT_WAIT_DIALOG);
    }

    void Confirm() {
        const FrameId box =
            UiCtlDlgMsgCreate(m_frameId, CONFIRM_STYLES, UI_DISTRICT_CHILD_CONFIRM, TextEncode(TEXT_CONFIRM));
        // Button 6 agrees and button 4 declines. OnConfirm tests the same pair, so the two have to
        // change together.
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_6, TextEncode(TEXT_CONFIRM_YES));
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_4, TextEncode(TEXT_CONFIRM_NO));
        CenterOnScreen(box);
        SetWait(UI_DISTRICT_WAIT_CONFIRM);
    }

    void Report(const UiDistrict& district) {
        // The owner gets the address of a local, which is gone when Report returns. A receiver
        // that wants to keep the district has to copy it.
        const UiDistrict sent = {district.mission, district.territory, district.language,
                                 NumberToSend(district)};
        FrameNotifyParent(m_frameId, UI_DISTRICT_NOTIFY_PICKED, 0, reinterpret_cast<uintptr_t>(&sent));
    }

    void Travel(const UiDistrict& district) {
        const UiMsgTravelToDistrict travel = {district.mission, (uint32_t)district.territory,
                                              district.language, NumberToSend(district)};
        FrameBroadcast(UI_MSG_TRAVEL_TO_DISTRICT, &travel, nullptr);
        // The list stays disabled until SetCurrent brings a different district or OnTravelEnded
        // reports that the travel came to nothing.
        SetWait(UI_DISTRICT_WAIT_TRAVEL);
    }

    // Handles the three notices of the selection dialog. Its data points to a district in the
    // dialog's own call, valid for the length of this one. Cancel sends no district, so the
    // pointer is tested just where it is used.
    void OnDialog(const FrameMsgNotify& msg) {
        const UiDistrict* const district = reinterpret_cast<const UiDistrict*>(msg.data);
        switch (msg.notifyId) {
        case UI_DISTRICT_DIALOG_NOTIFY_OK:
            ASSERTMSG(district, "district");
            // Ends the dialog's wait before Travel starts the travel wait, so the list does not
            // come back to life in the end.
            ClearWait(UI_DISTRICT_WAIT_DIALOG);
            if (IsTravelMode())
                Travel(*district);
            else
                Report(*district);
            break;
        case UI_DISTRICT_DIALOG_NOTIFY_CANCEL:
            ClearWait(UI_DISTRICT_WAIT_DIALOG);
            // The dialog's changes were shown in the list as previews; this takes them back.
            Show(m_current);
            break;
        case UI_DISTRICT_DIALOG_NOTIFY_CHANGED:
            ASSERTMSG(district, "district");
            // The dialog is still open, so its wait is left standing and the list shows the choice
            // while disabled.
            Show(*district);
            break;
        default:
            break;
        }
    }

    void OnConfirm(uint32_t notifyId) {
        if (notifyId == DLG_MSG_NOTIFY_BUTTON_6) {
            ClearWait(UI_DISTRICT_WAIT_CONFIRM);
            // m_shown still holds the pick that OnPicked showed before asking: the list has been
            // disabled since then.
            Travel(m_shown);
        } else if (notifyId == DLG_MSG_NOTIFY_BUTTON_4) {
            ClearWait(UI_DISTRICT_WAIT_CONFIRM);
            Show(m_current);
        }
    }

    // Where the owner says the player is. It changes in SetCurrent alone.
    UiDistrict m_current = DISTRICT_NONE;
    // What Show last put in the list: the current district, a pick or a preview from the dialog.
    UiDistrict m_shown = DISTRICT_NONE;
    // UI_DISTRICT_WAIT_ bits. The list is disabled while one is set.
    uint32_t m_waitFlags = 0;
    bool m_opening = false;
};

// ---------------------------------------------------------------------------
// The selection dialog.

constexpr uint32_t PLACE_BUTTON = FRAME_MARGIN_BOTTOM | FRAME_MARGIN_RIGHT | FRAME_MARGIN_CONSUME_X;
constexpr uint32_t PLACE_NARROW_LIST = FRAME_MARGIN_RIGHT | FRAME_MARGIN_TOP | FRAME_MARGIN_CONSUME_X;
constexpr uint32_t PLACE_WIDE_LIST = FRAME_MARGIN_TOP | FRAME_MARGIN_FILL_WIDTH;

// The lists whose widths the dialog remembers, in the order it keeps them.
constexpr uint32_t LIST_TEXT_CHARS = 128;
constexpr float LIST_TEXT_PADDING = 24;

// This order fixes the meaning of m_widths: OnLayout reads index 0 for the numbers and index 1 for
// the languages.
constexpr uint32_t WIDTH_LISTS[3] = {UI_DISTRICT_DIALOG_CHILD_NUMBERS, UI_DISTRICT_DIALOG_CHILD_LANGUAGES,
                                     UI_DISTRICT_DIALOG_CHILD_REGIONS};

// The dialog's lists as read: a region class, the language chosen, and
// what they make.
struct Selection {
    // UI_DISTRICT_REGIONS when no region is selected.
    uint32_t region;
    int32_t territory;
    // The language the district itself will carry. It is derived from the territory and
    // languageItem and may differ from what the list holds.
    uint32_t language;
    uint32_t languageItem;
    uint32_t number;
};

// The reverse of UiDistrictRegionOf, for the regions and languages that FillLanguages offers. Most
// regions stand for one territory; region 3 covers three and needs the language to decide.
int32_t TerritoryOf(uint32_t region, uint32_t languageItem) {
    if (region == UI_DISTRICT_REGIONS || languageItem == UI_DISTRICT_LANGUAGE_NONE)
        return TERRITORIES;
    switch (region) {
    case 0:
        return 0;
    case 1:
        return 6;
    case 2:
        return 5;
    case 3:
        // These pairs mirror UiDistrictTerritoryLanguage: language 6 gives territory 3, which
        // gives language 6 back. Another language in this region names no territory.
        return languageItem == 1 ? 1 : languageItem == 6 ? 3 : languageItem == 8 ? 4 : TERRITORIES;
    case 4:
        return 2;
    case 5:
        return TERRITORY_INTERNATIONAL;
    default:
        ASSERT_SWITCH_DEFAULT(region);
    }
    return TERRITORIES;
}

class CUiCtlDistrictDialog : public CUiCtl {
public:
    // Runs once the lists exist, from region to language to number. Each list is filled from the
    // selection in the ones before it, so another order would fill from the wrong choice or fail
    // an assertion.
    void Init(const UiDistrict& district) {
        m_mission = district.mission;
        FillRegions();
        // FillRegions has already selected a region by its own rules; the given district's region
        // replaces it before the languages are filled.
        SelectData(Child(UI_DISTRICT_DIALOG_CHILD_REGIONS), UiDistrictRegionOf(district.territory));
        FillLanguages();
        SelectData(Child(UI_DISTRICT_DIALOG_CHILD_LANGUAGES), LanguageItemOf(district));
        // The number is passed along so that a district beyond the counted ones gets an item,
        // which the next line must find.
        FillNumbers(district.instance);
        SelectData(Child(UI_DISTRICT_DIALOG_CHILD_NUMBERS), district.instance);
        UpdateLanguageShown();
        UpdateEnabled();
    }

    void OnCountsReceived(const UiMsgDistrictCounts& counts) {
        // Compared with the territory selected now. The lists are disabled during the wait, so the
        // player cannot have changed it since the question was sent.
        if (!m_waiting || counts.mission != m_mission || counts.territory != Read().territory)
            return;
        m_waiting = false;
        // Enables the lists before the numbers open. FillNumbers makes at least two items, number
        // 0 and number 1, so that list is not held back for lack of choice.
        UpdateEnabled();
        FillNumbers(0);
        OpenNumbers();
    }

protected:
    void OnCreate(const FrameMsgCreate&) override {
        const uint32_t okText =
            FrameTestStyles(m_frameId, UI_DISTRICT_DIALOG_STYLE_TRAVEL) ? TEXT_TRAVEL : TEXT_OK;
        MakeButton(UI_DISTRICT_DIALOG_CHILD_OK, DIALOG_OK_STYLES, okText);
        MakeButton(UI_DISTRICT_DIALOG_CHILD_CANCEL, DIALOG_CANCEL_STYLES, TEXT_CANCEL);
        // Relies on the child codes of the three lists being consecutive from the numbers to the
        // regions, as does UpdateEnabled.
        for (uint32_t code = UI_DISTRICT_DIALOG_CHILD_NUMBERS; code <= UI_DISTRICT_DIALOG_CHILD_REGIONS;
             ++code)
            FrameCreate(m_frameId, LIST_STYLES, code, UiCtlDropListProc, 0, nullptr);
        CtlDropListSetListHeight(Child(UI_DISTRICT_DIALOG_CHILD_NUMBERS), LIST_HEIGHT);
        FrameSubscribe(m_frameId, UI_MSG_DISTRICT_COUNTS_RECEIVED);
        // The lists are still empty, so this disables them until Init fills them.
        UpdateEnabled();
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        switch (msg.childCode) {
        case UI_DISTRICT_DIALOG_CHILD_OK:
            if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Finish(true);
            break;
        case UI_DISTRICT_DIALOG_CHILD_CANCEL:
            if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Finish(false);
            break;
        case UI_DISTRICT_DIALOG_CHILD_NUMBERS:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                NotifyChanged();
            else if (msg.notifyId == CTL_DROPLIST_NOTIFY_OPENING)
                OnNumbersOpening();
            break;
        case UI_DISTRICT_DIALOG_CHILD_LANGUAGES:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
                // The language can change the territory as well as the count, so the numbers are
                // made anew before the parent hears of the change.
                FillNumbers(0);
                UpdateEnabled();
                NotifyChanged();
            }
            break;
        case UI_DISTRICT_DIALOG_CHILD_REGIONS:
            if (msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
                // A new region goes down the chain: languages first, then the numbers, which read
                // the language just selected. The parent is told last, when the three selections
                // fit together again.
                FillLanguages();
                FillNumbers(0);
                UpdateLanguageShown();
                UpdateEnabled();
                NotifyChanged();
            }
            break;
        default:
            break;
        }
    }

    void OnTimer(const FrameMsgTimer& msg) override {
        // A timer that outlives its question finds m_waiting false and does nothing.
        if (msg.code == TIMER_COUNTS && m_waiting) {
            m_waiting = false;
            UpdateEnabled();
        }
    }

    void OnLayout(const FrameMsgLayout& msg) override {
        // The lists' texts arrive decoded after the dialog took its size:
        // it grows to hold them.
        FrameSize needed = {};
        // Besides the size, this measuring brings m_widths up to date through OnMeasure, and the
        // lists below are placed by them.
        FrameMeasureUnbounded(&needed, m_frameId);
        // Half a unit of slack keeps rounding from resizing the dialog: in a width of 300 a need
        // of 300.4 is accepted, while 300.6 makes it grow. The placement below is then skipped,
        // since this pass's client size is out of date.
        if (needed.width > msg.clientWidth + 0.5f || needed.height > msg.clientHeight + 0.5f) {
            CenterOnScreen(m_frameId);
            return;
        }
        FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
        // Each button uses up its width from the right, so Cancel lands in the corner and OK to
        // the left of it.
        FramePlaceInMargins(Child(UI_DISTRICT_DIALOG_CHILD_CANCEL), PLACE_BUTTON, &margins, nullptr);
        FramePlaceInMargins(Child(UI_DISTRICT_DIALOG_CHILD_OK), PLACE_BUTTON, &margins, nullptr);
        // The lists start from a fresh rectangle, because the one above has lost the buttons'
        // width. The strip the buttons stand in is cut off at the bottom.
        FrameRect lists = {0, 0, msg.clientWidth, msg.clientHeight};
        FrameMarginsShrink(ButtonHeight(), FRAME_MARGIN_BOTTOM, &lists);
        FrameMarginsParams width = {};
        width.inputMask = FrameMarginsParams::INPUT_WIDTH;
        width.width = m_widths[0];
        FramePlaceInMargins(Child(UI_DISTRICT_DIALOG_CHILD_NUMBERS), PLACE_NARROW_LIST, &lists, &width);
        const FrameId languages = Child(UI_DISTRICT_DIALOG_CHILD_LANGUAGES);
        // A hidden language list takes no width here, so the region list, placed last over what
        // remains, also fills its room.
        if (FrameIsShown(languages)) {
            width = {};
            width.inputMask = FrameMarginsParams::INPUT_WIDTH;
            width.width = m_widths[1];
            FramePlaceInMargins(languages, PLACE_NARROW_LIST, &lists, &width);
        }
        FramePlaceInMargins(Child(UI_DISTRICT_DIALOG_CHILD_REGIONS), PLACE_WIDE_LIST, &lists, nullptr);
    }

    // The lists never narrow: a dialog that grew with a long name keeps
    // its size while the player looks through the others.
    void OnMeasure(const FrameMsgMeasure& msg) override {
        ASSERT(msg.result);
        float listsHeight = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            // A hidden language list is counted as well, so the dialog does not change its width
            // when the international region is chosen.
            const FrameId list = Child(WIDTH_LISTS[i]);
            FrameSize size = {};
            FrameMeasureUnbounded(&size, list);
            const float width = ListWidth(list);
            size.width = size.width > width ? size.width : width;
            // Keeps the greatest width so far: after 150, a list that needs 120 still gets 150.
            m_widths[i] = m_widths[i] > size.width ? m_widths[i] : size.width;
            listsHeight = listsHeight > size.height ? listsHeight : size.height;
        }
        FrameSize ok = {};
        FrameSize cancel = {};
        FrameMeasureUnbounded(&ok, Child(UI_DISTRICT_DIALOG_CHILD_OK));
        FrameMeasureUnbounded(&cancel, Child(UI_DISTRICT_DIALOG_CHILD_CANCEL));
        // The lists stand side by side, so their widths add up while their heights do not. The
        // dialog is as wide as the wider of the two rows, lists or buttons.
        const float lists = m_widths[0] + m_widths[1] + m_widths[2];
        const float buttons = ok.width + cancel.width;
        *msg.result = {lists > buttons ? lists : buttons, listsHeight + ButtonHeight()};
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void MakeButton(uint32_t code, uint32_t styles, uint32_t textId) {
        const FrameId button = FrameCreate(m_frameId, styles, code, UiCtlBtnProc, 0, nullptr);
        // The flag makes UiCtlBtnProc measure the button at least 100 wide, however short its
        // text.
        FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_FLAG_WIDTH_100, 0);
        CtlBtnSetCodedText(button, TextEncode(textId));
    }

    // The box holds its widest item beside the button that opens it, a
    // square of the box's height.
    static float ListWidth(FrameId list) {
        float widest = 0;
        const uint32_t count = CtlDropListGetCount(list);
        for (uint32_t i = 0; i < count; ++i) {
            char16_t text[LIST_TEXT_CHARS] = {};
            CtlDropListGetItem(list, i, LIST_TEXT_CHARS, text);
            FrameSize size = {};
            // Large enough that an item's text is not wrapped or cut by the rectangle while it is
            // measured.
            const FrameRect unbounded = {0, 0, 4096, 4096};
            FrameMeasureText(&size, list, text, LIST_TEXT_CHARS, unbounded, 0, FrameGetTextStyle(list), 0,
                             nullptr);
            widest = widest > size.width ? widest : size.width;
        }
        FrameMargins margins = {};
        FrameGetMargins(&margins, list);
        FrameSize box = {};
        FrameMeasureUnbounded(&box, list);
        // With a widest text of 100, margins of 4 on each side, a box height of 20 and the padding
        // of 24, the list asks for 152. An empty list starts from a text width of 0.
        return widest + margins.left + margins.right + box.height + LIST_TEXT_PADDING;
    }

    // OnMeasure adds this height and OnLayout cuts the same off for the buttons. Both have to use
    // one value, or the lists would overlap the buttons or leave a gap.
    float ButtonHeight() const {
        FrameSize ok = {};
        FrameSize cancel = {};
        FrameMeasureUnbounded(&ok, Child(UI_DISTRICT_DIALOG_CHILD_OK));
        FrameMeasureUnbounded(&cancel, Child(UI_DISTRICT_DIALOG_CHILD_CANCEL));
        return ok.height > cancel.height ? ok.height : cancel.height;
    }

    // The caller names the value for no selection, one that is not the data of an item in that
    // list.
    static uint32_t SelectedData(FrameId list, uint32_t none) {
        const int index = CtlDropListGetSelection(list);
        return index < 0 ? none : (uint32_t)CtlDropListGetItemData(list, (uint32_t)index);
    }
    static int IndexOfData(FrameId list, uint32_t data) {
        const uint32_t count = CtlDropListGetCount(list);
        for (uint32_t i = 0; i < count; ++i) {
            if ((uint32_t)CtlDropListGetItemData(list, i) == data)
                return (int)i;
        }
        return -1;
    }
    // For data that must be in the list. Where it may be missing, the fill methods call
    // IndexOfData and fall back to the first item.
    static void SelectData(FrameId list, uint32_t data) {
        const int index = IndexOfData(list, data);
        ASSERTMSG(index >= 0, "entryWasFound");
        CtlDropListSelect(list, index);
    }

    // Turns the three selections into a district's parts. The region and the language item give
    // the territory, and the territory then gives the district's language. Region 3 with item 6,
    // for example, is territory 3. With no territory the language stays none, and no lookup is
    // made for it.
    Selection Read() const {
        Selection selection = {};
        selection.region = SelectedData(Child(UI_DISTRICT_DIALOG_CHILD_REGIONS), UI_DISTRICT_REGIONS);
        selection.languageItem =
            SelectedData(Child(UI_DISTRICT_DIALOG_CHILD_LANGUAGES), UI_DISTRICT_LANGUAGE_NONE);
        selection.territory = TerritoryOf(selection.region, selection.languageItem);
        selection.language = selection.territory == TERRITORIES
                                 ? UI_DISTRICT_LANGUAGE_NONE
                                 : DistrictGetRegionLanguage(selection.territory, selection.languageItem);
        selection.number = SelectedData(Child(UI_DISTRICT_DIALOG_CHILD_NUMBERS), UI_DISTRICT_INSTANCE_NONE);
        return selection;
    }

    static uint32_t LanguageItemOf(const UiDistrict& district) {
        if (district.territory == TERRITORY_INTERNATIONAL) {
            // The language list then has a single item whose data is the territory's first
            // language, whatever language the district names. FillLanguages, which runs before
            // this, asserts that there is one.
            const uint32_t* languages = nullptr;
            DistrictGetLanguageList(TERRITORY_INTERNATIONAL, &languages);
            return languages[0];
        }
        return UiDistrictTerritoryLanguage(district.territory, district.language);
    }

    void FillRegions() {
        const FrameId list = Child(UI_DISTRICT_DIALOG_CHILD_REGIONS);
        // Read before the list is cleared, as clearing drops the selection. The other two fill
        // methods do the same.
        const uint32_t previous = SelectedData(list, UI_DISTRICT_REGIONS);
        const int32_t home = GcGetHomeRegion();
        bool offered[UI_DISTRICT_REGIONS] = {};
        // Several territories can belong to one region, which is then marked once and so listed
        // once.
        for (int32_t territory = TERRITORIES - 1; territory >= 0; --territory) {
            if (DistrictIsLanguageMatch(home, territory))
                offered[UiDistrictRegionOf(territory)] = true;
        }
        offered[REGION_INTERNATIONAL] = DistrictIsLanguageMatch(home, TERRITORY_INTERNATIONAL);
        CtlDropListClear(list);
        // The position in the list follows REGION_ORDER, while the item's data is the region class
        // itself.
        for (const uint32_t region : REGION_ORDER) {
            if (offered[region])
                CtlDropListAppendItem(list, TextEncode(UiDistrictRegionTextId(region)), region);
        }
        int index = IndexOfData(list, previous);
        const int32_t region = GcGetRegion();
        // The choice falls back in steps: the region selected before, the one the game is in, the
        // first item. The territory test comes first because UiDistrictRegionOf asserts on a value
        // it does not know.
        if (index < 0 && IsTerritory(region))
            index = IndexOfData(list, UiDistrictRegionOf(region));
        CtlDropListSelect(list, index < 0 ? 0 : index);
    }

    void FillLanguages() {
        const FrameId list = Child(UI_DISTRICT_DIALOG_CHILD_LANGUAGES);
        const uint32_t region = SelectedData(Child(UI_DISTRICT_DIALOG_CHILD_REGIONS), UI_DISTRICT_REGIONS);
        ASSERTMSG(region != UI_DISTRICT_REGIONS, "DISTRICT_REGIONS != selectedRegion");
        const uint32_t previous = SelectedData(list, UI_DISTRICT_LANGUAGE_NONE);
        CtlDropListClear(list);
        if (region == REGION_INTERNATIONAL) {
            const uint32_t* languages = nullptr;
            const unsigned count = DistrictGetLanguageList(TERRITORY_INTERNATIONAL, &languages);
            ASSERTMSG(count, "outpostLanguageCount");
            // A single item with a fixed text. It is kept although UpdateLanguageShown hides the
            // list, because Read needs a selected language to find the territory.
            CtlDropListAppendItem(list, TextEncode(TEXT_OUTPOST_LANGUAGE), languages[0]);
        } else {
            const int32_t home = GcGetHomeRegion();
            // One bit per language, so a language that two territories share appears once and the
            // items come out in rising order. Languages 1 and 6 give 0x42.
            uint32_t found = 0;
            for (int32_t territory = 0; territory < TERRITORIES; ++territory) {
                // Skips territories of other regions and those the home territory cannot reach.
                if (UiDistrictRegionOf(territory) != region || !DistrictIsLanguageMatch(home, territory))
                    continue;
                // These two offer each language on their list. The others reached here have one
                // fixed language, whatever argument UiDistrictTerritoryLanguage gets.
                if (territory == 0 || territory == 2) {
                    const uint32_t* languages = nullptr;
                    const unsigned count = DistrictGetLanguageList(territory, &languages);
                    for (unsigned i = 0; i < count; ++i)
                        found |= 1u << languages[i];
                } else {
                    found |= 1u << UiDistrictTerritoryLanguage(territory, 0);
                }
            }
            for (uint32_t language = 0; language < 32; ++language) {
                if (found & (1u << language))
                    CtlDropListAppendItem(list, TextEncode(LangGetNameTextId(language)), language);
            }
        }
        // The language chosen before stays selected if the new region has it too.
        const int index = IndexOfData(list, previous);
        CtlDropListSelect(list, index < 0 ? 0 : index);
    }

    // Lists number 0, the counted numbers and, if given, one preferred number beyond them. A
    // preferred number of 0 adds nothing, because the count is at least 1. Region and language
    // must already be selected, as the asserts demand.
    void FillNumbers(uint32_t preferred) {
        const FrameId list = Child(UI_DISTRICT_DIALOG_CHILD_NUMBERS);
        const Selection selection = Read();
        ASSERTMSG(selection.territory != TERRITORIES, "TERRITORIES != selectedTerritory");
        ASSERTMSG(selection.language != UI_DISTRICT_LANGUAGE_NONE, "LANGUAGES != selectedDistrictLanguage");
        // Kept across the refill if it still exists. If 5 was chosen and the new count is 3, the
        // selection falls back to the first item, which is number 0.
        const uint32_t previous = selection.number;
        CtlDropListClear(list);
        CtlDropListAppendItem(list, TextEncode(TEXT_NO_NUMBER), 0);
        const uint32_t count = NumberedCount(m_mission, selection.territory, selection.language);
        for (uint32_t number = 1; number <= count; ++number)
            CtlDropListAppendItem(list, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUMBER1, number, 0), number);
        // With a count of 2 and a preferred number of 9 the list holds 0, 1, 2 and 9.
        if (count < preferred && preferred <= UI_DISTRICT_NUMBER_MAX)
            CtlDropListAppendItem(list, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUMBER1, preferred, 0),
                                  preferred);
        const int index = IndexOfData(list, previous);
        CtlDropListSelect(list, index < 0 ? 0 : index);
    }

    void UpdateLanguageShown() {
        const FrameId languages = Child(UI_DISTRICT_DIALOG_CHILD_LANGUAGES);
        const bool show = SelectedData(Child(UI_DISTRICT_DIALOG_CHILD_REGIONS), UI_DISTRICT_REGIONS) !=
                          REGION_INTERNATIONAL;
        // A new layout is needed just when the visibility changes, since the region list takes
        // over or gives back the room.
        if (FrameIsShown(languages) != show) {
            FrameShow(languages, show);
            FrameInvalidateLayout(m_frameId);
        }
    }

    void UpdateEnabled() {
        for (uint32_t code = UI_DISTRICT_DIALOG_CHILD_NUMBERS; code <= UI_DISTRICT_DIALOG_CHILD_REGIONS;
             ++code) {
            const FrameId list = Child(code);
            // A list with fewer than two items offers no choice. During a wait all three are
            // disabled, so the territory that the question was about stays selected.
            FrameEnable(list, !m_waiting && CtlDropListGetCount(list) >= 2);
        }
    }

    // The complete choice for the parent. The asserts hold once Init has run, because each fill
    // method leaves an item selected.
    UiDistrict Picked() const {
        const Selection selection = Read();
        const UiDistrict district = {m_mission, selection.territory, selection.language, selection.number};
        ASSERTMSG(district.mission != MISSIONS, "MISSIONS != district.mission");
        ASSERTMSG(district.territory != TERRITORIES, "TERRITORIES != district.territory");
        ASSERTMSG(district.language != UI_DISTRICT_LANGUAGE_NONE, "LANGUAGES != district.language");
        ASSERTMSG(district.instance != UI_DISTRICT_INSTANCE_NONE, "(unsigned)-1 != district.instance");
        return district;
    }

    void NotifyChanged() {
        // A local whose address goes to the parent. The selector passes it to Show, which copies
        // the district before the call comes back.
        const UiDistrict district = Picked();
        FrameNotifyParent(m_frameId, UI_DISTRICT_DIALOG_NOTIFY_CHANGED, 0,
                          reinterpret_cast<uintptr_t>(&district));
    }

    void Finish(bool ok) {
        if (ok) {
            const UiDistrict district = Picked();
            FrameNotifyParent(m_frameId, UI_DISTRICT_DIALOG_NOTIFY_OK, 0,
                              reinterpret_cast<uintptr_t>(&district));
        } else {
            FrameNotifyParent(m_frameId, UI_DISTRICT_DIALOG_NOTIFY_CANCEL, 0, 0);
        }
        // Comes last: the parent is told while the dialog still exists, and no member may be used
        // once the frame is destroyed.
        FrameDestroy(m_frameId);
    }

    void OpenNumbers() {
        // Set around the call so that the opening notice it causes returns at once in
        // OnNumbersOpening and does not close the list again.
        m_opening = true;
        CtlDropListOpen(Child(UI_DISTRICT_DIALOG_CHILD_NUMBERS));
        m_opening = false;
    }

    // The same course as the selector's OnOpening, for the territory selected in the dialog:
    // close, then refill and reopen with known counts, or ask and wait for OnCountsReceived or the
    // timer.
    void OnNumbersOpening() {
        if (m_opening)
            return;
        // The numbers list is disabled during a wait, so no opening should reach this point then.
        ASSERTMSG(!m_waiting, "!m_waitingForDistrictCountUpdate");
        const FrameId list = Child(UI_DISTRICT_DIALOG_CHILD_NUMBERS);
        CtlDropListClose(list);
        const int32_t territory = Read().territory;
        if (DistrictCountsGetState(m_mission, territory) == DISTRICT_COUNTS_ANSWERED) {
            FillNumbers(0);
            OpenNumbers();
            return;
        }
        DistrictCountsQuery(m_mission, territory);
        m_waiting = true;
        UpdateEnabled();
        // Removes a timer left from an earlier question, which would otherwise cut this wait
        // short.
        FrameKillTimer(m_frameId, TIMER_COUNTS);
        FrameSetTimer(m_frameId, TIMER_COUNTS, COUNTS_WAIT_SECONDS);
    }

    // Greatest widths so far, in the order of WIDTH_LISTS. OnMeasure raises them and OnLayout uses
    // the first two.
    float m_widths[3] = {0, 0, 0};
    // The map of the district given to Init. The player cannot change it in the dialog; it goes
    // into each result and each counts question.
    uint32_t m_mission = MISSIONS;
    bool m_waiting = false;
    bool m_opening = false;
};

} // namespace

// Fits an entry into the 32 bits of item data the lists keep: territory in bits 24 to 31, language
// in 16 to 23, kind in 12 to 15, number in 0 to 11. The number is not masked, so one above 0xfff
// would spill into the kind; the assertion guards against that.
uint32_t UiDistrictEntryPack(const UiDistrictEntry& entry) {
    ASSERTMSG(entry.kind < UI_DISTRICT_ENTRY_KINDS, "kind < ENTRY_KINDS");
    ASSERTMSG(entry.number <= UI_DISTRICT_NUMBER_MAX, "number <= DISTRICT_NUMBER_MAX");
    // The territory passes through a signed byte so that a negative one fits: -1 is stored as
    // 0xFF. Territory 2, language 5 and number 7 give 0x02050007 plus the kind shifted by 12.
    return ((uint32_t)(uint8_t)(int8_t)entry.territory << 24) | ((entry.language & 0xff) << 16) |
           (entry.kind << 12) | entry.number;
}

UiDistrictEntry UiDistrictEntryUnpack(uint32_t data) {
    UiDistrictEntry entry = {};
    // The signed byte restores negative territories: 0xFF becomes -1 again.
    entry.territory = (int8_t)(uint8_t)(data >> 24);
    // Extended with its sign as well, so a stored 0xFF comes back as 0xFFFFFFFF and not as 255.
    // Languages up to 127 return unchanged.
    entry.language = (uint32_t)(int8_t)(uint8_t)(data >> 16);
    entry.kind = (data >> 12) & 0xf;
    entry.number = data & 0xfff;
    ASSERTMSG(entry.kind < UI_DISTRICT_ENTRY_KINDS, "kind < ENTRY_KINDS");
    return entry;
}

// Groups the territories into the classes the dialog lists. Territories 1, 3 and 4 share class 3,
// so the way back in TerritoryOf also needs the language. A change here has to be matched there.
uint32_t UiDistrictRegionOf(int32_t territory) {
    switch (territory) {
    case 0:
        return 0;
    case 6:
        return 1;
    case 5:
        return 2;
    case 1:
    case 3:
    case 4:
        return 3;
    case 2:
        return 4;
    case TERRITORY_INTERNATIONAL:
        return REGION_INTERNATIONAL;
    default:
        ASSERT_SWITCH_DEFAULT(territory);
    }
    // An unknown territory gives the same value that the dialog uses for no region.
    return UI_DISTRICT_REGIONS;
}

uint32_t UiDistrictRegionTextId(uint32_t region) {
    ASSERTMSG(region < UI_DISTRICT_REGIONS, "region < DISTRICT_REGIONS");
    return REGION_TEXTS[region];
}

// Territories 1, 3, 4, 5 and 6 each have one fixed language, whatever the district's own language
// says. The rest, the international one included, pass the given language through.
uint32_t UiDistrictTerritoryLanguage(int32_t territory, uint32_t language) {
    switch (territory) {
    case 1:
        return 1;
    case 3:
        return 6;
    case 4:
        return 8;
    case 5:
    case 6:
        return 7;
    default:
        return language;
    }
}

const char16_t* UiDistrictEntryText(const UiDistrictEntry& entry) {
    const uint32_t region = UiDistrictRegionOf(entry.territory);
    // The international territory shows its region text alone. The others add the language,
    // without which regions 1 to 3 would read the same.
    const char16_t* const territory =
        region == REGION_INTERNATIONAL
            ? TextEncode(REGION_TEXTS[region])
            : TextEncodeParams(
                  TEXT_TERRITORY, TEXT_PARAM_CODED1, TextEncode(REGION_TEXTS[region]), TEXT_PARAM_CODED2,
                  TextEncode(LangGetNameTextId(UiDistrictTerritoryLanguage(entry.territory, entry.language))),
                  0);
    const char16_t* const number = entry.kind == UI_DISTRICT_ENTRY_NUMBERED
                                       ? TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUMBER1, entry.number, 0)
                                       : TextEncode(TEXT_NO_NUMBER);
    // The text is built from the inside out: region and language make the territory part, which is
    // put into the entry's text together with the number part.
    return TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_CODED1, territory, TEXT_PARAM_CODED2, number, 0);
}

// Takes the messages that are special to the selector. The notices it subscribed to also go on to
// FrameDefProc after they are handled; what is not named here goes to the virtual methods through
// UiCtlClassProc.
int UiCtlDistrictProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case UI_DISTRICT_MSG_SET:
        ASSERTMSG(msg, "msg");
        UiCtlInstance<CUiCtlDistrict>(hdr)->SetCurrent(*static_cast<const UiDistrict*>(msg));
        return 1;
    case UI_MSG_PARTY_REQUEST_REFUSED:
    case UI_MSG_TRAVEL_ABORTED:
        UiCtlInstance<CUiCtlDistrict>(hdr)->OnTravelEnded();
        return FrameDefProc(hdr, msg, reply);
    case UI_MSG_PARTY_REDIRECT_PENDING:
        // Only a payload of zero ends the travel. A value other than zero, or no payload, leaves
        // the wait as it is.
        if (msg && !*static_cast<const uint32_t*>(msg))
            UiCtlInstance<CUiCtlDistrict>(hdr)->OnTravelEnded();
        return FrameDefProc(hdr, msg, reply);
    case UI_MSG_DISTRICT_COUNTS_RECEIVED:
        ASSERTMSG(msg, "msg");
        UiCtlInstance<CUiCtlDistrict>(hdr)->OnCountsReceived(*static_cast<const UiMsgDistrictCounts*>(msg));
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    return UiCtlClassProc<CUiCtlDistrict>(hdr, msg, reply);
}

int UiCtlDistrictDialogProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The dialog is built on UiCtlDlgProc. The popup style is added to the styles the creator
        // asked for, so the modal and travel styles survive.
        const FrameMsgGetBaseClass& base = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *base.baseProc = UiCtlDlgProc;
        *base.baseFlags = 0;
        *base.baseData = 0;
        *base.styles |= FRAME_STYLE_POPUP;
        return 0;
    }
    case UI_DISTRICT_MSG_SET:
        ASSERTMSG(msg, "msg");
        // The selector sends this right after creating the dialog. The lists are empty until then,
        // and most methods need a selection in them.
        UiCtlInstance<CUiCtlDistrictDialog>(hdr)->Init(*static_cast<const UiDistrict*>(msg));
        return 1;
    case UI_MSG_DISTRICT_COUNTS_RECEIVED:
        ASSERTMSG(msg, "msg");
        UiCtlInstance<CUiCtlDistrictDialog>(hdr)->OnCountsReceived(
            *static_cast<const UiMsgDistrictCounts*>(msg));
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    return UiCtlClassProc<CUiCtlDistrictDialog>(hdr, msg, reply);
}
