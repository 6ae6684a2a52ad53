// The bullet, the auto-completing edit box with its suggestion popup, and
// the drop menu.

#include "game/ui/controls/uictlmenu.h"

#include "game/ui/controls/uictledit.h"
#include "game/ui/controls/uictlhints.h"
#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictltip.h"

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

#include <cstddef>

namespace {

// Implements a two-state bullet, an edit box whose suggestion popup turns its border towards the
// edit, and a drop menu. The bullets share one image list that lives from class init to class
// exit. The drop menu is a frame with a lasting button child and a list child that exists only
// while the menu is open. The button's notifications open and close the list, the owner fills it
// when told to, and a chosen entry's user data goes to the owner once the list has closed. The
// functions at the end wrap the menu's messages; entries can be added only while the list is open.
void SetBase(const void* msg, FrameProc base) {
    *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = base;
}

// ---------------------------------------------------------------------------
// The bullet: two 13 x 13 images side by side on one sheet.

constexpr FileId BULLET_ART = 108147;
constexpr Coord2u BULLET_ART_DIMS = {32, 16};
// Two of these take 26 of the sheet's 32 columns and 13 of its 16 rows.
constexpr Coord2u BULLET_IMAGE_DIMS = {13, 13};
constexpr uint32_t BULLET_IMAGES = 2;
constexpr uint32_t BULLET_TEX_FLAGS = 18;
constexpr FrameSize BULLET_SIZE = {10, 10};
// Room for the text that follows the bullet.
constexpr FrameMargins BULLET_MARGINS = {0, 0, 2, 0};

// One list for all bullets; each bullet is given this handle when it is created.
HFrameImageList s_bulletImageList;

void BulletClassInit() {
    // A second init without an exit between would overwrite the handle and leak the first list.
    ASSERTMSG(!s_bulletImageList, "!s_bulletImageList");
    const IUiArtName art(BULLET_ART);
    s_bulletImageList =
        FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_BLEND, BULLET_TEX_FLAGS, BULLET_IMAGE_DIMS,
                                    BULLET_ART_DIMS, art.path, BULLET_IMAGES);
}

void BulletClassExit() {
    HandleCloseSafe((HHandle)s_bulletImageList);
    // Cleared so that a later class init passes its assertion.
    s_bulletImageList = nullptr;
}

// ---------------------------------------------------------------------------
// The auto-completing edit: the look the engine edit asks for its popup.

constexpr CtlEditPopupLook POPUP_LOOK = {
    UiCtlAutoCompleteEntryProc, UiCtlAutoCompletePopupProc, 1.0f, -1.0f, 0.0f, 0.0f, 100.0f,
};

constexpr FileId POPUP_ART = 142998;
constexpr Coord2u POPUP_ART_DIMS = {32, 32};
// The thin side faces the edit.
constexpr FrameMargins POPUP_MARGINS = {4, 4, 4, 2};

// The popup sits above its edit (and is drawn upside down, its thin side
// still towards the edit) when its middle lies above the edit's. Both
// middles are taken in the edit's client space, where the popup's place is
// kept.
bool PopupFlipped(FrameId popup) {
    const FrameId edit = FrameGetParent(popup);
    if (!edit)
        return false;
    FramePoint popupPos = {0, 0};
    FrameSize popupSize = {0, 0};
    FrameGetPlacement(popup, &popupPos, &popupSize, nullptr, nullptr);
    FramePoint editPos = {0, 0};
    FrameSize editSize = {0, 0};
    FrameGetPlacement(edit, &editPos, &editSize, nullptr, nullptr);
    // The edit's own position is in its parent's space and has to be mapped before it can be
    // compared with the popup's.
    FramePoint editOrigin = {0, 0};
    FrameMapPoint(&editOrigin, FrameGetParent(edit), editPos, edit);
    // Y grows upwards. With the edit's origin at 0 and a height of 20 its middle is 10: a popup at
    // y 20, 60 high, has its middle at 50 and is flipped; one at y -60 has it at -30 and is not.
    // Equal middles count as not flipped.
    return editOrigin.y + editSize.height / 2 < popupPos.y + popupSize.height / 2;
}

