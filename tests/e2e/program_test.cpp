#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display.h"
#include "fields.h"
#include "process.h"
#include "reaction.h"
#include "session.h"
#include "x_session.h"
#ifdef VELMORA_WAYLAND_TESTS
#include "wayland_session.h"
#endif

namespace {

constexpr int SIZE = 400;
// Steps the first search may go through to find the program's picture: far
// more than the program manages in the moments before the test stops it.
constexpr int SEARCH_LIMIT = 200000;
// Steps a later search may go beyond the last match: far more than the
// program manages between two looks.
constexpr int LOOK_HORIZON = 20000;

// Every state of the program's own model, odd steps included, as the program's
// own colour mapping shows it; the window should only ever show the even ones.
class ModelStates {
  public:
    ModelStates() {
        sim::current = 0;
        sim::InitFields();
    }

    // Steps forward one step at a time, from where the last search ended,
    // at most `horizon` steps, until the newest state looks like `target`; the
    // number of steps taken from the seed, or -1, and then the model is back
    // where the search began.
    int Find(const Picture& target, int horizon) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(sim::fields);
        const std::vector<unsigned char> savedFields(bytes, bytes + sizeof sim::fields);
        const int savedCurrent = sim::current, savedSteps = steps;
        for (const int end = steps + horizon; steps <= end; ++steps) {
            if (Matches(target, sim::current)) return steps;
            sim::StepReaction();
        }
        std::memcpy(sim::fields, savedFields.data(), sizeof sim::fields);
        sim::current = savedCurrent;
        steps = savedSteps;
        return -1;
    }

    int Steps() const { return steps; }

  private:
    static bool Matches(const Picture& target, int buffer) {
        const auto& u = sim::fields[buffer][sim::SPECIES_U];
        const auto& v = sim::fields[buffer][sim::SPECIES_V];
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const std::uint32_t rgb = std::uint32_t{ColorChannel(u[y + 1][x + 1])} << 16 |
                                          ColorChannel(v[y + 1][x + 1]);
                if (rgb != target[static_cast<size_t>(y * SIZE + x)]) return false;
            }
        }
        return true;
    }

    int steps = 0;
};

// The program under test: this build's, or another build's command line from
// VELMORA_E2E_PROGRAM, one word a line, such as the Windows build under Wine:
// a word may hold spaces, as a path under "/home/Jane Doe" does.
// VELMORA_E2E_CRLF says that program ends its lines as Windows does.
std::vector<std::string> ProgramCommand() {
    const char* command = std::getenv("VELMORA_E2E_PROGRAM");
    if (command == nullptr) return {VELMORA_EXE};
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; std::getline(in, word);) words.push_back(word);
    return words;
}

std::string LineEnd() {
    return std::getenv("VELMORA_E2E_CRLF") != nullptr ? "\r\n" : "\n";
}

bool Blank(const Picture& picture) {
    if (picture.empty()) return true;
    for (std::uint32_t p : picture) {
        if (p != 0) return false;
    }
    return true;
}

// Starts the program, or with `prefix` the program under that command, on
// `session`'s display; `env` adds to or overrides the session's environment.
std::unique_ptr<Process> Start(const Session& session, std::vector<std::string> args,
                               const std::vector<std::string>& env = {},
                               std::vector<std::string> prefix = {}, double limit = 240) {
    const std::vector<std::string> program = ProgramCommand();
    args.insert(args.begin(), program.begin(), program.end());
    args.insert(args.begin(), prefix.begin(), prefix.end());
    std::vector<std::string> environment = session.Environment();
    environment.insert(environment.end(), env.begin(), env.end());
    return std::make_unique<Process>(args, environment, limit);
}

