// The input-method layer between SDL's editing events and the input records:
// record sequences, the edit fields' commands, text input and the answers
// for what the system's input method draws itself.

#include <gtest/gtest.h>

#include "base/os/ime/osime.h"
#include "base/os/ime/osimeint.h"
#include "base/os/core/mem.h"
#include "base/os/osinput.h"
#include "base/os/osinputsdl.h"
#include "base/os/osseam.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "tests/support/testlog.h"
#include "tests/support/testosinput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace osinputtest;

namespace {

// ---------------------------------------------------------------------------
// Records described as text, blocks read and freed

std::string Utf8(const char16_t* units, size_t count) {
    // The converters get a pointer and no length, so the units are copied into a string that ends
    // with a NUL. The buffer is sized by StrUtf8Bytes and then cut to the count StrToUtf8 returns.
    const std::u16string text(units, count);
    std::string out(StrUtf8Bytes(text.c_str()), '\0');
    out.resize(StrToUtf8(out.data(), text.c_str(), (unsigned)out.size()));
    return out;
}

// Reads four bytes as a little-endian number at a byte offset. Nothing is checked here:
// DescribeComposition compares the block's size with the header before its first call.
uint32_t Word(const uint8_t* block, size_t offset) {
    return ByteLoadLe32(block + offset);
}

std::string DescribeComposition(const uint8_t* block) {
    // A malformed block is described in words instead of stopping the test, so the difference
    // shows in the compared list of records at the place where the record stood.
    if (!block)
        return "composition without a block";
    const size_t bytes = MemSize(block);
    if (bytes < OSIME_COMP_HEADER_BYTES)
        return "composition block too short";
    const uint32_t textBytes = Word(block, OSIME_COMP_TEXT_BYTES);
    const uint32_t clauseBytes = Word(block, OSIME_COMP_CLAUSE_BYTES);
    const uint32_t clauseCount = Word(block, OSIME_COMP_CLAUSE_COUNT);
    // The cast makes the whole sum 64 bits wide, so large sizes in the header cannot wrap round
    // and appear to fit. The text needs at least the two bytes of its NUL, which also keeps
    // text.back() below valid. The block may be larger than the sum, since MemSize is only taken
    // as an upper bound.
    if ((uint64_t)OSIME_COMP_HEADER_BYTES + textBytes + clauseBytes > bytes || textBytes < 2 ||
        textBytes % 2 || clauseBytes != clauseCount * OSIME_CLAUSE_BYTES)
        return "composition block sizes do not fit";
    std::vector<char16_t> text(textBytes / 2);
    CByteReader(block + OSIME_COMP_HEADER_BYTES, textBytes).ReadUtf16(text.data(), text.size());
    if (text.back() != u'\0')
        return "composition text without its NUL";
    std::string out = "composition [" + std::to_string(Word(block, OSIME_COMP_START)) + "," +
                      std::to_string(Word(block, OSIME_COMP_END)) + ") caret " +
                      std::to_string(Word(block, OSIME_COMP_CARET));
    // The two flags are printed only when set, so an expected string without "composing" also
    // checks that the field is zero.
    if (Word(block, OSIME_COMP_COMPOSING))
        out += " composing";
    if (Word(block, OSIME_COMP_BLOCK_CARET))
        out += " block";
    out += " '" + Utf8(text.data(), text.size() - 1) + "'";
    // The clauses follow the text without padding. A text of 10 bytes behind the 32-byte header
    // puts the first clause at offset 42, which is not a multiple of four; reading through Word by
    // bytes copes with that.
    const uint8_t* clause = block + OSIME_COMP_HEADER_BYTES + textBytes;
    for (uint32_t i = 0; i < clauseCount; ++i, clause += OSIME_CLAUSE_BYTES)
        out += " {" + std::to_string(Word(clause, OSIME_CLAUSE_START)) + "," +
               std::to_string(Word(clause, OSIME_CLAUSE_END)) + "," +
               std::to_string(Word(clause, OSIME_CLAUSE_ATTRIBUTE)) + "}";
    return out;
}

std::string Unit(uint32_t value) {
    char text[16];
    // At least four digits, more when the value needs them: 0x79 gives U+0079, 0x2000B gives
    // U+2000B. The longest 32-bit value takes ten characters and the NUL, which fits the 16.
    snprintf(text, sizeof(text), "U+%04X", value);
    return text;
}

std::string Describe(const OsInputMsg& msg) {
    // The fields x, value and flag change their meaning with the kind: for a state they are
    // source, conversion and language, for a selection the caret and the two ends. Kinds without a
    // case here show only their number, and their block is not looked into.
    switch (msg.kind) {
    case OS_INPUT_CHAR:
        return "char " + Unit(msg.value);
    case OS_INPUT_IME_CHAR:
        return "ime char " + Unit(msg.value);
    case OS_INPUT_IME_STATE:
        return "state source " + std::to_string(msg.x) + " conversion " + std::to_string(msg.value) +
               " language " + std::to_string(msg.flag);
    case OS_INPUT_IME_SELECTION:
        return "selection caret " + std::to_string(msg.x) + " [" + std::to_string(msg.value) + "," +
               std::to_string(msg.flag) + ")";
    case OS_INPUT_IME_COMPOSITION:
        return DescribeComposition(static_cast<const uint8_t*>(msg.block));
    default:
        return "kind " + std::to_string(msg.kind);
    }
}

bool CarriesBlock(uint32_t kind) {
    // Decides what ReadDescribed frees. A kind that hands over a block but is not listed would
    // leak it; a listed kind must bring a block from the Mem allocator.
    return kind == OS_INPUT_IME_CANDIDATE_UPDATE || kind == OS_INPUT_IME_CANDIDATE_OPEN ||
           kind == OS_INPUT_IME_READING || kind == OS_INPUT_IME_COMPOSITION;
}

// Everything the queue gives now; the blocks are the reader's to free.
std::vector<std::string> ReadDescribed() {
    std::vector<std::string> records;
    OsInputMsg msg{};
    while (OsInputGetMessage(&msg)) {
        // The description reads the block, so it has to be made before the block is freed.
        records.push_back(Describe(msg));
        if (CarriesBlock(msg.kind))
            MemFree(msg.block);
        // Clears the record between reads, so that no field of one record, such as the pointer
        // just freed, can show up in the next.
        msg = OsInputMsg{};
    }
    return records;
}

// ---------------------------------------------------------------------------
// Events

SDL_Event Editing(const char utf8[], int32_t start, int32_t length, uint32_t window = WINDOW) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.edit.type = SDL_TEXTEDITING;
    event.edit.windowID = window;
    // Copies one byte less than the field holds; the memset above left the last byte zero, so the
    // text stays terminated. A longer text is cut, which is why long compositions go through
    // EditingExt.
    strncpy(event.edit.text, utf8, sizeof(event.edit.text) - 1);
    event.edit.start = start;
    event.edit.length = length;
    return event;
}

