// The text control and the text button: their messages and replies, the
// notifications their parents get, and the text button under scripted input.

#include <gtest/gtest.h>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "engine/text/textfile.h"

#include "tests/support/testframeinput.h"
#include "tests/support/testsupport.h"

#include "base/os/file.h"
#include "base/os/osinput.h"
#include "base/rtl/core/str.h"

#include <string>
#include <vector>

using namespace inputtest;

namespace {

// A coded text that the text system decodes inside the call.
const char16_t* Literal(const char16_t text[]) {
    return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0);
}

std::string Decoded(FrameId id, uint32_t maxChars = 64) {
    std::vector<char16_t> buffer(maxChars + 1, u'#');
    CtlTextGetDecodedText(id, buffer.data(), maxChars);
    return TestNarrow(buffer.data());
}

class CtlTextTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Start();
    }

    // A fresh dialog whose notifications from the controls go into the trace.
    void Start() {
        GetHarness().onMessage = [](FrameId frame, uint32_t msgId, const void* msg) {
            if (msgId != FRAME_MSG_NOTIFY)
                return;
            const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
            if (n.notifyId < FRAME_NOTIFY_EX)
                return;
            std::string line = Name(frame) + ":notify " + Name(n.childId) + " " + std::to_string(n.notifyId);
            if (n.notifyId == CTL_TEXT_NOTIFY_DECODED && n.param && FrameHasClass(n.childId, CtlTextProc))
                line += " " + TestNarrow(reinterpret_cast<const char16_t*>(n.param));
            GetHarness().trace.push_back(line);
        };
        Run("new dlg at 0 0 400 400");
    }

    void TearDown() override {
        GetHarness().onMessage = nullptr;
        InputTest::TearDown();
    }

    // A control under the dialog, known to the scripts by name.
    FrameId Add(const std::string& name, FrameProc proc, const char16_t coded[], FramePoint pos = {10, 10},
                FrameSize size = {100, 20}) {
        const FrameId id = FrameCreate(Id("dlg"), 0, 0, proc, reinterpret_cast<uintptr_t>(coded), nullptr);
        FrameSetRect(id, pos, size);
        GetHarness().names[id] = name;
        m_ids[name] = id;
        return id;
    }
};

TEST_F(CtlTextTest, ACodedTextIsDecodedShownAndReportedToTheParent) {
    // Decoded while it is created: the parent hears of it before it knows the id.
    const FrameId text = Add("text", CtlTextProc, Literal(u"Ayla"));
    const std::vector<std::string> created = Run("");
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ(" 6 Ayla", created[0].substr(created[0].size() - 7));
    EXPECT_EQ("Ayla", Decoded(text));

    // The coded text is kept as given.
    char16_t coded[64];
    const uint32_t length = CtlTextGetCodedText(text, coded, 64);
    EXPECT_EQ(0, StrCmp(Literal(u"Ayla"), coded));
    EXPECT_EQ(StrLen(coded), length);

    CtlTextSetCodedText(text, Literal(u"Borin the smith"));
    EXPECT_EQ(std::vector<std::string>{"dlg:notify text 6 Borin the smith"}, Run(""));

    // A plain text has no coded text and is not reported.
    CtlTextSetText(text, u"plain");
    EXPECT_TRUE(Run("").empty());
    EXPECT_EQ("plain", Decoded(text));
    EXPECT_EQ(0u, CtlTextGetCodedText(text, coded, 64));
    EXPECT_EQ(u'\0', coded[0]);

    // No text at all: both empty, nothing reported.
    CtlTextSetCodedText(text, nullptr);
    CtlTextSetText(text, u"x");
    CtlTextSetText(text, nullptr);
    EXPECT_TRUE(Run("").empty());
    EXPECT_EQ("", Decoded(text));
}

// Texts read from a string file arrive at a later update, as in the game.
class CtlTextFileTest : public CtlTextTest {
protected:
    static constexpr uint32_t PER_FILE = 1024;
    static constexpr uint32_t ID_GREETING = 500;

