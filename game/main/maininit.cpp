// The game's init handler and its quit handler, on the interactive
// context's worker.
//
// Init, in order, each step with its log line: the context's handlers (quit,
// application activation, focus gained and lost, step), the frame-rate cap
// ("-fps", else the preference), the random generator seeded from the
// clock, the text language and the string key's check, the patcher's
// download service, the game connection with the start record, the
// graphics device (windowed, its size from "-width" and "-height", else
// 1024 x 768), the user interface (the fonts, the frame system, the
// post-processing's support check on the device the frame system
// validated, the interface preferences, the interface module), the sound
// device chosen on the command line, the model system's texture effects
// table from the data archive and its impostors' sheets, the root frame with the shell's build
// tag and download bar inside it, and the string files its first screen
// asked for. A device that cannot be made ends the run with code 1.
//
// Quit, in order: the preferences are saved, the user interface closes (the
// root and the frame system), the game connection logs out, the sound layer
// stops, the texture effects table lets go of its textures, the model
// impostors of their pictures and sheets, post-processing lets go of the
// device's render targets, and the graphics device goes.

#include "game/main/mainint.h"

#include "game/download/dlpatch.h"
#include "game/main/capture.h"
#include "game/main/rootview.h"
#include "game/net/cli/netcli.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/ui.h"
#include "game/ui/uifonts.h"

#include "game/const/consttext.h"

#include "engine/frame/frdraw.h"
#include "engine/gr/grdevice.h"
#include "engine/model/amet/amet.h"
#include "engine/model/model.h"
#include "engine/services/postproc.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "base/crypt/cptapi.h"
#include "base/os/file.h"
#include "base/os/ostime.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/random.h"
#include "base/rtl/core/str.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t GAME_FRAMES_PER_SECOND = 60;
// In the background the game draws for nobody: it keeps time at a slow pace.
constexpr uint32_t BACKGROUND_FRAMES_PER_SECOND = 10;
constexpr int32_t GAME_WINDOW_WIDTH = 1024;
constexpr int32_t GAME_WINDOW_HEIGHT = 768;
// Smaller windows cannot hold the interface; larger ones no screen has.
constexpr uint32_t GAME_WINDOW_MIN_SIDE = 480;
constexpr uint32_t GAME_WINDOW_MAX_SIDE = 8192;
// How long the init waits for the first screen's string files.
constexpr uint32_t FIRST_TEXTS_WAIT_MS = 2000;
// The archive files of the sound categories and of the room presets.
constexpr FileId SOUND_CATEGORY_FILE_ID = 175192;
constexpr FileId SOUND_EAX_PRESETS_FILE_ID = 175191;