// The text is SDL's heap block, as SDL makes it: the receiver frees it.
SDL_Event EditingExt(const char utf8[], int32_t start, int32_t length) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.editExt.type = SDL_TEXTEDITING_EXT;
    event.editExt.windowID = WINDOW;
    // Copies of the event share this pointer, so one event may be delivered only once; a second
    // delivery would hand over a block that was already freed.
    event.editExt.text = SDL_strdup(utf8);
    event.editExt.start = start;
    event.editExt.length = length;
    return event;
}

// ---------------------------------------------------------------------------
// Text input, recorded

std::vector<std::string> s_calls;

void FakeStart() {
    // The call table takes plain function pointers, which cannot capture a test object. The fakes
    // therefore write to one shared list, in call order.
    s_calls.push_back("start");
}

void FakeStop() {
    s_calls.push_back("stop");
}

bool FakeIsActive() {
    // Reports text input as running whatever was started or stopped before, and leaves no entry in
    // s_calls, so a query does not disturb the expected lists.
    return true;
}

void FakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    s_calls.push_back("rect " + std::to_string(left) + " " + std::to_string(top) + " " +
                      std::to_string(right) + " " + std::to_string(bottom));
}

void FakeClear() {
    s_calls.push_back("clear");
}

// The functions stand in the order of the members of IOsImeSdlCalls. As a static object the table
// stays valid however long the layer holds on to the pointer.
constexpr IOsImeSdlCalls s_fakeSdl = {FakeStart, FakeStop, FakeIsActive, FakeRect, FakeClear};

