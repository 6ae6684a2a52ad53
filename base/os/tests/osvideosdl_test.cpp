// Starting SDL's video where a window system is named: its drivers only, so
// that a server that does not answer never leaves the program drawing off
// screen without a word; the user's own driver choice still decides.

#include "base/os/osvideosdl.h"

#include "base/os/core/osleakcheck.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef KS_LEAK_CHECKED
// SDL asks the desktop bus while it looks for a window system and keeps
// what the bus library allocated until the process ends (SDL_Quit does not
// shut the bus down): not this module's leak. Everything else is checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1\n";
}
#endif

namespace {

// An X display number that nothing answers: the abstract name that clients
// try first is held here without listening (they are refused and go on to
// the socket file, which does not exist), so no server can take the number
// while the test runs.
class CDeadDisplay {
public:
    CDeadDisplay() {
        for (int number = 900; number < 1000 && m_socket < 0; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (!access(path.c_str(), F_OK))
                continue;
            const int held = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            memcpy(address.sun_path + 1, path.data(), path.size());
            const socklen_t length = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (held >= 0 && !bind(held, (const sockaddr*)&address, length)) {
                m_socket = held;
                m_name = ":" + std::to_string(number);
            } else if (held >= 0) {
                close(held);
            }
        }
    }
    ~CDeadDisplay() {
        if (m_socket >= 0)
            close(m_socket);
    }
    CDeadDisplay(const CDeadDisplay&) = delete;
    CDeadDisplay& operator=(const CDeadDisplay&) = delete;

    const std::string& Name() const { return m_name; }

private:
    int m_socket = -1;
    std::string m_name;
};

void NameDisplay(const char x11[], const char driver[]) {
    x11 ? setenv("DISPLAY", x11, 1) : unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    driver ? setenv("SDL_VIDEODRIVER", driver, 1) : unsetenv("SDL_VIDEODRIVER");
}

// SDL alone would start its off-screen driver here and answer success.
TEST(OsVideo, ANamedDisplayThatNeverAnswersFailsAfterTryingAgain) {
    const CDeadDisplay display;
    ASSERT_FALSE(display.Name().empty());
    NameDisplay(display.Name().c_str(), nullptr);
    EXPECT_TRUE(OsVideoHasDisplay());
    uint32_t refusals = 0;
    const uint64_t start = SDL_GetTicks64();
    EXPECT_FALSE(OsVideoStart(SDL_INIT_TIMER, &refusals));
    EXPECT_GE(SDL_GetTicks64() - start, OS_VIDEO_RETRY_MS);
    EXPECT_GT(refusals, 1u);
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_TIMER));
    // What the tries left behind (the desktop bus) goes with SDL.
    SDL_Quit();
}

TEST(OsVideo, TheUsersDriverAndAnUnnamedDisplayLeaveTheChoiceToSdl) {
    const CDeadDisplay display;
    ASSERT_FALSE(display.Name().empty());
    for (const char* const x11 : {display.Name().c_str(), (const char*)nullptr}) {
        SCOPED_TRACE(x11 ? x11 : "no display");
        NameDisplay(x11, x11 ? "dummy" : nullptr);
        EXPECT_EQ(x11 != nullptr, OsVideoHasDisplay());
        uint32_t refusals = 5;
        ASSERT_TRUE(OsVideoStart(0, &refusals)) << SDL_GetError();
        EXPECT_EQ(0u, refusals);
        if (x11) {
            EXPECT_STREQ("dummy", SDL_GetCurrentVideoDriver());
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Quit();
}

} // namespace