// The language slots whose string files the text system is given, in the
// order it is given them.
const uint32_t s_textLanguages[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// The game's graphics device, from the init handler to the quit event.
HGrDevice s_device;
// The frame-rate cap in the foreground.
uint32_t s_framesPerSecond;
// The frame system and the interface run (the device could be made).
bool s_interfaceStarted;

// The password of the start record, from the environment until the login
// has it; the login wipes it.
constexpr unsigned PASSWORD_CHARS = 256;
constexpr char PASSWORD_VARIABLE[] = "KESTRUNE_PASSWORD";
char16_t s_password[PASSWORD_CHARS];

// A window side from the command line, or the default when none or one out
// of range was given.
int32_t GetWindowSide(uint32_t id, int32_t fallback) {
    const uint32_t side = ParamGetValue(id);
    if (!side)
        return fallback;
    if (side >= GAME_WINDOW_MIN_SIDE && side <= GAME_WINDOW_MAX_SIDE)
        return (int32_t)side;
    LogPrint(2, u"Init: a window side of %u is outside %u to %u: %d is used", side, GAME_WINDOW_MIN_SIDE,
             GAME_WINDOW_MAX_SIDE, fallback);
    return fallback;
}

// The device of the game window, windowed; false when no driver can make
// one.
bool CreateGameDevice() {
    s_device = GrDeviceCreate(0, 0, nullptr);
    if (!s_device)
        return false;
    const int32_t width = GetWindowSide(PARAM_VALUE_WIDTH, GAME_WINDOW_WIDTH);
    const int32_t height = GetWindowSide(PARAM_VALUE_HEIGHT, GAME_WINDOW_HEIGHT);
    GrDeviceSetTitle(s_device, u"Kestrune");
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
    if (ParamGetFlag(PARAM_FLAG_PERF)) {
        // The overlay belongs to the driver's device, which the first
        // settings make: they go first.
        GrDeviceValidate(s_device);
        GrDeviceSetDebugMode(s_device, 1);
    }
    LogPrint(1, u"Init: graphics device created (%d x %d, windowed)", width, height);
    return true;
}

// Support is a property of the device, tested once it stands (the frame
// system validated it); a device without it draws every frame directly.
void DetectPostProcessing() {
    PostProcDetectSupport();
    LogPrint(1, u"Init: post-processing %s",
             PostProcIsSupported() ? u"supported" : u"not supported: frames are drawn directly");
}

HFile FetchStringFile(const char16_t path[], uint32_t* error) {
    return FileOpen(path, FILE_OPEN_READ, error);
}

// A missing string file was logged already; a text that is neither the
// check's nor the missing one's placeholder was read under another key.
void OnTextKeyChecked(void*, const char16_t text[]) {
    const uint32_t language = TextGetLanguage();
    if (!StrCmp(text, CONST_TEXT_KEY_CHECK_TEXT)) {
        LogPrint(1, u"Text: the enciphered strings of language %u read under the string key", language);
        return;
    }
    char16_t placeholder[32];
    StrPrintf(placeholder, 32, u"[#%u]", CONST_TEXT_KEY_CHECK_ID);
    if (StrCmp(text, placeholder))
        LogPrint(2,
                 u"Text: the enciphered strings of language %u do not read under the string key (-textkey)",
                 language);
}

void GameStepBegin(const EventHdr& hdr, const void* payload) {
    const EventStepData* const data = static_cast<const EventStepData*>(payload);
    ASSERT(hdr.bytes == sizeof(*data));
    TextUpdate(data->elapsedMs);
    RootViewUpdate();
    // No map runs yet, whose update would step the sound layer after it
    // placed the listener: the shell's step does it, once a frame.
    SndUpdate();
}

void GameStepEnd(const EventHdr&, const void*) {
    TextReleaseTempBuffers();
}

// The context's text language and the text system's part of every step
// (the tables were handed over on the first thread): its upkeep runs before
// the frames see the step, so decodes completed by it reach them in the same
// step; the temporary coded strings go back after the frames drew.
void InitText() {
    if (ParamIsGiven(PARAM_VALUE_LANGUAGE)) {
        const uint32_t language = ParamGetValue(PARAM_VALUE_LANGUAGE);
        if (language < TEXT_LANGUAGES)
            TextSetLanguage(language);
        else
            LogPrint(2, u"Init: there is no text language %u (-language): the default stays", language);
    }
    TextDecode(TextEncode(CONST_TEXT_KEY_CHECK_ID), OnTextKeyChecked, nullptr);
    LogPrint(1, u"Init: text tables set (language %u)", TextGetLanguage());
}

// The servers of the start record. The login wipes the password once it
// has it: nothing keeps it for the rest of the run.
void StartNet() {
    NetCliStart start = {};
    start.authServer = ParamGetString(PARAM_STRING_AUTH_SERVER);
    start.accountName = ParamGetString(PARAM_STRING_EMAIL);
    start.password = s_password[0] ? s_password : nullptr;
    NetCliInitialize(start);
    LogPrint(1, u"Init: game connection started");
}

// The cap of the foreground: "-fps", else the preference (60 unless the
// player chose otherwise; the display's own rate is not known here: 60).
uint32_t GetFrameRateLimit() {
    if (ParamIsGiven(PARAM_VALUE_FPS))
        return ParamGetValue(PARAM_VALUE_FPS);
    switch (PrefGetEnumValue(PREF_ENUM_FPS_LIMIT)) {
    case 0:
        return 0;
    case 1:
        return 30;
    default:
        return GAME_FRAMES_PER_SECOND;
    }
}

// A type's volume as the layer holds it, in percent (the layer keeps
// millibels: the stored percent comes back rounded).
uint32_t VolumePercent(uint32_t type) {
    return (uint32_t)(SndGetVolume(type) * 100.0f + 0.5f);
}

// The sound device from the command line: "-nosound" chooses none,
// "-mute" the mute device, "-dsound" DirectSound, else the automatic choice
// (the sound kit device with software 3D). The outputs' own switches go to
// the layer as key values, which the outputs read when they start. The
// player's options apply before the start, as the device depends on them;
// the type and master volumes after it, so that the first sound already
// plays at them. Without an output the layer logs its failed start and the
// game runs on silent.
void StartSound() {
    const bool none = ParamGetFlag(PARAM_FLAG_NO_SOUND);
    const bool mute = ParamGetFlag(PARAM_FLAG_SOUND_MUTE);
    const bool dsound = ParamGetFlag(PARAM_FLAG_SOUND_DSOUND);
    const bool asio = ParamGetFlag(PARAM_FLAG_SOUND_ASIO);
    const bool winmm = ParamGetFlag(PARAM_FLAG_SOUND_WINMM);
    const bool fastBuffers = ParamGetFlag(PARAM_FLAG_SOUND_FAST_BUF);
    uint32_t type = SND_DEVICE_AUTOMATIC;
    const char16_t* choice = u"the default output";
    if (none) {
        type = SND_DEVICE_NULL;
        choice = u"none (-nosound)";
    } else if (mute) {
        type = SND_DEVICE_MUTE;
        choice = u"the mute device (-mute)";
    } else if (dsound) {
        type = SND_DEVICE_DIRECT_SOUND;
        choice = u"DirectSound on the default output (-dsound)";
    }
    SndSetDeviceType(type);
    if (asio)
        SndSetKeyValue(SND_KEY_OUTPUT_ASIO, 1);
    if (winmm)
        SndSetKeyValue(SND_KEY_OUTPUT_WINMM, 1);
    if (fastBuffers)
        SndSetKeyValue(SND_KEY_FAST_BUFFERS, 1);
    // Off screen too the game has a window of its own; the devices only
    // need one to exist.
    void* const window = GrDeviceGetWindow(s_device);
    SndSetWindow(window ? window : (void*)&s_device);
    SndSetHardware3d(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D) != 0);
    SndSetOptimizeStereo(PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO) != 0);
    SndSetQuality((int32_t)PrefGetValue(PREF_VALUE_SOUND_QUALITY));
    SndSetGlobalFocus(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS) != 0);
    SndSetEax(PrefGetFlag(PREF_FLAG_SOUND_EAX) != 0);
    char16_t categories[FILE_ID_PATH_CHARS];
    FileMakeIdPath(categories, FILE_ID_PATH_CHARS, SOUND_CATEGORY_FILE_ID);
    SndLoadCategories(categories);
    // A failure is logged; the game then sends no room of its own.
    char16_t presets[FILE_ID_PATH_CHARS];
    FileMakeIdPath(presets, FILE_ID_PATH_CHARS, SOUND_EAX_PRESETS_FILE_ID);
    (void)SndLoadEaxPresets(presets);
    SndInitialize(0);
    UiSetSoundVolumes();
    LogPrint(1, u"Init: sound device %s%s; %s", choice, fastBuffers ? u" with short buffers" : u"",
             SndIsNullDevice() ? u"no output: nothing plays" : u"sound started");
    LogPrint(1,
             u"Init: sound volumes: master %d, music %u, background %u, effects %u, dialogue %u, "
             u"interface %u (of 100)",
             PrefGetValue(PREF_VALUE_VOL_MASTER), VolumePercent(SND_TYPE_MUSIC),
             VolumePercent(SND_TYPE_BACKGROUND), VolumePercent(SND_TYPE_EFFECTS),
             VolumePercent(SND_TYPE_DIALOG), VolumePercent(SND_TYPE_INTERFACE));
}