void UseLocale(const char lcAll[], const char lang[]) {
    // All three variables go first, so the locale of the machine that runs the tests cannot leak
    // in. A null argument leaves its variable unset, while "" sets it to an empty value, a case
    // that LanguageOfTheLocale tests separately.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
    if (lcAll)
        setenv("LC_ALL", lcAll, 1);
    if (lang)
        setenv("LANG", lang, 1);
}

// The layer with the window system's text input replaced.
class OsIme : public testing::Test {
protected:
    // The order matters: the fakes must be in place before the layer can call SDL, and the locale
    // must be set before OsImeInitialize, which picks the language. The last clear drops what
    // attaching the window called, so each test sees only its own calls.
    void SetUp() override {
        s_calls.clear();
        IOsImeSetSdlCalls(&s_fakeSdl);
        UseLocale(nullptr, "ja_JP.UTF-8");
        OsImeInitialize();
        OsImeAttachWindow(WINDOW);
        s_calls.clear();
    }
    // SDL's own functions come back last, so anything the two resets may call still lands in the
    // fakes.
    void TearDown() override {
        IOsInputReset();
        IOsImeReset();
        IOsImeSetSdlCalls(nullptr);
    }

    static void Post(const std::vector<SDL_Event>& events) {
        // Hands the events straight to the input layer without SDL's queue, so no video driver and
        // no pump is needed.
        for (const SDL_Event& event : events)
            OsInputPostEvent(event);
    }
};

// The text "a[ka]b" with the composition "ka" shown, cursor behind it: the
// edit field stores its text and selection through the input layer.
void ShowKa() {
    // The count 3 includes the NUL. The caret and both selection ends are 1, so the one-unit
    // composition goes in between the letters: the range becomes [1,2) and the caret 1 + 1 = 2.
    // Text input need not be enabled for this.
    OsImeSetCompositionString(u"ab", 3);
    OsImeSetCandidateCursor(1, 1, 1);
    OsInputPostEvent(Editing("\xE3\x81\x8B", 1, 0));
}

// Completing keeps the string in the text and collapses the range behind it, from [1,2) to [2,2).
// The composition record comes before the character, and the character is an "ime char", unlike
// the "char" of a typed or SDL-reported text.
TEST_F(OsIme, CompletingTakesTheCompositionAsInputMethodCharacters) {
    ShowKa();
    OsImeCompleteComposition(WINDOW);
    // The literal is split before the b because a hex escape takes every hex digit that follows:
    // "\x8Bb" would be read as one escape.
    EXPECT_EQ((std::vector<std::string>{"composition [1,2) caret 2 composing 'a\xE3\x81\x8B"
                                        "b'",
                                        "composition [2,2) caret 2 'a\xE3\x81\x8B"
                                        "b'",
                                        "ime char U+304B"}),
              ReadDescribed());
    EXPECT_EQ(std::vector<std::string>{"clear"}, s_calls);
    // Whatever the system still reports about the dropped composition ends
    // nothing more.
    Post({Editing("", 0, 0)});
    EXPECT_TRUE(ReadDescribed().empty());
}

// Unlike completing, cancelling takes the string out of the text again: the range collapses at its
// start, the text is "ab" as before, and no character follows.
TEST_F(OsIme, CancellingDropsTheComposition) {
    ShowKa();
    OsImeCancelComposition(WINDOW);
    EXPECT_EQ((std::vector<std::string>{"composition [1,2) caret 2 composing 'a\xE3\x81\x8B"
                                        "b'",
                                        "composition [1,1) caret 1 'ab'"}),
              ReadDescribed());
    EXPECT_EQ(std::vector<std::string>{"clear"}, s_calls);
}