int PopupContent(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
    if (part.kind != 0)
        return UiCtlViewProc(hdr, msg, reply);
    HGrModel* const outModel = reinterpret_cast<HGrModel*>(part.outModel);
    if (PopupFlipped(hdr.frameId))
        IUiArtBorderFlipped(hdr.frameId, part.rect, POPUP_ART, POPUP_ART_DIMS, UI_ART_BLEND, part.layer,
                            outModel);
    else
        IUiArtBorder(hdr.frameId, part.rect, POPUP_ART, POPUP_ART_DIMS, UI_ART_BLEND, part.layer, outModel);
    return 1;
}

// ---------------------------------------------------------------------------
// The drop menu.

constexpr uint32_t BUTTON_STYLES = FRAME_STYLE_FILL_PARENT;
// A popup that a press elsewhere closes.
constexpr uint32_t LIST_STYLES = FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
// Under the menu: the list's top edge on the menu's bottom edge, measured.
constexpr uint32_t LIST_ANCHORS = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP;
// Pins the combined value, so a change of the anchor flags shows up at compile time.
static_assert(LIST_ANCHORS == 18);

// The list names each item by its code, so entries and separators count
// apart in the low bit: entries take the even codes, separators the odd.
enum : uint32_t {
    ITEM_KIND_ENTRY = 0,
    ITEM_KIND_SEPARATOR = 1,
};

// Set on the button while the list is gone but the step that took it is
// not over.
constexpr uintptr_t MARK_JUST_CLOSED = 1;

FrameId Button(FrameId menu) {
    return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON);
}

FrameId List(FrameId menu) {
    return FrameGetChild(menu, CTL_LIST_ENTRIES);
}

void SwitchButtonOff(FrameId menu) {
    if (const FrameId button = Button(menu))
        FrameSendMessage(button, UI_CTL_DROP_MENU_BUTTON_MSG_SET_ON, FrameMsgValue(0), nullptr);
}

// Destroying the list is all that is done here: OnListNotify hears of it and does the rest, so the
// button is reset the same way when a press elsewhere closes the list. Does nothing while the menu
// is closed.
void CloseList(FrameId menu) {
    if (const FrameId list = List(menu))
        FrameDestroy(list);
}

// Steps by two to keep the kind's low bit: with entries at 0, 2 and 4 the next entry gets 6, and
// the first separator gets 1 whatever the entries. A gap is reused before a higher code is taken.
uint32_t FreeItemCode(FrameId list, uint32_t kind) {
    uint32_t code = kind;
    while (FrameGetChild(list, code))
        code += 2;
    return code;
}

// Returns 0 when the list could not be made or did not outlive its creation; OnButtonNotify then
// asks for no entries.
FrameId OpenList(FrameId menu) {
    ASSERTMSG(!FrameGetChild(menu, CTL_LIST_ENTRIES), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    const FrameId list = FrameCreate(menu, LIST_STYLES, CTL_LIST_ENTRIES, CtlFrameListProc, 0, nullptr);
    if (!FrameExists(list))
        return 0;
    FrameAddClass(list, UiCtlTipProc, 0);
    FrameSetRectAnchored(list, {0, 0}, {0, 0}, LIST_ANCHORS);
    return list;
}

void OnButtonNotify(FrameId menu, uint32_t notifyId) {
    if (notifyId == UI_CTL_DROP_MENU_BUTTON_OFF) {
        CloseList(menu);
        return;
    }
    if (notifyId != UI_CTL_DROP_MENU_BUTTON_ON)
        return;
    // The press that closed the list reaches the button after the list has
    // gone: it must not open it again.
    if (FrameGetUserData(Button(menu)) == MARK_JUST_CLOSED) {
        // The button has reported itself on, so it is put back to off to match the missing list.
        SwitchButtonOff(menu);
        return;
    }
    // The owner answers this by adding entries, which MenuAddEntry accepts only once the list
    // exists, hence the order.
    if (OpenList(menu))
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_FILL, 0, 0);
}