// The effects table of the data archive; development tables of loose files
// are never loaded by the program.
void StartModels() {
    // Models draw in material mode 0 until a map's version asks for the
    // modulate-2x forms.
    ModelSetMaterialMode(0);
    ModelEffectsSetFiles(AMET_FILE_ID, nullptr);
    LogPrint(1, u"Init: model texture effects %s",
             AmetIsLoaded(ModelEffectTableGet(false)) ? u"loaded" : u"missing: models draw without them");
    // The impostors' pictures are render targets of the device that stands.
    ModelImpostorRestore();
    LogPrint(1, u"Init: model impostors %s",
             ModelImpostorsEnabled() ? u"enabled" : u"disabled: the device has no render targets");
}

void OnActivate(const EventHdr&, const void* payload) {
    const bool active = static_cast<const EventActivateData*>(payload)->active != 0;
    SndSetAppActive(active);
    const uint32_t cap = active || !s_framesPerSecond || s_framesPerSecond <= BACKGROUND_FRAMES_PER_SECOND
                             ? s_framesPerSecond
                             : BACKGROUND_FRAMES_PER_SECOND;
    EventSetFrameRateLimit(cap);
    LogPrint(0, u"Game: %s (%u frames a second at most)", active ? u"active" : u"in the background", cap);
}

