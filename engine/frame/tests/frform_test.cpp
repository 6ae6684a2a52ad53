// Forms: the reference layout, anchors, binding by name and child code, and
// what loading a form file logs and skips.
#include "engine/frame/tests/frtestutil.h"

#include "engine/frame/frsysint.h"

#include "engine/asset/asset.h"

#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <fstream>
#include <string>
#include <utility>

using namespace frametest;

namespace {

// Adds nothing to FrameTest; it gives the form tests a suite of their own and a base for
// FrameFormFileTest.
class FrameFormTest : public FrameTest {};

// A form file as a profile would hand it over: names match regardless of case.
class CTestFormSource : public IFrameFormSource {
public:
    using Values = std::vector<std::u16string>;
    // Keys stay in insertion order and may repeat in differing case. Key() lists such repeats one
    // by one, which is how a duplicate reaches the loader.
    struct SectionData {
        std::u16string name;
        std::vector<std::pair<std::u16string, Values>> keys;
    };

    // Tests fill this before the source is handed over. The pointers returned below point into
    // these strings, so they hold only while the vector and its contents stay unchanged.
    std::vector<SectionData> sections;

    // Callers walk the indices from 0 until nullptr marks the end. Sections that differ only in
    // case are both listed, unlike in Find().
    const char16_t* Section(uint32_t index) const override {
        return index < sections.size() ? sections[index].name.c_str() : nullptr;
    }
    // An unknown section and an index past the last key both give nullptr, so a caller can't tell
    // the two apart.
    const char16_t* Key(const char16_t section[], uint32_t index) const override {
        const SectionData* const data = Find(section);
        return data && index < data->keys.size() ? data->keys[index].first.c_str() : nullptr;
    }
    // Goes through GetString, so a missing section, key or value and an empty value all read as 0.
    // "Close" with the values 1, 1 thus has a width and height of 0.
    int32_t GetInt(const char16_t section[], const char16_t key[], uint32_t index) const override {
        const char16_t* const text = GetString(section, key, index);
        return text ? StrToInt(text, nullptr, 10) : 0;
    }
    // A plain cast of GetInt, so a negative text wraps around: "-1" becomes 0xFFFFFFFF.
    uint32_t GetUnsigned(const char16_t section[], const char16_t key[], uint32_t index) const override {
        return (uint32_t)GetInt(section, key, index);
    }
    // The first key that matches regardless of case answers. With "Close" and "close" in one
    // section, a lookup of either name gives the values of "Close".
    const char16_t* GetString(const char16_t section[], const char16_t key[], uint32_t index) const override {
        const SectionData* const data = Find(section);
        if (!data)
            return nullptr;
        for (const auto& [name, values] : data->keys) {
            // Stops at the matching key even when it lacks the value asked for; a later key of the
            // same name is not tried.
            if (!StrCmpI(name.c_str(), key))
                return index < values.size() && !values[index].empty() ? values[index].c_str() : nullptr;
        }
        return nullptr;
    }

private:
    // The first match wins. Where the source holds both "Main" and "MAIN", looking up either gives
    // the entry of "Main".
    const SectionData* Find(const char16_t section[]) const {
        for (const SectionData& data : sections) {
            if (!StrCmpI(data.name.c_str(), section))
                return &data;
        }
        return nullptr;
    }
};

// The lines logged since the last call, as "severity text".
std::vector<std::string> ReadLog(CTestLogCapture& log) {
    // TakeLines empties the capture, so each call reports only what is new. A test that reads the
    // log in the middle starts afresh from there.
    std::vector<std::string> lines;
    for (const auto& [severity, text] : log.TakeLines())
        lines.push_back(std::to_string(severity) + " " + text);
    return lines;
}

// A control of 100 x 30 at (10, 20) in a form of 400 x 300; the cases below
// move and stretch it by its anchors.
FrameFormControl Control(uint32_t code, uint32_t anchors, uint32_t width = 100) {
    // The fields are child code, x, y counted down from the top, width, height, anchors, and last
    // the default width and height. The zeros at the end mean the control asks for no default
    // size.
    return {code, 10, 20, width, 30, anchors, 0, 0};
}

// Single letters keep the case tables readable and match those used in form files. One side alone
// fixes the distance to that side, both sides of an axis stretch the control, and neither keeps
// its offset from the centre.
constexpr uint32_t L = FRAME_FORM_ANCHOR_LEFT;
constexpr uint32_t R = FRAME_FORM_ANCHOR_RIGHT;
constexpr uint32_t T = FRAME_FORM_ANCHOR_TOP;
constexpr uint32_t B = FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t S = FRAME_FORM_ANCHOR_SCREEN;

// Calls the size and position functions directly, without a layout pass, so each row checks the
// bare arithmetic for a 400 x 300 form shown in a parent of another size.
TEST_F(FrameFormTest, ControlsFollowTheirAnchors) {
    struct Case {
        uint32_t anchors;
        uint32_t width;
        int parentWidth;
        int parentHeight;
        int x;
        int yFromTop;
        int outWidth;
        int outHeight;
    };
    // In the centred row x is 10 + (600 - 400) / 2 = 110 and y is 20 + (500 - 300) / 2 = 120. In
    // the last row the height would be 30 + 200 - 300 = -70, so it is held at 1.
    static const Case kCases[] = {
        {L | T, 100, 600, 500, 10, 20, 100, 30},
        {R | B, 100, 600, 500, 210, 220, 100, 30},   // 100 + 10 + 600 - 400 - 100, 30 + 20 + 500 - 300 - 30
        {0, 100, 600, 500, 110, 120, 100, 30},       // keeps its offset from the centre
        {L | R | T, 100, 600, 500, 10, 20, 300, 30}, // stretches with the parent
        {L | R | T, 100, 250, 500, 10, 20, 1, 30},   // 100 + 250 - 400 < 0: one unit is the floor
        {L | R | T, 0, 600, 500, 10, 20, 0, 30},     // no width: left to measurement
        {T | B | L, 100, 600, 200, 10, 20, 100, 1},
    };
    int code = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(code);
        const FrameId parent = FrameCreate(0, 0, 0, PlainProc, 0, nullptr);
        const FrameId child = FrameCreate(parent, 0, 5, PlainProc, 0, nullptr);
        const FrameFormControl control = Control(5, c.anchors, c.width);
        // Every case needs a form name of its own, because registering a known name keeps the
        // first form and the row would be checked against old anchors. The increment here also
        // moves the trace number on.
        const std::u16string name = u"Case" + std::u16string(1, (char16_t)(u'A' + code++));
        FrameRegisterForm(parent, name.c_str(), 400, 300, 1, &control);
        const FrameRecord* const frame = FrameLookup(child);
        int width;
        int height;
        IFrameFormControlSize(frame, c.parentWidth, c.parentHeight, &width, &height);
        EXPECT_EQ(c.outWidth, width);
        EXPECT_EQ(c.outHeight, height);
        int x;
        int yFromTop;
        // The measured size is passed in as 100 x 30 for every row, whatever the size function
        // returned. It matters only for right, bottom and centred placement; the stretched rows
        // are placed from the left and top.
        IFrameFormControlPosition(frame, 0, 0, c.parentWidth, c.parentHeight, 100, 30, &x, &yFromTop);
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.yFromTop, yFromTop);
        IFrameFormDefaultSize(FrameLookup(parent), &width, &height);
        EXPECT_EQ(400, width);
        EXPECT_EQ(300, height);
    }
}

