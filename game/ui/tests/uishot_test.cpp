// Screenshots: a Print Screen press writes one JPEG that decodes to the
// frame, named by date and time in the pictures folder the environment or
// the user's "user-dirs.dirs" names; a frame that cannot be read writes
// nothing.

#include <gtest/gtest.h>

#include "game/ui/tests/uitestkit.h"
#include "game/ui/uiint.h"
#include "game/ui/uiseam.h"

#include "tests/support/testimage.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tests/support/testtool.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>

using namespace uitest;

namespace {

// Drives screenshots from the key press to the file on disk, with a made-up picture served in
// place of the real screen. The fixture installs that reader and resets the environment variables
// that choose the folder; both are state of the whole process, so each test sets its own folder
// before pressing the key. The parser of the user-dirs text is tested apart, on plain strings
// without the fixture.
constexpr uint32_t W = 96;
constexpr uint32_t H = 64;

// Built anew on each call: the comparison after decoding relies on equal arguments giving an equal
// picture.
std::vector<uint32_t> Frame() {
    return TestMakeImage(TEST_IMAGE_SKY, W, H, 7);
}

bool ReadFrame(Coord2u* dims, TArray<uint8_t>* pixels) {
    const std::vector<uint32_t> frame = Frame();
    *dims = Coord2u{W, H};
    // Four bytes a pixel, 96 * 64 * 4 = 24576 in all; the array must have that size before the
    // copy writes into it.
    pixels->SetCount(W * H * 4);
    memcpy(pixels->Data(), frame.data(), W * H * 4);
    return true;
}

// Leaves both outputs untouched and reports the failure through the result alone.
bool FailToRead(Coord2u*, TArray<uint8_t>*) {
    return false;
}

std::string Home() {
    return getenv("HOME");
}

class UiShotTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A pictures folder set on the machine running the tests would otherwise win over the
        // other sources.
        unsetenv("XDG_PICTURES_DIR");
        // Kept so that TearDown can put it back after a test points it elsewhere. The variable
        // must be set by now, as a std::string cannot be assigned a null pointer.
        m_config = getenv("XDG_CONFIG_HOME");
        IUiSetFrameReader(ReadFrame);
        CreateRoot();
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early, so the fake reader and the changed
        // variables do not reach the next test.
        IUiSetFrameReader(nullptr);
        unsetenv("XDG_PICTURES_DIR");
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        UiTest::TearDown();
    }

    static std::string Dir() {
        char16_t dir[1024] = {};
        // The size counts char16_t units, not bytes. A failed lookup becomes an empty string,
        // which matches none of the expected folders.
        if (!UiGetScreenshotDir(dir, 1024))
            return "";
        return Narrow(dir);
    }

    std::string m_config;
};

// Turns the program's backslashes into slashes, so its paths compare with those of the system.
std::string SystemPath(const std::string& programPath) {
    std::string path = programPath;
    for (char& ch : path) {
        if (ch == '\\')
            ch = '/';
    }
    return path;
}

TEST_F(UiShotTest, AKeyPressWritesAJpegThatDecodes) {
    const std::string folder = TestTempPath("shots");
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    // A held key writes once: repeats are not screenshots.
    Run("down 16; down 16 rep; down 16 rep; up 16");
    const std::set<std::string> files = TestListFolder(folder + "/Kestrune");
    // Must hold before the first element is read, since dereferencing begin() of an empty set is
    // undefined.
    ASSERT_EQ(1u, files.size());
    const std::string name = *files.begin();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.jpg)"))) << name;
    const std::string path = folder + "/Kestrune/" + name;
    // A JPEG starts with the marker FF D8, and the next marker opens with another FF.
    EXPECT_EQ(std::string("\xFF\xD8\xFF"), TestReadFile(path).substr(0, 3));

    // Decoding needs an outside program; without it the test ends here, with the name and the
    // first bytes checked.
    if (std::system("command -v djpeg > /dev/null 2>&1") != 0)
        return TestLackTool("djpeg (libjpeg-turbo-progs)");
    const std::string ppmPath = TestTempPath("shot.ppm");
    ASSERT_EQ(0, std::system(("djpeg -ppm -outfile '" + ppmPath + "' '" + path + "'").c_str()));
    const std::string ppm = TestReadFile(ppmPath);
    // For this frame the header is "P6", "96 64" and "255", each with a newline: 13 bytes. With
    // three bytes a pixel the file must be 13 + 18432 = 18445 bytes long, which also keeps the
    // loop below within the data.
    const std::string header = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    ASSERT_EQ(header, ppm.substr(0, header.size()));
    ASSERT_EQ(header.size() + (size_t)W * H * 3, ppm.size());
    std::vector<uint32_t> decoded;
    for (uint32_t i = 0; i < W * H; ++i) {
        // Read as unsigned: where char is signed, a value above 127 would turn negative and spill
        // into the other channels when shifted.
        const uint8_t* const p = reinterpret_cast<const uint8_t*>(ppm.data() + header.size() + i * 3);
        // Red comes first in the file and goes to bits 16 to 23: bytes 10 20 30 in hex become
        // 0xFF102030.
        decoded.push_back(0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]);
    }
    std::vector<uint32_t> expected = Frame();
    for (uint32_t& pixel : expected)
        pixel |= 0xFF000000u;
    // JPEG is lossy, so each colour channel may be off by up to 12; the mask leaves alpha out,
    // which PPM does not store.
    EXPECT_LE(TestMaxChannelError(decoded, expected, 0x00FFFFFF), 12u);
}