void OnListNotify(FrameId menu, const FrameMsgNotify& notify) {
    if (notify.notifyId == FRAME_NOTIFY_DESTROYING) {
        // The button's user data is the menu's own store for this mark, so an owner that fetches
        // the button must not keep data there. The update subscribed to below lets MenuUpdate take
        // the mark off, after which a press can open the menu again.
        if (const FrameId button = Button(menu))
            FrameSetUserData(button, MARK_JUST_CLOSED);
        FrameSubscribe(menu, FRAME_MSG_UPDATE);
        SwitchButtonOff(menu);
        return;
    }
    if (notify.notifyId != CTL_FLIST_NOTIFY_ITEM)
        return;
    // The frame list wraps an entry's notification in its own: param points to the inner one,
    // which has the entry's id in childId.
    const FrameMsgNotify* const item = reinterpret_cast<const FrameMsgNotify*>(notify.param);
    ASSERT(item);
    if (item->notifyId != UI_CTL_MENU_ENTRY_NOTIFY_CHOSEN)
        return;
    // Read before CloseList, which destroys the entry that holds it. The owner is told last, when
    // the list is already gone, and nothing here touches the menu afterwards.
    const uintptr_t userData = FrameGetUserData(item->childId);
    CloseList(menu);
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, userData, 0);
}

void MenuNotify(FrameId menu, const FrameMsgNotify& notify) {
    if (notify.childCode == UI_CTL_DROP_MENU_CHILD_BUTTON)
        OnButtonNotify(menu, notify.notifyId);
    else if (notify.childCode == CTL_LIST_ENTRIES)
        OnListNotify(menu, notify);
}

void MenuCreate(const FrameMsgHdr& hdr, const FrameMsgCreate& create) {
    const UiCtlDropMenuCreate* const param = reinterpret_cast<const UiCtlDropMenuCreate*>(create.data);
    ASSERTMSG(param, "msg.createParam");
    FrameCreate(hdr.frameId, BUTTON_STYLES, UI_CTL_DROP_MENU_CHILD_BUTTON, param->buttonProc,
                param->buttonParam, nullptr);
}

// Disabling closes an open list first, then the button follows the menu's state. Enabling does not
// open the list again.
void MenuEnable(const FrameMsgHdr& hdr, bool enabled) {
    if (!enabled)
        CloseList(hdr.frameId);
    if (const FrameId button = Button(hdr.frameId))
        FrameEnable(button, enabled);
}

// The menu is as large as its button; the list is a popup and does not count. Without a button the
// size is {0, 0}.
void MenuMeasure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    ASSERT(measure.result);
    FrameSize size = {0, 0};
    if (const FrameId button = Button(hdr.frameId))
        FrameMeasure(&size, button, {measure.width, measure.height});
    *measure.result = size;
}

// Runs once after a closing: it removes the mark set in OnListNotify and then its own
// subscription.
void MenuUpdate(const FrameMsgHdr& hdr) {
    if (const FrameId button = Button(hdr.frameId))
        FrameSetUserData(button, 0);
    FrameUnsubscribe(hdr.frameId, FRAME_MSG_UPDATE);
}

// MenuAddEntry finds the fields by adding the head's size to the block's address, which is right
// only if no padding lies between them.
static_assert(offsetof(UiCtlDropMenuEntry, fields) == sizeof(UiCtlDropMenuEntryHead));

