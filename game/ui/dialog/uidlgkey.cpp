// The key-binding page and its key-capture field.
//
// The page works on its own copy of the key table and stores the whole
// table after every change, so that closing the dialog loses nothing and
// the frame system's keys are the stored ones at once. A key triggers at
// most one command: binding a key to a command takes it from the command
// it had.

#include "game/ui/dialog/uidlgopt.h"

#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"

#include "game/const/constkey.h"
#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"

#include <cstring>

namespace {

// Edits a table that maps each key code to a command code, through a list of commands, a list of
// the selected command's keys and a field that captures a key press. The field reports a captured
// key by notification; the page remembers it in s_currKey, and Assign, Remove and the two
// whole-table buttons then change s_keys, refresh the controls and store. The tables and the
// current key are file-wide, so only one page may exist at a time. Tables are copied whole between
// the preferences, the default map and this page, so their sizes must agree.
static_assert(PREF_KEYS == CONST_KEY_CODES);

constexpr uint32_t TEXT_HEADER = 38703;
constexpr uint32_t TEXT_ACTIONS = 167;
constexpr uint32_t TEXT_CAPTURE = 168;
constexpr uint32_t TEXT_KEYS = 169;
constexpr uint32_t TEXT_NOTHING = 1;
constexpr uint32_t TEXT_KEY_DOES = 164; // {s1} what the key does now
constexpr uint32_t TEXT_KEY_UNBOUND = 165;
constexpr uint32_t TEXT_ASSIGN = 20;
constexpr uint32_t TEXT_REMOVE = 21;
constexpr uint32_t TEXT_DEFAULTS = 41930;
constexpr uint32_t TEXT_REVERT = 41982;

constexpr uint32_t CAPTION_COLOR = 0xffffeab8;
constexpr uint32_t HEADER_TEXT_STYLE = 8;
constexpr uint32_t NAME_STYLES = 0x40100;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t ITEM_STYLES = 0x4000;
constexpr uint32_t ASSIGN_STYLES = 0x224102;
constexpr uint32_t REMOVE_STYLES = 0x220102;
constexpr uint32_t TABLE_STYLES = 0x220100;

constexpr float COLUMN_MIN_WIDTH = 162;
constexpr float BUTTON_MIN_WIDTH = 130;

constexpr uint32_t PLACE_TOP = FRAME_MARGIN_TOP | FRAME_MARGIN_FILL_WIDTH | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t PLACE_BOTTOM = FRAME_MARGIN_BOTTOM | FRAME_MARGIN_FILL_WIDTH | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t PLACE_BUTTON = FRAME_MARGIN_BOTTOM | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t PLACE_FILL = FRAME_MARGIN_FILL_WIDTH | FRAME_MARGIN_FILL_HEIGHT;

// Indexed by key code, with the command as the value. An unbound key holds its own code:
// s_keys[40] == 40 means that key 40 does nothing. Several keys may hold the same command.
uint32_t s_keys[PREF_KEYS];
// The table as it was when the page opened. Storing does not touch it, so Revert also undoes
// changes that are already stored.
uint32_t s_savedKeys[PREF_KEYS];
// The key shown in the capture field, or -1 for none. It must be tested for being negative before
// it indexes s_keys.
int32_t s_currKey = -1;
uint32_t s_instance;

bool TableDiffers(const uint32_t a[PREF_KEYS], const uint32_t b[PREF_KEYS]) {
    // The array parameters are really pointers, so the byte count is built from PREF_KEYS;
    // sizeof(a) would give the size of a pointer.
    return memcmp(a, b, PREF_KEYS * sizeof(uint32_t)) != 0;
}

FrameId Child(FrameId page, uint32_t code) {
    return FrameGetChild(page, code);
}

FrameId ActionList(FrameId page) {
    // The child of the page is the scrolling view; the list is the view's own page and has to be
    // fetched through it.
    return CtlViewGetPage(Child(page, DLG_KEY_CHILD_ACTIONS));
}

// Needs a selected row in the action list. Create selects the first command before anything calls
// this.
uint32_t SelectedCommand(FrameId page) {
    uint32_t command = 0;
    const bool actionSelected = CtlFrameListGetSelection(ActionList(page), &command);
    ASSERTMSG(actionSelected, "actionSelected");
    return command;
}

void Store() {
    PrefSetKeys(s_keys, PREF_KEYS);
}

// A textId of 0 makes an empty label, to be filled later, as the command name and the captured
// key's use are.
FrameId CreateText(FrameId page, uint32_t code, uint32_t styles, uint32_t textId, bool caption) {
    const FrameId text = CtlTextCreate(page, code, styles, textId ? TextEncode(textId) : nullptr);
    if (caption) {
        const uint32_t color = CAPTION_COLOR;
        CtlTextSetColor(text, &color);
    }
    return text;
}

FrameId CreateButton(FrameId page, uint32_t code, uint32_t styles, uint32_t textId) {
    const FrameId button = FrameCreate(page, styles, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(button, TextEncode(textId));
    return button;
}

// Rebuilds the key list by scanning the whole table for the selected command. Clearing the list
// loses its selection, so Remove is disabled first. Each row carries its key code as item data,
// which Remove reads back to find the table entry.
void RefillKeys(FrameId page) {
    FrameEnable(Child(page, DLG_KEY_CHILD_REMOVE), false);
    const FrameId keys = Child(page, DLG_KEY_CHILD_KEYS);
    CtlListClear(keys);
    const uint32_t command = SelectedCommand(page);
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        if (s_keys[key] == command)
            CtlListAddCodedText(keys, ConstKeyGetName(key), key);
    }
}

// Brings the buttons and the use text in line with the given key, which becomes the current one.
// Pass evaluate as true after s_keys has changed: Defaults and Revert depend on the table alone,
// so a new selection or capture need not compare the tables again.
void Update(FrameId page, int32_t key, bool evaluate) {
    s_currKey = key;
    if (evaluate) {
        FrameEnable(Child(page, DLG_KEY_CHILD_DEFAULTS), TableDiffers(s_keys, ConstKeyGetDefaultMap()));
        FrameEnable(Child(page, DLG_KEY_CHILD_REVERT), TableDiffers(s_keys, s_savedKeys));
    }
    const uint32_t command = SelectedCommand(page);
    // The sign test comes first so that -1 never indexes the table. A key that already triggers
    // the selected command leaves Assign disabled, as assigning it would change nothing.
    const bool assignable = key >= 0 && (uint32_t)key != DLG_KEY_NONE && s_keys[key] != command;
    FrameEnable(Child(page, DLG_KEY_CHILD_ASSIGN), assignable);
    const FrameId use = Child(page, DLG_KEY_CHILD_CAPTURED_USE);
    if (key < 0) {
        CtlTextSetCodedText(use, TextEncode(TEXT_NOTHING));
        return;
    }
    const uint32_t entry = s_keys[key];
    // An entry equal to its own index is an unbound key and gets the fixed text; otherwise the
    // entry is a command, and its name is put into the sentence.
    const char16_t* const does =
        entry == (uint32_t)key ? TextEncode(TEXT_KEY_UNBOUND) : ConstKeyGetName(entry);
    CtlTextSetCodedText(use, TextEncodeParams(TEXT_KEY_DOES, TEXT_PARAM_CODED1, does, 0));
}

// Empties the field without a captured notification coming back, so the caller has to pass -1 to
// Update itself, as Assign does.
void ClearCapture(FrameId page) {
    FrameSendMessage(Child(page, DLG_KEY_CHILD_CAPTURE), DLG_KEY_EDIT_MSG_CLEAR, nullptr, nullptr);
}

void Create(const FrameMsgHdr& hdr) {
    ASSERTMSG(!s_instance++, "!s_instance++");
    const FrameId page = hdr.frameId;
    memcpy(s_keys, PrefGetKeys(), sizeof(s_keys));
    memcpy(s_savedKeys, s_keys, sizeof(s_keys));
    s_currKey = -1;

    const FrameId header = CreateText(page, DLG_KEY_CHILD_HEADER, 0, TEXT_HEADER, false);
    FrameSetTextStyle(header, HEADER_TEXT_STYLE);
    CreateText(page, DLG_KEY_CHILD_ACTIONS_CAPTION, 0, TEXT_ACTIONS, true);
    const CtlViewPage content = {0, CtlFrameListSelectProc, 0};
    const FrameId view =
        FrameCreate(page, VIEW_STYLES, DLG_KEY_CHILD_ACTIONS, UiCtlViewProc, (uintptr_t)&content, nullptr);
    FrameAddClass(view, UiCtlPanelProc, 0);
    const FrameId actions = CtlViewGetPage(view);
    CtlFrameListSetSortProc(actions, CtlSelTextSortProc);
    // The command code serves as the item's child code, so the list's selection is directly the
    // value that s_keys holds.
    for (uint32_t command = CONST_KEY_FIRST; command < CONST_KEY_TERM; ++command) {
        const FrameId item = CtlFrameListAddItem({actions, ITEM_STYLES, command, UiCtlSelectableTextProc, 0});
        CtlSelTextSetCodedText(item, ConstKeyGetName(command));
    }
    CreateText(page, DLG_KEY_CHILD_COMMAND_NAME, NAME_STYLES, 0, false);
    CreateText(page, DLG_KEY_CHILD_KEYS_CAPTION, 0, TEXT_KEYS, true);
    const FrameId keys = FrameCreate(page, 0, DLG_KEY_CHILD_KEYS, UiCtlListProc, 0, nullptr);
    FrameAddClass(keys, UiCtlPanelProc, 0);
    CreateText(page, DLG_KEY_CHILD_CAPTURE_CAPTION, 0, TEXT_CAPTURE, true);
    CreateText(page, DLG_KEY_CHILD_CAPTURED_USE, NAME_STYLES, 0, true);
    FrameCreate(page, 0, DLG_KEY_CHILD_CAPTURE, UiCtlKeyEditProc, 0, nullptr);
    CreateButton(page, DLG_KEY_CHILD_ASSIGN, ASSIGN_STYLES, TEXT_ASSIGN);
    CreateButton(page, DLG_KEY_CHILD_REMOVE, REMOVE_STYLES, TEXT_REMOVE);
    CreateButton(page, DLG_KEY_CHILD_DEFAULTS, TABLE_STYLES, TEXT_DEFAULTS);
    const FrameId revert = CreateButton(page, DLG_KEY_CHILD_REVERT, TABLE_STYLES, TEXT_REVERT);
    // s_savedKeys is still an exact copy of s_keys, so there is nothing to revert yet.
    FrameEnable(revert, false);

    // Must come before RefillKeys and Update, since both ask for the selected command and that
    // asserts a selection.
    CtlFrameListSelect(actions, CONST_KEY_FIRST);
    CtlTextSetCodedText(Child(page, DLG_KEY_CHILD_COMMAND_NAME), ConstKeyGetCommandName(CONST_KEY_FIRST));
    RefillKeys(page);
    Update(page, -1, false);
    // Update was told not to compare tables, but the stored keys may already differ from the
    // defaults when the page opens, so this button is set here.
    FrameEnable(Child(page, DLG_KEY_CHILD_DEFAULTS), TableDiffers(s_keys, ConstKeyGetDefaultMap()));
}

// Overwriting the key's single entry both binds it and takes it from its former command. If
// s_keys[50] held command A and B is selected, it now holds B; A loses that key, and B keeps its
// other keys. The capture is then cleared, which disables Assign until another key is pressed.
void Assign(FrameId page) {
    ASSERTMSG(s_currKey >= 0 && (uint32_t)s_currKey < PREF_KEYS, "s_currKey < KEYS");
    s_keys[s_currKey] = SelectedCommand(page);
    RefillKeys(page);
    ClearCapture(page);
    Update(page, -1, true);
    Store();
}

void Remove(FrameId page) {
    const FrameId keys = Child(page, DLG_KEY_CHILD_KEYS);
    const int row = CtlListGetSelection(keys);
    ASSERTMSG(row >= 0, "item.index != CTL_LIST_INDEX_NULL");
    // The key code has to be read before the row is removed, because the row is the only place
    // that holds it.
    const uint32_t key = (uint32_t)CtlListGetItemData(keys, (uint32_t)row);
    ASSERTMSG(key < PREF_KEYS, "key < KEYS");
    // The key's own code marks it as unbound.
    s_keys[key] = key;
    CtlListRemoveItem(keys, (uint32_t)row);
    FrameEnable(Child(page, DLG_KEY_CHILD_REMOVE), false);
    // The captured key stays. If it is the one just removed, its use text changes to unbound and
    // Assign becomes available for it.
    Update(page, s_currKey, true);
    Store();
}

// Replaces all bindings at once, for Defaults and Revert alike. The captured key is kept, but its
// use and whether it can be assigned are worked out again from the new table.
void LoadTable(FrameId page, const uint32_t table[PREF_KEYS]) {
    memcpy(s_keys, table, sizeof(s_keys));
    RefillKeys(page);
    Update(page, s_currKey, true);
    Store();
}

// A command's name arrives after its item was placed by an empty label:
// only now can it take its place in name order. The selection is by code
// and goes with the item.
void OnActionNotify(FrameId page, const FrameMsgNotify& item) {
    if (item.notifyId == CTL_SELTEXT_NOTIFY_TEXT && !item.param)
        CtlFrameListResortItem(ActionList(page), item.childCode);
}

void OnNotify(const FrameMsgHdr& hdr, const FrameMsgNotify& msg) {
    const FrameId page = hdr.frameId;
    switch (msg.childCode) {
    case DLG_KEY_CHILD_ACTIONS:
        if (msg.notifyId == CTL_FLIST_NOTIFY_SELECTED) {
            CtlTextSetCodedText(Child(page, DLG_KEY_CHILD_COMMAND_NAME),
                                ConstKeyGetCommandName((uint32_t)msg.param));
            RefillKeys(page);
            // The table is unchanged, but whether the captured key can be assigned depends on the
            // command now selected.
            Update(page, s_currKey, false);
        } else if (msg.notifyId == CTL_FLIST_NOTIFY_ITEM) {
            ASSERT(msg.param);
            // An item's own notification arrives wrapped: the list passes a pointer to it in
            // param.
            OnActionNotify(page, *reinterpret_cast<const FrameMsgNotify*>(msg.param));
        }
        break;
    case DLG_KEY_CHILD_KEYS:
        if (msg.notifyId == CTL_LIST_NOTIFY_SELECTED)
            FrameEnable(Child(page, DLG_KEY_CHILD_REMOVE), CtlListGetSelection(msg.childId) >= 0);
        break;
    case DLG_KEY_CHILD_CAPTURE:
        // The field sends -1 as a uintptr_t when it is emptied; the cast to int32_t turns it back
        // into -1, which Update takes as no key.
        if (msg.notifyId == DLG_KEY_EDIT_NOTIFY_CAPTURED)
            Update(page, (int32_t)msg.param, false);
        break;
    case DLG_KEY_CHILD_ASSIGN:
        if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Assign(page);
        break;
    case DLG_KEY_CHILD_REMOVE:
        if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Remove(page);
        break;
    case DLG_KEY_CHILD_DEFAULTS:
        if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
            LoadTable(page, ConstKeyGetDefaultMap());
        break;
    case DLG_KEY_CHILD_REVERT:
        if (msg.notifyId == CTL_BTN_NOTIFY_CLICKED)
            LoadTable(page, s_savedKeys);
        break;
    default:
        break;
    }
}

float MeasuredWidth(FrameId frame) {
    FrameSize size = {0, 0};
    FrameMeasureUnbounded(&size, frame);
    return size.width;
}

// Places the right column first, because its width decides where the left one ends. Each placement
// with a CONSUME_Y flag takes its height from the rectangle, so the order of the calls is the
// order on screen, counted from the edge used.
void Layout(const FrameMsgHdr& hdr, const FrameMsgLayout& layout) {
    const FrameId page = hdr.frameId;
    const float line = FrameGetFontHeight(page);
    FrameRect area = {0, 0, layout.clientWidth, layout.clientHeight};
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_HEADER), PLACE_TOP, &area, nullptr);
    FrameMarginsShrink(line, FRAME_MARGIN_TOP, &area);

    // The column takes the widest of the three texts, but at least the minimum and at most the
    // whole area. Measured widths of 120, 150 and 210 give 210; widths all below 162 give 162.
    float width = COLUMN_MIN_WIDTH;
    for (const uint32_t code :
         {DLG_KEY_CHILD_KEYS_CAPTION, DLG_KEY_CHILD_CAPTURE_CAPTION, DLG_KEY_CHILD_CAPTURED_USE}) {
        const float measured = MeasuredWidth(Child(page, code));
        width = measured > width ? measured : width;
    }
    const float areaWidth = area.x1 - area.x0;
    width = width < areaWidth ? width : areaWidth;

    FrameRect right = {area.x1 - width, area.y0, area.x1, area.y1};
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_KEYS_CAPTION), PLACE_TOP, &right, nullptr);
    FrameMarginsParams button = {};
    button.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
    button.width = BUTTON_MIN_WIDTH;
    // Stacked from the bottom up: Revert lowest, Defaults above it, then after a gap Remove, with
    // Assign on top.
    for (const uint32_t code : {DLG_KEY_CHILD_REVERT, DLG_KEY_CHILD_DEFAULTS})
        FramePlaceInMargins(Child(page, code), PLACE_BUTTON, &right, &button);
    FrameMarginsShrink(line / 2, FRAME_MARGIN_BOTTOM, &right);
    for (const uint32_t code : {DLG_KEY_CHILD_REMOVE, DLG_KEY_CHILD_ASSIGN})
        FramePlaceInMargins(Child(page, code), PLACE_BUTTON, &right, &button);
    FrameMarginsShrink(line / 2, FRAME_MARGIN_BOTTOM, &right);
    FrameMarginsParams use = {};
    use.inputMask = FrameMarginsParams::INPUT_HEIGHT_MIN;
    // Reserves room for a text of more than one line, so the controls above do not move when a
    // short text replaces a longer one.
    use.height = 2.5f * line;
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_CAPTURED_USE), PLACE_BOTTOM, &right, &use);
    FrameMarginsShrink(line / 2, FRAME_MARGIN_BOTTOM, &right);
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_CAPTURE), PLACE_BOTTOM, &right, nullptr);
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_CAPTURE_CAPTION), PLACE_BOTTOM, &right, nullptr);
    FrameMarginsShrink(line / 2, FRAME_MARGIN_BOTTOM, &right);
    // Comes last because the list fills whatever height the other controls have left.
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_KEYS), PLACE_FILL, &right, nullptr);

    // Leaves one line height between the columns. With an area from 0 to 600, a width of 162 and a
    // line of 16, the right column starts at 438 and the left one ends at 422.
    FrameRect left = {area.x0, area.y0, area.x1 - width - line, area.y1};
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_ACTIONS_CAPTION), PLACE_TOP, &left, nullptr);
    FrameMarginsParams name = {};
    name.inputMask = FrameMarginsParams::INPUT_HEIGHT_MIN;
    name.height = 4.5f * line;
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_COMMAND_NAME), PLACE_BOTTOM, &left, &name);
    FrameMarginsShrink(line, FRAME_MARGIN_BOTTOM, &left);
    FramePlaceInMargins(Child(page, DLG_KEY_CHILD_ACTIONS), PLACE_FILL, &left, nullptr);
}