// Presses within one second get "-2", "-3"...: no screenshot replaces another.
TEST_F(UiShotTest, NamesDoNotClash) {
    const std::string folder = TestTempPath("clash");
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    for (int i = 0; i < 3; ++i)
        Run("down 16; up 16");
    const std::set<std::string> files = TestListFolder(folder + "/Kestrune");
    ASSERT_EQ(3u, files.size());
    std::set<std::string> stems;
    for (const std::string& name : files) {
        std::smatch match;
        // The first group is the 19 characters of date and time, the second the optional suffix. A
        // "-4" would fail, as three presses need at most "-3".
        ASSERT_TRUE(std::regex_match(name, match, std::regex(R"((.{19})(-[23])?\.jpg)"))) << name;
        stems.insert(match[1]);
    }
    // At most the seconds that passed made new stems.
    EXPECT_LE(stems.size(), 3u);
    // The exact names are known only if all presses fell within one second. If the third came a
    // second later, it would start a new stem without a suffix.
    if (stems.size() == 1) {
        EXPECT_EQ((std::set<std::string>{*stems.begin() + ".jpg", *stems.begin() + "-2.jpg",
                                         *stems.begin() + "-3.jpg"}),
                  files);
    }
}

TEST_F(UiShotTest, AFrameThatCannotBeReadWritesNothing) {
    const std::string folder = TestTempPath("none");
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    IUiSetFrameReader(FailToRead);
    // Must exist before the key press to catch the line that the failure logs.
    CTestLogCapture log;
    Run("down 16; up 16");
    // Not even the folder may appear, so the frame has to be read before the folder is made.
    EXPECT_FALSE(TestIsFolder(folder + "/Kestrune"));
    EXPECT_EQ(1u, log.CountLines("could not be read"));
}

// The folder: the environment's, else the user-dirs file's, else ~/Pictures.
TEST_F(UiShotTest, TheFolderComesFromTheEnvironmentOrTheUserDirs) {
    setenv("XDG_PICTURES_DIR", (Home() + "/Env").c_str(), 1);
    EXPECT_EQ(Home() + "/Env/Kestrune", SystemPath(Dir()));
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(Home() + "/Pictures/Kestrune", SystemPath(Dir()));

    const std::string config = TestTempPath("userdirs");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The comment and the desktop entry ahead of the wanted line check that the lookup passes over
    // other lines.
    ASSERT_TRUE(TestWriteFile(config + "/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                          "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
    EXPECT_EQ(Home() + "/Bilder/Kestrune", SystemPath(Dir()));
    // A relative value is no folder: the default stands.
    setenv("XDG_PICTURES_DIR", "Relative", 1);
    // The user-dirs file is still in place, so a rejected environment value falls through to it
    // and not to ~/Pictures.
    EXPECT_EQ(Home() + "/Bilder/Kestrune", SystemPath(Dir()));
}

// The user-dirs lines: only XDG_PICTURES_DIR, quoted, "$HOME/..." or absolute.
TEST(UiUserDirs, Parse) {
    struct Case {
        const char* text;
        const char* folder; // null: none
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pics\"\n", "/home/ayla/Pics"},
        {"XDG_PICTURES_DIR=\"/srv/pictures\"", "/srv/pictures"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_PICTURES_DIR=\"$HOME/P\"\n", "/home/ayla/P"},
        {"# XDG_PICTURES_DIR=\"$HOME/Commented\"\n", nullptr},
        {"XDG_PICTURES_DIR=\"relative\"\n", nullptr},
        {"XDG_PICTURES_DIR=\"$HOME/Unclosed\n", nullptr},
        {"XDG_PICTURES_DIR=\"\"\n", nullptr},
        {"XDG_PICTURES_DIR=$HOME/Unquoted\n", nullptr},
        {"XDG_PICTURES_DIR=\"", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char16_t dst[1024] = {};
        // The length leaves out the terminating zero, and the home folder is passed in, so the
        // results do not depend on the HOME of the machine.
        const bool found = IUiParseUserDirs(c.text, (uint32_t)strlen(c.text), u"/home/ayla", dst, 1024);
        EXPECT_EQ(c.folder != nullptr, found);
        // Compares only when a folder is both expected and found, since a null pointer cannot be
        // compared with a string.
        if (c.folder && found) {
            EXPECT_EQ(c.folder, SystemPath(Narrow(dst)));
        }
    }
}

} // namespace
