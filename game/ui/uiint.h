// The interface module's own parts: what its files share.
#pragma once

#include "engine/frame/frtree.h"

#include "game/ui/ui.h"

#include <cstdint>

// Whether the game view is live (the exit prompt offers to leave it).
bool IUiGameIsViewLive();
// The state machine's start: whether the start record's login is awaited.
void IUiGameSetLoginPending(bool pending);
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
// A coded string of a plain text (the built-in "{s1}").
const char16_t* IUiCodedLiteral(const char16_t text[]);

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