TEST_F(FrameFormTest, ScreenControlsMeasureAgainstTheScreen) {
    // A 600 x 500 parent whose client area starts 100 units from the left
    // and 68 units below the top of the 1024 x 768 screen.
    const FrameId parent = Place(0, {100, 200}, {600, 500});
    // The child code 5 is what ties this frame to the control below, which carries the same code.
    const FrameId child = FrameCreate(parent, 0, 5, PlainProc, 0, nullptr);
    const FrameFormControl controls[] = {{5, 10, 20, 100, 30, L | R | T | S, 0, 0}};
    FrameRegisterForm(parent, u"Screen", 400, 300, 1, controls);
    int width;
    int height;
    IFrameFormControlSize(FrameLookup(child), 600, 500, &width, &height);
    // Stretching takes the screen's 1024 in place of the parent's 600, giving 724; against the
    // parent it would be 300.
    EXPECT_EQ(100 + 1024 - 400, width);
    int x;
    int yFromTop;
    IFrameFormControlPosition(FrameLookup(child), 100, 68, 600, 500, width, height, &x, &yFromTop);
    // The result is relative to the parent's client area, so its offset from the screen corner is
    // taken off. The negative values, -90 and -48, put the control outside the parent, at (10, 20)
    // on the screen.
    EXPECT_EQ(10 - 100, x);
    EXPECT_EQ(20 - 68, yFromTop);
}