// ---------------------------------------------------------------------------
// The capture field. Its instance word holds the key it shows plus one (0:
// none).

constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t KEY_ENTER = 20;
constexpr uint32_t KEY_TAB = 22;
// RegisterKeys walks from this code to KEY_F12, so the twelve codes have to stay consecutive.
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;
constexpr uint32_t ESCAPE_KEY_FLAGS = 1;
constexpr uint32_t FUNCTION_KEY_FLAGS = 4;

bool ShowsKey(const FrameMsgHdr& hdr) {
    return FrameMsgInstance(hdr) != nullptr;
}

// A negative key empties the word. Adding one keeps key code 0 apart from an empty field: it is
// stored as 1, which ShowsKey sees as non-null.
void SetShown(const FrameMsgHdr& hdr, int32_t key) {
    FrameMsgInstance(hdr) = key < 0 ? nullptr : reinterpret_cast<void*>((uintptr_t)key + 1);
}

void Capture(const FrameMsgHdr& hdr, uint32_t key) {
    SetShown(hdr, (int32_t)key);
    // The name is not written here: the decoded text comes back to the field as FRAME_MSG_TEXT,
    // whose handler puts it into the edit box.
    FrameDecodeText(hdr.frameId, ConstKeyGetName(key), 0);
    FrameNotifyParent(hdr.frameId, DLG_KEY_EDIT_NOTIFY_CAPTURED, key, 0);
}