    static HFile Fetch(const char16_t path[], uint32_t* error) {
        return FileOpen(path, FILE_OPEN_READ, error);
    }

    void SetUp() override {
        CtlTextTest::SetUp();
        std::vector<const char16_t*> texts(PER_FILE, nullptr);
        texts[ID_GREETING] = u"Hello";
        const TextFileSource source = {0, PER_FILE, texts.data(), nullptr, 0, TEXT_STRING_KEY_DEFAULT};
        TArray<uint8_t> out;
        ASSERT_TRUE(TextFileWrite(source, &out));
        m_file = TestMakeFile(TestUniqueName("ctltext_strings", ".dat"),
                              std::string((const char*)out.Data(), out.Count()));
        m_files[0] = m_file.c_str();
        // A language slot of its own each run: the text system keeps the
        // files it read, and this test needs its first read to wait.
        static uint32_t s_runs;
        const uint32_t language = 1 + s_runs++ % (TEXT_LANGUAGES - 1);
        TextSetFileLoader(Fetch, PER_FILE);
        TextSetLanguageFiles(language, 1, m_files);
        TextSetLanguage(language);
    }

    void TearDown() override {
        TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
        CtlTextTest::TearDown();
    }

    // Updates the text system until the text shows, or a generous while.
    static bool WaitFor(FrameId text, const std::string& expected) {
        return TestWaitUntil([&] {
            TextUpdate(16);
            return Decoded(text) == expected;
        });
    }

    std::u16string m_file;
    const char16_t* m_files[1] = {};
};

TEST_F(CtlTextFileTest, ATextSetWhileADecodeIsOnItsWayWinsOverIt) {
    const FrameId text = Add("text", CtlTextProc, nullptr);
    const FrameId witness = Add("witness", CtlTextProc, nullptr);
    // The file is read in the background: the first request waits for it.
    CtlTextSetCodedText(text, TextEncode(ID_GREETING));
    CtlTextSetCodedText(witness, TextEncode(ID_GREETING));
    EXPECT_EQ("", Decoded(text));
    CtlTextSetText(text, u"typed");
    ASSERT_TRUE(WaitFor(witness, "Hello"));
    for (int i = 0; i < 3; ++i)
        TextUpdate(16);
    // The late decode of the replaced text is neither shown nor reported.
    EXPECT_EQ("typed", Decoded(text));
    EXPECT_EQ(std::vector<std::string>{"dlg:notify witness 6 Hello"}, Run(""));

    // With the file read, the text arrives inside the call.
    CtlTextSetCodedText(text, TextEncode(ID_GREETING));
    EXPECT_EQ("Hello", Decoded(text));
    EXPECT_EQ(std::vector<std::string>{"dlg:notify text 6 Hello"}, Run(""));
}

TEST_F(CtlTextFileTest, AButtonReportsOnlyATextItShows) {
    const FrameId btn = Add("btn", CtlTextBtnProc, nullptr);
    const FrameId witness = Add("witness", CtlTextBtnProc, nullptr, {10, 40});
    CtlTextBtnSetCodedText(btn, TextEncode(ID_GREETING));
    CtlTextBtnSetCodedText(witness, TextEncode(ID_GREETING));
    // Emptied while its decode is on its way: the late text is not its own.
    CtlTextBtnSetCodedText(btn, nullptr);
    ASSERT_TRUE(WaitFor(witness, "Hello"));
    for (int i = 0; i < 3; ++i)
        TextUpdate(16);
    EXPECT_EQ("", Decoded(btn));
    EXPECT_EQ((std::vector<std::string>{"dlg:notify witness 6 Hello", "dlg:notify witness 8"}), Run(""));
}