// Cancel and complete pass a clear on to SDL even when nothing is shown here, while disable only
// stops text input. No record may come of it, as the game's picture did not change.
TEST_F(OsIme, WithoutACompositionCommandsPostNothing) {
    OsImeCancelComposition(WINDOW);
    OsImeCompleteComposition(WINDOW);
    OsImeDisable(WINDOW);
    EXPECT_TRUE(ReadDescribed().empty());
    EXPECT_EQ((std::vector<std::string>{"clear", "clear", "stop"}), s_calls);
}

// The first rectangle reaches SDL only after the start. A later one is sent at once, and gaining
// the focus sends the latest again, hence the doubled last entry. Only the enable and the layout
// change post a state; the rectangle and the focus do not.
TEST_F(OsIme, EnablingStartsTextInputAtTheRectangleAndPostsTheState) {
    // A rectangle stored while input is off waits for the enable.
    OsImeStoreTextRect(10, 20, 110, 40);
    EXPECT_TRUE(s_calls.empty());
    OsImeEnable(WINDOW);
    OsImeSetCandidateRect(12, 20, 112, 40); // the edit field's request
    OsImeOnSetFocus();
    EXPECT_EQ(
        (std::vector<std::string>{"start", "rect 10 20 110 40", "rect 12 20 112 40", "rect 12 20 112 40"}),
        s_calls);
    // Japanese, open while enabled; the layout change reports the same.
    Post({Plain(SDL_KEYMAPCHANGED)});
    EXPECT_EQ((std::vector<std::string>{"state source 0 conversion 1 language 4",
                                        "state source 0 conversion 1 language 4"}),
              ReadDescribed());
}

TEST_F(OsIme, DisablingCancelsTheCompositionThatSdlWouldNoLongerEnd) {
    OsImeEnable(WINDOW);
    ShowKa();
    // Drops the calls of the enable, so the list below shows that disabling sends a stop and no
    // separate clear.
    s_calls.clear();
    OsImeDisable(WINDOW);
    Post({Plain(SDL_KEYMAPCHANGED)});
    // The composition is cancelled and not completed, so no "ime char" appears. The closed state
    // at the end belongs to the layout change; the disable itself posts none.
    EXPECT_EQ((std::vector<std::string>{"state source 0 conversion 1 language 4",
                                        "composition [1,2) caret 2 composing 'a\xE3\x81\x8B"
                                        "b'",
                                        "composition [1,1) caret 1 'ab'",
                                        "state source 0 conversion 0 language 4"}),
              ReadDescribed());
    EXPECT_EQ(std::vector<std::string>{"stop"}, s_calls);
}

TEST_F(OsIme, AChangeOfWhoDrawsTheCandidatesCompletesTheComposition) {
    // The layer already starts with this setting, so the call changes nothing. Had it counted as a
    // change, completing would have sent a clear even without a composition, and the list at the
    // end expects only one.
    EXPECT_TRUE(OsImeSetUiLess(0));
    ShowKa();
    EXPECT_FALSE(OsImeSetUiLess(1));
    EXPECT_EQ((std::vector<std::string>{"composition [1,2) caret 2 composing 'a\xE3\x81\x8B"
                                        "b'",
                                        "composition [2,2) caret 2 'a\xE3\x81\x8B"
                                        "b'",
                                        "ime char U+304B"}),
              ReadDescribed());
    // No change: the composition stays.
    OsInputPostEvent(Editing("\xE3\x81\xAB", 1, 0));
    EXPECT_FALSE(OsImeSetUiLess(1));
    EXPECT_EQ(1u, ReadDescribed().size());
    EXPECT_EQ(1u, IOsImeGetComposition().composing);
    EXPECT_EQ(std::vector<std::string>{"clear"}, s_calls);
}

