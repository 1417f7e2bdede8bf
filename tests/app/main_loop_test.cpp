#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display.h"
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

// Runs the whole program against the fake SDL; a quit event arrives during
// frame `quitFrame`'s event update.
ProgramRun RunProgram(std::vector<const char*> args, int quitFrame) {
    fake_sdl::Reset();
    input = CInput();
    sim::current = 0;
    ProgramRun run;
    bool quitQueued = false;
    fake_sdl::OnCall([&](const std::string& function) {
        if (function == "SDL_RenderPresent") {
            Picture picture(GRID_SIZE * GRID_SIZE);
            std::memcpy(picture.data(), screen.pixels, picture.size() * sizeof(Uint32));
            run.frames.push_back(std::move(picture));
        }
        if (function == "SDL_PollEvent" && !quitQueued &&
            static_cast<int>(run.frames.size()) == quitFrame) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            fake_sdl::QueueEvent(quit);
            quitQueued = true;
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

}  // namespace
