// Input methods over SDL's text editing: the window owner's operations, the
// pre-filter and the translation of the layer's messages.

#include "base/os/ime/osime.h"
#include "base/os/ime/osimeint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// ---------------------------------------------------------------------------
// SDL's text input

// Without the video subsystem there is no text input to switch; the event
// states SDL would touch do not exist yet.
bool IVideoUp() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void ISdlStart() {
    if (IVideoUp())
        SDL_StartTextInput();
}

void ISdlStop() {
    if (IVideoUp())
        SDL_StopTextInput();
}

bool ISdlIsActive() {
    return IVideoUp() && SDL_IsTextInputActive();
}

void ISdlSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!IVideoUp())
        return;
    SDL_Rect rect = {left, top, right - left, bottom - top};
    SDL_SetTextInputRect(&rect);
}

void ISdlClear() {
    if (IVideoUp())
        SDL_ClearComposition();
}

constexpr IOsImeSdlCalls s_sdlCalls = {ISdlStart, ISdlStop, ISdlIsActive, ISdlSetRect, ISdlClear};

const IOsImeSdlCalls* s_sdl = &s_sdlCalls;

// ---------------------------------------------------------------------------
// State

OsImeComposition s_comp;
uint32_t s_language;
uint32_t s_window;     // the game window's SDL id; 0 before attaching
bool s_enabled;        // an edit field has input on
bool s_activeAtAttach; // SDL's text input before the game window took it
uint32_t s_uiLess;
bool s_hasRect;
int32_t s_rect[4]; // left, top, right, bottom in client pixels

// The operations that answer "none will come" say so once each.
enum : uint32_t {
    NOTICE_CLOSE_CANDIDATES = 1 << 0,
    NOTICE_SELECT_CANDIDATE = 1 << 1,
    NOTICE_SELECT_CANDIDATE_PAGE = 1 << 2,
    NOTICE_PAGE_DOWN = 1 << 3,
    NOTICE_PAGE_UP = 1 << 4,
    NOTICE_UI_LESS = 1 << 5,
};
uint32_t s_noticesLogged;