// Form positions count down from the top while frame rectangles count up from the bottom, so the
// pass has to flip y. The control at y 20 with height 30 in a parent 500 high spans 500 - 20 - 30
// = 450 to 480.
TEST_F(FrameFormTest, TheLayoutPassPlacesBoundChildren) {
    const FrameId parent = Place(0, {0, 0}, {600, 500});
    const FrameId lt = FrameCreate(parent, 0, 1, SizedProc, 0, nullptr);
    const FrameId rb = FrameCreate(parent, 0, 2, SizedProc, 0, nullptr);
    const FrameId unnamed = FrameCreate(parent, 0, 3, SizedProc, 0, nullptr);
    // Only this child needs a content size: the other two get their sizes from their controls.
    GetGeometry().content[unnamed] = {40, 30};
    const FrameFormControl controls[] = {Control(1, L | T), Control(2, R | B)};
    FrameRegisterForm(parent, u"Dialog", 400, 300, 2, controls);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 450, 110, 480}), OuterOf(lt));
    EXPECT_EQ((FrameRect{210, 250, 310, 280}), OuterOf(rb));
    EXPECT_EQ((FrameRect{0, 0, 40, 30}), OuterOf(unnamed)); // no control: the client origin

    // The parent grows: the bottom-right control keeps its distances.
    FrameSetSize(parent, {800, 600});
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 550, 110, 580}), OuterOf(lt));
    // x is 10 + 800 - 400 = 410. From the top y is 20 + 600 - 300 = 320, so the upper edge is at
    // 600 - 320 = 280, just as before the parent grew, since the bottom distance is unchanged.
    EXPECT_EQ((FrameRect{410, 250, 510, 280}), OuterOf(rb));
}

// Binding happens once, inside FrameSetForm, over the children that exist at that moment. A child
// created afterwards stays without a control until the form is set again.
TEST_F(FrameFormTest, FormsBindByNameAndLaterChildrenWaitForTheNextBinding) {
    CTestFormSource source;
    source.sections.push_back({u"Login",
                               {{u"DefSize", {u"400", u"300"}},
                                {u"Name", {u"10", u"20", u"100", u"30", u"lt"}},
                                {u"Later", {u"5", u"5", u"50", u"10", u"LT"}}}});
    IFrameFormLoad(source);
    const FrameId parent = Place(0, {0, 0}, {600, 500});
    const FrameId name = FrameCreate(parent, 0, 0, SizedProc, 0, u"NAME");
    const FrameId twin = FrameCreate(parent, 0, 0, SizedProc, 0, u"name"); // the first sibling of a name wins
    FrameSetForm(parent, u"login");
    // Created after the binding on purpose: its name is in the form, yet m_ctlSpec must still be
    // -1 after the layout pass, which shows that the pass itself binds nothing.
    const FrameId later = FrameCreate(parent, 0, 0, SizedProc, 0, u"Later");
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 450, 110, 480}), OuterOf(name));
    EXPECT_EQ(-1, FrameLookup(twin)->form.m_ctlSpec);
    EXPECT_EQ(-1, FrameLookup(later)->form.m_ctlSpec);
    // Setting the same form in another spelling runs the binding again and picks up the late
    // child.
    FrameSetForm(parent, u"Login");
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{5, 485, 55, 495}), OuterOf(later));

    // A name of no form changes nothing.
    const uint32_t bound = FrameLookup(parent)->form.m_formHash;
    // Compared by hash before and after, so the parent must keep its earlier form and not end up
    // with none.
    FrameSetForm(parent, u"Nothing");
    EXPECT_EQ(bound, FrameLookup(parent)->form.m_formHash);
}