// True when the key was taken; false passes it on.
bool OnKey(const FrameMsgHdr& hdr, uint32_t key) {
    switch (key) {
    // Swallowed without being captured, so a key already shown stays.
    case DLG_KEY_NONE:
        return true;
    case KEY_BACKSPACE:
        // In an empty field Backspace is captured like another key, so it can be bound too; with a
        // key shown it clears the field. Pressed twice from empty, it is first captured and then
        // erased.
        if (!ShowsKey(hdr))
            break;
        SetShown(hdr, -1);
        CtlEditSetText(hdr.frameId, u"");
        FrameNotifyParent(hdr.frameId, DLG_KEY_EDIT_NOTIFY_CAPTURED, (uintptr_t)-1, 0);
        return true;
    case KEY_ESCAPE:
    case KEY_ENTER:
    case KEY_TAB:
        // Shown a key, these keep their meaning in the dialog.
        if (ShowsKey(hdr))
            return false;
        break;
    default:
        break;
    }
    // Reached by ordinary keys at any time, replacing the key shown, and by Backspace, Escape,
    // Enter and Tab only while the field is empty.
    Capture(hdr, key);
    return true;
}

// Claims Escape and the function keys while the field has the focus and releases them when it
// leaves. Both branches must use the same keys and flags, so that each registration is matched by
// its removal.
void RegisterKeys(FrameId field, bool focus) {
    if (focus)
        FrameRegisterKey(field, KEY_ESCAPE, ESCAPE_KEY_FLAGS);
    else
        FrameUnregisterKey(field, KEY_ESCAPE, ESCAPE_KEY_FLAGS);
    for (uint32_t key = KEY_F1; key <= KEY_F12; ++key) {
        if (focus)
            FrameRegisterKey(field, key, FUNCTION_KEY_FLAGS);
        else
            FrameUnregisterKey(field, key, FUNCTION_KEY_FLAGS);
    }
}

} // namespace

int DlgKeyProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY:
        // s_currKey is left as it is, so it can still be read after the page has closed.
        ASSERTMSG(!--s_instance, "!--s_instance");
        break;
    case FRAME_MSG_NOTIFY:
        ASSERT(msg);
        OnNotify(hdr, *static_cast<const FrameMsgNotify*>(msg));
        break;
    case FRAME_MSG_LAYOUT:
        ASSERT(msg);
        Layout(hdr, *static_cast<const FrameMsgLayout*>(msg));
        break;
    case CTL_DEF_MSG_KEY_DOWN:
        // A key the field left (Escape with a key shown) goes on to the
        // dialog around the page.
        return FrameSendMessage(FrameGetParent(hdr.frameId), CTL_DEF_MSG_KEY_DOWN, msg, reply);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlKeyEditProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = UiCtlEditBoxProc;
        return 0;
    // Typed characters are dropped; otherwise the edit box would add the letter to the key name
    // that Capture puts there.
    case FRAME_MSG_CHAR:
        return 1;
    case FRAME_MSG_KEY_DOWN:
        ASSERT(msg);
        // A key that OnKey refuses goes on to the default handling below.
        if (OnKey(hdr, static_cast<const FrameMsgKey*>(msg)->key))
            return 1;
        break;
    case FRAME_MSG_TEXT:
        ASSERT(msg);
        CtlEditSetText(hdr.frameId, static_cast<const FrameMsgTextDecoded*>(msg)->text);
        return 1;
    case FRAME_MSG_FOCUS:
        RegisterKeys(hdr.frameId, FrameMsgGetValue(msg) != 0);
        break;
    case DLG_KEY_EDIT_MSG_CLEAR:
        SetShown(hdr, -1);
        CtlEditSetText(hdr.frameId, u"");
        return 1;
    case FRAME_MSG_DESTROY:
        // The word holds a number and not an allocation, so there is nothing to free.
        FrameMsgInstance(hdr) = nullptr;
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Gives -1 when no key is captured, which is also the case right after an assignment. The value
// outlives the page and is reset when the next one is created.
int32_t DlgKeyGetCurrentKey() {
    return s_currKey;
}