void OnFocusGained(const EventHdr&, const void*) {
    LogPrint(0, u"Game: the window has the keyboard");
}

void OnFocusLost(const EventHdr&, const void*) {
    LogPrint(0, u"Game: the window lost the keyboard");
}

// The last event of the interactive context: the preferences are saved
// while the interface that changed them still stands; the frames go before
// the device they were shown on.
void GameQuit(const EventHdr&, const void*) {
    if (PrefFlush())
        LogPrint(1, u"Quit: preferences saved");
    else
        LogPrint(2, u"Quit: the preferences could not all be saved (see above)");
    if (s_interfaceStarted) {
        UiShutdown();
        FrameShutdown();
        s_interfaceStarted = false;
        LogPrint(1, u"Quit: user interface closed");
    }
    NetCliShutdown();
    LogPrint(1, u"Quit: game connection closed");
    // The cached models hold sounds of their own: they go while the sound
    // layer can still take them back.
    ModelFlushCache();
    LogPrint(1, u"Quit: model cache flushed");
    SndShutdown();
    SndSetWindow(nullptr);
    LogPrint(1, u"Quit: sound stopped");
    // The effects table's textures are the device's.
    ModelEffectsSetFiles(0, nullptr);
    LogPrint(1, u"Quit: model texture effects released");
    ModelImpostorRelease();
    LogPrint(1, u"Quit: model impostors released");
    if (s_device) {
        // Its render targets live on the device: they go first.
        PostProcReset();
        LogPrint(1, u"Quit: post-processing reset");
        HandleClose((HHandle)s_device);
        s_device = nullptr;
        LogPrint(1, u"Quit: graphics device released");
    }
}

void RegisterHandlers() {
    EventRegister(EVENT_QUIT, GameQuit, 0);
    EventRegister(EVENT_APP_ACTIVATE, OnActivate, 0);
    EventRegister(EVENT_FOCUS_GAINED, OnFocusGained, 0);
    EventRegister(EVENT_FOCUS_LOST, OnFocusLost, 0);
    EventRegister(EVENT_STEP_BEGIN, GameStepBegin, 1);
    EventRegister(EVENT_STEP_END, GameStepEnd, -1);
    LogPrint(1, u"Init: handlers registered");
}

// The generator of the context is replayed with its clock: a seed from the
// context's clock draws the same in a replay.
void SeedRandom() {
    const uint32_t now = TimeGetMs();
    RandomSeed(now, now ^ 0x9E3779B9u);
    LogPrint(1, u"Init: random generator seeded");
}

