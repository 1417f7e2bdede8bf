#include <climits>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "screen_fixture.h"

namespace {

// Each checked call, failed through the fake, from the screen operation that
// makes it. A failure must print one named line, exit with status 1 and make
// no further SDL call: nothing is released on the way out.
struct FailureCase {
    const char* function;  // the SDL function made to fail
    int status;            // what a status call returns; ignored by handle calls
    const char* name;      // the facade operation named in the line
    std::function<void(CScreen&)> action;
};

void Open(CScreen& s) {
    s.Create("Velmora", 4, 3);
}
void OpenFrameBuffer(CScreen& s) {
    Open(s);
    s.CreateFrameBuffer();
}
void ClearRenderer(CScreen& s) {
    Open(s);
    s.Clear(CColor());
}
void PresentFrameBuffer(CScreen& s) {
    OpenFrameBuffer(s);
    s.Present();
}

// SDL documents only negative codes, but every status call is also tried with
// a positive one: anything but 0 is a failure.
const FailureCase FAILURES[] = {
    {"SDL_Init", -1, "CSDL::Init", Open},
    {"SDL_Init", 1, "CSDL::Init", Open},
    {"SDL_CreateWindow", 0, "CSDL::CreateWindow", Open},
    {"SDL_CreateRenderer", 0, "CSDL::CreateRenderer", Open},
    {"SDL_CreateTexture", 0, "CSDL::CreateTexture", OpenFrameBuffer},
    {"SDL_SetRenderDrawColor", -1, "CSDL::SetRenderDrawColor", ClearRenderer},
    {"SDL_SetRenderDrawColor", 1, "CSDL::SetRenderDrawColor", ClearRenderer},
    {"SDL_RenderClear", -1, "CSDL::RenderClear", ClearRenderer},
    {"SDL_RenderClear", 2, "CSDL::RenderClear", ClearRenderer},
    {"SDL_UpdateTexture", -1, "CSDL::UpdateTexture", PresentFrameBuffer},
    {"SDL_UpdateTexture", INT_MAX, "CSDL::UpdateTexture", PresentFrameBuffer},
    {"SDL_RenderCopy", -1, "CSDL::RenderCopy", PresentFrameBuffer},
    {"SDL_RenderCopy", 1, "CSDL::RenderCopy", PresentFrameBuffer},
};

// Child bodies: the case's action with its call failing, and a whole run of
// the screen with nothing failing. Both trace their calls to standard error.
void FailOneCall(int index) {
    const FailureCase& c = FAILURES[index];
    fake_sdl::Reset();
    fake_sdl::TraceTo(stderr);
    fake_sdl::Fail(c.function, c.status, "the fake says no");
    CScreen s;
    c.action(s);
    s.Destroy();
}
CHILD_BODY(FailOneCall, FailOneCall);

void RunWithoutFailures(int) {
    CScreen s;
    OpenFrameBuffer(s);
    s.Clear(CColor());
    s.Present();
    s.Destroy();
}
CHILD_BODY(RunWithoutFailures, RunWithoutFailures);

TEST_F(ScreenTest, EveryCheckedFailureEndsTheProcessWithItsNamedLine) {
    if (!CanRunChildren()) GTEST_SKIP() << "this platform starts no child processes";
    for (int index = 0; index < static_cast<int>(std::size(FAILURES)); ++index) {
        const FailureCase& c = FAILURES[index];
        SCOPED_TRACE(testing::Message() << c.function << " returning " << c.status);
        const ChildResult result = RunChild("FailOneCall", index);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out,
                  std::string("Error in ") + c.name + " : the fake says no" + TEXT_LINE_END);
        // The failing call, then the error text, then nothing at all.
        ASSERT_GE(result.trace.size(), 2u);
        EXPECT_EQ(result.trace[result.trace.size() - 2], c.function);
        EXPECT_EQ(result.trace.back(), "SDL_GetError");
    }
}

TEST_F(ScreenTest, RunWithoutFailuresPrintsNothing) {
    if (!CanRunChildren()) GTEST_SKIP() << "this platform starts no child processes";
    const ChildResult result = RunChild("RunWithoutFailures");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

}  // namespace