TEST_F(CtlTextTest, CopiesAreCutToTheBufferAndTheReplyIsTheFullLength) {
    const FrameId text = Add("text", CtlTextProc, nullptr);
    CtlTextSetText(text, u"abcdef");
    struct Case {
        uint32_t maxChars;
        const char* copied; // null: the buffer is not touched
    };
    static const Case kCases[] = {{0, nullptr}, {1, ""},       {4, "abc"},
                                  {6, "abcde"}, {7, "abcdef"}, {50, "abcdef"}};
    for (const Case& c : kCases) {
        char16_t buffer[64];
        for (char16_t& ch : buffer)
            ch = u'#';
        buffer[63] = 0;
        const CtlTextBuffer out = {c.maxChars, buffer};
        uint32_t length = 0;
        EXPECT_EQ(1, FrameSendMessage(text, CTL_TEXT_MSG_GET_DECODED_TEXT, &out, &length));
        EXPECT_EQ(6u, length) << c.maxChars;
        if (c.copied)
            EXPECT_EQ(c.copied, TestNarrow(buffer)) << c.maxChars;
        else
            EXPECT_EQ(u'#', buffer[0]);
    }
    // Without a buffer the reply alone.
    uint32_t length = 0;
    EXPECT_EQ(1, FrameSendMessage(text, CTL_TEXT_MSG_GET_DECODED_TEXT, nullptr, &length));
    EXPECT_EQ(6u, length);
}

TEST_F(CtlTextTest, TheSettersAnswerAndTheModelColourNeedsItsStyle) {
    const FrameId text = Add("text", CtlTextProc, nullptr);
    const uint32_t white = 0xFFFFFFFF;
    EXPECT_EQ(1, FrameSendMessage(text, CTL_TEXT_MSG_SET_COLOR, &white, nullptr));
    EXPECT_EQ(1, FrameSendMessage(text, CTL_TEXT_MSG_SET_COLOR, nullptr, nullptr));
    EXPECT_EQ(1, CtlSendMsg75Value(text, CTL_TEXT_ALIGN_CENTER));
    EXPECT_EQ(1, CtlSendMsg76Ptr(text, Literal(u"via 76")));
    EXPECT_EQ("via 76", Decoded(text));
    // 73 belongs to texts drawn as models; elsewhere it passes down unanswered.
    EXPECT_EQ(0, FrameSendMessage(text, CTL_TEXT_MSG_SET_MODEL_COLOR, &white, nullptr));
    const FrameId model = FrameCreate(Id("dlg"), CTL_TEXT_STYLE_MODEL, 0, CtlTextProc, 0, nullptr);
    EXPECT_EQ(1, FrameSendMessage(model, CTL_TEXT_MSG_SET_MODEL_COLOR, &white, nullptr));
}

TEST_F(CtlTextTest, TheTextMeasuresToItsLayoutAndAnEmptyTextToNothing) {
    const FrameId text = Add("text", CtlTextProc, nullptr);
    FrameSize empty = {-1, -1};
    FrameMeasureUnbounded(&empty, text);
    CtlTextSetText(text, u"A line of text");
    FrameSize line = {0, 0};
    FrameMeasureUnbounded(&line, text);
    EXPECT_GT(line.width, empty.width);
    EXPECT_GT(line.height, 0);
    // Two lines are as wide as their longer one and taller than one.
    CtlTextSetText(text, u"A line of text\nand more");
    FrameSize two = {0, 0};
    FrameMeasureUnbounded(&two, text);
    EXPECT_EQ(line.width, two.width);
    EXPECT_GT(two.height, line.height);
}