// The expected lines are compared in order and in full, so this also fixes the order of the
// checks: key by key within a section, and section by section.
TEST_F(FrameFormTest, LoadingLogsAndSkipsWhatCannotBeUsed) {
    CTestLogCapture log;
    CTestFormSource source;
    source.sections.push_back({u"Main",
                               {{u"defsize", {u"0", u"0"}},
                                {u"Close", {u"1", u"2", u"3", u"4", u"RT"}},
                                {u"close", {u"9", u"9", u"9", u"9", u"LT"}},
                                {u"Fixed", {u"1", u"2", u"3", u"4", u"L T x"}},
                                {u"Sky", {u"1", u"2", u"3", u"4", u"RBS"}},
                                {u"Low", {u"1", u"2", u"3", u"4", u"LB"}}}});
    // Section() lists this as a second form, but its name matches "Main" regardless of case, so it
    // is skipped and leaves the count at 2.
    source.sections.push_back({u"MAIN", {{u"DefSize", {u"10", u"10"}}}});
    // "Close" here gives only a position. The missing size and anchors read as zero or nullptr and
    // cause no log line.
    source.sections.push_back({u"Other", {{u"DefSize", {u"10", u"10"}}, {u"Close", {u"1", u"1"}}}});
    IFrameFormLoad(source);
    EXPECT_EQ(
        (std::vector<std::string>{
            "2 Control 'Close' in form 'Main' requires a non-zero 'DefSize' width value",
            "2 Frame: Control key 'close' in form 'Main' hashes to the same value as another key in the "
            "same section.",
            "2 Control 'Low' in form 'Main' requires a non-zero 'DefSize' height value",
            "2 Frame: Form 'MAIN' hashes to same value as an existing form.",
        }),
        ReadLog(log));
    EXPECT_EQ(2u, IFrameFormCount());
    // Close, Fixed, Sky and Low in Main (a control missing a default size
    // is still added), Close in Other: the same key in another form is another control.
    EXPECT_EQ(5u, IFrameFormControlCount());

    // The anchors were read letter by letter, ignoring case and anything else.
    const FrameId parent = Place(0, {0, 0}, {600, 500});
    // Its anchors were written "L T x": the blanks and the x are ignored, which leaves left and
    // top, so the position is the plain 1, 2. "Sky" is anchored right and bottom but logs nothing
    // for the zero default size, as S measures it against the screen.
    const FrameId fixed = FrameCreate(parent, 0, 0, SizedProc, 0, u"Fixed");
    const FrameId close = FrameCreate(parent, 0, 0, SizedProc, 0, u"Close");
    FrameSetForm(parent, u"Main");
    int x;
    int yFromTop;
    IFrameFormControlPosition(FrameLookup(fixed), 0, 0, 600, 500, 3, 4, &x, &yFromTop);
    EXPECT_EQ(1, x);
    EXPECT_EQ(2, yFromTop);
    // The first "Close" (R and T), not the skipped one.
    IFrameFormControlPosition(FrameLookup(close), 0, 0, 600, 500, 3, 4, &x, &yFromTop);
    // With a default width of 0 the right edge lands at 1 + 3 + 600 - 0 = 604, and taking off the
    // measured width 3 gives 601. The skipped "close" would have given 9 for both values.
    EXPECT_EQ(3 + 1 + 600 - 0 - 3, x);
    EXPECT_EQ(2, yFromTop);
}

// A form file on disk, read as a profile: sections and keys that differ only
// in case are one (a later line replaces the values it gives), and the
// worked numbers come out of the layout pass.
TEST_F(FrameFormTest, AFormFileIsLoadedFromDisk) {
    const std::string path = TestTempPath("forms.ini");
    ASSERT_TRUE(TestWriteFile(path, "; the login dialog\n"
                                    "[Login]\n"
                                    "DefSize=400, 300\n"
                                    "Name=10,20,100,30,LT\n"
                                    "Ok=10,20,100,30,LT\n"
                                    "OK=10,20,100,30,rb\n"
                                    "Wide=10,20,100,30,LRT\n"
                                    "[login]\n"
                                    "Extra=1,2,3,4,lt\n"));
    CTestLogCapture log;
    FrameLoadForms(TestWiden(path).c_str());
    // Repeats that are logged and skipped when CTestFormSource lists them are merged by the
    // profile before the form loader sees them, so nothing is logged here.
    EXPECT_EQ(std::vector<std::string>{}, ReadLog(log));
    EXPECT_EQ(1u, IFrameFormCount());
    // Name, Ok, Wide and Extra: "OK" replaces the values of "Ok", and the second [login] section
    // adds its key to the first.
    EXPECT_EQ(4u, IFrameFormControlCount());

    const FrameId parent = Place(0, {0, 0}, {600, 500});
    const FrameId name = FrameCreate(parent, 0, 0, SizedProc, 0, u"name");
    const FrameId ok = FrameCreate(parent, 0, 0, SizedProc, 0, u"Ok");
    const FrameId wide = FrameCreate(parent, 0, 0, SizedProc, 0, u"Wide");
    const FrameId extra = FrameCreate(parent, 0, 0, SizedProc, 0, u"Extra");
    FrameSetForm(parent, u"LOGIN");
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 450, 110, 480}), OuterOf(name));
    EXPECT_EQ((FrameRect{210, 250, 310, 280}), OuterOf(ok));
    // Stretched to 100 + 600 - 400 = 300 wide, so it runs from 10 to 310.
    EXPECT_EQ((FrameRect{10, 450, 310, 480}), OuterOf(wide));
    EXPECT_EQ((FrameRect{1, 494, 4, 498}), OuterOf(extra));
}