bool INoneWillCome(uint32_t notice, const char operation[], const char what[]) {
    if (!(s_noticesLogged & notice)) {
        s_noticesLogged |= notice;
        LogPrintA(2, "%s: the system's input method draws %s itself here; none will come", operation, what);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Posting

void IPost(uint32_t message, uint32_t value, void* block) {
    OsInputRecord record = {};
    record.window = s_window;
    record.message = message;
    record.value = value;
    record.block = block;
    OsInputPostRecord(record);
}

void IPostComposition() {
    IPost(OSIME_MSG_COMPOSITION, 0, IOsImeCompBuildBlock(s_comp));
}

uint32_t IConversion() {
    // SDL does not say whether the input method is open, nor in which mode:
    // it serves the edit field while input is on, when the player's
    // language has one.
    return s_enabled && s_language != IME_LANG_NONE ? OSIME_CONVERSION_OPEN : 0;
}

void ISetState(OsInputMsg* osMsg) {
    osMsg->kind = OS_INPUT_IME_STATE;
    osMsg->x = (int32_t)OSIME_SOURCE_IMM;
    osMsg->value = IConversion();
    osMsg->flag = s_language;
}

void IPostState() {
    OsInputMsg* const state = static_cast<OsInputMsg*>(MEM_ALLOC_ZERO(sizeof(OsInputMsg)));
    ISetState(state);
    IPost(OSIME_MSG_RECORD, 0, state);
}

// Another window's composition is not the game's edit field's. Before the
// game window is attached every composition is taken (and 0 names no window).
bool IForGameWindow(uint32_t window) {
    return !s_window || !window || window == s_window;
}

uint32_t IOnEdit(uint32_t window, const char utf8[], int32_t cursor, int32_t length) {
    if (IForGameWindow(window) && IOsImeOnEdit(&s_comp, utf8, cursor, length, s_language))
        IPostComposition();
    // Editing events make no window message of their own.
    return 1;
}

void IOnText(const SDL_TextInputEvent& text) {
    if (!IForGameWindow(text.windowID))
        return;
    // A pushed event need not be terminated.
    char utf8[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    memcpy(utf8, text.text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    utf8[SDL_TEXTINPUTEVENT_TEXT_SIZE] = 0;
    // The characters follow as the event's own window messages.
    if (IOsImeOnText(&s_comp, utf8))
        IPostComposition();
}

// The composition ends as it stands: its text is the result.
void IComplete() {
    if (!s_comp.composing)
        return;
    char16_t units[OSIME_COMPOSITION_MAX_UNITS];
    const uint32_t count = s_comp.end - s_comp.start;
    ASSERT(count <= OSIME_COMPOSITION_MAX_UNITS);
    memcpy(units, s_comp.text.Data() + s_comp.start, count * sizeof(char16_t));
    IOsImeCompResult(&s_comp, units, count);
    IPostComposition();
    for (uint32_t i = 0; i < count; ++i)
        IPost(OS_MSG_IME_CHAR, units[i], nullptr);
}

void ICancel() {
    if (!s_comp.composing)
        return;
    IOsImeCompEnd(&s_comp);
    IPostComposition();
}

bool IKindCarriesBlock(const OsInputRecord& record, uint32_t kind, OsInputMsg* osMsg) {
    if (!record.block)
        return false;
    osMsg->kind = kind;
    osMsg->block = record.block;
    return true;
}

// A kind without a block: one that came with a block anyway has it freed
// here, since a translated record's block is the reader's.
bool IKindWithoutBlock(const OsInputRecord& record, uint32_t kind, OsInputMsg* osMsg) {
    MemFree(record.block);
    osMsg->kind = kind;
    return true;
}

// The attached record's fields up to its block pointer, which is never read:
// a poster may attach just those.
constexpr size_t RECORD_FIELD_BYTES = offsetof(OsInputMsg, block);

bool ITranslateRecord(const OsInputRecord& record, OsInputMsg* osMsg) {
    if (!record.block || MemSize(record.block) < RECORD_FIELD_BYTES)
        return false;
    OsInputMsg attached = {};
    memcpy(&attached, record.block, RECORD_FIELD_BYTES);
    if (attached.kind != OS_INPUT_IME_STATE && attached.kind != OS_INPUT_IME_SELECTION)
        return false;
    osMsg->kind = attached.kind;
    osMsg->x = attached.x;
    osMsg->y = attached.y;
    osMsg->value = attached.value;
    osMsg->flag = attached.flag;
    MemFree(record.block);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The window owner's operations

void OsImeInitialize() {
    // Long compositions arrive whole (SDL_TEXTEDITING_EXT) rather than cut
    // into pieces whose cursor SDL counts from each piece.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The system's input method draws its candidate list and reading window.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = getenv(name);
        if (locale && *locale)
            break;
    }
    s_language = IOsImeLanguageFromLocale(locale);
    IOsImeCompReset(&s_comp);
}

void OsImeAttachWindow(uint32_t window) {
    s_window = window;
    s_activeAtAttach = s_sdl->isTextInputActive();
    // Input methods are off until an edit field asks: keys must reach the
    // game rather than an input method.
    s_enabled = false;
    s_sdl->stopTextInput();
}

void OsImeReleaseWindow(uint32_t) {
    if (s_activeAtAttach)
        s_sdl->startTextInput();
    else
        s_sdl->stopTextInput();
    s_window = 0;
    s_enabled = false;
    IOsImeCompReset(&s_comp);
    s_comp.text.SetCountExact(0);
}

void OsImeDisable(uint32_t) {
    // Stopping text input drops SDL's pending editing events: the end of the
    // composition would never be reported.
    ICancel();
    s_enabled = false;
    s_sdl->stopTextInput();
}

void OsImeEnable(uint32_t) {
    s_enabled = true;
    s_sdl->startTextInput();
    if (s_hasRect)
        s_sdl->setTextInputRect(s_rect[0], s_rect[1], s_rect[2], s_rect[3]);
    IPostState();
}

bool OsImeCloseCandidates(uint32_t, uint32_t) {
    return INoneWillCome(NOTICE_CLOSE_CANDIDATES, "OsImeCloseCandidates", "its candidate list");
}

bool OsImeSelectCandidate(uint32_t, uint32_t, uint32_t) {
    return INoneWillCome(NOTICE_SELECT_CANDIDATE, "OsImeSelectCandidate", "its candidate list");
}

bool OsImeSelectCandidatePage(uint32_t, uint32_t, uint32_t) {
    return INoneWillCome(NOTICE_SELECT_CANDIDATE_PAGE, "OsImeSelectCandidatePage", "its candidate list");
}

void OsImeCancelComposition(uint32_t) {
    ICancel();
    s_sdl->clearComposition();
}

void OsImeCompleteComposition(uint32_t) {
    IComplete();
    // The system's input method must not deliver the taken text once more.
    s_sdl->clearComposition();
}

bool OsImeSetUiLess(uint32_t uiLess) {
    const uint32_t value = uiLess ? 1 : 0;
    if (value != s_uiLess) {
        if (s_comp.composing) {
            IComplete();
            s_sdl->clearComposition();
        }
        s_uiLess = value;
    }
    if (value)
        return INoneWillCome(NOTICE_UI_LESS, "OsImeSetUiLess", "its candidate list and reading string");
    return true;
}

// ---------------------------------------------------------------------------
// The OS input layer's entry points

bool OsImeGetMessage(SDL_Event* event, bool* eaten) {
    *eaten = false;
    return SDL_PollEvent(event) != 0;
}

uint32_t OsImeFilterMessage(const SDL_Event& event) {
    switch (event.type) {
    case SDL_TEXTEDITING: {
        // A pushed event need not be terminated.
        char utf8[SDL_TEXTEDITINGEVENT_TEXT_SIZE + 1];
        memcpy(utf8, event.edit.text, SDL_TEXTEDITINGEVENT_TEXT_SIZE);
        utf8[SDL_TEXTEDITINGEVENT_TEXT_SIZE] = 0;
        return IOnEdit(event.edit.windowID, utf8, event.edit.start, event.edit.length);
    }
    case SDL_TEXTEDITING_EXT:
        return IOnEdit(event.editExt.windowID, event.editExt.text, event.editExt.start, event.editExt.length);
    case SDL_TEXTINPUT:
        IOnText(event.text);
        return 0;
    default:
        return 0;
    }
}

bool OsImeTranslateMessage(const OsInputRecord& record, OsInputMsg* osMsg) {
    ASSERT(osMsg);
    switch (record.message) {
    case OS_MSG_INPUT_LANG_CHANGE:
        ISetState(osMsg);
        return true;
    case OSIME_MSG_READING:
        return IKindCarriesBlock(record, OS_INPUT_IME_READING, osMsg);
    default:
        return false;
    }
}

bool OsImeTranslatePrivate(const OsInputRecord& record, OsInputMsg* osMsg) {
    ASSERT(osMsg);
    switch (record.message) {
    case OSIME_MSG_RECORD:
        return ITranslateRecord(record, osMsg);
    case OSIME_MSG_COMPOSITION:
        return IKindCarriesBlock(record, OS_INPUT_IME_COMPOSITION, osMsg);
    case OSIME_MSG_CANDIDATE_OPEN:
        return IKindCarriesBlock(record, OS_INPUT_IME_CANDIDATE_OPEN, osMsg);
    case OSIME_MSG_CANDIDATE_UPDATE:
        return IKindCarriesBlock(record, OS_INPUT_IME_CANDIDATE_UPDATE, osMsg);
    case OSIME_MSG_CANDIDATE_CLOSE:
        return IKindWithoutBlock(record, OS_INPUT_IME_CANDIDATE_CLOSE, osMsg);
    case OSIME_MSG_READING_UPDATE:
        return IKindCarriesBlock(record, OS_INPUT_IME_READING, osMsg);
    case OSIME_MSG_READING_CLOSE:
        return IKindWithoutBlock(record, OS_INPUT_IME_READING_CLOSE, osMsg);
    default:
        return false;
    }
}

void OsImeOnSetFocus() {
    // Some systems place the candidate window anew for each focus.
    if (s_enabled && s_hasRect)
        s_sdl->setTextInputRect(s_rect[0], s_rect[1], s_rect[2], s_rect[3]);
}

void OsImeOnKillFocus() {
    // The system's input method completes or drops its composition when the
    // window loses the focus and reports that like any other: nothing here.
}

void OsImeStoreText(const char16_t text[], uint32_t chars) {
    IOsImeCompStoreText(&s_comp, text, chars);
}

void OsImeStoreTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    s_rect[0] = left;
    s_rect[1] = top;
    s_rect[2] = right;
    s_rect[3] = bottom;
    s_hasRect = true;
    if (s_enabled)
        s_sdl->setTextInputRect(left, top, right, bottom);
}

void OsImeStoreSelection(uint32_t caret, uint32_t start, uint32_t end) {
    IOsImeCompStoreSelection(&s_comp, caret, start, end);
}

bool OsImePageDown() {
    return INoneWillCome(NOTICE_PAGE_DOWN, "OsImePageDown", "its candidate pages");
}

bool OsImePageUp() {
    return INoneWillCome(NOTICE_PAGE_UP, "OsImePageUp", "its candidate pages");
}

// ---------------------------------------------------------------------------
// Internal

void IOsImeSetSdlCalls(const IOsImeSdlCalls* calls) {
    s_sdl = calls ? calls : &s_sdlCalls;
}

void IOsImeReset() {
    IOsImeCompReset(&s_comp);
    s_language = IME_LANG_NONE;
    s_window = 0;
    s_enabled = false;
    s_activeAtAttach = false;
    s_uiLess = 0;
    s_hasRect = false;
    s_noticesLogged = 0;
}

const OsImeComposition& IOsImeGetComposition() {
    return s_comp;
}

uint32_t IOsImeGetLanguage() {
    return s_language;
}
