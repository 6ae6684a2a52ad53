// The interface module's own parts: what its files share.
#pragma once

#include "engine/frame/frtree.h"

#include "game/ui/ui.h"

#include <cstdint>

// Whether the game view is live (the exit prompt offers to leave it).
bool IUiGameIsViewLive();
// The state machine's start: whether the start record's login is awaited.
void IUiGameSetLoginPending(bool pending);
// The start record's character the selection travels with (null: none).
void IUiGameSetCharacter(const char16_t character[]);
void IUiGameReset();

// A dialog box of the message box's look, centred in its parent, modal.
FrameId IUiDlgCreateBox(FrameId parent, uint32_t childCode, uint32_t styles, const char16_t codedBody[],
                        FrameProc proc, uintptr_t createParam);
// The class under the module's dialogs, over the engine's message box; the
// create parameter of the chain's top class is a DlgCreate of uidlg.cpp.
int IUiDlgBoxProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// Answers FRAME_MSG_GET_BASE_CLASS for a dialog class over IUiDlgBoxProc,
// passing the create data down the chain.
void IUiDlgBoxBase(const FrameMsgGetBaseClass& base);
// The message dialog's class: every button notifies the parent
// UI_DLG_NOTIFY_DISMISSED, button 6 UI_DLG_NOTIFY_CONFIRMED, with the value
// it was created with; then it goes.
int IUiDlgMessageProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The texts the interface shows, by their ids in the string files
// (data/text/english.txt has the English). The ids above 99900 are the
// interface's own, clear of every id the game's data gives a text.
enum : uint32_t {
    UI_TEXT_OK = 23,
    UI_TEXT_CANCEL = 24,
    UI_TEXT_QUIT = 25,
    UI_TEXT_STAY = 26,
    UI_TEXT_LOGIN = 173,
    UI_TEXT_NET_WAIT = 342,
    UI_TEXT_EXIT_QUESTION = 1145,
    UI_TEXT_LEAVE_GAME = 58772,
    UI_TEXT_RETRY = 99920,
    UI_TEXT_OPEN = 99921,
    UI_TEXT_URL_QUESTION = 99922, // {s1} the address
    UI_TEXT_GAME_CONNECTION_LOST = 99923,
    UI_TEXT_PASSWORD_AGAIN = 99924,
    UI_TEXT_ERROR_WITH_DETAIL = 99925, // {s1} what failed, {s2} the detail, {s3} the code
    UI_TEXT_ERROR = 99926,             // {s1} what failed, {s2} the code
    UI_TEXT_ERROR_NO_SERVER = 99927,
    UI_TEXT_ERROR_DISCONNECTED = 99928,
    UI_TEXT_ERROR_NOT_LOGGED_IN = 99929,
    UI_TEXT_ERROR_BAD_LOGIN = 99930,
    UI_TEXT_ERROR_PROTOCOL = 99931,
    UI_TEXT_ERROR_LOGIN_UNAVAILABLE = 99932,
    UI_TEXT_ERROR_FAILED = 99933,
    UI_TEXT_STATE_NONE = 99935, // and on by state, the login's excepted
    UI_TEXT_LOADING_DONE = 99945,
    UI_TEXT_STORE = 99946,
};
// The text a state's stand-in screen shows.
uint32_t IUiStateTextId(uint32_t state);

// Screenshots: registers the key handling on the root.
void IUiShotRegister(FrameId root);
bool IUiShotOnKey(uint32_t key);
// The pictures folder from the parts the environment and the user's
// "user-dirs.dirs" give: the value of XDG_PICTURES_DIR in that file's text
// (bytes), "$HOME" expanded; false when the text names none.
bool IUiParseUserDirs(const char text[], uint32_t bytes, const char16_t home[], char16_t dst[],
                      unsigned chars);

// Web addresses: the root's handling of UI_MSG_OPEN_URL.
void IUiUrlOnOpenRequest(const char url[], uint32_t bytes);
void IUiUrlOnPromptAnswer(bool open);
void IUiUrlReset();

// Ends the run through the quit procedure of the seam.
void IUiQuit();