// An arrival proc for AssetSetArrivalProc that says no to every file id, so a load fails at once
// and does not stay pending.
bool NeverArrives(FileId) {
    return false;
}

TEST_F(FrameFormTest, AFormFileThatCannotBeReadIsLogged) {
    // The archive says no download brings the file: it is missing at once.
    AssetSetArrivalProc(NeverArrives);
    EXPECT_DEATH(FrameLoadForms(nullptr), "Assertion: filename");
    CTestLogCapture log;
    const std::u16string missing = TestWiden(TestGetTempDir() + "/none.ini");
    FrameLoadForms(missing.c_str());
    // A file id is looked for in the default archive.
    const std::u16string archivePath = TestWiden(TestGetTempDir() + "/forms.dat");
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive) << error;
    FileSetDefaultArchive(archive);
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, 0x1234);
    FrameLoadForms(idPath);
    // Other parts may log lines of their own while the files are opened, so only those that start
    // with "2 Frame:" are compared below.
    const std::vector<std::string> lines = ReadLog(log);
    const std::vector<std::string> expected = {
        "2 Frame: Failed to load form file " + TestNarrow(missing),
        "2 Frame: Failed to load form file 0x001234",
    };
    std::vector<std::string> frameLines;
    for (const std::string& line : lines) {
        if (line.rfind("2 Frame:", 0) == 0)
            frameLines.push_back(line);
    }
    EXPECT_EQ(expected, frameLines);
    EXPECT_EQ(0u, IFrameFormCount());
    // The proc is not part of the fixture's state, so it is put back here; otherwise later tests
    // would also see every awaited file as missing.
    AssetSetArrivalProc(nullptr);
}

// Form files come through the asset loader: one the archive has yet to
// receive is waited for and loaded at the step after it arrives, one that
// never comes and one that is damaged are each logged once, and a stop
// gives up what is still awaited.
class FrameFormFileTest : public FrameFormTest {
protected:
    // Each test gets an archive file of its own as the default archive, so file ids stored by one
    // test can't be found by another.
    void SetUp() override {
        FrameFormTest::SetUp();
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWiden(TestTempPath(TestUniqueName("forms", ".dat"))).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
        // Has what Store() writes committed without a separate call, since the tests make none
        // before they expect the file to be found.
        FileSetAutoCommit(m_archive, true);
        FileSetDefaultArchive(m_archive);
    }
    void TearDown() override {
        // Awaited form files are given up first, while the archive they would come from is still
        // open; closing it comes after that, and the base fixture goes last.
        IFrameFormShutdown();
        AssetSetArrivalProc(nullptr);
        FileCloseArchive(m_archive);
        FrameFormTest::TearDown();
    }

    // Plays the part of a download: once the stream is closed, a form file awaited under this id
    // can be loaded. The ASSERT leaves only this helper when it fails, not the calling test.
    void Store(FileId fileId, const std::string& bytes) {
        const HFile file = FileOpenStream(m_archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }

    // Turns a file id into the path form that FrameLoadForms accepts, so the id is looked up in
    // the default archive.
    static std::u16string IdPath(FileId fileId) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
        return path;
    }

    HArchive m_archive = nullptr;
};