TEST_F(OsIme, WhatTheSystemDrawsItselfIsAnsweredNoneAndLoggedOnce) {
    CTestLogCapture log;
    // The second round repeats each call and must give the same answers without another line in
    // the log. OsInputPageDown ends up in OsImePageDown, whose notice is already out, and
    // OsImeSetUiLess(0) returns true without a notice of its own.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(OsImeCloseCandidates(WINDOW, 0));
        EXPECT_FALSE(OsImeSelectCandidate(WINDOW, 0, 3));
        EXPECT_FALSE(OsImeSelectCandidatePage(WINDOW, 0, 3));
        EXPECT_FALSE(OsImePageDown());
        EXPECT_FALSE(OsImePageUp());
        OsInputPageDown();
        EXPECT_FALSE(OsImeSetUiLess(1));
        EXPECT_TRUE(OsImeSetUiLess(0));
    }
    EXPECT_EQ(
        (std::vector<std::string>{
            "OsImeCloseCandidates: the system's input method draws its candidate list itself here; none "
            "will come",
            "OsImeSelectCandidate: the system's input method draws its candidate list itself here; none "
            "will come",
            "OsImeSelectCandidatePage: the system's input method draws its candidate list itself here; none "
            "will come",
            "OsImePageDown: the system's input method draws its candidate pages itself here; none will come",
            "OsImePageUp: the system's input method draws its candidate pages itself here; none will come",
            "OsImeSetUiLess: the system's input method draws its candidate list and reading string itself "
            "here; none will come",
        }),
        log.TakeTexts());
    // None of them made a record.
    EXPECT_TRUE(ReadDescribed().empty());
}

// The edit fields page through the input layer: the request reaches the
// input method, which answers it as above.
TEST_F(OsIme, TheEditFieldsPageRequestsReachTheInputMethod) {
    // The notices must be fresh here: IOsImeReset in TearDown makes them due again, otherwise an
    // earlier test that paged would leave this log empty. The names in the texts show which
    // function of the input method was reached.
    CTestLogCapture log;
    OsInputPageUp();
    OsInputPageDown();
    EXPECT_EQ(
        (std::vector<std::string>{
            "OsImePageUp: the system's input method draws its candidate pages itself here; none will come",
            "OsImePageDown: the system's input method draws its candidate pages itself here; none will come",
        }),
        log.TakeTexts());
}

TEST_F(OsIme, AnotherWindowsCompositionIsNotTheGames) {
    // The foreign composition must neither make a record nor touch the text. If it had been
    // spliced in, the stored text would hold more than the "y" that follows.
    Post({Editing("x", 1, 0, WINDOW + 1), Text("y")});
    EXPECT_EQ(std::vector<std::string>{"char U+0079"}, ReadDescribed());
    EXPECT_EQ(u"y", std::u16string(IOsImeGetComposition().text.Data()));
}

TEST_F(OsIme, LanguageOfTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        uint32_t language;
    };
    // LC_ALL wins over LANG, an empty LC_ALL counts as not set, and without any of them there is
    // no input-method language.
    const Case kCases[] = {
        {nullptr, "ko_KR.UTF-8", IME_LANG_KOR},
        {"zh_TW.UTF-8", "ko_KR.UTF-8", IME_LANG_CHT},
        {"", "zh_CN.UTF-8", IME_LANG_CHS},
        {nullptr, nullptr, IME_LANG_NONE},
    };
    for (const Case& test : kCases) {
        UseLocale(test.lcAll, test.lang);
        // The environment is read on initializing, so each case has to do it again after changing
        // the variables.
        OsImeInitialize();
        EXPECT_EQ(test.language, IOsImeGetLanguage()) << (test.lang ? test.lang : "no LANG");
    }
    // Korean compositions cover their syllable; off, the state is closed.
    UseLocale(nullptr, "ko_KR.UTF-8");
    OsImeInitialize();
    // The cursor 0 and the length 1 select the whole syllable: the caret stays at 0 and one clause
    // {0,1,1} covers it. Conversion is 0 because this test never enables text input.
    Post({Plain(SDL_KEYMAPCHANGED), Editing("\xED\x95\x9C", 0, 1)});
    EXPECT_EQ((std::vector<std::string>{"state source 0 conversion 0 language 1",
                                        "composition [0,1) caret 0 composing block '\xED\x95\x9C' {0,1,1}"}),
              ReadDescribed());
}

