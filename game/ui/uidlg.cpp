// The shell's dialogs: message, error (by code, by result record, of the
// network), the re-authentication wrapper and dialog and the exit prompt. They are game message boxes in the
// game's dialog look, with a class of their own above, which takes the buttons' clicks and tells the creator
// what the player chose.
#include "game/ui/uiint.h"

#include "game/ui/dialog/uictldlg.h"

#include "net/gamelib/gcapi.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

constexpr float DIALOG_WIDTH = 420;
constexpr float DIALOG_HEIGHT = 170;

// The frame styles a caller may add to a message dialog.
constexpr uint32_t DLG_CALLER_STYLES = 0x7FF;

// The box's own class: what the creator asked of it.
struct DlgCreate {
    const char16_t* body;
    uintptr_t param; // the dialog kind's own
};

// In the middle of the screen, whatever the parent: a dialog of a small
// panel would otherwise sit off the screen's middle, or past its edge.
void CenterOnScreen(FrameId frame, float width, float height) {
    // On a 1024 by 768 screen a 420 by 170 box starts at (302, 299).
    FrameSize screen = {};
    FrameGetScreenSize(&screen);
    FramePoint at = {(screen.width - width) / 2, (screen.height - height) / 2};
    if (const FrameId parent = FrameGetParent(frame))
        FrameMapPoint(&at, 0, at, parent);
    FrameSetRect(frame, at, {width, height});
}

// Notifies the creator and goes.
void Finish(FrameId frame, uint32_t notifyId, uintptr_t value) {
    // A frame that the parent destroyed meanwhile counts as destroying.
    FrameNotifyParent(frame, notifyId, value, 0);
    // The parent's handler may have destroyed the frame during the notification, or this does it
    // now; either way the handlers return right after Finish and leave the frame alone.
    if (!FrameIsDestroying(frame))
        FrameDestroy(frame);
}

} // namespace

// The class under every dialog of the module, over the engine's message box:
// its body is a text control, whose text a screen (and a test) can read.
void IUiDlgBoxBase(const FrameMsgGetBaseClass& base) {
    *base.baseProc = IUiDlgBoxProc;
    *base.baseData = base.data;
}

namespace {

// The middle of the class chain. The dialog kinds above name it as their base through
// IUiDlgBoxBase, which passes the DlgCreate pointer on unchanged; this class takes the body out of
// it and hands just that to the game's message box below.
struct CDlgBox {
    // The game message box below gives the buttons; the body stays a text
    // control.
    int OnGetPartProcs(const FrameCall& call, DlgMsgPartProcs* procs) {
        ASSERT(procs);
        // The box below fills in its parts first; set earlier, textProc could be overwritten by
        // it.
        call.Default();
        procs->textProc = CtlTextProc;
        return 1;
    }

    static void OnBaseClass(const FrameMsgGetBaseClass& base) {
        *base.baseProc = UiCtlDlgMsgProc;
        const DlgCreate* const create = reinterpret_cast<const DlgCreate*>(base.data);
        *base.baseData = create ? (uintptr_t)create->body : 0;
    }
    using Handlers = TFrameHandlers<FrameOn<DlgMsgGetPartProcsMsg, &CDlgBox::OnGetPartProcs>>;
};

// Message and error dialogs: any button dismisses, button 6 confirms.
struct CDlgMessage {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
        // The DlgCreate lives on the stack of IUiDlgCreateBox, so param is copied while the frame
        // is being created. The creation data must be a DlgCreate, as that function passes it.
        m_value = reinterpret_cast<const DlgCreate*>(create.data)->param;
        return call.Default();
    }
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return call.Default();
        if (notify.childCode != DLG_MSG_CHILD_BUTTON_2 && notify.childCode != DLG_MSG_CHILD_BUTTON_4 &&
            notify.childCode != DLG_MSG_CHILD_BUTTON_6)
            return call.Default();
        // The creator gets back the value it gave: for an error dialog that is the error code, so
        // one handler can tell which failure is being retried.
        Finish(call.Id(),
               notify.childCode == DLG_MSG_CHILD_BUTTON_6 ? UI_DLG_NOTIFY_CONFIRMED : UI_DLG_NOTIFY_DISMISSED,
               m_value);
        return 1;
    }

    static void OnBaseClass(const FrameMsgGetBaseClass& base) { IUiDlgBoxBase(base); }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CDlgMessage::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY, &CDlgMessage::OnNotify>>;