// No arrival proc is installed, so a file absent from the archive counts as still to come. Counts
// are compared with the value at the start, not with fixed numbers.
TEST_F(FrameFormFileTest, AFormFileThatArrivesWhileWaitedForIsLoaded) {
    CTestLogCapture log;
    const uint32_t forms = IFrameFormCount();
    FrameLoadForms(IdPath(0x2001).c_str());
    for (int i = 0; i < 3; ++i)
        IFrameFormUpdate();
    EXPECT_EQ(1u, IFrameFormGetPendingCount());
    EXPECT_EQ(forms, IFrameFormCount());
    EXPECT_EQ(std::vector<std::string>{}, ReadLog(log)) << "a file a download may bring is no failure";

    Store(0x2001, "[Arrived]\nDefSize=400, 300\nOk=10,20,100,30,rb\n");
    // Polls the update because the load may need more than one step after the file is stored. The
    // pending count falls to 0 whether the load succeeds or fails, so the form count and the log
    // are checked next.
    ASSERT_TRUE(TestWaitUntil([] {
        IFrameFormUpdate();
        return !IFrameFormGetPendingCount();
    }));
    EXPECT_EQ(forms + 1, IFrameFormCount());
    EXPECT_EQ(std::vector<std::string>{}, ReadLog(log));
    const FrameId parent = Place(0, {0, 0}, {600, 500});
    const FrameId ok = FrameCreate(parent, 0, 0, SizedProc, 0, u"Ok");
    FrameSetForm(parent, u"Arrived");
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{210, 250, 310, 280}), OuterOf(ok));
}

TEST_F(FrameFormFileTest, FormFilesThatNeverComeOrAreDamagedAreLoggedOnce) {
    CTestLogCapture log;
    const uint32_t forms = IFrameFormCount();
    AssetSetArrivalProc(NeverArrives);
    FrameLoadForms(IdPath(0x2002).c_str());

    // A text with a zero character inside, and UTF-16 cut inside a unit.
    const std::string zero = TestTempPath("zero-forms.ini");
    // The length is given because a string built from the literal alone would end at the zero
    // character. "[Zero]" and its line break take 7 bytes and "DefSize=1,2" with its break 12, so
    // the zero is byte 19 of 28.
    ASSERT_TRUE(TestWriteFile(zero, std::string("[Zero]\nDefSize=1,2\n\0[After]\n", 28)));
    FrameLoadForms(TestWiden(zero).c_str());
    const std::string cut = TestTempPath("cut-forms.ini");
    // The two bytes of the UTF-16 mark, two whole units and half of a third make 7 bytes, so the
    // last character lacks its high byte.
    ASSERT_TRUE(TestWriteFile(cut, std::string("\xFF\xFE[\0C\0]", 7)));
    FrameLoadForms(TestWiden(cut).c_str());
    // Further updates must not log the same failures again; the exact list below would show a
    // repeat.
    for (int i = 0; i < 3; ++i)
        IFrameFormUpdate();

    const std::vector<std::string> expected = {
        "2 Frame: Failed to load form file 0x002002",
        "2 Frame: Damaged form file " + zero + ": a zero character at byte 19",
        "2 Frame: Damaged form file " + cut + ": UTF-16 text of an odd 7 bytes",
    };
    std::vector<std::string> frameLines;
    for (const std::string& line : ReadLog(log)) {
        if (line.rfind("2 Frame:", 0) == 0)
            frameLines.push_back(line);
    }
    EXPECT_EQ(expected, frameLines);
    EXPECT_EQ(forms, IFrameFormCount()) << "a damaged file is refused whole";
    EXPECT_EQ(0u, IFrameFormGetPendingCount());
}

// The file is stored only after the shutdown, so the update that follows would load it if the
// request had survived.
TEST_F(FrameFormFileTest, AStopGivesUpFormFilesStillAwaited) {
    CTestLogCapture log;
    const uint32_t forms = IFrameFormCount();
    FrameLoadForms(IdPath(0x2003).c_str());
    EXPECT_EQ(1u, IFrameFormGetPendingCount());
    IFrameFormShutdown();
    EXPECT_EQ(0u, IFrameFormGetPendingCount());
    Store(0x2003, "[Late]\nDefSize=400, 300\n");
    IFrameFormUpdate();
    EXPECT_EQ(forms, IFrameFormCount());
    EXPECT_EQ(std::vector<std::string>{}, ReadLog(log)) << "giving up at a stop is no failure";
}

