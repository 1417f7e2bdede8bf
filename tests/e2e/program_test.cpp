#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display.h"
#include "fields.h"
#include "reaction.h"
#include "screen.h"
#include "x_session.h"

namespace {

using Picture = std::vector<std::uint32_t>;

constexpr int SIZE = 400;
// Steps the search may go through to find the program's picture: far more
// than the program manages in the moments before the test stops it.
constexpr int SEARCH_LIMIT = 200000;

// What the window should show: the program's own display pass over the
// program's own model, into a screen that needs no SDL.
class ModelPictures {
  public:
    ModelPictures() {
        screen.width = screen.height = SIZE;
        screen.pixels = pixels.data();
        sim::current = 0;
        sim::InitFields();
    }
    ~ModelPictures() { screen.pixels = nullptr; }

    // Steps forward, two at a time, until buffer 0 shows `target`; the number
    // of steps taken, or -1 when the limit comes first.
    int Find(const Picture& target) {
        for (; steps <= SEARCH_LIMIT; steps += 2) {
            DrawFields();
            if (Matches(target)) return steps;
            sim::StepReaction();
            sim::StepReaction();
        }
        return -1;
    }

  private:
    bool Matches(const Picture& target) const {
        for (int i = 0; i < SIZE * SIZE; ++i) {
            const CColor p = pixels[static_cast<size_t>(i)];
            const std::uint32_t rgb = std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b;
            if (rgb != target[static_cast<size_t>(i)]) return false;
        }
        return true;
    }

    std::vector<CColor> pixels = std::vector<CColor>(SIZE * SIZE);
    int steps = 0;
};

bool Blank(const Picture& picture) {
    for (std::uint32_t p : picture) {
        if (p != 0) return false;
    }
    return true;
}

class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<XServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    static std::unique_ptr<Process> Start(std::vector<std::string> args,
                                          std::vector<std::string> env = {}) {
        args.insert(args.begin(), VELMORA_EXE);
        env.push_back("DISPLAY=" + server->Name());
        return std::make_unique<Process>(args, env);
    }

    static Display* X() { return server->Connection(); }

    // Freezes the program and reads its window until the picture matches a state
    // of the model; the step count it matched, or -1.
    static int MatchPicture(Process& program, Window window) {
        ModelPictures model;
        for (int attempt = 0; attempt < 50; ++attempt) {
            program.Signal(SIGSTOP);
            XSync(X(), False);
            const Picture picture = Capture(X(), window, SIZE, SIZE);
            program.Signal(SIGCONT);
            // Until the first present the window may still be empty.
            if (picture.size() != SIZE * SIZE || Blank(picture)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            return model.Find(picture);
        }
        return -1;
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
        const Window window = FindViewableWindow(X(), "Velmora", 30);
        ASSERT_NE(window, 0u) << "no window titled exactly \"Velmora\"";
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(X(), window, &attributes));
        EXPECT_EQ(attributes.width, SIZE);
        EXPECT_EQ(attributes.height, SIZE);

        const int steps = MatchPicture(*program, window);
        EXPECT_GE(steps, 0) << "the window shows no state of the model";
        EXPECT_EQ(steps % 2, 0);

        RequestClose(X(), window);
        ASSERT_TRUE(program->Wait(30)) << "still running after its window was closed";
        EXPECT_TRUE(program->Exited());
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
        {"bogus", "Error in CSDL::Init : bogus not available\n", true},
        {"dummy", "Error in CSDL::CreateRenderer : ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        auto program = Start({}, {std::string("SDL_VIDEODRIVER=") + c.driver});
        ASSERT_TRUE(program->Wait(30));
        EXPECT_TRUE(program->Exited());
        EXPECT_EQ(program->ExitCode(), 1);
        if (c.whole) {
            EXPECT_EQ(program->Out(), c.line);
        } else {
            EXPECT_EQ(program->Out().rfind(c.line, 0), 0u) << program->Out();
            EXPECT_EQ(program->Out().find('\n'), program->Out().size() - 1) << "one line";
        }
    }
}

}  // namespace