private:
    uintptr_t m_value = 0; // handed back with the notification
};

} // namespace

int IUiDlgBoxProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CDlgBox>::Proc(hdr, msg, reply);
}

int IUiDlgMessageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CDlgMessage>::Proc(hdr, msg, reply);
}

namespace {

// The text of what an error code says failed.
uint32_t ErrorDescription(uint32_t code) {
    switch (code) {
    case GC_RESULT_NO_SERVER:
        return UI_TEXT_ERROR_NO_SERVER;
    case GC_RESULT_DISCONNECTED:
        return UI_TEXT_ERROR_DISCONNECTED;
    case GC_RESULT_NOT_LOGGED_IN:
        return UI_TEXT_ERROR_NOT_LOGGED_IN;
    case GC_RESULT_BAD_LOGIN:
        return UI_TEXT_ERROR_BAD_LOGIN;
    case GC_RESULT_PROTOCOL:
        return UI_TEXT_ERROR_PROTOCOL;
    case GC_RESULT_LOGIN_UNAVAILABLE:
        return UI_TEXT_ERROR_LOGIN_UNAVAILABLE;
    // Codes without a text of their own share the general one; the number in the body still tells
    // them apart.
    default:
        return UI_TEXT_ERROR_FAILED;
    }
}

FrameId CreateErrorDialog(FrameId parent, uint32_t childCode, uint32_t code, const char16_t text[]) {
    // The code in three digits, as support quotes it.
    char16_t number[16];
    StrPrintf(number, 16, u"%03u", code);
    const char16_t* const description = TextEncode(ErrorDescription(code));
    const char16_t* body;
    if (text && *text) {
        // A server's name or a typed name: a line of it is enough.
        char16_t detail[65];
        StrCopy(detail, text, 65);
        // The description is already coded text and goes in as a coded parameter, while the detail
        // and the number are plain characters and go in as literals. With a detail the number
        // moves from the second parameter to the third.
        body = TextEncodeParams(UI_TEXT_ERROR_WITH_DETAIL, TEXT_PARAM_CODED1, description,
                                TEXT_PARAM_LITERAL2, detail, TEXT_PARAM_LITERAL3, number, 0);
    } else {
        body =
            TextEncodeParams(UI_TEXT_ERROR, TEXT_PARAM_CODED1, description, TEXT_PARAM_LITERAL2, number, 0);
    }
    const bool retry = UiErrorOffersRetry(code);
    // A retry needs two answers: button 6, reported as confirmed, and button 4, reported as
    // dismissed. Other errors are only acknowledged, with button 2.
    const uint32_t styles = retry ? DLG_MSG_STYLE_BUTTON_6 | DLG_MSG_STYLE_BUTTON_4 : 0;
    const FrameId dialog = IUiDlgCreateBox(parent, childCode, styles, body, IUiDlgMessageProc, code);
    if (retry) {
        DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_6, TextEncode(UI_TEXT_RETRY));
        DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_4, TextEncode(UI_TEXT_CANCEL));
    } else {
        DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_2, TextEncode(UI_TEXT_OK));
    }
    LogPrintA(1, "Ui: error dialog %u (code %03u)", childCode, code);
    return dialog;
}

// ---------------------------------------------------------------------------
// Re-authentication.

enum : uint32_t {
    AUTH_CHILD_PASSWORD = 20,
    WRAPPER_CHILD_AUTH = 0,
};