TEST_F(FrameFormTest, DefaultSizesReachTheLayoutPass) {
    const FrameId parent = Place(0, {0, 0}, {600, 500});
    const FrameId child = FrameCreate(parent, 0, 4, SizedProc, 0, nullptr);
    GetGeometry().content[child] = {5, 5};
    // Width and height 0 leave the size to measurement, and the last two values, 70 x 40, are the
    // least it may come to.
    const FrameFormControl control = {4, 0, 0, 0, 0, L | T, 70, 40};
    FrameRegisterForm(parent, u"Defaults", 400, 300, 1, &control);
    int width;
    int height;
    IFrameFormControlDefaultSize(FrameLookup(child), &width, &height);
    EXPECT_EQ(70, width);
    EXPECT_EQ(40, height);
    FrameLayoutPass();
    // Measured at 5 x 5, then raised to the control's default size.
    EXPECT_EQ((FrameRect{0, 460, 70, 500}), OuterOf(child));

    // A frame without a form and one without a control both report 0 and do not assert, so callers
    // may ask about any frame.
    IFrameFormDefaultSize(FrameLookup(child), &width, &height); // no form of its own
    EXPECT_EQ(0, width);
    IFrameFormControlDefaultSize(FrameLookup(parent), &width, &height); // no control
    EXPECT_EQ(0, width);
}

// A form is known by its name regardless of case. The second call throws away the size and
// controls it was given, but still binds its own parent to the form already registered.
TEST_F(FrameFormTest, RegisteringTwiceKeepsTheFirstFormAndBindsAgain) {
    const FrameId parent = Place(0, {0, 0}, {600, 500});
    const FrameId child = FrameCreate(parent, 0, 1, SizedProc, 0, nullptr);
    const FrameFormControl first = Control(1, L | T);
    FrameRegisterForm(parent, u"Twice", 400, 300, 1, &first);
    // Differs from the first in every place and size value, so if it were used the rectangles
    // below could not agree.
    const FrameFormControl second = {1, 50, 50, 10, 10, L | T, 0, 0};
    const FrameId other = Place(0, {0, 0}, {600, 500});
    const FrameId otherChild = FrameCreate(other, 0, 1, SizedProc, 0, nullptr);
    FrameRegisterForm(other, u"TWICE", 100, 100, 1, &second);
    EXPECT_EQ(1u, IFrameFormCount());
    FrameLayoutPass();
    EXPECT_EQ(OuterOf(child), OuterOf(otherChild));
    EXPECT_EQ((FrameRect{10, 450, 110, 480}), OuterOf(otherChild));
}

// EXPECT_DEATH runs its statement in a child process, so the failing calls leave this process as
// it was. The direct writes to the form fields happen here and have to be undone.
TEST_F(FrameFormTest, MisuseIsFatal) {
    const FrameFormControl control = Control(1, L | T);
    EXPECT_DEATH(FrameSetForm(0, nullptr), "Assertion: formName");
    EXPECT_DEATH(FrameRegisterForm(0, nullptr, 1, 1, 1, &control), "Assertion: formName");
    EXPECT_DEATH(FrameRegisterForm(0, u"F", 1, 1, 0, &control), "Assertion: formControlCount");
    EXPECT_DEATH(FrameRegisterForm(0, u"F", 1, 1, 1, nullptr), "Assertion: formControls");
    const FrameId child = FrameCreate(0, 0, 0, PlainProc, 0, nullptr);
    // No form is registered in this test, so the control table has no entry 3 and the index check
    // must fire.
    FrameLookup(child)->form.m_ctlSpec = 3;
    int width;
    int height;
    EXPECT_DEATH(IFrameFormControlDefaultSize(FrameLookup(child), &width, &height),
                 "Assertion: m_ctlSpec < s_ctlSpecs.Count\\(\\)");
    // Back to the value of a frame without a control, so that the next check fails on the form
    // hash alone.
    FrameLookup(child)->form.m_ctlSpec = -1;
    // A hash that belongs to no registered form: unlike a frame that has no form, which reports
    // size 0, this must assert.
    FrameLookup(child)->form.m_formHash = 1234;
    EXPECT_DEATH(IFrameFormDefaultSize(FrameLookup(child), &width, &height), "Assertion: dlgSpec");
    // Put back before the fixture tears the frame down, so nothing afterwards looks up a form that
    // does not exist.
    FrameLookup(child)->form.m_formHash = 0xFFFFFFFF;
}

} // namespace