// The layer's private messages, as any poster may queue them.
TEST_F(OsIme, PrivateMessages) {
    // Builds a record on the heap with a different number in each field, so a mix-up would show: a
    // selection must read as caret 7 and [8,9), a state as source 7, conversion 8 and language 9.
    auto attach = [](uint32_t kind) {
        OsInputMsg* const record = static_cast<OsInputMsg*>(MEM_ALLOC_ZERO(sizeof(OsInputMsg)));
        record->kind = kind;
        record->x = 7;
        record->value = 8;
        record->flag = 9;
        return record;
    };
    OsImeComposition comp;
    IOsImeCompReset(&comp);
    IOsImeOnEdit(&comp, "q", 1, 0, IME_LANG_NONE);
    // Thirteen messages give eight records, in the order of posting. A record or composition
    // message that carries no block gives none. The attached blocks are handed over with the
    // messages; the test frees only what comes back out of the queue, through ReadDescribed.
    Post({User(OSIME_MSG_RECORD, 0, attach(OS_INPUT_IME_SELECTION)),
          User(OSIME_MSG_RECORD, 0, attach(OS_INPUT_IME_STATE)),
          // Only state and selection records travel so.
          User(OSIME_MSG_RECORD, 0, attach(OS_INPUT_KEY_DOWN)), User(OSIME_MSG_RECORD),
          User(OSIME_MSG_COMPOSITION, 0, IOsImeCompBuildBlock(comp)), User(OSIME_MSG_COMPOSITION),
          User(OSIME_MSG_CANDIDATE_OPEN, 0, MEM_ALLOC_ZERO(5152)), User(OSIME_MSG_CANDIDATE_UPDATE),
          User(OSIME_MSG_CANDIDATE_CLOSE, 0, MEM_ALLOC(4)),
          User(OSIME_MSG_READING_UPDATE, 0, MEM_ALLOC_ZERO(16)), User(OSIME_MSG_READING),
          User(OSIME_MSG_READING_CLOSE), User(OSIME_MSG_CHAR, 0x4E2D)});
    // The candidate and reading records appear as bare kind numbers because Describe has no case
    // for them.
    EXPECT_EQ((std::vector<std::string>{"selection caret 7 [8,9)", "state source 7 conversion 8 language 9",
                                        "composition [0,1) caret 1 composing 'q'", "kind 5", "kind 6",
                                        "kind 9", "kind 10", "ime char U+4E2D"}),
              ReadDescribed());
}

TEST_F(OsIme, ANullRecordIsFatal) {
    // Death tests run the statement in a child process, so the assertion does not end the test
    // run. The pattern accepts any line number, which lets the source be edited freely, and either
    // form of line end.
    const OsInputRecord record = {WINDOW, OSIME_MSG_COMPOSITION, 0, 0, 0, 0, 0, 0, nullptr};
    EXPECT_DEATH(OsImeTranslatePrivate(record, nullptr),
                 "Assertion: osMsg\r?\nbase/os/ime/osime\\.cpp\\([0-9]+\\)");
    EXPECT_DEATH(OsImeTranslateMessage(record, nullptr), "Assertion: osMsg");
}

// ---------------------------------------------------------------------------
// Under SDL's dummy video driver: real events, the real pump