struct CAuth {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        const FrameId edit = CtlEditCreate(call.Id(), CTL_EDIT_STYLE_PASSWORD, AUTH_CHILD_PASSWORD);
        CtlEditSetMaxChars(edit, GC_PASSWORD_CHARS);
        FrameSetRect(edit, {20, 60}, {DIALOG_WIDTH - 40, 24});
        return call.Default();
    }
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return call.Default();
        if (notify.childCode == DLG_MSG_CHILD_BUTTON_6) {
            // This copy is wiped on both ways out of the branch, the one for an empty field
            // included; a new return here needs the same.
            char16_t password[GC_PASSWORD_CHARS];
            const FrameId edit = FrameGetChild(call.Id(), AUTH_CHILD_PASSWORD);
            const uint32_t chars = CtlEditGetText(edit, GC_PASSWORD_CHARS, password);
            // Emptied as soon as it is read, so the password does not stay in the control
            // whichever way the click ends.
            CtlEditSetText(edit, u"");
            // An empty field keeps the dialog open: the click is taken, but no login is asked for
            // and the parent hears nothing.
            if (!chars) {
                MemWipe(password, sizeof(password));
                return 1;
            }
            // The account name of the last login; the password is not kept.
            GcPortalLogin(nullptr, password, nullptr);
            MemWipe(password, sizeof(password));
            // 6 tells the wrapper that a password was handed over, not that the login succeeded:
            // the result of GcPortalLogin is not looked at here.
            Finish(call.Id(), 6, 0);
            return 1;
        }
        if (notify.childCode == DLG_MSG_CHILD_BUTTON_4) {
            // What was typed is cleared before 7 goes out, as the dialog may be gone once the
            // parent has been told.
            CtlEditSetText(FrameGetChild(call.Id(), AUTH_CHILD_PASSWORD), u"");
            Finish(call.Id(), 7, 0);
            return 1;
        }
        return call.Default();
    }

    static void OnBaseClass(const FrameMsgGetBaseClass& base) { IUiDlgBoxBase(base); }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CAuth::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY, &CAuth::OnNotify>>;
};

int AuthProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CAuth>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// The exit prompt: 6 quits, 4 stays, 2 (in the game) leaves the game.

struct CExitPrompt {
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return call.Default();
        const FrameId frame = call.Id();
        switch (notify.childCode) {
        case DLG_MSG_CHILD_BUTTON_6:
            LogPrintA(1, "Ui: the player quits");
            // The prompt goes first, so it is already closed when the quit, or the logout in the
            // case further down, takes its course.
            FrameDestroy(frame);
            IUiQuit();
            return 1;
        case DLG_MSG_CHILD_BUTTON_4:
            FrameDestroy(frame);
            return 1;
        case DLG_MSG_CHILD_BUTTON_2:
            FrameDestroy(frame);
            UiGameLogout();
            return 1;
        default:
            return call.Default();
        }
    }

    static void OnBaseClass(const FrameMsgGetBaseClass& base) { IUiDlgBoxBase(base); }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_NOTIFY, &CExitPrompt::OnNotify>>;
};

int ExitPromptProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CExitPrompt>::Proc(hdr, msg, reply);
}

// The wrapper around the re-authentication dialog: the dialog's answer
// becomes the wrapper's.
struct CReauthWrapper {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        // The dialog becomes a child of the wrapper, so its 6 and 7 arrive in OnNotify here rather
        // than at the wrapper's creator.
        UiAuthDialogCreate(call.Id(), WRAPPER_CHILD_AUTH);
        return call.Default();
    }
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
        if (notify.childCode != WRAPPER_CHILD_AUTH || (notify.notifyId != 6 && notify.notifyId != 7))
            return call.Default();
        // A 6 leaves as confirmed and a 7 as dismissed. The wrapper goes away here while the
        // dialog is still inside its own Finish, one case for which Finish asks whether its frame
        // is already being destroyed.
        Finish(call.Id(), notify.notifyId == 6 ? UI_DLG_NOTIFY_CONFIRMED : UI_DLG_NOTIFY_DISMISSED, 0);
        return 1;
    }

    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CReauthWrapper::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY, &CReauthWrapper::OnNotify>>;
};

} // namespace

FrameId IUiDlgCreateBox(FrameId parent, uint32_t childCode, uint32_t styles, const char16_t codedBody[],
                        FrameProc proc, uintptr_t createParam) {
    if (!parent)
        parent = UiGetRoot();
    ASSERT(proc);
    // Lives only until this function returns, so a dialog class must copy what it needs while
    // FrameCreate runs. codedBody is passed on as a pointer and not copied here.
    DlgCreate create = {codedBody, createParam};
    const FrameId dialog =
        FrameCreate(parent, styles | FRAME_STYLE_MODAL, childCode, proc, (uintptr_t)&create, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    CenterOnScreen(dialog, DIALOG_WIDTH, DIALOG_HEIGHT);
    return dialog;
}

FrameId UiMessageDialogCreate(FrameId parent, uint32_t childCode, const char16_t codedText[], uint32_t value,
                              uint32_t flags) {
    // Bits above 0x7FF are dropped, so flags of 0x1803 arrive as 0x003 and a caller cannot reach
    // the other frame styles. The value comes back with the dialog's notification.
    const FrameId dialog =
        IUiDlgCreateBox(parent, childCode, flags & DLG_CALLER_STYLES, codedText, IUiDlgMessageProc, value);
    DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_2, TextEncode(UI_TEXT_OK));
    return dialog;
}