// The first frame shows the start screen with its texts: before the first
// step the init finishes the string-file reads its frames asked for, for at
// most FIRST_TEXTS_WAIT_MS (a slower disk shows them a few steps later).
void WaitForFirstTexts() {
    const uint64_t start = OsTimeQueryCounter();
    while (TextIsLoading() && OsTimeCounterToMs(OsTimeQueryCounter() - start) < FIRST_TEXTS_WAIT_MS) {
        OsTimeSleepUs(1000);
        TextUpdate(0);
    }
    LogPrint(1, u"Init: the first screen's texts %s",
             TextIsLoading() ? u"are still being read" : u"are read");
}

void CreateRoot() {
    UiRootParams params = {};
    params.onCreated = RootViewCreate;
    params.loginPending = *ParamGetString(PARAM_STRING_EMAIL) && s_password[0];
    params.character = ParamGetString(PARAM_STRING_CHARACTER);
    UiCreateRoot(params);
    LogPrint(1, u"Init: root frame created");
}

} // namespace

void IMainSetTextTables() {
    TextSetFileLoader(FetchStringFile, CONST_TEXT_STRINGS_PER_FILE);
    for (const uint32_t language : s_textLanguages)
        TextSetLanguageFiles(language, CONST_TEXT_FILES_PER_LANGUAGE, ConstTextGetFileIds(language));
    TextSetEncryptedStrings(CONST_TEXT_STRING_COUNT, ConstTextGetStringData());
    const char16_t* const key = ParamGetString(PARAM_STRING_TEXT_KEY);
    if (*key && !TextSetStringKey(key))
        IMainReportError(
            u"the string key (-textkey) is longer than 256 characters: the built-in key is used");
    // The interactive context says when there is no such language.
    if (ParamIsGiven(PARAM_VALUE_LANGUAGE) && ParamGetValue(PARAM_VALUE_LANGUAGE) < TEXT_LANGUAGES)
        TextSetLanguage(ParamGetValue(PARAM_VALUE_LANGUAGE));
}

uint32_t IMainApplyFrameRateLimit() {
    s_framesPerSecond = GetFrameRateLimit();
    EventSetFrameRateLimit(s_framesPerSecond);
    return s_framesPerSecond;
}

bool IMainTakePassword() {
    if (ParamIsGiven(PARAM_STRING_PASSWORD)) {
        ParamWipeString(PARAM_STRING_PASSWORD);
        IMainReportError(u"a password on the command line is refused, as other programs can read it: set "
                         u"KESTRUNE_PASSWORD instead");
    }
    char* const value = getenv(PASSWORD_VARIABLE);
    if (!value)
        return false;
    if (strlen(value) < PASSWORD_CHARS)
        StrFromUtf8(s_password, value, PASSWORD_CHARS);
    else
        IMainReportError(u"the password in KESTRUNE_PASSWORD is too long: it is not used");
    MemWipe(value, strlen(value));
    unsetenv(PASSWORD_VARIABLE);
    return s_password[0] != 0;
}

void IMainInitGame(const EventHdr&, const void*) {
    RegisterHandlers();
    LogPrint(1, u"Init: frame rate capped at %u a second (0: no cap)", IMainApplyFrameRateLimit());
    SeedRandom();
    InitText();
    DownloadStart();
    LogPrint(1, u"Init: patcher's downloads started");
    StartNet();
    if (!CreateGameDevice()) {
        IMainReportError(u"no graphics device could be created");
        IMainSetExitCode(1);
        EventPostQuit();
        return;
    }
    UiRegisterFonts();
    // The frame system validates the device, which opens the window.
    FrameInitialize(s_device);
    s_interfaceStarted = true;
    DetectPostProcessing();
    PrefApplyInterface();
    UiInitialize();
    LogPrint(1, u"Init: user interface started");
    StartSound();
    StartModels();
    CreateRoot();
    WaitForFirstTexts();
    if (const char16_t* const capture = ParamGetString(PARAM_STRING_CAPTURE); *capture) {
        if (EventContextIsPlayback())
            CaptureLastFrame(capture);
        else
            CaptureFirstFrame(capture);
    }
}