class OsImeSdl : public testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver during SDL_Init, so the variable must be set before. The
        // dummy driver needs no display. The call table is not replaced in this fixture: text
        // input goes to SDL itself.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        UseLocale(nullptr, "ja_JP.UTF-8");
        OsImeInitialize();
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError();
        m_window = SDL_CreateWindow("ime", 0, 0, 640, 480, 0);
        ASSERT_NE(nullptr, m_window) << SDL_GetError();
        m_windowId = SDL_GetWindowID(m_window);
        OsImeAttachWindow(m_windowId);
        // Creating a window queues events of its own. They are pumped and their records dropped,
        // so each test starts with an empty queue.
        Pump();
        ReadDescribed();
    }
    void TearDown() override {
        // Releasing the window restores SDL's text input, so it comes while SDL still runs.
        // GoogleTest calls TearDown even after a failed assertion in SetUp, hence the check for a
        // window that was never made.
        OsImeReleaseWindow(m_windowId);
        IOsInputReset();
        IOsImeReset();
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_Quit();
    }

    static void Pump() {
        bool quit = false;
        // One call need not empty the queue, so it is repeated until it reports nothing more; the
        // quit flag is not looked at.
        while (OsInputPumpMessages(&quit)) {
        }
    }

    void Push(SDL_Event event, uint32_t window = 0) {
        // SDL's editing, extended editing and text events all keep the window id at the same
        // place, so setting it through edit works for each of them. 0 stands for the fixture's own
        // window.
        event.edit.windowID = window ? window : m_windowId;
        // SDL_PushEvent returns 1 on success and 0 when a filter dropped the event, so both a
        // filtered event and an error fail here.
        ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
    }

    SDL_Window* m_window = nullptr;
    uint32_t m_windowId = 0;
};

TEST_F(OsImeSdl, EditingEventsBecomeTheRecordSequence) {
    OsImeStoreText(u"ab", 3);
    OsImeStoreSelection(1, 1, 1);
    OsImeEnable(m_windowId);
    // "ka"; then a composition too long for the plain event, converted with
    // its first two characters selected; the result "kana" in kanji; the
    // end of the composition, which the result already brought.
    Push(Editing("\xE3\x81\x8B", 1, 0));
    // Twelve characters of three bytes make 36 bytes, more than the 32 of the plain event's text
    // field.
    const std::string kana = "\xE3\x81\x8B\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xAA"
                             "\xE3\x81\x8B\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xAA\xE3\x81\x8B\xE3\x81\xAA";
    Push(EditingExt(kana.c_str(), 0, 2));
    Push(Text("\xE4\xBB\xAE\xE5\x90\x8D"));
    Push(Editing("", 0, 0));
    Pump();
    // The second composition replaces the first: 12 units from position 1 give [1,13), and cursor
    // 0 puts the caret at 1. The two selected characters become {1,3,1}, the rest {3,13,2}. The
    // two-unit result then collapses the range at 1 + 2 = 3, and that record precedes its
    // characters. The empty edit at the end adds nothing.
    EXPECT_EQ((std::vector<std::string>{
                  "state source 0 conversion 1 language 4",
                  "composition [1,2) caret 2 composing 'a\xE3\x81\x8B"
                  "b'",
                  "composition [1,13) caret 1 composing 'a" + kana + "b' {1,3,1} {3,13,2}",
                  "composition [3,3) caret 3 'a\xE4\xBB\xAE\xE5\x90\x8D"
                  "b'",
                  "char U+4EEE",
                  "char U+540D",
              }),
              ReadDescribed());
}

TEST_F(OsImeSdl, InputIsOffUntilAnEditFieldEnablesIt) {
    EXPECT_FALSE(SDL_IsTextInputActive());
    OsImeEnable(m_windowId);
    EXPECT_TRUE(SDL_IsTextInputActive());
    OsImeDisable(m_windowId);
    EXPECT_FALSE(SDL_IsTextInputActive());
    // SDL started text input with the video; the release gives it back so.
    OsImeReleaseWindow(m_windowId);
    EXPECT_TRUE(SDL_IsTextInputActive());
    // The result does not matter; the call empties the queue of the records that enabling left.
    ReadDescribed();
}

TEST_F(OsImeSdl, AnotherWindowsCompositionMakesNoRecord) {
    OsImeEnable(m_windowId);
    // Removes the state record of the enable, so that the queue has to be empty at the end.
    ReadDescribed();
    Push(Editing("x", 1, 0), m_windowId + 1);
    // The same check for the extended event, whose text is a heap block and which takes its window
    // id from a different event type.
    Push(EditingExt("a much longer composition of another window", 0, 0), m_windowId + 1);
    Pump();
    EXPECT_TRUE(ReadDescribed().empty());
}

} // namespace