// msg is a head followed by the entry's fields. The address of the fields becomes the entry's
// creation data, which UiCtlDropMenuEntryProc reads as UiCtlDropMenuEntryCreate; another entryProc
// must be given fields in the layout it expects.
void MenuAddEntry(const FrameMsgHdr& hdr, const void* msg, bool enabled) {
    const FrameId list = List(hdr.frameId);
    ASSERTMSG(list, "listFrame");
    const UiCtlDropMenuEntryHead* const head = static_cast<const UiCtlDropMenuEntryHead*>(msg);
    ASSERT(head);
    const uintptr_t fields = reinterpret_cast<uintptr_t>(head) + sizeof(UiCtlDropMenuEntryHead);
    const FrameProc proc = head->entryProc ? head->entryProc : UiCtlDropMenuEntryProc;
    const FrameId entry = CtlFrameListAddItem({list, 0, FreeItemCode(list, ITEM_KIND_ENTRY), proc, fields});
    if (!entry || !FrameExists(entry))
        return;
    // OnListNotify hands this value to the owner when the entry is chosen.
    FrameSetUserData(entry, head->userData);
    if (!enabled)
        FrameEnable(entry, false);
}

// The separator's procedure comes in through reply, which is an input here; null picks
// UiCtlSeparatorProc.
void MenuAddSeparator(const FrameMsgHdr& hdr, void* reply) {
    const FrameId list = List(hdr.frameId);
    ASSERTMSG(list, "listFrame");
    const FrameProc proc = reply ? reinterpret_cast<FrameProc>(reply) : UiCtlSeparatorProc;
    CtlFrameListAddItem({list, 0, FreeItemCode(list, ITEM_KIND_SEPARATOR), proc, 0});
}

void MenuGetButton(const FrameMsgHdr& hdr, void* reply) {
    FrameId* const buttonFrameId = static_cast<FrameId*>(reply);
    ASSERTMSG(buttonFrameId, "buttonFrameId");
    *buttonFrameId = Button(hdr.frameId);
}

// A closed menu needs nothing, as its next opening asks for the entries anyway. An open one stays
// open and is emptied first, so that the owner's new entries do not add to the old.
void MenuRefill(const FrameMsgHdr& hdr) {
    const FrameId list = List(hdr.frameId);
    if (!list)
        return;
    CtlFrameListClear(list);
    FrameNotifyParent(hdr.frameId, UI_CTL_DROP_MENU_NOTIFY_FILL, 0, 0);
}

} // namespace

// ---------------------------------------------------------------------------

int UiCtlBulletProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Cases that break go on to FrameDefProc as well; only the measure is settled here, so a
    // bullet measures 10 x 10 although its images are 13 x 13.
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlImageListProc);
        break;
    case FRAME_MSG_CLASS_INIT:
        BulletClassInit();
        break;
    case FRAME_MSG_CLASS_EXIT:
        BulletClassExit();
        break;
    case FRAME_MSG_CREATED:
        // A bullet starts out set. Later UI_CTL_BULLET_MSG_SET_STATE picks the clear image for 0
        // and the set one for any other value.
        CtlImageListSetImage(hdr.frameId, s_bulletImageList, UI_CTL_BULLET_IMAGE_SET);
        break;
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERT(margins);
        *margins = BULLET_MARGINS;
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        ASSERT(measure.result);
        *measure.result = BULLET_SIZE;
        return 1;
    }
    case UI_CTL_BULLET_MSG_SET_STATE:
        CtlImageListSetIndex(hdr.frameId,
                             FrameMsgGetValue(msg) ? UI_CTL_BULLET_IMAGE_SET : UI_CTL_BULLET_IMAGE_CLEAR);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlEditAutoCompleteProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        SetBase(msg, CtlEditAutocompleteProc);
        return 0;
    case FRAME_MSG_CREATE:
        // The game edit box's look goes on top of the whole chain: it
        // answers first, and passes on what is not its own.
        FrameAddClass(hdr.frameId, UiCtlEditBoxProc, 0);
        return 0;
    case CTL_EDIT_MSG_GET_POPUP_LOOK: {
        CtlEditPopupLook* const look = static_cast<CtlEditPopupLook*>(reply);
        ASSERT(look);
        *look = POPUP_LOOK;
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// Names no base class: what it does not answer itself it hands to UiCtlViewProc by direct call.
int UiCtlAutoCompletePopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CONTENT:
        return PopupContent(hdr, msg, reply);
    case FRAME_MSG_MARGINS: {
        FrameMargins* const margins = static_cast<FrameMargins*>(reply);
        ASSERT(margins);
        *margins = POPUP_MARGINS;
        // The two vertical margins, 4 and 2, change places along with the border, so the content
        // still fits inside the art when that is upside down.
        if (PopupFlipped(hdr.frameId)) {
            margins->bottom = POPUP_MARGINS.top;
            margins->top = POPUP_MARGINS.bottom;
        }
        return 1;
    }
    default:
        return UiCtlViewProc(hdr, msg, reply);
    }
}

int UiCtlAutoCompleteEntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The input method's candidates are plain words too.
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        SetBase(msg, UiCtlImeCandEntryProc);
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlDropMenuProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        MenuCreate(hdr, *static_cast<const FrameMsgCreate*>(msg));
        return 0;
    case FRAME_MSG_ENABLE:
        MenuEnable(hdr, FrameMsgGetValue(msg) != 0);
        return 0;
    case FRAME_MSG_NOTIFY:
        MenuNotify(hdr.frameId, *static_cast<const FrameMsgNotify*>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        MenuMeasure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        return 1;
    case FRAME_MSG_UPDATE:
        MenuUpdate(hdr);
        return 0;
    case UI_CTL_DROP_MENU_MSG_ADD_ENTRY:
        MenuAddEntry(hdr, msg, true);
        return 1;
    case UI_CTL_DROP_MENU_MSG_ADD_DISABLED:
        MenuAddEntry(hdr, msg, false);
        return 1;
    case UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR:
        MenuAddSeparator(hdr, reply);
        return 1;
    case UI_CTL_DROP_MENU_MSG_GET_BUTTON:
        MenuGetButton(hdr, reply);
        return 1;
    case UI_CTL_DROP_MENU_MSG_REFILL:
        MenuRefill(hdr);
        return 1;
    // Passed on unchanged, reply included, and the button's answer is returned; without a button
    // the answer is 0.
    case UI_CTL_DROP_MENU_MSG_SET_VALUE: {
        const FrameId button = Button(hdr.frameId);
        return button ? FrameSendMessage(button, UI_CTL_DROP_MENU_BUTTON_MSG_SET_VALUE, msg, reply) : 0;
    }
    default:
        // The menu has no base: what it does not name goes nowhere.
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId UiCtlDropMenuCreateFrame(FrameId parent, uint32_t styles, uint32_t childCode,
                                 const UiCtlDropMenuCreate& button) {
    return FrameCreate(parent, styles, childCode, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&button),
                       nullptr);
}

// For use after the fill notification and before the list closes: MenuAddEntry asserts that there
// is a list.
void UiCtlDropMenuAddEntry(FrameId menu, const UiCtlDropMenuEntryHead* block, bool enabled) {
    FrameSendMessage(menu, enabled ? UI_CTL_DROP_MENU_MSG_ADD_ENTRY : UI_CTL_DROP_MENU_MSG_ADD_DISABLED,
                     block, nullptr);
}

void UiCtlDropMenuAddSeparator(FrameId menu, FrameProc separatorProc) {
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, nullptr,
                     reinterpret_cast<void*>(separatorProc));
}

FrameId UiCtlDropMenuGetButton(FrameId menu) {
    FrameId button = 0;
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    return button;
}

void UiCtlDropMenuRefill(FrameId menu) {
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_REFILL, nullptr, nullptr);
}

// Looks the list up directly, with no message; 0 means the menu is closed.
FrameId UiCtlDropMenuGetList(FrameId menu) {
    return List(menu);
}