// Until the first present the window is empty, and while the renderer is set
// up SDL may replace the window with a new one of the same title. A slow
// start is left to run without being stopped. The first picture, or an empty
// one.
Picture WaitForPicture(Session& session, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    Picture picture;
    while (std::chrono::steady_clock::now() < deadline) {
        if (session.FindWindow("Velmora", seconds) &&
            !Blank(picture = session.Capture(SIZE, SIZE))) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return picture;
}

// Freezes the program and reads its window until the picture settles; the
// picture, or an empty one when none came in time.
Picture FrozenPicture(Session& session, Process& program, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    WaitForPicture(session, seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        program.Signal(SIGSTOP);
        // Requests the program sent before it stopped may still wait in the
        // server's queue: only a picture that stays the same is settled.
        Picture picture, settled = session.Capture(SIZE, SIZE);
        do {
            picture = std::move(settled);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            settled = session.Capture(SIZE, SIZE);
        } while (settled != picture);
        program.Signal(SIGCONT);
        if (picture.size() == SIZE * SIZE && !Blank(picture)) return picture;
    }
    return {};
}

// The step count of the model state the window shows now, or -1. A present
// reaches the display server as several requests, so a program stopped
// between them leaves a picture torn between two frames, which matches no
// state: the test then lets it run on and looks again.
int MatchPicture(Session& session, Process& program, ModelStates& model) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Picture picture = FrozenPicture(session, program);
        if (picture.empty()) return -1;
        const int steps = model.Find(picture, model.Steps() == 0 ? SEARCH_LIMIT : LOOK_HORIZON);
        if (steps >= 0) return steps;
    }
    return -1;
}

// A desktop the program may meet, and the way its window must reach it.
struct Desktop {
    const char* name;
    std::function<std::unique_ptr<Session>()> make;
    const char* route;
};

std::ostream& operator<<(std::ostream& out, const Desktop& desktop) {
    return out << desktop.name;
}

const Desktop desktops[] = {
    {"X11", [] { return std::make_unique<XSession>(); }, "x11"},
#ifdef VELMORA_WAYLAND_TESTS
    {"Wayland", [] { return std::make_unique<WaylandSession>(WaylandSession::Client::Native); },
     "wayland"},
    {"XWayland", [] { return std::make_unique<WaylandSession>(WaylandSession::Client::XWayland); },
     "xwayland"},
#endif
};

// The same checks on every desktop: an X server, a Wayland compositor with
// the program as its native client, and the compositor's XWayland.
class DesktopTest : public ::testing::TestWithParam<Desktop> {
  protected:
    void SetUp() override { session = GetParam().make(); }

    std::unique_ptr<Session> session;
};

TEST_P(DesktopTest, ShowsTheModelAndExitsCleanlyWhenItsWindowIsClosed) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {},
        {"--help", "-x", "400", "--width=9", "\xff"},
    };
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(testing::Message() << args.size() << " arguments");
        auto program = Start(*session, args);
        ASSERT_TRUE(session->FindWindow("Velmora", 30)) << "no window titled exactly \"Velmora\"";
        EXPECT_EQ(session->Route(), GetParam().route);
        // The window shows buffer 0, which only ever holds the state after an
        // even number of steps; a picture of the newest state would show odd
        // counts half of the time, so the test looks more than once.
        ModelStates model;
        int first = -1, last = -1;
        for (int look = 0; look < 4; ++look) {
            last = MatchPicture(*session, *program, model);
            ASSERT_GE(last, 0) << "the window shows no state of the model";
            EXPECT_EQ(last % 2, 0) << "after " << last << " steps";
            if (first < 0) first = last;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_GT(last, first) << "the picture did not move on";
        int width = 0, height = 0;
        ASSERT_TRUE(session->Size(width, height));
        EXPECT_EQ(width, SIZE);
        EXPECT_EQ(height, SIZE);

        session->RequestClose();
        ASSERT_TRUE(program->Wait(30)) << "still running after its window was closed";
        EXPECT_TRUE(program->Exited());
        EXPECT_EQ(program->ExitCode(), 0);
        EXPECT_EQ(program->Out(), "");
        EXPECT_EQ(program->Err(), "");
    }
}

