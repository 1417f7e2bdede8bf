#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display.h"
#include "fields.h"
#include "reaction.h"
#include "x_session.h"

namespace {

using Picture = std::vector<std::uint32_t>;

constexpr int SIZE = 400;
// Steps the search may go through to find the program's picture: far more
// than the program manages in the moments before the test stops it.
constexpr int SEARCH_LIMIT = 200000;

// Every state of the program's own model, odd steps included, as the program's
// own colour mapping shows it; the window should only ever show the even ones.
class ModelStates {
  public:
    ModelStates() {
        sim::current = 0;
        sim::InitFields();
    }

    // Steps forward one step at a time, from where the last search ended,
    // until the newest state looks like `target`; the number of steps taken
    // from the seed, or -1 when the limit comes first.
    int Find(const Picture& target) {
        for (; steps <= SEARCH_LIMIT; ++steps) {
            if (Matches(target, sim::current)) return steps;
            sim::StepReaction();
        }
        return -1;
    }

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
// VELMORA_E2E_PROGRAM, words split at spaces, such as the Windows build under
// Wine. VELMORA_E2E_CRLF says that program ends its lines as Windows does.
std::vector<std::string> ProgramCommand() {
    const char* command = std::getenv("VELMORA_E2E_PROGRAM");
    if (command == nullptr) return {VELMORA_EXE};
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;) words.push_back(word);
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

class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<XServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    // Starts the program, or with `prefix` the program under that command.
    static std::unique_ptr<Process> Start(std::vector<std::string> args,
                                          std::vector<std::string> env = {},
                                          std::vector<std::string> prefix = {}) {
        const std::vector<std::string> program = ProgramCommand();
        args.insert(args.begin(), program.begin(), program.end());
        args.insert(args.begin(), prefix.begin(), prefix.end());
        const bool ownDisplay = std::any_of(env.begin(), env.end(), [](const std::string& e) {
            return e.rfind("DISPLAY=", 0) == 0;
        });
        if (!ownDisplay) env.push_back("DISPLAY=" + server->Name());
        return std::make_unique<Process>(args, env);
    }

    static Display* X() { return server->Connection(); }

    // Until the first present the window is empty, and while the renderer is
    // set up SDL may replace the window with a new one of the same title. A
    // slow start is left to run without being stopped. Updates `window` to the
    // one showing the first picture, and returns that picture, or an empty one.
    static Picture WaitForPicture(Window& window, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        Picture picture;
        while (std::chrono::steady_clock::now() < deadline) {
            window = FindViewableWindow(X(), "Velmora", seconds);
            if (window != 0 && !Blank(picture = Capture(X(), window, SIZE, SIZE))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return picture;
    }

    // Freezes the program and reads its window until the picture settles; the
    // picture, or an empty one when none came in time.
    static Picture FrozenPicture(Process& program, Window& window, double seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        WaitForPicture(window, seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            program.Signal(SIGSTOP);
            // Requests the program sent before it stopped may still wait in the
            // server's queue: only a picture that stays the same is settled.
            Picture picture, settled = Capture(X(), window, SIZE, SIZE);
            do {
                picture = std::move(settled);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                settled = Capture(X(), window, SIZE, SIZE);
            } while (settled != picture);
            program.Signal(SIGCONT);
            if (picture.size() == SIZE * SIZE && !Blank(picture)) return picture;
        }
        return {};
    }

    // The step count of the model state the window shows now, or -1.
    static int MatchPicture(Process& program, Window& window, ModelStates& model) {
        const Picture picture = FrozenPicture(program, window);
        return picture.empty() ? -1 : model.Find(picture);
    }

    static std::unique_ptr<XServer> server;
};

std::unique_ptr<XServer> ProgramTest::server;

TEST_F(ProgramTest, ShowsTheModelAndExitsCleanlyWhenItsWindowIsClosed) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {},
        {"--help", "-x", "400", "--width=9", "\xff"},
    };
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(testing::Message() << args.size() << " arguments");
        auto program = Start(args);
        Window window = FindViewableWindow(X(), "Velmora", 30);
        ASSERT_NE(window, 0u) << "no window titled exactly \"Velmora\"";
        // The window shows buffer 0, which only ever holds the state after an
        // even number of steps; a picture of the newest state would show odd
        // counts half of the time, so the test looks more than once.
        ModelStates model;
        for (int look = 0; look < 4; ++look) {
            const int steps = MatchPicture(*program, window, model);
            ASSERT_GE(steps, 0) << "the window shows no state of the model";
            EXPECT_EQ(steps % 2, 0) << "after " << steps << " steps";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(X(), window, &attributes));
        EXPECT_EQ(attributes.width, SIZE);
        EXPECT_EQ(attributes.height, SIZE);

        RequestClose(X(), window);
        ASSERT_TRUE(program->Wait(30)) << "still running after its window was closed";
        EXPECT_TRUE(program->Exited());
        EXPECT_EQ(program->ExitCode(), 0);
        EXPECT_EQ(program->Out(), "");
        EXPECT_EQ(program->Err(), "");
    }
}

// SDL turns both into its quit event, so they end the program the normal way.
TEST_F(ProgramTest, InterruptAndTerminateEndThroughTheNormalPath) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        auto program = Start({});
        Window window = FindViewableWindow(X(), "Velmora", 30);
        ASSERT_NE(window, 0u);
        ModelStates model;
        ASSERT_GE(MatchPicture(*program, window, model), 0) << "not running frames yet";
        program->Signal(signal);
        ASSERT_TRUE(program->Wait(30));
        EXPECT_TRUE(program->Exited()) << "killed by signal " << program->ExitCode();
        EXPECT_EQ(program->ExitCode(), 0);
        EXPECT_EQ(program->Out(), "");
        EXPECT_EQ(program->Err(), "");
    }
}

// The whole program under Valgrind's memcheck: start-up, frames for a few
// seconds, and the close. Any invalid access or use of an uninitialised value
// makes valgrind exit with 99.
TEST_F(ProgramTest, MemcheckFindsNothing) {
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a sanitized build";
#endif
    auto program =
        Start({}, {},
              {"/usr/bin/valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=no",
               "--num-callers=40", "--suppressions=" VELMORA_MEMCHECK_SUPPRESSIONS});
    Window window = FindViewableWindow(X(), "Velmora", 120);
    ASSERT_NE(window, 0u);
    // Left to run untouched: stopped in the middle of a slow present, the
    // window would hold a torn picture.
    const Picture first = WaitForPicture(window, 300);
    ASSERT_FALSE(Blank(first)) << "no frame shown under valgrind";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_NE(Capture(X(), window, SIZE, SIZE), first) << "the model stopped moving";
    RequestClose(X(), window);
    ASSERT_TRUE(program->Wait(120)) << "still running after its window was closed";
    EXPECT_TRUE(program->Exited());
    EXPECT_EQ(program->ExitCode(), 0) << program->Err();
    EXPECT_NE(program->Err().find("ERROR SUMMARY: 0 errors"), std::string::npos) << program->Err();
    EXPECT_EQ(program->Out(), "");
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
        auto program = Start({}, {std::string("SDL_VIDEODRIVER=") + c.driver, "DISPLAY="});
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

}  // namespace