bool UiErrorOffersRetry(uint32_t errorCode) {
    return errorCode == GC_RESULT_NO_SERVER || errorCode == GC_RESULT_DISCONNECTED;
}

FrameId UiErrorDialogFromCode(FrameId parent, uint32_t childCode, uint32_t errorCode) {
    // Success and a cancelled request are no errors to show: no dialog is made and 0 is returned,
    // which callers must allow for.
    if (errorCode == GC_RESULT_OK || errorCode == GC_RESULT_CANCELLED)
        return 0;
    return CreateErrorDialog(parent, childCode, errorCode, nullptr);
}

FrameId UiErrorDialogFromRecord(FrameId parent, uint32_t childCode, uint32_t resultKind, const void* record,
                                uint32_t recordBytes) {
    CByteReader reader(record, recordBytes);
    // The code is the record's first four bytes, low byte first: 05 00 00 00 reads as 5. What
    // follows it is not read.
    uint32_t code = reader.ReadLe32();
    // Checked after the read, since a record shorter than four bytes shows up only there; it is
    // then reported as a protocol error.
    if (reader.Failed()) {
        LogPrintA(2, "Ui: result %u has no code (%u bytes)", resultKind, recordBytes);
        code = GC_RESULT_PROTOCOL;
    }
    // Caught before the general path, which would show this code in an error box with no field for
    // the password.
    if (code == UI_ERROR_REAUTHENTICATE) {
        // FrameCreate is called directly here, so the root has to be filled in as IUiDlgCreateBox
        // does for the other dialogs.
        if (!parent)
            parent = UiGetRoot();
        return FrameCreate(parent, 0, childCode, UiReauthWrapperProc, 0, nullptr);
    }
    return UiErrorDialogFromCode(parent, childCode, code);
}

FrameId UiErrorDialogNet(FrameId parent, uint32_t childCode, uint32_t error, const char16_t text[]) {
    if (error == GC_RESULT_OK || error == GC_RESULT_CANCELLED)
        return 0;
    return CreateErrorDialog(parent, childCode, error, text);
}

int UiReauthWrapperProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CReauthWrapper>::Proc(hdr, msg, reply);
}

FrameId UiAuthDialogCreate(FrameId parent, uint32_t childCode) {
    const char16_t* const body = TextEncode(UI_TEXT_PASSWORD_AGAIN);
    const FrameId dialog = IUiDlgCreateBox(parent, childCode, DLG_MSG_STYLE_BUTTON_6 | DLG_MSG_STYLE_BUTTON_4,
                                           body, AuthProc, 0);
    DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_6, TextEncode(UI_TEXT_OK));
    DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_4, TextEncode(UI_TEXT_CANCEL));
    return dialog;
}

bool UiShowExitPrompt() {
    const FrameId root = UiGetRoot();
    const UI_STATE state = UiGetState();
    // In these states, or with no root, no prompt is made and the caller gets false; true means
    // that a prompt is open.
    if (!root || state == UI_STATE_NONE || state == UI_STATE_START || state == UI_STATE_LOADING ||
        state == UI_STATE_DISCONNECTED)
        return false;
    // Asking again while the prompt is open counts as success and does not put a second one over
    // the first.
    if (FrameGetChild(root, UI_ROOT_CHILD_EXIT_PROMPT))
        return true;
    // Read once, so that the leave button's style and its label are added together or not at all.
    const bool inGame = IUiGameIsViewLive();
    uint32_t styles = DLG_MSG_STYLE_BUTTON_6 | DLG_MSG_STYLE_BUTTON_4;
    if (inGame)
        styles |= DLG_MSG_STYLE_BUTTON_2;
    const FrameId dialog = IUiDlgCreateBox(root, UI_ROOT_CHILD_EXIT_PROMPT, styles,
                                           TextEncode(UI_TEXT_EXIT_QUESTION), ExitPromptProc, 0);
    DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_6, TextEncode(UI_TEXT_QUIT));
    DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_4, TextEncode(UI_TEXT_STAY));
    if (inGame)
        DlgMsgSetLabel(dialog, DLG_MSG_CHILD_BUTTON_2, TextEncode(UI_TEXT_LEAVE_GAME));
    return true;
}
