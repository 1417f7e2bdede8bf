/*
 * Checks how CInput folds queued SDL events into its record of buttons, position and quit flag. A
 * table drives most of it: each case loads a starting record, queues events on the fake SDL, runs
 * one Update and compares the whole record as well as the number of SDL calls. Separate tests
 * cover the fresh record, the quit flag over several updates, and Delay.
 */
#include "input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events.h"
#include "fake_sdl.h"

namespace {

// Mirror of CInput's state. The tables fill it by position, so reordering the fields changes the
// meaning of every row.
struct Record {
    Uint8 buttons, pressed, released;
    Sint32 x, y;
    bool quit;
};

// Writes the fields directly, so a case can start from any state without first replaying events
// that lead to it.
CInput Make(const Record& r) {
    CInput input;
    input.buttons = r.buttons;
    input.pressed = r.pressed;
    input.released = r.released;
    input.mouseX = r.x;
    input.mouseY = r.y;
    input.quit = r.quit;
    return input;
}

// Compares both the `quit` field and its accessor, so the two have to agree.
void ExpectRecord(const CInput& input, const Record& r) {
    EXPECT_EQ(input.buttons, r.buttons);
    EXPECT_EQ(input.pressed, r.pressed);
    EXPECT_EQ(input.released, r.released);
    EXPECT_EQ(input.mouseX, r.x);
    EXPECT_EQ(input.mouseY, r.y);
    EXPECT_EQ(input.quit, r.quit);
    EXPECT_EQ(input.QuitRequested(), r.quit);
}

constexpr Record FRESH{0, 0, 0, 0, 0, false};
// Left is down, and the two per-update masks hold different nonzero bits, so an update that leaves
// either one uncleared is noticed.
constexpr Record LEFT_HELD{1, 1, 2, 5, 6, false};

// One table row: a single Update over `events`, in order, must turn `before` into `after`; `what`
// labels a failure.
struct UpdateCase {
    const char* what;
    Record before;
    std::vector<SDL_Event> events;
    Record after;
};

// Bit 1 is left and bit 2 is right, so 3 means both. The masks gather over one update: press then
// release ends with buttons 0, yet pressed and released are both 1. A left or right press holds
// the position against later motion in that update, so (10, 20) survives Motion(30, 40), but a
// further press of any button still moves it.
const UpdateCase CASES[] = {
    {"no events: only the per-update masks clear",
     {1, 1, 2, 5, 6, true},
     {},
     {1, 0, 0, 5, 6, true}},
    {"quit, then more events: all still applied",
     FRESH,
     {OfType(SDL_QUIT), Press(SDL_BUTTON_LEFT, 10, 20), Motion(30, 40)},
     {1, 1, 0, 10, 20, true}},
    {"press, then motion: the click keeps its position",
     FRESH,
     {Press(SDL_BUTTON_LEFT, 10, 20), Motion(30, 40)},
     {1, 1, 0, 10, 20, false}},
    {"motion, then press",
     FRESH,
     {Motion(30, 40), Press(SDL_BUTTON_LEFT, 10, 20)},
     {1, 1, 0, 10, 20, false}},
    {"any button press moves the position, even after a click",
     FRESH,
     {Press(SDL_BUTTON_LEFT, 10, 20), Motion(30, 40), Press(SDL_BUTTON_MIDDLE, 50, 60)},
     {1, 1, 0, 50, 60, false}},
    {"middle press has no bit and does not stop motion",
     FRESH,
     {Press(SDL_BUTTON_MIDDLE, 5, 5), Motion(7, 8)},
     {0, 0, 0, 7, 8, false}},
    {"middle release changes nothing",
     LEFT_HELD,
     {Release(SDL_BUTTON_MIDDLE, 1, 1)},
     {1, 0, 0, 5, 6, false}},
    {"button held since an earlier update: motion moves as usual",
     LEFT_HELD,
     {Motion(30, 40)},
     {1, 0, 0, 30, 40, false}},
    {"press then release",
     FRESH,
     {Press(SDL_BUTTON_LEFT, 1, 2), Release(SDL_BUTTON_LEFT, 3, 4)},
     {0, 1, 1, 1, 2, false}},
    {"release then press",
     FRESH,
     {Release(SDL_BUTTON_LEFT, 3, 4), Press(SDL_BUTTON_LEFT, 1, 2)},
     {1, 1, 1, 1, 2, false}},
    {"right release with no press, position kept",
     LEFT_HELD,
     {Release(SDL_BUTTON_RIGHT, 70, 80)},
     {1, 0, 2, 5, 6, false}},
    {"left and right pressed",
     FRESH,
     {Press(SDL_BUTTON_LEFT, 1, 1), Press(SDL_BUTTON_RIGHT, 2, 2)},
     {3, 3, 0, 2, 2, false}},
    {"extra buttons set no bit but move the position",
     FRESH,
     {Press(SDL_BUTTON_X1, 9, 9), Press(SDL_BUTTON_X2, 11, 12)},
     {0, 0, 0, 11, 12, false}},
    {"positions outside the window are kept as SDL reports them",
     FRESH,
     {Motion(-3, 9000)},
     {0, 0, 0, -3, 9000, false}},
    {"keys, window and user events are ignored",
     LEFT_HELD,
     {OfType(SDL_KEYDOWN), OfType(SDL_KEYUP), OfType(SDL_WINDOWEVENT), OfType(SDL_USEREVENT),
      OfType(SDL_MOUSEWHEEL)},
     {1, 0, 0, 5, 6, false}},
};

class InputTest : public ::testing::Test {
  protected:
    // The fake's event queue and call log are shared by all tests.
    void SetUp() override { fake_sdl::Reset(); }
};

TEST_F(InputTest, FreshRecordIsEmpty) {
    ExpectRecord(CInput(), FRESH);
}

TEST_F(InputTest, UpdateFoldsEveryPendingEventIntoTheRecord) {
    for (const UpdateCase& c : CASES) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's calls, since the count at the end of the loop must be this
        // case's alone.
        fake_sdl::Reset();
        for (const SDL_Event& event : c.events) fake_sdl::QueueEvent(event);
        CInput input = Make(c.before);
        input.Update();
        ExpectRecord(input, c.after);
        // Drained: one poll per event, and the one that found the queue empty.
        EXPECT_EQ(fake_sdl::Calls().size(), c.events.size() + 1);
    }
}

TEST_F(InputTest, QuitLatchesThroughLaterUpdates) {
    CInput input;
    fake_sdl::QueueEvent(OfType(SDL_QUIT));
    input.Update();
    // No events are queued for these updates, so only the stored flag can keep the answer true.
    for (int n = 0; n < 3; ++n) {
        input.Update();
        EXPECT_TRUE(input.QuitRequested());
    }
}

TEST_F(InputTest, DelayWaitsThroughSdlAndLeavesTheRecordAlone) {
    CInput input = Make(LEFT_HELD);
    input.Delay(17);
    // Comparing the whole log also shows that Delay polls no events; the nonzero masks of
    // LEFT_HELD show that it does not start a new update.
    EXPECT_EQ(fake_sdl::Calls(), std::vector<std::string>{"SDL_Delay(17)"});
    ExpectRecord(input, LEFT_HELD);
}

}  // namespace
