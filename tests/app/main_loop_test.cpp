#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display.h"
#include "events.h"
#include "fake_sdl.h"
#include "fields.h"
#include "input.h"
#include "plain_model.h"
#include "screen.h"

int VelmoraMain(int argc, char* argv[]);

namespace {

using Picture = std::vector<Uint32>;

// The picture a frame should show, from the plain model after `steps` steps.
Picture Expected(int steps) {
    auto model = PlainModel::Create();
    model->Init();
    for (int n = 0; n < steps; ++n) model->Step();
    Picture picture;
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            const Uint32 r = ColorChannel(model->fields[0][0][y + 1][x + 1]);
            const Uint32 b = ColorChannel(model->fields[0][1][y + 1][x + 1]);
            picture.push_back(0xFF000000u | r << 16 | b);
        }
    }
    return picture;
}

struct ProgramRun {
    int status;
    std::vector<Picture> frames;  // the pixel array as each present found it
    std::vector<std::string> calls;
};

// Runs the whole program against the fake SDL. At the first poll of every
// frame `queue` may put events on the queue; a quit event follows them in
// frame `quitFrame`.
ProgramRun RunProgram(std::vector<const char*> args, int quitFrame,
                      const std::function<void(int frame)>& queue = nullptr) {
    fake_sdl::Reset();
    input = CInput();
    sim::current = 0;
    ProgramRun run;
    int polledFrame = 0;
    fake_sdl::OnCall([&](const std::string& function) {
        if (function == "SDL_RenderPresent") {
            Picture picture(GRID_SIZE * GRID_SIZE);
            std::memcpy(picture.data(), screen.pixels, picture.size() * sizeof(Uint32));
            run.frames.push_back(std::move(picture));
        }
        const int frame = static_cast<int>(run.frames.size());
        if (function == "SDL_PollEvent" && polledFrame != frame) {
            polledFrame = frame;
            if (queue) queue(frame);
            if (frame == quitFrame) fake_sdl::QueueEvent(OfType(SDL_QUIT));
        }
    });
    args.push_back(nullptr);
    run.status = VelmoraMain(static_cast<int>(args.size()) - 1, const_cast<char**>(args.data()));
    run.calls = fake_sdl::CallNames();
    fake_sdl::OnCall(nullptr);
    return run;
}

TEST(MainLoopTest, EachStateIsShownForTwoFramesAndQuitEndsAfterThatFramesStep) {
    const ProgramRun run = RunProgram({"velmora"}, 4);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.frames.size(), 4u) << "no frame may be drawn after the quit";
    const Picture seed = Expected(0), afterTwo = Expected(2);
    EXPECT_TRUE(run.frames[0] == seed);
    EXPECT_TRUE(run.frames[1] == seed);
    EXPECT_TRUE(run.frames[2] == afterTwo);
    EXPECT_TRUE(run.frames[3] == afterTwo);
    EXPECT_FALSE(seed == afterTwo);

    // The quit frame's step still ran: four steps in all.
    EXPECT_EQ(sim::current, 0);
    auto model = PlainModel::Create();
    model->Init();
    for (int n = 0; n < 4; ++n) model->Step();
    EXPECT_EQ(std::memcmp(sim::fields, model->fields, sizeof sim::fields), 0);

    const std::vector<std::string> startup{"SDL_Init", "SDL_CreateWindow", "SDL_CreateRenderer",
                                           "SDL_CreateTexture", "SDL_UpdateTexture"};
    EXPECT_EQ(std::vector<std::string>(run.calls.begin(), run.calls.begin() + 5), startup)
        << "clearing the frame buffer makes no SDL call";
    const std::vector<std::string> shutdown{"SDL_DestroyTexture", "SDL_DestroyRenderer",
                                            "SDL_DestroyWindow", "SDL_Quit"};
    EXPECT_EQ(std::vector<std::string>(run.calls.end() - 4, run.calls.end()), shutdown);
    EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "SDL_Quit"), 1);
}

TEST(MainLoopTest, CommandLineArgumentsChangeNothing) {
    const ProgramRun plain = RunProgram({"velmora"}, 2);
    const ProgramRun withArgs = RunProgram({"velmora", "--help", "-v", "400", "\xff"}, 2);
    EXPECT_EQ(withArgs.status, 0);
    EXPECT_EQ(withArgs.calls, plain.calls);
    EXPECT_TRUE(withArgs.frames == plain.frames);
}

// Between frames the user clicks, drags, types and more: the loop still does
// exactly its four steps per frame, never waits, and the picture follows the
// model alone. Six frames show the states after 0, 0, 2, 2, 4 and 4 steps.
TEST(MainLoopTest, InputBetweenFramesChangesNeitherTheCallsNorThePicture) {
    const std::vector<SDL_Event> perFrame = {
        Press(SDL_BUTTON_LEFT, 200, 200),
        Motion(10, 20),
        Press(SDL_BUTTON_RIGHT, 5, 5),
        Release(SDL_BUTTON_LEFT, 1, 1),
        OfType(SDL_KEYDOWN),
        OfType(SDL_KEYUP),
        Press(SDL_BUTTON_MIDDLE, 3, 3),
        OfType(SDL_MOUSEWHEEL),
        OfType(SDL_USEREVENT),
        OfType(SDL_WINDOWEVENT),
        Release(SDL_BUTTON_RIGHT, 7, 7),
    };
    constexpr int FRAMES = 6;
    const ProgramRun run = RunProgram({"velmora"}, FRAMES, [&](int) {
        for (const SDL_Event& event : perFrame) fake_sdl::QueueEvent(event);
    });
    EXPECT_EQ(run.status, 0);

    std::vector<std::string> expected{"SDL_Init", "SDL_CreateWindow", "SDL_CreateRenderer",
                                      "SDL_CreateTexture"};
    for (int frame = 1; frame <= FRAMES; ++frame) {
        for (const char* call : {"SDL_UpdateTexture", "SDL_RenderCopy", "SDL_RenderPresent"}) {
            expected.push_back(call);
        }
        // One poll per event, the quit event in the last frame, and the empty poll.
        const size_t polls = perFrame.size() + (frame == FRAMES ? 1 : 0) + 1;
        expected.insert(expected.end(), polls, "SDL_PollEvent");
    }
    for (const char* call :
         {"SDL_DestroyTexture", "SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_Quit"}) {
        expected.push_back(call);
    }
    EXPECT_EQ(run.calls, expected);

    ASSERT_EQ(run.frames.size(), static_cast<size_t>(FRAMES));
    const Picture pictures[] = {Expected(0), Expected(2), Expected(4)};
    for (int frame = 0; frame < FRAMES; ++frame) {
        EXPECT_TRUE(run.frames[frame] == pictures[frame / 2]) << "frame " << frame + 1;
    }
    auto model = PlainModel::Create();
    model->Init();
    for (int n = 0; n < FRAMES; ++n) model->Step();
    EXPECT_EQ(std::memcmp(sim::fields, model->fields, sizeof sim::fields), 0);
}

}  // namespace