// The whole program under Valgrind's memcheck: start-up, frames for a few
// seconds, and the close. Any invalid access or use of an uninitialised value
// makes valgrind exit with 99.
TEST_P(DesktopTest, MemcheckFindsNothing) {
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a sanitized build";
#endif
    auto program =
        Start(*session, {}, {},
              {"/usr/bin/valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=no",
               "--num-callers=40", "--suppressions=" VELMORA_MEMCHECK_SUPPRESSIONS},
              600);
    ASSERT_TRUE(session->FindWindow("Velmora", 120));
    // Left to run untouched: stopped in the middle of a slow present, the
    // window would hold a torn picture.
    const Picture first = WaitForPicture(*session, 300);
    ASSERT_FALSE(Blank(first)) << "no frame shown under valgrind";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_NE(session->Capture(SIZE, SIZE), first) << "the model stopped moving";
    session->RequestClose();
    ASSERT_TRUE(program->Wait(120)) << "still running after its window was closed";
    EXPECT_TRUE(program->Exited());
    EXPECT_EQ(program->ExitCode(), 0) << program->Err();
    EXPECT_NE(program->Err().find("ERROR SUMMARY: 0 errors"), std::string::npos) << program->Err();
    EXPECT_EQ(program->Out(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopTest, ::testing::ValuesIn(desktops),
                         [](const testing::TestParamInfo<Desktop>& info) {
                             return std::string(info.param.name);
                         });

// The tests' X server: a client without its cookie, as another user on the
// machine would be, is refused.
TEST(XServerTest, RefusesAClientWithoutItsCookie) {
    XServer server;
    ASSERT_NE(server.Connection(), nullptr);
    Display* stranger = OpenDisplay(server.Name(), std::string(16, '\0'));
    EXPECT_EQ(stranger, nullptr);
    if (stranger != nullptr) XCloseDisplay(stranger);
}

// What only an X server shows: signals, and drivers that cannot work.
class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session = std::make_unique<XSession>(); }
    static void TearDownTestSuite() { session.reset(); }

    static std::unique_ptr<XSession> session;
};

std::unique_ptr<XSession> ProgramTest::session;

// SDL turns both into its quit event, so they end the program the normal way.
TEST_F(ProgramTest, InterruptAndTerminateEndThroughTheNormalPath) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        auto program = Start(*session, {});
        ASSERT_TRUE(session->FindWindow("Velmora", 30));
        ModelStates model;
        ASSERT_GE(MatchPicture(*session, *program, model), 0) << "not running frames yet";
        program->Signal(signal);
        ASSERT_TRUE(program->Wait(30));
        EXPECT_TRUE(program->Exited()) << "killed by signal " << program->ExitCode();
        EXPECT_EQ(program->ExitCode(), 0);
        EXPECT_EQ(program->Out(), "");
        EXPECT_EQ(program->Err(), "");
    }
}

// A driver that does not exist fails SDL's start; the dummy driver has no
// accelerated renderer to offer.
TEST_F(ProgramTest, UnusableVideoDriverEndsWithTheNamedLine) {
    struct Case {
        const char* driver;
        std::string line;  // the start of the one line printed
        bool whole;        // the line is known in full
    };
    const Case cases[] = {
        {"bogus", "Error in CSDL::Init : bogus not available" + LineEnd(), true},
        {"dummy", "Error in CSDL::CreateRenderer : ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // No X display either: under Wine, Direct3D would otherwise offer a
        // renderer for the dummy driver's window, and the program would run
        // frames that nobody sees.
        auto program =
            Start(*session, {}, {std::string("SDL_VIDEODRIVER=") + c.driver, "DISPLAY="});
        ASSERT_TRUE(program->Wait(30));
        EXPECT_TRUE(program->Exited());
        EXPECT_EQ(program->ExitCode(), 1);
        if (c.whole) {
            EXPECT_EQ(program->Out(), c.line);
        } else {
            EXPECT_EQ(program->Out().rfind(c.line, 0), 0u) << program->Out();
            EXPECT_EQ(program->Out().find(LineEnd()), program->Out().size() - LineEnd().size())
                << "one line";
        }
    }
}

#ifdef VELMORA_WAYLAND_TESTS
// SDL's wayland driver with no compositor at WAYLAND_DISPLAY cannot start.
TEST(WaylandWithoutACompositor, EndsWithTheNamedLine) {
    char folder[] = "/tmp/velmora-no-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Process program(ProgramCommand(),
                    {"SDL_VIDEODRIVER=wayland", std::string("XDG_RUNTIME_DIR=") + folder,
                     "WAYLAND_DISPLAY=wayland-0", "DISPLAY="});
    ASSERT_TRUE(program.Wait(30));
    rmdir(folder);
    EXPECT_TRUE(program.Exited());
    EXPECT_EQ(program.ExitCode(), 1);
    EXPECT_EQ(program.Out(), "Error in CSDL::Init : wayland not available\n");
}
#endif

}  // namespace