TEST_F(CtlTextTest, ATextButtonKeepsItsTextInTheTextControlBelowIt) {
    const FrameId btn = Add("btn", CtlTextBtnProc, nullptr);
    // The text control below reports the decoded text of the button too;
    // the button then says, without a parameter, that it shows a new text.
    CtlTextBtnSetCodedText(btn, Literal(u"Accept"));
    EXPECT_EQ((std::vector<std::string>{"dlg:notify btn 6 Accept", "dlg:notify btn 8"}), Run(""));
    char16_t text[8];
    EXPECT_EQ(6u, CtlTextBtnGetText(btn, text, 8));
    EXPECT_EQ("Accept", TestNarrow(text));
    EXPECT_EQ(6u, CtlTextBtnGetText(btn, text, 4));
    EXPECT_EQ("Acc", TestNarrow(text));
    EXPECT_EQ(6u, CtlTextBtnGetLength(btn));

    CtlTextBtnSetCodedText(btn, Literal(u"Decline"));
    EXPECT_EQ(7u, CtlTextBtnGetLength(btn));
    EXPECT_EQ("Decline", Decoded(btn)); // 72 keeps the text control's meaning
    const uint32_t gold = 0xFFFFEAB8;
    EXPECT_EQ(1, FrameSendMessage(btn, CTL_TEXTBTN_MSG_SET_COLOR, &gold, nullptr));
    EXPECT_EQ(1, FrameSendMessage(btn, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &gold, nullptr));
    EXPECT_EQ(1, FrameSendMessage(btn, CTL_TEXTBTN_MSG_SET_PARAMS, FrameMsgValue(16), nullptr));
    EXPECT_DEATH(FrameSendMessage(btn, CTL_TEXTBTN_MSG_GET_LENGTH, nullptr, nullptr), "Assertion: length");

    // A button takes the keyboard focus in a dialog's Tab order; a text does not.
    const FrameId label = Add("label", CtlTextProc, nullptr, {10, 40});
    EXPECT_TRUE(CtlIsFocusable(btn));
    EXPECT_FALSE(CtlIsFocusable(label));
    EXPECT_EQ(btn, CtlFindNextFocus(Id("dlg"), 0, false));
}

// The button at 10..110 x 10..30 inside the dialog at the screen's origin.
// Every key pressed is released: the frame system keeps held keys.
const Scenario kButtonScenarios[] = {
    {"a click notifies once, on the release", "press 0 50 20; release 0 50 20", {"dlg:notify btn 6"}},
    {"a press released away is no click", "press 0 50 20; mouse 300 300; release 0 300 300", {}},
    {"a press from elsewhere released on it is no click",
     "press 0 300 300; mouse 50 20; release 0 50 20",
     {}},
    {"the right button does not click", "press 2 50 20; release 2 50 20", {}},
    {"two clicks, two notifications",
     "press 0 50 20; release 0 50 20; press 0 60 20; release 0 60 20",
     {"dlg:notify btn 6", "dlg:notify btn 6"}},
    {"Space clicks when released, Enter when pressed",
     "focus btn; down 21; up 21; down 20; up 20; down 105; up 105",
     {"dlg:notify btn 6", "dlg:notify btn 6", "dlg:notify btn 6"}},
    {"a held key clicks once", "focus btn; down 21; down 21 rep; down 21 rep; up 21", {"dlg:notify btn 6"}},
    {"a held Enter too", "focus btn; down 20; down 20 rep; up 20", {"dlg:notify btn 6"}},
    {"with Alt or Control they do not click", "focus btn; down 21 +C; up 21 +C; down 20 +A; up 20 +A", {}},
    {"a button disabled while Space is held does not click", "focus btn; down 21; disable btn; up 21", {}},
    {"other keys do not click", "focus btn; down 9; up 9; down A; up A; down 22; up 22", {}},
    {"a disabled button takes no clicks",
     "disable btn; press 0 50 20; release 0 50 20; focus btn; down 21; up 21",
     {}},
    {"nor does one in a disabled dialog", "disable dlg; press 0 50 20; release 0 50 20", {}},
};

TEST_F(CtlTextTest, TextButtonScenarios) {
    static_assert(OS_KEY_SPACE == 21 && OS_KEY_RETURN == 20 && OS_KEY_PAD_ENTER == 105 && OS_KEY_ESCAPE == 9);
    for (const Scenario& scenario : kButtonScenarios) {
        SCOPED_TRACE(scenario.title);
        Reset();
        Start();
        Add("btn", CtlTextBtnProc, nullptr);
        Run("step");
        std::vector<std::string> trace = Run(scenario.script);
        // Only what the dialog hears of the button.
        std::vector<std::string> heard;
        for (const std::string& line : trace) {
            if (line.rfind("dlg:notify", 0) == 0)
                heard.push_back(line);
        }
        EXPECT_EQ(scenario.trace, heard);
    }
}

} // namespace
